// The running audio manager: its groups and master DSP in the kit's graph, re-creation, the
// configuration-changed notification, devices and recording.
#include <gtest/gtest.h>
#include <unistd.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
using audiotest::AudioFixture;
using audiotest::GetScriptCalls;
using audiotest::GroupVolume;

const char kRecursion[] =
    "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. Use the "
    "deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.";

// The kit's graph as unit name -> names of its inputs.
std::map<std::string, std::vector<std::string>> Graph(FMOD::System* system)
{
    std::vector<std::string> names;
    std::vector<std::vector<size_t>> inputs;
    std::istringstream lines(kits::fmod::GraphDump(system));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string index, name, arrow;
        words >> index >> name;
        names.push_back(name);
        inputs.emplace_back();
        std::string word;
        while (words >> word)
        {
            if (word != "<-" && word.front() != '(')
                inputs.back().push_back(std::stoul(word));
        }
    }
    std::map<std::string, std::vector<std::string>> graph;
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::vector<std::string>& named = graph[names[i]];
        for (size_t input : inputs[i])
            named.push_back(names.at(input));
    }
    return graph;
}

int s_NativeNotifications = 0;
void CountNativeNotification() { ++s_NativeNotifications; }

AudioManager* s_Resetting = nullptr;
void ResetFromTheHandler()
{
    s_Resetting->ResetConfiguration(s_Resetting->GetConfiguration());
}
}

TEST(AudioManager, GroupsMasterDspReloadGraph)
{
    AudioFixture audio;
    audio.Manager().SetVolume(0.5f);
    audio.Start();
    const std::map<std::string, std::vector<std::string>> graph = Graph(audio.System());
    using Names = std::vector<std::string>;
    EXPECT_EQ(Names{"ChannelGroup:FX_UseVol"}, graph.at("ChannelGroup:FX_IgnoreVol"));
    EXPECT_EQ(Names{"ChannelGroup:NoFX_UseVol"}, graph.at("ChannelGroup:NoFX_IgnoreVol"));
    EXPECT_EQ((Names{"ChannelGroup:FX_IgnoreVol", "ChannelGroup:NoFX_IgnoreVol"}), graph.at("ChannelGroup:Master"));
    EXPECT_EQ(Names{"ChannelGroup:Master"}, graph.at("MasterDSP"));
    EXPECT_EQ(Names{"MasterDSP"}, graph.at("Output"));
    EXPECT_EQ(7u, graph.size()) << kits::fmod::GraphDump(audio.System());

    // The manager's volume reaches the two UseVol groups only.
    EXPECT_EQ(0.5f, GroupVolume(audio.Manager().GetChannelGroup_FX_UseVolume()));
    EXPECT_EQ(0.5f, GroupVolume(audio.Manager().GetChannelGroup_NoFX_UseVolume()));
    EXPECT_EQ(1.0f, GroupVolume(audio.Manager().GetChannelGroup_FX_IgnoreVolume()));
    EXPECT_EQ(1.0f, GroupVolume(audio.Manager().GetChannelGroup_NoFX_IgnoreVolume()));
    EXPECT_EQ(1.0f, GroupVolume(audio.Manager().GetChannelGroup_FMODMaster()));
}

TEST(AudioManager, GroupsMasterDspReloadDrivesTheEffectClockAndPassesTheMixThrough)
{
    AudioFixture audio;
    TemporaryFolder folder;
    const std::string wav = folder / "mix.wav";
    ScopedEnvironment output("KESTU_FMOD_OUTPUT", "wav_nrt");
    ScopedEnvironment file("KESTU_FMOD_WAV", wav.c_str());
    audio.Start();
    const AudioEffectHostClock& host = GetAudioEffectHostClock();
    const uint64_t startTick = host.dspTick.load();
    EXPECT_EQ(audio.Manager().GetDSPClock(), startTick);
    EXPECT_EQ(48000u, host.sampleRate.load());
    EXPECT_EQ(1024u, host.dspBufferSize.load());

    // A stereo ramp with every sample distinct, played on the master group.
    constexpr size_t kFrames = 4 * 1024;
    std::vector<float> ramp(kFrames * 2);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i % 2 == 0 ? i : -int64_t(i)) / float(ramp.size() + 7);
    const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 2, 48000, ramp.data(), kFrames);
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = unsigned(bytes.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, audio.System()->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_LOOP_OFF, &info, &sound));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, audio.System()->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));

    constexpr int kBlocks = 4;
    audio.Mix(kBlocks);
    EXPECT_EQ(startTick + kBlocks * 1024, host.dspTick.load());
    audio.Manager().CloseFMOD();
    const kits::fmod::WavData mixed = kits::fmod::ReadWav(wav.c_str());
    ASSERT_EQ(FMOD_OK, mixed.result);
    ASSERT_EQ(ramp.size(), mixed.samples.size());
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_EQ(ramp[i], mixed.samples[i]) << i;
}

