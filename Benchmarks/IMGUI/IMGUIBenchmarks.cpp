// The GUI's event dispatch: one queued MouseDown delivered to twenty OnGUI behaviours that ask
// 50 control IDs each (a layout pass and the event's own), against the same twenty methods
// called twice each by a plain C# loop; and control IDs found at the cursor of a 1,000-entry
// list (one behaviour, one OnGUI call per event), against Dictionary<int,int> lookups of the
// same hints. The automatic layout: a display's Layout and Repaint passes over a screen of 100
// laid-out rectangles, against the same rectangles computed by a plain C# loop; and the width
// measure of a three-level tree of groups, against a direct sum of its widths and margins.
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kLoop = 100;
constexpr int32_t kLongList = 1000;
constexpr const char* kLoopsAssembly = "IMGUI.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name, const char* className = "IMGUILoops")
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "IMGUIBench", className), name, -1));
}

ManagedInt32Thunk LayoutLoop(const char* name)
{
    return Loop(name, "LayoutLoops");
}

bool CallLoop(ManagedInt32Thunk loop, int32_t argument)
{
    void* exception = nullptr;
    return loop != nullptr && loop(argument, &exception) == 0 && exception == nullptr;
}

bool Select(int32_t which)
{
    const ManagedInt32Thunk select = Loop("Select");
    void* exception = nullptr;
    return select != nullptr && select(which, &exception) == 0 && exception == nullptr;
}

// kLoop MouseDown events, each queued, dispatched and cleared as a frame does.
void DispatchMouseDowns(benchmark::State& state, int32_t which, int64_t itemsPerDispatch)
{
    if (!Select(which))
    {
        state.SkipWithError("the behaviours could not be selected");
        return;
    }
    InputEvent press;
    press.type = InputEvent::kMouseDown;
    press.mousePosition = Vector2f(10.0f, 10.0f);
    GUIEventManager& queue = GetGUIEventManager();
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kLoop; ++i)
        {
            queue.QueueEvent(press);
            IMGUISendQueuedEvents();
            queue.Clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop * itemsPerDispatch);
}

void BM_DispatchToTwentyBehaviours_Engine(benchmark::State& state) { DispatchMouseDowns(state, 0, 1); }
void BM_DirectCalls_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("DirectCalls"), kLoop); }

void BM_ControlIDsAtTheCursor_Engine(benchmark::State& state) { DispatchMouseDowns(state, 1, kLongList); }
void BM_DictionaryLookups_Anchor(benchmark::State& state)
{
    Kestu::Bench::RunManagedLoop(state, Loop("DictionaryLookups"), kLoop);
    state.SetItemsProcessed(state.iterations() * kLoop * kLongList);
}

// kLoop repaints of display 0, each a Layout and a Repaint pass of the layout screen alone.
void BM_LayoutScreenPasses_Engine(benchmark::State& state)
{
    if (!Select(2) || !CallLoop(LayoutLoop("Enable"), 1))
    {
        state.SkipWithError("the layout screen could not be selected");
        return;
    }
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kLoop; ++i)
            RepaintDisplayHook(0);
    }
    CallLoop(LayoutLoop("Enable"), 0);
    state.SetItemsProcessed(state.iterations() * kLoop * 100);
}

void BM_PlainRects_Anchor(benchmark::State& state)
{
    Kestu::Bench::RunManagedLoop(state, LayoutLoop("PlainRects"), kLoop);
    state.SetItemsProcessed(state.iterations() * kLoop * 100);
}

void BM_MeasureTreeWidth_Engine(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, LayoutLoop("MeasureTree"), kLoop); }
void BM_DirectWidthSum_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, LayoutLoop("DirectSum"), kLoop); }

BENCHMARK(BM_DispatchToTwentyBehaviours_Engine);
BENCHMARK(BM_DirectCalls_Anchor);
BENCHMARK(BM_ControlIDsAtTheCursor_Engine);
BENCHMARK(BM_DictionaryLookups_Anchor);
BENCHMARK(BM_LayoutScreenPasses_Engine);
BENCHMARK(BM_PlainRects_Anchor);
BENCHMARK(BM_MeasureTreeWidth_Engine);
BENCHMARK(BM_DirectWidthSum_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({kLoopsAssembly}, nullptr))
        return 1;
    void* exception = nullptr;
    const ManagedInt32Thunk prepare = Loop("Prepare");
    if (prepare == nullptr || prepare(0, &exception) != 0 || exception != nullptr || !CallLoop(LayoutLoop("Prepare"), 0))
        return 1;

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("a MouseDown to 20 OnGUI behaviours of 50 IDs vs their 40 direct calls", "BM_DispatchToTwentyBehaviours_Engine",
            "BM_DirectCalls_Anchor");
        reporter.PrintLabelledRatio("1,000 control IDs at the cursor vs Dictionary<int,int> lookups", "BM_ControlIDsAtTheCursor_Engine",
            "BM_DictionaryLookups_Anchor");
        reporter.PrintLabelledRatio("a Layout and Repaint pass of 100 laid-out rects vs the same rects by a plain loop", "BM_LayoutScreenPasses_Engine",
            "BM_PlainRects_Anchor");
        reporter.PrintLabelledRatio("the width measure of a 3-level tree of 64 leaves vs a direct sum", "BM_MeasureTreeWidth_Engine",
            "BM_DirectWidthSum_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
