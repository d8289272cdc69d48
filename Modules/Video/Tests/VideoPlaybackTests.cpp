// The playback interface over a scripted backend: frame-drop accounting, user seeks, the drift
// correction against a reference clock, speed changes, and the audio tracks routed to sample
// providers through AudioSources of a scene (the audio manager on the non-real-time kit).
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
using videotest::ScriptedPlayback;

struct DropRecorder
{
    static void Record(void* userData, int64_t dropped) { static_cast<DropRecorder*>(userData)->counts.push_back(dropped); }
    std::vector<int64_t> counts;
};

struct CallCounter
{
    static void Count(void* userData) { ++static_cast<CallCounter*>(userData)->calls; }
    int calls = 0;
};

struct ResyncRecorder
{
    static void Record(void* userData, double time) { static_cast<ResyncRecorder*>(userData)->times.push_back(time); }
    std::vector<double> times;
};

TEST(VideoPlayback, DroppedFramesAreCountedBetweenReadsAndThroughTheLoopPoint)
{
    struct Case
    {
        const char* name;
        int64_t frameCount;
        std::vector<int64_t> frames;
        std::vector<int64_t> drops;
    };
    const Case cases[] = {
        {"in order", 3000, {10, 11, 12}, {}},
        {"two skipped", 3000, {10, 13}, {2}},
        {"across the loop point", 100, {98, 1}, {2}},
        {"the same frame again", 3000, {5, 5, 6}, {}},
        {"end of stream", 3000, {7, -1, 3}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedPlayback playback;
        playback.frameCount = c.frameCount;
        DropRecorder drops;
        playback.SetFrameDroppedCallback(&DropRecorder::Record, &drops);
        playback.Play();
        for (int64_t frame : c.frames)
            playback.frames.push_back(frame);
        int64_t index = 0;
        while (playback.ReadFrame(nullptr, &index))
        {
        }
        EXPECT_EQ(c.drops, drops.counts);
        EXPECT_EQ(c.frames.back(), playback.GetLastFrameIndex());
    }
}

TEST(VideoPlayback, ReadsDuringAUserSeekAndTheFirstOneAfterItCountNothing)
{
    ScriptedPlayback playback;
    DropRecorder drops;
    playback.SetFrameDroppedCallback(&DropRecorder::Record, &drops);
    playback.Play();
    playback.frames = {10};
    EXPECT_TRUE(playback.ReadFrame(nullptr, nullptr));

    playback.seeksCompleteAtOnce = false;
    CallCounter seekDone;
    playback.SeekToTimeAndNotify(&CallCounter::Count, &seekDone, 20.0);
    EXPECT_EQ(std::vector<double>{20.0}, playback.seeks);
    EXPECT_TRUE(playback.IsLastFrameUnknown());
    EXPECT_TRUE(playback.GetPresentationClock()->IsSeekPending());
    playback.frames = {20, 40};
    EXPECT_TRUE(playback.ReadFrame(nullptr, nullptr));
    EXPECT_TRUE(playback.ReadFrame(nullptr, nullptr));
    EXPECT_EQ(10, playback.GetLastFrameIndex()) << "reads while the seek is pending leave the accounting";

    playback.time = 20.0;
    playback.CompleteSeek();
    EXPECT_EQ(1, seekDone.calls);
    EXPECT_FALSE(playback.GetPresentationClock()->IsSeekPending());
    playback.frames = {600, 603};
    EXPECT_TRUE(playback.ReadFrame(nullptr, nullptr));
    EXPECT_TRUE(playback.ReadFrame(nullptr, nullptr));
    EXPECT_EQ(std::vector<int64_t>{2}, drops.counts);

    // A failed read changes nothing.
    EXPECT_FALSE(playback.ReadFrame(nullptr, nullptr));
    EXPECT_EQ(603, playback.GetLastFrameIndex());

    LogCollector log(LogCollector::kQuietConsole);
    playback.SeekToTimeAndNotify(&CallCounter::Count, &seekDone, std::nan(""));
    EXPECT_EQ(1u, playback.seeks.size()) << "no backend seek to a time that is not a number";
    EXPECT_EQ(1, log.Count("cannot seek"));
}

TEST(VideoPlayback, DriftBeyondFiveFramesIsCorrectedByAClampedShareOfIt)
{
    // The reference stands at 10 s; the backend lags (or leads) by the given frames at 30 fps.
    struct Case
    {
        const char* name;
        double lagFrames;
        bool loop;
        double frameCountAt30;
        std::vector<double> seeks; // of the first and, when the first was done, the second correction
        double syncFactor;
    };
    const double clamp = 20.0 / 30.0;
    // Durations come as floats.
    const double loopEnd = double(float(310.0 / 30.0));
    const double end = double(float(305.0 / 30.0));
    const Case cases[] = {
        {"four frames: left alone", 4.0, false, 3000, {}, 0.5},
        {"thirty frames late: clamped, half", 30.0, false, 3000, {10.0 + clamp * 0.5, 10.0 + clamp * 0.75}, 1.125},
        {"thirty frames early: half again", -30.0, false, 3000, {10.0 + clamp * 0.5, 10.0 + clamp * 0.5}, 0.5},
        {"past the end of a loop", 27.0, true, 310, {10.0 + clamp * 0.5 - loopEnd, 10.0 + clamp * 0.75 - loopEnd}, 1.125},
        {"past the end without a loop", 27.0, false, 305, {end, end}, 1.125},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VideoReferenceClock reference;
        ScriptedPlayback playback;
        playback.loop = c.loop;
        playback.frameCount = int64_t(c.frameCountAt30);
        ResyncRecorder resyncs;
        playback.SetReferenceClock(&reference, &ResyncRecorder::Record, &resyncs);
        playback.Play();
        playback.seeksCompleteAtOnce = false;
        reference.time = 10.0;
        playback.time = 10.0 - c.lagFrames / 30.0;
        playback.Update();
        playback.Update(); // the first seek still runs: no second one
        if (!playback.seeks.empty())
        {
            EXPECT_TRUE(playback.GetPresentationClock()->IsSyncSeekInProgress());
            playback.CompleteSeek();
            EXPECT_EQ(std::vector<double>{playback.time}, resyncs.times);
            playback.Update();
        }
        ASSERT_EQ(c.seeks.size(), playback.seeks.size());
        for (size_t i = 0; i < c.seeks.size(); ++i)
            EXPECT_NEAR(c.seeks[i], playback.seeks[i], 1e-9) << i;
        EXPECT_NEAR(c.syncFactor, playback.GetSyncFactor(), 1e-12);
    }
}

TEST(VideoPlayback, NoCorrectionWithoutSyncWhilePausedOrAtSpeedZero)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        SCOPED_TRACE(variant);
        VideoReferenceClock reference;
        ScriptedPlayback playback;
        playback.SetReferenceClock(&reference, nullptr, nullptr);
        playback.Play();
        reference.time = 10.0;
        if (variant == 0)
            playback.canSync = false;
        else if (variant == 1)
            playback.Pause();
        else
            playback.SetPlaybackSpeed(0.0f);
        playback.Update();
        EXPECT_TRUE(playback.seeks.empty());
    }
}

