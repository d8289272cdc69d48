// The player's life at its two ends.
// BM_DestroyAllObjects: the engine's teardown of 100k game objects with their transforms (half
// flat roots, half in trees 10 deep). Anchor: new/delete of as many plain nodes with a child
// list each, the trees deleted recursively.
// BM_PlayerStartup: start-up stage 1 and stage 2 on a data folder with the global managers.
// Anchor: reading that folder's files with stdio.
// After the runs, the ratios (engine time / anchor time, above 1: slower).
#include <benchmark/benchmark.h>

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

namespace
{
constexpr int kPlayerBenchObjects = 100000;
constexpr int kPlayerBenchDepth = 10;

GameObject* MakeBenchGameObject()
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    AddComponent(*gameObject, TypeOf<Transform>());
    return gameObject;
}

void MakeBenchWorld()
{
    for (int i = 0; i < kPlayerBenchObjects / 2; ++i)
        MakeBenchGameObject();
    for (int tree = 0; tree < kPlayerBenchObjects / 2 / kPlayerBenchDepth; ++tree)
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
    // An engine started without a data folder, shut down after the runs.
    InitializeEngineNoGraphics();
    for (auto _ : state)
    {
        state.PauseTiming();
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        if (scenes.GetActiveScene() == nullptr)
            scenes.CreateAndActivateEmptyScene();
        MakeBenchWorld();
        state.ResumeTiming();
        DestroyAllObjects();
    }
    state.SetItemsProcessed(state.iterations() * kPlayerBenchObjects);
    ShutdownPlayer();
}

struct PlainNode
{
    std::vector<PlainNode*> children;
    ~PlainNode()
    {
        for (PlainNode* child : children)
            delete child;
    }
};

void BM_DestroyAllObjects_NewDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<PlainNode*> roots;
        for (int i = 0; i < kPlayerBenchObjects / 2; ++i)
            roots.push_back(new PlainNode);
        for (int tree = 0; tree < kPlayerBenchObjects / 2 / kPlayerBenchDepth; ++tree)
        {
            PlainNode* parent = new PlainNode;
            roots.push_back(parent);
            for (int level = 1; level < kPlayerBenchDepth; ++level)
            {
                parent->children.push_back(new PlainNode);
                parent = parent->children.back();
            }
        }
        state.ResumeTiming();
        for (PlainNode* root : roots)
            delete root;
    }
    state.SetItemsProcessed(state.iterations() * kPlayerBenchObjects);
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
            const std::string path = s_PlayerBenchData + "/" + name;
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

BENCHMARK(BM_DestroyAllObjects)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DestroyAllObjects_NewDelete)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlayerStartup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerStartup_ReadFiles)->Unit(benchmark::kMillisecond);

bool QuietConsole(int, const char*, va_list) { return false; }
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RuntimeInitialize();
    SetConsoleHook(&QuietConsole);
    char folder[] = "/tmp/kestu-bench-player-XXXXXX";
    if (mkdtemp(folder) == nullptr || !playertest::WritePlayerData(folder))
        return 1;
    s_PlayerBenchData = folder;
    {
        Kestu::Bench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio("BM_DestroyAllObjects/iterations:5", "BM_DestroyAllObjects_NewDelete/iterations:5");
        reporter.PrintRatio("BM_PlayerStartup", "BM_PlayerStartup_ReadFiles");
    }
    SetConsoleHook(nullptr);
    for (const char* name : {"globalgamemanagers", "globalgamemanagers.assets"})
        std::remove((s_PlayerBenchData + "/" + name).c_str());
    std::remove(folder);
    RuntimeCleanup();
    benchmark::Shutdown();
    return 0;
}
