// The audio source's persistent settings: defaults, the ranges CheckConsistency enforces, the
// stored form and the conversion of older versions.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
using audiotest::ProducedObject;

// A source's fields stored under an older version number.
struct StoredAsVersion
{
    AudioSource* source;
    int version;
    static const char* GetTypeString() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        source->Transfer(transfer);
        transfer.SetVersion(version);
    }
};

// The stored form of version 1: the old volume model.
struct VersionOneSource
{
    float volume = 1.0f;
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
    static const char* GetTypeString() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<AudioClip> clip;
        bool playOnAwake = true, loop = true;
        float pitch = 1.0f;
        transfer.SetVersion(1);
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        transfer.Align();
    }
};

template<class Stored>
void ReadInto(Stored& stored, AudioSource& target)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(stored, tree);
    startuptest::ReadWithTypeTree(tree, startuptest::WriteLayout(stored), target);
}

std::vector<float> Times(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        times.push_back(curve.GetKey(i).time);
    return times;
}

std::vector<float> Values(const AnimationCurve& curve)
{
    std::vector<float> values;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        values.push_back(curve.GetKey(i).value);
    return values;
}

}

TEST(AudioSource, SettingsDefaults)
{
    SetUpTestModules(audiotest::kAudioTestModules);
    ProducedObject<AudioSource> source;
    EXPECT_EQ(std::vector<float>{1.0f}, Values(source->m_PanLevelCustomCurve)); // construction: 3D
    source->Reset();
    EXPECT_TRUE(source->m_PlayOnAwake);
    EXPECT_EQ(1.0f, source->m_Volume);
    EXPECT_EQ(128, source->m_Priority);
    EXPECT_EQ(1.0f, source->m_MinDistance);
    EXPECT_EQ(500.0f, source->m_MaxDistance);
    EXPECT_EQ(AudioSource::kRolloffLogarithmic, source->m_RolloffMode);
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), Times(source->m_RolloffCustomCurve));
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f}), Values(source->m_RolloffCustomCurve));
    EXPECT_EQ(std::vector<float>{0.0f}, Values(source->m_PanLevelCustomCurve));
    EXPECT_EQ(std::vector<float>{0.0f}, Values(source->m_SpreadCustomCurve));
    EXPECT_EQ(std::vector<float>{1.0f}, Values(source->m_ReverbZoneMixCustomCurve));
    EXPECT_FLOAT_EQ(1.0f / 3.0f, source->m_RolloffCustomCurve.GetKey(0).inWeight);
}

TEST(AudioSource, SettingsCheckConsistencyClamps)
{
    SetUpTestModules(audiotest::kAudioTestModules);
    ProducedObject<AudioSource> source;
    source->m_Volume = 1.5f;
    source->m_Pitch = -5.0f;
    source->m_Priority = 300;
    source->m_DopplerLevel = 9.0f;
    source->m_MinDistance = -2.0f;
    source->m_MaxDistance = -1.0f;
    source->CheckConsistency();
    EXPECT_EQ(1.0f, source->m_Volume);
    EXPECT_EQ(-3.0f, source->m_Pitch);
    EXPECT_EQ(256, source->m_Priority);
    EXPECT_EQ(5.0f, source->m_DopplerLevel);
    EXPECT_EQ(0.0f, source->m_MinDistance);
    EXPECT_EQ(1e-6f, source->m_MaxDistance);

    // Stored NaN takes the lower bound rather than passing every comparison.
    const float nan = std::nanf("");
    source->m_Volume = source->m_Pitch = source->m_DopplerLevel = source->m_MinDistance = source->m_MaxDistance = nan;
    source->m_PanLevelCustomCurve.m_Curve[0].value = nan;
    source->CheckConsistency();
    EXPECT_EQ(0.0f, source->m_Volume);
    EXPECT_EQ(-3.0f, source->m_Pitch);
    EXPECT_EQ(0.0f, source->m_DopplerLevel);
    EXPECT_EQ(0.0f, source->m_MinDistance);
    EXPECT_EQ(1e-6f, source->m_MaxDistance);
    EXPECT_EQ(0.0f, source->m_PanLevelCustomCurve.GetKey(0).value);
}

TEST(AudioSource, SettingsCheckConsistencyRestoresCurves)
{
    SetUpTestModules(audiotest::kAudioTestModules);
    ProducedObject<AudioSource> source;
    source->m_ReverbZoneMixCustomCurve.RemoveKeys(0, source->m_ReverbZoneMixCustomCurve.GetKeyCount());
    source->m_SpreadCustomCurve.m_Curve[0].value = -2.0f;
    source->m_RolloffCustomCurve.RemoveKeys(0, 2);
    source->CheckConsistency();
    EXPECT_EQ(std::vector<float>{0.0f}, Times(source->m_ReverbZoneMixCustomCurve));
    EXPECT_EQ(std::vector<float>{1.0f}, Values(source->m_ReverbZoneMixCustomCurve));
    EXPECT_EQ(std::vector<float>{0.0f}, Values(source->m_SpreadCustomCurve));
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f}), Values(source->m_RolloffCustomCurve));

    source->m_ReverbZoneMixCustomCurve.m_Curve[0].value = 1.5f;
    source->m_PanLevelCustomCurve.m_Curve[0].value = 1.5f;
    source->CheckConsistency();
    EXPECT_FLOAT_EQ(1.1f, source->m_ReverbZoneMixCustomCurve.GetKey(0).value);
    EXPECT_EQ(1.0f, source->m_PanLevelCustomCurve.GetKey(0).value);
}

