// The player's life at its two ends.
// BM_DestroyAllObjects/N: the engine's teardown of N game objects with their transforms (half
// flat roots, half in trees 10 deep), 1,000 to 1,000,000. Anchor: new/delete (on malloc) of as
// many plain nodes with a child list each, the trees deleted recursively.
// BM_PlayerStartup: start-up stage 1 and stage 2 on a data folder with the global managers.
// Anchor: reading that folder's files with stdio.
// BM_StartToFirstScene: both stages and the synchronous first-scene load on the content
// builder's minimal content. Anchor: reading its four files with stdio.
// BM_ContentBuildMinimal: the content builder writing the minimal content. Anchor: writing the
// same four files' bytes with stdio.
// After the runs, the ratios (engine time / anchor time, above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Application/Tests/PlayerTestData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuild/ContentBuilder.h"

namespace
{
using Kestu::Bench::CNew;
using Kestu::Bench::CDelete;
using Kestu::Bench::CVector;

constexpr int kPlayerBenchDepth = 10;

GameObject* MakeBenchGameObject()
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    AddComponent(*gameObject, TypeOf<Transform>());
    return gameObject;
}

// count game objects with their transforms: half flat roots, half in trees 10 deep.
void MakeBenchWorld(int count)
{
    for (int i = 0; i < count / 2; ++i)
        MakeBenchGameObject();
    for (int tree = 0; tree < count / 2 / kPlayerBenchDepth; ++tree)
    {
        Transform* parent = MakeBenchGameObject()->QueryTransform();
        for (int level = 1; level < kPlayerBenchDepth; ++level)
        {
            Transform* child = MakeBenchGameObject()->QueryTransform();
            child->SetParent(parent);
            parent = child;
        }
    }
}

void BM_DestroyAllObjects(benchmark::State& state)
{
    const int count = int(state.range(0));
    // An engine started without a data folder, shut down after the runs.
    InitializeEngineNoGraphics();
    for (auto _ : state)
    {
        state.PauseTiming();
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        if (scenes.GetActiveScene() == nullptr)
            scenes.CreateAndActivateEmptyScene();
        MakeBenchWorld(count);
        state.ResumeTiming();
        DestroyAllObjects();
    }
    state.SetItemsProcessed(state.iterations() * count);
    ShutdownPlayer();
}

struct PlainNode
{
    CVector<PlainNode*> children;
    ~PlainNode()
    {
        for (PlainNode* child : children)
            CDelete(child);
    }
};

void BM_DestroyAllObjects_NewDelete(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        CVector<PlainNode*> roots;
        for (int i = 0; i < count / 2; ++i)
            roots.push_back(CNew<PlainNode>());
        for (int tree = 0; tree < count / 2 / kPlayerBenchDepth; ++tree)
        {
            PlainNode* parent = CNew<PlainNode>();
            roots.push_back(parent);
            for (int level = 1; level < kPlayerBenchDepth; ++level)
            {
                parent->children.push_back(CNew<PlainNode>());
                parent = parent->children.back();
            }
        }
        state.ResumeTiming();
        for (PlainNode* root : roots)
            CDelete(root);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

std::string s_PlayerBenchData;

void BM_PlayerStartup(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!PlayerInitEngineNoGraphics(s_PlayerBenchData.c_str(), s_PlayerBenchData.c_str()) || !PlayerInitEngineGraphics())
        {
            state.SkipWithError("start-up failed");
            break;
        }
        state.PauseTiming();
        ShutdownPlayer();
        state.ResumeTiming();
    }
}

void BM_PlayerStartup_ReadFiles(benchmark::State& state)
{
    std::vector<char> buffer(1 << 16);
    for (auto _ : state)
    {
        for (const char* name : {"globalgamemanagers", "globalgamemanagers.assets"})
        {
            const Kestu::Bench::CString path = Kestu::Bench::CString(s_PlayerBenchData.c_str()) + "/" + name;
            FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr)
                continue;
            while (std::fread(buffer.data(), 1, buffer.size(), file) > 0)
            {
            }
            std::fclose(file);
        }
    }
}

