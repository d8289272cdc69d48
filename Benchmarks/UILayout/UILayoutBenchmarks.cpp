// Canvas layout: a rebuild of a 201-element nested layout (a vertical group of 20 horizontal rows
// of 9 layout elements) against plain C# arithmetic placing the same rectangles; and the outline
// effect over 1,000 quads against a List<UIVertex> loop making the same five copies; and the layout
// of a 100-child grid and of a 100-child horizontal group against setting the same 100 rect
// transforms directly; and the selectable's navigation search over 200 selectables against the
// same 200 scores over an array of centres.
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

ManagedInt32Thunk NavigationLoop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "UILayoutBench", "NavigationLoops"), name, -1));
}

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

BENCHMARK(BM_NestedLayoutRebuild_Engine);
BENCHMARK(BM_NestedLayoutArithmetic_Anchor);
BENCHMARK(BM_OutlineThousandQuads_Engine);
BENCHMARK(BM_VertexListCopies_Anchor);
BENCHMARK(BM_GridOfHundred_Engine);
BENCHMARK(BM_RowOfHundred_Engine);
BENCHMARK(BM_HundredRectsSet_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({kLoopsAssembly}, nullptr))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(Loop("Prepare")))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(NavigationLoop("Prepare")))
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
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
