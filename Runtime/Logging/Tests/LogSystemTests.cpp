#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const int32_t kDefaultSettings[kStackTraceLogTypeCount] = {1, 1, 1, 0, 1, 1};
const char kNoTrace[] = "Stacktrace is not supported on this platform.";

struct ConsoleLine
{
    int type;
    std::string text;
};

struct Received
{
    std::string message, exceptionClassName, strippedStackTrace, stackTrace, file;
    int32_t line, mode, instanceID;
    LogType type;
};

// Captures console text through the console hook, log callbacks and debugger breaks, and puts
// every log setting back afterwards.
class LogSystem : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Current = this;
        SetConsoleHook(&CaptureConsole);
        SetDebugBreakHook(&CaptureBreak);
    }

    void TearDown() override
    {
        GlobalCallbacks::Get().logMessage.Unregister(&CaptureEntry);
        SetStackTraceCallback(nullptr);
        SetConsoleHook(nullptr);
        SetDebugBreakHook(nullptr);
        ForceAllStackTraceLogTypes(-1);
        for (int type = 0; type < kStackTraceLogTypeCount; ++type)
            SetStackTraceLogType(static_cast<LogType>(type), kDefaultSettings[type]);
        ClearLogMessageOnceSet();
        s_Current = nullptr;
    }

    void CaptureEntries() { GlobalCallbacks::Get().logMessage.Register(&CaptureEntry); }

    static bool CaptureConsole(int type, const char* format, va_list args)
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_Current->console.push_back({type, buffer});
        return s_Current->alsoToStandardOutput;
    }
    static void CaptureBreak(int32_t mode) { s_Current->breaks.push_back(mode); }
    static void CaptureEntry(const LogEntry& entry, LogType type, bool)
    {
        s_Current->entries.push_back({entry.message, entry.exceptionClassName, entry.strippedStackTrace, entry.stackTrace,
            entry.file, entry.line, entry.mode, entry.instanceID, type});
    }

    static LogEntry MakeEntry(int32_t mode, const char* message = "M", int32_t errorNumber = 0)
    {
        LogEntry entry;
        entry.message = message;
        entry.file = "F";
        entry.line = 12;
        entry.mode = mode;
        entry.errorNumber = errorNumber;
        return entry;
    }

    std::string ConsoleText() const
    {
        std::string all;
        for (const ConsoleLine& line : console)
            all += line.text;
        return all;
    }

    static LogSystem* s_Current;
    std::vector<ConsoleLine> console;
    std::vector<int32_t> breaks;
    std::vector<Received> entries;
    bool alsoToStandardOutput = false;
};
LogSystem* LogSystem::s_Current = nullptr;
}

TEST_F(LogSystem, LogTypeFromModePrecedence)
{
    struct Case { int32_t mode; LogType type; };
    const Case cases[] = {
        {0x20001, LogTypeException}, {0x1, LogTypeError}, {0x11, LogTypeError}, {0x8011, LogTypeError},
        {0x2, LogTypeAssert}, {0x200000, LogTypeAssert}, {0x201, LogTypeError}, {0x200, LogTypeWarning},
        {0x80, LogTypeWarning}, {0x1000, LogTypeWarning}, {0x4, LogTypeLog}, {0, LogTypeLog},
        {0x40, LogTypeError}, {0x100, LogTypeError}, {0x804, LogTypeError}, {0x2000, LogTypeError}, {0x1200, LogTypeWarning},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type, LogTypeFromMode(c.mode)) << "mode " << std::hex << c.mode;
    // The masks composed from the named bits are the documented ones.
    EXPECT_EQ(0x2951, kLogModeErrorMask);
    EXPECT_EQ(0x200002, kLogModeAssertMask);
    EXPECT_EQ(0x1280, kLogModeWarningMask);
}

