// The audio project settings: ranges, the stored form, older data, the configuration scripts see
// and the effect plugin names.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

namespace
{
using audiotest::AudioFixture;
using startuptest::Bytes;

// A native plugin with three effects while it lives.
struct EffectPluginScope
{
    AudioEffectDefinition spatial = audiotest::EffectDefinition("Spatial", kAudioEffectIsSpatializer);
    AudioEffectDefinition decoder = audiotest::EffectDefinition("Decoder", kAudioEffectIsAmbisonicDecoder);
    AudioEffectDefinition plain = audiotest::EffectDefinition("Plain", 0);
    audiotest::NativeEffectsScope plugin{{&spatial, &decoder, &plain}};
};

// The stored form of version 1: no requested buffer size.
struct VersionOneAudioManager
{
    float volume = 0.75f;
    int32_t dspBufferSize = 1024;

    static const char* GetTypeString() { return "AudioManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        float rolloff = 1.0f, doppler = 1.0f;
        int32_t speakerMode = 2, sampleRate = 0, virtualVoices = 512, realVoices = 32;
        basic_string none;
        bool disable = false, virtualize = true;
        transfer.SetVersion(1);
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(rolloff, "Rolloff Scale");
        transfer.Transfer(doppler, "Doppler Factor");
        transfer.Transfer(speakerMode, "Default Speaker Mode");
        transfer.Transfer(sampleRate, "m_SampleRate");
        transfer.Transfer(dspBufferSize, "m_DSPBufferSize");
        transfer.Transfer(virtualVoices, "m_VirtualVoiceCount");
        transfer.Transfer(realVoices, "m_RealVoiceCount");
        transfer.Transfer(none, "m_SpatializerPlugin");
        transfer.Align();
        transfer.Transfer(none, "m_AmbisonicDecoderPlugin");
        transfer.Align();
        transfer.Transfer(disable, "m_DisableAudio");
        transfer.Transfer(virtualize, "m_VirtualizeEffects");
        transfer.Align();
    }
};
}

TEST(AudioSettings, Defaults)
{
    AudioFixture audio;
    audio.Manager().SetVolume(0.3f);
    audio.Manager().SetRealVoiceCount(7);
    audio.Manager().SetSpatializerPluginSetting("X");
    audio.Manager().SetDisableAudio(true);
    audio.Manager().Reset();
    EXPECT_EQ(1.0f, audio.Manager().GetVolume());
    EXPECT_EQ(1.0f, audio.Manager().GetRolloffScale());
    EXPECT_EQ(1.0f, audio.Manager().GetDopplerFactor());
    EXPECT_EQ(2, audio.Manager().GetSpeakerModeSetting());
    EXPECT_EQ(0, audio.Manager().GetSampleRateSetting());
    EXPECT_EQ(0, audio.Manager().GetDSPBufferSizeSetting());
    EXPECT_EQ(512, audio.Manager().GetVirtualVoiceCount());
    EXPECT_EQ(32, audio.Manager().GetRealVoiceCount());
    EXPECT_TRUE(audio.Manager().GetSpatializerPluginSetting().empty());
    EXPECT_FALSE(audio.Manager().IsAudioDisabled());
    EXPECT_TRUE(audio.Manager().GetVirtualizeEffects());
    EXPECT_EQ(0, audio.Manager().GetRequestedDSPBufferSize());
}

