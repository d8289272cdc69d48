#include "Runtime/Logging/LogSystem.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadLocalKey.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
const char kNoStackTraceText[] = "Stacktrace is not supported on this platform.";

// Settings are written on the main thread (start-up, settings loading) and read by every
// reporting thread.
std::atomic<int32_t> s_ForcedStackTraceLogType[kStackTraceLogTypeCount] = {-1, -1, -1, -1, -1, -1};
std::atomic<int32_t> s_StackTraceLogType[kStackTraceLogTypeCount] = {
    StackTraceLogScriptOnly, StackTraceLogScriptOnly, StackTraceLogScriptOnly, StackTraceLogNone, StackTraceLogScriptOnly, StackTraceLogScriptOnly};

std::atomic<ConsoleHook> s_ConsoleHook{nullptr};
std::atomic<StackTraceCallback> s_StackTraceCallback{nullptr};

bool IsValidLogType(int type)
{
    return type >= 0 && type < kStackTraceLogTypeCount;
}

// ---------------------------------------------------------------------------------------------
// Per-thread nesting counter: a thread prints at most two nested reports, so a log callback or
// console hook that reports cannot recurse without end.

constexpr intptr_t kMaxNestedReports = 2;

ThreadLocalKey& GetNestingCounterKey()
{
    static ThreadLocalKey s_Key;
    return s_Key;
}

// The key exists from program load; reports made even earlier create it on first use.
const bool s_NestingKeyCreatedAtLoad = (GetNestingCounterKey(), true);

class NestingScope
{
public:
    NestingScope() : m_Depth(1), m_Counted(GetNestingCounterKey().GetKey(m_Key))
    {
        if (!m_Counted)
            return;
        m_Depth = reinterpret_cast<intptr_t>(pthread_getspecific(m_Key)) + 1;
        pthread_setspecific(m_Key, reinterpret_cast<void*>(m_Depth));
    }
    ~NestingScope()
    {
        // Only the key that was counted is restored: a re-created key starts from zero.
        pthread_key_t current;
        if (m_Counted && GetNestingCounterKey().GetKey(current) && current == m_Key)
            pthread_setspecific(m_Key, reinterpret_cast<void*>(m_Depth - 1));
    }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

    bool TooDeep() const { return m_Depth > kMaxNestedReports; }

private:
    pthread_key_t m_Key;
    intptr_t m_Depth;
    bool m_Counted;
};

// ---------------------------------------------------------------------------------------------
// Console

