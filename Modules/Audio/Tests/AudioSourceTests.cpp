// Audio sources and listeners on the non-real-time kit: starts and ends exact to the sample in
// the written mix, the play states, the channel parameters and routing, listeners, one-shots and
// channels handed over by other parts of the engine. Script calls are made natively here, as the
// internal calls make them.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using audiotest::AudioFixture;

constexpr int kOutputRate = 48000;

// A clip of 48000 Hz mono float samples written to a file of the folder.
AudioClip* MakeClip(const std::string& path, const std::vector<float>& samples)
{
    if (kits::fmod::WriteWav(path.c_str(), FMOD_SOUND_FORMAT_PCMFLOAT, 1, kOutputRate, samples.data(), samples.size()) != FMOD_OK)
        return nullptr;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    fseek(file, 0, SEEK_END);
    StreamedResource resource;
    resource.m_Source.assign(path.c_str());
    resource.m_Size = uint64_t(ftell(file));
    fclose(file);
    AudioClip* clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
    clip->SetFormat(kOutputRate, 1, float(samples.size()) / float(kOutputRate));
    clip->SetResource(resource);
    return clip;
}

std::vector<float> Click()
{
    std::vector<float> samples(4800, 0.0f);
    samples[0] = 1.0f;
    return samples;
}

// A started audio manager whose mix goes to a mono WAV file, a listener and a source with a
// clip, each on its own game object. Frame() is one audio update of the player loop.
class SourceScene
{
public:
    explicit SourceScene(const std::vector<float>& clipSamples = Click(), const char* output = "wav_nrt")
        : m_Output("KESTU_FMOD_OUTPUT", output)
        , m_File("KESTU_FMOD_WAV", (m_Folder / "mix.wav").c_str())
        , m_Mono("KESTU_FMOD_WAV_MONO", "1")
    {
        if (GetTimeManagerPtr() == nullptr)
        {
            TimeManager* time = ProduceObject<TimeManager>();
            time->Reset();
            time->ResetTime(true);
            SetManagerPtrInContext(kTimeManager, time);
        }
        audio.Start();
        clip = MakeClip(m_Folder / "clip.wav", clipSamples);
        const char* const listenerComponents[] = {"Transform", "AudioListener", nullptr};
        listenerObject = CreateGameObjectWithComponents("Listener", listenerComponents);
        listener = listenerObject->QueryComponent<AudioListener>();
        const char* const sourceComponents[] = {"Transform", "AudioSource", nullptr};
        sourceObject = CreateGameObjectWithComponents("Source", sourceComponents);
        source = sourceObject->QueryComponent<AudioSource>();
        source->SetClip(clip);
    }
    ~SourceScene()
    {
        DestroyObjectHighLevel(sourceObject);
        if (listenerObject != nullptr)
            DestroyObjectHighLevel(listenerObject);
        DestroySingleObject(clip);
    }

    void Frame()
    {
        audio.Manager().Update();
        if (SoundManager* sounds = audio.Manager().GetSoundManager())
            sounds->Update();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    uint64_t Clock() { return audio.Manager().GetDSPClock(); }
    // Three frames in, PlayScheduled ahead of the audio clock; the time asked for.
    double ScheduleAhead(double ahead)
    {
        Frames(3);
        const double t = audio.Manager().GetDSPTime() + ahead;
        source->Play(t);
        return t;
    }

    // Closes the kit and reads the mix: the DSP clock of the first and the last frame that is
    // not silent (UINT64_MAX for none).
    struct Heard
    {
        uint64_t first = UINT64_MAX;
        uint64_t last = UINT64_MAX;
    };
    Heard Finish()
    {
        audio.Manager().CloseFMOD();
        const kits::fmod::WavData mix = kits::fmod::ReadWav((m_Folder / "mix.wav").c_str());
        EXPECT_EQ(FMOD_OK, mix.result);
        Heard heard;
        for (size_t i = 0; i < mix.samples.size(); ++i)
            if (mix.samples[i] != 0.0f)
            {
                if (heard.first == UINT64_MAX)
                    heard.first = mix.firstClock + i;
                heard.last = mix.firstClock + i;
            }
        return heard;
    }

    AudioFixture audio;
    TemporaryFolder m_Folder{"kestu-sources"};
    ScopedEnvironment m_Output;
    ScopedEnvironment m_File;
    ScopedEnvironment m_Mono;
    AudioClip* clip = nullptr;
    GameObject* listenerObject = nullptr;
    AudioListener* listener = nullptr;
    GameObject* sourceObject = nullptr;
    AudioSource* source = nullptr;
};

uint64_t Samples(double seconds)
{
    return uint64_t(seconds * kOutputRate);
}
}

