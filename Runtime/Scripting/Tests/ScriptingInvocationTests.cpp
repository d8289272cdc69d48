#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

namespace
{
struct InvocationVector3
{
    float x, y, z;
};

std::string Describe(ScriptingArguments& arguments)
{
    ScriptingInvocation invocation(FixtureMethod("Fixtures", "Describe"));
    invocation.Arguments() = arguments;
    ScriptingExceptionPtr exception = nullptr;
    const std::string text = ToStdString(invocation.InvokeReturningString(&exception));
    EXPECT_EQ(nullptr, exception);
    return text;
}
}

TEST(ScriptingInvocation, ExceptionIsLoggedOnceWithTheInstanceID)
{
    ScriptingInvocation invocation(FixtureMethod("Fixtures", "Throw"));
    invocation.SetLogInstanceID(42);
    ScriptingExceptionPtr exception = nullptr;
    LogCollector capture(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));

    ASSERT_NE(nullptr, exception);
    const std::vector<LogCollector::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(0x420100, entries[0].mode);
    EXPECT_EQ("InvalidOperationException: boom", entries[0].message);
    EXPECT_EQ("InvalidOperationException", entries[0].exceptionClassName);
    EXPECT_EQ("currently not available on ravlik", entries[0].file);
    EXPECT_EQ(-1, entries[0].line);
    EXPECT_EQ(42, entries[0].instanceID);
    EXPECT_NE(std::string::npos, entries[0].strippedStackTrace.find("KestuTests.Fixtures.Leaf ()"));
}

