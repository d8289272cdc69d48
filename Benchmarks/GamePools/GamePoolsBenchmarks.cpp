// The game's pools: a pooled item taken and given back against instantiating and destroying the
// same prefab; a sound started through the sound pool against a direct scheduled play of the
// same clip; and the frame updates of the timed pool and the effect table with nothing due
// (allocations per call) against two empty delegate calls. The audio output is the kit's
// non-real-time mixer.
#include <benchmark/benchmark.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/NrtAudio.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
constexpr int32_t kLoop = 1000;
constexpr int32_t kSounds = 100;
constexpr const char* kLoopsAssembly = "GamePools.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "GamePoolsBench", "GamePoolsLoops"), name, -1));
}

void RunManagedLoop(benchmark::State& state, const char* name, bool countAllocations = false)
{
    Kestu::Bench::RunManagedLoop(state, Loop(name), kLoop, countAllocations);
}

void BM_PoolGetRelease_Managed(benchmark::State& state) { RunManagedLoop(state, "PoolGetRelease", true); }
void BM_InstantiateDestroy_Anchor(benchmark::State& state) { RunManagedLoop(state, "InstantiateDestroy"); }

// Between runs (not timed) the mixer plays the sounds out and a frame gives their players back.
void RunSounds(benchmark::State& state, const char* name)
{
    const ManagedInt32Thunk loop = Loop(name);
    if (loop == nullptr)
    {
        state.SkipWithError("no such managed loop");
        return;
    }
    FMOD::System* system = GetAudioManagerPtr()->GetFMODSystem();
    void* exception = nullptr;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(loop(kSounds, &exception));
        state.PauseTiming();
        kits::fmod::MixBlocks(system, 2 * 48000 / 512);
        StepManagedFrames(1);
        state.ResumeTiming();
    }
    if (exception != nullptr)
        state.SkipWithError("the managed loop raised");
    state.SetItemsProcessed(state.iterations() * kSounds);
}

void BM_PlayAtDspTime_Managed(benchmark::State& state) { RunSounds(state, "PlayAtDspTime"); }
void BM_PlayScheduled_Anchor(benchmark::State& state) { RunSounds(state, "PlayScheduled"); }

void BM_UpdatesNothingDue_Managed(benchmark::State& state) { RunManagedLoop(state, "UpdatesWithNothingDue", true); }
void BM_EmptyUpdates_Anchor(benchmark::State& state) { RunManagedLoop(state, "EmptyUpdates", true); }

BENCHMARK(BM_PoolGetRelease_Managed);
BENCHMARK(BM_InstantiateDestroy_Anchor);
BENCHMARK(BM_PlayAtDspTime_Managed)->Iterations(200);
BENCHMARK(BM_PlayScheduled_Anchor)->Iterations(200);
BENCHMARK(BM_UpdatesNothingDue_Managed);
BENCHMARK(BM_EmptyUpdates_Anchor);

// A mono clip of 0.1 s at the output rate, from a WAV file of the process's folder.
int32_t MakeClip(const TemporaryFolder& folder)
{
    const std::vector<float> samples(4800, 0.25f);
    const std::string path = folder / "hit.wav";
    if (folder.Path().empty() || kits::fmod::WriteWav(path.c_str(), FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, samples.data(), samples.size()) != FMOD_OK)
        return 0;
    StreamedResource resource;
    resource.m_Source.assign(path.c_str());
    resource.m_Size = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, samples.data(), samples.size()).size();
    AudioClip* clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
    clip->SetName("hit");
    clip->SetFormat(48000, 1, 0.1f);
    clip->SetResource(resource);
    return clip->GetInstanceID();
}
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({"Game.Utilities.dll", "Game.dll", kLoopsAssembly}, nullptr))
        return 1;
    if (Kestu::Bench::StartNrtAudioManager() == nullptr)
        return 1;
    TemporaryFolder folder("kestu-bench-pools");
    const int32_t clip = MakeClip(folder);
    if (clip == 0 || !Kestu::Bench::PrepareManagedLoops(Loop("Prepare"), clip))
        return 1;
    StepManagedFrames(2);

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("ObjectPool.Get + Release vs Object.Instantiate + DestroyImmediate of the prefab", "BM_PoolGetRelease_Managed",
            "BM_InstantiateDestroy_Anchor");
        reporter.PrintLabelledRatio("SoundPool.PlayAtDspTime vs a direct AudioSource.PlayScheduled", "BM_PlayAtDspTime_Managed/iterations:200", "BM_PlayScheduled_Anchor/iterations:200");
        reporter.PrintLabelledRatio("TimedReturnPool.Update + KeyedObjectTable.Update, nothing due, vs two empty calls", "BM_UpdatesNothingDue_Managed",
            "BM_EmptyUpdates_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