// Each case plays the click one way and names the frame it must land on.
AUDIO_TEST_ON(::testing::Test, AudioSource, ScheduledSampleExactOnsets)
{
    struct Case
    {
        const char* what;
        // Plays after 3 frames; returns the expected onset.
        std::function<uint64_t(SourceScene&)> play;
    };
    const Case cases[] = {
        {"PlayScheduled(dspTime + 0.5)",
            [](SourceScene& scene) {
                const double t = scene.audio.Manager().GetDSPTime() + 0.5;
                scene.source->Play(t);
                return Samples(t);
            }},
        {"PlayScheduled in the past starts at the next block",
            [](SourceScene& scene) {
                scene.source->Play(scene.audio.Manager().GetDSPTime() * 0.5);
                return scene.Clock();
            }},
        {"Play() and PlayScheduled(0 or -3) start at the update",
            [](SourceScene& scene) {
                scene.source->Play(0.0);
                return scene.Clock();
            }},
        {"PlayDelayed(0.1) twice in one frame",
            [](SourceScene& scene) {
                scene.source->Play(-0.1);
                scene.source->Play(-0.1);
                return scene.Clock() + Samples(0.1);
            }},
        {"Play(44100) starts a second after the update",
            [](SourceScene& scene) {
                scene.source->Play(-1.0);
                return scene.Clock() + uint64_t(kOutputRate);
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SourceScene scene;
        scene.Frames(3);
        const uint64_t expected = c.play(scene);
        EXPECT_TRUE(scene.source->IsPlaying());
        scene.Frames(90);
        const SourceScene::Heard heard = scene.Finish();
        EXPECT_EQ(expected, heard.first);
        EXPECT_EQ(heard.first, heard.last) << "one click";
    }
}

// A position set on the stopped source is where a played or scheduled clip starts, whatever the
// clip's load type: the click at sample k of the clip lands on the start frame itself.
AUDIO_TEST_ON(::testing::Test, AudioSource, ScheduledSampleExactFromAPresetPosition)
{
    constexpr int32_t kClick = 12000;
    std::vector<float> samples(kOutputRate, 0.0f);
    samples[kClick] = 1.0f;
    const int32_t loadTypes[] = {AudioClip::kDecompressOnLoad, AudioClip::kCompressedInMemory, AudioClip::kStreaming};
    for (const int32_t loadType : loadTypes)
        for (const double ahead : {0.5, 0.0}) // PlayScheduled that far ahead of the audio clock; 0 is Play()
        {
            SCOPED_TRACE(testing::Message() << "load type " << loadType << ", ahead " << ahead);
            SourceScene scene(samples);
            scene.clip->SetLoading(loadType, true, false);
            scene.source->SetTimeSamples(kClick);
            scene.Frames(3);
            const double t = ahead > 0.0 ? scene.audio.Manager().GetDSPTime() + ahead : 0.0;
            const uint64_t expected = ahead > 0.0 ? Samples(t) : scene.Clock();
            scene.source->Play(t);
            EXPECT_EQ(kClick, scene.source->GetTimeSamples());
            scene.Frames(90);
            const SourceScene::Heard heard = scene.Finish();
            EXPECT_EQ(expected, heard.first);
            EXPECT_EQ(heard.first, heard.last) << "one click";
        }
}

AUDIO_TEST_ON(::testing::Test, AudioSource, ScheduledSampleExactEnd)
{
    SourceScene scene(std::vector<float>(2 * kOutputRate, 0.5f));
    const double t = scene.ScheduleAhead(0.5);
    scene.Frame();
    scene.source->SetScheduledEndTime(t + 0.25);
    scene.Frames(90);
    const SourceScene::Heard heard = scene.Finish();
    EXPECT_EQ(Samples(t), heard.first);
    EXPECT_EQ(Samples(t + 0.25) - 1, heard.last);
}

// A player pause between scheduling and start moves the start on by exactly the paused samples,
// so that on the audio clock it still starts at the requested time.
AUDIO_TEST_ON(::testing::Test, AudioSource, ScheduledSampleExactAcrossAPlayerPause)
{
    SourceScene scene;
    AudioManager& manager = scene.audio.Manager();
    const double t = scene.ScheduleAhead(0.5);
    scene.Frame();
    manager.SetPlayerPaused(true);
    const uint64_t pausedAt = scene.Clock();
    EXPECT_EQ(pausedAt, manager.GetPauseStartClock());
    scene.Frames(60); // one second of virtual frames
    manager.SetPlayerPaused(false); // the system updates once more, paused
    const uint64_t paused = scene.Clock() - pausedAt;
    EXPECT_EQ(paused, manager.GetPausedSampleTotal());
    EXPECT_GE(paused, uint64_t(kOutputRate) - 1024);
    scene.Frames(60);
    const SourceScene::Heard heard = scene.Finish();
    EXPECT_EQ(Samples(t) + paused, heard.first);
    // The audio clock at the onset reads the requested time.
    EXPECT_NEAR(t, double(heard.first - paused) / kOutputRate, 1.0 / kOutputRate);
}

// An application pause falls between frames and no frame runs while it lasts. The non-real-time
// mix, which moves only when the system updates, is brought up to each change of the pause: the
// blocks up to the pause are mixed as they were, the pause's own blocks paused, and the
// scheduled start keeps its time on the audio clock.
AUDIO_TEST_ON(::testing::Test, AudioSource, APlayerPauseBetweenFramesIsMixedPaused)
{
    SourceScene scene;
    AudioManager& manager = scene.audio.Manager();
    static double s_Now;
    s_Now = 0.0;
    ASSERT_EQ(FMOD_OK, kits::fmod::SetTimeSource(scene.audio.System(), [](void*) { return s_Now; }, nullptr));
    unsigned int block = 0;
    ASSERT_EQ(FMOD_OK, scene.audio.System()->getDSPBufferSize(&block, nullptr));
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            s_Now += 1.0 / 60.0;
            scene.Frame();
        }
    };
    frames(3);
    const double t = manager.GetDSPTime() + 0.5;
    scene.source->Play(t);
    frames(1);
    s_Now += 0.25; // the application resigns a quarter second after the last frame
    manager.SetPlayerPaused(true);
    const uint64_t pausedAt = scene.Clock();
    EXPECT_EQ(uint64_t(s_Now * kOutputRate) / block * block, pausedAt) << "the mix reached the pause";
    s_Now += 1.0;
    manager.SetPlayerPaused(false);
    const uint64_t paused = scene.Clock() - pausedAt;
    EXPECT_EQ(uint64_t(s_Now * kOutputRate) / block * block - pausedAt, paused);
    EXPECT_EQ(paused, manager.GetPausedSampleTotal());
    EXPECT_NEAR(double(kOutputRate), double(paused), double(block));
    EXPECT_EQ(double(pausedAt) / kOutputRate, manager.GetDSPTime()) << "the script clock went on from the pause";
    frames(60);
    const SourceScene::Heard heard = scene.Finish();
    EXPECT_EQ(Samples(t) + paused, heard.first);
}

