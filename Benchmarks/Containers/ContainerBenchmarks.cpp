// dynamic_array and HashMap against the standard containers (and absl::flat_hash_map when it
// is installed), in one run. Every benchmark records its time per item; after the run one line
// per case prints the engine's time as a ratio of each anchor's (below 1 means the engine is
// faster), the string cases of StringBenchmarks.cpp included.
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Utilities/BasicString.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#if defined(KESTU_BENCH_HAVE_ABSL)
#include <absl/container/flat_hash_map.h>
#endif

namespace
{
typedef std::chrono::steady_clock Clock;

const char* const kEngine = "kestu";

void Record(benchmark::State& state, const char* caseName, const char* impl, Clock::time_point start, int64_t itemsPerIteration)
{
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    Kestu::Bench::RecordMeasuredTime(state, std::string(caseName) + "/" + std::to_string(state.range(0)), impl, ns, itemsPerIteration);
}

// Keys: pseudo-random ints, addresses of distinct objects, and names of mixed lengths.
std::vector<int32_t> IntKeys(size_t count)
{
    std::vector<int32_t> keys(count);
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < count; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        keys[i] = static_cast<int32_t>(x);
    }
    return keys;
}

struct Object
{
    char bytes[48];
};

std::vector<void*> PointerKeys(std::vector<Object>& storage)
{
    std::vector<void*> keys(storage.size());
    for (size_t i = 0; i < storage.size(); ++i)
        keys[i] = &storage[i];
    return keys;
}

std::vector<std::string> TextKeys(size_t count)
{
    std::vector<std::string> keys(count);
    char text[64];
    for (size_t i = 0; i < count; ++i)
    {
        snprintf(text, sizeof(text), i % 3 == 0 ? "Object_%zu" : "Assets/Prefabs/Level%zu/Renderer", i);
        keys[i] = text;
    }
    return keys;
}

// dynamic_array::push_back against std::vector::push_back

void PushBack_Engine(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        dynamic_array<int32_t> a;
        for (int64_t i = 0; i < n; ++i)
            a.push_back(static_cast<int32_t>(i));
        benchmark::DoNotOptimize(a.data());
    }
    Record(state, "push_back<int>", kEngine, start, n);
}

void PushBack_StdVector(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        std::vector<int32_t> a;
        for (int64_t i = 0; i < n; ++i)
            a.push_back(static_cast<int32_t>(i));
        benchmark::DoNotOptimize(a.data());
    }
    Record(state, "push_back<int>", "std::vector", start, n);
}

BENCHMARK(PushBack_Engine)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(PushBack_StdVector)->Arg(1 << 10)->Arg(1 << 16);

// Hash map insert and find. Each map type is driven through the same two small adapters.

template<typename Map, typename Key>
void MapInsert(Map& map, const Key& key, int32_t value) { map.insert(std::make_pair(key, value)); }
template<typename Key, typename Value>
void MapInsert(HashMap<Key, Value>& map, const Key& key, int32_t value) { map.Insert(key, value); }

template<typename Map, typename Key>
bool MapContains(const Map& map, const Key& key) { return map.find(key) != map.end(); }
template<typename Key, typename Value>
bool MapContains(const HashMap<Key, Value>& map, const Key& key) { return map.Find(key) != map.end(); }

template<typename Map, typename Key>
void RunInsert(benchmark::State& state, const std::vector<Key>& keys, const char* caseName, const char* impl)
{
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        Map map;
        for (size_t i = 0; i < keys.size(); ++i)
            MapInsert(map, keys[i], static_cast<int32_t>(i));
        benchmark::DoNotOptimize(&map);
    }
    Record(state, caseName, impl, start, static_cast<int64_t>(keys.size()));
}

template<typename Map, typename Key>
void RunFind(benchmark::State& state, const std::vector<Key>& keys, const char* caseName, const char* impl)
{
    Map map;
    for (size_t i = 0; i < keys.size(); ++i)
        MapInsert(map, keys[i], static_cast<int32_t>(i));
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        size_t hits = 0;
        for (const Key& key : keys)
            hits += MapContains(map, key) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    Record(state, caseName, impl, start, static_cast<int64_t>(keys.size()));
}