TEST(AudioSettings, CheckConsistency)
{
    AudioFixture audio;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        void (*set)(AudioManager&, float);
        float value;
        float (*get)(const AudioManager&);
        float expected;
    };
    const Case cases[] = {
        {"speaker mode 0", [](AudioManager& m, float v) { m.SetSpeakerModeSetting(int32_t(v)); }, 0, [](const AudioManager& m) { return float(m.GetSpeakerModeSetting()); }, 1},
        {"speaker mode 9", [](AudioManager& m, float v) { m.SetSpeakerModeSetting(int32_t(v)); }, 9, [](const AudioManager& m) { return float(m.GetSpeakerModeSetting()); }, 7},
        {"real voices 0", [](AudioManager& m, float v) { m.SetRealVoiceCount(int32_t(v)); }, 0, [](const AudioManager& m) { return float(m.GetRealVoiceCount()); }, 1},
        {"real voices 300", [](AudioManager& m, float v) { m.SetRealVoiceCount(int32_t(v)); }, 300, [](const AudioManager& m) { return float(m.GetRealVoiceCount()); }, 255},
        {"virtual voices 5000", [](AudioManager& m, float v) { m.SetVirtualVoiceCount(int32_t(v)); }, 5000, [](const AudioManager& m) { return float(m.GetVirtualVoiceCount()); }, 4095},
        {"virtual voices 0", [](AudioManager& m, float v) { m.SetVirtualVoiceCount(int32_t(v)); }, 0, [](const AudioManager& m) { return float(m.GetVirtualVoiceCount()); }, 1},
        {"sample rate 200000", [](AudioManager& m, float v) { m.SetSampleRateSetting(int32_t(v)); }, 200000, [](const AudioManager& m) { return float(m.GetSampleRateSetting()); }, 96000},
        {"sample rate -1", [](AudioManager& m, float v) { m.SetSampleRateSetting(int32_t(v)); }, -1, [](const AudioManager& m) { return float(m.GetSampleRateSetting()); }, 0},
        {"requested buffer 9000", [](AudioManager& m, float v) { m.SetRequestedDSPBufferSize(int32_t(v)); }, 9000, [](const AudioManager& m) { return float(m.GetRequestedDSPBufferSize()); }, 8192},
        {"requested buffer -5", [](AudioManager& m, float v) { m.SetRequestedDSPBufferSize(int32_t(v)); }, -5, [](const AudioManager& m) { return float(m.GetRequestedDSPBufferSize()); }, 0},
        {"volume 1.5", [](AudioManager& m, float v) { m.SetVolume(v); }, 1.5f, [](const AudioManager& m) { return m.GetVolume(); }, 1.0f},
        {"volume -0.5", [](AudioManager& m, float v) { m.SetVolume(v); }, -0.5f, [](const AudioManager& m) { return m.GetVolume(); }, 0.0f},
        {"volume NaN", [](AudioManager& m, float v) { m.SetVolume(v); }, nan, [](const AudioManager& m) { return m.GetVolume(); }, 1.0f},
        {"volume 0.4 stays", [](AudioManager& m, float v) { m.SetVolume(v); }, 0.4f, [](const AudioManager& m) { return m.GetVolume(); }, 0.4f},
    };
    for (const Case& c : cases)
    {
        audio.Manager().Reset();
        c.set(audio.Manager(), c.value);
        audio.Manager().CheckConsistency();
        EXPECT_EQ(c.expected, c.get(audio.Manager())) << c.what;
    }
}

TEST(AudioSettings, StoredForm)
{
    AudioFixture audio;
    // Three floats, five ints, two strings each aligned, two bytes, alignment, one int.
    Bytes stored;
    stored.Float(0.5f).Float(2.0f).Float(3.0f);
    stored.Int(5).Int(44100).Int(512).Int(100).Int(16);
    stored.String("Spatial").String("Decode");
    stored.Byte(1).Byte(0).Align();
    stored.Int(256);
    ASSERT_TRUE(startuptest::ReadLayout(stored.data, audio.Manager()));
    EXPECT_EQ(0.5f, audio.Manager().GetVolume());
    EXPECT_EQ(2.0f, audio.Manager().GetRolloffScale());
    EXPECT_EQ(3.0f, audio.Manager().GetDopplerFactor());
    EXPECT_EQ(5, audio.Manager().GetSpeakerModeSetting());
    EXPECT_EQ(44100, audio.Manager().GetSampleRateSetting());
    EXPECT_EQ(512, audio.Manager().GetDSPBufferSizeSetting());
    EXPECT_EQ(100, audio.Manager().GetVirtualVoiceCount());
    EXPECT_EQ(16, audio.Manager().GetRealVoiceCount());
    EXPECT_STREQ("Spatial", audio.Manager().GetSpatializerPluginSetting().c_str());
    EXPECT_STREQ("Decode", audio.Manager().GetAmbisonicDecoderPluginSetting().c_str());
    EXPECT_TRUE(audio.Manager().IsAudioDisabled());
    EXPECT_FALSE(audio.Manager().GetVirtualizeEffects());
    EXPECT_EQ(256, audio.Manager().GetRequestedDSPBufferSize());
    EXPECT_EQ(stored.data, startuptest::WriteLayout(audio.Manager()));

    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(audio.Manager(), tree);
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    settingstest::ExpectFields(tree.Root().Children(), {
        {"m_Volume", "float", false},
        {"Rolloff Scale", "float", false},
        {"Doppler Factor", "float", false},
        {"Default Speaker Mode", "int", false},
        {"m_SampleRate", "int", false},
        {"m_DSPBufferSize", "int", false},
        {"m_VirtualVoiceCount", "int", false},
        {"m_RealVoiceCount", "int", false},
        {"m_SpatializerPlugin", "string", true},
        {"m_AmbisonicDecoderPlugin", "string", true},
        {"m_DisableAudio", "bool", false},
        {"m_VirtualizeEffects", "bool", true},
        {"m_RequestedDSPBufferSize", "int", false},
    });

    // A truncated stored form reads what is there and no further.
    Bytes truncated;
    truncated.Float(0.5f).Float(2.0f).Int(7);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(startuptest::ReadLayout(truncated.data, audio.Manager()));
    EXPECT_FALSE(log.MessagesOf({LogTypeError}).empty()) << "the reader reports the short data";
}

