// Decorations of the game's screens: 200 circular orbit movers and 200 spinners, their frame
// update against 200 empty Update behaviours called the same way, with the managed allocations
// per call (none is the goal).
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kFrames = 100;
constexpr const char* kLoopsAssembly = "GameDecorations.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "GameDecorationsBench", "GameDecorationsLoops"), name, -1));
}

void BM_OrbitMovers_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("OrbitFrames"), kFrames, true); }
void BM_Spinners_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("SpinFrames"), kFrames, true); }
void BM_EmptyDecorationUpdate_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("EmptyFrames"), kFrames, true); }

BENCHMARK(BM_OrbitMovers_Managed);
BENCHMARK(BM_Spinners_Managed);
BENCHMARK(BM_EmptyDecorationUpdate_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({"Game.Utilities.dll", "Game.dll", kLoopsAssembly}, nullptr))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(Loop("Prepare")))
        return 1;
    StepManagedFrames(1);

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("200 circular OrbitMover updates vs 200 empty Update behaviours, per frame", "BM_OrbitMovers_Managed",
            "BM_EmptyDecorationUpdate_Anchor");
        reporter.PrintLabelledRatio("200 SpinRotator updates vs 200 empty Update behaviours, per frame", "BM_Spinners_Managed",
            "BM_EmptyDecorationUpdate_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
