// The engine-made units of a mixer heard in the non-real-time mix (send into receive, bypass of
// silent effects), the ducking compressor against a plain reference, and suspension of an idle
// mixer.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioMixerTestSupport.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"

namespace
{
using mixertest::MixerAsset;
using mixertest::MixerLayout;
using namespace audiomixer;


// Master (0) > Send (1), Return (2); a send at -6 dB on group 1 into a receive on group 2.
MixerLayout SendLayout()
{
    MixerLayout layout;
    layout.groups = {{"Master", -1, 0, 3}, {"Send", 0, 1, 4}, {"Return", 0, 2, 5}};
    layout.effects = {{kEffectSend, 1, 1, 6}, {kEffectReceive, 2}};
    layout.snapshots = {{"Snapshot", {0, 0, 0, 1, 1, 1, -6}}};
    return layout;
}
} // namespace

AUDIO_TEST_ON(mixertest::MixerRuntimeFixture, AudioMixerRuntime, UnitsAndSuspendSendIntoReceiveAddsTheSentSignal)
{
    MixerAsset asset(SendLayout());
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    Play(asset.mixer->GetGroupChannelGroup(mixertest::GroupGUID(1)), 0.5f, 48000);
    audio.Manager().Update();
    audio.Mix(3);
    const kits::fmod::WavData mix = Finish();
    ASSERT_EQ(FMOD_OK, mix.result);
    ASSERT_EQ(3u * 1024u, mix.samples.size());
    const float level = 0.5f * std::sqrt(0.5f);
    const float send = DecibelToGain(-6.0f);
    EXPECT_NEAR(0.501f, send, 1e-3f);
    // The first block ramps the send up from nothing; then input + 0.501 x the sent signal.
    EXPECT_NEAR(level * (1.0f + send / 1024.0f), mix.samples[0], 1e-6f);
    EXPECT_NEAR(level * (1.0f + send), mix.samples[1023], 1e-6f);
    for (size_t i = 1024; i < mix.samples.size(); i += 211)
        EXPECT_NEAR(level * (1.0f + send), mix.samples[i], 1e-6f) << i;
}

// A wet level at -80 dB bypasses kit effects and sends, never faders, receives or ducking; a
// raised level brings the unit back.
AUDIO_TEST_ON(mixertest::MixerRuntimeFixture, AudioMixerRuntime, EvaluationSilentWetLevelBypassesOnlyEffectsAndSends)
{
    MixerLayout layout = SendLayout();
    layout.effects.push_back({kEffectEmbeddedFader, 0, kNoIndex, 7});
    layout.effects.push_back({kEffectDuckVolume, 2, kNoIndex, 7});
    layout.effects.push_back({FMOD_DSP_TYPE_LOWPASS, 2, kNoIndex, 7, false, {8}});
    layout.effects[1].wet = 7;
    layout.snapshots[0].values = {0, 0, 0, 1, 1, 1, -80, -80, 500};
    layout.exposed = {{"Send", 6}, {"Wet", 7}};
    MixerAsset asset(layout);
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    const AudioMixerRuntime& runtime = *asset.mixer->GetRuntime();
    const auto bypassed = [&](uint32_t effect) {
        bool bypass = false;
        EXPECT_NE(nullptr, runtime.GetEffect(effect).dsp) << effect;
        if (runtime.GetEffect(effect).dsp != nullptr)
            runtime.GetEffect(effect).dsp->getBypass(&bypass);
        return bypass;
    };
    const bool expected[5] = {true, false, false, false, true};
    for (uint32_t e = 0; e < 5; ++e)
        EXPECT_EQ(expected[e], bypassed(e)) << e;
    float cutoff = 0.0f;
    runtime.GetEffect(4).dsp->getParameter(0, &cutoff, nullptr, 0);
    EXPECT_EQ(500.0f, cutoff);
    asset.mixer->SetFloat("Send", -6.0f);
    asset.mixer->SetFloat("Wet", 0.0f);
    asset.mixer->Update(0.0f);
    for (uint32_t e = 0; e < 5; ++e)
        EXPECT_FALSE(bypassed(e)) << e;
    EXPECT_EQ(DecibelToGain(-6.0f), runtime.GetEffect(0).wetGain);
    // The group's own bypass switches its effects off once their level is pushed again.
    layout.groups[2].bypassEffects = true;
    MixerAsset bypassing(layout, "Bypassing");
    ASSERT_TRUE(bypassing.mixer->EnsureInitialized());
    bypassing.mixer->SetFloat("Wet", -3.0f);
    bypassing.mixer->Update(0.0f);
    bool lowpass = false;
    bypassing.mixer->GetRuntime()->GetEffect(4).dsp->getBypass(&lowpass);
    EXPECT_TRUE(lowpass);
}

