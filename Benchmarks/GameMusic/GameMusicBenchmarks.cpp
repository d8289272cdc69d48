// The music director's frame step (a grid-point check on the bar grid of 4 divisions at 120 bpm,
// the game clock a millisecond on per call) from C#, without subscribers and with one phase
// subscriber, against the same grid arithmetic and phase in C++. The level manager's evaluation
// of a newly active scene ("Level3": the level pattern's match and the number's parse) against
// the same match and parse with std::regex, and engine frames with the manager awake against the
// same frames with it asleep; both count the managed bytes allocated.
#include <benchmark/benchmark.h>
#include <cmath>
#include <regex>
#include <string>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kLoop = 1000;
constexpr const char* kLoopsAssembly = "GameMusic.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "GameMusicBench", "GameMusicLoops"), name, -1));
}

// The director's state and step as the C# side keeps them.
struct Grid
{
    double time = 10.0;
    double last = 10.0;
    double next = 10.5;
    double sink = 0.0;
};

void Step(Grid& grid, double spacing, bool phase)
{
    grid.time += 0.001;
    if (grid.time >= grid.next)
    {
        grid.last = grid.next;
        grid.next = (std::floor(grid.time / spacing) + 1.0) * spacing;
    }
    if (phase)
    {
        const float from = float(grid.last), to = float(grid.next), t = float(grid.time);
        float value = from == to ? 0.0f : (t - from) / (to - from);
        value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        grid.sink += value;
    }
}

void RunAnchor(benchmark::State& state, bool phase)
{
    Grid grid;
    // Opaque to the compiler, as the clock's cached bar length is to the C# side.
    double spacing = 2.0 * 0.25;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(spacing);
        for (int32_t i = 0; i < kLoop; ++i)
            Step(grid, spacing, phase);
        benchmark::DoNotOptimize(grid);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_UpdateWithoutSubscribers_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("UpdateWithoutSubscribers"), kLoop, true); }
void BM_UpdateWithoutSubscribers_Anchor(benchmark::State& state) { RunAnchor(state, false); }
void BM_UpdateWithOneSubscriber_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("UpdateWithOneSubscriber"), kLoop, true); }
void BM_UpdateWithOneSubscriber_Anchor(benchmark::State& state) { RunAnchor(state, true); }

// The managed bytes each call or frame allocated while the run went.
struct AllocatedBytes
{
    int64_t before = ManagedAllocatedBytes();
    void Report(benchmark::State& state, int64_t items, const char* counter) const
    {
        state.counters[counter] = double(ManagedAllocatedBytes() - before) / double(items);
    }
};

void BM_SceneChange_Managed(benchmark::State& state)
{
    const AllocatedBytes bytes;
    Kestu::Bench::RunManagedLoop(state, Loop("SceneChange"), kLoop, true);
    bytes.Report(state, state.iterations() * kLoop, "bytes/call");
}

// The level manager's own pattern text.
void BM_SceneChange_Anchor(benchmark::State& state)
{
    const std::regex pattern("(?:^|/)Level([0-9]+)(?:\\.scene)?$");
    std::string name = "Level3";
    int64_t sum = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(name);
        for (int32_t i = 0; i < kLoop; ++i)
        {
            std::smatch match;
            sum += std::regex_search(name, match, pattern) ? std::stoi(match[1].str()) : -1;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void RunFrames(benchmark::State& state, int32_t levelsAwake)
{
    void* exception = nullptr;
    Loop("EnableLevels")(levelsAwake, &exception);
    StepManagedFrames(2);
    const AllocatedBytes bytes;
    for (auto _ : state)
        StepManagedFrames(1);
    bytes.Report(state, state.iterations(), "bytes/frame");
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameWithoutSceneChange_Managed(benchmark::State& state) { RunFrames(state, 1); }
void BM_FrameWithoutSceneChange_Anchor(benchmark::State& state) { RunFrames(state, 0); }

BENCHMARK(BM_UpdateWithoutSubscribers_Managed);
BENCHMARK(BM_UpdateWithoutSubscribers_Anchor);
BENCHMARK(BM_UpdateWithOneSubscriber_Managed);
BENCHMARK(BM_UpdateWithOneSubscriber_Anchor);
BENCHMARK(BM_SceneChange_Managed);
BENCHMARK(BM_SceneChange_Anchor);
BENCHMARK(BM_FrameWithoutSceneChange_Managed);
BENCHMARK(BM_FrameWithoutSceneChange_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({kLoopsAssembly}, nullptr))
        return 1;
    void* exception = nullptr;
    const ManagedInt32Thunk prepare = Loop("Prepare");
    if (prepare == nullptr || (prepare(0, &exception), exception != nullptr))
        return 1;
    StepManagedFrames(2);
    Scene* level = GetRuntimeSceneManager().CreateEmptyScene();
    const ManagedInt32Thunk prepareLevels = Loop("PrepareLevels");
    if (level == nullptr || (level->SetName("Level3"), prepareLevels == nullptr) || prepareLevels(0, &exception) != 0 || exception != nullptr)
        return 1;
    StepManagedFrames(2);

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("MusicDirector.Update without subscribers vs the same grid step in C++", "BM_UpdateWithoutSubscribers_Managed",
            "BM_UpdateWithoutSubscribers_Anchor");
        reporter.PrintLabelledRatio("MusicDirector.Update with one phase subscriber vs the same step and phase in C++", "BM_UpdateWithOneSubscriber_Managed",
            "BM_UpdateWithOneSubscriber_Anchor");
        reporter.PrintLabelledRatio("LevelManager.OnActiveSceneChanged on a scene change vs std::regex_search of its pattern and the number's parse",
            "BM_SceneChange_Managed", "BM_SceneChange_Anchor");
        reporter.PrintLabelledRatio("An engine frame with the LevelManager awake vs the same frame with it asleep", "BM_FrameWithoutSceneChange_Managed",
            "BM_FrameWithoutSceneChange_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
