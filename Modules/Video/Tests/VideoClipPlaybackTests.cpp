// The engine's clip playback over clips the test writes (WebMTestWriter, 25 frames a second, 50
// frames), decoded into RGBA frames on the real job system, on a clock whose source the test
// moves: seeks, steps, the end of the clip and looping, and the frames read.
#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Kits/Sim/SimClock.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/Tests/WebMTestWriter.h"
#include "Modules/Video/VideoClipPlayback.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/TemporaryFolder.h"

// A named namespace: the suite carries the playback's own name, which the fixture hides here.
namespace cliptest
{
class SteppedSource : public VideoSourceClock
{
public:
    double GetTime() const override { return now; }
    double now = 0.0;
};

struct Calls
{
    int seeks = 0;
    int loopPoints = 0;
    static void Seek(void* userData) { ++static_cast<Calls*>(userData)->seeks; }
    static void LoopPoint(void* userData) { ++static_cast<Calls*>(userData)->loopPoints; }
};

class VideoClipPlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        videotest::EnsureJobSystem();
        const WebMTestOutput written = WriteWebMTestClip(WebMTestClip());
        m_Path = m_Folder / "clip.webm";
        std::ofstream(m_Path, std::ios::binary).write(reinterpret_cast<const char*>(written.bytes.data()), std::streamsize(written.bytes.size()));
    }

    // Opened and prepared, RGBA frames, paused at 0.
    std::unique_ptr<::VideoClipPlayback> Open()
    {
        std::unique_ptr<::VideoClipPlayback> playback(new ::VideoClipPlayback(m_Path.c_str(), "Assets/Clip.webm", 0, 0, 16, kVideoMediaFormatVP8, false, false, nullptr,
            &Calls::LoopPoint, &calls));
        playback->GetPresentationClock()->SetSourceClock(&source);
        EXPECT_TRUE(videotest::WaitUntil([&] {
            playback->Update();
            return playback->IsPrepared();
        }));
        playback->Pause();
        return playback;
    }

    // One frame of the manager's work: decode work scheduled and waited for, then the update.
    static void Frame(::VideoClipPlayback& playback)
    {
        {
            JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
            playback.ScheduleDecodeWork(batch);
        }
        playback.SyncJobFences();
        playback.Update();
    }

    TemporaryFolder m_Folder{"kestu-clip-playback"};
    std::string m_Path;
    SteppedSource source;
    Calls calls;
};

TEST_F(VideoClipPlayback, SeeksInTheCurrentFrameOrToTheNextAreDoneAtOnceOthersAfterTheSeekJob)
{
    std::unique_ptr<::VideoClipPlayback> playback = Open();
    ASSERT_TRUE(playback->IsPrepared());
    EXPECT_EQ(0, playback->GetStatus());
    EXPECT_EQ(25.0f, playback->GetFrameRate());
    EXPECT_FLOAT_EQ(2.0f, playback->GetDuration());

    playback->SeekToTime(&Calls::Seek, &calls, 0.01);
    EXPECT_EQ(1, calls.seeks);
    EXPECT_DOUBLE_EQ(0.01, playback->GetTime());
    EXPECT_FALSE(playback->HasPendingOrQueuedSeek());

    playback->SeekToTime(&Calls::Seek, &calls, 0.04);
    EXPECT_EQ(2, calls.seeks);
    EXPECT_DOUBLE_EQ(0.04, playback->GetTime());

    playback->SeekToTime(&Calls::Seek, &calls, 1.0);
    EXPECT_EQ(2, calls.seeks);
    EXPECT_TRUE(playback->HasPendingOrQueuedSeek());
    EXPECT_FALSE(playback->IsReady());
    Frame(*playback);
    EXPECT_EQ(3, calls.seeks);
    EXPECT_DOUBLE_EQ(1.0, playback->GetTime());
    EXPECT_FALSE(playback->HasPendingOrQueuedSeek());

    // The frames decoded after the seek start at the sought one.
    Frame(*playback);
    int64_t frame = -1;
    EXPECT_TRUE(playback->ReadFrameSkipping(nullptr, &frame));
    EXPECT_EQ(25, frame);
    EXPECT_TRUE(playback->IsReady());
}

// A seek to another frame flushes the audio tracks' providers; one within the current frame
// keeps what they hold.
TEST_F(VideoClipPlayback, ASeekToAnotherFrameFlushesTheSound)
{
    std::unique_ptr<::VideoClipPlayback> playback = Open();
    ASSERT_TRUE(playback->IsPrepared());
    playback->SetAudioTrackTarget(0, true, true, nullptr);
    ASSERT_TRUE(playback->SetupAudioTrackOutput(0, 2, 48000));
    AudioSampleProvider::Reference provider(playback->GetAudioTrackProvider(0));
    ASSERT_TRUE(provider);
    // Read as a playing movie's would be (the paused playback's output is off).
    provider->SetConsumerEnabled(true);
    const struct
    {
        double target;
        bool flushes;
    } cases[] = {{0.01, false}, {1.0, true}, {1.01, false}, {1.04, true}};
    const std::vector<float> queued(2 * 512, 0.5f);
    for (const auto& c : cases)
    {
        std::vector<float> drain(2 * 2048);
        provider->ConsumeSampleFrames(drain.data(), uint32_t(drain.size()));
        ASSERT_EQ(512u, provider->QueueSampleFrames(queued.data(), 512));
        playback->SeekToTime(&Calls::Seek, &calls, c.target);
        Frame(*playback);
        std::vector<float> read(2 * 1024, 0.0f);
        const uint32_t frames = provider->ConsumeSampleFrames(read.data(), uint32_t(read.size()));
        size_t held = 0;
        for (float sample : read)
            held += sample == 0.5f ? 1 : 0;
        EXPECT_EQ(c.flushes, held == 0) << c.target << ": " << frames << " frames read";
    }
}

