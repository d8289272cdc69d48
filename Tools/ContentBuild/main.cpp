// kestu-content-build [<description.json>... | --preset minimal|sample] --out <data folder>
//                     [--pack lz4|lz4hc|lzma] [--no-type-trees] [--engine-version <text>]
//                     [--managed <engine managed folder>]
// kestu-content-build --controller <controller.json> [--controller ...] --out <folder> [--no-type-trees]
// Builds the descriptions (or a preset's) into the player's data folder, which is created (with
// the folders it lies in) when missing; "<out>/Managed" gets the game's assemblies and the engine's. --pack puts the data
// files into "data.kestu3d" instead. Exit code 0 on success, 1 when the build failed (every
// problem printed with its file and JSON path), 2 for a bad command line. --controller compiles
// controller descriptions into "<out>/<name>.controller" files instead.
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Tools/ContentBuild/ContentBuilder.h"

namespace
{
int ContentBuildUsage(const char* program, const char* problem, const char* argument)
{
    std::fprintf(stderr, "%s: %s '%s'\n", program, problem, argument);
    std::fprintf(stderr,
        "usage: %s [<description.json>... | --preset minimal|sample] --out <data folder> [--pack lz4|lz4hc|lzma] [--no-type-trees]\n"
        "       [--engine-version <text>] [--managed <engine managed folder>]\n"
        "       %s --controller <controller.json> [--controller ...] --out <folder> [--no-type-trees]\n",
        program, program);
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
    settings.layOutManagedFolder = true;
    std::string engineVersion;
    bool hasEngineVersion = false;
    bool hasPreset = false;
    std::vector<std::string> controllers;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const bool takesValue = std::strcmp(argument, "--preset") == 0 || std::strcmp(argument, "--out") == 0 ||
            std::strcmp(argument, "--pack") == 0 || std::strcmp(argument, "--engine-version") == 0 || std::strcmp(argument, "--managed") == 0 ||
            std::strcmp(argument, "--controller") == 0;
        if (std::strcmp(argument, "--no-type-trees") == 0)
            settings.typeTrees = false;
        else if (argument[0] != '-')
            settings.descriptionFiles.push_back(argument);
        else if (!takesValue)
            return ContentBuildUsage(argv[0], "unknown option", argument);
        else if (value == nullptr)
            return ContentBuildUsage(argv[0], "a value is missing after", argument);
        else if (std::strcmp(argument, "--preset") == 0)
        {
            if (!ParseContentPreset(value, settings.preset))
                return ContentBuildUsage(argv[0], "unknown preset", value);
            hasPreset = true;
            ++i;
        }
        else if (std::strcmp(argument, "--pack") == 0)
        {
            if (!ParseContentPacking(value, settings.archiveCompression))
                return ContentBuildUsage(argv[0], "unknown packing", value);
            ++i;
        }
        else if (std::strcmp(argument, "--out") == 0)
            settings.outputFolder = argv[++i];
        else if (std::strcmp(argument, "--controller") == 0)
            controllers.push_back(argv[++i]);
        else if (std::strcmp(argument, "--managed") == 0)
            settings.engineManagedFolder = argv[++i];
        else
        {
            engineVersion = argv[++i];
            hasEngineVersion = true;
        }
    }
    if (settings.outputFolder.empty())
        return ContentBuildUsage(argv[0], "the output folder is missing:", "--out");
    if (!controllers.empty() && (hasPreset || !settings.descriptionFiles.empty()))
        return ContentBuildUsage(argv[0], "controllers are compiled on their own, not with", hasPreset ? "--preset" : settings.descriptionFiles.front().c_str());
    if (hasPreset && !settings.descriptionFiles.empty())
        return ContentBuildUsage(argv[0], "a preset and descriptions do not go together:", settings.descriptionFiles.front().c_str());
    // The folder and the folders it lies in.
    for (size_t slash = settings.outputFolder.find('/', 1); ; slash = settings.outputFolder.find('/', slash + 1))
    {
        const std::string folder = settings.outputFolder.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        {
            std::fprintf(stderr, "Cannot create %s\n", folder.c_str());
            return 1;
        }
        if (slash == std::string::npos)
            break;
    }
    if (hasEngineVersion)
        settings.engineVersion = engineVersion.c_str();

    RuntimeInitialize();
    // The problems are the tool's output: their text alone, without the source lines.
    SetStackTraceLogType(LogTypeError, StackTraceLogNone);
    SetStackTraceLogType(LogTypeWarning, StackTraceLogNone);
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    const bool built = controllers.empty() ? BuildPlayerContent(settings) : BuildControllerFiles(controllers, settings.outputFolder, settings.typeTrees);
    if (IsManagedRuntimeInitialized())
        CleanupManagedRuntime();
    RuntimeCleanup();
    return built ? 0 : 1;
}