std::string s_PlayerBenchContent;
std::string s_PlayerBenchBuild;
const char* const kPlayerBenchFiles[] = {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"};

void BM_StartToFirstScene(benchmark::State& state)
{
    for (auto _ : state)
    {
        const char* folder = s_PlayerBenchContent.c_str();
        if (!PlayerInitEngineNoGraphics(folder, folder) || !PlayerInitEngineGraphics())
        {
            state.SkipWithError("start-up failed");
            break;
        }
        StartFirstSceneLoad(false);
        Scene* scene = GetRuntimeSceneManager().GetActiveScene();
        state.PauseTiming();
        const bool loaded = scene != nullptr && scene->GetRoots().size() == 1;
        ShutdownPlayer();
        state.ResumeTiming();
        if (!loaded)
        {
            state.SkipWithError("the first scene did not load");
            break;
        }
    }
}

void BM_StartToFirstScene_ReadFiles(benchmark::State& state)
{
    std::vector<char> buffer(1 << 16);
    for (auto _ : state)
    {
        for (const char* name : kPlayerBenchFiles)
        {
            const Kestu::Bench::CString path = Kestu::Bench::CString(s_PlayerBenchContent.c_str()) + "/" + name;
            FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr)
                continue;
            while (std::fread(buffer.data(), 1, buffer.size(), file) > 0)
            {
            }
            std::fclose(file);
        }
    }
}

void BM_ContentBuildMinimal(benchmark::State& state)
{
    const ContentBuildSettings settings = playertest::PlayerTestContent(s_PlayerBenchBuild);
    for (auto _ : state)
    {
        if (!BuildPlayerContent(settings))
        {
            state.SkipWithError("the build failed");
            break;
        }
    }
}

void BM_ContentBuildMinimal_WriteFiles(benchmark::State& state)
{
    // The bytes the builder writes, read once.
    std::vector<std::vector<char>> contents;
    for (const char* name : kPlayerBenchFiles)
    {
        std::vector<char> bytes;
        if (FILE* file = std::fopen((s_PlayerBenchContent + "/" + name).c_str(), "rb"))
        {
            char buffer[4096];
            for (size_t read; (read = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
                bytes.insert(bytes.end(), buffer, buffer + read);
            std::fclose(file);
        }
        contents.push_back(bytes);
    }
    for (auto _ : state)
    {
        for (size_t i = 0; i < contents.size(); ++i)
        {
            // Replaced as the builder replaces them: removed, then written anew.
            const Kestu::Bench::CString path = Kestu::Bench::CString(s_PlayerBenchBuild.c_str()) + "/" + kPlayerBenchFiles[i];
            std::remove(path.c_str());
            FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr)
                continue;
            std::fwrite(contents[i].data(), 1, contents[i].size(), file);
            std::fclose(file);
        }
    }
}

BENCHMARK(BM_DestroyAllObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DestroyAllObjects_NewDelete)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlayerStartup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerStartup_ReadFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstScene_ReadFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentBuildMinimal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentBuildMinimal_WriteFiles)->Unit(benchmark::kMillisecond);

bool QuietConsole(int, const char*, va_list) { return false; }
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetConsoleHook(&QuietConsole);
    char folder[] = "/tmp/kestu-bench-player-XXXXXX";
    char content[] = "/tmp/kestu-bench-content-XXXXXX";
    char build[] = "/tmp/kestu-bench-build-XXXXXX";
    if (mkdtemp(folder) == nullptr || !playertest::WritePlayerData(folder) || mkdtemp(content) == nullptr ||
        !BuildPlayerContent(playertest::PlayerTestContent(content)) || mkdtemp(build) == nullptr)
        return 1;
    s_PlayerBenchData = folder;
    s_PlayerBenchContent = content;
    s_PlayerBenchBuild = build;
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatios("BM_DestroyAllObjects/", "BM_DestroyAllObjects_NewDelete/");
            reporter.PrintCostPerObjectGrowth("BM_DestroyAllObjects", "/iterations:5");
            reporter.PrintRatio("BM_PlayerStartup", "BM_PlayerStartup_ReadFiles");
            reporter.PrintRatio("BM_StartToFirstScene", "BM_StartToFirstScene_ReadFiles");
            reporter.PrintRatio("BM_ContentBuildMinimal", "BM_ContentBuildMinimal_WriteFiles");
        });
    }
    SetConsoleHook(nullptr);
    for (const char* name : kPlayerBenchFiles)
        for (const std::string& at : {s_PlayerBenchData, s_PlayerBenchContent, s_PlayerBenchBuild})
            std::remove((at + "/" + name).c_str());
    for (const char* at : {folder, content, build})
        std::remove(at);
    return Kestu::Bench::FinishBenchmarks();
}
