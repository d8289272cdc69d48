// The game's screens: the level transition's update while idle and while sliding (one frame each)
// and the tap button's idle update, against an empty Update behaviour called the same way; and
// 200 circular orbit movers and 200 spinners against 200 empty Update behaviours; with the managed
// allocations per call; and the debug settings screen's GUI passes on tab 0 and tab 2 against an
// empty OnGUI.
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Game/Tests/DefaultSkinHost.h"
#include "Modules/IMGUI/GUIManager.h"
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

constexpr int32_t kGuiPasses = 100;
bool s_HasDefaultSkin = false;

// kGuiPasses repaints of display 0 (a Layout and a Repaint pass each) with one GUI behaviour on.
void RunGuiPasses(benchmark::State& state, int32_t which)
{
    void* exception = nullptr;
    const ManagedInt32Thunk use = Loop("UseGUI", "DebugScreenLoops");
    if (!s_HasDefaultSkin || use == nullptr || use(which, &exception) != 0 || exception != nullptr)
    {
        state.SkipWithError("the GUI behaviour could not be set up");
        return;
    }
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kGuiPasses; ++i)
            RepaintDisplayHook(0);
    }
}

void BM_DebugScreenTab0_Managed(benchmark::State& state) { RunGuiPasses(state, 0); }
void BM_DebugScreenTab2_Managed(benchmark::State& state) { RunGuiPasses(state, 2); }
void BM_EmptyOnGUI_Anchor(benchmark::State& state) { RunGuiPasses(state, -1); }

BENCHMARK(BM_IdleTransitionUpdate_Managed);
BENCHMARK(BM_SlidingTransitionUpdate_Managed);
BENCHMARK(BM_IdleTapButtonUpdate_Managed);
BENCHMARK(BM_EmptyUpdate_Anchor);
BENCHMARK(BM_OrbitMovers_Managed);
BENCHMARK(BM_Spinners_Managed);
BENCHMARK(BM_EmptyUpdates_Anchor);
BENCHMARK(BM_DebugScreenTab0_Managed);
BENCHMARK(BM_DebugScreenTab2_Managed);
BENCHMARK(BM_EmptyOnGUI_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({"Game.Utilities.dll", "Platform.dll", "KestuEngine.UI.dll", "FPSCounter.dll", "Game.dll", kLoopsAssembly}, nullptr))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(Loop("Prepare")) || !Kestu::Bench::PrepareManagedLoops(DecorationLoop("Prepare")))
        return 1;
    StepManagedFrames(1);
    s_HasDefaultSkin = UseBuiltDefaultSkin(KESTU_CONTENT_BUILD_TOOL);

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
        reporter.PrintLabelledRatio("DebugSettingsMenu.OnGUI on tab 0 vs an empty OnGUI, per repaint", "BM_DebugScreenTab0_Managed", "BM_EmptyOnGUI_Anchor");
        reporter.PrintLabelledRatio("DebugSettingsMenu.OnGUI on tab 2 vs an empty OnGUI, per repaint", "BM_DebugScreenTab2_Managed", "BM_EmptyOnGUI_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
