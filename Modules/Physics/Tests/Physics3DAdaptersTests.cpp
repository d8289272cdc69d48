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
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace physics3dtest
{
// A component that handles "OnControllerColliderHit", as a script with that method would.
class ControllerHitListener : public Kestu::Component
{
    REGISTER_CLASS(ControllerHitListener, Kestu::Component);

public:
    ControllerHitListener(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};
IMPLEMENT_REGISTER_CLASS(ControllerHitListener, 990801)

void RegisterHitListener(MessageHandler& handler)
{
    handler.RegisterMessageCallback(TypeOf<ControllerHitListener>(), kOnControllerColliderHit, [](Object*, int32_t, MessageData*) {}, nullptr);
}

const TestModules kPhysicsTestModules = {
    .modules = {"Physics", "Transform"},
    .classes = {DeclareClass<ControllerHitListener>("ControllerHitListener")},
    .gameObjects = true,
    .messageHandlers = &RegisterHitListener,
};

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

    // A job system made here goes with the test: its workers, still starting on a busy machine,
    // would otherwise allocate beside the next test's memory counts.
    const bool madeJobSystem = !IsJobQueueCreated();
    if (madeJobSystem)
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
    if (madeJobSystem)
        ShutdownJobSystem();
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
struct FakeShape : physx::PxShape
{
    physx::PxFilterData data;
    physx::PxFilterData getSimulationFilterData() const override { return data; }
};

struct FakeActor : physx::PxRigidActor
{
    FakeShape* shape = nullptr;
    uint32_t getNbShapes() const override { return shape != nullptr ? 1 : 0; }
    uint32_t getShapes(physx::PxShape** buffer, uint32_t size, uint32_t start) const override
    {
        if (shape == nullptr || size == 0 || start != 0)
            return 0;
        buffer[0] = shape;
        return 1;
    }
};

// A character controller whose user data is a component of a game object on the layer, with
// one shape whose filter data carries filterLayer.
struct FakeController : physx::PxController
{
    FakeShape shape;
    FakeActor actor;
    void* userData = nullptr;

    FakeController(GameObject* gameObject, uint32_t filterLayer)
    {
        shape.data.word0 = filterLayer;
        actor.shape = &shape;
        userData = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    }
    physx::PxRigidActor* getActor() const override { return const_cast<FakeActor*>(&actor); }
    void* getUserData() const override { return userData; }
};

GameObject& NewGameObject(const char* name, uint32_t layer)
{
    static const char* const kTransformOnly[] = {"Transform", nullptr};
    GameObject& gameObject = *CreateGameObjectWithComponents(name, kTransformOnly);
    gameObject.SetLayer(layer);
    return gameObject;
}

TEST(Physics3DAdapters, ControllerFilterFollowsTheLayerMatrix)
{
    PhysicsManager* manager = NewManager();
    GameObject& three = NewGameObject("Three", 3);
    GameObject& five = NewGameObject("Five", 5);
    ControllerFilterCallback& filter = GetControllerFilterCallback();
    // Without a manager nothing sets controllers apart.
    EXPECT_TRUE(filter.filter(FakeController(&three, 7), FakeController(&five, 8)));

    SetManagerPtrInContext(kPhysicsManager, manager);
    struct Case
    {
        int32_t clearRow, clearBit; // -1: the full matrix
        uint32_t filterLayerA, filterLayerB;
        bool collide;
    };
    const Case cases[] = {
        {-1, -1, 7, 8, true},
        {3, 5, 7, 8, false}, // the game objects' layers
        {7, 8, 7, 8, false}, // the shapes' filter layers
        {8, 7, 7, 8, true},  // rows are read as given
    };
    for (const Case& c : cases)
    {
        manager->Reset();
        if (c.clearRow >= 0)
            manager->m_LayerCollisionMatrix[size_t(c.clearRow)] &= ~(1u << uint32_t(c.clearBit));
        EXPECT_EQ(c.collide, filter.filter(FakeController(&three, c.filterLayerA), FakeController(&five, c.filterLayerB))) << c.clearRow;
    }
    SetManagerPtrInContext(kPhysicsManager, nullptr);
    DestroySingleObject(manager);
    DestroyObjectHighLevel(&three);
    DestroyObjectHighLevel(&five);
}

TEST(Physics3DAdapters, ControllerHitsAreRecordedOnlyForObjectsThatHandleTheMessage)
{
    NewManager();
    EXPECT_TRUE(GetControllerHitReport().GetHits().empty());
    GameObject& listening = NewGameObject("Listening", 0);
    AddComponent(listening, TypeOf<ControllerHitListener>());
    GameObject& deaf = NewGameObject("Deaf", 0);

    ControllerHitReport report;
    FakeController mover(&listening, 0), other(&deaf, 0), nobody(nullptr, 0);
    physx::PxControllerShapeHit shapeHit;
    shapeHit.controller = &mover;
    shapeHit.shape = &other.shape;
    shapeHit.worldPos = {1.5, -2.25, 1e10};
    shapeHit.worldNormal = {0.0f, 1.0f, 0.0f};
    shapeHit.dir = {1.0f, 0.0f, 0.0f};
    shapeHit.length = 0.5f;
    report.onShapeHit(shapeHit);
    physx::PxControllersHit controllersHit;
    controllersHit.controller = &mover;
    controllersHit.other = &other;
    report.onControllerHit(controllersHit);
    report.onObstacleHit(physx::PxControllerObstacleHit());
    // Movers whose objects do not listen, or that have none, leave nothing.
    for (FakeController* quiet : {&other, &nobody})
    {
        shapeHit.controller = quiet;
        report.onShapeHit(shapeHit);
    }

    ASSERT_EQ(2u, report.GetHits().size());
    const ControllerHitReport::Hit& hit = report.GetHits()[0];
    EXPECT_EQ(static_cast<void*>(&other.shape), hit.target);
    EXPECT_EQ(Vector3f(1.5f, -2.25f, 1e10f), hit.point);
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), hit.normal);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), hit.direction);
    EXPECT_EQ(0.5f, hit.length);
    EXPECT_EQ(static_cast<void*>(&other), report.GetHits()[1].target);
    DestroyObjectHighLevel(&listening);
    DestroyObjectHighLevel(&deaf);
}
} // namespace physics3dtest
