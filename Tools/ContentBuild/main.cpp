// kestu-content-build [<description.json>... | --preset minimal|sample] [--script <class>] [--assembly <file>]
//                     --out <data folder> [--pack lz4|lz4hc|lzma] [--no-type-trees] [--engine-version <text>]
//                     [--managed <engine managed folder>] [--check] [--flavour <name>]
// kestu-content-build --controller <controller.json> [--controller ...] --out <folder> [--no-type-trees]
// kestu-content-build --clip <clip.json> [--clip ...] --out <folder> [--no-type-trees]
// kestu-content-build --shader <shader.json> [--shader ...] --out <folder> [--no-type-trees] [--shader-version 1]
// kestu-content-build --compute <compute.json> [--compute ...] --out <folder> [--no-type-trees]
// Builds the descriptions (or a preset's) into the player's data folder, which is created (with
// the folders it lies in) when missing; "<out>/Managed" gets the game's assemblies and the engine's. --pack puts the data
// files into "data.kestu3d" instead. --script puts a behaviour of that class in place of the
// scene's behaviours (the sample preset with another script), taken as named: --assembly names
// the game assembly that holds it, which the player loads from its managed folder. Exit code 0 on
// success, 1 when the build failed (every problem printed with its file and JSON path), 2 for a
// bad command line (the message names the argument). --check refuses a build that breaks the game's
// content rules (ContentValidator.h). --flavour debug also builds the objects and components marked
// "flavour": "debug" (unmarked ones are in every build). --controller compiles controller descriptions
// into "<out>/<name>.controller" files instead, --clip writes clip descriptions as
// "<out>/<name>.anim" files, --shader shader descriptions as "<out>/<name>.shader" files (the
// shader's name with '/' made '-'); --shader-version 1 writes them in the older stored form the
// engine upgrades when it reads them (for tests of those upgrades); --compute writes compute shader
// descriptions as "<out>/<name>.compute" files.
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Tools/Common/ToolUsage.h"
#include "Tools/ContentBuild/ClipWriter.h"
#include "Tools/ContentBuild/ContentBuilder.h"

