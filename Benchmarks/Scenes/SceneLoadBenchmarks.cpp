// A scene of 10,000 objects (5,000 game objects with their transforms) written as "level0":
//   BM_SceneLoad_10kObjects     the whole scene load through the scene manager and the preload
//                               manager: the loading thread's half (objects read, classified,
//                               moved to the awake queue), the main thread's integration slices
//                               and the activation
//   BM_PlainFileLoad_10kObjects the same file read whole by the persistent manager with the same
//                               preallocated ID range and integrated in one pass (anchor)
// Prints one "ratio" line (above 1: slower); the difference is what the scene machinery costs,
// including the 10 + 1 ms pauses with which a synchronous load waits for the loading thread.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/PreloadManager/SceneLoading.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"

namespace
{
constexpr int kGameObjectCount = 5000;

std::string s_Folder;
std::string s_Level;

void DestroyGameObjects()
{
    dynamic_array<Object*, 0> objects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<GameObject>(), objects, false);
    for (Object* object : objects)
        DestroyObjectHighLevel(object);
}
}

bool PrepareSceneLoadBenchmarks()
{
    RegisterPostLoadOrder();
    static const TemporaryFolder s_Temp("kestu-bench-scenes");
    s_Folder = s_Temp.Path();
    if (s_Folder.empty())
        return false;
    s_Level = s_Folder + "/level0";
    std::vector<ContentFileObject> objects;
    for (int i = 0; i < kGameObjectCount; ++i)
    {
        GameObject* gameObject = static_cast<GameObject*>(ProduceContentObject(TypeOf<GameObject>(), s_Level.c_str(), 2 * i + 1));
        Transform* transform = static_cast<Transform*>(ProduceContentObject(TypeOf<Transform>(), s_Level.c_str(), 2 * i + 2));
        if (gameObject == nullptr || transform == nullptr)
            return false;
        gameObject->AddComponentInternal(transform);
        objects.push_back({gameObject, 2 * i + 1});
        objects.push_back({transform, 2 * i + 2});
    }
    const bool ok = WriteContentFile(s_Level.c_str(), s_Level.c_str(), objects.data(), objects.size());
    for (const ContentFileObject& object : objects)
        DestroySingleObject(object.object);
    GetPersistentManager().UnloadStream(s_Level.c_str(), true);
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (scenes.GetActiveScene() == nullptr)
        scenes.CreateAndActivateEmptyScene();
    return ok;
}

void CleanupSceneLoadBenchmarks()
{
    DestroyGameObjects();
    unlink(s_Level.c_str());
    rmdir(s_Folder.c_str());
}

void PrintSceneLoadRatios(const Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_SceneLoad_10kObjects", "BM_PlainFileLoad_10kObjects");
}

namespace
{
void BM_SceneLoad_10kObjects(benchmark::State& state)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    for (auto _ : state)
    {
        Scene* scene = scenes.LoadScene("Assets/Bench.scene", s_Level.c_str(), "", 0, kSceneLoadAdditive);
        state.PauseTiming();
        if (scene == nullptr || scene->GetLoadState() != kSceneLoaded || scene->GetRoots().size() != size_t(kGameObjectCount))
        {
            state.SkipWithError("the scene did not load whole");
            break;
        }
        scenes.UnloadScene(scene, 1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjectCount * 2);
}
BENCHMARK(BM_SceneLoad_10kObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFileLoad_10kObjects(benchmark::State& state)
{
    PersistentManager& manager = GetPersistentManager();
    for (auto _ : state)
    {
        LoadProgress progress;
        manager.LoadFileCompletely(s_Level.c_str(), nullptr, nullptr, -1, kLoadFilePreallocateIDs, progress, kLockNone);
        manager.IntegrateAllThreadedObjects();
        manager.UnloadStream(s_Level.c_str(), false);
        state.PauseTiming();
        DestroyGameObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjectCount * 2);
}
BENCHMARK(BM_PlainFileLoad_10kObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
}
