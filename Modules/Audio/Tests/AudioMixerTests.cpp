// The mixer asset on a started audio manager: exposed parameters, start snapshots, mute and solo,
// routing between mixers and to sources, destruction, disabled audio, loading from bytes, the
// kit restart, and the group volume heard in the non-real-time mix.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioMixerTestSupport.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
using mixertest::MixerAsset;

class MixerAssetTest : public ::testing::Test
{
protected:
    MixerAssetTest() { audio.Start(); }

    static FMOD::ChannelGroup* Parent(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        if (group != nullptr)
            group->getParentGroup(&parent);
        return parent;
    }

    audiotest::AudioFixture audio;
};
} // namespace

AUDIO_TEST_ON(MixerAssetTest, AudioMixer, ScriptUnknownNameWarnsWithTheMixerAsContext)
{
    MixerAsset asset(mixertest::GameMixerLayout());
    float value = 7.0f;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(asset.mixer->SetFloat("Volume", -6.0f));
    EXPECT_FALSE(asset.mixer->GetFloat("Volume", &value));
    EXPECT_FALSE(asset.mixer->ClearFloat("Volume"));
    EXPECT_EQ(7.0f, value);
    const std::vector<std::string> expected(3, "Exposed name does not exist: Volume");
    EXPECT_EQ(expected, log.Messages());
    for (const LogCollector::Entry& entry : log.Entries())
    {
        EXPECT_EQ(asset.mixer->GetInstanceID(), entry.instanceID);
        EXPECT_NE(0, entry.mode & kLogModeScriptingWarning);
    }
}

