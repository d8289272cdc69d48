// Script calls with one converted argument, engine messages and invocations by name, on
// behaviours run by the player loop.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/Tests/Scripting/ScriptLoopTestSupport.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
using scriptloop::Calls;

class ScriptCalls : public scriptloop::ScriptLoopTest
{
protected:
    void SetUp() override
    {
        // The messages are numbered as at engine start, before any script class is cached here.
        if (kOnApplicationPause.messageIndex < 0)
            GetMessageHandler().Initialize(TypeOf<Object>());
        ScriptLoopTest::SetUp();
    }
    template<class T>
    static ScriptingObjectPtr Box(const char* typeName, T value)
    {
        ScriptingObjectPtr boxed = ScriptingObjectNew(ScriptingClassFromName(ScriptingGetCorlib(), "System", typeName));
        std::memcpy(ScriptingObjectUnbox(boxed), &value, sizeof(value));
        return boxed;
    }
    static ScriptingMethodPtr Method(MonoBehaviour& behaviour, const char* name)
    {
        ScriptingMethodPtr method = ScriptingClassFindMethod(behaviour.GetScriptClass(), name, 0);
        EXPECT_NE(nullptr, method) << name;
        return method;
    }
};
}

TEST_F(ScriptCalls, ArgumentsConvertToTheParameter)
{
    MonoBehaviour* receiver = Add("Receiver");
    ASSERT_NE(nullptr, receiver);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* method;
        ScriptingObjectPtr argument;
        const char* expected;
    } const cases[] = {
        {"TakeDouble", Box("Single", 2.5f), "double 2.5"},
        {"TakeInt", Box("Single", 2.9f), "int 2"},
        {"TakeInt", Box("Single", -2.9f), "int -2"},
        {"TakeInt", Box("Single", nan), "int 0"},
        {"TakeInt", Box("Double", 3e10), "int 2147483647"},
        {"TakeInt", Box("Double", -3e10), "int -2147483648"},
        {"TakeInt", Box("Int32", 41), "int 41"},
        {"TakeFloat", Box("Int32", 3), "float 3"},
        {"TakeFloat", Box("Double", 1e300), "float 3.40282347E+38"},
        // No native conversion to Int64: the managed side matches it by name.
        {"TakeLong", Box("Int32", 7), "long 7"},
        {"TakeString", reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("text")), "string text"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        startuptest::LogCapture log;
        EXPECT_EQ(nullptr, CallMethodAndStartCoroutine(*receiver, Method(*receiver, c.method), c.argument));
        EXPECT_EQ(Calls({c.expected}), TakeCalls());
        EXPECT_TRUE(log.Errors().empty());
    }
}

TEST_F(ScriptCalls, CountMismatchesAndExceptionsAreLogged)
{
    MonoBehaviour* receiver = Add("Receiver");
    ASSERT_NE(nullptr, receiver);
    struct Case
    {
        const char* method;
        bool withArgument;
        const char* error;
    } const cases[] = {
        {"TakeTwo", true, "Failed to call function TakeTwo of class Receiver\nCalling function TakeTwo with 1 parameter but the function requires 2."},
        {"TakeInt", false, "Failed to call function TakeInt of class Receiver\nCalling function TakeInt with no parameters but the function requires 1."},
    };
    for (const Case& c : cases)
    {
        startuptest::LogCapture log;
        EXPECT_EQ(nullptr, CallMethodAndStartCoroutine(*receiver, Method(*receiver, c.method), c.withArgument ? Box("Int32", 1) : nullptr));
        EXPECT_EQ(Calls(), TakeCalls()) << "nothing is called";
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.error, log.Entries()[0].message);
        EXPECT_EQ(receiver->GetInstanceID(), log.Entries()[0].instanceID);
    }
    startuptest::LogCapture log;
    EXPECT_EQ(nullptr, CallMethodAndStartCoroutine(*receiver, Method(*receiver, "Throws"), Box("Int32", 1)));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(LogTypeException, log.Entries()[0].type);
    EXPECT_EQ(receiver->GetInstanceID(), log.Entries()[0].instanceID);
}

