// The AudioSource play forms from real C#: the start time each hands the audio manager, the
// deprecation warning of the legacy delay, the scheduled end and the playback time, and the
// scheduled start and end landing on their exact frames of the written mix.
#include <gtest/gtest.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <string>
#include <vector>
#include <cstdlib>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Modules/Audio/Tests/Scripting/AudioScriptingTestSupport.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/ScopedEnvironment.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
using audioscripting::Method;
const char kDeprecated[] = "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";

enum PlayForm
{
    kPlay = 0,
    kPlayWithDelay = 1,
    kPlayDelayed = 2,
    kPlayScheduled = 3,
    kSetScheduledEndTime = 4,
};

std::string CallOnSource(ScriptingObjectPtr source, const char* name, int32_t form = -1, double argument = 0.0)
{
    ScriptingInvocation invocation(Method(name, form < 0 ? 1 : 3));
    invocation.Arguments().AddObject(source);
    if (form >= 0)
    {
        invocation.Arguments().AddInt(form);
        invocation.Arguments().AddDouble(argument);
    }
    ScriptingExceptionPtr exception = nullptr;
    const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
    return exception != nullptr ? "<exception>" : std::string(text.c_str());
}

// A started audio manager on the non-real-time kit, and an active game object with a source
// whose clip is a constant level of two seconds.
class AudioSourceTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kits::fmod::SetFaults(nullptr);
        m_Manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
        m_Manager->PostLoad(0);
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
        const std::vector<float> level(2 * 48000, 0.5f);
        const std::string clipPath = m_Folder / "clip.wav";
        ASSERT_EQ(FMOD_OK, kits::fmod::WriteWav(clipPath.c_str(), FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, level.data(), level.size()));
        StreamedResource resource;
        resource.m_Source.assign(clipPath.c_str());
        resource.m_Size = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, level.data(), level.size()).size();
        m_Clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
        m_Clip->SetFormat(48000, 1, 2.0f);
        m_Clip->SetResource(resource);
        const char* const components[] = {"Transform", "AudioSource", nullptr};
        m_GameObject = CreateGameObjectWithComponents("Source", components);
        m_Source = m_GameObject->QueryComponent<AudioSource>();
        ASSERT_NE(nullptr, m_Source);
        m_Source->SetClip(m_Clip);
        m_Wrapper.AcquireStrong(GetOrCreateScriptingWrapper(m_Source));
    }
    void TearDown() override
    {
        m_Wrapper.Release();
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        DestroySingleObject(m_Manager);
    }

    std::string Play(int32_t form, double argument = 0.0) { return CallOnSource(m_Wrapper.Resolve(), "PlayForm", form, argument); }

    TemporaryFolder m_Folder{"kestu-source-scripts"};
    ScopedEnvironment m_Output{"KESTU_FMOD_OUTPUT", "nosound_nrt"};
    AudioManager* m_Manager = nullptr;
    AudioClip* m_Clip = nullptr;
    GameObject* m_GameObject = nullptr;
    AudioSource* m_Source = nullptr;
    ScriptingGCHandle m_Wrapper;
};
}