TEST(AudioManager, GroupsMasterDspReloadKeepsTheSystemAndNotifiesOnce)
{
    AudioFixture audio;
    audio.Manager().SetVolume(0.25f);
    audio.Start();
    FMOD::System* system = audio.System();
    s_NativeNotifications = 0;
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&CountNativeNotification);
    audio.Mix(3);
    const uint64_t clock = audio.Manager().GetDSPClock();
    audio.Manager().ReloadFMOD();
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&CountNativeNotification);
    EXPECT_EQ(system, audio.System());
    EXPECT_EQ(clock, audio.Manager().GetDSPClock()); // the kit's clock counts on
    EXPECT_EQ(std::vector<bool>{false}, GetScriptCalls().configurationChanged);
    EXPECT_EQ(1, s_NativeNotifications);
    const std::map<std::string, std::vector<std::string>> graph = Graph(audio.System());
    EXPECT_EQ(7u, graph.size());
    EXPECT_EQ(1u, graph.count("MasterDSP"));
    EXPECT_NE(nullptr, audio.Manager().GetChannelGroup_FX_UseVolume());
    // The re-created groups start at full volume; the next settings load applies the manager's.
    EXPECT_EQ(1.0f, GroupVolume(audio.Manager().GetChannelGroup_FX_UseVolume()));
    audio.Manager().PostLoad(0);
    EXPECT_EQ(0.25f, GroupVolume(audio.Manager().GetChannelGroup_FX_UseVolume()));
    EXPECT_EQ(1u, GetScriptCalls().configurationChanged.size()) << "no re-creation for unchanged settings";
}

TEST(AudioManager, GroupsMasterDspReloadRefusesTheThirdNestedNotification)
{
    AudioFixture audio;
    audio.Start();
    s_Resetting = &audio.Manager();
    GetScriptCalls().handler = &ResetFromTheHandler;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(audio.Manager().ResetConfiguration(audio.Manager().GetConfiguration()));
    GetScriptCalls().handler = nullptr;
    EXPECT_EQ(2u, GetScriptCalls().configurationChanged.size());
    EXPECT_EQ(std::vector<std::string>{kRecursion}, log.MessagesOf({LogTypeError, LogTypeWarning}));
    // The depth unwound: the next change is delivered again.
    audio.Manager().ReloadFMOD();
    EXPECT_EQ(3u, GetScriptCalls().configurationChanged.size());
}

TEST(AudioManager, GroupsMasterDspReloadOnDeviceChanges)
{
    AudioFixture audio;
    audio.Start();
    kits::fmod::ChangeDevices();
    EXPECT_TRUE(GetScriptCalls().configurationChanged.empty());
    const int updates = GetScriptCalls().managerUpdates;
    audio.Manager().Update();
    EXPECT_EQ(std::vector<bool>{true}, GetScriptCalls().configurationChanged);
    EXPECT_EQ(updates + 1, GetScriptCalls().managerUpdates);
    EXPECT_FALSE(audio.Manager().IsConfigurationChanged());
    EXPECT_FALSE(audio.Manager().IsDeviceChanged());

    // The device cannot be started: a warning, and the system is re-created in that update.
    ASSERT_TRUE(kits::fmod::SetFaults("driver:0=60"));
    FMOD::System* system = audio.System();
    LogCollector log(LogCollector::kQuietConsole);
    kits::fmod::ChangeDevices();
    audio.Manager().Update();
    EXPECT_EQ(std::vector<std::string>{"Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system."},
        log.MessagesOf({LogTypeError, LogTypeWarning}));
    EXPECT_EQ((std::vector<bool>{true, false}), GetScriptCalls().configurationChanged);
    EXPECT_FALSE(audio.Manager().IsResetRequested());
    EXPECT_EQ(system, audio.System());
}

