#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Misc/LoadedObjectList.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using namespace startuptest;

namespace
{
struct StoredClass
{
    int32_t assembly;
    int32_t nameSpace;
    std::string name;
};

struct StoredMethod
{
    int32_t classIndex;
    std::string name;
    int32_t orderNumber;
};

struct StoredTables
{
    std::vector<std::string> assemblies = {"Assembly-CSharp.dll", "KestuEngine.CoreModule.dll"};
    std::vector<std::string> namespaces = {"", "Game.Start"};
    std::vector<StoredClass> classes = {{0, 1, "Boot"}, {1, 0, "EngineInit"}};
    std::vector<StoredMethod> methods = {{0, "First", 3}, {0, "Second", -1}, {1, "Engine", 0}};
    std::vector<int32_t> orders[4] = {{2}, {}, {0, 1, 0}, {1}};
};

// The layout form, as the data is defined.
std::vector<uint8_t> LayoutBytes(const StoredTables& tables)
{
    Bytes bytes;
    bytes.Strings(tables.assemblies).Align();
    bytes.Strings(tables.namespaces).Align();
    bytes.Int(int32_t(tables.classes.size()));
    for (const StoredClass& info : tables.classes)
        bytes.Int(info.assembly).Int(info.nameSpace).String(info.name).Int(2).Int(7).Byte(info.assembly == 1 ? 1 : 0).Align();
    bytes.Align();
    bytes.Int(int32_t(tables.methods.size()));
    for (const StoredMethod& method : tables.methods)
        bytes.Int(method.classIndex).String(method.name).Int(method.orderNumber);
    bytes.Align();
    for (const std::vector<int32_t>& list : tables.orders)
    {
        bytes.Align().Int(int32_t(list.size()));
        for (int32_t index : list)
            bytes.Int(index);
    }
    return bytes.Align().data;
}

class InitializeOnLoad : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterStartupTestClasses();
        manager = ProduceObject<RuntimeInitializeOnLoadManager>();
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override
    {
        DestroySingleObject(manager);
        EXPECT_EQ(nullptr, GetManagerPtrFromContext(kRuntimeInitializeOnLoadManager));
    }

    RuntimeInitializeOnLoadManager* manager = nullptr;
};
}

TEST_F(InitializeOnLoad, GoldenBytesRoundTrip)
{
    const std::vector<uint8_t> golden = LayoutBytes(StoredTables());
    ASSERT_TRUE(ReadLayout(golden, *manager));
    EXPECT_EQ(golden, WriteLayout(*manager));

    ASSERT_EQ(2u, manager->GetClassInfos().size());
    const RuntimeInitializeOnLoadManager::ClassInfo& engine = manager->GetClassInfos()[1];
    EXPECT_EQ("EngineInit", std::string(engine.m_ClassName.c_str()));
    EXPECT_EQ(2, engine.m_NumOfMethods);
    EXPECT_EQ(7, engine.m_MethodIndex);
    EXPECT_TRUE(engine.m_IsKestuClass);
    ASSERT_EQ(3u, manager->GetClassMethodInfos().size());
    EXPECT_EQ("Second", std::string(manager->GetClassMethodInfos()[1].m_MethodName.c_str()));
    EXPECT_EQ(-1, manager->GetClassMethodInfos()[1].m_OrderNumber);
    ASSERT_EQ(3u, manager->GetBeforeMethodExecutionOrders().size());
    EXPECT_EQ(1, manager->GetBeforeMethodExecutionOrders()[1]);
    EXPECT_EQ(1u, manager->GetAfterMethodExecutionOrders().size());
    EXPECT_TRUE(manager->GetAfterKestuMethodExecutionOrders().empty());

    // Every table allocates with the manager label, 16-byte aligned.
    EXPECT_EQ(MemLabelIdentifier::Manager, manager->GetClassInfos().get_label());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(manager->GetClassInfos().data()) % 16);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(manager->GetBeforeMethodExecutionOrders().data()) % 16);

    // The tolerant reader over the running type tree reads the same.
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*manager, tree);
    EXPECT_STREQ("m_AssemblyNames", tree.Root().Children().Name());
    EXPECT_STREQ("m_AfterMethodExecutionOrders", tree.Root().Children().Last().Name());
    RuntimeInitializeOnLoadManager* again = ProduceObject<RuntimeInitializeOnLoadManager>();
    ReadWithTypeTree(tree, golden, *again);
    EXPECT_EQ(golden, WriteLayout(*again));
    DestroySingleObject(again);
}

