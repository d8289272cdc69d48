#include <gtest/gtest.h>
#include <string>
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Makes folder (with "/" appended by the cleanup) the project folder for a scope.
class ScopedCurrentDirectory
{
public:
    explicit ScopedCurrentDirectory(const char* folder) : m_Previous(FileSystem::SetCurrentDirectory(folder)) {}
    ~ScopedCurrentDirectory() { FileSystem::SetCurrentDirectory(m_Previous.c_str()); }

private:
    basic_string m_Previous;
};

std::string CleanUp(const char* raw)
{
    basic_string result(MemLabelIdentifier::String);
    CleanUpStackTraceText(raw, result);
    return std::string(result.data(), result.size());
}

const std::string kTestsFolder = DeleteLastPathNameComponent(__FILE__).c_str();

void LogFromNative(int32_t mode)
{
    DebugStringToFile("from a script", mode, "Native.cpp", 12);
}

ManagedTestStartupHook s_RegisterLogFromNative([] { ScriptingAddInternalCall("KestuTests.Fixtures::LogFromNative", reinterpret_cast<const void*>(&LogFromNative)); });
}

TEST(CleanUpStackTraceText, TextRules)
{
    ScopedCurrentDirectory directory("/proj");
    struct Case
    {
        const char* name;
        const char* raw;
        const char* expected;
    } cases[] = {
        {"mono frame with project path", "  at Game.Player.Update () [0x0001a] in /proj/Assets/Player.cs:26 \n",
            "Game.Player.Update () (at Assets/Player.cs:26)\n"},
        {"mono frame without debug information", "  at Game.Player.Leaf (System.Int32 x) [0x00008] in <3f75502d570548e78edb7baa84dcac81>:0 \n",
            "Game.Player.Leaf (System.Int32 x)\n"},
        {"filename unknown", "at Game.Player.Leaf ()  in <filename unknown>:0", "Game.Player.Leaf ()\n"},
        {"engine frames", "KestuEngine.Debug:Log(Object)\nKestuEngine.Logger:Log(String) (at Logger.cs:10)\nGame.Player:Update() (at Assets/Player.cs:26)\n",
            "KestuEngine.Logger:Log(String)\nGame.Player:Update() (at Assets/Player.cs:26)\n"},
        {"last engine frame keeps its location", "Game.Player:Update()\nKestuEngine.Logger:Log(String) (at Logger.cs:10)",
            "Game.Player:Update()\nKestuEngine.Logger:Log(String) (at Logger.cs:10)\n"},
        {"wrapper frames", "  at (wrapper managed-to-native) Game.Native:Call ()\nGame.A ()\n  at (wrapper delegate-invoke) X\nat <0x00000> <unknown method>",
            "Game.A ()\n"},
        {"unmanaged and bracketed lines", "in (unmanaged) foo\n[0x1234] bar]\n\r\t \nGame.B ()\r", "Game.B ()\n"},
        {"editor frame ends the trace", "Game.A ()\nGame.B ()\nKestuEditor.EditorGUIUtility:RenderGameViewCameras()\nGame.C ()",
            "Game.A ()\nGame.B ()\n"},
        {"backslashes", "Game.A () (at C:\\work\\A.cs:3)", "Game.A () (at C:/work/A.cs:3)\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, CleanUp(c.raw));
    }

    basic_string untouched("kept", MemLabelIdentifier::String);
    CleanUpStackTraceText(nullptr, untouched);
    EXPECT_EQ(basic_string("kept"), untouched);
}

TEST(IsEngineOrSystemStackFrame, Prefixes)
{
    for (const char* line : {"KestuEditor.X", "KestuEngine.Debug:Log()", "System.String:Concat()", "KestuScript.Lang.X", "Boo.Lang.X"})
        EXPECT_TRUE(IsEngineOrSystemStackFrame(line)) << line;
    for (const char* line : {"Game.Player", "at System.String", "Systems.X", ""})
        EXPECT_FALSE(IsEngineOrSystemStackFrame(line)) << line;
}

TEST(LogScriptingException, CleansRealManagedFrames)
{
    ScopedCurrentDirectory directory(kTestsFolder.c_str());
    ScriptingInvocation invocation(FixtureMethod("Fixtures", "Throw"));
    invocation.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(nullptr, exception);

    LogCollector capture(LogCollector::kQuietConsole);
    LogScriptingException(exception, 7, "Prefix: ");
    const std::vector<LogCollector::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Prefix: InvalidOperationException: boom", entries[0].message);
    EXPECT_EQ(7, entries[0].instanceID);
    // The raw trace as the runtime wrote it, the cleaned one relative to the project folder.
    EXPECT_NE(std::string::npos, entries[0].stackTrace.find("  at KestuTests.Fixtures.Leaf () [0x"));
    EXPECT_EQ(0u, entries[0].strippedStackTrace.find("KestuTests.Fixtures.Leaf () (at Managed/Fixtures.cs:15)\n"
                                                     "KestuTests.Fixtures.Throw () (at Managed/Fixtures.cs:21)\n"))
        << entries[0].strippedStackTrace;
}

TEST(LogScriptingException, ClassLibraryFramesWithoutDebugInformation)
{
    ScriptingInvocation invocation(FixtureMethod("Fixtures", "ParseBadNumber"));
    invocation.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(nullptr, exception);

    LogCollector capture(LogCollector::kQuietConsole);
    LogScriptingException(exception, 0);
    const std::vector<LogCollector::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("FormatException", entries[0].exceptionClassName);
    // The class library has no debug symbols: its frames carry the module id form.
    EXPECT_NE(std::string::npos, entries[0].stackTrace.find(">:0"));
    const std::string& cleaned = entries[0].strippedStackTrace;
    EXPECT_EQ(std::string::npos, cleaned.find(" in <")) << cleaned;
    EXPECT_NE(std::string::npos, cleaned.find("System.Int32.Parse (System.String s)\n")) << cleaned;
    EXPECT_NE(std::string::npos, cleaned.find("KestuTests.Fixtures.ParseBadNumber () (at ")) << cleaned;
}

TEST(LogScriptingException, ExtractionFailureIsReportedAndTheEntryStillLogged)
{
    // Not an exception: the managed extraction raises an ArgumentException of its own.
    ScriptingExceptionPtr notAnException = reinterpret_cast<ScriptingExceptionPtr>(ScriptingStringNew("not an exception"));
    LogCollector capture(LogCollector::kQuietConsole);
    LogScriptingException(notAnException, 3);
    const std::vector<LogCollector::Entry> entries = capture.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Couldn't extract exception string from exception (another exception of class 'ArgumentException' was thrown while processing the stack trace)",
        entries[0].message);
    EXPECT_EQ(1, entries[0].mode);
    EXPECT_EQ(0, entries[0].instanceID);
    EXPECT_EQ("", entries[1].message);
    EXPECT_EQ("String", entries[1].exceptionClassName);
    EXPECT_EQ("", entries[1].strippedStackTrace);
    EXPECT_EQ(-1, entries[1].line);
    EXPECT_EQ(3, entries[1].instanceID);
}