TEST_F(LogSystem, ConsoleFormat)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        int32_t errorNumber;
        LogType settingType; // the type whose setting the case changes
        int32_t setting;     // -1: defaults
        const char* expected;
        int consoleType;
    };
    const std::string full = std::string("M\n") + kNoTrace + " \n(Filename: F Line: 12)\n\n";
    const Case cases[] = {
        {"error, ScriptOnly, no callback", 0x1, 0, LogTypeError, 1, "M\n \n(Filename: F Line: 12)\n\n", 0},
        {"error, None", 0x1, 0, LogTypeError, 0, "M\n", 0},
        {"error, Full", 0x1, 0, LogTypeError, 2, full.c_str(), 0},
        {"error number", 0x1, 5, LogTypeError, 1, "M\n \n(Error: 5 Filename: F Line: 12)\n\n", 0},
        {"log, defaults", 0x4, 0, LogTypeLog, -1, "M\n", 3},
        {"0x200 with Warning None", 0x200, 0, LogTypeWarning, 0, "M\n \n(Filename: F Line: 12)\n\n", 2},
        {"0x100 with Error None", 0x100, 0, LogTypeError, 0, "M\n \n(Filename: F Line: 12)\n\n", 0},
        {"no stack trace under Full", 0x40001, 0, LogTypeError, 2, "M\n \n(Filename: F Line: 12)\n\n", 0},
        {"assert printer", 0x2, 0, LogTypeAssert, -1, "M\n \n(Filename: F Line: 12)\n\n", 1},
        {"warning printer", 0x80, 0, LogTypeWarning, -1, "M\n \n(Filename: F Line: 12)\n\n", 2},
        {"log bit wins the printer", 0x401, 0, LogTypeError, 0, "M\n", 3},
        {"exception, defaults", 0x20000, 0, LogTypeException, -1, "M\n \n(Filename: F Line: 12)\n\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.setting != -1)
            SetStackTraceLogType(c.settingType, c.setting);
        console.clear();
        DispatchLogEntry(MakeEntry(c.mode, "M", c.errorNumber));
        ASSERT_EQ(1u, console.size());
        EXPECT_EQ(c.expected, console[0].text);
        EXPECT_EQ(c.consoleType, console[0].type);
        SetStackTraceLogType(c.settingType, kDefaultSettings[c.settingType]);
    }
    EXPECT_TRUE(breaks.empty());
}

TEST_F(LogSystem, MultiLineMessageWithoutTraceKeepsItsLines)
{
    // Supplied traces with a null trace field: only the message's line feed makes it multi-line.
    LogEntry entry = MakeEntry(0x400001, "a\nb");
    entry.stackTrace = nullptr;
    DispatchLogEntry(entry);
    ASSERT_EQ(1u, console.size());
    EXPECT_EQ("a\nb \n(Filename: F Line: 12)\n\n", console[0].text);

    console.clear();
    entry.message = "one line";
    DispatchLogEntry(entry);
    EXPECT_EQ("one line (Filename: F Line: 12)\n", console[0].text);
}

TEST_F(LogSystem, TracesReachCallbacksPerSetting)
{
    CaptureEntries();
    SetStackTraceLogType(LogTypeError, StackTraceLogFull);
    DispatchLogEntry(MakeEntry(0x1));
    DispatchLogEntry(MakeEntry(0x40001)); // no trace even under Full
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(kNoTrace, entries[0].strippedStackTrace);
    EXPECT_EQ(kNoTrace, entries[0].stackTrace);
    EXPECT_EQ(LogTypeError, entries[0].type);
    EXPECT_EQ("", entries[1].strippedStackTrace);
    EXPECT_EQ("", entries[1].stackTrace);
}

TEST_F(LogSystem, SuppliedTracesPrintUnlessTheSettingIsNone)
{
    CaptureEntries();
    LogEntry entry = MakeEntry(0x420100);
    entry.exceptionClassName = "E";
    entry.strippedStackTrace = "S";
    entry.stackTrace = "T";
    DispatchLogEntry(entry);
    SetStackTraceLogType(LogTypeException, StackTraceLogNone);
    DispatchLogEntry(entry);

    ASSERT_EQ(2u, console.size());
    EXPECT_EQ("M\nT \n(Filename: F Line: 12)\n\n", console[0].text);
    // None: the traces are dropped, but 0x100 still asks for the detailed line.
    EXPECT_EQ("M\n \n(Filename: F Line: 12)\n\n", console[1].text);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("S", entries[0].strippedStackTrace);
    EXPECT_EQ("", entries[1].stackTrace);
    EXPECT_EQ("E", entries[1].exceptionClassName);
}

namespace
{
int g_StackTraceCalls;

void FakeStackTrace(const basic_string& message, basic_string& stripped, basic_string& full, int32_t errorNumber, basic_string& file,
    int32_t* line, int32_t mode, int32_t instanceID)
{
    ++g_StackTraceCalls;
    stripped.assign("at A");
    full.assign((std::string("at A\nat B for ") + message.c_str() + " " + std::to_string(errorNumber) + " " +
        std::to_string(mode) + " " + std::to_string(instanceID)).c_str());
    file.append(".cs");
    *line = 99;
}
}