TEST_F(ScriptCalls, AnEnumeratorResultRunsAsACoroutine)
{
    MonoBehaviour* receiver = Add("Receiver");
    ASSERT_NE(nullptr, receiver);
    EXPECT_NE(nullptr, CallMethodAndStartCoroutine(*receiver, Method(*receiver, "Routine"), Box("Int32", 3)));
    EXPECT_EQ(Calls({"routine 3"}), TakeCalls());
    EXPECT_EQ(Calls({"routine resumed"}), Frame(0.02));
    EXPECT_EQ(nullptr, receiver->GetFirstCoroutine());
}

TEST_F(ScriptCalls, InvokeRepeatCancelAndQuery)
{
    MonoBehaviour* invoker = Add("Invoker");
    ASSERT_NE(nullptr, invoker);
    ASSERT_TRUE(invoker->CallMethodByName("Schedule"));
    EXPECT_EQ(Calls({"invoking True True False"}), TakeCalls());
    EXPECT_EQ(Calls({"A"}), Frame(0.0)) << "repeat rate 0 runs once";
    EXPECT_EQ(Calls(), Frame(0.0)) << "the second frame after the reset is one fixed step long";
    EXPECT_EQ(Calls({"B", "C"}), Frame(0.1));
    ASSERT_TRUE(invoker->CallMethodByName("CancelB"));
    EXPECT_EQ(Calls({"after cancel False True"}), TakeCalls());
    EXPECT_EQ(Calls({"C"}), Frame(0.1)) << "cancelling B leaves C";
    ASSERT_TRUE(invoker->CallMethodByName("CancelAll"));
    EXPECT_EQ(Calls({"after cancel all False"}), TakeCalls());
    EXPECT_EQ(Calls(), Frame(0.1));

    // The managed rate check: tiny and negative rates are refused, NaN passes.
    ASSERT_TRUE(invoker->CallMethodByName("BadRates"));
    EXPECT_EQ(Calls({"refused", "refused", "accepted"}), TakeCalls());
    EXPECT_FALSE(invoker->CallMethodByName("Missing"));
}

TEST_F(ScriptCalls, MessagesReachScriptsWithTheirData)
{
    MonoBehaviour* behaviour = Add("Messages");
    ASSERT_NE(nullptr, behaviour);
    MonoBehaviour* other = Add("Receiver");
    ASSERT_NE(nullptr, other);
    TakeCalls();
    EXPECT_TRUE(ScriptHandlesMessage(behaviour, kOnApplicationPause.messageIndex, nullptr));
    EXPECT_FALSE(ScriptHandlesMessage(other, kOnApplicationPause.messageIndex, nullptr));

    MessageData pause;
    pause.type = &NonObjectTypes::Bool;
    pause.intValue = 1;
    MessageData layer;
    layer.type = &NonObjectTypes::Int;
    layer.intValue = 3;
    MessageData none;
    ScriptMessageDispatch(behaviour, kOnApplicationPause.messageIndex, &pause);
    ScriptMessageDispatch(behaviour, kOnAnimatorIK.messageIndex, &layer);
    ScriptMessageDispatch(behaviour, kOnWillRenderObject.messageIndex, &none);
    EXPECT_EQ(Calls({"pause True", "ik 3", "render"}), TakeCalls());
    EXPECT_EQ(Calls({"render resumed"}), Frame(0.0)) << "a message returning IEnumerator runs as a coroutine";

    // A disabled behaviour gets the messages without the don't-send-to-disabled option only.
    behaviour->SetEnabled(false);
    ScriptMessageDispatch(behaviour, kOnAnimatorIK.messageIndex, &layer);
    ScriptMessageDispatch(behaviour, kOnApplicationPause.messageIndex, &pause);
    EXPECT_EQ(Calls({"pause True"}), TakeCalls());

    // Managed-object data that does not fit the parameter.
    startuptest::LogCapture log;
    MessageData managed;
    managed.type = &NonObjectTypes::MonoObject;
    managed.managedObject = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("text"));
    ScriptMessageDispatch(behaviour, kOnApplicationPause.messageIndex, &managed);
    EXPECT_EQ(Calls(), TakeCalls());
    EXPECT_EQ(std::vector<std::string>({"OnApplicationPause couldn't be called because the expected parameter Boolean doesn't match String."}),
        log.Errors());
}