TEST(AudioManager, SelectOutputDeviceByGuid)
{
    AudioFixture audio;
    kits::fmod::Driver first, second;
    first.name = "First";
    first.guid.Data1 = 1;
    second.name = "Second";
    second.guid.Data1 = 2;
    kits::fmod::SetDrivers({first, second});
    audio.Start();
    EXPECT_EQ(2, audio.Manager().GetNumDrivers());
    int driver = -1;

    EXPECT_TRUE(audio.Manager().SelectOutputDevice(&second.guid));
    EXPECT_EQ(FMOD_OK, audio.System()->getDriver(&driver));
    EXPECT_EQ(1, driver);
    EXPECT_EQ(2u, audio.Manager().GetCurrentOutputDevice().Data1);
    EXPECT_TRUE(audio.Manager().IsConfigurationChanged());
    EXPECT_TRUE(audio.Manager().IsDeviceChanged());
    audio.Manager().Update();
    EXPECT_EQ(std::vector<bool>{true}, GetScriptCalls().configurationChanged);

    EXPECT_TRUE(audio.Manager().SelectOutputDevice(&second.guid)) << "already current";
    EXPECT_FALSE(audio.Manager().IsConfigurationChanged());
    FMOD_GUID unknown = {};
    unknown.Data1 = 9;
    EXPECT_FALSE(audio.Manager().SelectOutputDevice(&unknown));

    // The device refuses to start: the previous one is selected again.
    ASSERT_TRUE(kits::fmod::SetFaults("driver:0=60x1"));
    EXPECT_FALSE(audio.Manager().SelectOutputDevice(&first.guid));
    EXPECT_EQ(FMOD_OK, audio.System()->getDriver(&driver));
    EXPECT_EQ(1, driver);
    EXPECT_EQ(2u, audio.Manager().GetCurrentOutputDevice().Data1);

    // A zero GUID (or none) is the first device.
    EXPECT_TRUE(audio.Manager().SelectOutputDevice(nullptr));
    EXPECT_EQ(FMOD_OK, audio.System()->getDriver(&driver));
    EXPECT_EQ(0, driver);
    EXPECT_EQ(0u, audio.Manager().GetCurrentOutputDevice().Data1);

    audio.Manager().SetPreferredOutputDevice(&second.guid);
    EXPECT_EQ(2u, audio.Manager().GetPreferredOutputDevice().Data1);
    audio.Manager().SetPreferredOutputDevice(nullptr);
    EXPECT_EQ(0u, audio.Manager().GetPreferredOutputDevice().Data1);
}

TEST(AudioManager, GroupsMasterDspReloadStopRecordingWithoutARecording)
{
    AudioFixture audio;
    audio.Start();
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(audio.Manager().StopRecording());
    EXPECT_EQ(std::vector<std::string>{"Error: AudioRender.Stop() called while system was not recording."}, log.MessagesOf({LogTypeError}));
    EXPECT_FALSE(audio.Manager().IsRecording());
}

TEST(AudioManager, DestroyingTheManagerReleasesItsKitObjects)
{
    AudioFixture audio;
    const kits::fmod::Counters before = kits::fmod::GetCounters();
    audio.Start();
    EXPECT_EQ(before.dsps + 1, kits::fmod::GetCounters().dsps); // the master DSP
    DestroySingleObject(audio.manager);
    audio.manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    EXPECT_EQ(before.dsps, kits::fmod::GetCounters().dsps);
    EXPECT_EQ(before.sounds, kits::fmod::GetCounters().sounds);
}