AUDIO_TEST_ON(::testing::Test, AudioSource, PlayStatesQueuedScheduledAndStopped)
{
    SourceScene scene;
    AudioSource& source = *scene.source;
    EXPECT_FALSE(source.IsPlaying());
    source.Play(scene.audio.Manager().GetDSPTime() + 60.0);
    EXPECT_TRUE(source.IsPlaying()) << "queued";
    scene.Frame();
    EXPECT_TRUE(source.IsPlaying()) << "waiting for its start a minute ahead";
    EXPECT_TRUE(source.HasStartDelay());

    // Stop before the update cancels a queued play.
    source.Stop();
    source.Play(0.0);
    source.Stop();
    EXPECT_FALSE(source.IsPlaying());
    scene.Frame();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FALSE(source.HasLiveMainChannel());
}

AUDIO_TEST_ON(::testing::Test, AudioSource, PlayStatesSecondScheduleResumesInAFrameAndRestartsAcrossFrames)
{
    {
        SourceScene scene;
        const double t = scene.ScheduleAhead(0.2);
        const SoundChannelInstance* first = scene.source->GetMainChannel().GetInstance();
        scene.source->Play(t + 0.3);
        EXPECT_EQ(first, scene.source->GetMainChannel().GetInstance()) << "resumed, not restarted";
        scene.Frames(60);
        EXPECT_EQ(Samples(t), scene.Finish().first) << "the first time applies";
    }
    {
        SourceScene scene;
        const double t = scene.ScheduleAhead(0.2);
        scene.Frame();
        scene.source->Play(t + 0.3);
        scene.Frames(60);
        const SourceScene::Heard heard = scene.Finish();
        EXPECT_EQ(Samples(t + 0.3), heard.first) << "restarted with the second time";
        EXPECT_EQ(heard.first, heard.last);
    }
}

AUDIO_TEST_ON(::testing::Test, AudioSource, PlayStatesDisabledSourceWarns)
{
    SourceScene scene;
    scene.source->SetEnabled(false);
    LogCollector log(LogCollector::kQuietConsole);
    scene.source->Play(0.0);
    scene.source->PlayOneShot(*scene.clip, 1.0f);
    const std::vector<std::string> expected(2, "Can not play a disabled audio source");
    EXPECT_EQ(expected, log.Messages());
    EXPECT_FALSE(scene.source->IsPlaying());
}

