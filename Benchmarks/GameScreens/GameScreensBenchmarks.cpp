// The game's screens: the level transition's update while idle and while sliding (one frame each)
// and the tap button's idle update, against an empty Update behaviour called the same way; and
// 200 circular orbit movers and 200 spinners against 200 empty Update behaviours; with the managed
// allocations per call.
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kFrames = 1000;
constexpr const char* kLoopsAssembly = "GameScreens.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name, const char* loops = "GameScreensLoops")
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "GameScreensBench", loops), name, -1));
}

constexpr int32_t kDecorationFrames = 100;

ManagedInt32Thunk DecorationLoop(const char* name)
{
    return Loop(name, "DecorationLoops");
}

void BM_IdleTransitionUpdate_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("IdleTransitionFrames"), kFrames, true); }
void BM_SlidingTransitionUpdate_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("SlidingTransitionFrames"), kFrames, true); }
void BM_IdleTapButtonUpdate_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("IdleButtonFrames"), kFrames, true); }
void BM_EmptyUpdate_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("EmptyFrames"), kFrames, true); }

void BM_OrbitMovers_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, DecorationLoop("OrbitFrames"), kDecorationFrames, true); }
void BM_Spinners_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, DecorationLoop("SpinFrames"), kDecorationFrames, true); }
void BM_EmptyUpdates_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, DecorationLoop("EmptyFrames"), kDecorationFrames, true); }

BENCHMARK(BM_IdleTransitionUpdate_Managed);
BENCHMARK(BM_SlidingTransitionUpdate_Managed);
BENCHMARK(BM_IdleTapButtonUpdate_Managed);
BENCHMARK(BM_EmptyUpdate_Anchor);
BENCHMARK(BM_OrbitMovers_Managed);
BENCHMARK(BM_Spinners_Managed);
BENCHMARK(BM_EmptyUpdates_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({"Game.Utilities.dll", "Platform.dll", "KestuEngine.UI.dll", "Game.dll", kLoopsAssembly}, nullptr))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(Loop("Prepare")) || !Kestu::Bench::PrepareManagedLoops(DecorationLoop("Prepare")))
        return 1;
    StepManagedFrames(1);

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("LevelTransition.Update idle vs an empty Update, per frame", "BM_IdleTransitionUpdate_Managed", "BM_EmptyUpdate_Anchor");
        reporter.PrintLabelledRatio("LevelTransition.Update sliding vs an empty Update, per frame", "BM_SlidingTransitionUpdate_Managed",
            "BM_EmptyUpdate_Anchor");
        reporter.PrintLabelledRatio("TapButton.Update idle vs an empty Update, per frame", "BM_IdleTapButtonUpdate_Managed", "BM_EmptyUpdate_Anchor");
        reporter.PrintLabelledRatio("200 circular OrbitMover updates vs 200 empty Update behaviours, per frame", "BM_OrbitMovers_Managed",
            "BM_EmptyUpdates_Anchor");
        reporter.PrintLabelledRatio("200 SpinRotator updates vs 200 empty Update behaviours, per frame", "BM_Spinners_Managed", "BM_EmptyUpdates_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
