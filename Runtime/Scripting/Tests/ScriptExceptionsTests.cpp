#include <gtest/gtest.h>
#include <string>
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

namespace
{
enum Raise
{
    kLongArgumentMessage,
    kKestuException,
    kNullReferenceEmpty,
    kArgumentNull,
    kIndexOutOfRange,
    kInvalidOperation,
    kRaiseNullReferenceEmpty,
    kRaiseIfNull,
    kRaiseIfNullPassesPointers,
    kRaiseArgument,
};

// The body creates the exception while its own objects are alive and releases them before
// the thin wrapper raises: raising skips destructors.
ScriptingExceptionPtr RaiseBody(int32_t which)
{
    switch (which)
    {
        case kLongArgumentMessage:
        {
            const std::string longMessage(6000, 'a');
            return CreateArgumentException("%s", longMessage.c_str());
        }
        case kKestuException: return CreateKestuException("Transform child out of bounds");
        case kNullReferenceEmpty: return CreateNullReferenceException();
        case kArgumentNull: return CreateArgumentNullException("obj");
        case kIndexOutOfRange: return CreateIndexOutOfRangeException("Scene index \"%d\" is out of range.", 7);
        case kInvalidOperation: return CreateInvalidOperationException("Accessing game object transform hiearchy before loading of scene has completed. This is not allowed.");
        default: return nullptr;
    }
}

void Raisers_Raise(int32_t which)
{
    int local = 0;
    switch (which)
    {
        case kRaiseNullReferenceEmpty: RaiseNullReferenceExceptionEmpty();
        case kRaiseIfNull: ScriptingRaiseIfNull(static_cast<int*>(nullptr)); return;
        case kRaiseIfNullPassesPointers:
            if (ScriptingRaiseIfNull(&local) != &local)
                RaiseArgumentException("ScriptingRaiseIfNull changed the pointer");
            return;
        case kRaiseArgument: RaiseArgumentException("Invalid %s", "path");
        default: break;
    }
    if (ScriptingExceptionPtr exception = RaiseBody(which))
        ScriptingRaiseException(exception);
}

ManagedTestStartupHook s_RegisterRaise([] { ScriptingAddInternalCall("KestuTests.Raisers::Raise", reinterpret_cast<const void*>(&Raisers_Raise)); });

std::string CatchInScript(int32_t which)
{
    ScriptingInvocation invocation(FixtureMethod("Raisers", "Catch"));
    invocation.Arguments().AddInt(which);
    ScriptingExceptionPtr exception = nullptr;
    const std::string result = ToStdString(invocation.InvokeReturningString(&exception));
    EXPECT_EQ(nullptr, exception);
    return result;
}
}

TEST(ScriptExceptions, RaisedIntoTheCallingScript)
{
    struct Case
    {
        int32_t which;
        const char* expected;
    } cases[] = {
        {kKestuException, "KestuEngine.KestuException|Transform child out of bounds"},
        {kNullReferenceEmpty, "System.NullReferenceException|"},
        {kRaiseNullReferenceEmpty, "System.NullReferenceException|"},
        {kIndexOutOfRange, "System.IndexOutOfRangeException|Scene index \"7\" is out of range."},
        {kInvalidOperation, "System.InvalidOperationException|Accessing game object transform hiearchy before loading of scene has completed. This is not allowed."},
        {kRaiseIfNull, "System.NullReferenceException|(null)"},
        {kRaiseIfNullPassesPointers, "none"},
        {kRaiseArgument, "System.ArgumentException|Invalid path"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.which);
        EXPECT_EQ(c.expected, CatchInScript(c.which));
    }
}

TEST(ScriptExceptions, LongMessagesAreCutTo5119Characters)
{
    const std::string caught = CatchInScript(kLongArgumentMessage);
    const std::string prefix = "System.ArgumentException|";
    ASSERT_EQ(0u, caught.find(prefix));
    EXPECT_EQ(std::string(5119, 'a'), caught.substr(prefix.size()));
}

TEST(ScriptExceptions, ArgumentNullNamesTheParameter)
{
    const std::string caught = CatchInScript(kArgumentNull);
    EXPECT_EQ(0u, caught.find("System.ArgumentNullException|")) << caught;
    EXPECT_NE(std::string::npos, caught.find("obj")) << caught;
}

TEST(ScriptExceptions, UnsupportedEnumFieldMessage)
{
    ScriptingClassPtr holder = FixtureClass("WithEnumField");
    ASSERT_NE(nullptr, holder);
    const basic_string message = FormatUnsupportedEnumFieldMessage(ScriptingClassGetFieldFromName(holder, "size"));
    EXPECT_STREQ("Unsupported enum type 'System.Int64' used for field 'size' in class 'WithEnumField'", message.c_str());
}
