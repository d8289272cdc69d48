// A scene of 10,000 objects (5,000 game objects with their transforms) written as "level0":
//   BM_SceneLoad_10kObjects     the whole scene load through the scene manager and the preload
//                               manager: the loading thread's half (objects read, classified,
//                               moved to the awake queue), the main thread's integration slices
//                               and the activation
//   BM_PlainFileLoad_10kObjects the same file read whole by the persistent manager with the same
//                               preallocated ID range and integrated in one pass (anchor)
//   BM_SceneUnload_10kObjects   unloading that scene: its objects destroyed through the scene
//                               manager (the "BatchDeleteObjects" thread frees them meanwhile)
//   BM_SceneUnloadUntilFreed_10kObjects  the same, until that thread has freed them all
//   BM_PlainDelete_10kObjects   the same count of plain records (5,000 parents holding one child
//                               each) freed by a walk over them, on glibc malloc (anchor)
//   BM_BareObjectDelete_10kObjects  5,000 game objects and 5,000 transforms with no component, no
//                               scene and no listener, destroyed through the batch deletion as an
//                               unload hands them over: the least any destroyed object costs (its
//                               two registry erasures with their shrink checks, its clean-up hook,
//                               under the registry lock), measured against the same anchor
//   BM_SceneUnload_Scaling/N    unloading a scene of N objects (N/2 root game objects with their
//                               transforms, made in memory); the cost per object stays flat
//   BM_PlainDelete_Scaling/N    N plain records freed the same way (anchor)
//   BM_PPtrDerefNotLoaded_100   100 game objects of the file not yet in memory reached through
//                               persistent pointers: each is read and integrated on first use
//   BM_PreadObjects_100         100 preads of 64 bytes from the same file, a plain record made
//                               from each on glibc malloc (anchor)
// Prints one "ratio" line per pair (above 1: slower); the difference is what the scene machinery costs,
// including the 10 + 1 ms pauses with which a synchronous load waits for the loading thread.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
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
    reporter.PrintRatio("BM_SceneUnload_10kObjects", "BM_PlainDelete_10kObjects");
    reporter.PrintRatio("BM_SceneUnloadUntilFreed_10kObjects", "BM_PlainDelete_10kObjects");
    reporter.PrintRatio("BM_BareObjectDelete_10kObjects", "BM_PlainDelete_10kObjects");
    reporter.PrintRatios("BM_SceneUnload_Scaling", "BM_PlainDelete_Scaling");
    reporter.PrintCostPerObjectGrowth("BM_SceneUnload_Scaling", "/real_time");
    reporter.PrintRatio("BM_PPtrDerefNotLoaded_100", "BM_PreadObjects_100");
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
        if (manager.LoadFileCompletely(s_Level.c_str(), nullptr, nullptr, -1, kLoadFilePreallocateIDs, progress, kLockNone))
        {
            state.SkipWithError("the scene file did not open");
            break;
        }
        manager.IntegrateAllThreadedObjects();
        manager.UnloadStream(s_Level.c_str(), false);
        state.PauseTiming();
        DestroyGameObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjectCount * 2);
}
BENCHMARK(BM_PlainFileLoad_10kObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

// Unloads the benchmark scene once per run; untilFreed also times the deletion thread's work:
// stopping the thread waits for every batch written before it.
void RunSceneUnload(benchmark::State& state, bool untilFreed)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    for (auto _ : state)
    {
        state.PauseTiming();
        if (untilFreed)
            StartBatchDeleteObjects();
        Scene* scene = scenes.LoadScene("Assets/Bench.scene", s_Level.c_str(), "", 0, kSceneLoadAdditive);
        if (scene == nullptr || scene->GetLoadState() != kSceneLoaded || scene->GetRoots().size() != size_t(kGameObjectCount))
        {
            state.SkipWithError("the scene did not load whole");
            break;
        }
        state.ResumeTiming();
        scenes.UnloadScene(scene, 1);
        if (untilFreed)
            StopBatchDeleteObjects();
    }
    StartBatchDeleteObjects();
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjectCount * 2);
}

void BM_SceneUnload_10kObjects(benchmark::State& state)
{
    RunSceneUnload(state, false);
}
BENCHMARK(BM_SceneUnload_10kObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneUnloadUntilFreed_10kObjects(benchmark::State& state)
{
    RunSceneUnload(state, true);
}
BENCHMARK(BM_SceneUnloadUntilFreed_10kObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareObjectDelete_10kObjects(benchmark::State& state)
{
    std::vector<Object*> objects(size_t(kGameObjectCount) * 2);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < objects.size(); i += 2)
        {
            objects[i] = ProduceObject<GameObject>();
            objects[i + 1] = ProduceObject<Transform>();
        }
        state.ResumeTiming();
        BeginBatchDeleteGathering();
        CommitObjectsInBatches(objects.data(), objects.size());
        EndBatchDeleteGathering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjectCount * 2);
}
BENCHMARK(BM_BareObjectDelete_10kObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

// count objects: count / 2 root game objects with their transforms, in a scene of their own.
Scene* MakeSceneInMemory(int count)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* scene = scenes.CreateEmptyScene();
    for (int i = 0; i < count / 2; ++i)
    {
        GameObject* gameObject = ProduceObject<GameObject>();
        gameObject->Reset();
        AddComponent(*gameObject, TypeOf<Transform>());
        Transform& transform = *gameObject->QueryTransform();
        Scene::RemoveRootTransform(transform);
        scene->AddRootTransform(transform);
    }
    return scene;
}

