// The unused-asset collection over 100k objects (half of them kept by hide flags, the other
// half unreachable and deleted in batches on the "BatchDeleteObjects" thread), against the
// same mark-and-sweep written with std::unordered_map and new/delete over plain records.
// Prints one "ratio" line (engine time / anchor time; above 1: slower).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unordered_map>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PersistentManager.h"

// Scene loads (SceneLoadBenchmarks.cpp).
bool PrepareSceneLoadBenchmarks();
void CleanupSceneLoadBenchmarks();
void PrintSceneLoadRatios(const Kestu::Bench::RatioReporter& reporter);

namespace
{
constexpr int kObjectCount = 100000;

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

void BM_CollectUnused_100k(benchmark::State& state)
{
    std::vector<Object*> kept;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kObjectCount; ++i)
        {
            PreloadData* object = ProduceObject<PreloadData>();
            if (i % 2 == 0)
            {
                object->SetHideFlags(Object::kHideFlagDontUnloadUnusedAsset);
                kept.push_back(object);
            }
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(CollectUnusedObjects(false, false));
        state.PauseTiming();
        for (Object* object : kept)
            DestroySingleObject(object);
        kept.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CollectUnused_100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

struct PlainRecord
{
    int32_t id;
    uint32_t flags;
    Kestu::Bench::CVector<int32_t> references;
};

void BM_UnorderedMapMarkSweep_100k(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Kestu::Bench::CUnorderedMap<int32_t, PlainRecord*> records;
        for (int i = 0; i < kObjectCount; ++i)
            records[i * 2 + 2] = Kestu::Bench::CNew<PlainRecord>(PlainRecord{i * 2 + 2, i % 2 == 0 ? 32u : 0u, {}});
        state.ResumeTiming();
        Kestu::Bench::CUnorderedMap<int32_t, bool> marked;
        marked.reserve(records.size() * 2);
        Kestu::Bench::CVector<int32_t> stack;
        for (auto& [id, record] : records)
        {
            marked[id] = false;
            if (record->flags & 32)
                stack.push_back(id);
        }
        while (!stack.empty())
        {
            const int32_t id = stack.back();
            stack.pop_back();
            bool& mark = marked[id];
            if (mark)
                continue;
            mark = true;
            for (int32_t reference : records[id]->references)
                stack.push_back(reference);
        }
        int deleted = 0;
        for (auto it = records.begin(); it != records.end();)
        {
            if (!marked[it->first])
            {
                Kestu::Bench::CDelete(it->second);
                it = records.erase(it);
                ++deleted;
            }
            else
                ++it;
        }
        benchmark::DoNotOptimize(deleted);
        state.PauseTiming();
        for (auto& [id, record] : records)
            Kestu::Bench::CDelete(record);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnorderedMapMarkSweep_100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    ManagerTable::InitializeClasses();
    SetConsoleHook(&QuietConsole);
    const bool ownReadManager = GetAsyncReadManagerPtr() == nullptr;
    if (ownReadManager)
        CreateAsyncReadManager();
    const bool ownPersistentManager = GetPersistentManagerPtr() == nullptr;
    if (ownPersistentManager)
        CreatePersistentManager();
    StartBatchDeleteObjects();
    int result = 0;
    if (PrepareSceneLoadBenchmarks())
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_CollectUnused_100k/iterations:5", "BM_UnorderedMapMarkSweep_100k/iterations:5");
            PrintSceneLoadRatios(reporter);
        });
    }
    else
    {
        fprintf(stderr, "could not write the benchmark scene\n");
        result = 1;
    }
    CleanupSceneLoadBenchmarks();
    StopBatchDeleteObjects();
    if (ownPersistentManager)
        DestroyPersistentManager();
    if (ownReadManager)
        DestroyAsyncReadManager();
    SetConsoleHook(nullptr);
    Kestu::Bench::FinishBenchmarks();
    return result;
}