TEST_F(LogSystem, StackTraceCallbackFillsTracesOnlyForScriptOnly)
{
    CaptureEntries();
    g_StackTraceCalls = 0;
    SetStackTraceCallback(&FakeStackTrace);
    LogEntry entry = MakeEntry(0x1, "M", 3);
    entry.instanceID = 7;
    DispatchLogEntry(entry);
    ASSERT_EQ(1, g_StackTraceCalls);
    ASSERT_EQ(1u, console.size());
    EXPECT_EQ("M\nat A\nat B for M 3 1 7 \n(Error: 3 Filename: F.cs Line: 99)\n\n", console[0].text);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("at A", entries[0].strippedStackTrace);
    EXPECT_EQ("F.cs", entries[0].file);
    EXPECT_EQ(99, entries[0].line);

    SetStackTraceLogType(LogTypeError, StackTraceLogFull);
    DispatchLogEntry(entry);
    SetStackTraceLogType(LogTypeError, StackTraceLogNone);
    DispatchLogEntry(entry);
    SetStackTraceLogType(LogTypeError, StackTraceLogScriptOnly);
    DispatchLogEntry(MakeEntry(0x40001));
    EXPECT_EQ(1, g_StackTraceCalls);
}

TEST_F(LogSystem, DebuggerBreakFollowsPrinting)
{
    DispatchLogEntry(MakeEntry(0x11));
    ASSERT_EQ(1u, console.size());
    EXPECT_EQ(0, console[0].type);
    EXPECT_EQ((std::vector<int32_t>{0x11}), breaks);
}

namespace
{
// Each report made from the log callback reports one level deeper.
void ReportDeeper(const LogEntry& entry, LogType, bool)
{
    const std::string message = entry.message;
    if (message == "level1")
        DebugStringToFile("level2", kLogModeLog, "", 0);
    else if (message == "level2")
        DebugStringToFile("level3", kLogModeLog, "", 0);
}
}

TEST_F(LogSystem, ThirdNestedReportIsDropped)
{
    GlobalCallbacks::Get().logMessage.Register(&ReportDeeper);
    DebugStringToFile("level1", kLogModeLog, "", 0);
    GlobalCallbacks::Get().logMessage.Unregister(&ReportDeeper);
    EXPECT_EQ("level2\nlevel1\n", ConsoleText());

    // The counter is back to zero afterwards.
    console.clear();
    DebugStringToFile("after", kLogModeLog, "", 0);
    EXPECT_EQ("after\n", ConsoleText());
}

TEST_F(LogSystem, ForcedSettingsOverrideLaterSettings)
{
    ForceStackTraceLogType(LogTypeWarning, StackTraceLogFull);
    EXPECT_EQ(StackTraceLogFull, GetStackTraceLogType(LogTypeWarning));
    SetStackTraceLogType(LogTypeWarning, StackTraceLogNone);
    EXPECT_EQ(StackTraceLogFull, GetStackTraceLogType(LogTypeWarning));
    SetStackTraceLogType(LogTypeError, StackTraceLogNone);
    EXPECT_EQ(StackTraceLogNone, GetStackTraceLogType(LogTypeError));

    ForceAllStackTraceLogTypes(StackTraceLogFull);
    for (int type = 0; type < kStackTraceLogTypeCount; ++type)
        EXPECT_EQ(StackTraceLogFull, GetStackTraceLogType(static_cast<LogType>(type))) << type;

    // Unforcing leaves the effective settings until the next setting arrives.
    ForceAllStackTraceLogTypes(-1);
    EXPECT_EQ(StackTraceLogFull, GetStackTraceLogType(LogTypeLog));
    SetStackTraceLogType(LogTypeLog, StackTraceLogNone);
    EXPECT_EQ(StackTraceLogNone, GetStackTraceLogType(LogTypeLog));

    // Out-of-range types are ignored.
    SetStackTraceLogType(static_cast<LogType>(6), StackTraceLogFull);
    ForceStackTraceLogType(static_cast<LogType>(-1), StackTraceLogFull);
    EXPECT_EQ(StackTraceLogNone, GetStackTraceLogType(static_cast<LogType>(6)));
}

TEST_F(LogSystem, LogMessageOnceReportsEachTripleOnce)
{
    LogMessageOnce("once", kLogModeLog, 1);
    LogMessageOnce("once", kLogModeLog, 1);
    LogMessageOnce("once", kLogModeLog, 2);
    LogMessageOnce("once", kLogModeError, 2);
    LogMessageOnce("once more", kLogModeLog, 1);
    EXPECT_EQ(4u, console.size());

    ClearLogMessageOnceSet();
    console.clear();
    LogMessageOnce("once", kLogModeLog, 1);
    // Borrowed text is copied into the set, not kept by reference.
    char text[] = "borrowed message text";
    LogMessageOnce(basic_string(core::kBorrowText, text, MemLabelIdentifier::String), kLogModeLog, 1);
    text[0] = 'B';
    LogMessageOnce(basic_string(core::kBorrowText, "borrowed message text", MemLabelIdentifier::String), kLogModeLog, 1);
    EXPECT_EQ("once\nborrowed message text\n", ConsoleText());
}