AUDIO_TEST_ON(::testing::Test, AudioSource, PlayStatesTimeSamplesOnAStoppedSourceIsWhereEveryPlayStarts)
{
    std::vector<float> ramp(kOutputRate);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1) / float(kOutputRate);
    SourceScene scene(ramp);
    AudioSource& source = *scene.source;
    source.SetTimeSamples(1000);
    EXPECT_EQ(1000, source.GetTimeSamples());
    EXPECT_EQ(0.0f, source.GetTime());
    for (int round = 0; round < 2; ++round)
    {
        source.Play(0.0);
        uint32_t position = 0;
        ASSERT_TRUE(source.HasLiveMainChannel());
        EXPECT_EQ(FMOD_OK, source.GetMainChannel()->GetPositionPCM(&position));
        EXPECT_EQ(1000u, position) << round;
        scene.Frame();
        source.Stop();
    }
}

AUDIO_TEST_ON(::testing::Test, AudioSource, PlayStatesClipChangesAndEmptyPlays)
{
    SourceScene scene(std::vector<float>(kOutputRate, 0.5f));
    AudioSource& source = *scene.source;
    source.Play(0.0);
    source.PlayOneShot(*scene.clip, 0.5f);
    scene.Frame();
    source.SetClip(scene.clip);
    EXPECT_TRUE(source.HasLiveMainChannel()) << "the same clip changes nothing";

    AudioClip* other = MakeClip(scene.m_Folder / "other.wav", Click());
    source.SetClip(other);
    EXPECT_FALSE(source.HasLiveMainChannel()) << "another clip stops the main channel";
    EXPECT_EQ(1, source.GetOneShotCount()) << "one-shots finish";
    EXPECT_TRUE(source.IsPlaying());

    // No clip and no filter: no channel at all.
    source.Stop();
    source.SetClip(nullptr);
    const int64_t channels = kits::fmod::GetCounters().channels;
    source.Play(0.0);
    scene.Frame();
    EXPECT_FALSE(source.HasLiveMainChannel());
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(channels, kits::fmod::GetCounters().channels);
    DestroySingleObject(other);
}

AUDIO_TEST_ON(::testing::Test, AudioSource, PlayStatesPlayOnAwakeWaitsForAListener)
{
    SourceScene scene;
    DestroyObjectHighLevel(scene.listenerObject);
    scene.listenerObject = nullptr;
    const char* const components[] = {"Transform", "AudioSource", nullptr};
    GameObject* waiting = CreateGameObjectWithComponents("Awake", components);
    waiting->QueryComponent<AudioSource>()->m_AudioClip = scene.clip;
    AudioSource& source = *waiting->QueryComponent<AudioSource>();
    EXPECT_TRUE(source.IsPlayOnAwakePending());
    EXPECT_TRUE(source.IsPlaying());
    scene.Frame();
    EXPECT_FALSE(source.IsPlayOnAwakePending());
    EXPECT_TRUE(source.HasLiveMainChannel());
    DestroyObjectHighLevel(waiting);
}

