#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/FrameTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Transform/Transform.h"

namespace
{
struct Vector3Data
{
    float x, y, z;
};

void Fixtures_ReadPositionInjected(ScriptingObjectPtr self, Vector3Data* result)
{
    *result = self != nullptr ? Vector3Data{1.0f, 2.0f, 3.0f} : Vector3Data{0.0f, 0.0f, 0.0f};
}

const char kReadPositionName[] = "KestuTests.Fixtures::ReadPositionInjected";

int32_t ReplaceableFirst() { return 1; }
int32_t ReplaceableSecond() { return 2; }

// Registered the way the engine's generated list does, before the runtime exists.
ManagedTestStartupHook s_RegisterBeforeStart([] {
    ScriptingAddInternalCall(kReadPositionName, reinterpret_cast<const void*>(&Fixtures_ReadPositionInjected));
});

// Registrations and observers are never undone: what the observers saw is recorded once per
// process and checked by every run.
std::vector<std::pair<std::string, const void*>> s_Observed;
std::vector<std::string> s_ObservedLater;
bool s_Recording = false;

void Observe(const char* name, const void* function)
{
    if (s_Recording)
        s_Observed.emplace_back(name, function);
}

void ObserveLater(const char* name, const void*)
{
    if (s_Recording)
        s_ObservedLater.emplace_back(name);
}

const char kReplaceable[] = "KestuTests.Fixtures::Replaceable";

int32_t ModuleChildCount(ScriptingObjectPtr transform)
{
    return ModuleStructReceiver<Transform>(transform).GetChildrenCount();
}

ManagedTestStartupHook s_RegisterModuleCall([] {
    ScriptingAddInternalCall("KestuTests.TransformModule::GetChildCount", reinterpret_cast<const void*>(&ModuleChildCount));
});

int32_t BoundLateBody(int32_t value)
{
    return 2 * value;
}

void RegisterReplaceableOnce()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    s_Recording = true;
    ScriptingAddInternalCallObserver(&Observe);
    ScriptingAddInternalCall(kReplaceable, reinterpret_cast<const void*>(&ReplaceableFirst));
    ScriptingAddInternalCallObserver(&ObserveLater);
    ScriptingAddInternalCall(kReplaceable, reinterpret_cast<const void*>(&ReplaceableSecond));
    s_Recording = false;
}

// A name of its own for each run ("KestuTests.Resolution/Nested<run>::Call"), kept for the
// process as registered names must be.
const char* ResolutionName(int run, const char* suffix)
{
    static std::vector<std::unique_ptr<std::string>> s_Names;
    s_Names.push_back(std::make_unique<std::string>("KestuTests.Resolution/Nested" + std::to_string(run) + "::Call" + suffix));
    return s_Names.back()->c_str();
}
}

TEST(InternalCalls, RegisteredBeforeTheRuntimeStartsAndCalledFromScripts)
{
    EXPECT_EQ(reinterpret_cast<const void*>(&Fixtures_ReadPositionInjected), FindScriptingInternalCall(kReadPositionName));
    ScriptingObjectPtr transform = ScriptingObjectNew(FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Transform"));
    ASSERT_NE(nullptr, transform);

    ScriptingInvocation readPosition(FixtureMethod("Fixtures", "ReadPosition"));
    readPosition.Arguments().AddObject(transform);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr boxed = readPosition.Invoke(&exception);
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, boxed);
    const Vector3Data* position = static_cast<const Vector3Data*>(ScriptingObjectUnbox(boxed));
    EXPECT_EQ(1.0f, position->x);
    EXPECT_EQ(2.0f, position->y);
    EXPECT_EQ(3.0f, position->z);
}

TEST(InternalCalls, LaterRegistrationReplacesAndEveryRegistrationReachesTheObservers)
{
    const char* name = kReplaceable;
    RegisterReplaceableOnce();

    ASSERT_EQ(2u, s_Observed.size());
    EXPECT_EQ(std::make_pair(std::string(name), reinterpret_cast<const void*>(&ReplaceableFirst)), s_Observed[0]);
    EXPECT_EQ(std::make_pair(std::string(name), reinterpret_cast<const void*>(&ReplaceableSecond)), s_Observed[1]);
    EXPECT_EQ(std::vector<std::string>{name}, s_ObservedLater);

    ScriptingInvocation call(FixtureMethod("Fixtures", "CallReplaceable"));
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(2, call.InvokeReturningInt(&exception));
    EXPECT_EQ(nullptr, exception);
}

TEST(InternalCalls, ResolutionTriesTheFullSignatureThenTheShortName)
{
    static int s_Run = 0;
    const int run = s_Run++;
    const void* shortName = reinterpret_cast<const void*>(&ReplaceableFirst);
    const void* fullSignature = reinterpret_cast<const void*>(&ReplaceableSecond);
    const char* full = ResolutionName(run, "(int,KestuEngine.Vector3&)");
    ScriptingAddInternalCall(ResolutionName(run, ""), shortName);
    EXPECT_EQ(shortName, ResolveScriptingInternalCall(full));
    ScriptingAddInternalCall(full, fullSignature);
    EXPECT_EQ(fullSignature, ResolveScriptingInternalCall(full));
    EXPECT_EQ(shortName, ResolveScriptingInternalCall(ResolutionName(run, "(int)")));
    EXPECT_EQ(nullptr, ResolveScriptingInternalCall(("KestuTests.Resolution/Nested" + std::to_string(run) + "::Cal(int)").c_str()));
    EXPECT_EQ(nullptr, FindScriptingInternalCall(ResolutionName(run, "(")));
}