// A fresh mixer with nothing playing suspends at once; a playing channel wakes it; it suspends
// again only after a second of silence below the threshold.
AUDIO_TEST_ON(mixertest::MixerRuntimeFixture, AudioMixerRuntime, UnitsAndSuspendIdleMixerSuspendsAfterASecond)
{
    MixerAsset asset(mixertest::GameMixerLayout());
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    EXPECT_TRUE(asset.mixer->GetRuntime()->IsSuspended());
    MixerAsset awake(mixertest::GameMixerLayout(), "Awake");
    awake.mixer->SetEnableSuspend(false);
    ASSERT_TRUE(awake.mixer->EnsureInitialized());
    EXPECT_FALSE(awake.mixer->GetRuntime()->IsSuspended());

    Play(asset.mixer->GetGroupChannelGroup(mixertest::GroupGUID(1)), 0.5f, 4800);
    asset.mixer->ResumeProcessing();
    EXPECT_FALSE(asset.mixer->GetRuntime()->IsSuspended());
    int lastPlaying = -1;
    int suspended = -1;
    for (int block = 0; block < 200 && suspended < 0; ++block)
    {
        audio.Manager().Update();
        if (asset.mixer->GetRuntime()->IsSuspended())
            suspended = block;
        else
        {
            FMOD::ChannelGroup* music = asset.mixer->GetGroupChannelGroup(mixertest::GroupGUID(1));
            int channels = 0;
            music->getNumChannels(&channels);
            lastPlaying = channels > 0 ? block : lastPlaying;
        }
        audio.Mix(1);
    }
    ASSERT_GT(suspended, 0);
    EXPECT_GE((suspended - lastPlaying) * 1024, 48000);
    EXPECT_FALSE(awake.mixer->GetRuntime()->IsSuspended());
}

namespace
{
// The compressor as described, one frame at a time in double.
struct ReferenceDuck
{
    double envelope = 0.0, gain = 1.0, step = 0.0;
    uint32_t counter = 0;

    void Run(const std::vector<float>& in, const std::vector<float>& side, std::vector<double>& out, int channels, double rate, double threshold,
        double ratio, double attack, double release, double makeUpDb, double knee, double mix)
    {
        const double attackC = 1.0 - std::pow(0.00999999, 1.0 / (channels * attack * rate));
        const double releaseC = 1.0 - std::pow(0.00999999, 1.0 / (channels * release * rate));
        const double makeUp = std::pow(10.0, makeUpDb * 0.05);
        for (size_t frame = 0; frame < in.size() / size_t(channels); ++frame)
        {
            double d = 1e-11;
            for (int c = 0; c < channels; ++c)
            {
                const double x = in[frame * channels + c];
                const double v = x + (side[frame * channels + c] - x) * mix;
                d = std::max(d, v * v);
            }
            envelope += (d - envelope) * (d > envelope ? attackC : releaseC);
            if (counter++ % 8 == 0)
            {
                const double r = envelope * std::pow(10.0, -threshold / 10.0);
                double target = makeUp;
                if (r >= std::pow(10.0, -knee / 10.0))
                {
                    const double p = (1.0 / ratio - 1.0) * 0.5;
                    const double q = 10.0 * std::log10(r) + knee;
                    target = makeUp * (r < std::pow(10.0, knee / 10.0) ? std::pow(10.0, q * q * p * 0.025 / (knee <= 0 ? 1.0 : knee)) : std::pow(r, p));
                }
                step = (target - gain) / 8.0;
            }
            gain += step;
            for (int c = 0; c < channels; ++c)
                out.push_back(in[frame * channels + c] * gain);
        }
    }
};
} // namespace

AUDIO_TEST_ON(mixertest::MixerRuntimeFixture, AudioMixerRuntime, UnitsAndSuspendDuckFollowsTheReference)
{
    constexpr int kChannels = 2;
    constexpr size_t kFrames = 4096;
    std::vector<float> in(kFrames * kChannels), side(kFrames * kChannels);
    for (size_t i = 0; i < in.size(); ++i)
    {
        in[i] = 0.3f * std::sin(float(i) * 0.01f);
        // The side chain is loud in the middle third only.
        side[i] = (i / kChannels > kFrames / 3 && i / kChannels < 2 * kFrames / 3) ? 0.8f * std::sin(float(i) * 0.07f) : 0.0f;
    }
    DuckVolumeState duck;
    duck.SetDefaults();
    duck.attackTime = 0.01f;
    duck.releaseTime = 0.05f;
    duck.threshold = -20.0f;
    duck.ratio = 4.0f;
    std::vector<float> out(in.size());
    for (size_t block = 0; block < kFrames; block += 512)
        duck.Process(in.data() + block * kChannels, out.data() + block * kChannels, side.data() + block * kChannels, 512, kChannels, 48000.0f);
    ReferenceDuck reference;
    std::vector<double> expected;
    reference.Run(in, side, expected, kChannels, 48000.0, -20.0, 4.0, 0.01, 0.05, 0.0, 10.0, 1.0);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(expected[i], out[i], 1e-5) << i;
    // It really ducked while the side chain was loud, and let go after.
    EXPECT_LT(reference.gain, 1.01);
    double minGain = 1.0;
    for (size_t i = 0; i < out.size(); ++i)
        if (std::fabs(in[i]) > 0.1f)
            minGain = std::min(minGain, double(out[i] / in[i]));
    EXPECT_LT(minGain, 0.7);
}
