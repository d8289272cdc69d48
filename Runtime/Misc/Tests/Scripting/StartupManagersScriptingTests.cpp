// The start-up managers' script-facing paths against the embedded runtime.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

using namespace startuptest;

namespace
{
constexpr const char* kFixtureAssembly = "KestuTests.StartupManagers.dll";
ManagedTestAssembly s_FixtureAssembly(kFixtureAssembly);
ManagedTestStartupHook s_RegisterBindings(&RegisterResourcesBindings);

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
