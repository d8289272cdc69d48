// The content builder on a described scene of 10,000 game objects, each with a transform and a
// behaviour whose fields the description sets, against writing the same scene file with the
// serialized-file writer directly: the ratio is what reading the description, making the objects
// and filling the script instances through the JSON reader add to the writing. And the whole of
// the game's content (Content/Game: project settings, synthesised clips, clock, mixer, launcher, prefabs, scenes,
// on the game's assemblies, under the content rules) against copying the Data folder it builds:
// what describing, synthesising and encoding add to writing the same bytes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuild/ContentBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr int kObjects = 10000;

ContentBuildSettings s_Settings;
// The scene file as the builder wrote it, to be written again directly.
SerializedFile* s_Built = nullptr;
SerializedFileWriterDesc s_Direct;
std::vector<std::vector<uint8_t>> s_ObjectData;
std::string s_DirectPath;
ContentBuildSettings s_GameSettings;
// The game's built Data folder: file names and bytes.
std::vector<std::pair<std::string, std::string>> s_GameFiles;
std::string s_CopyFolder;

std::string DescribeScene()
{
    std::string text = "{\"scripts\": [\"" KESTU_BENCH_CONTENT_ASSEMBLY "\"], \"scenes\": [{\"name\": \"Bench\", \"objects\": [";
    for (int i = 0; i < kObjects; ++i)
    {
        const std::string n = std::to_string(i);
        text += (i > 0 ? ",\n" : "\n") + std::string("{\"name\": \"Spinner ") + n + "\", \"position\": [" + n +
            ", 0, 0], \"components\": [{\"script\": \"Spinner\", \"fields\": {\"speed\": " + n + ".5, \"axis\": [0, 1, 0], \"label\": \"spinner " + n +
            "\", \"phases\": [1, 2, 3]}}]}";
    }
    return text + "]}]}";
}

// The built scene file's types, objects, script types and externals, for the writer alone.
bool TakeBuiltScene(const std::string& path)
{
    s_Built = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    if (s_Built->InitializeRead(path.c_str(), nullptr, 64 * 1024, false, 0, 0, -1) != kSerializedFileLoadSuccess)
        return false;
    for (const SerializedType& type : s_Built->GetTypes())
    {
        SerializedFileWriterType written;
        written.classID = type.m_Type->classID;
        written.scriptTypeIndex = type.m_ScriptTypeIndex;
        written.scriptID = type.m_ScriptID;
        written.tree = type.m_OldType;
        s_Direct.types.push_back(written);
    }
    for (const ObjectEntry& entry : s_Built->GetObjects())
    {
        s_ObjectData.emplace_back(entry.byteSize);
        if (!s_Built->GetReader()->DirectRead(s_ObjectData.back().data(), uint64_t(s_Built->GetStartOffset()) + entry.byteStart, entry.byteSize))
            return false;
    }
    for (size_t i = 0; i < s_Built->GetObjects().size(); ++i)
    {
        const ObjectEntry& entry = s_Built->GetObjects()[i];
        SerializedFileWriterObject written;
        written.pathID = entry.pathID;
        written.typeID = entry.typeIndex;
        written.data = s_ObjectData[i].data();
        written.size = entry.byteSize;
        s_Direct.objects.push_back(written);
    }
    for (const LocalSerializedObjectIdentifier& script : s_Built->GetScriptTypes())
        s_Direct.scriptTypes.push_back(script);
    for (size_t i = 0; i < s_Built->GetExternalCount(); ++i)
        s_Direct.externals.push_back(s_Built->GetExternal(i));
    return true;
}

void BM_BuildDescribedScene(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!BuildPlayerContent(s_Settings))
        {
            state.SkipWithError("the build failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_BuildDescribedScene_WriteFileDirectly(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!WriteSerializedFileToPath(s_Direct, s_DirectPath.c_str()))
        {
            state.SkipWithError("the write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_BuildGameContent(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!BuildPlayerContent(s_GameSettings))
        {
            state.SkipWithError("the build failed");
            break;
        }
    }
}

void BM_BuildGameContent_CopyDataFolder(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const auto& [name, bytes] : s_GameFiles)
        {
            std::ofstream file(s_CopyFolder + "/" + name, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), std::streamsize(bytes.size()));
            if (!file.flush())
            {
                state.SkipWithError("the copy failed");
                return;
            }
        }
    }
}

// The loose data files of a built folder (not its managed folder).
bool TakeGameFiles(const std::string& folder)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return false;
    while (const dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "Managed")
            continue;
        std::ifstream file(folder + "/" + name, std::ios::binary);
        s_GameFiles.emplace_back(name, std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
    closedir(directory);
    return !s_GameFiles.empty();
}

BENCHMARK(BM_BuildDescribedScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDescribedScene_WriteFileDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildGameContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildGameContent_CopyDataFolder)->Unit(benchmark::kMillisecond);

bool QuietConsole(int, const char*, va_list) { return false; }
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    SetConsoleHook(&QuietConsole);
    CreateAsyncReadManager();
    int exitCode = 0;
    {
        TemporaryFolder folder("kestu-bench-contentbuild");
        std::ofstream(folder / "scene.json") << DescribeScene();
        s_Settings.outputFolder = folder / "Data";
        s_Settings.descriptionFiles = {folder / "scene.json"};
        s_DirectPath = folder / "level0.direct";
        std::ofstream(folder / "game-assemblies.json") << "{\"scripts\": [\"" KESTU_MANAGED_DIR "/Game.Utilities.dll\", \"" KESTU_MANAGED_DIR
                                                          "/Platform.dll\", \"" KESTU_MANAGED_DIR "/Game.dll\"]}";
        s_GameSettings.outputFolder = folder / "GameData";
        s_GameSettings.descriptionFiles = {KESTU_GAME_CONTENT_DIR "/project.json", folder / "game-assemblies.json", KESTU_GAME_CONTENT_DIR "/audio.json",
            KESTU_GAME_CONTENT_DIR "/music.json", KESTU_GAME_CONTENT_DIR "/mixer.json", KESTU_GAME_CONTENT_DIR "/launcher.json",
            KESTU_GAME_CONTENT_DIR "/prefabs.json", KESTU_GAME_CONTENT_DIR "/scenes.json", KESTU_GAME_CONTENT_DIR "/level1.json"};
        s_GameSettings.checkContent = true;
        s_CopyFolder = folder / "GameCopy";
        // The first build starts the managed runtime and gives the file the anchor writes.
        if (mkdir(s_Settings.outputFolder.c_str(), 0755) != 0 || !BuildPlayerContent(s_Settings) || !TakeBuiltScene(s_Settings.outputFolder + "/level0") ||
            mkdir(s_GameSettings.outputFolder.c_str(), 0755) != 0 || mkdir(s_CopyFolder.c_str(), 0755) != 0 || !BuildPlayerContent(s_GameSettings) ||
            !TakeGameFiles(s_GameSettings.outputFolder))
        {
            std::fprintf(stderr, "the content could not be built\n");
            exitCode = 1;
        }
        else
            Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
                reporter.PrintRatio("BM_BuildDescribedScene", "BM_BuildDescribedScene_WriteFileDirectly");
                reporter.PrintRatio("BM_BuildGameContent", "BM_BuildGameContent_CopyDataFolder");
            });
        if (s_Built != nullptr)
            s_Built->Release();
    }
    DestroyAsyncReadManager();
    SetConsoleHook(nullptr);
    if (IsManagedRuntimeInitialized())
        CleanupManagedRuntime();
    const int finished = Kestu::Bench::FinishBenchmarks();
    return exitCode != 0 ? exitCode : finished;
}