TEST(AudioSource, SettingsRoundTripOfTheCurrentVersion)
{
    SetUpTestModules(audiotest::kAudioTestModules);
    ProducedObject<AudioSource> source, copy;
    source->m_Volume = 0.25f;
    source->m_Priority = 7;
    source->m_Loop = true;
    source->m_BypassReverbZones = true;
    source->m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(0.5f, 0.5f));
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(*source, tree);
    EXPECT_EQ(AudioSource::kTransferVersion, tree.Root().GetNode().m_Version);
    startuptest::ReadWithTypeTree(tree, startuptest::WriteLayout(*source), *copy);
    EXPECT_EQ(0.25f, copy->m_Volume);
    EXPECT_EQ(7, copy->m_Priority);
    EXPECT_TRUE(copy->m_Loop);
    EXPECT_TRUE(copy->m_BypassReverbZones);
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f}), Times(copy->m_RolloffCustomCurve));
    EXPECT_FALSE(copy->m_HasLegacyData);
    ProducedObject<AudioSource> layoutCopy;
    EXPECT_TRUE(startuptest::ReadLayout(startuptest::WriteLayout(*source), *layoutCopy));
    EXPECT_EQ(7, layoutCopy->m_Priority);
}

TEST(AudioSource, SettingsVersionTwoCurvesBecomeRelative)
{
    SetUpTestModules(audiotest::kAudioTestModules);
    ProducedObject<AudioSource> stored, loaded;
    stored->m_MaxDistance = 500.0f;
    AnimationCurve::Keyframe key(250.0f, 0.5f);
    key.inSlope = 0.002f;
    key.outSlope = -0.004f;
    stored->m_RolloffCustomCurve.SetKeys(&key, 1);
    StoredAsVersion older{stored.Get(), 2};
    ReadInto(older, *loaded);
    ASSERT_EQ(1, loaded->m_RolloffCustomCurve.GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, loaded->m_RolloffCustomCurve.GetKey(0).time);
    EXPECT_FLOAT_EQ(1.0f, loaded->m_RolloffCustomCurve.GetKey(0).inSlope);
    EXPECT_FLOAT_EQ(-2.0f, loaded->m_RolloffCustomCurve.GetKey(0).outSlope);
    EXPECT_TRUE(loaded->m_HasLegacyData);
}

TEST(AudioSource, SettingsVersionOneBuildsTheRolloffCurve)
{
    SetUpTestModules(audiotest::kAudioTestModules);
    ProducedObject<AudioSource> loaded;
    loaded->m_MaxDistance = 10.0f; // a version-1 source keeps the fields it did not store
    VersionOneSource older;
    ReadInto(older, *loaded);
    EXPECT_EQ(AudioSource::kRolloffCustom, loaded->m_RolloffMode);
    EXPECT_TRUE(loaded->m_HasLegacyData);
    EXPECT_EQ((std::vector<float>{0.0f, 0.1f, 0.2f, 0.4f, 0.8f, 1.6f, 3.2f, 6.4f, 10.0f}), Times(loaded->m_RolloffCustomCurve));
    const std::vector<float> expected = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.625f, 0.3125f, 0.15625f, 0.1f};
    const std::vector<float> values = Values(loaded->m_RolloffCustomCurve);
    ASSERT_EQ(expected.size(), values.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(expected[i], values[i]) << "key " << i;
}

TEST(AudioSource, SettingsLegacyTwoDimensionalFix)
{
    SetUpTestModules(audiotest::kAudioTestModules);
    ProducedObject<AudioClip> clip;
    for (const bool legacy3D : {false, true})
    {
        ProducedObject<AudioSource> source;
        clip->SetLegacy3D(legacy3D);
        source->m_AudioClip = clip.Get();
        source->m_HasLegacyData = true;
        source->CheckConsistency();
        EXPECT_EQ(legacy3D ? 1.0f : 0.0f, source->m_PanLevelCustomCurve.GetKey(0).value) << legacy3D;
        EXPECT_EQ(legacy3D ? 1.0f : 0.0f, source->m_ReverbZoneMixCustomCurve.GetKey(0).value) << legacy3D;
    }
    // Current data is left alone.
    ProducedObject<AudioSource> current;
    current->m_AudioClip = clip.Get();
    clip->SetLegacy3D(false);
    current->CheckConsistency();
    EXPECT_EQ(1.0f, current->m_PanLevelCustomCurve.GetKey(0).value);
}
