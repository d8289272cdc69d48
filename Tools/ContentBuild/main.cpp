// kestu-content-build [--preset minimal|sample] [--script <class>] [--assembly <file>] --out <data folder>
//                     [--pack lz4|lz4hc|lzma] [--no-type-trees] [--engine-version <text>]
// Writes the player's data files into the folder (which is created when missing); --pack puts
// them into "data.kestu3d" instead. --script puts a behaviour of that class on the scene's game
// object (the sample preset with another script), --assembly names the game assembly that holds
// it. Exit code 0 on success, 1 when the build failed, 2 for a bad command line (the message
// names the argument).
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Tools/Common/ToolUsage.h"
#include "Tools/ContentBuild/ContentBuilder.h"

namespace
{
constexpr const char* kContentBuildUsage =
    "[--preset minimal|sample] [--script <class>] [--assembly <file>] --out <data folder> [--pack lz4|lz4hc|lzma] "
    "[--no-type-trees] [--engine-version <text>]";

bool ParseContentPacking(const char* name, int32_t& compression)
{
    if (std::strcmp(name, "lzma") == 0)
        compression = 1;
    else if (std::strcmp(name, "lz4") == 0)
        compression = 2;
    else if (std::strcmp(name, "lz4hc") == 0)
        compression = 3;
    else
        return false;
    return true;
}
}

int main(int argc, char** argv)
{
    const char* program = argv[0];
    ContentBuildSettings settings;
    std::string engineVersion;
    bool hasEngineVersion = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--no-type-trees") == 0)
        {
            settings.typeTrees = false;
            continue;
        }
        const bool takesValue = std::strcmp(argument, "--preset") == 0 || std::strcmp(argument, "--out") == 0 ||
                                std::strcmp(argument, "--pack") == 0 || std::strcmp(argument, "--engine-version") == 0 ||
                                std::strcmp(argument, "--script") == 0 || std::strcmp(argument, "--assembly") == 0;
        if (!takesValue)
            return ToolUsageError(program, kContentBuildUsage, "unknown argument '%s'", argument);
        if (i + 1 >= argc)
            return ToolUsageError(program, kContentBuildUsage, "'%s' needs a value", argument);
        const char* value = argv[++i];
        if (std::strcmp(argument, "--preset") == 0)
        {
            if (!ParseContentPreset(value, settings.preset))
                return ToolUsageError(program, kContentBuildUsage, "unknown preset '%s' for '--preset'", value);
        }
        else if (std::strcmp(argument, "--pack") == 0)
        {
            if (!ParseContentPacking(value, settings.archiveCompression))
                return ToolUsageError(program, kContentBuildUsage, "unknown packing '%s' for '--pack'", value);
        }
        else if (std::strcmp(argument, "--out") == 0)
            settings.outputFolder = value;
        else if (std::strcmp(argument, "--script") == 0)
        {
            settings.scriptClass = value;
            settings.preset = kContentPresetSample;
        }
        else if (std::strcmp(argument, "--assembly") == 0)
            settings.gameAssembly = value;
        else
        {
            engineVersion = value;
            hasEngineVersion = true;
        }
    }
    if (settings.outputFolder.empty())
        return ToolUsageError(program, kContentBuildUsage, "'--out' is missing");
    if (settings.scriptClass.empty() || settings.gameAssembly.empty())
        return ToolUsageError(program, kContentBuildUsage, "'%s' needs a non-empty value", settings.scriptClass.empty() ? "--script" : "--assembly");
    if (mkdir(settings.outputFolder.c_str(), 0755) != 0 && errno != EEXIST)
    {
        std::fprintf(stderr, "Cannot create %s\n", settings.outputFolder.c_str());
        return 1;
    }
    if (hasEngineVersion)
        settings.engineVersion = engineVersion.c_str();

    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    const bool built = BuildPlayerContent(settings);
    RuntimeCleanup();
    return built ? 0 : 1;
}
