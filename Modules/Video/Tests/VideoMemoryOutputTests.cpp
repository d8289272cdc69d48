// The memory output over a test media whose frames carry their own number: the pool, the decode
// jobs (on the real job system), frame selection with catch-up seeks, the loop point and
// releasing frames.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/VideoClipPlayback.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/Tests/Support/RenderThreadHold.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// Frame k is an RGBA picture whose first byte is k; frames come in order from next.
class NumberedMedia : public VideoClipMedia
{
public:
    NumberedMedia(int64_t frames, double frameRate)
    {
        attributes.SetSize(4, 2);
        attributes.SetFrameRate(frameRate);
        attributes.SetFrameCount(uint64_t(frames));
    }
    MediaAttributes* GetAttributes() const override { return const_cast<VP8MediaAttributes*>(&attributes); }
    void* GetNativeHandle() const override { return nullptr; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool DecodeNextFrame(ImageReference&) override { return false; }
    bool ReadAudioSamples(uint16_t, dynamic_array<float>&) override { return false; }
    bool SeekToTime(double time, double) override
    {
        next = TimeToFrame(time);
        return true;
    }
    bool SeekToFrame(int64_t) override { return false; }
    bool SeekToFrameAndDecode(int64_t, ImageReference&) override { return false; }
    bool SeekToTimeAndDecode(double, ImageReference&) override { return false; }
    int64_t GetFrameCount() const override { return int64_t(attributes.GetFrameCount()); }
    void GetFrameRange(int64_t& first, int64_t& last) const override { first = 0, last = GetFrameCount(); }
    basic_string GetPath() const override { return basic_string("numbered.webm"); }
    bool Open(const char*, char, const MediaAttributes*) override { return true; }
    bool Close() override { return true; }
    bool DecodeNextFrameRGBA(ImageReference& image, VideoFrameInfo* info) override
    {
        if (next >= GetFrameCount() || decodes.load() >= decodeLimit)
            return false;
        ++decodes;
        image.GetImageData()[0] = uint8_t(next);
        info->frameIndex = next;
        info->time = FrameToTime(next);
        ++next;
        return true;
    }
    bool Rewind() override
    {
        ++rewinds;
        next = 0;
        return true;
    }
    void CloseMedia() override {}

    VP8MediaAttributes attributes;
    int64_t next = 0;
    int decodeLimit = 1 << 30;
    std::atomic<int> decodes{0};
    std::atomic<int> rewinds{0};
};

// A playback the output reads its settings from; catch-up seeks are recorded.
class SettingsPlayback : public VideoClipPlayback
{
public:
    SettingsPlayback() : VideoClipPlayback("none.ogv", nullptr, 0, 0, 16, kVideoMediaFormatOggTheora, false, false, nullptr, nullptr, nullptr) {}
    bool IsPlaying() const override { return playing; }
    int64_t GetFrameCount() const override { return frameCount; }
    float GetFrameRate() const override { return frameRate; }
    float GetDuration() const override { return float(double(frameCount) / frameRate); }
    bool GetLoop() const override { return loop; }
    void RequestCatchUpSeek(double time) override { catchUps.push_back(time); }

    bool playing = true;
    bool loop = false;
    int64_t frameCount = 100;
    float frameRate = 30.0f;
    std::vector<double> catchUps;
};

class VideoMemoryOutput : public ::testing::Test
{
protected:
    void SetUp() override { videotest::EnsureJobSystem(); }

    // Decode jobs for every free slot, waited for.
    static void Decode(VideoMediaMemoryOutput& output, NumberedMedia& media, bool loop = false, uint32_t generation = 0)
    {
        std::atomic<uint32_t> current{generation};
        dynamic_array<AudioSampleProvider::Reference> providers(MemLabelIdentifier::Video);
        JobGroupHandle fence;
        {
            JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
            output.ScheduleDecode(fence, providers, &media, loop, &current, batch, JobGroupHandle(), 1.0f);
        }
        SyncJobGroupHandle(fence);
    }

    static void LoopFourFramesAtTen(SettingsPlayback& playback)
    {
        playback.frameCount = 4;
        playback.frameRate = 10.0f;
        playback.loop = true;
    }

    static std::vector<double> DueTimes(VideoMediaMemoryOutput& output, SettingsPlayback& playback, double until)
    {
        std::vector<double> due;
        for (double t = 0.0; t < until; t += 0.01)
        {
            VideoClipImage* frame = nullptr;
            if (output.SelectFrame(playback, frame, t) && (due.empty() || frame->time + frame->loopOffset != due.back()))
                due.push_back(frame->time + frame->loopOffset);
        }
        return due;
    }
};
}

