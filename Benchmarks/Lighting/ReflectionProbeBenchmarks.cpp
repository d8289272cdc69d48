// Reflection probe benchmarks, each against its anchor in the same run:
//   BM_AcquireTextureSetHit / BM_UnorderedMapHash128Lookup: borrowing a free cached texture set
//     for a probe (the set's key hashed from the probe's settings, then the cache searched) and
//     giving it back, with 8 sets cached, against hashing the same 22 key bytes and finding the
//     key in a std::unordered_map<Hash128> of 8 entries.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/SpookyV2.h"

void SetUpReflectionProbeBenchmarks();
void TearDownReflectionProbeBenchmarks();
void PrintReflectionProbeRatios(Kestu::Bench::RatioReporter& reporter);

#define KESTU_BENCH_KERNEL __attribute__((optimize("O2")))

namespace
{
constexpr int kCachedSets = 8;

ReflectionProbe* s_Probes[kCachedSets] = {};
bool s_MadeManager = false;

struct Hash128Hasher
{
    KESTU_BENCH_KERNEL size_t operator()(const Hash128& hash) const { return size_t(hash.hashData.u64[0] ^ hash.hashData.u64[1]); }
};

// The key bytes of a probe of the resolution, as the manager lays them out.
KESTU_BENCH_KERNEL Hash128 KeyFor(int32_t resolution)
{
    uint8_t bytes[22] = {};
    const int32_t colorSpace = GetActiveColorSpace();
    std::memcpy(bytes + 12, &resolution, 4);
    std::memcpy(bytes + 17, &colorSpace, 4);
    uint64_t first = 0;
    uint64_t second = 0;
    SpookyHash128(bytes, sizeof(bytes), &first, &second);
    return Hash128(first, second);
}

KESTU_BENCH_KERNEL void BM_AcquireTextureSetHit(benchmark::State& state)
{
    ReflectionProbes& manager = *GetReflectionProbes();
    // The last probe's set is found after the other seven.
    ReflectionProbe& probe = *s_Probes[kCachedSets - 1];
    for (auto _ : state)
    {
        ProbeTextureSet* set = manager.AcquireTextureSet(probe);
        benchmark::DoNotOptimize(set);
        set->free = true;
    }
}
BENCHMARK(BM_AcquireTextureSetHit);

KESTU_BENCH_KERNEL void BM_UnorderedMapHash128Lookup(benchmark::State& state)
{
    std::unordered_map<Hash128, int, Hash128Hasher> map;
    for (int i = 0; i < kCachedSets; ++i)
        map.emplace(KeyFor(16 << i), i);
    const int32_t resolution = 16 << (kCachedSets - 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(resolution);
        auto found = map.find(KeyFor(resolution));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_UnorderedMapHash128Lookup);
} // namespace

// After the runtime's start (the draw submission set-up): the probe class registered.
void SetUpReflectionProbeBenchmarks()
{
    SetUpTestModules({.modules = {"Camera", "Transform", "GI"}});
    if (GetReflectionProbes() == nullptr)
    {
        InitializeReflectionProbes();
        s_MadeManager = true;
    }
    for (int i = 0; i < kCachedSets; ++i)
    {
        s_Probes[i] = ProduceObject<ReflectionProbe>();
        s_Probes[i]->Reset();
        s_Probes[i]->m_HDR = false;
        s_Probes[i]->m_Resolution = 16 << i;
        GetReflectionProbes()->AcquireTextureSet(*s_Probes[i])->free = true;
    }
}

void TearDownReflectionProbeBenchmarks()
{
    GetReflectionProbes()->ReleaseUnusedTextureSets(true);
    for (ReflectionProbe*& probe : s_Probes)
    {
        DestroySingleObject(probe);
        probe = nullptr;
    }
    if (s_MadeManager)
        CleanupReflectionProbes();
}

void PrintReflectionProbeRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_AcquireTextureSetHit", "BM_UnorderedMapHash128Lookup");
}
