// The mixer's per-frame and per-block costs, each against an anchor in the same run:
// - BM_MixerUpdate/params:{64,512}: one frame of a runtime in the middle of a long snapshot
//   transition (every value changes, so every one is pushed to the kit: 4 group volumes and
//   pitches, the rest kit lowpass cutoffs), against BM_PlainLerp, a float lerp over as many values.
// - BM_FaderBlock: one 1024-frame stereo block of a fader ramping its gain, against
//   BM_PlainMultiply, the same block multiplied by one gain.
// - BM_FastDbToGain: 1024 decibel levels to gains, against BM_StdPowDbToGain, std::pow(10, x/20).
// Run by kestu_bench_audio on its manager (the kit clock held still); the ratios are printed
// by PrintAudioMixerRatios.
#include <benchmark/benchmark.h>
#include <kits/fmod/fmod.h>

#include <cmath>
#include <vector>

#include "Benchmarks/Audio/AudioSourceBenchmarks.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioMixerConstantBuilder.h"
#include "Runtime/Animation/Sorvel/Memory.h"

namespace
{
using namespace audiomixer;

// Four groups (volumes 0-3, pitches 4-7) and one lowpass per further parameter; snapshot 1
// differs from snapshot 0 in every value.
mixertest::MixerLayout LayoutWithParameters(uint32_t parameters)
{
    mixertest::MixerLayout layout;
    layout.groups = {{"Master", -1, 0, 4}, {"A", 0, 1, 5}, {"B", 0, 2, 6}, {"C", 1, 3, 7}};
    std::vector<float> from(parameters), to(parameters);
    for (uint32_t p = 0; p < parameters; ++p)
    {
        const bool pitch = p >= 4 && p < 8;
        from[p] = pitch ? 1.0f : p < 4 ? -20.0f : 200.0f;
        to[p] = pitch ? 1.5f : p < 4 ? 0.0f : 8000.0f;
        if (p >= 8)
            layout.effects.push_back({FMOD_DSP_TYPE_LOWPASS, p % 4, mixertest::kNoIndex, mixertest::kNoIndex, false, {p}});
    }
    layout.snapshots = {{"From", from}, {"To", to}};
    return layout;
}

void BM_MixerUpdate(benchmark::State& state)
{
    const uint32_t parameters = uint32_t(state.range(0));
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Audio);
    AudioMixerConstant* constant = mixertest::BuildConstant(LayoutWithParameters(parameters), allocator);
    AudioMixerRuntime* runtime = AudioMixerRuntime::Create(*constant, GetAudioManagerPtr()->GetFMODSystem(), 0, false);
    // A transition of 1000 frames, turned round at its end: every frame changes every value.
    int32_t target = 0;
    uint32_t frame = 0;
    for (auto _ : state)
    {
        if (frame++ % 1000 == 0)
        {
            target = 1 - target;
            runtime->TransitionToSnapshot(target, 1000.0f);
        }
        runtime->Update(1.0f, 0.0f);
        benchmark::DoNotOptimize(runtime->GetCurrentValue(parameters - 1));
    }
    AudioMixerRuntime::Destroy(runtime);
    AudioMixerConstant::Free(constant, allocator);
}
BENCHMARK(BM_MixerUpdate)->ArgName("params")->Arg(64)->Arg(512);

void BM_PlainLerp(benchmark::State& state)
{
    const size_t parameters = size_t(state.range(0));
    std::vector<float> from(parameters, -20.0f), to(parameters, 0.0f), current(parameters);
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1e-9f;
        for (size_t p = 0; p < parameters; ++p)
            current[p] = from[p] + t * (to[p] - from[p]);
        benchmark::DoNotOptimize(current.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLerp)->ArgName("params")->Arg(64)->Arg(512);

constexpr uint32_t kFrames = 1024;
constexpr int32_t kChannels = 2;

void BM_FaderBlock(benchmark::State& state)
{
    std::vector<float> in(kFrames * kChannels, 0.25f), out(in.size());
    AudioMixerFaderState fader;
    fader.PutInUse(48000.0f);
    fader.flags = kFaderApplyGain;
    bool up = false;
    for (auto _ : state)
    {
        fader.targetGain = up ? 0.9f : 0.5f;
        up = !up;
        fader.Process(in.data(), out.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FaderBlock);

void BM_PlainMultiply(benchmark::State& state)
{
    std::vector<float> in(kFrames * kChannels, 0.25f), out(in.size());
    float gain = 0.5f;
    for (auto _ : state)
    {
        gain = 1.4f - gain;
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = in[i] * gain;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainMultiply);

std::vector<float> Levels()
{
    std::vector<float> levels(1024);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = -79.0f + 103.0f * float(i) / float(levels.size());
    return levels;
}

void BM_FastDbToGain(benchmark::State& state)
{
    const std::vector<float> levels = Levels();
    std::vector<float> gains(levels.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < levels.size(); ++i)
            gains[i] = DecibelToGain(levels[i]);
        benchmark::DoNotOptimize(gains.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FastDbToGain);

void BM_StdPowDbToGain(benchmark::State& state)
{
    const std::vector<float> levels = Levels();
    std::vector<float> gains(levels.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < levels.size(); ++i)
            gains[i] = std::pow(10.0f, levels[i] / 20.0f);
        benchmark::DoNotOptimize(gains.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StdPowDbToGain);
}

void PrintAudioMixerRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_MixerUpdate/params:64", "BM_PlainLerp/params:64");
    reporter.PrintRatio("BM_MixerUpdate/params:512", "BM_PlainLerp/params:512");
    reporter.PrintRatio("BM_FaderBlock", "BM_PlainMultiply");
    reporter.PrintRatio("BM_FastDbToGain", "BM_StdPowDbToGain");
}
