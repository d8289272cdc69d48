// The game's screens: the level transition's update while idle and while sliding (one frame each)
// and the tap button's idle update, against an empty Update behaviour called the same way, with
// the managed allocations per call.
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

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "GameScreensBench", "GameScreensLoops"), name, -1));
}

void BM_IdleTransitionUpdate_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("IdleTransitionFrames"), kFrames, true); }
void BM_SlidingTransitionUpdate_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("SlidingTransitionFrames"), kFrames, true); }
void BM_IdleTapButtonUpdate_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("IdleButtonFrames"), kFrames, true); }
void BM_EmptyUpdate_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("EmptyFrames"), kFrames, true); }

BENCHMARK(BM_IdleTransitionUpdate_Managed);
BENCHMARK(BM_SlidingTransitionUpdate_Managed);
BENCHMARK(BM_IdleTapButtonUpdate_Managed);
BENCHMARK(BM_EmptyUpdate_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({"Game.Utilities.dll", "Platform.dll", "KestuEngine.UI.dll", "Game.dll", kLoopsAssembly}, nullptr))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(Loop("Prepare")))
        return 1;
    StepManagedFrames(1);

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("LevelTransition.Update idle vs an empty Update, per frame", "BM_IdleTransitionUpdate_Managed", "BM_EmptyUpdate_Anchor");
        reporter.PrintLabelledRatio("LevelTransition.Update sliding vs an empty Update, per frame", "BM_SlidingTransitionUpdate_Managed",
            "BM_EmptyUpdate_Anchor");
        reporter.PrintLabelledRatio("TapButton.Update idle vs an empty Update, per frame", "BM_IdleTapButtonUpdate_Managed", "BM_EmptyUpdate_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
