// The single reporting path: callers fill a LogEntry and call DispatchLogEntry.
#pragma once
#include <cstdint>

// Mode bits of a log entry; a mode may combine several.
enum LogEntryMode : int32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeDebuggerBreak = 0x10,          // an error bit; also breaks into an attached debugger
    kLogModeErrorBreak = kLogModeError | kLogModeDebuggerBreak,
    kLogModeReservedErrorLow = 0x40,       // counts as an error; no report of this engine sets it
    kLogModeWarning = 0x80,
    kLogModeDetailedError = 0x100,         // console line always carries file and line
    kLogModeScriptingWarning = 0x200,      // likewise, as a warning
    kLogModeScriptingLog = 0x400,
    kLogModeScriptError = 0x800,           // a script that does not fit the engine (a message method's signature)
    kLogModeReservedWarning = 0x1000,      // counts as a warning; no report of this engine sets it
    kLogModeReservedErrorHigh = 0x2000,    // counts as an error; no report of this engine sets it
    kLogModeNoFileLineInStackTrace = 0x4000, // file and line are not appended to the script stack
    kLogModeFatal = 0x8000,                // the caller stops the process itself
    kLogModeFatalError = kLogModeFatal | kLogModeErrorBreak,
    kLogModeException = 0x20000,
    kLogModeNoStacktrace = 0x40000,
    kLogModeScriptingAssert = 0x200000,
    kLogModeStacktraceSupplied = 0x400000,
};

// The log type of a mode: exception first, then any bit of the error, assert and warning
// masks in this order; a mode with none of them is a plain log.
constexpr int32_t kLogModeErrorMask = kLogModeError | kLogModeDebuggerBreak | kLogModeReservedErrorLow | kLogModeDetailedError |
                                      kLogModeScriptError | kLogModeReservedErrorHigh;
constexpr int32_t kLogModeAssertMask = kLogModeAssert | kLogModeScriptingAssert;
constexpr int32_t kLogModeWarningMask = kLogModeWarning | kLogModeScriptingWarning | kLogModeReservedWarning;
// The console printer of a mode: log, then warning, then assert; anything else prints as an error.
constexpr int32_t kLogModeConsoleLogMask = kLogModeLog | kLogModeScriptingLog;
constexpr int32_t kLogModeConsoleWarningMask = kLogModeWarning | kLogModeScriptingWarning;
constexpr int32_t kLogModeConsoleAssertMask = kLogModeAssertMask;
// Modes whose console line carries file and line whatever the stack-trace setting.
constexpr int32_t kLogModeAlwaysDetailedMask = kLogModeDetailedError | kLogModeScriptingWarning;

enum LogType : int32_t
{
    LogTypeError = 0,
    LogTypeAssert = 1,
    LogTypeWarning = 2,
    LogTypeLog = 3,
    LogTypeException = 4,
    LogTypeDebug = 5,
};

struct LogEntry
{
    const char* message = "";
    const char* exceptionClassName = "";
    const char* strippedStackTrace = "";
    const char* stackTrace = "";
    int32_t errorNumber = 0;
    const char* file = "";
    int32_t line = 0;
    int32_t mode = 0;
    int32_t instanceID = 0;
    int32_t identifier = 0;
    void* context = nullptr;
    bool sendToCallbacks = true;
};

void DispatchLogEntry(const LogEntry& entry);
LogType LogTypeFromMode(int32_t mode);

// Fills an entry with the common fields and dispatches it.
void DebugStringToFile(const char* message, int32_t mode, const char* file, int32_t line, int32_t instanceID = 0, int32_t errorNumber = 0);
// printf-style variant of DebugStringToFile.
void DebugStringToFileFormat(int32_t mode, const char* file, int32_t line, int32_t instanceID, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

#define ErrorString(message) DebugStringToFile((message), kLogModeError, __FILE__, __LINE__)
#define WarningString(message) DebugStringToFile((message), kLogModeScriptingWarning, __FILE__, __LINE__)
#define LogString(message) DebugStringToFile((message), kLogModeLog, __FILE__, __LINE__)
#define ErrorStringObject(message, instanceID) DebugStringToFile((message), kLogModeError, __FILE__, __LINE__, (instanceID))
#define ErrorStringMsg(...) DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0, __VA_ARGS__)
#define WarningStringMsg(...) DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, 0, __VA_ARGS__)
#define LogStringMsg(...) DebugStringToFileFormat(kLogModeLog, __FILE__, __LINE__, 0, __VA_ARGS__)

// Debugger break and process exit go through replaceable hooks so tests can observe them.
// The default break hook raises SIGTRAP when a debugger is attached, and always for fatal
// modes (kLogModeFatal), which ends the process when nothing catches the signal.
typedef void (*DebugBreakHook)(int32_t mode);
void SetDebugBreakHook(DebugBreakHook hook); // null restores the default
void RaiseDebugBreak(int32_t mode);

typedef void (*ProcessExitHook)(int exitCode);
void SetProcessExitHook(ProcessExitHook hook); // null restores the default (exit)
void RequestProcessExit(int exitCode);

#if defined(KESTU_ENABLE_ASSERTS)
#define KESTU_ASSERTS_ENABLED 1
void ReportAssertionFailure(const char* condition, const char* file, int line);
#define Assert(condition) do { if (!(condition)) ReportAssertionFailure(#condition, __FILE__, __LINE__); } while (0)
#define AssertMsg(condition, message) do { if (!(condition)) ReportAssertionFailure((message), __FILE__, __LINE__); } while (0)
#else
#define KESTU_ASSERTS_ENABLED 0
#define Assert(condition) do { (void)sizeof(condition); } while (0)
#define AssertMsg(condition, message) do { (void)sizeof(condition); } while (0)
#endif