AUDIO_TEST_ON(MixerAssetTest, AudioMixer, ScriptOverrideReadsBackAtOnceAndClearingReturnsTheSnapshot)
{
    MixerAsset asset(mixertest::GameMixerLayout());
    LogCollector log(LogCollector::kQuietConsole);
    float value = 1.0f;
    EXPECT_TRUE(asset.mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(0.0f, value);
    EXPECT_TRUE(asset.mixer->SetFloat("MusicVolume", -12.5f));
    EXPECT_TRUE(asset.mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(-12.5f, value);
    asset.mixer->Update(0.1f);
    EXPECT_EQ(-12.5f, asset.mixer->GetRuntime()->GetCurrentValue(1));
    EXPECT_TRUE(asset.mixer->ClearFloat("MusicVolume"));
    asset.mixer->Update(0.1f);
    EXPECT_TRUE(asset.mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(0.0f, value);
    // A snapshot switch lands at the next update; overrides keep their value through it.
    asset.mixer->SetFloat("SFXVolume", -3.0f);
    asset.mixer->ApplySnapshot(asset.snapshots[1]);
    asset.mixer->Update(0.0f);
    EXPECT_EQ(-80.0f, asset.mixer->GetRuntime()->GetCurrentValue(1));
    EXPECT_EQ(-3.0f, asset.mixer->GetRuntime()->GetCurrentValue(2));
    asset.mixer->ResetToStartSnapshot();
    EXPECT_EQ(0.0f, asset.mixer->GetRuntime()->GetCurrentValue(1));
    EXPECT_EQ(0.0f, asset.mixer->GetRuntime()->GetCurrentValue(2));
    EXPECT_TRUE(log.Messages().empty());
}

AUDIO_TEST_ON(MixerAssetTest, AudioMixer, ScriptMissingStartSnapshotStartsWithSnapshotZero)
{
    mixertest::MixerLayout layout = mixertest::GameMixerLayout();
    std::swap(layout.snapshots[0], layout.snapshots[1]); // snapshot 0 is "Quiet"
    MixerAsset asset(layout, "Mixer", "Gone");
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    EXPECT_EQ(std::vector<std::string>{"Snapshot name does not exist: Gone"}, log.Messages());
    EXPECT_EQ(0, asset.mixer->GetRuntime()->GetTargetSnapshot());
    EXPECT_EQ(-80.0f, asset.mixer->GetRuntime()->GetCurrentValue(1));
}

// SFX is soloed: the master itself is silenced, so what plays straight into it goes under the
// muted group, while SFX and the mixer's own output stay where they are.
AUDIO_TEST_ON(MixerAssetTest, AudioMixer, ScriptSoloSilencesSourcesOnTheMaster)
{
    mixertest::MixerLayout layout = mixertest::GameMixerLayout();
    layout.groups[2].solo = true;
    MixerAsset asset(layout);
    const char* const components[] = {"Transform", "AudioSource", nullptr};
    GameObject* onMaster = CreateGameObjectWithComponents("OnMaster", components);
    GameObject* onSFX = CreateGameObjectWithComponents("OnSFX", components);
    AudioSource* masterSource = onMaster->QueryComponent<AudioSource>();
    AudioSource* sfxSource = onSFX->QueryComponent<AudioSource>();
    masterSource->SetOutputAudioMixerGroup(asset.groups[0]);
    sfxSource->SetOutputAudioMixerGroup(asset.groups[2]);
    masterSource->CreateChannelGroups();
    sfxSource->CreateChannelGroups();
    audiomixer::AudioMixerRuntime* runtime = asset.mixer->GetRuntime();
    ASSERT_NE(nullptr, runtime);
    EXPECT_EQ(runtime->GetMuteChannelGroup(), Parent(masterSource->GetWetGroup()));
    EXPECT_EQ(runtime->GetGroupChannelGroup(mixertest::GroupGUID(2)), Parent(sfxSource->GetWetGroup()));
    EXPECT_NE(runtime->GetMuteChannelGroup(), runtime->GetGroupChannelGroup(mixertest::GroupGUID(2)));
    EXPECT_EQ(audio.Manager().GetChannelGroup_FX_UseVolume(), Parent(runtime->GetMasterChannelGroup()));
    const std::string graph = kits::fmod::GraphDump(audio.System());
    EXPECT_NE(std::string::npos, graph.find("MuteGroup")) << graph;
    DestroyObjectHighLevel(onMaster);
    DestroyObjectHighLevel(onSFX);
}

AUDIO_TEST_ON(MixerAssetTest, AudioMixer, ScriptUnresolvableOutputGroupRoutesToTheDevice)
{
    MixerAsset target(mixertest::GameMixerLayout(), "Target");
    MixerAsset fed(mixertest::GameMixerLayout(), "Fed");
    // A group that claims the target mixer but carries a GUID the target does not know.
    ProducedObject<AudioMixerGroup> stray;
    stray->SetAudioMixer(target.mixer);
    stray->SetGroupID(GUID(9, 9, 9, 9));
    fed.mixer->SetOutputGroup(stray.Get());
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(fed.mixer->EnsureInitialized());
    // Each reconnection along the way reports it.
    ASSERT_FALSE(log.Messages().empty());
    for (const std::string& message : log.Messages())
        EXPECT_EQ("Invalid AudioMixerGroup output for mixer: Fed, routing directly to device output.", message);
    EXPECT_EQ(audio.Manager().GetChannelGroup_FX_UseVolume(), Parent(fed.mixer->GetRuntime()->GetMasterChannelGroup()));

    // A valid group of the target takes the fed mixer's master.
    fed.mixer->SetOutputGroup(target.groups[1]);
    fed.mixer->ReconnectRouting();
    EXPECT_EQ(target.mixer->GetRuntime()->GetGroupChannelGroup(mixertest::GroupGUID(1)), Parent(fed.mixer->GetRuntime()->GetMasterChannelGroup()));
}

AUDIO_TEST_ON(MixerAssetTest, AudioMixer, ScriptDestroyingAMixerUninitializesThoseRoutedIntoIt)
{
    MixerAsset target(mixertest::GameMixerLayout(), "Target");
    MixerAsset fed(mixertest::GameMixerLayout(), "Fed");
    fed.mixer->SetOutputGroup(target.groups[2]);
    ASSERT_TRUE(fed.mixer->SetFloat("MusicVolume", -1.0f));
    target.DestroyMixer();
    EXPECT_EQ(nullptr, fed.mixer->GetConstant());
    LogCollector log(LogCollector::kQuietConsole);
    float value = 4.0f;
    EXPECT_FALSE(fed.mixer->SetFloat("MusicVolume", -1.0f));
    EXPECT_FALSE(fed.mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(4.0f, value);
    EXPECT_EQ(std::vector<std::string>(2, "Mixer is not initialized"), log.Messages());
}

AUDIO_TEST_ON(MixerAssetTest, AudioMixer, ScriptWithAudioDisabledEverythingIsQuietlyFalse)
{
    MixerAsset asset(mixertest::GameMixerLayout());
    audio.Manager().SetDisableAudio(true);
    LogCollector log(LogCollector::kQuietConsole);
    float value = 2.0f;
    EXPECT_FALSE(asset.mixer->EnsureInitialized());
    EXPECT_FALSE(asset.mixer->SetFloat("MusicVolume", 0.0f));
    EXPECT_FALSE(asset.mixer->ClearFloat("MusicVolume"));
    EXPECT_FALSE(asset.mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(nullptr, asset.mixer->GetGroupChannelGroup(mixertest::GroupGUID(0)));
    asset.mixer->Update(0.1f);
    asset.mixer->ResumeProcessing();
    EXPECT_EQ(2.0f, value);
    EXPECT_TRUE(log.Messages().empty());
    audio.Manager().SetDisableAudio(false);
}

// The manager updates every loaded mixer; closing the kit drops the graphs, the next frame builds
// them again with the overrides gone and the constant kept.
AUDIO_TEST_ON(MixerAssetTest, AudioMixer, ManagerUpdatesMixersAndAKitRestartRebuildsThem)
{
    MixerAsset asset(mixertest::GameMixerLayout());
    ASSERT_TRUE(asset.mixer->SetFloat("MusicVolume", -6.0f));
    audio.Manager().Update();
    EXPECT_EQ(-6.0f, asset.mixer->GetRuntime()->GetCurrentValue(1));
    audio.Manager().ReloadFMOD();
    EXPECT_EQ(nullptr, asset.mixer->GetRuntime());
    EXPECT_NE(nullptr, asset.mixer->GetConstant());
    audio.Manager().Update();
    ASSERT_NE(nullptr, asset.mixer->GetRuntime());
    EXPECT_EQ(0.0f, asset.mixer->GetRuntime()->GetCurrentValue(1));
    EXPECT_EQ(audio.Manager().GetChannelGroup_FX_UseVolume(), Parent(asset.mixer->GetRuntime()->GetMasterChannelGroup()));
}

namespace
{
// The bytes of a stored mixer with null references around the hand-laid constant.
transfertest::Bytes StoredMixer(const transfertest::Bytes& constant)
{
    transfertest::Bytes b;
    mixertest::PutText(b, "Stored", 6);
    for (int reference = 0; reference < 2; ++reference)
    {
        mixertest::Put32(b, 0); // file
        mixertest::Put32(b, 0); // path ID, 8 bytes
        mixertest::Put32(b, 0);
    }
    mixertest::Put32(b, 0); // no snapshots
    mixertest::Put32(b, 0);
    mixertest::Put32(b, 0);
    mixertest::Put32(b, 0);
    mixertest::PutFloat(b, -40.0f);
    b.insert(b.end(), {0, 0, 0, 0}); // suspension off, aligned
    mixertest::Put32(b, 1);          // real-time updates
    b.insert(b.end(), constant.begin(), constant.end());
    return b;
}
} // namespace

AUDIO_TEST_ON(MixerAssetTest, AudioMixer, LoadReadsTheStoredConstantAndDropsADamagedOne)
{
    ProducedObject<AudioMixer> mixer;
    mixer->SetName("Stored");
    const transfertest::Bytes stored = StoredMixer(mixertest::HandLaidConstant());
    EXPECT_EQ(stored.size(), transfertest::ReadLayout(stored, *mixer));
    EXPECT_EQ(-40.0f, mixer->GetSuspendThreshold());
    EXPECT_FALSE(mixer->GetEnableSuspend());
    EXPECT_EQ(1, mixer->GetUpdateMode());
    ASSERT_NE(nullptr, mixer->GetConstant());
    EXPECT_EQ(3u, mixer->GetConstant()->groupCount);
    EXPECT_EQ(stored, transfertest::Write(*mixer));

    // The first group's parent now points at itself.
    transfertest::Bytes damaged = mixertest::HandLaidConstant();
    damaged[4] = 0;
    damaged[5] = damaged[6] = damaged[7] = 0;
    LogCollector log(LogCollector::kQuietConsole);
    transfertest::ReadLayout(StoredMixer(damaged), *mixer);
    EXPECT_EQ(nullptr, mixer->GetConstant());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_NE(std::string::npos, log.Messages()[0].find("group 0 has parent 0")) << log.Messages()[0];
    EXPECT_FALSE(mixer->SetFloat("MusicVolume", 0.0f));
    EXPECT_EQ("Mixer is not initialized", log.Messages().back());
}

// The group volume is heard: 0 dB passes the level unchanged, -6 dB gives 0.501 of it after one
// block's linear ramp, -80 dB silence.
AUDIO_TEST_ON(mixertest::MixerRuntimeFixture, AudioMixerLevel, GroupVolumeIsHeardInTheMix)
{
    mixertest::MixerLayout layout = mixertest::GameMixerLayout();
    MixerAsset asset(layout);
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    Play(asset.mixer->GetGroupChannelGroup(mixertest::GroupGUID(1)), 0.5f, 48000 * 4);
    audio.Manager().Update();
    audio.Mix(2);
    asset.mixer->SetFloat("MusicVolume", -6.0f);
    audio.Manager().Update();
    audio.Mix(2);
    asset.mixer->SetFloat("MusicVolume", -80.0f);
    audio.Manager().Update();
    audio.Mix(2);
    const kits::fmod::WavData mix = Finish();
    ASSERT_EQ(FMOD_OK, mix.result);
    ASSERT_EQ(1, mix.channels);
    // Find the first block that carries the signal.
    size_t start = 0;
    while (start < mix.samples.size() && mix.samples[start] == 0.0f)
        ++start;
    ASSERT_LT(start + 6 * 1024, mix.samples.size() + 1024);
    const float gain = audiomixer::DecibelToGain(-6.0f);
    const float level = mix.samples[start + 1000];
    EXPECT_NEAR(0.5f * std::sqrt(0.5f), level, 1e-6f); // a mono level panned into stereo
    EXPECT_EQ(level, mix.samples[start + 2047]);
    // The -6 dB block ramps from 1 to the gain across its frames, then holds.
    const size_t ramp = start + 2 * 1024;
    for (size_t i = 0; i < 1024; i += 97)
        EXPECT_NEAR(level * (1.0f + (gain - 1.0f) * float(i + 1) / 1024.0f), mix.samples[ramp + i], 1e-6f) << i;
    EXPECT_NEAR(level * gain, mix.samples[ramp + 1024 + 500], 1e-6f);
    EXPECT_NEAR(0.501f, mix.samples[ramp + 1024 + 500] / level, 1e-3f);
    EXPECT_EQ(0.0f, mix.samples[ramp + 3 * 1024 + 10]);
}
