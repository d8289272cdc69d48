// The font engine reads the whole list of installed fonts once at its start (goal: at most
// 300 ms on a fresh device) and looks families up later. Anchor: the same fonts listed straight
// from fontconfig with the same properties, on a fresh configuration and on a loaded one.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Kits/Sim/SimConfig.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Utilities/SystemFonts.h"

namespace
{
size_t FontconfigList(FcConfig* config)
{
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_WEIGHT, FC_WIDTH,
        FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(config, all, objects);
    const size_t count = set != nullptr ? size_t(set->nfont) : 0;
    if (set != nullptr)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    return count;
}

void BM_EnumerateSystemFontsFresh(benchmark::State& state)
{
    for (auto _ : state)
    {
        kits::sim::Reset();
        benchmark::DoNotOptimize(EnumerateSystemFonts().size());
    }
}
BENCHMARK(BM_EnumerateSystemFontsFresh)->Unit(benchmark::kMillisecond);

void BM_FontconfigListFresh(benchmark::State& state)
{
    for (auto _ : state)
    {
        FcConfig* config = FcInitLoadConfigAndFonts();
        benchmark::DoNotOptimize(FontconfigList(config));
        FcConfigDestroy(config);
    }
}
BENCHMARK(BM_FontconfigListFresh)->Unit(benchmark::kMillisecond);

void BM_EnumerateSystemFonts(benchmark::State& state)
{
    EnumerateSystemFonts();
    for (auto _ : state)
        benchmark::DoNotOptimize(EnumerateSystemFonts().size());
}
BENCHMARK(BM_EnumerateSystemFonts)->Unit(benchmark::kMicrosecond);

void BM_FontconfigList(benchmark::State& state)
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    for (auto _ : state)
        benchmark::DoNotOptimize(FontconfigList(config));
    FcConfigDestroy(config);
}
BENCHMARK(BM_FontconfigList)->Unit(benchmark::kMicrosecond);

void BM_FindSystemFont(benchmark::State& state)
{
    const basic_string family("DejaVu Sans");
    FindSystemFont(family, true, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindSystemFont(family, true, false).path.size());
}
BENCHMARK(BM_FindSystemFont)->Unit(benchmark::kMicrosecond);

void BM_FontconfigMatch(benchmark::State& state)
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    for (auto _ : state)
    {
        FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "DejaVu Sans", FC_WEIGHT, FcTypeInteger, FC_WEIGHT_BOLD,
            nullptr);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        benchmark::DoNotOptimize(match);
        if (match != nullptr)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
}
BENCHMARK(BM_FontconfigMatch)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_EnumerateSystemFontsFresh", "BM_FontconfigListFresh");
            reporter.PrintRatio("BM_EnumerateSystemFonts", "BM_FontconfigList");
            reporter.PrintRatio("BM_FindSystemFont", "BM_FontconfigMatch");
        });
    }
    return Kestu::Bench::FinishBenchmarks();
}