AUDIO_TEST_ON(::testing::Test, AudioSource, ParametersRolloff)
{
    SourceScene scene;
    AudioSource& source = *scene.source;
    struct Case
    {
        const char* what;
        int32_t mode;
        float minimum, maximum, distance, gain;
    };
    const Case cases[] = {
        {"linear with min = max", AudioSource::kRolloffLinear, 5.0f, 5.0f, 3.0f, 1.0f},
        {"linear halfway", AudioSource::kRolloffLinear, 0.0f, 10.0f, 5.0f, 0.5f},
        {"logarithmic inside min", AudioSource::kRolloffLogarithmic, 2.0f, 10.0f, 1.0f, 1.0f},
        {"logarithmic at twice min", AudioSource::kRolloffLogarithmic, 2.0f, 10.0f, 4.0f, 0.5f},
        {"custom with max <= 0", AudioSource::kRolloffCustom, 0.0f, 0.0f, 3.0f, 1.0f},
        {"unknown mode", 7, 1.0f, 10.0f, 3.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        source.m_RolloffMode = c.mode;
        source.m_MinDistance = c.minimum;
        source.m_MaxDistance = c.maximum;
        EXPECT_FLOAT_EQ(c.gain, source.ComputeRolloff(c.distance));
    }
}

AUDIO_TEST_ON(::testing::Test, AudioSource, ParametersSettingsAndCache)
{
    SourceScene scene;
    AudioSource& source = *scene.source;
    // min > max: min becomes the old max; a negative min becomes 0.
    source.m_MinDistance = 20.0f;
    source.m_MaxDistance = 10.0f;
    source.ApplySettings();
    EXPECT_EQ(10.0f, source.m_MinDistance);
    EXPECT_EQ(10.0f, source.m_MaxDistance);
    source.m_MinDistance = -1.0f;
    source.ApplySettings();
    EXPECT_EQ(0.0f, source.m_MinDistance);

    // Reverb send level from the zone mix.
    const struct
    {
        float mix;
        int32_t room;
    } sends[] = {{1.1f, 1000}, {0.5f, -602}, {0.0f, -10000}};
    for (const auto& send : sends)
    {
        source.SetReverbZoneMix(send.mix);
        source.UpdateParameterCache();
        EXPECT_NEAR(send.room, source.GetParameterCache().reverbRoom, 1) << send.mix;
    }

    // Pitch: NaN and infinity refused.
    LogCollector log(LogCollector::kQuietConsole);
    source.SetPitch(std::numeric_limits<float>::quiet_NaN());
    source.SetPitch(std::numeric_limits<float>::infinity());
    EXPECT_EQ(1.0f, source.m_Pitch);
    EXPECT_EQ((std::vector<std::string>{"Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!",
                  "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"}),
        log.Messages());
}

AUDIO_TEST_ON(::testing::Test, AudioSource, ParametersRolloffScaleAndDoppler)
{
    SourceScene scene;
    AudioSource& source = *scene.source;
    scene.audio.Manager().SetRolloffScale(2.0f);
    source.m_RolloffMode = AudioSource::kRolloffLogarithmic;
    source.m_MinDistance = 1.0f;
    source.m_MaxDistance = 100.0f;
    EXPECT_FLOAT_EQ(0.2f, source.ComputeRolloff(3.0f));

    // No listener: distance 0, no doppler.
    DestroyObjectHighLevel(scene.listenerObject);
    scene.listenerObject = nullptr;
    scene.sourceObject->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    source.UpdateParameterCache();
    EXPECT_EQ(0.0f, source.GetParameterCache().distance);
    EXPECT_EQ(1.0f, source.GetParameterCache().dopplerPitch);
}

// A source moving away at 34 units/s (doppler factor 1, level 1, blend 1): pitch factor 0.9.
AUDIO_TEST_ON(::testing::Test, AudioSource, ParametersDopplerMovingAway)
{
    SourceScene scene;
    AudioSource& source = *scene.source;
    const AnimationCurve::Keyframe fully3D(0.0f, 1.0f);
    source.m_PanLevelCustomCurve.SetKeys(&fully3D, 1);
    source.m_PanLevelCustomCurve.InvalidateCache();
    Transform& transform = *scene.sourceObject->QueryTransform();
    transform.SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    source.UpdateParameterCache();
    const float step = 34.0f / GetTimeManager().GetInvDeltaTime();
    transform.SetPosition(Vector3f(0.0f, 0.0f, 10.0f + step));
    source.UpdateParameterCache();
    EXPECT_NEAR(34.0f, source.GetParameterCache().velocity.z, 1e-3f);
    EXPECT_NEAR(0.9f, source.GetParameterCache().dopplerPitch, 1e-5f);
}

// The default output group by bypass-listener-effects and ignore-listener-volume, and the dry
// group re-parented when effects are bypassed.
AUDIO_TEST_ON(::testing::Test, AudioSource, ParametersRoutingTable)
{
    SourceScene scene;
    AudioSource& source = *scene.source;
    AudioManager& manager = scene.audio.Manager();
    source.CreateChannelGroups();
    const struct
    {
        bool bypassListenerEffects, ignoreListenerVolume;
        FMOD::ChannelGroup* parent;
    } cases[] = {
        {false, false, manager.GetChannelGroup_FX_UseVolume()},
        {false, true, manager.GetChannelGroup_FX_IgnoreVolume()},
        {true, false, manager.GetChannelGroup_NoFX_UseVolume()},
        {true, true, manager.GetChannelGroup_NoFX_IgnoreVolume()},
    };
    for (const auto& c : cases)
    {
        source.m_BypassListenerEffects = c.bypassListenerEffects;
        source.SetIgnoreListenerVolume(c.ignoreListenerVolume);
        source.ApplyRouting();
        FMOD::ChannelGroup *wetParent = nullptr, *dryParent = nullptr;
        ASSERT_EQ(FMOD_OK, source.GetWetGroup()->getParentGroup(&wetParent));
        ASSERT_EQ(FMOD_OK, source.GetDryGroup()->getParentGroup(&dryParent));
        EXPECT_EQ(c.parent, wetParent);
        EXPECT_EQ(source.GetWetGroup(), dryParent);
    }
    source.m_BypassEffects = true;
    source.ApplySettings();
    FMOD::ChannelGroup* dryParent = nullptr;
    ASSERT_EQ(FMOD_OK, source.GetDryGroup()->getParentGroup(&dryParent));
    EXPECT_EQ(manager.GetChannelGroup_NoFX_IgnoreVolume(), dryParent);
    source.m_BypassEffects = false;
    source.ApplySettings();
    ASSERT_EQ(FMOD_OK, source.GetDryGroup()->getParentGroup(&dryParent));
    EXPECT_EQ(source.GetWetGroup(), dryParent);
    const std::string graph = kits::fmod::GraphDump(scene.audio.System());
    EXPECT_NE(std::string::npos, graph.find("ASrcDryGroup")) << graph;
}

// A one-shot starts at the next mixed block, never through the scheduled list, and never loops.
AUDIO_TEST_ON(::testing::Test, AudioSource, OneShotsAndExternalOneShotStartsAtOnce)
{
    SourceScene scene;
    AudioSource& source = *scene.source;
    scene.Frames(2);
    source.m_Loop = true;
    const uint64_t clock = scene.Clock();
    source.PlayOneShot(*scene.clip, 1.0f);
    EXPECT_FALSE(source.GetScheduledNode().IsInList());
    EXPECT_EQ(1, source.GetOneShotCount());
    scene.Frames(30);
    EXPECT_EQ(0, source.GetOneShotCount()) << "ended and freed";
    EXPECT_FALSE(source.IsPlaying());
    const SourceScene::Heard heard = scene.Finish();
    EXPECT_EQ(clock, heard.first);
    EXPECT_EQ(heard.first, heard.last) << "played once";
}

AUDIO_TEST_ON(::testing::Test, AudioSource, OneShotsAndExternalChannelJoinsTheDryGroupAndIsMutedOnLeaving)
{
    SourceScene scene;
    AudioSource& source = *scene.source;
    // An external channel as the video player hands it over: a bare kit channel.
    const std::vector<float> tone(kOutputRate, 0.5f);
    const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, kOutputRate, tone.data(), tone.size());
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = unsigned(bytes.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, scene.audio.System()->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY, &info, &sound));
    FMOD::Channel* raw = nullptr;
    ASSERT_EQ(FMOD_OK, scene.audio.System()->playSound(FMOD_CHANNEL_FREE, sound, true, &raw));
    const SoundChannel external = audiotest::WrapChannel(raw);
    source.AddExternalChannel(external);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, raw->getChannelGroup(&group));
    EXPECT_EQ(source.GetDryGroup(), group);

    source.SetEnabled(false);
    bool mute = false;
    ASSERT_EQ(FMOD_OK, raw->getMute(&mute));
    EXPECT_TRUE(mute);
    external->Stop();
    sound->release();
}

