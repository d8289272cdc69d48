// The GUI's event dispatch: one queued MouseDown delivered to twenty OnGUI behaviours that ask
// 50 control IDs each (a layout pass and the event's own), against the same twenty methods
// called twice each by a plain C# loop; and control IDs found at the cursor of a 1,000-entry
// list (one behaviour, one OnGUI call per event), against Dictionary<int,int> lookups of the
// same hints.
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

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "IMGUIBench", "IMGUILoops"), name, -1));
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

BENCHMARK(BM_DispatchToTwentyBehaviours_Engine);
BENCHMARK(BM_DirectCalls_Anchor);
BENCHMARK(BM_ControlIDsAtTheCursor_Engine);
BENCHMARK(BM_DictionaryLookups_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({kLoopsAssembly}, nullptr))
        return 1;
    void* exception = nullptr;
    const ManagedInt32Thunk prepare = Loop("Prepare");
    if (prepare == nullptr || prepare(0, &exception) != 0 || exception != nullptr)
        return 1;

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("a MouseDown to 20 OnGUI behaviours of 50 IDs vs their 40 direct calls", "BM_DispatchToTwentyBehaviours_Engine",
            "BM_DirectCalls_Anchor");
        reporter.PrintLabelledRatio("1,000 control IDs at the cursor vs Dictionary<int,int> lookups", "BM_ControlIDsAtTheCursor_Engine",
            "BM_DictionaryLookups_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
