// The engine's platform services on their hot paths: the clock since start (every input event
// and time-manager update) against a direct clock_gettime, and player-preference reads from
// the in-memory user defaults against a std::unordered_map lookup.
#include <benchmark/benchmark.h>
#include <ctime>
#include <string>
#include <unordered_map>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
void BM_GetTimeSinceStartup(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetTimeSinceStartup());
}
BENCHMARK(BM_GetTimeSinceStartup);

void BM_ClockGettimeMonotonic(benchmark::State& state)
{
    for (auto _ : state)
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_ClockGettimeMonotonic);

// 64 keys like a game's settings; reads cycle through them.
constexpr int kKeyCount = 64;

std::string KeyName(int i)
{
    return "settings.value" + std::to_string(i);
}

void BM_PlayerPrefsGetInt(benchmark::State& state)
{
    basic_string keys[kKeyCount];
    for (int i = 0; i < kKeyCount; ++i)
    {
        keys[i] = KeyName(i).c_str();
        PlayerPrefs::SetInt(keys[i], i);
    }
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PlayerPrefs::GetInt(keys[i], -1));
        i = (i + 1) % kKeyCount;
    }
}
BENCHMARK(BM_PlayerPrefsGetInt);

void BM_PlayerPrefsGetString(benchmark::State& state)
{
    basic_string keys[kKeyCount];
    for (int i = 0; i < kKeyCount; ++i)
    {
        keys[i] = (KeyName(i) + ".text").c_str();
        PlayerPrefs::SetString(keys[i], "a value of a setting");
    }
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PlayerPrefs::GetString(keys[i]));
        i = (i + 1) % kKeyCount;
    }
}
BENCHMARK(BM_PlayerPrefsGetString);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    Kestu::Bench::CUnorderedMap<Kestu::Bench::CString, int, Kestu::Bench::CStringHash> values;
    Kestu::Bench::CString keys[kKeyCount];
    for (int i = 0; i < kKeyCount; ++i)
    {
        keys[i] = KeyName(i).c_str();
        values[keys[i]] = i;
    }
    int i = 0;
    for (auto _ : state)
    {
        // The engine reads with a key it was handed: the anchor builds one too.
        const Kestu::Bench::CString key(keys[i].data(), keys[i].size());
        auto found = values.find(key);
        benchmark::DoNotOptimize(found != values.end() ? found->second : -1);
        i = (i + 1) % kKeyCount;
    }
}
BENCHMARK(BM_UnorderedMapLookup);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    GetTimeSinceStartup();
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_GetTimeSinceStartup", "BM_ClockGettimeMonotonic");
            reporter.PrintRatio("BM_PlayerPrefsGetInt", "BM_UnorderedMapLookup");
            reporter.PrintRatio("BM_PlayerPrefsGetString", "BM_UnorderedMapLookup");
        });
    }
    return Kestu::Bench::FinishBenchmarks();
}
