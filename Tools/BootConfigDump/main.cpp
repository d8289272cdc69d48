// kestu_bootcfg_dump [--data <data folder>] [arguments...]
// Without --data the player's own start-up runs: boot.config from the application's Data
// folder (KITS_BUNDLE names the application folder). With it, <data folder>/boot.config
// is loaded with the arguments the same way. Then the boot configuration, the stack-trace
// settings and the allocator mode the engine starts with are printed.
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Tools/Common/ToolUsage.h"
#include "Runtime/Application/InitializeEngineRuntime.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/FormatString.h"


int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], "[--data <data folder>] [arguments...]");
    const bool hasDataFolder = argc >= 2 && strcmp(argv[1], "--data") == 0;
    if (hasDataFolder && argc < 3)
        return ToolUsageError(argv[0], "[--data <data folder>] [arguments...]", "'--data' needs a value");

    // The engine sees the program name followed by the remaining arguments.
    dynamic_array<const char*> engineArgv(MemLabelIdentifier::Default);
    engineArgv.push_back(argv[0]);
    for (int i = hasDataFolder ? 3 : 1; i < argc; ++i)
        engineArgv.push_back(argv[i]);
    const int engineArgc = int(engineArgv.size());

    if (hasDataFolder)
    {
        const basic_string path = FormatString("%s/%s", argv[2], "boot.config");
        LoadBootConfigAndCommandLine(path.c_str(), engineArgc, engineArgv.data());
        RuntimeInitialize();
    }
    else
        InitializeEngineRuntime(engineArgc, engineArgv.data());

    printf("boot config:\n");
    for (const BootConfig::KeyNode* key = BootConfig::GetBootConfig().FirstKey(); key != nullptr; key = key->next)
    {
        printf("  [%s]", key->key);
        if (key->firstValue == nullptr)
            printf(" (no values)");
        for (const BootConfig::ValueNode* value = key->firstValue; value != nullptr; value = value->next)
            printf("%s[%s]", value == key->firstValue ? " = " : ", ", value->text);
        printf("\n");
    }
    static const char* const kTypeNames[kStackTraceLogTypeCount] = {"Error", "Assert", "Warning", "Log", "Exception", "Debug"};
    printf("stack trace log types:");
    for (int type = 0; type < kStackTraceLogTypeCount; ++type)
        printf(" %s=%d", kTypeNames[type], int(GetStackTraceLogType(LogType(type))));
    printf("\n");
    printf("debug allocator: %s\n", GetMemoryManager().IsDebugMode() ? "on" : "off");
    fflush(stdout);
    RuntimeCleanup();
    return 0;
}
