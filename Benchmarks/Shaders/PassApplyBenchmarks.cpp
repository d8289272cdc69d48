// Pass application: choosing the best of 64 variants for a requested keyword set (anchor: the
// same scoring as a plain loop of __builtin_popcountll over the four words, no exclusions). After
// the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
constexpr int kVariantCount = 64;

// 64 variants of up to six keywords among 0..255 (a fixed pseudo-random pattern), and a request
// of five of them.
struct Variants
{
    std::vector<ShaderKeywordSet> sets;
    ShaderKeywordSet requested;

    Variants()
    {
        uint32_t seed = 12345u;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i < kVariantCount; ++i)
        {
            ShaderKeywordSet set;
            const int count = int(next() % 7);
            for (int k = 0; k < count; ++k)
                set.Enable(ShaderKeyword(next() % 256));
            sets.push_back(set);
        }
        for (int k = 0; k < 5; ++k)
            requested.Enable(ShaderKeyword(next() % 256));
    }
};

const Variants& TheVariants()
{
    static const Variants variants;
    return variants;
}

void BM_FindBestVariant(benchmark::State& state)
{
    const Variants& v = TheVariants();
    for (auto _ : state)
        benchmark::DoNotOptimize(ShaderLab::FindBestVariant(v.requested, v.sets.data(), kVariantCount, nullptr, 0));
}

void BM_FindBestVariant_ScalarPopcountLoop(benchmark::State& state)
{
    const Variants& v = TheVariants();
    for (auto _ : state)
    {
        int best = -1;
        int bestScore = INT32_MIN;
        for (int i = 0; i < kVariantCount; ++i)
        {
            int matched = 0;
            int extra = 0;
            for (int w = 0; w < 4; ++w)
            {
                matched += __builtin_popcountll(v.sets[size_t(i)].words[w] & v.requested.words[w]);
                extra += __builtin_popcountll(v.sets[size_t(i)].words[w] & ~v.requested.words[w]);
            }
            const int score = matched - 16 * extra;
            if (score > bestScore)
            {
                best = i;
                bestScore = score;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}

BENCHMARK(BM_FindBestVariant);
BENCHMARK(BM_FindBestVariant_ScalarPopcountLoop);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_FindBestVariant", "BM_FindBestVariant_ScalarPopcountLoop");
    });
    return Kestu::Bench::FinishBenchmarks();
}
