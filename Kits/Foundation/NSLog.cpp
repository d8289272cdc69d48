#include "Kits/Foundation/NSLog.h"
#include <atomic>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include "Kits/Foundation/NSProcessInfo.h"
#include "Kits/Sim/SimClock.h"

namespace
{
std::atomic<NSLogCaptureHook> s_CaptureHook{nullptr};
std::atomic<NSUncaughtExceptionHandler*> s_UncaughtHandler{nullptr};
std::terminate_handler s_PreviousTerminate = nullptr;

void TerminateWithHandler()
{
    if (std::exception_ptr current = std::current_exception())
    {
        try
        {
            std::rethrow_exception(current);
        }
        catch (const NSException& exception)
        {
            kits::ReportUncaughtException(exception);
        }
        catch (...)
        {
        }
    }
    if (s_PreviousTerminate != nullptr)
        s_PreviousTerminate();
    abort();
}
}

void NSLogv(const char* format, va_list arguments)
{
    kits::LogvAtLevel(kits::LogLevel::Default, format, arguments);
}

void kits::LogvAtLevel(LogLevel level, const char* format, va_list arguments)
{
    char text[4096];
    vsnprintf(text, sizeof(text), format != nullptr ? format : "", arguments);
    if (NSLogCaptureHook hook = s_CaptureHook.load())
    {
        hook(text);
        return;
    }
    const double now = kits::sim::WallClock();
    const time_t seconds = time_t(now);
    tm local;
    localtime_r(&seconds, &local);
    char date[64];
    strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &local);
    fprintf(stderr, "%s.%03d %s[%d:%ld] %s%s\n", date, int((now - double(seconds)) * 1000.0),
        NSProcessInfo::processInfo()->processName()->utf8().c_str(), int(getpid()), long(syscall(SYS_gettid)), level == LogLevel::Error ? "<Error> " : "",
        text);
}

void NSLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    NSLogv(format, arguments);
    va_end(arguments);
}

void NSLogSetCaptureHook(NSLogCaptureHook hook)
{
    s_CaptureHook.store(hook);
}

void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler* handler)
{
    s_UncaughtHandler.store(handler);
    static const bool s_Installed = [] {
        s_PreviousTerminate = std::set_terminate(&TerminateWithHandler);
        return true;
    }();
    (void)s_Installed;
}

NSUncaughtExceptionHandler* NSGetUncaughtExceptionHandler()
{
    return s_UncaughtHandler.load();
}

namespace kits
{
void ReportUncaughtException(const NSException& exception)
{
    if (NSUncaughtExceptionHandler* handler = s_UncaughtHandler.load())
        handler(exception);
}
}
