#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/ManagedLayoutGuard.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
ManagedTestAssembly s_Faulty("KestuTests.Faulty.dll");

std::vector<std::string> s_Errors;

void RecordError(const LogEntry& entry, LogType type, bool)
{
    if (type == LogTypeError)
        s_Errors.push_back(entry.message);
}

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

class ScopedErrorCapture
{
public:
    ScopedErrorCapture()
    {
        s_Errors.clear();
        SetConsoleHook(&QuietConsole);
        GlobalCallbacks::Get().logMessage.Register(&RecordError);
    }
    ~ScopedErrorCapture()
    {
        GlobalCallbacks::Get().logMessage.Unregister(&RecordError);
        SetConsoleHook(nullptr);
    }
};

int32_t NotRegisteredBody(int32_t value)
{
    return value;
}
}

TEST(ManagedRuntimeStart, RunsOncePerProcessWithPreemptiveSuspend)
{
    EXPECT_TRUE(IsManagedRuntimeInitialized());
    EXPECT_STREQ("preemptive", getenv("MONO_THREADS_SUSPEND"));
    EXPECT_STREQ("Ravlik Root Domain", mono_domain_get_friendly_name(reinterpret_cast<MonoDomain*>(ScriptingGetDomain())));
    EXPECT_TRUE(ScriptingThreadIsAttached());

    ScopedErrorCapture capture;
    const char* arguments[] = {""};
    EXPECT_FALSE(InitializeManagedRuntime(GetManagedTestDirectory(), GetManagedTestDirectory(), 1, arguments));
    EXPECT_EQ(std::vector<std::string>{"The managed runtime can only be started once per process."}, s_Errors);
}

TEST(ManagedLayoutGuard, EngineLayoutFactsHoldOnTheLiveRuntime)
{
    ScopedErrorCapture capture;
    EXPECT_TRUE(CheckManagedRuntimeLayout());
    EXPECT_TRUE(CheckManagedFieldLayouts());
    EXPECT_TRUE(s_Errors.empty());

    ScriptingClassPtr object = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Object");
    ScriptingClassPtr vector3 = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Vector3");
    ASSERT_TRUE(object && vector3);
    EXPECT_EQ(16, ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(object, "m_CachedPtr")));
    EXPECT_EQ(uint32_t(ScriptingClassGetInstanceSize(vector3) - 16), ScriptingClassValueSize(vector3));
    int32_t value = 5;
    MonoObject* boxed = mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
    EXPECT_EQ(reinterpret_cast<char*>(boxed) + 16, ScriptingObjectUnbox(reinterpret_cast<ScriptingObjectPtr>(boxed)));
    EXPECT_EQ(5, *static_cast<int32_t*>(ScriptingObjectUnbox(reinterpret_cast<ScriptingObjectPtr>(boxed))));
}

TEST(ManagedLayoutGuard, ReportsAFieldThatAutoLayoutMoved)
{
    ScopedErrorCapture capture;
    EXPECT_FALSE(CheckManagedFieldLayout({"KestuTests.Faulty.dll", "KestuTests", "AutoLayoutHandle", "m_Ptr", 16}));
    EXPECT_FALSE(CheckManagedFieldLayout({"KestuTests.Faulty.dll", "KestuTests", "AutoLayoutHandle", "m_Missing", 16}));
    EXPECT_TRUE(CheckManagedFieldLayout({"KestuTests.Faulty.dll", "KestuTests", "NoSuchClass", "m_Ptr", 16}));
    ASSERT_EQ(2u, s_Errors.size());
    EXPECT_EQ("Managed layout of KestuTests.AutoLayoutHandle does not match the engine: field 'm_Ptr' is at offset 24, native code expects 16.", s_Errors[0]);
    EXPECT_EQ("Managed layout of KestuTests.AutoLayoutHandle does not match the engine: it has no field 'm_Missing'.", s_Errors[1]);
}

TEST(InternalCallCoverage, ReportsUnregisteredCallsByTheirFullSignature)
{
    MonoManager& manager = GetMonoManager();
    ScriptingImagePtr faulty = manager.GetAssemblyImage(manager.GetAssemblyIndexFromName("KestuTests.Faulty"));
    ScriptingImagePtr core = manager.GetAssemblyImage(0);
    ASSERT_TRUE(faulty && core);

    ScriptingClassPtr transform = ScriptingClassFromName(core, "KestuEngine", "Transform");
    EXPECT_STREQ("KestuEngine.Transform::get_position_Injected(KestuEngine.Vector3&)",
        GetInternalCallSignature(ScriptingClassGetMethod(transform, "get_position_Injected", 1)).c_str());

    ScopedErrorCapture capture;
    EXPECT_EQ(1u, ReportUnregisteredInternalCalls(faulty));
    EXPECT_EQ(std::vector<std::string>{"Internal call KestuTests.UnboundCalls::NotRegistered(int) has no registered native function; "
                                       "calling it raises System.MissingMethodException."},
        s_Errors);

    ScriptingAddInternalCall("KestuTests.UnboundCalls::NotRegistered", reinterpret_cast<const void*>(&NotRegisteredBody));
    EXPECT_EQ(0u, ReportUnregisteredInternalCalls(faulty));
    // Registrations are never undone: a null function leaves the call unbound for the next run.
    ScriptingAddInternalCall("KestuTests.UnboundCalls::NotRegistered", nullptr);
}

TEST(FindScriptingClass, ThroughTheAssemblyList)
{
    ScriptingClassPtr stackTraceUtility = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "StackTraceUtility");
    ASSERT_NE(nullptr, stackTraceUtility);
    EXPECT_EQ(stackTraceUtility, FindScriptingClass("KestuEngine.CoreModule", "KestuEngine", "StackTraceUtility"));
    EXPECT_NE(nullptr, FindScriptingClass("mscorlib.dll", "System", "String"));
    EXPECT_EQ(nullptr, FindScriptingClass("NotListed.dll", "KestuEngine", "StackTraceUtility"));
    // The first assembly falls back to module assemblies whose type has a bit of 6; others do not.
    EXPECT_NE(nullptr, FindScriptingClass("KestuEngine.CoreModule.dll", "KestuTests", "AutoLayoutHandle"));
    EXPECT_EQ(nullptr, FindScriptingClass("KestuTests.Faulty.dll", "KestuEngine", "StackTraceUtility"));

    MonoManager& manager = GetMonoManager();
    EXPECT_EQ(basic_string("KestuEngine.CoreModule.dll"), manager.GetAssemblyName(0));
    EXPECT_TRUE(manager.GetAssemblyName(99).empty());
    EXPECT_EQ(0, manager.GetAssemblyIndexFromImage(manager.GetAssemblyImage(0)));
    EXPECT_FALSE(manager.IsBeingDestroyed());
}
