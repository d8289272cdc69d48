// The built-in resource lookup (a halving search over the sorted table) against an
// std::unordered_map from (name, ClassID) to the entry, over every registered entry in turn.
// After the run, one "ratio" line: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/ResourceManager.h"

namespace
{
struct Key
{
    const char* name;
    const TypeRecord* type;
};

std::vector<Key> Keys(const BuiltinResourceManager& manager)
{
    std::vector<Key> keys;
    for (const BuiltinResource& entry : manager.GetResources())
        keys.push_back(Key{entry.name, entry.type});
    return keys;
}

void BM_BuiltinFind(benchmark::State& state)
{
    BuiltinResourceManager manager;
    manager.RegisterBuiltinResources();
    const std::vector<Key> keys = Keys(manager);
    size_t at = 0;
    for (auto _ : state)
    {
        const Key& key = keys[at];
        benchmark::DoNotOptimize(manager.FindResource(key.name, key.type));
        at = at + 1 == keys.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BuiltinFind_StdUnorderedMap(benchmark::State& state)
{
    BuiltinResourceManager manager;
    manager.RegisterBuiltinResources();
    const std::vector<Key> keys = Keys(manager);
    // The keys are made before the loop: only the lookup is timed.
    std::unordered_map<std::string, const BuiltinResource*> map;
    std::vector<std::string> mapKeys;
    for (const Key& key : keys)
        mapKeys.push_back(std::string(key.name) + '\0' + std::to_string(key.type->classID));
    for (size_t i = 0; i < keys.size(); ++i)
        map[mapKeys[i]] = &manager.GetResources()[i];
    size_t at = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(mapKeys[at]));
        at = at + 1 == mapKeys.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BuiltinFind);
BENCHMARK(BM_BuiltinFind_StdUnorderedMap);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_BuiltinFind", "BM_BuiltinFind_StdUnorderedMap");
        });
    }
    return Kestu::Bench::FinishBenchmarks();
}