AUDIO_TEST_ON(::testing::Test, AudioListener, VelocityStartsAtZeroAndFollowsMoves)
{
    SourceScene scene;
    AudioListener& listener = *scene.listener;
    Transform& transform = *scene.listenerObject->QueryTransform();
    scene.Frame();
    EXPECT_EQ(0.0f, Magnitude(listener.GetVelocity())) << "did not move";
    transform.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    scene.Frame();
    EXPECT_NEAR(GetTimeManager().GetInvDeltaTime(), listener.GetVelocity().x, 1e-3f);
    // Enabled again after a move: zero from the start.
    listener.SetEnabled(false);
    transform.SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    listener.SetEnabled(true);
    EXPECT_EQ(0.0f, Magnitude(listener.GetVelocity()));
}

AUDIO_TEST_ON(::testing::Test, AudioListener, ZeroScaleGivesNoDirections)
{
    SourceScene scene;
    scene.listenerObject->QueryTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    scene.Frame();
    FMOD_VECTOR position, velocity, forward, up;
    ASSERT_EQ(FMOD_OK, scene.audio.System()->get3DListenerAttributes(0, &position, &velocity, &forward, &up));
    EXPECT_EQ(0.0f, forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    EXPECT_EQ(0.0f, up.x * up.x + up.y * up.y + up.z * up.z);
}

AUDIO_TEST_ON(::testing::Test, AudioListener, TheLaterEnabledListenerIsCurrent)
{
    SourceScene scene;
    AudioManager& manager = scene.audio.Manager();
    const char* const components[] = {"Transform", "AudioListener", nullptr};
    GameObject* second = CreateGameObjectWithComponents("Second", components);
    AudioListener* later = second->QueryComponent<AudioListener>();
    EXPECT_EQ(later, manager.GetCurrentListener());
    later->SetEnabled(false);
    EXPECT_EQ(scene.listener, manager.GetCurrentListener());
    later->SetEnabled(true);
    EXPECT_EQ(later, manager.GetCurrentListener());
    DestroyObjectHighLevel(second);
    EXPECT_EQ(scene.listener, manager.GetCurrentListener());
}

// ---- Spatializer and ambisonic decoder plugins on a source.
namespace audiosourcespatialtest
{
// What the test plugins saw: the decoder's two parameters (0.3 until set) and its data.
struct PluginsSeen
{
    float parameters[2] = {0.3f, 0.3f};
    AudioAmbisonicData* decoderData = nullptr;
};
PluginsSeen s_PluginsSeen;

int32_t QuarterAttenuation(AudioEffectState*, float, float, float* attenuationOut)
{
    *attenuationOut = 0.25f;
    return 0;
}

int32_t SpatializerCreate(AudioEffectState* state)
{
    state->spatializerData->spatial.distanceAttenuationCallback = reinterpret_cast<void*>(&QuarterAttenuation);
    return 0;
}

int32_t DecoderCreate(AudioEffectState* state)
{
    s_PluginsSeen.decoderData = static_cast<AudioAmbisonicData*>(state->ambisonicData);
    return 0;
}

int32_t DecoderSet(AudioEffectState*, int32_t index, float value)
{
    s_PluginsSeen.parameters[index] = value;
    return 0;
}

int32_t DecoderGet(AudioEffectState*, int32_t index, float* value, char*)
{
    *value = s_PluginsSeen.parameters[index];
    return 0;
}

// The settings name a spatializer and a decoder of a native plugin; the scene's clip is
// ambisonic, its sound open, the source spatialized and fully 3D at (0, 0, 5), the listener at
// (1, 2, 3).
class SpatialScene : public SourceScene
{
public:
    SpatialScene()
    {
        s_PluginsSeen = PluginsSeen();
        m_Spatializer.create = &SpatializerCreate;
        m_DecoderParameters[0] = m_DecoderParameters[1] = AudioEffectParameterDefinition{"Gain", "", nullptr, 0.0f, 1.0f, 0.3f, 1.0f, 1.0f, 0};
        m_Decoder.create = &DecoderCreate;
        m_Decoder.parameterCount = 2;
        m_Decoder.parameterDefinitions = m_DecoderParameters;
        m_Decoder.setFloatParameter = &DecoderSet;
        m_Decoder.getFloatParameter = &DecoderGet;
        audio.Manager().SetSpatializerPluginSetting("Spatial");
        audio.Manager().SetAmbisonicDecoderPluginSetting("Decoder");
        clip->SetAmbisonic(true);
        clip->EnsureSound();
        for (int i = 0; i < 20 && clip->GetLoadState() != 3; ++i)
            Frame();
        EXPECT_EQ(3, clip->GetLoadState());
        listenerObject->QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        sourceObject->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
        source->m_Spatialize = true;
        const AnimationCurve::Keyframe fully3D(0.0f, 1.0f);
        source->m_PanLevelCustomCurve.SetKeys(&fully3D, 1);
        source->m_PanLevelCustomCurve.InvalidateCache();
    }

    AudioEffectDefinition m_Spatializer = audiotest::EffectDefinition("Spatial", kAudioEffectIsSpatializer);
    AudioEffectDefinition m_Decoder = audiotest::EffectDefinition("Decoder", kAudioEffectIsAmbisonicDecoder);
    AudioEffectParameterDefinition m_DecoderParameters[2];
    audiotest::NativeEffectsScope m_Plugin{{&m_Spatializer, &m_Decoder}};
};

void ExpectMatrix(const Matrix4x4f& expected, const float* actual)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], actual[i]) << "element " << i;
}
} // namespace audiosourcespatialtest

