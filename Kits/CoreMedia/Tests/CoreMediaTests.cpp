// CoreMedia times (arithmetic, overflow, ordering), ranges, format descriptions and sample buffers.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Kits/CoreMedia/CMFormatDescription.h"
#include "Kits/CoreMedia/CMSampleBuffer.h"
#include "Kits/CoreMedia/CMTime.h"
#include "Kits/Foundation/NSValue.h"

namespace
{
void ExpectTime(CMTimeValue value, CMTimeScale timescale, CMTime time)
{
    EXPECT_TRUE(CMTIME_IS_NUMERIC(time));
    EXPECT_EQ(value, time.value);
    EXPECT_EQ(timescale, time.timescale);
}

TEST(CoreMedia, TimesAreMadeFromTicksOrSecondsAndReadBackAsSeconds)
{
    ExpectTime(3, 600, CMTimeMake(3, 600));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMake(3, 0)));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMake(3, -2)));
    ExpectTime(1500000000, 1000000000, CMTimeMakeWithSeconds(1.5, 1000000000));
    const CMTime rounded = CMTimeMakeWithSeconds(1.0 / 7.0, 600);
    ExpectTime(86, 600, rounded);
    EXPECT_TRUE((rounded.flags & kCMTimeFlags_HasBeenRounded) != 0);
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMakeWithSeconds(std::nan(""), 600)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMakeWithSeconds(INFINITY, 600)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMakeWithSeconds(-INFINITY, 600)));
    // Too many seconds for the timescale: a smaller one keeps them.
    const CMTime large = CMTimeMakeWithSeconds(1e12, 1000000000);
    EXPECT_TRUE(CMTIME_IS_NUMERIC(large));
    EXPECT_LT(large.timescale, 1000000000);
    EXPECT_DOUBLE_EQ(1e12, CMTimeGetSeconds(large));
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
    EXPECT_EQ(-INFINITY, CMTimeGetSeconds(kCMTimeNegativeInfinity));
    EXPECT_DOUBLE_EQ(0.005, CMTimeGetSeconds(CMTimeMake(3, 600)));
}

TEST(CoreMedia, ArithmeticNeverOverflowsSilently)
{
    ExpectTime(12, 600, CMTimeMultiply(CMTimeMake(3, 600), 4));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMultiply(CMTimeMake(std::numeric_limits<int64_t>::max() / 2, 1), 3)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMultiply(CMTimeMake(std::numeric_limits<int64_t>::max() / 2, 1), -3)));
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMultiply(kCMTimePositiveInfinity, -1)));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMultiply(kCMTimeInvalid, 2)));
    ExpectTime(2, 1, CMTimeMultiplyByFloat64(CMTimeMake(5, 1), 0.4));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMultiplyByFloat64(CMTimeMake(5, 1), std::nan(""))));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMultiplyByFloat64(CMTimeMake(5, 1), INFINITY)));
    ExpectTime(5, 6, CMTimeAdd(CMTimeMake(1, 2), CMTimeMake(1, 3)));
    ExpectTime(1, 6, CMTimeSubtract(CMTimeMake(1, 2), CMTimeMake(1, 3)));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeAdd(kCMTimePositiveInfinity, kCMTimeNegativeInfinity)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeAdd(CMTimeMake(std::numeric_limits<int64_t>::max(), 1), CMTimeMake(1, 1))));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeSubtract(CMTimeMake(0, 1), kCMTimeNegativeInfinity)));
}

TEST(CoreMedia, TimesCompareInOneOrderFromNegativeInfinityToInvalid)
{
    const CMTime ordered[] = {kCMTimeNegativeInfinity, CMTimeMake(-1, 2), CMTimeMake(1, 3), CMTimeMake(1, 2), kCMTimeIndefinite, kCMTimePositiveInfinity, kCMTimeInvalid};
    for (size_t i = 0; i < std::size(ordered); ++i)
        for (size_t j = 0; j < std::size(ordered); ++j)
            EXPECT_EQ(i < j ? -1 : (i > j ? 1 : 0), CMTimeCompare(ordered[i], ordered[j])) << i << " " << j;
    EXPECT_EQ(0, CMTimeCompare(CMTimeMake(2, 4), CMTimeMake(1, 2)));
}

TEST(CoreMedia, RangesAreValidWithAValidStartAndADurationNotBelowZero)
{
    EXPECT_TRUE(CMTIMERANGE_IS_VALID(CMTimeRangeMake(CMTimeMake(1, 2), CMTimeMake(0, 1))));
    EXPECT_TRUE(CMTIMERANGE_IS_EMPTY(CMTimeRangeMake(CMTimeMake(1, 2), CMTimeMake(0, 1))));
    EXPECT_FALSE(CMTIMERANGE_IS_VALID(CMTimeRangeMake(kCMTimeInvalid, CMTimeMake(1, 1))));
    EXPECT_FALSE(CMTIMERANGE_IS_VALID(CMTimeRangeMake(kCMTimeZero, CMTimeMake(-1, 1))));
    CMTime epoch = CMTimeMake(1, 1);
    epoch.epoch = 1;
    EXPECT_FALSE(CMTIMERANGE_IS_VALID(CMTimeRangeMake(kCMTimeZero, epoch)));
    EXPECT_FALSE(CMTIMERANGE_IS_VALID(kCMTimeRangeInvalid));
    ExpectTime(7, 6, CMTimeRangeGetEnd(CMTimeRangeMake(CMTimeMake(1, 2), CMTimeMake(2, 3))));
}

