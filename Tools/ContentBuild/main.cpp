// kestu-content-build [--preset minimal|sample] --out <data folder> [--pack lz4|lz4hc|lzma]
//                     [--no-type-trees] [--engine-version <text>]
// Writes the player's data files into the folder (which is created when missing); --pack puts
// them into "data.kestu3d" instead. Exit code 0 on success, 1 when the build failed, 2 for a bad
// command line.
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Tools/ContentBuild/ContentBuilder.h"

namespace
{
int ContentBuildUsage(const char* program)
{
    std::fprintf(stderr,
        "usage: %s [--preset minimal|sample] --out <data folder> [--pack lz4|lz4hc|lzma] [--no-type-trees] [--engine-version <text>]\n",
        program);
    return 2;
}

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
    ContentBuildSettings settings;
    std::string engineVersion;
    bool hasEngineVersion = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(argument, "--no-type-trees") == 0)
            settings.typeTrees = false;
        else if (value == nullptr)
            return ContentBuildUsage(argv[0]);
        else if (std::strcmp(argument, "--preset") == 0 && ParseContentPreset(value, settings.preset))
            ++i;
        else if (std::strcmp(argument, "--out") == 0)
            settings.outputFolder = argv[++i];
        else if (std::strcmp(argument, "--pack") == 0 && ParseContentPacking(value, settings.archiveCompression))
            ++i;
        else if (std::strcmp(argument, "--engine-version") == 0)
        {
            engineVersion = argv[++i];
            hasEngineVersion = true;
        }
        else
            return ContentBuildUsage(argv[0]);
    }
    if (settings.outputFolder.empty())
        return ContentBuildUsage(argv[0]);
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