// Whether or not the coverage report has bound the call to its raiser, the type is the same, on
// every call.
TEST(InternalCalls, UnregisteredCallRaisesMissingMethodExceptionEveryTime)
{
    ScriptingImagePtr faulty = OpenManagedTestAssembly("KestuTests.Faulty.dll");
    ASSERT_NE(nullptr, faulty);
    ScriptingClassPtr unbound = ScriptingClassFromName(faulty, "KestuTests", "UnboundCalls");
    ASSERT_NE(nullptr, unbound);
    for (int call = 0; call < 2; ++call)
    {
        SCOPED_TRACE(call);
        ScriptingInvocation invocation(unbound, "CallNotRegistered");
        invocation.Arguments().AddInt(1);
        invocation.SetLogException(false);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        ASSERT_NE(nullptr, exception);
        ScriptingClassPtr klass = ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception));
        EXPECT_STREQ("MissingMethodException", ScriptingClassGetName(klass));
        EXPECT_STREQ("System", ScriptingClassGetNamespace(klass));
    }
}

// What scripts see of the lookup: the call declared without a function raises
// System.MissingMethodException with its full signature on every call; a function registered
// later under the name alone binds a call not made yet; a body checks its receiver before its
// arguments; a module struct the script made raises the module message.
TEST(InternalCalls, Resolution)
{
    ScriptingImagePtr faulty = OpenManagedTestAssembly("KestuTests.Faulty.dll");
    ASSERT_NE(nullptr, faulty);
    {
        LogCollector log(LogCollector::kQuietConsole);
        ReportUnregisteredInternalCalls(faulty);
    }
    ScriptingClassPtr unbound = ScriptingClassFromName(faulty, "KestuTests", "UnboundCalls");
    ASSERT_NE(nullptr, unbound);
    for (int call = 0; call < 2; ++call)
    {
        SCOPED_TRACE(call);
        ScriptingInvocation invocation(unbound, "CallUnbound");
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ("System.MissingMethodException|KestuTests.UnboundCalls::Unbound(int,KestuEngine.Vector3&)",
            ToStdString(invocation.InvokeReturningString(&exception)));
    }

    ScriptingAddInternalCall("KestuTests.UnboundCalls::BoundLate", reinterpret_cast<const void*>(&BoundLateBody));
    ScriptingInvocation late(unbound, "CallBoundLate");
    late.Arguments().AddInt(21);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(42, late.InvokeReturningInt(&exception));
    EXPECT_EQ(nullptr, exception);

    RegisterFrameTestClasses();
    Transform* parent = ProduceObject<Transform>();
    Transform* child = ProduceObject<Transform>();
    Transform* gone = ProduceObject<Transform>();
    for (Transform* t : {parent, child, gone})
        t->PostLoad(kPostLoadModeCreated);
    ASSERT_TRUE(child->SetParent(parent));
    ScriptingGCHandle goneWrapper;
    goneWrapper.AcquireStrong(GetOrCreateScriptingWrapper(gone));
    DestroySingleObject(gone);
    ScriptingObjectPtr parentWrapper = GetOrCreateScriptingWrapper(parent);

    struct Case
    {
        const char* what;
        const char* method;
        ScriptingObjectPtr transform;
        bool madeByScript;
        const char* result;
    };
    const Case cases[] = {
        {"destroyed receiver, refused argument", "IsChildOfNothing", goneWrapper.Resolve(), false, "System.NullReferenceException|"},
        {"live receiver, refused argument", "IsChildOfNothing", parentWrapper, false, "System.ArgumentNullException|"},
        {"module of a live component", "CountThroughModule", parentWrapper, false, "returned 1"},
        {"module made by the script", "CountThroughModule", parentWrapper, true,
            "System.NullReferenceException|Do not create your own module instances, get them from a ParticleSystem instance"},
        {"module of a destroyed component", "CountThroughModule", goneWrapper.Resolve(), false,
            "System.NullReferenceException|Do not create your own module instances, get them from a ParticleSystem instance"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScriptingInvocation invocation(FixtureMethod("Resolution", c.method));
        invocation.Arguments().AddObject(c.transform);
        if (std::string(c.method) == "CountThroughModule")
            invocation.Arguments().AddBoolean(c.madeByScript);
        ScriptingExceptionPtr failure = nullptr;
        const std::string result = ToStdString(invocation.InvokeReturningString(&failure));
        EXPECT_EQ(nullptr, failure);
        if (std::string(c.result) == "System.ArgumentNullException|")
            EXPECT_EQ(0u, result.rfind(c.result, 0)) << result;
        else
            EXPECT_EQ(c.result, result);
    }
    goneWrapper.Release();
    DestroySingleObject(child);
    DestroySingleObject(parent);
}
