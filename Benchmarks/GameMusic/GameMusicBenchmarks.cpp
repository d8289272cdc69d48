// The music director's frame step (a grid-point check on the bar grid of 4 divisions at 120 bpm,
// the game clock a millisecond on per call) from C#, without subscribers and with one phase
// subscriber, against the same grid arithmetic and phase in C++.
#include <benchmark/benchmark.h>
#include <cmath>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kLoop = 1000;
constexpr const char* kLoopsAssembly = "GameMusic.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "GameMusicBench", "GameMusicLoops"), name, -1));
}

// The director's state and step as the C# side keeps them.
struct Grid
{
    double time = 10.0;
    double last = 10.0;
    double next = 10.5;
    double sink = 0.0;
};

void Step(Grid& grid, double spacing, bool phase)
{
    grid.time += 0.001;
    if (grid.time >= grid.next)
    {
        grid.last = grid.next;
        grid.next = (std::floor(grid.time / spacing) + 1.0) * spacing;
    }
    if (phase)
    {
        const float from = float(grid.last), to = float(grid.next), t = float(grid.time);
        float value = from == to ? 0.0f : (t - from) / (to - from);
        value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        grid.sink += value;
    }
}

void RunAnchor(benchmark::State& state, bool phase)
{
    Grid grid;
    // Opaque to the compiler, as the clock's cached bar length is to the C# side.
    double spacing = 2.0 * 0.25;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(spacing);
        for (int32_t i = 0; i < kLoop; ++i)
            Step(grid, spacing, phase);
        benchmark::DoNotOptimize(grid);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_UpdateWithoutSubscribers_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("UpdateWithoutSubscribers"), kLoop, true); }
void BM_UpdateWithoutSubscribers_Anchor(benchmark::State& state) { RunAnchor(state, false); }
void BM_UpdateWithOneSubscriber_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("UpdateWithOneSubscriber"), kLoop, true); }
void BM_UpdateWithOneSubscriber_Anchor(benchmark::State& state) { RunAnchor(state, true); }

BENCHMARK(BM_UpdateWithoutSubscribers_Managed);
BENCHMARK(BM_UpdateWithoutSubscribers_Anchor);
BENCHMARK(BM_UpdateWithOneSubscriber_Managed);
BENCHMARK(BM_UpdateWithOneSubscriber_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({kLoopsAssembly}, nullptr))
        return 1;
    void* exception = nullptr;
    const ManagedInt32Thunk prepare = Loop("Prepare");
    if (prepare == nullptr || (prepare(0, &exception), exception != nullptr))
        return 1;
    StepManagedFrames(2);

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("MusicDirector.Update without subscribers vs the same grid step in C++", "BM_UpdateWithoutSubscribers_Managed",
            "BM_UpdateWithoutSubscribers_Anchor");
        reporter.PrintLabelledRatio("MusicDirector.Update with one phase subscriber vs the same step and phase in C++", "BM_UpdateWithOneSubscriber_Managed",
            "BM_UpdateWithOneSubscriber_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