void PrintConsoleFormatted(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintConsoleFormatted(int type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleWithType(type, format, args);
    va_end(args);
}

int ConsoleTypeOfMode(int32_t mode)
{
    if (mode & kLogModeConsoleLogMask)
        return LogTypeLog;
    if (mode & kLogModeConsoleWarningMask)
        return LogTypeWarning;
    if (mode & kLogModeConsoleAssertMask)
        return LogTypeAssert;
    return LogTypeError;
}

// The engine's own file names are shown from the source tree's root, as the build machine's
// folders mean nothing where the player runs; other names stay as they are.
static const char* SourceTreeFileName(const char* file)
{
    static const std::string_view s_Root = [] {
        const std::string_view self(__FILE__);
        const std::string_view tail("Runtime/Logging/LogSystem.cpp");
        return self.size() > tail.size() && self.substr(self.size() - tail.size()) == tail ? self.substr(0, self.size() - tail.size())
                                                                                          : std::string_view();
    }();
    if (file == nullptr)
        return "";
    if (!s_Root.empty() && std::strncmp(file, s_Root.data(), s_Root.size()) == 0)
        return file + s_Root.size();
    return file;
}

void PrintLogEntry(const LogEntry& entry)
{
    NestingScope nesting;
    if (nesting.TooDeep())
        return;

    const LogType type = LogTypeFromMode(entry.mode);
    if (entry.sendToCallbacks)
        GlobalCallbacks::Get().logMessage.Invoke(entry, type, Thread::CurrentThreadIsMainThread());

    const int consoleType = ConsoleTypeOfMode(entry.mode);
    const char* message = entry.message != nullptr ? entry.message : "";
    if (s_StackTraceLogType[type].load(std::memory_order_relaxed) != StackTraceLogNone || (entry.mode & kLogModeAlwaysDetailedMask) != 0)
    {
        basic_string text(MemLabelIdentifier::TempAlloc);
        const char* consoleText = message;
        if (entry.stackTrace != nullptr)
        {
            text.assign(message);
            text.append("\n");
            text.append(entry.stackTrace);
            consoleText = text.c_str();
        }
        const bool multiLine = entry.stackTrace != nullptr || strchr(message, '\n') != nullptr;
        char errorText[32] = "";
        if (entry.errorNumber != 0)
            snprintf(errorText, sizeof(errorText), "Error: %i ", entry.errorNumber);
        PrintConsoleFormatted(consoleType, "%s %s(%sFilename: %s Line: %i)%s", consoleText, multiLine ? "\n" : "", errorText,
            SourceTreeFileName(entry.file), entry.line, multiLine ? "\n\n" : "\n");
    }
    else
    {
        PrintConsoleFormatted(consoleType, "%s\n", message);
    }

    if (entry.mode & kLogModeDebuggerBreak)
        RaiseDebugBreak(entry.mode);
}

// ---------------------------------------------------------------------------------------------
// Once-only reports

struct LoggedOnce
{
    basic_string message;
    int32_t mode;
    int32_t instanceID;
};

bool LoggedOnceLess(const LoggedOnce& a, int32_t instanceID, int32_t mode, const basic_string& message)
{
    if (a.instanceID != instanceID)
        return a.instanceID < instanceID;
    if (a.mode != mode)
        return a.mode < mode;
    return a.message < message;
}

// Kept sorted by instance ID, then mode, then message.
struct LoggedOnceSet
{
    LoggedOnceSet() : entries(MemLabelIdentifier::Utility) {}
    dynamic_array<LoggedOnce> entries;
    Mutex mutex; // the set is meant for the main thread; the lock keeps other callers harmless
};

LazyStaticObject s_LoggedOnceSet(MemLabelIdentifier::Utility);

void CreateLoggedOnceSet(void*)
{
    s_LoggedOnceSet.SetRootNames("Log System", "LogMessages");
    s_LoggedOnceSet.Create<LoggedOnceSet>();
}

void DestroyLoggedOnceSet(void*)
{
    s_LoggedOnceSet.Destroy<LoggedOnceSet>();
}

InitCleanupCallback s_LoggedOnceSetNode(&CreateLoggedOnceSet, &DestroyLoggedOnceSet, 0);

// True when the triple is new (and now recorded) or there is no set yet.
bool RecordLoggedOnce(const basic_string& message, int32_t mode, int32_t instanceID)
{
    LoggedOnceSet* set = s_LoggedOnceSet.Get<LoggedOnceSet>();
    if (set == nullptr)
        return true;
    MutexLockScope lock(set->mutex);
    dynamic_array<LoggedOnce>& entries = set->entries;
    LoggedOnce* position = std::lower_bound(entries.begin(), entries.end(), 0, [&](const LoggedOnce& item, int) {
        return LoggedOnceLess(item, instanceID, mode, message);
    });
    if (position != entries.end() && position->instanceID == instanceID && position->mode == mode && position->message == message)
        return false;
    // An owned copy: the caller's string may borrow text that does not outlive the call.
    LoggedOnce record{basic_string(message.data(), message.size(), message.get_memory_label()), mode, instanceID};
    entries.insert(position, record);
    return true;
}
}

// -------------------------------------------------------------------------------------------------

void DispatchLogEntry(const LogEntry& entry)
{
    const LogType type = LogTypeFromMode(entry.mode);
    const int32_t setting = (entry.mode & kLogModeNoStacktrace) ? StackTraceLogNone : s_StackTraceLogType[type].load(std::memory_order_relaxed);
    if (setting != StackTraceLogNone && (entry.mode & kLogModeStacktraceSupplied))
    {
        PrintLogEntry(entry);
        return;
    }

    LogEntry copy = entry;
    basic_string strippedStackTrace(MemLabelIdentifier::TempAlloc);
    basic_string stackTrace(MemLabelIdentifier::TempAlloc);
    basic_string file(MemLabelIdentifier::TempAlloc);
    copy.strippedStackTrace = strippedStackTrace.c_str();
    copy.stackTrace = stackTrace.c_str();
    if (setting == StackTraceLogFull)
    {
        copy.strippedStackTrace = kNoStackTraceText;
        copy.stackTrace = kNoStackTraceText;
    }
    else if (setting == StackTraceLogScriptOnly)
    {
        if (StackTraceCallback callback = s_StackTraceCallback.load())
        {
            const basic_string message(entry.message != nullptr ? entry.message : "", MemLabelIdentifier::String);
            file.assign(entry.file != nullptr ? entry.file : "");
            callback(message, strippedStackTrace, stackTrace, copy.errorNumber, file, &copy.line, copy.mode, copy.instanceID);
            copy.strippedStackTrace = strippedStackTrace.c_str();
            copy.stackTrace = stackTrace.c_str();
            copy.file = file.c_str();
        }
    }
    PrintLogEntry(copy);
}

