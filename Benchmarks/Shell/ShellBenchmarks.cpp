// The shell's per-frame engine entries against the plain forms they wrap, in one run:
// - KestuRunFrame once the first scene is loaded, against PlayerLoop called directly (same
//   empty loop): the entry's own cost per frame;
// - KestuProcessInputForFrame with no input, against an empty native call;
// - GetDisplayDeviceInfo of a known entry, against reading a plain array entry.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <array>
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace
{
void BM_RunFrame_KestuRunFrame(benchmark::State& state)
{
    GetFirstSceneLoadState().loaded = true;
    for (auto _ : state)
        KestuRunFrame();
}
BENCHMARK(BM_RunFrame_KestuRunFrame);

void BM_RunFrame_PlayerLoopDirect(benchmark::State& state)
{
    for (auto _ : state)
        PlayerLoop();
}
BENCHMARK(BM_RunFrame_PlayerLoopDirect);

void BM_InputFrame_KestuProcessInputForFrame(benchmark::State& state)
{
    KestuProcessInputForFrame();
    for (auto _ : state)
        KestuProcessInputForFrame();
}
BENCHMARK(BM_InputFrame_KestuProcessInputForFrame);

__attribute__((noinline)) void ShellBenchEmptyCall()
{
    benchmark::ClobberMemory();
}

void BM_InputFrame_EmptyNativeCall(benchmark::State& state)
{
    for (auto _ : state)
        ShellBenchEmptyCall();
}
BENCHMARK(BM_InputFrame_EmptyNativeCall);

void BM_DisplayInfo_GetDisplayDeviceInfo(benchmark::State& state)
{
    void* screens[] = {UIScreen::mainScreen()};
    KestuUpdateDisplayList(screens, 1);
    GetDisplayDeviceInfo(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(GetDisplayDeviceInfo(0));
    KestuUpdateDisplayList(nullptr, 0);
}
BENCHMARK(BM_DisplayInfo_GetDisplayDeviceInfo);

void BM_DisplayInfo_ArrayRead(benchmark::State& state)
{
    std::array<DisplayDeviceInfo, kMaxDisplays> entries = {};
    int index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(&entries[size_t(index)]);
    }
}
BENCHMARK(BM_DisplayInfo_ArrayRead);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        // An empty player loop: both sides run the same frame.
        std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
        Kestu::Bench::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintRatio("BM_RunFrame_KestuRunFrame", "BM_RunFrame_PlayerLoopDirect");
        reporter.PrintRatio("BM_InputFrame_KestuProcessInputForFrame", "BM_InputFrame_EmptyNativeCall");
        reporter.PrintRatio("BM_DisplayInfo_GetDisplayDeviceInfo", "BM_DisplayInfo_ArrayRead");
        GetFirstSceneLoadState() = FirstSceneLoadState();
        CleanupPlayerLoop();
    }
    RuntimeCleanup();
    benchmark::Shutdown();
    return 0;
}
