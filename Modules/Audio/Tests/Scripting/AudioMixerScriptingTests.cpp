// The mixer from real C#: exposed levels set, read back and cleared by name, and the game's fade
// from -80 dB to 0 dB heard in the non-real-time mix with a linear ramp per block. The mixer is
// the one kestu-content-build writes from a description, loaded from its file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/ScopedEnvironment.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentBuilder.h"

namespace
{
ScriptingMethodPtr MixerMethod(const char* name, int32_t arguments)
{
    ScriptingClassPtr klass = FindScriptingClass("KestuTests.Audio.dll", "KestuTests.Audio", "MixerScripts");
    return klass != nullptr ? ScriptingClassGetMethod(klass, name, arguments) : nullptr;
}

// The game's mixer as content: Master > Music and SFX, their volumes exposed.
const char* const kGameMixerDescription = R"({
    "assets": [{"name": "Game", "class": "AudioMixerController", "fields": {
        "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}, {"name": "SFX", "parent": "Master"}],
        "exposedParameters": [{"name": "MusicVolume", "group": "Music"}, {"name": "SFXVolume", "group": "SFX"}]
    }}],
    "scenes": [{"name": "Main"}]
})";

// A started manager writing a mono WAV, blocks mixed only by MixBlocks, the game's mixer built by
// the content builder and loaded, and a constant level playing on its Music group.
class MixerScriptTest : public ::testing::Test
{
protected:
    MixerScriptTest()
    {
        m_Manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
        m_Manager->PostLoad(0);
        EXPECT_NE(nullptr, m_Manager->GetFMODSystem());
        EXPECT_EQ(FMOD_OK, kits::fmod::SetTimeSource(m_Manager->GetFMODSystem(), [](void*) { return 0.0; }, nullptr));
        const std::string data = m_Folder / "Data";
        EXPECT_EQ(0, mkdir(data.c_str(), 0755));
        testfiles::WriteWholeFile(m_Folder / "game.json", kGameMixerDescription);
        ContentBuildSettings settings;
        settings.outputFolder = data;
        settings.descriptionFiles = {m_Folder / "game.json"};
        EXPECT_TRUE(BuildPlayerContentWithTool(settings, KESTU_CONTENT_BUILD_TOOL));
        m_Assets = m_Loading.LoadFile(data + "/sharedassets0.assets");
        for (Object* object : m_Assets)
        {
            if (AudioMixer* mixer = dynamic_cast<AudioMixer*>(object))
                m_Mixer = mixer;
            if (AudioMixerGroup* group = dynamic_cast<AudioMixerGroup*>(object); group != nullptr && std::string(group->GetName()) == "Music")
                m_Music = group;
        }
        EXPECT_TRUE(m_Mixer != nullptr && m_Music != nullptr);
        if (m_Mixer != nullptr)
            m_Wrapper.AcquireStrong(GetOrCreateScriptingWrapper(m_Mixer));
    }
    ~MixerScriptTest() override
    {
        m_Wrapper.Release();
        if (m_Sound != nullptr)
            m_Sound->release();
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        DestroySingleObject(m_Manager);
    }

    std::string Call(const char* name, int32_t frame = -1, int32_t frames = 0)
    {
        ScriptingInvocation invocation(MixerMethod(name, frame < 0 ? 1 : 3));
        invocation.Arguments().AddObject(m_Wrapper.Resolve());
        if (frame >= 0)
        {
            invocation.Arguments().AddInt(frame);
            invocation.Arguments().AddInt(frames);
        }
        ScriptingExceptionPtr exception = nullptr;
        const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
        return exception != nullptr ? "<exception>" : std::string(text.c_str());
    }

    void PlayLevelOnMusic()
    {
        const std::vector<float> level(48000 * 4, 0.5f);
        const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, level.data(), level.size());
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.length = unsigned(bytes.size());
        FMOD::System* system = m_Manager->GetFMODSystem();
        ASSERT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_LOOP_OFF, &info, &m_Sound));
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &channel));
        ASSERT_EQ(FMOD_OK, channel->setChannelGroup(m_Mixer->GetGroupChannelGroup(m_Music->GetGroupID())));
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    }

    TemporaryFolder m_Folder{"kestu-mixer-scripts"};
    std::string m_Wav = m_Folder / "mix.wav";
    ScopedEnvironment m_Output{"KESTU_FMOD_OUTPUT", "wav_nrt"};
    ScopedEnvironment m_File{"KESTU_FMOD_WAV", m_Wav.c_str()};
    ScopedEnvironment m_Mono{"KESTU_FMOD_WAV_MONO", "1"};
    audiotest::ScopedLoading m_Loading;
    AudioManager* m_Manager = nullptr;
    std::vector<Object*> m_Assets;
    AudioMixer* m_Mixer = nullptr;
    AudioMixerGroup* m_Music = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    ScriptingGCHandle m_Wrapper;
};
} // namespace

AUDIO_TEST_ON(MixerScriptTest, AudioMixer, ScriptCallsFromCSharp)
{
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ("False False 42 -20 True 0", Call("Probe"));
    EXPECT_EQ(std::vector<std::string>(2, "Exposed name does not exist: Nope"), log.Messages());
}

AUDIO_TEST_ON(MixerScriptTest, AudioMixer, GameFadeFollowsTheFrameTargetsWithPerBlockRamps)
{
    ASSERT_NE(nullptr, m_Music);
    PlayLevelOnMusic();
    constexpr int kFrames = 16;
    LogCollector log(LogCollector::kQuietConsole);
    std::vector<float> targets;
    for (int frame = 0; frame <= kFrames; ++frame)
    {
        const float decibels = -80.0f + 80.0f * float(frame) / float(kFrames);
        char expected[64];
        std::snprintf(expected, sizeof(expected), "True %g", decibels);
        EXPECT_EQ(expected, Call("FadeStep", frame, kFrames));
        m_Manager->Update();
        targets.push_back(audiomixer::DecibelToGain(decibels));
        ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(m_Manager->GetFMODSystem(), 1));
    }
    EXPECT_TRUE(log.Messages().empty());
    m_Sound->release();
    m_Sound = nullptr;
    m_Manager->CloseFMOD();
    const kits::fmod::WavData mix = kits::fmod::ReadWav(m_Wav.c_str());
    ASSERT_EQ(FMOD_OK, mix.result);
    ASSERT_EQ(size_t(kFrames + 1) * 1024, mix.samples.size());
    const float level = 0.5f * std::sqrt(0.5f); // the mono level panned into stereo
    float previous = 1.0f; // the snapshot holds 0 dB until the first frame
    for (int block = 0; block <= kFrames; ++block)
    {
        const float target = targets[size_t(block)];
        const float step = (target - previous) / 1024.0f;
        const size_t first = size_t(block) * 1024;
        EXPECT_NEAR(level * (previous + step), mix.samples[first], 1e-5f) << block;
        EXPECT_NEAR(level * target, mix.samples[first + 1023], 1e-5f) << block;
        for (size_t i = 1; i < 1024; ++i)
            ASSERT_LE(std::fabs(mix.samples[first + i] - mix.samples[first + i - 1]), level * std::fabs(step) + 1e-6f) << block << " " << i;
        previous = target;
    }
}