TEST_F(VideoMemoryOutput, ThePoolHoldsTheSmallerOfTheClipAndTheQueue)
{
    NumberedMedia tenFrames(10, 30.0), manyFrames(40, 30.0);
    EXPECT_EQ(10u, VideoMediaMemoryOutput(&tenFrames, false, 16).GetFrameCount());
    EXPECT_EQ(16u, VideoMediaMemoryOutput(&manyFrames, false, 16).GetFrameCount());
    EXPECT_FALSE(VideoMediaMemoryOutput(&manyFrames, false, 16).IsPlanar());
    EXPECT_EQ(0u, VideoMediaMemoryOutput(&manyFrames, false, 16).GetPixelFormat());
}

TEST_F(VideoMemoryOutput, HalfThePoolDecodedIsEnough)
{
    const struct
    {
        int decoded;
        bool enough;
    } cases[] = {{8, true}, {7, false}, {16, true}, {0, false}};
    for (const auto& c : cases)
    {
        NumberedMedia media(100, 30.0);
        media.decodeLimit = c.decoded;
        VideoMediaMemoryOutput output(&media, false, 16);
        Decode(output, media);
        EXPECT_EQ(c.decoded, output.GetReadyFrameCount());
        EXPECT_EQ(c.enough, output.HasEnoughFrames()) << c.decoded;
        // A failed decode frees its frame again.
        EXPECT_EQ(16 - c.decoded, output.GetFreeSlotCount());
    }
}

TEST_F(VideoMemoryOutput, AJobOfAnOlderGenerationDecodesNothing)
{
    NumberedMedia media(100, 30.0);
    VideoMediaMemoryOutput output(&media, false, 16);
    std::atomic<uint32_t> generation{3};
    dynamic_array<AudioSampleProvider::Reference> providers(MemLabelIdentifier::Video);
    JobGroupHandle fence;
    {
        JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
        output.ScheduleDecode(fence, providers, &media, false, &generation, batch, JobGroupHandle(), 1.0f);
        generation = 4;
    }
    SyncJobGroupHandle(fence);
    EXPECT_EQ(0, output.GetReadyFrameCount());
    EXPECT_EQ(0, media.decodes.load());
}

TEST_F(VideoMemoryOutput, TheDecoderRewindsAtTheLoopPointAndLaterFramesAreDueADurationLater)
{
    NumberedMedia media(4, 10.0);
    VideoMediaMemoryOutput output(&media, false, 16);
    SettingsPlayback playback;
    LoopFourFramesAtTen(playback);
    Decode(output, media, true);
    EXPECT_EQ(1, media.rewinds.load());
    // Frames 0 to 3 of the first pass; presenting frame 3 frees the pool for the next pass.
    EXPECT_EQ((std::vector<double>{0.0, 0.1, 0.2, 0.3}), DueTimes(output, playback, 0.4));
    VideoClipImage* frame = nullptr;
    ASSERT_TRUE(output.SelectFrame(playback, frame, 0.35));
    int64_t index = -1;
    EXPECT_TRUE(output.PresentFrame(nullptr, frame, playback, false, &index));
    EXPECT_EQ(3, index);
    Decode(output, media, true);
    double next = 0.0;
    ASSERT_TRUE(output.GetNextFrameTime(next));
    EXPECT_NEAR(0.4, next, 1e-6);
    ASSERT_TRUE(output.SelectFrame(playback, frame, 0.65));
    EXPECT_EQ(2, frame->frameIndex);
    EXPECT_NEAR(0.6, frame->time + frame->loopOffset, 1e-6);
}

TEST_F(VideoMemoryOutput, WithoutLoopingTheDecoderStopsAfterTheEnd)
{
    NumberedMedia media(4, 10.0);
    VideoMediaMemoryOutput output(&media, false, 16);
    Decode(output, media, false);
    EXPECT_EQ(0, media.rewinds.load());
    EXPECT_EQ(4, output.GetReadyFrameCount());
}