TEST(VideoPlayback, SpeedChangesGoThroughTheBackendAndKeepTheClockContinuous)
{
    VideoReferenceClock reference;
    ScriptedPlayback playback;
    playback.SetReferenceClock(&reference, nullptr, nullptr);
    playback.Play();
    reference.time = 3.0;
    playback.SetPlaybackSpeed(0.0f);
    EXPECT_EQ(0.0f, playback.GetPlaybackSpeed());
    EXPECT_EQ(3.0, playback.GetPresentationClock()->GetFrozenTime());
    reference.time = 5.0;
    playback.SetPlaybackSpeed(8.0f);
    EXPECT_EQ(2.0f, playback.GetPlaybackRate()) << "the backend's own limit";
    EXPECT_EQ(3.0, playback.GetPresentationClock()->GetReferenceTime(2.0));

    LogCollector log(LogCollector::kQuietConsole);
    playback.SetPlaybackSpeed(std::nanf(""));
    EXPECT_EQ(2.0f, playback.GetPlaybackRate());
    EXPECT_EQ(1, log.Count("finite number"));
}

TEST(VideoPlayback, PlayPauseAndStopDriveTheBackendAndTheClock)
{
    ScriptedPlayback playback;
    EXPECT_FALSE(playback.IsStarted());
    playback.Play();
    EXPECT_TRUE(playback.IsPlaying());
    playback.Pause();
    EXPECT_TRUE(playback.IsStarted());
    EXPECT_FALSE(playback.IsPlaying());
    playback.Stop();
    EXPECT_FALSE(playback.IsStarted());
    EXPECT_EQ(1, playback.plays);
    EXPECT_EQ(1, playback.pauses);
    EXPECT_EQ(1, playback.stops);
}

// ---- Audio tracks

using audiotest::AudioFixture;

// A started audio manager and an AudioSource in the scene.
class AudioScene
{
public:
    AudioScene()
    {
        audio.Start();
        const char* const components[] = {"Transform", "AudioSource", nullptr};
        sourceObject = CreateGameObjectWithComponents("Video sound", components);
        source = sourceObject->QueryComponent<AudioSource>();
    }
    ~AudioScene() { DestroyObjectHighLevel(sourceObject); }
    AudioScene(const AudioScene&) = delete;
    AudioScene& operator=(const AudioScene&) = delete;

