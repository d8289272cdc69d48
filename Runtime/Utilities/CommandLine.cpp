#include "Runtime/Utilities/CommandLine.h"
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int s_Argc = 0;
const char* const* s_Argv = nullptr;

bool s_Headless = false;
bool s_NoGraphics = false;
bool s_TestRun = false;
bool s_Automated = false;
// Written by the shell between frames while other threads may ask.
std::atomic<bool> s_BatchMode{false};

// Index of the first argument equal to "-" + name, or -1.
int FindOption(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < s_Argc; ++i)
    {
        const char* argument = s_Argv[i];
        if (argument != nullptr && argument[0] == '-' && StrICmp(argument + 1, name) == 0)
            return i;
    }
    return -1;
}

// Calls visit(value) for each value of the option; stops early when visit returns false.
template<typename TVisit>
void ForEachValue(const char* name, TVisit visit)
{
    const int option = FindOption(name);
    if (option < 0)
        return;
    for (int i = option + 1; i < s_Argc; ++i)
    {
        const char* argument = s_Argv[i];
        if (argument == nullptr || argument[0] == '\0' || BootConfig::StartsKey(argument))
            return;
        if (!visit(argument))
            return;
    }
}

void ApplyStackTraceOptions()
{
    ForEachValue("stackTraceLogType", [](const char* value) {
        if (strcmp(value, "None") == 0)
            ForceAllStackTraceLogTypes(StackTraceLogNone);
        else if (strcmp(value, "ScriptOnly") == 0)
            ForceAllStackTraceLogTypes(StackTraceLogScriptOnly);
        else if (strcmp(value, "Full") == 0)
            ForceAllStackTraceLogTypes(StackTraceLogFull);
        return false; // only the first value counts
    });

    static const char* const kLogTypeNames[kStackTraceLogTypeCount] = {"Error", "Assert", "Warning", "Log", "Exception", "Debug"};
    ForEachValue("forceFullStacktrace", [](const char* value) {
        for (int type = 0; type < kStackTraceLogTypeCount; ++type)
            if (strcmp(value, kLogTypeNames[type]) == 0)
                ForceStackTraceLogType(LogType(type), StackTraceLogFull);
        return true;
    });
}
// "-debugallocator [mode]": every label served by the debug allocator; the guard mode is "0"
// (none), "1" (read-only guard pages), otherwise inaccessible guard pages. The manager reads
// the request when the main thread creates the allocators, after the command line is parsed.
void ApplyDebugAllocatorOption()
{
    if (!HasARGV("debugallocator"))
        return;
    int guardMode = 2;
    ForEachValue("debugallocator", [&](const char* value) {
        if (strcmp(value, "0") == 0)
            guardMode = 0;
        else if (strcmp(value, "1") == 0)
            guardMode = 1;
        return false;
    });
    MemoryManager::RequestDebugAllocator(guardMode);
}
} // namespace

void ParseCommandLine(int argc, const char* const* argv)
{
    s_Argc = argv != nullptr && argc > 0 ? argc : 0;
    s_Argv = argv;

    s_BatchMode.store(HasARGV("batchmode"));
    s_Headless = HasARGV("headless");
    s_NoGraphics = HasARGV("nographics");
    s_TestRun = HasARGV("runTests") || HasARGV("runEditorTests");
    s_Automated = HasARGV("automated");

    ApplyStackTraceOptions();
    ApplyDebugAllocatorOption();
}

bool HasARGV(const char* name)
{
    return FindOption(name) >= 0;
}

void GetARGVValues(const char* name, dynamic_array<basic_string, 0>& values)
{
    ForEachValue(name, [&](const char* value) {
        values.push_back(basic_string(value, MemLabelIdentifier::String));
        return true;
    });
}

basic_string GetARGVValue(const char* name)
{
    basic_string result(MemLabelIdentifier::String);
    ForEachValue(name, [&](const char* value) {
        result.assign(value);
        return false;
    });
    return result;
}

bool IsBatchMode() { return s_BatchMode.load(std::memory_order_relaxed); }
void SetBatchMode(bool batchMode) { s_BatchMode.store(batchMode, std::memory_order_relaxed); }

bool IsHeadless()
{
    return s_Headless || (IsBatchMode() && s_NoGraphics) || BootConfig::HasKey(BootConfig::GetBootConfig(), "headless");
}

bool IsInteractiveSession()
{
    return !IsBatchMode() && !s_Automated && !s_TestRun;
}
