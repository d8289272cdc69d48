// Entry helpers, the mode-to-type rule and the debugger-break and process-exit hooks. Dispatch
// itself lives in LogSystem.cpp.
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/SystemInfo.h"
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{
void DefaultDebugBreak(int32_t mode)
{
    if ((mode & kLogModeFatal) != 0 || systeminfo::IsDebuggerAttached())
        raise(SIGTRAP);
}

void DefaultProcessExit(int exitCode)
{
    exit(exitCode);
}

std::atomic<DebugBreakHook> s_DebugBreakHook{nullptr};
std::atomic<ProcessExitHook> s_ProcessExitHook{nullptr};
}

LogType LogTypeFromMode(int32_t mode)
{
    if (mode & kLogModeException)
        return LogTypeException;
    if (mode & kLogModeErrorMask)
        return LogTypeError;
    if (mode & kLogModeAssertMask)
        return LogTypeAssert;
    if (mode & kLogModeWarningMask)
        return LogTypeWarning;
    return LogTypeLog;
}

void DebugStringToFile(const char* message, int32_t mode, const char* file, int32_t line, int32_t instanceID, int32_t errorNumber)
{
    LogEntry entry;
    entry.message = message ? message : "";
    entry.file = file ? file : "";
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.errorNumber = errorNumber;
    DispatchLogEntry(entry);
}

void DebugStringToFileFormat(int32_t mode, const char* file, int32_t line, int32_t instanceID, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    DebugStringToFile(buffer, mode, file, line, instanceID);
}

void SetDebugBreakHook(DebugBreakHook hook) { s_DebugBreakHook.store(hook); }

void RaiseDebugBreak(int32_t mode)
{
    DebugBreakHook hook = s_DebugBreakHook.load();
    (hook ? hook : DefaultDebugBreak)(mode);
}

void SetProcessExitHook(ProcessExitHook hook) { s_ProcessExitHook.store(hook); }

void RequestProcessExit(int exitCode)
{
    ProcessExitHook hook = s_ProcessExitHook.load();
    (hook ? hook : DefaultProcessExit)(exitCode);
}

#if KESTU_ASSERTS_ENABLED
void ReportAssertionFailure(const char* condition, const char* file, int line)
{
    DebugStringToFileFormat(kLogModeAssert, file, line, 0, "Assertion failed: %s", condition);
}
#endif
