// The 3D physics adapters as this build runs them: created by start-up and freed by shutdown,
// the error reports a library would send, the task dispatch onto engine jobs, and the layer
// matrix of the 3D physics manager.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include "Modules/Physics/PhysXAdapters.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"

namespace physics3dtest
{
const TestModules kPhysicsTestModules = {.modules = {"Physics"}};

// The module's classes, once per process.
PhysicsManager* NewManager()
{
    static bool s_SetUp = false;
    if (!s_SetUp)
        SetUpTestModules(kPhysicsTestModules);
    s_SetUp = true;
    return ProduceObject<PhysicsManager>(MemLabelIdentifier::Physics);
}

size_t PhysicsLabelBytes()
{
    return GetMemoryManager().GetAllocator(MemLabelIdentifier::Physics)->GetAllocatedMemorySize();
}

TEST(Physics3DAdapters, StartUpCreatesTheStaticsUnderThePhysicsLabelAndShutdownFreesThem)
{
    ASSERT_NE(nullptr, GetPhysicsAdapters());
    ASSERT_NE(nullptr, GetPhysicsSharedTask());
    EXPECT_FALSE(GetPhysicsSharedTask()->completionTask.IsDone());
    EXPECT_EQ(0u, GetPhysicsSharedTask()->map.size());

    const size_t before = PhysicsLabelBytes();
    DestroyPhysicsAdapterStatics();
    EXPECT_EQ(nullptr, GetPhysicsAdapters());
    EXPECT_EQ(nullptr, GetPhysicsSharedTask());
    const size_t freed = before - PhysicsLabelBytes();
    EXPECT_GE(freed, sizeof(PhysicsAdapters) + sizeof(PhysicsSharedTask));
    CreatePhysicsAdapterStatics();
    EXPECT_NE(nullptr, GetPhysicsAdapters());
    EXPECT_EQ(before, PhysicsLabelBytes());
}

TEST(Physics3DAdapters, TheControllerMessagesAreRegistered)
{
    const MessageIdentifierList* registry = GetMessageIdentifierRegistry();
    ASSERT_NE(nullptr, registry);
    for (const char* name : {"OnControllerColliderHit", "ForceRecreateCollider"})
    {
        bool found = false;
        for (const MessageIdentifier* message : *registry)
            found = found || std::strcmp(message->name, name) == 0;
        EXPECT_TRUE(found) << name;
    }
}

TEST(Physics3DAdapters, ErrorStreamReportsAsTheLibraryAsks)
{
    struct Case
    {
        physx::PxErrorCode::Enum code;
        std::vector<std::pair<LogType, std::string>> logged; // type, "file:line"
    };
    const Case cases[] = {
        {physx::PxErrorCode::eDEBUG_WARNING, {}},
        {physx::PxErrorCode::ePERF_WARNING, {}},
        {physx::PxErrorCode::eINVALID_PARAMETER, {{LogTypeError, "Px.cpp:12"}}},
        {physx::PxErrorCode::eABORT, {{LogTypeError, "Px.cpp:12"}}},
        {physx::PxErrorCode::eDEBUG_INFO, {{LogTypeLog, ":190"}, {LogTypeError, "Px.cpp:12"}}},
    };
    ErrorStream& stream = GetPhysicsAdapters()->errorStream;
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        stream.reportError(c.code, "it broke", "Px.cpp", 12);
        const std::vector<LogCollector::Entry> entries = log.Entries();
        ASSERT_EQ(c.logged.size(), entries.size()) << c.code;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ("[Physics.PhysX] it broke", entries[i].message);
            EXPECT_EQ(c.logged[i].first, entries[i].type) << c.code;
            EXPECT_EQ(c.logged[i].second, entries[i].file + ":" + std::to_string(entries[i].line)) << c.code;
        }
    }

    // Long texts are cut to the buffer, its terminator included.
    LogCollector log(LogCollector::kQuietConsole);
    stream.reportError(physx::PxErrorCode::eINTERNAL_ERROR, std::string(20000, 'x').c_str(), "Px.cpp", 1);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(ErrorStream::kMessageBufferSize - 1, log.Entries()[0].message.size());
}

TEST(Physics3DAdapters, SuppressedReportsPassOnlyWithTheManagersSwitch)
{
    PhysicsManager* manager = NewManager();
    SetManagerPtrInContext(kPhysicsManager, manager);
    PhysicsSharedTask& shared = *GetPhysicsSharedTask();
    shared.suppressReports = true;
    for (const bool letThrough : {false, true})
    {
        manager->m_ReportSuppressedErrors = letThrough;
        LogCollector log(LogCollector::kQuietConsole);
        GetPhysicsAdapters()->errorStream.reportError(physx::PxErrorCode::eINVALID_OPERATION, "no", "", 0);
        EXPECT_EQ(letThrough ? 1u : 0u, log.Entries().size());
    }
    shared.suppressReports = false;
    SetManagerPtrInContext(kPhysicsManager, nullptr);
    DestroySingleObject(manager);
}

TEST(Physics3DAdapters, TasksRunAsEngineJobsAndCompletionTaskNamesItself)
{
    CompletionTask completion;
    EXPECT_STREQ("Completion Task", completion.getName());
    completion.run();
    EXPECT_TRUE(completion.IsDone());

    if (!IsJobQueueCreated())
        InitializeJobSystem();
    PhysxJobDispatcher& dispatcher = GetPhysicsAdapters()->dispatcher;
    EXPECT_EQ(GetJobQueueWorkerCount() + 1, dispatcher.getWorkerCount());

    // A task whose release drops its continuation's reference.
    struct Counting : physx::PxLightCpuTask
    {
        std::atomic<int> runs{0};
        void run() override { ++runs; }
        const char* getName() const override { return "Counting"; }
        void SetContinuation(physx::PxBaseTask* continuation)
        {
            mCont = continuation;
            continuation->addReference();
        }
    } task;
    CompletionTask continuation;
    task.SetContinuation(&continuation);
    dispatcher.submitTask(task);
    while (continuation.getReference() != 0)
        std::this_thread::yield();
    EXPECT_EQ(1, task.runs.load());
}

TEST(Physics3DAdapters, TheManagersLayerMatrix)
{
    PhysicsManager* manager = NewManager();
    manager->m_LayerCollisionMatrix[3] &= ~(1u << 5);
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(5, 3));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(31, 0));

    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(40, 0));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(0, -1));
    const std::vector<LogCollector::Entry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    for (const LogCollector::Entry& entry : entries)
    {
        EXPECT_EQ("layer numbers must be between 0 and 31", entry.message);
        EXPECT_EQ(LogTypeError, entry.type);
        EXPECT_EQ("", entry.file);
        EXPECT_EQ(1310, entry.line);
    }
    // A stored matrix of another length is mended to 32 rows that collide with every layer.
    manager->m_LayerCollisionMatrix.clear();
    manager->m_LayerCollisionMatrix.resize_initialized(4, 0u);
    manager->CheckConsistency();
    EXPECT_EQ(32u, manager->m_LayerCollisionMatrix.size());
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(2, 2));
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(4, 2));
    DestroySingleObject(manager);
}
} // namespace physics3dtest
