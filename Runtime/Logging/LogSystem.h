// The log beyond the entry point: console printing by log type, the console hook, the
// stack-trace settings and callback, and the once-only reports.
#pragma once
#include <cstdarg>
#include <cstdint>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"

enum StackTraceLogType : int32_t
{
    StackTraceLogNone = 0,
    StackTraceLogScriptOnly = 1,
    StackTraceLogFull = 2,
};

// Number of slots in the stack-trace settings: the five log types and Debug.
constexpr int kStackTraceLogTypeCount = 6;

// Receives (type 0..5, format, arguments); returns whether the text should also go to
// standard output.
typedef bool (*ConsoleHook)(int type, const char* format, va_list args);
void SetConsoleHook(ConsoleHook hook);

// Fills the stripped and the full trace of an entry whose setting is ScriptOnly; it may rewrite
// the file and the line.
typedef void (*StackTraceCallback)(const basic_string& message, basic_string& strippedStackTrace, basic_string& stackTrace,
    int32_t errorNumber, basic_string& file, int32_t* line, int32_t mode, int32_t instanceID);
void SetStackTraceCallback(StackTraceCallback callback);

// The effective setting becomes value unless the type is forced (then the forced value).
void SetStackTraceLogType(LogType type, int32_t value);
// Every forced setting becomes value; unless value is -1, every effective setting too.
void ForceAllStackTraceLogTypes(int32_t value);
// The forced setting of one type becomes value; unless value is -1, its effective setting too.
void ForceStackTraceLogType(LogType type, int32_t value);
// The effective setting of a type (0..5); None for other values.
StackTraceLogType GetStackTraceLogType(LogType type);

// Console printing through the hook and standard output, not a log report.
void PrintConsoleWithType(int type, const char* format, va_list args);
void PrintConsoleError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleAssert(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintConsoleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Plain diagnostic output (type 5, Debug).
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints text one line at a time, long lines in pieces of at most maxLineLength characters
// (-1: 1023); blank lines are skipped.
void PrintConsoleLines(const char* text, int maxLineLength = -1);

// Reports the message unless the same (message, mode, instance ID) was reported since the set
// was last cleared. Before the set exists (early start-up) every call reports.
void LogMessageOnce(const basic_string& message, int32_t mode, int32_t instanceID);
void ClearLogMessageOnceSet();