TEST_F(LogSystem, PrintConsoleLinesSplitsAndSkipsBlankLines)
{
    PrintConsoleLines("\r\nA\r\n\r\nB");
    ASSERT_EQ(2u, console.size());
    EXPECT_EQ("A\n", console[0].text);
    EXPECT_EQ("B\n", console[1].text);
    EXPECT_EQ(LogTypeDebug, console[0].type);

    console.clear();
    const std::string longLine = std::string(1023, 'a') + std::string(1023, 'b') + std::string(454, 'c');
    PrintConsoleLines(longLine.c_str());
    ASSERT_EQ(3u, console.size());
    EXPECT_EQ(std::string(1023, 'a') + "\n", console[0].text);
    EXPECT_EQ(std::string(1023, 'b') + "\n", console[1].text);
    EXPECT_EQ(std::string(454, 'c') + "\n", console[2].text);

    console.clear();
    PrintConsoleLines("abcde\nf", 2);
    ASSERT_EQ(4u, console.size());
    EXPECT_EQ("e\n", console[2].text);
    console.clear();
    PrintConsoleLines("abc", 0); // a zero maximum falls back to the default instead of looping
    EXPECT_EQ("abc\n", ConsoleText());
}

TEST_F(LogSystem, ConsolePrintersAndStandardOutput)
{
    PrintConsoleError("%d", 0);
    PrintConsoleAssert("%d", 1);
    PrintConsoleWarning("%d", 2);
    PrintConsoleLog("%d", 3);
    PrintConsole("%d", 5);
    ASSERT_EQ(5u, console.size());
    for (const ConsoleLine& line : console)
        EXPECT_EQ(std::to_string(line.type), line.text);

    // A hook answering true lets the same arguments reach standard output too.
    alsoToStandardOutput = true;
    char path[] = "/tmp/kestu_log_stdoutXXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    PrintConsoleLog("%s-%d\n", "both", 7);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    char written[64] = {};
    const ssize_t length = pread(file, written, sizeof(written) - 1, 0);
    close(file);
    unlink(path);
    EXPECT_EQ(7, length);
    EXPECT_STREQ("both-7\n", written);
    EXPECT_EQ("both-7\n", console.back().text);
}

namespace
{
std::atomic<bool> g_Unregistered;
std::atomic<int> g_CallsAfterUnregister;
std::atomic<int> g_Calls;

void CountingCallback(const LogEntry&, LogType, bool isMainThread)
{
    if (g_Unregistered.load())
        g_CallsAfterUnregister.fetch_add(1);
    g_Calls.fetch_add(1);
}

void InnerCallback(void*, const LogEntry&, LogType, bool)
{
}

// Registers and removes a callback from inside the log callback, on every reporting thread.
void EditingCallback(const LogEntry&, LogType, bool)
{
    int local;
    GlobalCallbacks::Get().logMessage.Register(nullptr, &InnerCallback, &local);
    GlobalCallbacks::Get().logMessage.Unregister(&InnerCallback, &local);
}

bool SilentConsole(int, const char*, va_list)
{
    return false;
}

std::atomic<bool> g_StopWorkers;

void* ReportUntilStopped(void*)
{
    while (!g_StopWorkers.load())
        DebugStringToFile("worker report", kLogModeLog, "", 0);
    return nullptr;
}
}

TEST_F(LogSystem, ReportsFromManyThreadsWhileCallbacksChange)
{
    SetConsoleHook(&SilentConsole);
    g_Unregistered = false;
    g_CallsAfterUnregister = 0;
    g_Calls = 0;
    g_StopWorkers = false;
    const uint32_t registeredBefore = GlobalCallbacks::Get().logMessage.GetNumRegistered();
    GlobalCallbacks::Get().logMessage.Register(&EditingCallback);

    Thread workers[4];
    for (Thread& worker : workers)
        worker.Run(&ReportUntilStopped, nullptr);
    for (int i = 0; i < 200; ++i)
    {
        GlobalCallbacks::Get().logMessage.Register(&CountingCallback);
        GlobalCallbacks::Get().logMessage.Unregister(&CountingCallback);
    }
    GlobalCallbacks::Get().logMessage.Register(&CountingCallback);
    while (g_Calls.load() < 100)
        Thread::YieldProcessor();
    GlobalCallbacks::Get().logMessage.Unregister(&CountingCallback);
    g_Unregistered = true;
    for (int i = 0; i < 100; ++i)
        DebugStringToFile("main report", kLogModeLog, "", 0);
    g_StopWorkers = true;
    for (Thread& worker : workers)
        worker.WaitForExit();
    GlobalCallbacks::Get().logMessage.Unregister(&EditingCallback);

    // Once Unregister returned, the callback was never called again.
    EXPECT_EQ(0, g_CallsAfterUnregister.load());
    EXPECT_EQ(registeredBefore, GlobalCallbacks::Get().logMessage.GetNumRegistered());
}