TEST(ScriptingStackTraceLogCallback, FillsScriptStacksOfLogMessages)
{
    ScriptingInvocation invocation(FixtureMethod("Fixtures", "Log"));
    for (const int32_t mode : {int32_t(kLogModeLog), int32_t(kLogModeLog | kLogModeNoFileLineInStackTrace), int32_t(kLogModeLog | kLogModeNoStacktrace)})
    {
        SCOPED_TRACE(mode);
        LogCollector capture(LogCollector::kQuietConsole);
        const StackTraceLogType previous = GetStackTraceLogType(LogTypeLog);
        SetStackTraceLogType(LogTypeLog, StackTraceLogScriptOnly);
        invocation.Arguments() = ScriptingArguments();
        invocation.Arguments().AddInt(mode);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        SetStackTraceLogType(LogTypeLog, previous);
        ASSERT_EQ(nullptr, exception);

        const std::vector<LogCollector::Entry> entries = capture.Entries();
        ASSERT_EQ(1u, entries.size());
        const LogCollector::Entry& entry = entries[0];
        EXPECT_EQ("from a script", entry.message);
        if (mode & kLogModeNoStacktrace)
        {
            EXPECT_EQ("", entry.stackTrace);
            continue;
        }
        // The internal call's own frame comes first, without a file.
        const std::string frames = "KestuTests.Fixtures:LogFromNative (Int32)\nKestuTests.Fixtures:Log (Int32) (at ";
        EXPECT_EQ(0u, entry.stackTrace.find(frames)) << entry.stackTrace;
        const bool suffix = entry.stackTrace.find("\n[Native.cpp line 12]") != std::string::npos;
        EXPECT_EQ((mode & 0x4000) == 0, suffix) << entry.stackTrace;
        EXPECT_EQ(0u, entry.strippedStackTrace.find(frames)) << entry.strippedStackTrace;
    }
}