// One benchmark per (operation, key type, map type).
#define KESTU_MAP_BENCH(Name, MapType, KeyType, MakeKeys, CaseName, Impl)             \
    void Name##_Insert(benchmark::State& state)                                       \
    {                                                                                 \
        MakeKeys(KeyType);                                                            \
        RunInsert<MapType, KeyType>(state, keys, "insert<" CaseName ">", Impl);       \
    }                                                                                 \
    void Name##_Find(benchmark::State& state)                                         \
    {                                                                                 \
        MakeKeys(KeyType);                                                            \
        RunFind<MapType, KeyType>(state, keys, "find<" CaseName ">", Impl);           \
    }                                                                                 \
    BENCHMARK(Name##_Insert)->Arg(1 << 10)->Arg(1 << 16);                             \
    BENCHMARK(Name##_Find)->Arg(1 << 10)->Arg(1 << 16);

#define MAKE_INT_KEYS(KeyType) const std::vector<KeyType> keys = IntKeys(static_cast<size_t>(state.range(0)))
#define MAKE_POINTER_KEYS(KeyType)                                               \
    std::vector<Object> objects(static_cast<size_t>(state.range(0)));            \
    const std::vector<KeyType> keys = PointerKeys(objects)
#define MAKE_STD_TEXT_KEYS(KeyType) const std::vector<KeyType> keys = TextKeys(static_cast<size_t>(state.range(0)))
#define MAKE_ENGINE_TEXT_KEYS(KeyType)                                           \
    std::vector<KeyType> keys;                                                   \
    for (const std::string& text : TextKeys(static_cast<size_t>(state.range(0)))) \
        keys.push_back(KeyType(text.c_str()))

typedef HashMap<int32_t, int32_t> EngineIntMap;
typedef HashMap<void*, int32_t> EnginePointerMap;
typedef HashMap<basic_string, int32_t> EngineStringMap;
typedef std::unordered_map<int32_t, int32_t> StdIntMap;
typedef std::unordered_map<void*, int32_t> StdPointerMap;
typedef std::unordered_map<std::string, int32_t> StdStringMap;

KESTU_MAP_BENCH(IntEngine, EngineIntMap, int32_t, MAKE_INT_KEYS, "int", kEngine)
KESTU_MAP_BENCH(IntStd, StdIntMap, int32_t, MAKE_INT_KEYS, "int", "std::unordered_map")
KESTU_MAP_BENCH(PointerEngine, EnginePointerMap, void*, MAKE_POINTER_KEYS, "void*", kEngine)
KESTU_MAP_BENCH(PointerStd, StdPointerMap, void*, MAKE_POINTER_KEYS, "void*", "std::unordered_map")
KESTU_MAP_BENCH(StringEngine, EngineStringMap, basic_string, MAKE_ENGINE_TEXT_KEYS, "basic_string", kEngine)
KESTU_MAP_BENCH(StringStd, StdStringMap, std::string, MAKE_STD_TEXT_KEYS, "basic_string", "std::unordered_map")
#if defined(KESTU_BENCH_HAVE_ABSL)
typedef absl::flat_hash_map<int32_t, int32_t> AbslIntMap;
typedef absl::flat_hash_map<void*, int32_t> AbslPointerMap;
typedef absl::flat_hash_map<std::string, int32_t> AbslStringMap;
KESTU_MAP_BENCH(IntAbsl, AbslIntMap, int32_t, MAKE_INT_KEYS, "int", "absl::flat_hash_map")
KESTU_MAP_BENCH(PointerAbsl, AbslPointerMap, void*, MAKE_POINTER_KEYS, "void*", "absl::flat_hash_map")
KESTU_MAP_BENCH(StringAbsl, AbslStringMap, std::string, MAKE_STD_TEXT_KEYS, "basic_string", "absl::flat_hash_map")
#endif
}

// The main of the container and string benchmarks.
int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintMeasuredRatios(kEngine);
    });
    return Kestu::Bench::FinishBenchmarks();
}