TEST_F(AudioSourceTests, EachPlayFormHandsItsStartTime)
{
    struct Case
    {
        const char* what;
        int32_t form;
        double argument;
        double startTime;
        bool deprecated;
    };
    const Case cases[] = {
        {"Play()", kPlay, 0.0, 0.0, false},
        {"Play(44100)", kPlayWithDelay, 44100.0, -1.0, true},
        {"Play(22050)", kPlayWithDelay, 22050.0, -0.5, true},
        {"PlayDelayed(-1)", kPlayDelayed, -1.0, 0.0, false},
        {"PlayDelayed(0)", kPlayDelayed, 0.0, 0.0, false},
        {"PlayDelayed(0.5)", kPlayDelayed, 0.5, -0.5, false},
        {"PlayScheduled(-3)", kPlayScheduled, -3.0, 0.0, false},
        {"PlayScheduled(0)", kPlayScheduled, 0.0, 0.0, false},
        {"PlayScheduled(12.5)", kPlayScheduled, 12.5, 12.5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Source->SetScheduledTime(99.0);
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ("", Play(c.form, c.argument));
        EXPECT_EQ(c.startTime, m_Source->GetScheduledTime());
        EXPECT_TRUE(m_Source->GetScheduledNode().IsInList());
        const std::vector<std::string> expected = c.deprecated ? std::vector<std::string>{kDeprecated} : std::vector<std::string>{};
        EXPECT_EQ(expected, log.Messages());
        if (c.deprecated)
            EXPECT_EQ(m_Source->GetInstanceID(), log.Entries()[0].instanceID);
        m_Manager->Update();
    }
}

TEST_F(AudioSourceTests, ADisabledSourceWarnsAndQueuesNothing)
{
    m_Source->SetEnabled(false);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ("", Play(kPlayScheduled, 3.0));
    EXPECT_FALSE(m_Source->GetScheduledNode().IsInList());
    EXPECT_EQ(std::vector<std::string>{"Can not play a disabled audio source"}, log.Messages());
}

TEST_F(AudioSourceTests, AnEndOnANeverStartedSourceDoesNothing)
{
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ("", Play(kSetScheduledEndTime, 5.0));
    EXPECT_FALSE(m_Source->HasEndDelay());
    EXPECT_EQ("0", CallOnSource(m_Wrapper.Resolve(), "SourceTime"));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(AudioSourceTests, ADestroyedSourceRaisesTheNullReference)
{
    ScriptingGCHandle stale;
    stale.AcquireStrong(m_Wrapper.Resolve());
    DestroyObjectHighLevel(m_GameObject);
    m_GameObject = nullptr;
    EXPECT_EQ("NullReferenceException", CallOnSource(stale.Resolve(), "PlayForm", kPlay, 0.0));
    EXPECT_EQ("NullReferenceException", CallOnSource(stale.Resolve(), "PlayForm", kPlayScheduled, 1.0));
    stale.Release();
}

// A start queued for the next update already plays; Stop drops it before it starts.
TEST_F(AudioSourceTests, AQueuedStartPlaysUntilStopped)
{
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ("True False", CallOnSource(m_Wrapper.Resolve(), "PlayThenStop"));
    EXPECT_FALSE(m_Source->GetScheduledNode().IsInList());
    m_Manager->Update();
    EXPECT_FALSE(m_Source->IsPlaying());
    EXPECT_TRUE(log.Messages().empty());
}

namespace
{
// The same, writing the mix to a mono WAV file.
class AudioSourceWavTests : public AudioSourceTests
{
protected:
    ScopedEnvironment m_WavOutput{"KESTU_FMOD_OUTPUT", "wav_nrt"};
    ScopedEnvironment m_File{"KESTU_FMOD_WAV", (m_Folder / "mix.wav").c_str()};
    ScopedEnvironment m_Mono{"KESTU_FMOD_WAV_MONO", "1"};
};
}

// The game's scheduled music from C#: the first sound lands on trunc(start x rate) and the last
// on the frame before trunc(end x rate).
AUDIO_TEST_ON(AudioSourceWavTests, AudioSource, ScheduledSampleExactFromScript)
{
    for (int frame = 0; frame < 3; ++frame)
        m_Manager->Update();
    ScriptingInvocation invocation(Method("ScheduleAhead", 3));
    invocation.Arguments().AddObject(m_Wrapper.Resolve());
    invocation.Arguments().AddDouble(0.5);
    invocation.Arguments().AddDouble(0.25);
    ScriptingExceptionPtr exception = nullptr;
    const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
    ASSERT_EQ(nullptr, exception);
    const double start = std::strtod(text.c_str(), nullptr);
    ASSERT_GT(start, 0.0);
    for (int frame = 0; frame < 90; ++frame)
        m_Manager->Update();
    m_Manager->CloseFMOD();
    const kits::fmod::WavData mix = kits::fmod::ReadWav((m_Folder / "mix.wav").c_str());
    ASSERT_EQ(FMOD_OK, mix.result);
    uint64_t first = UINT64_MAX, last = UINT64_MAX;
    for (size_t i = 0; i < mix.samples.size(); ++i)
        if (mix.samples[i] != 0.0f)
        {
            first = first == UINT64_MAX ? mix.firstClock + i : first;
            last = mix.firstClock + i;
        }
    EXPECT_EQ(uint64_t(start * 48000), first);
    EXPECT_EQ(uint64_t((start + 0.25) * 48000) - 1, last);
}