TEST(AudioSettings, VersionOneTakesTheRequestedBufferSize)
{
    AudioFixture audio;
    VersionOneAudioManager older;
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(older, tree);
    startuptest::ReadWithTypeTree(tree, startuptest::WriteLayout(older), audio.Manager());
    EXPECT_EQ(0.75f, audio.Manager().GetVolume());
    EXPECT_EQ(1024, audio.Manager().GetDSPBufferSizeSetting());
    EXPECT_EQ(1024, audio.Manager().GetRequestedDSPBufferSize());

    // Current data keeps its own.
    audio.Manager().Reset();
    audio.Manager().SetRequestedDSPBufferSize(512);
    TypeTree current(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(audio.Manager(), current);
    const std::vector<uint8_t> bytes = startuptest::WriteLayout(audio.Manager());
    AudioManager* again = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    startuptest::ReadWithTypeTree(current, bytes, *again);
    EXPECT_EQ(512, again->GetRequestedDSPBufferSize());
    EXPECT_EQ(0, again->GetDSPBufferSizeSetting());
    DestroySingleObject(again);
}

TEST(AudioSettings, Configuration)
{
    AudioFixture audio;
    EXPECT_FALSE(audio.Manager().ResetConfiguration(AudioConfiguration{2, 256, 44100, 8, 64}));
    EXPECT_EQ(0, audio.Manager().GetSampleRateSetting()) << "nothing changes without a system";
    const AudioConfiguration none = audio.Manager().GetConfiguration();
    EXPECT_EQ(0, none.speakerMode);
    EXPECT_EQ(0, none.dspBufferSize);
    EXPECT_EQ(0, none.sampleRate);
    EXPECT_EQ(0, none.numRealVoices);
    EXPECT_EQ(0, none.numVirtualVoices);

    audio.Start();
    AudioConfiguration running = audio.Manager().GetConfiguration();
    EXPECT_EQ(2, running.speakerMode);
    EXPECT_EQ(1024, running.dspBufferSize);
    EXPECT_EQ(48000, running.sampleRate);
    EXPECT_EQ(32, running.numRealVoices);
    EXPECT_EQ(512, running.numVirtualVoices);

    // A reset re-creates the system with the values, checked into their ranges first.
    EXPECT_TRUE(audio.Manager().ResetConfiguration(AudioConfiguration{1, 256, 44100, 300, 64}));
    EXPECT_EQ(std::vector<bool>{false}, audiotest::GetScriptCalls().configurationChanged);
    EXPECT_EQ(256, audio.Manager().GetDSPBufferSizeSetting());
    EXPECT_EQ(256, audio.Manager().GetRequestedDSPBufferSize());
    unsigned int kitLength = 0;
    EXPECT_EQ(FMOD_OK, audio.System()->getDSPBufferSize(&kitLength, nullptr));
    EXPECT_EQ(256u, kitLength);
    running = audio.Manager().GetConfiguration();
    EXPECT_EQ(1, running.speakerMode);
    EXPECT_EQ(256, running.dspBufferSize);
    EXPECT_EQ(44100, running.sampleRate);
    EXPECT_EQ(255, running.numRealVoices);
    EXPECT_EQ(64, running.numVirtualVoices);
    int softwareChannels = 0;
    EXPECT_EQ(FMOD_OK, audio.System()->getSoftwareChannels(&softwareChannels));
    EXPECT_EQ(255, softwareChannels);
}

TEST(AudioSettings, EffectPluginNames)
{
    AudioFixture audio;
    audio.Manager().SetSpatializerPluginSetting("Spatial");
    audio.Manager().SetAmbisonicDecoderPluginSetting("Decoder");
    EXPECT_STREQ("", audio.Manager().GetSpatializerPluginName().c_str()) << "no kit system";
    audio.Start();
    EXPECT_STREQ("", audio.Manager().GetSpatializerPluginName().c_str()) << "no plugin";
    EffectPluginScope plugins;
    EXPECT_STREQ("Spatial", audio.Manager().GetSpatializerPluginName().c_str());
    EXPECT_STREQ("Decoder", audio.Manager().GetAmbisonicDecoderPluginName().c_str());
    EXPECT_NE(nullptr, audio.Manager().FindSpatializerPlugin());

    // The name must belong to a plugin of that role, case-sensitively.
    struct Case
    {
        const char* spatializer;
        const char* spatializerName;
        const char* decoder;
        const char* decoderName;
    };
    const Case cases[] = {
        {"Plain", "", "Plain", ""},
        {"Decoder", "", "Spatial", ""},
        {"spatial", "", "DECODER", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        audio.Manager().SetSpatializerPluginSetting(c.spatializer);
        audio.Manager().SetAmbisonicDecoderPluginSetting(c.decoder);
        EXPECT_STREQ(c.spatializerName, audio.Manager().GetSpatializerPluginName().c_str()) << c.spatializer;
        EXPECT_STREQ(c.decoderName, audio.Manager().GetAmbisonicDecoderPluginName().c_str()) << c.decoder;
    }
}
