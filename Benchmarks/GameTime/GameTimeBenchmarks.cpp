// The game's clocks: a bar query of the beat clock from C# against the same arithmetic in C++;
// the game clock's per-frame time update (two clock reads through internal calls) against
// native reads of the same two clocks; and the audio clock's internal call against a direct
// native read of the mixer clock. The audio output is the kit's non-real-time mixer.
#include <benchmark/benchmark.h>
#include <kits/fmod/fmod.h>
#include <cmath>
#include <cstdlib>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/NrtAudio.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kLoop = 1000;
constexpr const char* kLoopsAssembly = "GameTime.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "GameTimeBench", "GameTimeLoops"), name, -1));
}

void RunManagedLoop(benchmark::State& state, const char* name)
{
    Kestu::Bench::RunManagedLoop(state, Loop(name), kLoop);
}

// The beat clock's grid step as the C# side computes it.
double NextBar(double t, double bar)
{
    return (std::floor(t / bar) + 1.0) * bar;
}

void BM_NextBar_Managed(benchmark::State& state) { RunManagedLoop(state, "NextBar"); }
void BM_NextBar_Anchor(benchmark::State& state)
{
    // Opaque to the compiler, as the clock's cached length is to the C# side.
    double bar = double(uint32_t(4 * 60)) / double(120.0f);
    for (auto _ : state)
    {
        double t = 0.37;
        benchmark::DoNotOptimize(t);
        for (int32_t i = 0; i < kLoop; ++i)
        {
            benchmark::DoNotOptimize(bar);
            t = NextBar(t, bar) - 1.63;
        }
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_GameClockUpdate_Managed(benchmark::State& state) { RunManagedLoop(state, "Update"); }
void BM_GameClockUpdate_Anchor(benchmark::State& state)
{
    const AudioManager& audio = *GetAudioManagerPtr();
    const TimeManager& time = GetTimeManager();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int32_t i = 0; i < kLoop; ++i)
            sum += audio.GetDSPTime() - double(float(time.GetCurTime()));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_DspTime_Managed(benchmark::State& state) { RunManagedLoop(state, "DspTime"); }
void BM_DspTime_Anchor(benchmark::State& state)
{
    const AudioManager& audio = *GetAudioManagerPtr();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int32_t i = 0; i < kLoop; ++i)
        {
            benchmark::ClobberMemory();
            sum += audio.GetDSPTime();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

BENCHMARK(BM_NextBar_Managed);
BENCHMARK(BM_NextBar_Anchor);
BENCHMARK(BM_GameClockUpdate_Managed);
BENCHMARK(BM_GameClockUpdate_Anchor);
BENCHMARK(BM_DspTime_Managed);
BENCHMARK(BM_DspTime_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({kLoopsAssembly}, nullptr))
        return 1;
    if (Kestu::Bench::StartNrtAudioManager() == nullptr)
        return 1;
    void* exception = nullptr;
    const ManagedInt32Thunk prepare = Loop("Prepare");
    if (prepare == nullptr || (prepare(0, &exception), exception != nullptr))
        return 1;
    StepManagedFrames(2);

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("BeatClock.NextBar, C# vs the same arithmetic in C++", "BM_NextBar_Managed", "BM_NextBar_Anchor");
        reporter.PrintLabelledRatio("GameClock.UpdateTime vs native reads of both clocks", "BM_GameClockUpdate_Managed", "BM_GameClockUpdate_Anchor");
        reporter.PrintLabelledRatio("AudioSettings.dspTime internal call vs a direct native read", "BM_DspTime_Managed", "BM_DspTime_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