TEST_F(VideoMemoryOutput, AFrameFarBehindTheClockAsksForACatchUpSeekAheadOfIt)
{
    NumberedMedia media(100, 30.0);
    VideoMediaMemoryOutput output(&media, false, 16);
    SettingsPlayback playback;
    Decode(output, media);
    // Frame 15 is due at 0.5 s: 0.2 s behind the clock is beyond five frames (1/6 s).
    VideoClipImage* frame = nullptr;
    EXPECT_TRUE(output.SelectFrame(playback, frame, 0.7));
    EXPECT_EQ(15, frame->frameIndex);
    ASSERT_EQ(1u, playback.catchUps.size());
    // Five frames ahead of the clock (the window's floor) plus the average seek time (none yet).
    EXPECT_NEAR(0.7 + 5.0 / 30.0, playback.catchUps[0], 1e-6);
    EXPECT_EQ(1.0, output.GetCatchUpFactor());

    // Four frames behind is no reason; neither is a playback that does not skip, is paused or
    // is short.
    playback.catchUps.clear();
    EXPECT_TRUE(output.SelectFrame(playback, frame, 0.5 + 4.0 / 30.0));
    playback.SetSkipOnDrop(false);
    EXPECT_TRUE(output.SelectFrame(playback, frame, 0.7));
    playback.SetSkipOnDrop(true);
    playback.playing = false;
    EXPECT_TRUE(output.SelectFrame(playback, frame, 0.7));
    playback.playing = true;
    playback.frameCount = 20;
    EXPECT_TRUE(output.SelectFrame(playback, frame, 0.7));
    EXPECT_TRUE(playback.catchUps.empty());
}

TEST_F(VideoMemoryOutput, RepeatedFailuresWidenTheCatchUpWindowUpToFiftyFrames)
{
    NumberedMedia media(200, 30.0);
    media.next = 60; // decoded after a seek: frames due from 2 s on
    VideoMediaMemoryOutput output(&media, false, 16);
    SettingsPlayback playback;
    playback.frameCount = 200;
    Decode(output, media);
    media.GetDecodeTimeAverage().SetWeight(1.0f);
    media.GetDecodeTimeAverage().AddSample(0.01f);
    // 16 frames x 10 ms x 30 fps = 4.8 frames, below the floor of 5.
    std::vector<double> windows;
    for (int i = 0; i < 14; ++i)
    {
        windows.push_back(output.GetCatchUpFrameCount());
        VideoClipImage* frame = nullptr;
        EXPECT_FALSE(output.SelectFrame(playback, frame, 0.0));
        EXPECT_EQ(nullptr, frame);
    }
    EXPECT_EQ(14u, playback.catchUps.size());
    double expected = 4.8;
    for (size_t i = 0; i < windows.size(); ++i, expected *= 1.25)
        EXPECT_NEAR(std::clamp(expected, 5.0, 50.0), windows[i], 1e-3) << i;
    EXPECT_EQ(50.0, windows.back());
    // A frame found again resets the window.
    VideoClipImage* frame = nullptr;
    EXPECT_TRUE(output.SelectFrame(playback, frame, 2.05));
    EXPECT_EQ(1.0, output.GetCatchUpFactor());
}

TEST_F(VideoMemoryOutput, SwitchingLoopingOffAfterTheWrapDropsTheNextPass)
{
    NumberedMedia media(4, 10.0);
    VideoMediaMemoryOutput output(&media, false, 16);
    SettingsPlayback playback;
    LoopFourFramesAtTen(playback);
    Decode(output, media, true);
    // Frames 0 and 1 are shown and given back; the decoder wraps and fills their slots with
    // frames 0 and 1 of the next pass.
    VideoClipImage* frame = nullptr;
    ASSERT_TRUE(output.SelectFrame(playback, frame, 0.15));
    output.PresentFrame(nullptr, frame, playback, false, nullptr);
    // The shown frame comes back from the held list at the next selection.
    ASSERT_TRUE(output.SelectFrame(playback, frame, 0.25));
    Decode(output, media, true);
    EXPECT_EQ(4, output.GetReadyFrameCount());
    output.ResetLoopOffset();
    EXPECT_EQ(2, output.GetReadyFrameCount());
    EXPECT_EQ((std::vector<double>{0.2, 0.3}), DueTimes(output, playback, 1.0));
}

TEST_F(VideoMemoryOutput, StepsReleaseTheFramesTheyPass)
{
    NumberedMedia media(100, 10.0);
    VideoMediaMemoryOutput output(&media, false, 4);
    SettingsPlayback playback;
    Decode(output, media);
    EXPECT_EQ(0, output.GetFreeSlotCount());
    output.Advance(playback, 0.2, 0.3);
    // Frames 0 to 2 are given back; frame 3 is next.
    EXPECT_EQ(3, output.GetFreeSlotCount());
    double next = 0.0;
    ASSERT_TRUE(output.GetNextFrameTime(next));
    EXPECT_NEAR(0.3, next, 1e-6);
}