namespace
{
constexpr const char* kContentBuildUsage =
    "[<description.json>... | --preset minimal|sample] [--script <class>] [--assembly <file>] --out <data folder>\n"
    "       [--pack lz4|lz4hc|lzma] [--no-type-trees] [--engine-version <text>] [--managed <engine managed folder>] [--check]\n"
    "       [--flavour <name>]\n"
    "   or: --controller <controller.json> [--controller ...] --out <folder> [--no-type-trees]\n"
    "   or: --clip <clip.json> [--clip ...] --out <folder> [--no-type-trees]\n"
    "   or: --shader <shader.json> [--shader ...] --out <folder> [--no-type-trees] [--shader-version 1]\n"
    "   or: --compute <compute.json> [--compute ...] --out <folder> [--no-type-trees]";

constexpr const char* kContentBuildExitCodes =
    "Exit status: 0 when the build succeeded, 1 when it was refused (every problem printed with its file and JSON path), 2 for a wrong "
    "command line.";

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
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(program, kContentBuildUsage, kContentBuildExitCodes);
    ContentBuildSettings settings;
    settings.layOutManagedFolder = true;
    std::string engineVersion;
    bool hasEngineVersion = false;
    bool hasPreset = false;
    std::vector<std::string> controllers;
    std::vector<std::string> clips;
    std::vector<std::string> shaders;
    std::vector<std::string> computeShaders;
    int32_t shaderVersion = 2;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--no-type-trees") == 0)
        {
            settings.typeTrees = false;
            continue;
        }
        if (std::strcmp(argument, "--check") == 0)
        {
            settings.checkContent = true;
            continue;
        }
        if (argument[0] != '-')
        {
            settings.descriptionFiles.push_back(argument);
            continue;
        }
        const bool takesValue = std::strcmp(argument, "--preset") == 0 || std::strcmp(argument, "--out") == 0 ||
                                std::strcmp(argument, "--pack") == 0 || std::strcmp(argument, "--engine-version") == 0 ||
                                std::strcmp(argument, "--managed") == 0 || std::strcmp(argument, "--script") == 0 ||
                                std::strcmp(argument, "--assembly") == 0 || std::strcmp(argument, "--controller") == 0 ||
                                std::strcmp(argument, "--clip") == 0 || std::strcmp(argument, "--shader") == 0 || std::strcmp(argument, "--compute") == 0 ||
                                std::strcmp(argument, "--shader-version") == 0 || std::strcmp(argument, "--flavour") == 0;
        if (!takesValue)
            return ToolUsageError(program, kContentBuildUsage, "unknown argument '%s'", argument);
        if (i + 1 >= argc)
            return ToolUsageError(program, kContentBuildUsage, "'%s' needs a value", argument);
        const char* value = argv[++i];
        if (std::strcmp(argument, "--preset") == 0)
        {
            if (!ParseContentPreset(value, settings.preset))
                return ToolUsageError(program, kContentBuildUsage, "unknown preset '%s' for '--preset'", value);
            hasPreset = true;
        }
        else if (std::strcmp(argument, "--pack") == 0)
        {
            if (!ParseContentPacking(value, settings.archiveCompression))
                return ToolUsageError(program, kContentBuildUsage, "unknown packing '%s' for '--pack'", value);
        }
        else if (std::strcmp(argument, "--out") == 0)
            settings.outputFolder = value;
        else if (std::strcmp(argument, "--controller") == 0)
            controllers.push_back(value);
        else if (std::strcmp(argument, "--clip") == 0)
            clips.push_back(value);
        else if (std::strcmp(argument, "--shader") == 0)
            shaders.push_back(value);
        else if (std::strcmp(argument, "--compute") == 0)
            computeShaders.push_back(value);
        else if (std::strcmp(argument, "--shader-version") == 0)
        {
            if (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0)
                return ToolUsageError(program, kContentBuildUsage, "unknown shader version '%s' for '--shader-version'", value);
            shaderVersion = value[0] - '0';
        }
        else if (std::strcmp(argument, "--managed") == 0)
            settings.engineManagedFolder = value;
        else if (std::strcmp(argument, "--flavour") == 0)
        {
            if (*value == '\0')
                return ToolUsageError(program, kContentBuildUsage, "'--flavour' needs a non-empty value");
            settings.flavour = value;
        }
        else if (std::strcmp(argument, "--script") == 0)
        {
            if (*value == '\0')
                return ToolUsageError(program, kContentBuildUsage, "'--script' needs a non-empty value");
            settings.scriptClass = value;
            settings.preset = kContentPresetSample;
        }
        else if (std::strcmp(argument, "--assembly") == 0)
        {
            if (*value == '\0')
                return ToolUsageError(program, kContentBuildUsage, "'--assembly' needs a non-empty value");
            settings.scriptAssembly = value;
        }
        else
        {
            engineVersion = value;
            hasEngineVersion = true;
        }
    }
    if (settings.outputFolder.empty())
        return ToolUsageError(program, kContentBuildUsage, "'--out' is missing");
    if (!controllers.empty() && !clips.empty())
        return ToolUsageError(program, kContentBuildUsage, "controllers and clips are built apart: '%s'", clips.front().c_str());
    if (!shaders.empty() && (!controllers.empty() || !clips.empty()))
        return ToolUsageError(program, kContentBuildUsage, "shaders are written apart from controllers and clips: '%s'", shaders.front().c_str());
    if (!computeShaders.empty() && (!controllers.empty() || !clips.empty() || !shaders.empty()))
        return ToolUsageError(program, kContentBuildUsage, "compute shaders are written apart from controllers, clips and shaders: '%s'",
            computeShaders.front().c_str());
    if (!computeShaders.empty() && (hasPreset || !settings.scriptClass.empty() || !settings.descriptionFiles.empty()))
        return ToolUsageError(program, kContentBuildUsage, "compute shaders are written on their own, not with '%s'",
            hasPreset ? "--preset" : !settings.scriptClass.empty() ? "--script" : settings.descriptionFiles.front().c_str());
    if ((!controllers.empty() || !clips.empty() || !shaders.empty()) && (hasPreset || !settings.scriptClass.empty() || !settings.descriptionFiles.empty()))
        return ToolUsageError(program, kContentBuildUsage,
            !shaders.empty() ? "shaders are written on their own, not with '%s'"
            : controllers.empty() ? "clips are written on their own, not with '%s'" : "controllers are compiled on their own, not with '%s'",
            hasPreset ? "--preset" : !settings.scriptClass.empty() ? "--script" : settings.descriptionFiles.front().c_str());
    if (hasPreset && !settings.descriptionFiles.empty())
        return ToolUsageError(program, kContentBuildUsage, "a preset and descriptions do not go together: '%s'", settings.descriptionFiles.front().c_str());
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
    // Messages name their parameter classes: numbered as the player numbers them, scripts'
    // message methods are checked against those classes (unnumbered, every parameter is refused).
    GetMessageHandler().Initialize(TypeOf<Object>());
    LoadClipBindings();
    const bool built = !controllers.empty() ? BuildControllerFiles(controllers, settings.outputFolder, settings.typeTrees)
                       : !clips.empty()       ? BuildClipFiles(clips, settings.outputFolder, settings.typeTrees)
                       : !shaders.empty()     ? BuildShaderFiles(shaders, settings.outputFolder, settings.typeTrees, shaderVersion)
                       : !computeShaders.empty() ? BuildComputeShaderFiles(computeShaders, settings.outputFolder, settings.typeTrees)
                                              : BuildPlayerContent(settings);
    if (IsManagedRuntimeInitialized())
        CleanupManagedRuntime();
    UnloadClipBindings();
    RuntimeCleanup();
    return built ? 0 : 1;
}
