#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioMixerTestSupport.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"

// Inside the engine's namespace of the mixer: the unity build shares one scope between suites.
namespace audiomixer
{

namespace
{
using mixertest::MixerRuntimeFixture;

// Parameters of the constant: volumes 0 Master, 1 Music, 2 SFX; exposed 0 MusicVolume -> 1,
// exposed 1 SFXVolume -> 2. Snapshot 0 holds p - 10 for parameter p and lists curve 5 for
// parameter 1; snapshot 1 holds -80 everywhere.
} // namespace

AUDIO_TEST_ON(MixerRuntimeFixture, AudioMixerRuntime, EvaluationFirstUpdatePushesEveryValueThenOnlyChanges)
{
    kits::fmod::SetCallLog(true);
    runtime = AudioMixerRuntime::Create(*constant, audio.System(), 0, false);
    ASSERT_NE(nullptr, runtime);
    std::vector<std::string> log = kits::fmod::TakeCallLog();
    EXPECT_EQ(3, Count(log, "setAudibilityFactor"));
    EXPECT_EQ(3, Count(log, "setPitch"));
    EXPECT_NEAR(DecibelToGain(-9.0f), runtime->GetVUState(1).targetGain, 1e-7f);

    runtime->Update(0.1f, 0.0f);
    log = kits::fmod::TakeCallLog();
    EXPECT_EQ(0, Count(log, "setAudibilityFactor"));
    EXPECT_EQ(0, Count(log, "setPitch"));

    runtime->SetExposedValue(1, -3.0f);
    runtime->Update(0.1f, 0.0f);
    log = kits::fmod::TakeCallLog();
    EXPECT_EQ(1, Count(log, "setAudibilityFactor"));
    EXPECT_NEAR(DecibelToGain(-3.0f), runtime->GetVUState(2).targetGain, 1e-7f);
}

AUDIO_TEST_ON(MixerRuntimeFixture, AudioMixerRuntime, EvaluationDecibelsAndFastExponential)
{
    EXPECT_EQ(0.0f, DecibelToGain(-80.0f));
    EXPECT_EQ(0.0f, DecibelToGain(-200.0f));
    EXPECT_EQ(0.0f, DecibelToGain(std::nanf("")));
    EXPECT_GT(DecibelToGain(-79.9f), 0.0f);
    for (double db = -80.0; db <= 24.0; db += 0.37)
    {
        // The fit evaluated in double.
        const double y = std::max(3.322996 * db * 0.05, -127.0);
        const double k = std::floor(y);
        const double f = y - k;
        const double formula = std::ldexp(1.0 + 0.6822701 * f + 0.31772992 * f * f, int(k));
        const float gain = db > -80.0 ? DecibelToGain(float(db)) : 0.0f;
        if (db > -80.0)
        {
            EXPECT_NEAR(1.0, gain / formula, 1e-6) << db;
            EXPECT_NEAR(1.0, gain / std::pow(10.0, db / 20.0), 0.01) << db;
        }
        EXPECT_NEAR(1.0, DecibelToPowerRatio(float(db)) / std::pow(10.0, db / 10.0), 0.01) << db;
    }
}

AUDIO_TEST_ON(MixerRuntimeFixture, AudioMixerRuntime, EvaluationTransitionCurves)
{
    struct Case
    {
        uint32_t curve;
        float atQuarter;
        float atOne;
    };
    // From 0 to 10.
    const Case cases[] = {{0, 2.5f, 10.0f}, {1, 10.0f * (3 * 0.0625f - 2 * 0.015625f), 10.0f}, {2, 0.625f, 10.0f}, {3, 5.0f, 10.0f},
        {4, 10.0f, 10.0f}, {5, 0.0f, 10.0f}, {6, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(c.atQuarter, EvaluateTransitionCurve(c.curve, 0.0f, 10.0f, 0.25f)) << c.curve;
        EXPECT_FLOAT_EQ(c.atOne, EvaluateTransitionCurve(c.curve, 0.0f, 10.0f, 1.0f)) << c.curve;
    }
    EXPECT_FLOAT_EQ(0.0f, EvaluateTransitionCurve(4, 0.0f, 10.0f, 0.0f));
    // Equal ends give the target, whatever the curve.
    EXPECT_FLOAT_EQ(3.0f, EvaluateTransitionCurve(6, 3.0f, 3.0f, 0.5f));
}

AUDIO_TEST_ON(MixerRuntimeFixture, AudioMixerRuntime, EvaluationOverrideHoldsThroughTransitionAndCurveFiveJumpsAtTheEnd)
{
    runtime = AudioMixerRuntime::Create(*constant, audio.System(), 1, false);
    ASSERT_NE(nullptr, runtime);
    EXPECT_EQ(-80.0f, runtime->GetCurrentValue(1));
    runtime->TransitionToSnapshot(0, 1.0f);
    runtime->Update(0.25f, 0.0f);
    EXPECT_EQ(-80.0f, runtime->GetCurrentValue(1));                        // curve 5
    EXPECT_FLOAT_EQ(-80.0f + 0.25f * 72.0f, runtime->GetCurrentValue(2)); // linear
    runtime->SetExposedValue(1, -20.0f);
    runtime->Update(0.25f, 0.0f);
    EXPECT_EQ(-80.0f, runtime->GetCurrentValue(1));
    EXPECT_EQ(-20.0f, runtime->GetCurrentValue(2));
    runtime->Update(0.5f, 0.0f);
    EXPECT_EQ(-9.0f, runtime->GetCurrentValue(1));
    EXPECT_EQ(-20.0f, runtime->GetCurrentValue(2));
    EXPECT_EQ(-20.0f, runtime->GetExposedValue(1));
    runtime->ClearExposedValue(1);
    EXPECT_EQ(-20.0f, runtime->GetExposedValue(1)); // evaluated at the next update
    runtime->Update(0.0f, 0.0f);
    EXPECT_EQ(-8.0f, runtime->GetExposedValue(1));
}

AUDIO_TEST_ON(MixerRuntimeFixture, AudioMixerRuntime, GroupsBecomeNamedChannelGroupsUnderTheMuteGroup)
{
    runtime = AudioMixerRuntime::Create(*constant, audio.System(), 0, false);
    ASSERT_NE(nullptr, runtime);
    FMOD::ChannelGroup* master = runtime->GetMasterChannelGroup();
    FMOD::ChannelGroup* sfx = runtime->GetGroupChannelGroup(GUID(48, 49, 50, 51));
    EXPECT_EQ("Master", GroupName(master));
    EXPECT_EQ("SFX", GroupName(sfx));
    EXPECT_EQ(master, Parent(sfx));
    EXPECT_EQ(runtime->GetMuteChannelGroup(), Parent(master));
    EXPECT_EQ("MuteGroup", GroupName(runtime->GetMuteChannelGroup()));
    bool muted = false;
    runtime->GetMuteChannelGroup()->getMute(&muted);
    EXPECT_TRUE(muted);
    EXPECT_EQ(nullptr, runtime->GetGroupChannelGroup(GUID(1, 2, 3, 4)));

    runtime->SetGroupSilenced(2, true);
    EXPECT_EQ(runtime->GetMuteChannelGroup(), runtime->GetGroupChannelGroup(GUID(48, 49, 50, 51)));

    FMOD::ChannelGroup* output = audio.Manager().GetChannelGroup_FX_UseVolume();
    runtime->ConnectToOutput(output);
    EXPECT_EQ(output, Parent(master));
}

AUDIO_TEST_ON(MixerRuntimeFixture, AudioMixerRuntime, NoRuntimeWithoutGroupsOrSnapshots)
{
    const uint32_t groups = constant->groupCount;
    constant->groupCount = 0;
    EXPECT_EQ(nullptr, AudioMixerRuntime::Create(*constant, audio.System(), 0, false));
    constant->groupCount = groups;
    const uint32_t snapshots = constant->snapshotCount;
    constant->snapshotCount = 0;
    EXPECT_EQ(nullptr, AudioMixerRuntime::Create(*constant, audio.System(), 0, false));
    constant->snapshotCount = snapshots;
}
} // namespace audiomixer
