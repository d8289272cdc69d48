// The automatic layout: a display's Layout and Repaint passes over a screen of 100 laid-out
// rectangles (one OnGUI behaviour, ten rows of ten), against the same rectangles computed by a
// plain C# loop; and the width measure of a three-level tree of groups (64 leaves), against a
// direct sum of its widths and margins.
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kLoop = 100;
constexpr int32_t kScreenRects = 100;
constexpr const char* kLoopsAssembly = "IMGUILayout.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "IMGUILayoutBench", "LayoutLoops"), name, -1));
}

bool CallLoop(const char* name, int32_t argument)
{
    const ManagedInt32Thunk loop = Loop(name);
    void* exception = nullptr;
    return loop != nullptr && loop(argument, &exception) == 0 && exception == nullptr;
}

// kLoop repaints of display 0, each a Layout and a Repaint pass of the layout screen.
void BM_LayoutScreenPasses_Engine(benchmark::State& state)
{
    if (!CallLoop("Enable", 1))
    {
        state.SkipWithError("the layout screen could not be enabled");
        return;
    }
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kLoop; ++i)
            RepaintDisplayHook(0);
    }
    CallLoop("Enable", 0);
    state.SetItemsProcessed(state.iterations() * kLoop * kScreenRects);
}

void BM_PlainRects_Anchor(benchmark::State& state)
{
    Kestu::Bench::RunManagedLoop(state, Loop("PlainRects"), kLoop);
    state.SetItemsProcessed(state.iterations() * kLoop * kScreenRects);
}

void BM_MeasureTreeWidth_Engine(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("MeasureTree"), kLoop); }
void BM_DirectWidthSum_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("DirectSum"), kLoop); }

BENCHMARK(BM_LayoutScreenPasses_Engine);
BENCHMARK(BM_PlainRects_Anchor);
BENCHMARK(BM_MeasureTreeWidth_Engine);
BENCHMARK(BM_DirectWidthSum_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({kLoopsAssembly}, nullptr) || !CallLoop("Prepare", 0))
        return 1;
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("a Layout and Repaint pass of 100 laid-out rects vs the same rects by a plain loop", "BM_LayoutScreenPasses_Engine",
            "BM_PlainRects_Anchor");
        reporter.PrintLabelledRatio("the width measure of a 3-level tree of 64 leaves vs a direct sum", "BM_MeasureTreeWidth_Engine",
            "BM_DirectWidthSum_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