TEST(CoreMedia, FormatDescriptionsAnswerTheirSubtypeExtensionsAndSizes)
{
    kits::Ref<NSMutableDictionary> aspect = kits::New<NSMutableDictionary>();
    aspect->setObject(NSNumber::numberWithInt(4).get(), kCMFormatDescriptionKey_PixelAspectRatioHorizontalSpacing);
    aspect->setObject(NSNumber::numberWithInt(3).get(), kCMFormatDescriptionKey_PixelAspectRatioVerticalSpacing);
    kits::Ref<NSMutableDictionary> extensions = kits::New<NSMutableDictionary>();
    extensions->setObject(NSNumber::numberWithInt(24).get(), kCMFormatDescriptionExtension_Depth);
    extensions->setObject(aspect.get(), kCMFormatDescriptionExtension_PixelAspectRatio);
    CMVideoFormatDescriptionRef video = nullptr;
    ASSERT_EQ(noErr, CMVideoFormatDescriptionCreate(nullptr, 0x61703468, 720, 576, extensions.get(), &video));
    kits::Ref<CMFormatDescription> owned = kits::Adopt(video);
    EXPECT_EQ(kCMMediaType_Video, CMFormatDescriptionGetMediaType(video));
    EXPECT_EQ(0x61703468u, CMFormatDescriptionGetMediaSubType(video));
    EXPECT_EQ(24, kits::Cast<NSNumber>(CMFormatDescriptionGetExtension(video, kCMFormatDescriptionExtension_Depth))->intValue());
    EXPECT_EQ(nullptr, CMFormatDescriptionGetExtension(video, "Missing"));
    EXPECT_EQ((CGSize{720, 576}), CMVideoFormatDescriptionGetPresentationDimensions(video, false, false));
    EXPECT_EQ((CGSize{960, 576}), CMVideoFormatDescriptionGetPresentationDimensions(video, true, true));
    EXPECT_EQ(nullptr, CMAudioFormatDescriptionGetRichestDecodableFormat(video));
    EXPECT_NE(noErr, CMVideoFormatDescriptionCreate(nullptr, 0, 0, 576, nullptr, &video));
    EXPECT_EQ(nullptr, video);

    AudioStreamBasicDescription stream = {};
    stream.mSampleRate = 44100;
    stream.mFormatID = kAudioFormatLinearPCM;
    stream.mChannelsPerFrame = 2;
    CMAudioFormatDescriptionRef audio = nullptr;
    ASSERT_EQ(noErr, CMAudioFormatDescriptionCreate(nullptr, &stream, 0, nullptr, 0, nullptr, nullptr, &audio));
    kits::Ref<CMFormatDescription> ownedAudio = kits::Adopt(audio);
    const AudioFormatListItem* richest = CMAudioFormatDescriptionGetRichestDecodableFormat(audio);
    ASSERT_NE(nullptr, richest);
    EXPECT_EQ(2u, richest->mASBD.mChannelsPerFrame);
    EXPECT_EQ(44100.0, richest->mASBD.mSampleRate);
    EXPECT_EQ((CGSize{0, 0}), CMVideoFormatDescriptionGetPresentationDimensions(audio, false, false));
    stream.mChannelsPerFrame = 0;
    EXPECT_NE(noErr, CMAudioFormatDescriptionCreate(nullptr, &stream, 0, nullptr, 0, nullptr, nullptr, &audio));
    EXPECT_EQ(0u, CMFormatDescriptionGetMediaSubType(nullptr));
}

TEST(CoreMedia, SampleBuffersHoldTheirPictureAndTime)
{
    CVPixelBufferRef pixels = nullptr;
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferCreate(nullptr, 2, 2, kCVPixelFormatType_32BGRA, nullptr, &pixels));
    kits::Ref<CMSampleBuffer> sample = kits::New<CMSampleBuffer>(pixels, CMTimeMake(1, 30), CMTimeMake(1, 30));
    CVBufferRelease(pixels);
    EXPECT_EQ(pixels, CMSampleBufferGetImageBuffer(sample.get()));
    ExpectTime(1, 30, CMSampleBufferGetPresentationTimeStamp(sample.get()));
    EXPECT_TRUE(CMTIME_IS_INVALID(CMSampleBufferGetPresentationTimeStamp(nullptr)));
}
}