void BM_SceneUnload_Scaling(benchmark::State& state)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        Scene* scene = MakeSceneInMemory(count);
        if (scene->GetRoots().size() != size_t(count / 2))
        {
            state.SkipWithError("the scene was not made whole");
            break;
        }
        state.ResumeTiming();
        scenes.UnloadScene(scene, 1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_SceneUnload_Scaling)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

struct PlainChild
{
    int32_t id;
    float position[3];
};

struct PlainParent
{
    int32_t id;
    PlainChild* child;
};

void BM_PlainDelete_10kObjects(benchmark::State& state)
{
    std::vector<PlainParent*> parents(kGameObjectCount);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kGameObjectCount; ++i)
        {
            PlainParent* parent = new (malloc(sizeof(PlainParent))) PlainParent{2 * i + 1, nullptr};
            parent->child = new (malloc(sizeof(PlainChild))) PlainChild{2 * i + 2, {0.0f, 0.0f, 0.0f}};
            parents[size_t(i)] = parent;
        }
        state.ResumeTiming();
        for (PlainParent* parent : parents)
        {
            benchmark::DoNotOptimize(parent->child->id);
            parent->child->~PlainChild();
            free(parent->child);
            parent->~PlainParent();
            free(parent);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjectCount * 2);
}
BENCHMARK(BM_PlainDelete_10kObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainDelete_Scaling(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<PlainParent*> parents(size_t(count / 2));
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < count / 2; ++i)
        {
            PlainParent* parent = new (malloc(sizeof(PlainParent))) PlainParent{2 * i + 1, nullptr};
            parent->child = new (malloc(sizeof(PlainChild))) PlainChild{2 * i + 2, {0.0f, 0.0f, 0.0f}};
            parents[size_t(i)] = parent;
        }
        state.ResumeTiming();
        for (PlainParent* parent : parents)
        {
            benchmark::DoNotOptimize(parent->child->id);
            parent->child->~PlainChild();
            free(parent->child);
            parent->~PlainParent();
            free(parent);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_PlainDelete_Scaling)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kDerefCount = 100;

void BM_PPtrDerefNotLoaded_100(benchmark::State& state)
{
    PersistentManager& manager = GetPersistentManager();
    std::vector<int32_t> ids(kDerefCount);
    for (auto _ : state)
    {
        state.PauseTiming();
        DestroyGameObjects();
        manager.UnloadStream(s_Level.c_str(), true);
        const int32_t fileIndex = manager.FindOrInsertPathLowercase(s_Level.c_str(), true);
        for (int i = 0; i < kDerefCount; ++i)
        {
            SerializedObjectIdentifier identifier;
            identifier.serializedFileIndex = fileIndex;
            identifier.localIdentifierInFile = 2 * i + 1;
            ids[size_t(i)] = manager.GetOrCreateInstanceID(identifier);
        }
        state.ResumeTiming();
        for (int32_t id : ids)
        {
            GameObject* gameObject = PPtr<GameObject>(id);
            if (gameObject == nullptr)
            {
                state.SkipWithError("an object did not load");
                break;
            }
            benchmark::DoNotOptimize(gameObject);
        }
    }
    DestroyGameObjects();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDerefCount);
}
BENCHMARK(BM_PPtrDerefNotLoaded_100)->Unit(benchmark::kMicrosecond);

void BM_PreadObjects_100(benchmark::State& state)
{
    const int fd = open(s_Level.c_str(), O_RDONLY);
    std::vector<PlainParent*> made(kDerefCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kDerefCount; ++i)
        {
            char bytes[64];
            if (pread(fd, bytes, sizeof(bytes), off_t(4096 + 64 * i)) <= 0)
            {
                state.SkipWithError("the file could not be read");
                break;
            }
            int32_t id = 0;
            std::memcpy(&id, bytes, sizeof(id));
            made[size_t(i)] = new (malloc(sizeof(PlainParent))) PlainParent{id, nullptr};
        }
        state.PauseTiming();
        for (PlainParent* parent : made)
            free(parent);
        state.ResumeTiming();
    }
    if (fd >= 0)
        close(fd);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDerefCount);
}
BENCHMARK(BM_PreadObjects_100)->Unit(benchmark::kMicrosecond);
}
