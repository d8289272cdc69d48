// The game's transform constraints and rising figure: 200 grid snappers that did not move, their
// late update (the moved-flag test only) against 200 empty LateUpdate behaviours called the same
// way; and the rising figure's update while idle, with its managed allocations per call.
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kFrames = 100;
constexpr const char* kLoopsAssembly = "GameReactions.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "GameReactionsBench", "GameReactionsLoops"), name, -1));
}

void BM_UnmovedSnappers_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("SnapperFrames"), kFrames, true); }
void BM_EmptyLateUpdate_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("EmptyFrames"), kFrames, true); }
void BM_IdleFigureUpdate_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("FigureFrames"), kFrames, true); }

BENCHMARK(BM_UnmovedSnappers_Managed);
BENCHMARK(BM_EmptyLateUpdate_Anchor);
BENCHMARK(BM_IdleFigureUpdate_Managed);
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
        reporter.PrintLabelledRatio("200 unmoved GridSnapper late updates vs 200 empty LateUpdate behaviours, per frame", "BM_UnmovedSnappers_Managed",
            "BM_EmptyLateUpdate_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