TEST_F(VideoMemoryOutput, AFlushForgetsEveryFrameAndTheLoopOffset)
{
    NumberedMedia media(4, 10.0);
    VideoMediaMemoryOutput output(&media, false, 16);
    Decode(output, media, true);
    JobGroupHandle fence;
    {
        JobBatchScheduler batch(0, JobBatchScheduler::kUnlimitedBatch);
        output.ScheduleFlush(fence, batch, JobGroupHandle());
    }
    SyncJobGroupHandle(fence);
    EXPECT_EQ(0, output.GetReadyFrameCount());
    EXPECT_EQ(4, output.GetFreeSlotCount());
    media.next = 0;
    Decode(output, media, true);
    double next = -1.0;
    ASSERT_TRUE(output.GetNextFrameTime(next));
    EXPECT_EQ(0.0, next);
}

namespace
{
GfxDevice* MakeRecordingDevice()
{
    return KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice, kGfxRendererMetal);
}

// A threaded device (a render thread of its own) over a recorder, made by the engine's path.
struct ThreadedDeviceScope
{
    ThreadedDeviceScope()
    {
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, &MakeRecordingDevice);
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        device = CreateGfxDeviceWithThreadingMode(kGfxRendererMetal, false);
        SetGfxDevice(device);
    }
    ~ThreadedDeviceScope()
    {
        DestroyGfxDevice();
        SetGfxDeviceFactoryForTesting(kGfxRendererMetal, nullptr);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    GfxDevice* device = nullptr;
};
}

// With a render thread: the shown frame stays held while the render thread has not reached the
// release issued behind its upload: decode jobs find no free frame and leave it alone. Once the render thread runs the
// release (while the main thread keeps selecting and decoding), the frame is decoded again.
TEST_F(VideoMemoryOutput, AShownFrameIsNotRewrittenBeforeTheRenderThreadReleasesIt)
{
    ThreadedDeviceScope scope;
    ASSERT_TRUE(scope.device->IsThreadedClient());
    LogCollector log;
    NumberedMedia media(100, 10.0);
    auto output = std::make_unique<VideoMediaMemoryOutput>(&media, false, 4);
    SettingsPlayback playback;
    Decode(*output, media);
    VideoClipImage* shown = nullptr;
    {
        gfxtest::RenderThreadHold hold(*scope.device);
        ASSERT_TRUE(output->SelectFrame(playback, shown, 0.0));
        ASSERT_EQ(0, shown->frameIndex);
        int64_t index = -1;
        output->PresentFrame(nullptr, shown, playback, false, &index);
        EXPECT_EQ(0, index);
        for (int i = 0; i < 3; ++i)
        {
            VideoClipImage* frame = nullptr;
            output->SelectFrame(playback, frame, 0.0);
            Decode(*output, media);
        }
        EXPECT_EQ(4, media.decodes.load());
        EXPECT_EQ(0, shown->frameIndex);
        EXPECT_EQ(0, shown->image.GetImageData()[0]);
    }
    // Released (the commands handed on): the main thread races the render thread's release
    // until the frame comes back.
    scope.device->Flush();
    EXPECT_TRUE(videotest::WaitUntil([&] {
        VideoClipImage* frame = nullptr;
        output->SelectFrame(playback, frame, 0.0);
        Decode(*output, media);
        return media.decodes.load() == 5;
    }));
    scope.device->Finish();
    EXPECT_EQ(4, shown->frameIndex);
    EXPECT_EQ(4, shown->image.GetImageData()[0]);
    // The frames die on the render thread after its commands so far.
    output->PresentFrame(nullptr, shown, playback, false, nullptr);
    output.reset();
    scope.device->Finish();
    EXPECT_EQ(std::vector<std::string>{}, log.Messages());
}

// The texture output keeps no frames: it has eight slots, never wraps the media itself, gives no
// frame to select or next time, and a flush is only the dependency passed on.
TEST_F(VideoMemoryOutput, TheTextureOutputHoldsNoFramesOfItsOwn)
{
    NumberedMedia media(10, 10.0);
    VideoMediaTextureOutput output(&media);
    SettingsPlayback playback;
    EXPECT_EQ(8, output.GetFreeSlotCount());
    EXPECT_FALSE(output.WrapsAtLoopPoint());
    VideoClipImage* frame = nullptr;
    EXPECT_FALSE(output.SelectFrame(playback, frame, 0.5));
    EXPECT_EQ(nullptr, frame);
    double next = -1.0;
    EXPECT_FALSE(output.GetNextFrameTime(next));
    output.AddLoopOffset(1.0);
    output.AddLoopOffset(1.0);
    EXPECT_EQ(2.0, output.GetTimeOffset());
    EXPECT_EQ(0, media.decodes.load());
}
