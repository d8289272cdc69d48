// The start-up managers' script-facing paths against the embedded runtime.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/PreloadManager/GlobalGameManagersLoading.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using namespace startuptest;

namespace
{
constexpr const char* kFixtureAssembly = "KestuTests.StartupManagers.dll";
ManagedTestAssembly s_FixtureAssembly(kFixtureAssembly);
ManagedTestStartupHook s_RegisterBindings(&RegisterResourcesBindings);
ManagedTestStartupHook s_RegisterClasses(&RegisterStartupTestClasses);

std::string CallStaticReturningString(const char* className, const char* methodName, const char* argument = nullptr)
{
    ScriptingClassPtr klass = FindScriptingClass(kFixtureAssembly, "KestuTests.Startup", className);
    ScriptingMethodPtr method = klass != nullptr ? ScriptingClassGetMethod(klass, methodName, argument != nullptr ? 1 : 0) : nullptr;
    if (method == nullptr)
        return "<no method>";
    ScriptingInvocation invocation(method);
    if (argument != nullptr)
        invocation.Arguments().AddString(argument);
    ScriptingExceptionPtr exception = nullptr;
    const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
    return exception != nullptr ? "<exception>" : std::string(text.data(), text.size());
}

std::string TakeCalls()
{
    return CallStaticReturningString("Boot", "TakeCalls");
}

class InitializeOnLoadScripts : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterStartupTestClasses();
        manager = ProduceObject<RuntimeInitializeOnLoadManager>();
        ASSERT_NE(nullptr, manager);
        manager->GetAssemblyNames().push_back(basic_string(kFixtureAssembly));
        manager->GetAssemblyNames().push_back(basic_string("Missing.dll"));
        manager->GetNamespaceNames().push_back(basic_string("KestuTests.Startup"));
        manager->GetNamespaceNames().push_back(basic_string(""));
        AddClass(0, 0, "Boot");       // class 0
        AddClass(0, 1, "GlobalBoot"); // class 1
        AddClass(0, 0, "Missing");    // class 2
        AddClass(1, 0, "Boot");       // class 3: an assembly that is not loaded
        AddClass(0, 0, "Stateful");   // class 4
        TakeCalls();
    }
    void TearDown() override { DestroySingleObject(manager); }

    void AddClass(int32_t assembly, int32_t nameSpace, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = nameSpace;
        info.m_ClassName = name;
        manager->GetClassInfos().push_back(info);
    }
    // The method's index.
    int32_t AddMethod(int32_t classIndex, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        manager->GetClassMethodInfos().push_back(info);
        return int32_t(manager->GetClassMethodInfos().size() - 1);
    }

    RuntimeInitializeOnLoadManager* manager = nullptr;
};
}

TEST_F(InitializeOnLoadScripts, EngineListRunsFirstThenTheGameListInListOrder)
{
    const int32_t first = AddMethod(0, "First");
    const int32_t second = AddMethod(0, "Second");
    const int32_t engine = AddMethod(1, "Engine");
    manager->GetBeforeKestuMethodExecutionOrders().push_back(engine);
    for (int32_t index : {second, first, second})
        manager->GetBeforeMethodExecutionOrders().push_back(index);
    manager->GetAfterMethodExecutionOrders().push_back(first);

    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoadPhase);
    EXPECT_EQ("Engine;Second;First;Second;", TakeCalls());
    // Any phase other than 1 is the after phase; the empty engine list does not stop the game's.
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kAfterSceneLoadPhase);
    EXPECT_EQ("First;", TakeCalls());
    manager->ExecuteInitializeOnLoad(5);
    EXPECT_EQ("First;", TakeCalls());
    // Executing leaves the manager as it was: every load runs the methods again.
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoadPhase);
    EXPECT_EQ("Engine;Second;First;Second;", TakeCalls());
}

TEST_F(InitializeOnLoadScripts, UnresolvedAndUncallableMethodsAreSkippedSilently)
{
    const int32_t listed[] = {
        AddMethod(2, "First"),         // no such class
        AddMethod(3, "First"),         // assembly not loaded
        AddMethod(0, "Missing"),       // no such method
        AddMethod(0, "WithParameter"), // needs an argument
        AddMethod(4, "Instance"),      // needs a target
        AddMethod(0, "Second"),
    };
    for (int32_t index : listed)
        manager->GetAfterKestuMethodExecutionOrders().push_back(index);
    LogCapture log;
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kAfterSceneLoadPhase);
    EXPECT_EQ("Second;", TakeCalls());
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(InitializeOnLoadScripts, AnExceptionIsLoggedAndTheNextMethodRuns)
{
    const int32_t throws = AddMethod(0, "Throws");
    const int32_t first = AddMethod(0, "First");
    manager->GetBeforeMethodExecutionOrders().push_back(throws);
    manager->GetBeforeMethodExecutionOrders().push_back(first);
    LogCapture log;
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoadPhase);
    EXPECT_EQ("Throws;First;", TakeCalls());
    ASSERT_EQ(1u, log.Errors().size());
    EXPECT_NE(std::string::npos, log.Errors()[0].find("initialisation failed"));
}

TEST(BuiltinResourcesScripting, EmptyPathRaisesInvalidPath)
{
    RegisterStartupTestClasses();
    EXPECT_EQ("ArgumentException: Invalid path", CallStaticReturningString("Resources", "Request", ""));
    // A class that is no engine class finds nothing, silently.
    LogCapture log;
    EXPECT_EQ("null", CallStaticReturningString("Resources", "Request", "Arial.ttf"));
    EXPECT_TRUE(log.Errors().empty());
}

