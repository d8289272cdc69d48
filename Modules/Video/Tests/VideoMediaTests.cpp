// Media attributes, the media's frame and time conversions and the running averages the
// decode and seek jobs feed.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>
#include "Modules/Video/VideoMedia.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
// Clip media with attributes of its own; what OpenRange was asked.
class AttributeMedia : public VideoClipMedia
{
public:
    MediaAttributes* GetAttributes() const override { return const_cast<SimpleMediaAttributes*>(&attributes); }
    void* GetNativeHandle() const override { return nullptr; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool DecodeNextFrame(ImageReference&) override { return false; }
    bool ReadAudioSamples(uint16_t, dynamic_array<float>&) override { return false; }
    bool SeekToTime(double, double) override { return false; }
    bool SeekToFrame(int64_t) override { return false; }
    bool SeekToFrameAndDecode(int64_t, ImageReference&) override { return false; }
    bool SeekToTimeAndDecode(double, ImageReference&) override { return false; }
    int64_t GetFrameCount() const override { return int64_t(attributes.GetFrameCount()); }
    void GetFrameRange(int64_t& first, int64_t& last) const override { first = 0, last = GetFrameCount(); }
    basic_string GetPath() const override { return basic_string("m.webm"); }
    bool Open(const char* path, char mode, const MediaAttributes* request) override { return OpenRange(path, 0, 0, mode, request); }
    bool OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes*) override
    {
        openedPath = path;
        openedOffset = offset;
        openedSize = size;
        openedMode = mode;
        return true;
    }
    bool Close() override { return true; }
    bool DecodeNextFrameRGBA(ImageReference&, VideoFrameInfo*) override { return false; }
    void CloseMedia() override {}

    SimpleMediaAttributes attributes;
    std::string openedPath;
    uint64_t openedOffset = 0, openedSize = 0;
    char openedMode = 0;
};

TEST(VideoMedia, AFreshRecordAndItsSize)
{
    SimpleMediaAttributes attributes;
    int32_t w = -5, h = -5, x = 0, y = 0, rw = 0, rh = 0;
    attributes.GetSize(w, h);
    attributes.GetRect(x, y, rw, rh);
    uint32_t num = 0, den = 0;
    attributes.GetPixelAspectRatio(num, den);
    EXPECT_EQ((std::vector<int32_t>{0, 0, -1, -1, -1, -1}), (std::vector<int32_t>{w, h, x, y, rw, rh}));
    EXPECT_EQ(1u, num);
    EXPECT_EQ(1u, den);
    EXPECT_EQ(0.0f, attributes.GetFrameRate());
    EXPECT_EQ(kVideoMediaFormatUndetermined, attributes.GetFormat());
    EXPECT_EQ(0, attributes.GetAudioTrackCount());
    EXPECT_EQ(1, attributes.GetSplitAlpha());
    EXPECT_EQ(1, attributes.GetOutputValue1());
    EXPECT_EQ(2, attributes.GetOutputValue2());

    attributes.SetSize(640, 360);
    attributes.GetRect(x, y, rw, rh);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 640, 360}), (std::vector<int32_t>{x, y, rw, rh}));
}

TEST(VideoMedia, TracksPastTheEndReadNothingAndTakeNothing)
{
    SimpleMediaAttributes attributes;
    attributes.SetAudioTrackCount(2);
    attributes.SetAudioChannelCount(1, 6);
    attributes.SetAudioChannelCount(2, 2);
    attributes.SetAudioSampleRate(9, 48000);
    attributes.SetAudioLanguage(2, basic_string("en"));
    EXPECT_EQ(2, attributes.GetAudioTrackCount());
    EXPECT_EQ(0, attributes.GetAudioChannelCount(0));
    EXPECT_EQ(6, attributes.GetAudioChannelCount(1));
    EXPECT_EQ(0, attributes.GetAudioChannelCount(2));
    EXPECT_EQ(0u, attributes.GetAudioSampleRate(9));
    EXPECT_TRUE(attributes.GetAudioLanguage(2).empty());
    EXPECT_TRUE(attributes.GetAudioLanguage(0).empty());
}

