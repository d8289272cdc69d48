// The audio manager's per-frame costs, each against an anchor in the same run:
// - BM_GetDSPTime: the script clock (two kit calls and a division), against BM_AtomicLoad, a
//   relaxed load of a 64-bit atomic; scripts read the clock every frame.
// - BM_AudioManagerUpdate_Empty: the per-frame update with no sources, mixers or listeners, the
//   kit's clock held still so no block is mixed, against BM_EmptyLoopCallback, one call of an
//   empty player-loop callback through its slot.
// - BM_ReloadFMOD: closing and starting the kit system again (informational).
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>

#include <atomic>
#include <cstdlib>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
AudioManager* s_Manager = nullptr;

void BM_GetDSPTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Manager->GetDSPTime());
}
BENCHMARK(BM_GetDSPTime);

std::atomic<uint64_t> s_Clock{1024};
void BM_AtomicLoad(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Clock.load(std::memory_order_relaxed));
}
BENCHMARK(BM_AtomicLoad);

void BM_AudioManagerUpdate_Empty(benchmark::State& state)
{
    for (auto _ : state)
        s_Manager->Update();
}
BENCHMARK(BM_AudioManagerUpdate_Empty);

uint64_t s_EmptyCalls = 0;
void EmptyLoopCallback() { benchmark::DoNotOptimize(++s_EmptyCalls); }
void (*volatile s_LoopSlot)() = &EmptyLoopCallback;
void BM_EmptyLoopCallback(benchmark::State& state)
{
    for (auto _ : state)
        s_LoopSlot();
}
BENCHMARK(BM_EmptyLoopCallback);

void BM_ReloadFMOD(benchmark::State& state)
{
    for (auto _ : state)
        s_Manager->ReloadFMOD();
}
BENCHMARK(BM_ReloadFMOD);

double FrozenClock(void*)
{
    return 0.0;
}

const TestModules kAudioBenchModules = {.modules = {"Audio"}};
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kAudioBenchModules);
    setenv("KESTU_FMOD_OUTPUT", "nosound_nrt", 1);
    s_Manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    s_Manager->PostLoad(0);
    if (s_Manager->GetFMODSystem() == nullptr)
        return 1;
    kits::fmod::SetTimeSource(s_Manager->GetFMODSystem(), &FrozenClock, nullptr);
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_GetDSPTime", "BM_AtomicLoad");
        reporter.PrintRatio("BM_AudioManagerUpdate_Empty", "BM_EmptyLoopCallback");
        printf("BM_ReloadFMOD: %.1f us per close and start (informational)\n", reporter.Time("BM_ReloadFMOD") / 1000.0);
    });
    DestroySingleObject(s_Manager);
    return Kestu::Bench::FinishBenchmarks();
}