namespace
{
int s_AfterScriptingManagerLoaded = 0;
void CountAfterScriptingManagerLoaded()
{
    ++s_AfterScriptingManagerLoaded;
}
}

// The scripting manager comes from the global managers file like the other global managers: the
// loader produces it through its class and its start runs after loading.
TEST(ScriptingManagerLoading, LoadedAsGlobalManager5)
{
    RegisterStartupTestClasses();
    ScriptingManager& running = GetScriptingManager();
    s_AfterScriptingManagerLoaded = 0;
    GlobalCallbacks::Get().afterScriptingManagerLoaded.Register(&CountAfterScriptingManagerLoaded);
    {
        FakePersistentManager files;
        files.Store(kGlobalGameManagersPath, kMonoManager + 1, TypeOf<MonoManager>());
        LogCapture log;
        LoadGlobalGameManagers(kGlobalGameManagersPath, kGlobalGameManagersAssetsPath, 1u << kMonoManager);
        Object* loaded = GetManagerByIndex(kMonoManager);
        ASSERT_NE(nullptr, loaded);
        EXPECT_NE(static_cast<Object*>(&running), loaded);
        EXPECT_TRUE(loaded->Is<MonoManager>());
        EXPECT_EQ(static_cast<ScriptingManager*>(static_cast<MonoManager*>(loaded)), GetScriptingManagerIfExists());
        EXPECT_EQ(1, s_AfterScriptingManagerLoaded);
        EXPECT_EQ(GetTypeRegistry().GetTypeCount(), GetScriptingManager().GetClassesPerType().size());
        loaded->SetIsPersistent(false);
        DestroySingleObject(loaded);
    }
    GlobalCallbacks::Get().afterScriptingManagerLoaded.Unregister(&CountAfterScriptingManagerLoaded);
    SetManagerPtrInContext(kMonoManager, &running);
}

namespace
{
class ManagedOperation : public AsyncOperation
{
public:
    ManagedOperation() : AsyncOperation(MemLabelIdentifier::Manager) {}
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};
}

// The managed completion event is raised once; afterwards the wrapper is collectable.
TEST(AsyncOperationScripting, CompletionEventReachesTheWrapperOnce)
{
    ScriptingClassPtr klass = FindScriptingClass(kFixtureAssembly, "KestuTests.Startup", "OperationWrapper");
    ASSERT_NE(nullptr, klass);
    ManagedOperation* operation = KESTU_NEW(ManagedOperation, MemLabelIdentifier::Manager);
    operation->SetManagedObject(ScriptingObjectNew(klass));
    EXPECT_TRUE(operation->GetManagedObject().HasTarget());
    operation->InvokeCompletionEvent();
    EXPECT_EQ("Completed;", TakeCalls());
    EXPECT_FALSE(operation->GetManagedObject().HasTarget());
    operation->InvokeCompletionEvent();
    EXPECT_EQ("", TakeCalls());
    operation->Release();
}

// The wrapper's finaliser runs on the runtime's finaliser thread: the reference it drops is
// released by the main thread's job list, never on the finaliser thread.
TEST(AsyncOperationScripting, FinalizerReleaseWaitsForTheMainThread)
{
    if (!IsJobQueueCreated())
        InitializeJobSystem();
    ScriptingClassPtr garbage = FindScriptingClass(kFixtureAssembly, "KestuTests.Startup", "OperationGarbage");
    ASSERT_NE(nullptr, garbage);
    ManagedOperation* operation = KESTU_NEW(ManagedOperation, MemLabelIdentifier::Manager);
    constexpr int32_t kWrappers = 4;
    for (int32_t i = 0; i < kWrappers; ++i)
        operation->AddRef();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation drop(ScriptingClassGetMethod(garbage, "Drop", 2));
    drop.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(operation));
    drop.Arguments().AddInt(kWrappers);
    drop.Invoke(&exception);
    ASSERT_EQ(nullptr, exception);

    // A wrapper the conservative stack scan still sees is finalised by a later collection.
    for (int32_t round = 0; round < 10 && operation->GetRefCount() > 1; ++round)
    {
        const int32_t before = operation->GetRefCount();
        ScriptingInvocation collect(ScriptingClassGetMethod(garbage, "Collect", 0));
        collect.Invoke(&exception);
        ASSERT_EQ(nullptr, exception);
        EXPECT_EQ(before, operation->GetRefCount());
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
    }
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();
}

// A managed system of an installed loop runs on its target; its exception is logged and the
// loop goes on.
TEST(PlayerLoopScripting, ManagedSystemsRunOnTheirTargets)
{
    ScriptingClassPtr klass = FindScriptingClass(kFixtureAssembly, "KestuTests.Startup", "ScriptSystem");
    ASSERT_NE(nullptr, klass);
    PlayerLoop(); // the default loop exists before one is installed
    dynamic_array<PlayerLoopRecord> records(MemLabelIdentifier::DynamicArray);
    records.push_back().subtreeSize = 2;
    for (const char* method : {"Throws", "Update"})
    {
        PlayerLoopRecord& system = records.push_back();
        system.method = ScriptingClassGetMethod(klass, method, 0);
        system.delegateTarget.AcquireStrong(ScriptingObjectNew(klass));
        ASSERT_NE(nullptr, system.method);
    }
    InstallPlayerLoop(records);
    LogCapture log;
    PlayerLoop();
    EXPECT_EQ("Throws;ScriptSystem;", TakeCalls());
    bool logged = false;
    for (const std::string& error : log.Errors())
        logged |= error.find("InvalidOperationException: system failed") != std::string::npos;
    EXPECT_TRUE(logged);
    CleanupPlayerLoop();
}
