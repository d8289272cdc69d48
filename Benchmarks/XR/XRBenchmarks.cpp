// The XR layer's share of one frame with no providers and no devices, in one run:
// - BM_XRFrame_Empty: the six XR invokers (early update, update, fixed update, frame start,
//   frame complete, after present) as the player loop calls them, with the registry's updates
//   reaching the three listeners; against the 1 us budget and against BM_DirectCalls_Six, six
//   calls of empty functions through the same kind of slots.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace
{
constexpr double kXRFrameBudgetNs = 1000.0;

void BM_XRFrame_Empty(benchmark::State& state)
{
    for (auto _ : state)
        RunXRFrame();
}
BENCHMARK(BM_XRFrame_Empty);

uint64_t s_XRBenchCalls = 0;
void XRBenchEmpty() { benchmark::DoNotOptimize(++s_XRBenchCalls); }
void (*volatile s_XRBenchSlots[6])() = {&XRBenchEmpty, &XRBenchEmpty, &XRBenchEmpty, &XRBenchEmpty, &XRBenchEmpty, &XRBenchEmpty};

void BM_DirectCalls_Six(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < 6; ++i)
            s_XRBenchSlots[i]();
}
BENCHMARK(BM_DirectCalls_Six);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintLabelledRatio("BM_XRFrame_Empty / 1 us budget", reporter.Time("BM_XRFrame_Empty"), kXRFrameBudgetNs);
            reporter.PrintRatio("BM_XRFrame_Empty", "BM_DirectCalls_Six");
        });
    }
    return Kestu::Bench::FinishBenchmarks();
}