    AudioFixture audio;
    GameObject* sourceObject = nullptr;
    AudioSource* source = nullptr;
};

bool ProviderRegistered(uint32_t id)
{
    AudioSampleProvider::Reference reference;
    return AudioSampleProvider::Lookup(id, reference);
}

TEST(VideoPlayback, AudioTrackOutputsBySourceAndMode)
{
    AudioScene scene;
    AudioSource* asset = ProduceObject<AudioSource>(MemLabelIdentifier::Audio);
    asset->SetIsPersistent(true);
    struct Case
    {
        const char* name;
        AudioSource* source;
        bool enabled;
        bool apiOnly;
        uint16_t channels;
        uint32_t rate;
        bool result;
        bool provider;
        bool channel;
        bool warned;
    };
    const Case cases[] = {
        {"no channels", scene.source, true, false, 0, 48000, true, false, false, false},
        {"no sample rate", nullptr, true, false, 2, 0, true, false, false, false},
        {"not enabled", scene.source, false, false, 2, 48000, false, false, false, false},
        {"a scene source", scene.source, true, false, 2, 48000, true, true, true, false},
        {"an asset source", asset, true, false, 2, 48000, false, true, false, true},
        {"straight to the output", nullptr, true, false, 1, 44100, true, true, true, false},
        {"scripts only", nullptr, true, true, 2, 44100, true, true, false, false},
        {"a format the provider refuses", nullptr, true, false, 2, 1000, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCollector log(LogCollector::kQuietConsole);
        const size_t channelsBefore = AudioSampleProviderChannel::GetChannelCount();
        uint32_t providerID = 0;
        {
            ScriptedPlayback playback;
            playback.SetAudioTrackTarget(0, c.enabled, c.apiOnly, c.source);
            EXPECT_EQ(c.result, playback.SetupAudioTrackOutput(0, c.channels, c.rate));
            const VideoAudioTrack& track = playback.GetAudioTrackRecord(0);
            EXPECT_EQ(c.provider, bool(track.provider));
            EXPECT_EQ(c.channel, track.channel != nullptr);
            EXPECT_EQ(c.channel ? channelsBefore + 1 : channelsBefore, AudioSampleProviderChannel::GetChannelCount());
            EXPECT_EQ(c.warned ? 1 : 0, log.Count("Invalid AudioSource for VideoPlayback. Use an instance of an AudioSource in the scene."));
            providerID = playback.GetAudioTrackProviderID(0);
            EXPECT_EQ(c.provider && c.result, providerID != 0);
            if (track.provider)
            {
                EXPECT_FALSE(track.provider->GetConsumerEnabled()) << "not playing yet";
            }
        }
        EXPECT_EQ(channelsBefore, AudioSampleProviderChannel::GetChannelCount()) << "the playback's end releases its channels";
        EXPECT_FALSE(ProviderRegistered(providerID));
    }
    DestroySingleObject(asset);
}

TEST(VideoPlayback, ReconfiguringTracksReleasesWhatTheyHad)
{
    AudioScene scene;
    const size_t channelsBefore = AudioSampleProviderChannel::GetChannelCount();
    ScriptedPlayback playback;
    std::vector<uint32_t> ids;
    for (uint16_t track = 0; track < 3; ++track)
    {
        playback.SetAudioTrackTarget(track, true, false, nullptr);
        ASSERT_TRUE(playback.SetupAudioTrackOutput(track, 2, 48000));
        ids.push_back(playback.GetAudioTrackProviderID(track));
    }
    EXPECT_EQ(channelsBefore + 3, AudioSampleProviderChannel::GetChannelCount());
    EXPECT_TRUE(playback.IsAudioTrackTargetSet(2) == false) << "a direct track has no target";

    playback.SetAudioTrackTarget(0, true, true, nullptr);
    EXPECT_EQ(1u, playback.GetAudioTrackRecordCount());
    EXPECT_TRUE(playback.IsAudioTrackTargetSet(0));
    EXPECT_FALSE(ProviderRegistered(ids[1]));
    EXPECT_FALSE(ProviderRegistered(ids[2]));
    EXPECT_TRUE(ProviderRegistered(ids[0]));
    EXPECT_EQ(channelsBefore + 1, AudioSampleProviderChannel::GetChannelCount());

    ASSERT_TRUE(playback.SetupAudioTrackOutput(0, 2, 48000));
    EXPECT_FALSE(ProviderRegistered(ids[0])) << "set up again: the first provider goes";
    EXPECT_EQ(channelsBefore, AudioSampleProviderChannel::GetChannelCount()) << "scripts only now: no channel";
    EXPECT_FALSE(playback.IsAudioTrackEnabled(1));
    EXPECT_EQ(0u, playback.GetAudioTrackProviderID(7));
}

TEST(VideoPlayback, AFlushSkipsWhatTheProvidersHold)
{
    AudioScene scene;
    ScriptedPlayback playback;
    playback.SetAudioTrackTarget(0, true, true, nullptr);
    ASSERT_TRUE(playback.SetupAudioTrackOutput(0, 2, 48000));
    AudioSampleProvider::Reference provider(playback.GetAudioTrackProvider(0));
    ASSERT_TRUE(provider);
    playback.Play();
    const std::vector<float> before(2 * 1024, 0.5f);
    ASSERT_EQ(1024u, provider->QueueSampleFrames(before.data(), 1024));
    playback.FlushAudioTrackProviders();
    std::vector<float> read(2 * 1024, 0.0f);
    provider->ConsumeSampleFrames(read.data(), uint32_t(read.size()));
    EXPECT_EQ(0u, provider->GetAvailableSampleFrameCount()) << "everything held was skipped";
    for (size_t i = 2 * AudioSampleProvider::kFadeFrames; i < read.size(); ++i)
        ASSERT_NE(0.5f, read[i]) << "past the fade, nothing from before the flush: sample " << i;

    // What comes after it plays.
    const std::vector<float> after(2 * 256, 0.25f);
    ASSERT_EQ(256u, provider->QueueSampleFrames(after.data(), 256));
    EXPECT_EQ(256u, provider->GetAvailableSampleFrameCount());
}

TEST(VideoPlayback, ASourceThatIsOffSilencesItsProviderUntilItIsOnAgain)
{
    AudioScene scene;
    ScriptedPlayback playback;
    playback.SetAudioTrackTarget(0, true, false, scene.source);
    ASSERT_TRUE(playback.SetupAudioTrackOutput(0, 2, 48000));
    EXPECT_TRUE(playback.IsAudioTrackTargetSet(0));
    AudioSampleProvider::Reference provider(playback.GetAudioTrackProvider(0));
    ASSERT_TRUE(provider);
    playback.Play();
    EXPECT_TRUE(provider->GetConsumerEnabled());

    struct Step
    {
        bool sourceEnabled;
        bool objectActive;
        bool consuming;
    };
    for (const Step& step : {Step{false, true, false}, Step{true, true, true}, Step{true, false, false}, Step{true, true, true}})
    {
        SCOPED_TRACE(testing::Message() << step.sourceEnabled << step.objectActive);
        scene.source->SetEnabled(step.sourceEnabled);
        if (step.objectActive)
            scene.sourceObject->Activate();
        else
            scene.sourceObject->Deactivate(0);
        const std::vector<float> queued(2 * 64, 0.5f);
        ASSERT_EQ(64u, provider->QueueSampleFrames(queued.data(), 64));
        playback.Update();
        EXPECT_EQ(step.consuming, provider->GetConsumerEnabled());
        EXPECT_TRUE(playback.GetAudioTrackRecord(0).active);
        // Played, or, while nothing plays it, dropped at the next read: never kept for later.
        std::vector<float> read(2 * 128);
        provider->ConsumeSampleFrames(read.data(), uint32_t(read.size()));
        EXPECT_EQ(0u, provider->GetAvailableSampleFrameCount());
    }
    playback.Pause();
    EXPECT_FALSE(provider->GetConsumerEnabled());
}

TEST(VideoPlayback, ATrackWhoseChannelTheKitDroppedGoesInactive)
{
    AudioScene scene;
    ScriptedPlayback playback;
    playback.mute = true;
    playback.SetAudioTrackTarget(0, true, false, nullptr);
    ASSERT_TRUE(playback.SetupAudioTrackOutput(0, 2, 48000));
    AudioSampleProvider::Reference provider(playback.GetAudioTrackProvider(0));
    const size_t channels = AudioSampleProviderChannel::GetChannelCount();
    playback.Update();
    EXPECT_TRUE(playback.GetAudioTrackRecord(0).active);
    EXPECT_TRUE(provider->GetProducerEnabled());

    scene.audio.Manager().CloseFMOD();
    playback.Update();
    EXPECT_FALSE(playback.GetAudioTrackRecord(0).active);
    EXPECT_FALSE(provider->GetProducerEnabled());
    EXPECT_EQ(nullptr, playback.GetAudioTrackRecord(0).channel);
    EXPECT_EQ(channels - 1, AudioSampleProviderChannel::GetChannelCount());
    EXPECT_FALSE(playback.GetAudioTrackProvider(0)) << "an inactive track hands out no provider";
}
}