void SetConsoleHook(ConsoleHook hook)
{
    s_ConsoleHook.store(hook);
}

void SetStackTraceCallback(StackTraceCallback callback)
{
    s_StackTraceCallback.store(callback);
}

void SetStackTraceLogType(LogType type, int32_t value)
{
    if (!IsValidLogType(type))
        return;
    const int32_t forced = s_ForcedStackTraceLogType[type].load();
    s_StackTraceLogType[type].store(forced != -1 ? forced : value);
}

void ForceAllStackTraceLogTypes(int32_t value)
{
    for (int type = 0; type < kStackTraceLogTypeCount; ++type)
    {
        s_ForcedStackTraceLogType[type].store(value);
        if (value != -1)
            s_StackTraceLogType[type].store(value);
    }
}

void ForceStackTraceLogType(LogType type, int32_t value)
{
    if (!IsValidLogType(type))
        return;
    s_ForcedStackTraceLogType[type].store(value);
    if (value != -1)
        s_StackTraceLogType[type].store(value);
}

StackTraceLogType GetStackTraceLogType(LogType type)
{
    if (!IsValidLogType(type))
        return StackTraceLogNone;
    return static_cast<StackTraceLogType>(s_StackTraceLogType[type].load());
}

void PrintConsoleWithType(int type, const char* format, va_list args)
{
    if (ConsoleHook hook = s_ConsoleHook.load())
    {
        // The hook consumes its own copy; the default writer reads the list afresh.
        va_list hookArgs;
        va_copy(hookArgs, args);
        const bool toStandardOutput = hook(type, format, hookArgs);
        va_end(hookArgs);
        if (!toStandardOutput)
            return;
    }
    FILE* stream = stdout;
    if (stream == nullptr)
        return;
    vfprintf(stream, format, args);
    fflush(stream);
}

#define KESTU_DEFINE_PRINT_CONSOLE(name, type) \
    void name(const char* format, ...) \
    { \
        va_list args; \
        va_start(args, format); \
        PrintConsoleWithType((type), format, args); \
        va_end(args); \
    }

KESTU_DEFINE_PRINT_CONSOLE(PrintConsoleError, LogTypeError)
KESTU_DEFINE_PRINT_CONSOLE(PrintConsoleAssert, LogTypeAssert)
KESTU_DEFINE_PRINT_CONSOLE(PrintConsoleWarning, LogTypeWarning)
KESTU_DEFINE_PRINT_CONSOLE(PrintConsoleLog, LogTypeLog)
KESTU_DEFINE_PRINT_CONSOLE(PrintConsole, LogTypeDebug)
#undef KESTU_DEFINE_PRINT_CONSOLE

void PrintConsoleLines(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // Zero or another negative maximum would never advance; they get the default too.
    const size_t maximum = maxLineLength > 0 ? static_cast<size_t>(maxLineLength) : 1023;
    const auto isBreak = [](char ch) { return ch == '\r' || ch == '\n'; };
    while (isBreak(*text))
        ++text;
    while (*text != '\0')
    {
        size_t length = 0;
        while (text[length] != '\0' && !isBreak(text[length]))
            ++length;
        const bool cut = length > maximum;
        if (cut)
            length = maximum;
        const basic_string piece(text, length, MemLabelIdentifier::String);
        PrintConsole("%s\n", piece.c_str());
        text += length;
        if (!cut)
        {
            while (isBreak(*text))
                ++text;
        }
    }
}

void LogMessageOnce(const basic_string& message, int32_t mode, int32_t instanceID)
{
    if (!RecordLoggedOnce(message, mode, instanceID))
        return;
    // Borrowed text need not be terminated.
    basic_string terminated(MemLabelIdentifier::TempAlloc);
    if (!message.owns_data())
        terminated.assign(message.data(), message.size());
    LogEntry entry;
    entry.message = message.owns_data() ? message.c_str() : terminated.c_str();
    entry.mode = mode;
    entry.instanceID = instanceID;
    DispatchLogEntry(entry);
}

void ClearLogMessageOnceSet()
{
    LoggedOnceSet* set = s_LoggedOnceSet.Get<LoggedOnceSet>();
    if (set == nullptr)
        return;
    MutexLockScope lock(set->mutex);
    set->entries.clear();
}