TEST_F(InitializeOnLoad, AnIndexOutsideItsTableRejectsTheManager)
{
    struct Row
    {
        const char* what;
        void (*corrupt)(StoredTables&);
        const char* message;
    };
    const Row rows[] = {
        {"before engine list", [](StoredTables& t) { t.orders[0] = {3}; },
            "RuntimeInitializeOnLoadManager: m_BeforeKestuMethodExecutionOrders names method 3 of 3; the initialize-on-load methods are not run."},
        {"after engine list", [](StoredTables& t) { t.orders[1] = {0, -1}; },
            "RuntimeInitializeOnLoadManager: m_AfterKestuMethodExecutionOrders names method -1 of 3; the initialize-on-load methods are not run."},
        {"before game list", [](StoredTables& t) { t.orders[2] = {0, 1, 99}; },
            "RuntimeInitializeOnLoadManager: m_BeforeMethodExecutionOrders names method 99 of 3; the initialize-on-load methods are not run."},
        {"after game list", [](StoredTables& t) { t.orders[3] = {2147483647}; },
            "RuntimeInitializeOnLoadManager: m_AfterMethodExecutionOrders names method 2147483647 of 3; the initialize-on-load methods are not run."},
        {"method class", [](StoredTables& t) { t.methods[2].classIndex = 2; },
            "RuntimeInitializeOnLoadManager: method 2 names class 2 of 2; the initialize-on-load methods are not run."},
        {"class assembly", [](StoredTables& t) { t.classes[0].assembly = 2; },
            "RuntimeInitializeOnLoadManager: class 0 names assembly 2 of 2 and namespace 1 of 2; the initialize-on-load methods are not run."},
        {"class namespace", [](StoredTables& t) { t.classes[1].nameSpace = -5; },
            "RuntimeInitializeOnLoadManager: class 1 names assembly 1 of 2 and namespace -5 of 2; the initialize-on-load methods are not run."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StoredTables tables;
        row.corrupt(tables);
        LogCapture log;
        EXPECT_TRUE(ReadLayout(LayoutBytes(tables), *manager));
        EXPECT_EQ(std::vector<std::string>{row.message}, log.Errors());
        EXPECT_TRUE(manager->GetClassMethodInfos().empty());
        EXPECT_TRUE(manager->GetClassInfos().empty());
        EXPECT_TRUE(manager->GetAssemblyNames().empty());
        for (RuntimeInitializeOnLoadManager::OrderList* list : {&manager->GetBeforeKestuMethodExecutionOrders(),
                 &manager->GetAfterKestuMethodExecutionOrders(), &manager->GetBeforeMethodExecutionOrders(), &manager->GetAfterMethodExecutionOrders()})
            EXPECT_TRUE(list->empty());
        // A rejected manager runs nothing.
        manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoadPhase);
        EXPECT_EQ(1u, log.Errors().size());
    }
}

TEST_F(InitializeOnLoad, UnresolvableMethodsAreSkippedSilently)
{
    // No managed runtime here: no class is found; nothing is invoked or reported, whatever the
    // lists hold (engine tables filled in code are guarded too).
    ASSERT_TRUE(ReadLayout(LayoutBytes(StoredTables()), *manager));
    manager->GetAfterMethodExecutionOrders().push_back(42);
    LogCapture log;
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoadPhase);
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kAfterSceneLoadPhase);
    manager->ExecuteInitializeOnLoad(7);
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(InitializeOnLoad, BeforeSceneLoadBuildsHierarchiesOnlyForGameMethodsOfLoadKindsTwoAndFour)
{
    struct Row
    {
        int32_t loadKind;
        bool gameMethods;
        bool builds;
    };
    const Row rows[] = {{2, true, true}, {4, true, true}, {3, true, false}, {0, true, false}, {2, false, false}, {4, false, false}};
    SetManagerPtrInContext(kRuntimeInitializeOnLoadManager, manager);
    RuntimeInitializeOnLoadManager::InitializeClass();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "kind " << row.loadKind << (row.gameMethods ? " with" : " without") << " game methods");
        StoredTables tables;
        if (!row.gameMethods)
            tables.orders[2].clear();
        ASSERT_TRUE(ReadLayout(LayoutBytes(tables), *manager));

        Transform* transform = ProduceObject<Transform>();
        ASSERT_NE(nullptr, transform);
        ASSERT_EQ(nullptr, transform->GetTransformAccessNoFence().hierarchy);
        LoadedObjectList loaded(MemLabelIdentifier::TempAlloc);
        loaded.push_back(transform);
        // Through the scene loader's list, as a load integrates.
        GlobalCallbacks::Get().afterSceneLoaded.Invoke(17, &loaded, row.loadKind);
        EXPECT_EQ(row.builds, transform->GetTransformAccessNoFence().hierarchy != nullptr);
        DestroySingleObject(transform);
    }
    // Registered once, however often the class initialises; the clean-up removes it.
    const uint32_t registered = GlobalCallbacks::Get().afterSceneLoaded.GetNumRegistered();
    RuntimeInitializeOnLoadManager::InitializeClass();
    EXPECT_EQ(registered, GlobalCallbacks::Get().afterSceneLoaded.GetNumRegistered());
    RuntimeInitializeOnLoadManager::CleanupClass();
    EXPECT_EQ(registered - 1, GlobalCallbacks::Get().afterSceneLoaded.GetNumRegistered());

    // Without a manager in the table nothing runs.
    SetManagerPtrInContext(kRuntimeInitializeOnLoadManager, nullptr);
    ExecuteBeforeSceneLoadMethods(17, nullptr, 2);
}