using audiosourcespatialtest::ExpectMatrix;
using audiosourcespatialtest::s_PluginsSeen;
using audiosourcespatialtest::SpatialScene;

// Play puts the channel in its dry group first, then its decoder on the channel, then the
// effects (the spatializer) after them.
AUDIO_TEST_ON(::testing::Test, AudioSource, SpatialPlayOrdersGroupDecoderEffects)
{
    SpatialScene scene;
    scene.source->ApplySettings();
    ASSERT_NE(nullptr, scene.source->GetSpatializerDSP());
    kits::fmod::SetCallLog(true);
    scene.source->Play(0.0);
    const std::vector<std::string> calls = kits::fmod::TakeCallLog();
    kits::fmod::SetCallLog(false);
    const auto after = [&calls](size_t from, const char* name) {
        const auto found = std::find(calls.begin() + ptrdiff_t(std::min(from, calls.size())), calls.end(), name);
        return size_t(found - calls.begin());
    };
    const size_t played = after(0, "playSound");
    ASSERT_LT(played, calls.size());
    const size_t grouped = after(played, "setChannelGroup");
    const size_t decoder = after(played, "createDSP");
    const size_t effects = after(played, "remove");
    EXPECT_LT(grouped, decoder);
    EXPECT_LT(decoder, effects);
    EXPECT_LT(effects, calls.size());
}