TEST(ScriptingInvocation, ClearedLogFlagLogsNothingButReturnsTheException)
{
    ScriptingInvocation invocation(FixtureMethod("Fixtures", "Throw"));
    invocation.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    LogCollector capture(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception))));
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(ScriptingInvocation, InvokeCheckedRefusesNullMethodsAndCountMismatches)
{
    LogCollector capture(LogCollector::kQuietConsole);
    ScriptingInvocation nullMethod(static_cast<ScriptingMethodPtr>(nullptr));
    EXPECT_EQ(nullptr, nullMethod.InvokeChecked(nullptr));
    std::vector<LogCollector::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Failed to call function because it was null", entries[0].message);
    EXPECT_EQ(1, entries[0].mode);
    EXPECT_EQ(0, entries[0].instanceID);

    // One parameter, no argument: no call and no message.
    ScriptingInvocation missingArgument(FixtureMethod("Fixtures", "FirstOnly"));
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(nullptr, missingArgument.InvokeChecked(&exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(1u, capture.Entries().size());

    // Two arguments for one parameter: adjusting passes only the first.
    ScriptingInvocation extraArgument(FixtureMethod("Fixtures", "FirstOnly"));
    extraArgument.Arguments().AddInt(7);
    extraArgument.Arguments().AddInt(8);
    EXPECT_FALSE(extraArgument.Check());
    extraArgument.AdjustArgumentsToMatchMethod();
    EXPECT_EQ(1, extraArgument.Arguments().GetCount());
    EXPECT_EQ(7, extraArgument.InvokeReturningInt(&exception));
}

TEST(ScriptingInvocation, TypedResultsAndArguments)
{
    ScriptingExceptionPtr exception = nullptr;

    ScriptingInvocation isPositive(FixtureMethod("Fixtures", "IsPositive"));
    isPositive.Arguments().AddInt(5);
    EXPECT_TRUE(isPositive.InvokeReturningBool(&exception));

    ScriptingInvocation twice(FixtureMethod("Fixtures", "Twice"));
    twice.Arguments().AddInt(21);
    EXPECT_EQ(42, twice.InvokeReturningInt(&exception));

    ScriptingInvocation greet(FixtureClass("Fixtures"), "Greet");
    greet.Arguments().AddString("Kestu");
    EXPECT_EQ("Hello Kestu", ToStdString(greet.InvokeReturningString(&exception)));

    ScriptingObjectPtr made = nullptr;
    ScriptingInvocation makeObject(FixtureMethod("Fixtures", "MakeObject"));
    makeObject.Arguments().AddObjectRef(&made);
    makeObject.Invoke(&exception);
    EXPECT_EQ("made", ToStdString(reinterpret_cast<ScriptingStringPtr>(made)));

    InvocationVector3 vector = {1.0f, 2.0f, 3.5f};
    ScriptingInvocation sum(FixtureMethod("Fixtures", "SumVector"));
    sum.Arguments().AddStruct(&vector);
    ScriptingObjectPtr boxed = sum.Invoke(&exception);
    ASSERT_NE(nullptr, boxed);
    EXPECT_EQ(6.5f, *static_cast<float*>(ScriptingObjectUnbox(boxed)));

    // After an exception the typed forms give their neutral values.
    ScriptingInvocation throwing(FixtureMethod("Fixtures", "Throw"));
    throwing.SetLogException(false);
    EXPECT_EQ(0, throwing.InvokeReturningInt(&exception));
    EXPECT_NE(nullptr, exception);
    EXPECT_FALSE(throwing.InvokeReturningBool(&exception));
}

TEST(ScriptingInvocation, ValueTypeMethodChangesTheValueTarget)
{
    int32_t counter = 41; // the layout of KestuTests.Counter
    ScriptingInvocation increment(FixtureMethod("Counter", "Increment"));
    increment.SetValueTarget(&counter);
    ScriptingExceptionPtr exception = nullptr;
    increment.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(42, counter);
}

TEST(ScriptingArguments, CopiesOwnValuesAndShareReferences)
{
    const std::string expected = "True -7 1.5 2.25 Friday 1099511627776 4096 18446744073709551615";
    ScriptingArguments copy;
    {
        ScriptingArguments source;
        source.AddBoolean(true);
        source.AddInt(-7);
        source.AddFloat(1.5f);
        source.AddDouble(2.25);
        source.AddEnum(5);
        source.AddInt64(int64_t(1) << 40);
        source.AddIntPtr(4096);
        source.AddUInt64(~uint64_t(0));
        EXPECT_EQ(expected, Describe(source));
        copy = source;
        for (int i = 0; i < source.GetCount(); ++i)
        {
            EXPECT_EQ(source.GetKind(i), copy.GetKind(i));
            EXPECT_NE(source.GetArgumentPointer(i), copy.GetArgumentPointer(i));
        }
        std::memset(source.GetArgumentPointer(1), 0xEE, 4); // the copy must not see it
    }
    EXPECT_EQ(expected, Describe(copy));

    // Only a byte value of exactly 1 copies as true.
    ScriptingArguments odd;
    odd.AddBoolean(true);
    *static_cast<uint8_t*>(odd.GetArgumentPointer(0)) = 2;
    ScriptingArguments oddCopy(odd);
    EXPECT_EQ(0, *static_cast<uint8_t*>(oddCopy.GetArgumentPointer(0)));

    // Value-type data is shared: a change after the copy reaches both lists.
    InvocationVector3 vector = {1.0f, 1.0f, 1.0f};
    ScriptingArguments structSource;
    structSource.AddStruct(&vector);
    ScriptingArguments structCopy(structSource);
    EXPECT_EQ(structSource.GetArgumentPointer(0), structCopy.GetArgumentPointer(0));
    vector.z = 10.0f;
    ScriptingInvocation sum(FixtureMethod("Fixtures", "SumVector"));
    sum.Arguments() = structCopy;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(12.0f, *static_cast<float*>(ScriptingObjectUnbox(sum.Invoke(&exception))));

    ScriptingArguments self;
    self.AddInt(3);
    ScriptingArguments& alias = self;
    self = alias;
    EXPECT_EQ(1, self.GetCount());
}

// Without a managed catcher the runtime hands the exception to the engine's hook, which logs it
// and ends that thread only; the process and the main thread go on.
TEST(UnhandledManagedException, OnAScriptThreadIsLoggedAndEndsOnlyThatThread)
{
    LogCollector capture(LogCollector::kQuietConsole);
    ScriptingInvocation invocation(FixtureMethod("Fixtures", "ThrowOnThread"));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);

    const std::vector<LogCollector::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("InvalidOperationException: thread boom", entries[0].message);
    EXPECT_EQ(0x420100, entries[0].mode);

    ScriptingInvocation twice(FixtureMethod("Fixtures", "Twice"));
    twice.Arguments().AddInt(4);
    EXPECT_EQ(8, twice.InvokeReturningInt(&exception));
}

// A thirteenth argument would overrun the fixed slots: it is refused (and asserted).
TEST(ScriptingArguments, RefusesArgumentsBeyondTwelve)
{
    LogCollector capture(LogCollector::kQuietConsole);
    ScriptingArguments arguments;
    for (int i = 0; i < ScriptingArguments::kMaxArguments + 1; ++i)
        arguments.AddInt(i);
    EXPECT_EQ(ScriptingArguments::kMaxArguments, arguments.GetCount());
    EXPECT_EQ(KESTU_ASSERTS_ENABLED ? 1u : 0u, capture.Entries().size());
}
