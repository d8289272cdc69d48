// Canvas layout: a rebuild of a 201-element nested layout (a vertical group of 20 horizontal rows
// of 9 layout elements) against plain C# arithmetic placing the same rectangles; and the outline
// effect over 1,000 quads against a List<UIVertex> loop making the same five copies; and the layout
// of a 100-child grid and of a 100-child horizontal group against setting the same 100 rect
// transforms directly; and the selectable's navigation search over 200 selectables against the
// same 200 scores over an array of centres; and a scroll view's frame gliding under inertia against
// the closed-form decay and move setting the same content position; and opening a dropdown of 50
// options against instantiating its 50 item copies alone.
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kLoop = 10;
constexpr const char* kLoopsAssembly = "UILayout.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "UILayoutBench", "LayoutLoops"), name, -1));
}

ManagedInt32Thunk ScrollLoop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "UILayoutBench", "ScrollLoops"), name, -1));
}

ManagedInt32Thunk NavigationLoop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "UILayoutBench", "NavigationLoops"), name, -1));
}

ManagedInt32Thunk DropdownLoop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "UILayoutBench", "DropdownLoops"), name, -1));
}

// One call opens the list of 50 items (and destroys it at once).
void BM_DropdownShowFifty_Engine(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, DropdownLoop("ShowFifty"), 1, true); }
void BM_FiftyItemCopies_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, DropdownLoop("InstantiateFiftyItems"), 1); }
BENCHMARK(BM_DropdownShowFifty_Engine);
BENCHMARK(BM_FiftyItemCopies_Anchor);

// One call is one search over the 200 candidates.
void BM_FindSelectableInDirection_Engine(benchmark::State& state)
{
    Kestu::Bench::RunManagedLoop(state, NavigationLoop("FindInDirection"), kLoop, true);
}
void BM_DirectionScores_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, NavigationLoop("PlainScores"), kLoop); }
BENCHMARK(BM_FindSelectableInDirection_Engine);
BENCHMARK(BM_DirectionScores_Anchor);

void BM_NestedLayoutRebuild_Engine(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("RebuildNested"), kLoop, true); }
void BM_NestedLayoutArithmetic_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("PlaceByArithmetic"), kLoop); }
void BM_OutlineThousandQuads_Engine(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("OutlineQuads"), kLoop, true); }
void BM_VertexListCopies_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("CopyVertexList"), kLoop); }

void BM_GridOfHundred_Engine(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("RebuildGrid"), kLoop, true); }
void BM_RowOfHundred_Engine(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("RebuildRow"), kLoop, true); }
void BM_HundredRectsSet_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("SetRectsDirectly"), kLoop); }

void BM_ScrollGlide_Engine(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, ScrollLoop("GlideFrames"), kLoop, true); }
void BM_ScrollGlideClosedForm_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, ScrollLoop("ClosedFormFrames"), kLoop); }

BENCHMARK(BM_NestedLayoutRebuild_Engine);
BENCHMARK(BM_NestedLayoutArithmetic_Anchor);
BENCHMARK(BM_OutlineThousandQuads_Engine);
BENCHMARK(BM_VertexListCopies_Anchor);
BENCHMARK(BM_GridOfHundred_Engine);
BENCHMARK(BM_RowOfHundred_Engine);
BENCHMARK(BM_HundredRectsSet_Anchor);
BENCHMARK(BM_ScrollGlide_Engine);
BENCHMARK(BM_ScrollGlideClosedForm_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({kLoopsAssembly}, nullptr))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(Loop("Prepare")))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(NavigationLoop("Prepare")))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(DropdownLoop("Prepare")))
        return 1;
    // The scroll view's frames use the frame time of one host frame.
    StepManagedFrames(1);
    if (!Kestu::Bench::PrepareManagedLoops(ScrollLoop("Prepare")))
        return 1;
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("a 201-element nested layout rebuild vs plain C# arithmetic", "BM_NestedLayoutRebuild_Engine",
            "BM_NestedLayoutArithmetic_Anchor");
        reporter.PrintLabelledRatio("Outline.ModifyMesh of 1,000 quads vs a List<UIVertex> copy loop", "BM_OutlineThousandQuads_Engine",
            "BM_VertexListCopies_Anchor");
        reporter.PrintLabelledRatio("a 100-child grid layout vs setting the 100 rect transforms", "BM_GridOfHundred_Engine", "BM_HundredRectsSet_Anchor");
        reporter.PrintLabelledRatio("a 100-child horizontal layout vs setting the 100 rect transforms", "BM_RowOfHundred_Engine",
            "BM_HundredRectsSet_Anchor");
        reporter.PrintLabelledRatio("FindSelectableInDirection over 200 selectables vs their 200 scores over an array",
            "BM_FindSelectableInDirection_Engine", "BM_DirectionScores_Anchor");
        reporter.PrintLabelledRatio("ScrollRect.LateUpdate gliding under inertia vs the closed-form decay and move", "BM_ScrollGlide_Engine",
            "BM_ScrollGlideClosedForm_Anchor");
        reporter.PrintLabelledRatio("Dropdown.Show of 50 options vs instantiating its 50 item copies", "BM_DropdownShowFifty_Engine",
            "BM_FiftyItemCopies_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