TEST_F(VideoClipPlayback, UnderVirtualTimeTheFirstUpdateWaitsForTheOpen)
{
    struct Busy
    {
        static void Sleep(void*) { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
    };
    // Every background worker busy: the open job cannot have run when Update comes.
    std::vector<JobGroupHandle> busy;
    for (uint32_t worker = 0; worker < GetBackgroundJobQueue().GetWorkerCount(); ++worker)
        busy.push_back(GetBackgroundJobQueue().ScheduleJob(&Busy::Sleep, nullptr, JobGroupHandle(), 0));
    ::VideoClipPlayback playback(m_Path.c_str(), "Assets/Clip.webm", 0, 0, 16, kVideoMediaFormatVP8, false, false, nullptr, nullptr, nullptr);
    kits::sim::SetVirtualTime(true);
    playback.Update();
    kits::sim::SetVirtualTime(false);
    EXPECT_TRUE(playback.IsPrepared());
    EXPECT_EQ(0, playback.GetStatus());
    EXPECT_FLOAT_EQ(2.0f, playback.GetDuration());
    for (JobGroupHandle& fence : busy)
        SyncJobGroupHandle(fence);
    playback.SyncJobFences();
}

TEST_F(VideoClipPlayback, OfTwoSeeksInOneFrameOnlyTheLastRuns)
{
    std::unique_ptr<::VideoClipPlayback> playback = Open();
    Calls first;
    playback->SeekToTime(&Calls::Seek, &first, 1.0);
    playback->SeekToTime(&Calls::Seek, &calls, 1.5);
    Frame(*playback);
    EXPECT_EQ(0, first.seeks);
    EXPECT_EQ(1, calls.seeks);
    EXPECT_DOUBLE_EQ(1.5, playback->GetTime());
}

TEST_F(VideoClipPlayback, SeeksOutsideTheClipGoToItsEnds)
{
    const struct
    {
        double seek;
        double time;
    } cases[] = {{5.0, 49 / 25.0}, {-1.0, 0.0}, {1e300, 49 / 25.0}};
    for (const auto& c : cases)
    {
        std::unique_ptr<::VideoClipPlayback> playback = Open();
        playback->SeekToTime(&Calls::Seek, &calls, 1.0);
        Frame(*playback);
        playback->SeekToTime(&Calls::Seek, &calls, c.seek);
        Frame(*playback);
        EXPECT_NEAR(c.time, playback->GetTime(), 1e-9) << c.seek;
    }
}

TEST_F(VideoClipPlayback, StepsMoveOneFrameAndNotPastTheLast)
{
    std::unique_ptr<::VideoClipPlayback> playback = Open();
    playback->StepForward();
    EXPECT_NEAR(0.04, playback->GetTime(), 1e-9);
    playback->SeekToTime(nullptr, nullptr, 49 / 25.0);
    Frame(*playback);
    playback->StepForward();
    EXPECT_NEAR(49 / 25.0, playback->GetTime(), 1e-9);
}

TEST_F(VideoClipPlayback, AClipThatDoesNotLoopPausesAtItsEndAndCallsTheLoopPointOnce)
{
    std::unique_ptr<::VideoClipPlayback> playback = Open();
    playback->Play();
    EXPECT_TRUE(playback->IsPlaying());
    for (int step = 0; step < 60; ++step)
    {
        source.now += 0.04;
        Frame(*playback);
    }
    EXPECT_EQ(1, calls.loopPoints);
    EXPECT_FALSE(playback->IsPlaying());
}

TEST_F(VideoClipPlayback, ALoopingClipCallsTheLoopPointOncePerPassAndDecodesOnAcrossIt)
{
    std::unique_ptr<::VideoClipPlayback> playback = Open();
    playback->SetLoop(true);
    playback->Play();
    int64_t frame = -1;
    std::vector<int64_t> shown;
    for (int step = 0; step < 110; ++step)
    {
        Frame(*playback);
        if (playback->ReadFrameSkipping(nullptr, &frame) && (shown.empty() || shown.back() != frame))
            shown.push_back(frame);
        source.now += 0.04;
    }
    // 4.4 s: two wraps. The output rewinds the media itself, so no rewind job is needed.
    EXPECT_EQ(2, calls.loopPoints);
    EXPECT_TRUE(playback->IsPlaying());
    ASSERT_GE(shown.size(), 100u);
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(int64_t(i % 50), shown[i]) << i;
}

TEST_F(VideoClipPlayback, WithoutMediaTheClipHasThirtyFramesASecondAndNoLength)
{
    ::VideoClipPlayback playback("movie.ogv", nullptr, 0, 0, 16, kVideoMediaFormatOggTheora, false, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(::VideoClipPlayback::kStatusFailed, playback.GetStatus());
    EXPECT_EQ(30.0f, playback.GetFrameRate());
    EXPECT_EQ(0.0f, playback.GetDuration());
    EXPECT_EQ(0u, playback.GetPixelFormat());
    playback.SeekToTime(&Calls::Seek, &calls, 1.0);
    EXPECT_EQ(0, calls.seeks);
}
}
