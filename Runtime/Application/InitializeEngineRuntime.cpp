#include "Runtime/Application/InitializeEngineRuntime.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/VersionNumber.h"

void LoadBootConfigAndCommandLine(const char* bootConfigPath, int argc, const char* const* argv)
{
    const char* const* arguments = argc >= 2 && argv != nullptr ? argv + 1 : nullptr;
    const size_t count = argc >= 2 && argv != nullptr ? size_t(argc - 1) : 0;
    if (!BootConfig::LoadFromPath(arguments, count, "%s", bootConfigPath))
    {
        WarningString("no boot config - using default values");
        BootConfig::ClearAndApplyCommandLine(arguments, count);
    }
    ParseCommandLine(argc, argv);
}

void InitializeEngineRuntime(int argc, const char* const* argv)
{
    PrintConsole("Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'\n",
        GetEngineBranch(), GetFullEngineVersion(), "Release", "ravlik");
    const basic_string path = FormatString("%s/%s/%s", GetApplicationFolderPath(), "Data", "boot.config");
    LoadBootConfigAndCommandLine(path.c_str(), argc, argv);
    RuntimeInitialize();
}