// Play, the parameter update and the decoder's set-up hand the source's pose, blend, volume and
// the decoder's parameters to the plugins' data; the spatializer's attenuation replaces the
// rolloff, and the source's own pause starts set until Play.
AUDIO_TEST_ON(::testing::Test, AudioSource, SpatialDataReachesThePlugins)
{
    SpatialScene scene;
    AudioSource& source = *scene.source;
    EXPECT_TRUE(source.IsPausedByScript());
    source.Play(0.0);
    EXPECT_FALSE(source.IsPausedByScript());
    const AudioSpatializerData* spatial = source.GetSpatializerData();
    AudioAmbisonicData* ambisonic = source.GetAmbisonicData();
    ASSERT_NE(nullptr, spatial);
    ASSERT_NE(nullptr, ambisonic);
    EXPECT_EQ(ambisonic, s_PluginsSeen.decoderData) << "the decoder shares the source's data";
    const Matrix4x4f listenerMatrix = scene.listener->GetWorldToLocalMatrix();
    const Matrix4x4f sourceMatrix = scene.sourceObject->QueryTransform()->GetLocalToWorldMatrix();
    ExpectMatrix(listenerMatrix, spatial->spatial.listenerMatrix);
    ExpectMatrix(sourceMatrix, spatial->spatial.sourceMatrix);
    ExpectMatrix(listenerMatrix, ambisonic->spatial.listenerMatrix);
    ExpectMatrix(sourceMatrix, ambisonic->spatial.sourceMatrix);
    EXPECT_EQ(2, ambisonic->speakerCount);
    EXPECT_EQ(1.0f, spatial->spatial.spatialBlend);
    EXPECT_EQ(source.m_MaxDistance, spatial->maxDistance);
    // Not set by the source: the decoder's own value is fetched.
    ASSERT_EQ(2u, ambisonic->parameters.size());
    EXPECT_EQ(0.3f, ambisonic->parameters[0]);

    // The spatializer's callback gives 0.25; without post effects the volume carries it.
    scene.Frame();
    EXPECT_EQ(0.25f, source.GetParameterCache().distanceAttenuation);
    EXPECT_FLOAT_EQ(0.25f, source.GetParameterCache().volume);
    EXPECT_EQ(1.0f, source.GetMainChannel()->m_DistanceVolume) << "the spatializer attenuates, not the channel";
    EXPECT_FLOAT_EQ(0.25f, ambisonic->sourceVolume) << "the volume handed on";
    source.m_Mute = true;
    scene.Frame();
    EXPECT_EQ(0.0f, ambisonic->sourceVolume) << "muted";

    // A set value reaches the next decoder; the listener moved reaches the data at the update.
    ambisonic->parameters[1] = 0.8f;
    scene.Frame();
    source.Stop();
    source.Play(0.0);
    EXPECT_EQ(0.8f, s_PluginsSeen.parameters[1]);
    scene.listenerObject->QueryTransform()->SetPosition(Vector3f(-4.0f, 0.0f, 0.0f));
    scene.Frame();
    ExpectMatrix(scene.listener->GetWorldToLocalMatrix(), source.GetSpatializerData()->spatial.listenerMatrix);

    source.m_Spatialize = false;
    source.ApplySettings();
    EXPECT_EQ(nullptr, source.GetSpatializerDSP());
    EXPECT_EQ(nullptr, source.GetSpatializerData());
}

// Without a decoder plugin an ambisonic clip plays undecoded, with the warning.
AUDIO_TEST_ON(::testing::Test, AudioSource, SpatialAmbisonicClipWithoutADecoderWarns)
{
    SpatialScene scene;
    scene.audio.Manager().SetAmbisonicDecoderPluginSetting("");
    scene.source->m_Spatialize = false;
    LogCollector log(LogCollector::kQuietConsole);
    scene.source->Play(0.0);
    EXPECT_TRUE(scene.source->GetMainChannel().IsValid());
    EXPECT_EQ(std::vector<std::string>{"Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully. Make "
                                       "sure an ambisonic decoder is selected in the audio settings."},
        log.Messages());
}
