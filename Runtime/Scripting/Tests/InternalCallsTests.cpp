#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

namespace
{
struct Vector3Data
{
    float x, y, z;
};

void Transform_get_position_Injected(ScriptingObjectPtr self, Vector3Data* result)
{
    *result = self != nullptr ? Vector3Data{1.0f, 2.0f, 3.0f} : Vector3Data{0.0f, 0.0f, 0.0f};
}

int32_t ReplaceableFirst() { return 1; }
int32_t ReplaceableSecond() { return 2; }

// Registered the way the engine's generated list does, before the runtime exists.
ManagedTestStartupHook s_RegisterBeforeStart([] {
    ScriptingAddInternalCall("KestuEngine.Transform::get_position_Injected", reinterpret_cast<const void*>(&Transform_get_position_Injected));
});

std::vector<std::pair<std::string, const void*>> s_Observed;
std::vector<std::string> s_ObservedLater;

void Observe(const char* name, const void* function) { s_Observed.emplace_back(name, function); }
void ObserveLater(const char* name, const void*) { s_ObservedLater.emplace_back(name); }
}

TEST(InternalCalls, RegisteredBeforeTheRuntimeStartsAndCalledFromScripts)
{
    EXPECT_EQ(reinterpret_cast<const void*>(&Transform_get_position_Injected), FindScriptingInternalCall("KestuEngine.Transform::get_position_Injected"));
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
    const char* name = "KestuTests.Fixtures::Replaceable";
    ScriptingAddInternalCallObserver(&Observe);
    ScriptingAddInternalCall(name, reinterpret_cast<const void*>(&ReplaceableFirst));
    ScriptingAddInternalCallObserver(&ObserveLater);
    ScriptingAddInternalCall(name, reinterpret_cast<const void*>(&ReplaceableSecond));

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
    const void* shortName = reinterpret_cast<const void*>(&ReplaceableFirst);
    const void* fullSignature = reinterpret_cast<const void*>(&ReplaceableSecond);
    ScriptingAddInternalCall("KestuTests.Resolution/Nested::Call", shortName);
    EXPECT_EQ(shortName, ResolveScriptingInternalCall("KestuTests.Resolution/Nested::Call(int,KestuEngine.Vector3&)"));
    ScriptingAddInternalCall("KestuTests.Resolution/Nested::Call(int,KestuEngine.Vector3&)", fullSignature);
    EXPECT_EQ(fullSignature, ResolveScriptingInternalCall("KestuTests.Resolution/Nested::Call(int,KestuEngine.Vector3&)"));
    EXPECT_EQ(shortName, ResolveScriptingInternalCall("KestuTests.Resolution/Nested::Call(int)"));
    EXPECT_EQ(nullptr, ResolveScriptingInternalCall("KestuTests.Resolution/Nested::Cal(int)"));
    EXPECT_EQ(nullptr, FindScriptingInternalCall("KestuTests.Resolution/Nested::Call("));
}

// The runtime's message does not name the call (the start-up coverage report does); the type
// is checked, on every call.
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
