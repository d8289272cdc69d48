// The platform log: "<date> <process>[<pid>:<thread>] <text>" on standard error (with the level
// "<Error> " before the text of an error). A capture
// hook (tests, the shell's console) receives each formatted text instead of standard error.
// The uncaught-exception handler is called by the kits' event dispatch for an NSException that
// nothing caught, and by the terminate handler installed with it.
#pragma once
#include <cstdarg>
#include "Kits/ObjC/Exception.h"

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLogv(const char* format, va_list arguments);

// Receives the text without the date and process prefix; null restores standard error.
typedef void (*NSLogCaptureHook)(const char* text);
void NSLogSetCaptureHook(NSLogCaptureHook hook);

typedef void NSUncaughtExceptionHandler(const NSException& exception);
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler* handler);
NSUncaughtExceptionHandler* NSGetUncaughtExceptionHandler();

namespace kits
{
// Hands an exception that reached an event-dispatch boundary to the uncaught handler.
void ReportUncaughtException(const NSException& exception);

// The platform log's levels. NSLog writes at the default level; the shell hands the engine's
// errors, assertions and exceptions over at the error level, which the printed line shows as
// "<Error> " before the text (a capture hook receives the text alone).
enum class LogLevel
{
    Default,
    Error,
};
void LogvAtLevel(LogLevel level, const char* format, va_list arguments);
}