TEST(VideoMedia, AClonedRecordHasEveryValueAndItsClass)
{
    VP8MediaAttributes source;
    source.SetFlags(0x35);
    source.SetSize(320, 240);
    source.SetRect(2, 4, 300, 200);
    source.SetPixelAspectRatio(4, 3);
    source.SetFrameRate(29.97);
    source.SetReserved32(77);
    source.SetFrameCount(901);
    source.SetAlphaMode(kVideoMediaSplitAlpha);
    source.SetSplitAlpha(0);
    source.SetOutputValue1(5);
    source.SetOutputValue2(6);
    source.SetAudioTrackCount(2);
    source.SetAudioChannelCount(0, 2);
    source.SetAudioSampleRate(0, 44100);
    source.SetAudioLanguage(0, basic_string("a language name longer than the inline buffer"));
    source.SetAudioChannelCount(1, 1);
    source.SetAudioSampleRate(1, 8000);

    MediaAttributes* copy = source.Clone(MemLabelIdentifier::Video);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(kVideoMediaFormatVP8, copy->GetFormat());
    EXPECT_EQ(0x35u, copy->GetFlags());
    int32_t w = 0, h = 0, x = 0, y = 0, rw = 0, rh = 0;
    copy->GetSize(w, h);
    copy->GetRect(x, y, rw, rh);
    EXPECT_EQ((std::vector<int32_t>{320, 240, 2, 4, 300, 200}), (std::vector<int32_t>{w, h, x, y, rw, rh})) << "the rectangle is copied after the size";
    uint32_t num = 0, den = 0;
    copy->GetPixelAspectRatio(num, den);
    EXPECT_EQ(4u, num);
    EXPECT_EQ(3u, den);
    EXPECT_EQ(29.97f, copy->GetFrameRate());
    EXPECT_EQ(77u, copy->GetReserved32());
    EXPECT_EQ(901u, copy->GetFrameCount());
    EXPECT_EQ(kVideoMediaSplitAlpha, copy->GetAlphaMode());
    EXPECT_EQ(0, copy->GetSplitAlpha());
    EXPECT_EQ(5, copy->GetOutputValue1());
    EXPECT_EQ(6, copy->GetOutputValue2());
    ASSERT_EQ(2, copy->GetAudioTrackCount());
    EXPECT_EQ(2, copy->GetAudioChannelCount(0));
    EXPECT_EQ(44100u, copy->GetAudioSampleRate(0));
    EXPECT_EQ(basic_string("a language name longer than the inline buffer"), copy->GetAudioLanguage(0));
    EXPECT_EQ(1, copy->GetAudioChannelCount(1));
    EXPECT_EQ(8000u, copy->GetAudioSampleRate(1));
    KESTU_DELETE(copy, MemLabelIdentifier::Video);

    SimpleMediaAttributes plain;
    MediaAttributes* plainCopy = plain.Clone(MemLabelIdentifier::Video);
    EXPECT_EQ(kVideoMediaFormatUndetermined, plainCopy->GetFormat());
    KESTU_DELETE(plainCopy, MemLabelIdentifier::Video);
}

TEST(VideoMedia, DurationAndFrameConversionsFollowTheFrameRate)
{
    struct Case
    {
        double frameRate;
        uint64_t frames;
        double duration;
        double seconds;
        int64_t frame;
        int64_t frameForTime;
        double time;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {30.0, 300, 10.0, 1.0, 30, 45, 1.5},
        {29.97, 0, 0.0, 1.0, 30, 30, 30.0 / double(29.97f)},
        {29.97, 0, 0.0, 0.01, 0, 1, 1.0 / double(29.97f)},
        {30.0, 0, 0.0, -0.1, -2, -3, -0.1},
        {30.0, 0, 0.0, nan, 0, 0, 0.0},
        {30.0, 0, 0.0, 1e300, INT64_MAX, 3, 0.1},
        {30.0, 0, 0.0, -1e300, INT64_MIN, 3, 0.1},
        {0.0, 300, 0.0, 5.0, 0, 7, 0.0}, // no frame rate: no division
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frameRate << " fps, " << c.seconds << " s");
        AttributeMedia media;
        media.attributes.SetFrameRate(c.frameRate);
        media.attributes.SetFrameCount(c.frames);
        EXPECT_DOUBLE_EQ(c.duration, media.GetDuration());
        EXPECT_EQ(c.frame, media.TimeToFrame(c.seconds));
        EXPECT_DOUBLE_EQ(c.time, media.FrameToTime(c.frameForTime));
    }
}

TEST(VideoMedia, RunningAveragesStartAtTheFirstSampleAndBlendWithTheirWeight)
{
    VideoRunningAverage average;
    EXPECT_EQ(0.9f, average.GetWeight());
    average.AddSample(0.01f);
    EXPECT_FLOAT_EQ(0.01f, average.GetAverage());
    average.AddSample(0.02f);
    EXPECT_FLOAT_EQ(0.02f * 0.9f + 0.01f * 0.1f, average.GetAverage());
    average.SetWeight(2.0f);
    EXPECT_EQ(1.0f, average.GetWeight());
    average.SetWeight(std::nanf(""));
    EXPECT_EQ(1.0f, average.GetWeight());
    average.SetWeight(-1.0f);
    EXPECT_EQ(0.0f, average.GetWeight());
    average.AddSample(5.0f);
    EXPECT_FLOAT_EQ(0.02f * 0.9f + 0.01f * 0.1f, average.GetAverage()) << "weight 0 keeps the average";

    // Jobs on several threads: with one sample value every interleaving leaves that value.
    VideoClipMedia* media = new AttributeMedia;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([media] {
            for (int i = 0; i < 2000; ++i)
                media->GetDecodeTimeAverage().AddSample(0.25f);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0.25f, media->GetDecodeTimeAverage().GetAverage());
    EXPECT_EQ(0.0f, media->GetSeekTimeAverage().GetAverage());
    delete media;
}

TEST(VideoMedia, AClipRangeOpensThroughTheRangeAndAnAbortSticks)
{
    AttributeMedia media;
    EXPECT_TRUE(media.OpenClipRange("Data/sharedassets0.resource", "Assets/Intro.webm", 4096, 1000, VideoClipMedia::kReadMode, nullptr));
    EXPECT_EQ("Data/sharedassets0.resource", media.openedPath);
    EXPECT_EQ(4096u, media.openedOffset);
    EXPECT_EQ(1000u, media.openedSize);
    EXPECT_EQ('r', media.openedMode);
    EXPECT_FALSE(media.IsAborted());
    media.Abort();
    EXPECT_TRUE(media.IsAborted());
    EXPECT_TRUE(media.IsClipMedia());
    EXPECT_FALSE(media.CanDecodeToTexture());
    EXPECT_FALSE(media.Rewind());
}
}
