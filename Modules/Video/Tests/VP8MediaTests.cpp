// The VP8 media over clips the test writes (WebMTestWriter): attributes and open errors, frames
// against a direct libvpx decode of the same packets, seeks by cue points, alpha, audio.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/Tests/WebMTestWriter.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Modules/Video/VideoClipPlayback.h"
#include "Modules/Video/VP8VideoMedia.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// Planes of one picture, rows from the top.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
    uint8_t Y(int x, int row) const { return y[size_t(row * width + x)]; }
    uint8_t U(int x, int row) const { return u[size_t(row / 2 * ((width + 1) / 2) + x / 2)]; }
    uint8_t V(int x, int row) const { return v[size_t(row / 2 * ((width + 1) / 2) + x / 2)]; }
};

// The independent path: libvpx directly, packet by packet.
std::vector<Picture> DecodeDirectly(const std::vector<std::vector<uint8_t>>& packets)
{
    std::vector<Picture> pictures;
    vpx_codec_ctx_t codec;
    vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0);
    for (const std::vector<uint8_t>& packet : packets)
    {
        vpx_codec_decode(&codec, packet.data(), unsigned(packet.size()), nullptr, 0);
        vpx_codec_iter_t iterator = nullptr;
        const vpx_image_t* image = vpx_codec_get_frame(&codec, &iterator);
        Picture picture;
        picture.width = int(image->d_w);
        picture.height = int(image->d_h);
        const int cw = (picture.width + 1) / 2, ch = (picture.height + 1) / 2;
        for (int row = 0; row < picture.height; ++row)
            picture.y.insert(picture.y.end(), image->planes[0] + row * image->stride[0], image->planes[0] + row * image->stride[0] + picture.width);
        for (int row = 0; row < ch; ++row)
        {
            picture.u.insert(picture.u.end(), image->planes[1] + row * image->stride[1], image->planes[1] + row * image->stride[1] + cw);
            picture.v.insert(picture.v.end(), image->planes[2] + row * image->stride[2], image->planes[2] + row * image->stride[2] + cw);
        }
        pictures.push_back(picture);
    }
    vpx_codec_destroy(&codec);
    return pictures;
}

uint8_t Clamp(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// BT.601 video range in 6-bit fixed point.
ColorRGBA32 ExpectedColor(const Picture& picture, int x, int row)
{
    const int c = 74 * picture.Y(x, row), u = picture.U(x, row), v = picture.V(x, row);
    return ColorRGBA32(Clamp((c + 102 * v - 14240) >> 6), Clamp((c - 52 * v - 25 * u + 8672) >> 6), Clamp((c + 127 * u - 17440) >> 6), 255);
}

// What the attributes report of the picture: size, pixel aspect ratio, frame rate and count, alpha.
struct Reported
{
    int32_t width = 0, height = 0;
    uint32_t numerator = 0, denominator = 0;
    float frameRate = 0.0f;
    int64_t frameCount = 0;
    int32_t alphaMode = -1;
    bool operator==(const Reported& o) const
    {
        return width == o.width && height == o.height && numerator == o.numerator && denominator == o.denominator && frameRate == o.frameRate &&
            frameCount == o.frameCount && alphaMode == o.alphaMode;
    }
};

void PrintTo(const Reported& r, std::ostream* out)
{
    *out << r.width << "x" << r.height << " aspect " << r.numerator << ":" << r.denominator << " rate " << r.frameRate << " frames " << r.frameCount << " alpha "
         << r.alphaMode;
}

Reported Report(const VP8VideoMedia& media)
{
    Reported reported;
    const MediaAttributes& attributes = *media.GetAttributes();
    attributes.GetSize(reported.width, reported.height);
    attributes.GetPixelAspectRatio(reported.numerator, reported.denominator);
    reported.frameRate = attributes.GetFrameRate();
    reported.frameCount = int64_t(attributes.GetFrameCount());
    reported.alphaMode = attributes.GetAlphaMode();
    return reported;
}

class VP8Media : public ::testing::Test
{
protected:
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "clip.webm", size_t padding = 0)
    {
        const std::string path = m_Folder / name;
        std::ofstream file(path, std::ios::binary);
        file << std::string(padding, 'x');
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        file << std::string(padding, 'y');
        return path;
    }

    std::string WriteClip(const WebMTestClip& clip, WebMTestOutput* output = nullptr)
    {
        WebMTestOutput written = WriteWebMTestClip(clip);
        const std::string path = Write(written.bytes, "clip" + std::to_string(m_Count++) + ".webm");
        if (output != nullptr)
            *output = std::move(written);
        return path;
    }

    // The frame's pixels at (x, row from the top) of an RGBA image whose rows run bottom-up.
    static const uint8_t* PixelAt(const Image& image, int x, int row) { return image.GetRowPtr(image.GetHeight() - 1 - row) + x * 4; }

    TemporaryFolder m_Folder{"kestu-vp8"};
    int m_Count = 0;
};
}

TEST_F(VP8Media, OpenReportsTheClipInsideARange)
{
    WebMTestOutput clip = WriteWebMTestClip(WebMTestClip());
    const std::string path = Write(clip.bytes, "sharedassets0.resource", 1000);
    const int32_t live = VP8VideoMedia::GetLiveCount();
    {
        VP8VideoMedia media;
        EXPECT_EQ(live + 1, VP8VideoMedia::GetLiveCount());
        EXPECT_EQ(nullptr, media.GetAttributes());
        ASSERT_TRUE(media.OpenRange(path.c_str(), 1000, clip.bytes.size(), VideoClipMedia::kReadMode, nullptr));
        const MediaAttributes& attributes = *media.GetAttributes();
        // trunc(25 x (2 + 0.5 / 25)) frames
        EXPECT_EQ((Reported{64, 48, 1, 1, 25.0f, 50, kVideoMediaOpaque}), Report(media));
        EXPECT_EQ(50, media.GetFrameCount());
        EXPECT_EQ(kVideoMediaFormatVP8, attributes.GetFormat());
        EXPECT_EQ(0, attributes.GetAudioTrackCount());
        EXPECT_STREQ(path.c_str(), media.GetPath().c_str());
        EXPECT_FALSE(media.OpenRange(path.c_str(), 1000, 0, VideoClipMedia::kWriteMode, nullptr));
        EXPECT_TRUE(media.Close());
        EXPECT_EQ(nullptr, media.GetAttributes());
        EXPECT_EQ(-1, media.GetFrameCount());
    }
    EXPECT_EQ(live, VP8VideoMedia::GetLiveCount());
    // The factory's VP8 media is this one.
    VideoClipMedia* made = CreateMedia(kVideoMediaFormatVP8);
    EXPECT_NE(nullptr, dynamic_cast<VP8VideoMedia*>(made));
    DestroyMedia(made);
}

TEST_F(VP8Media, OpenPixelAspectRatioAndFrameRate)
{
    struct Case
    {
        int width, height;
        uint64_t displayWidth, displayHeight;
        int frameMs;
        bool defaultDuration;
        uint32_t numerator, denominator;
        double frameRate;
        bool warning;
    };
    const Case cases[] = {
        {640, 360, 640, 480, 40, true, 3, 4, 25.0, false},
        {720, 480, 853, 480, 40, true, 853, 720, 25.0, false},
        // No rate in the file: (26 - 1 - 1) x 10^9 / (10^9 - 4 x 10^7) from the frame times.
        {16, 16, 0, 0, 40, false, 1, 1, 25.0, false},
        {16, 16, 0, 0, 50, false, 1, 1, 20.0, false},
        // Equal times give no span: 25 and a warning.
        {16, 16, 0, 0, 0, false, 1, 1, 25.0, true},
    };
    for (const Case& c : cases)
    {
        WebMTestClip clip;
        clip.width = c.width, clip.height = c.height, clip.displayWidth = c.displayWidth, clip.displayHeight = c.displayHeight;
        clip.frameMs = c.frameMs, clip.defaultDuration = c.defaultDuration;
        clip.frames = c.defaultDuration ? 2 : 30;
        clip.durationMs = 1000.0;
        const std::string path = WriteClip(clip);
        LogCollector log(LogCollector::kQuietConsole);
        VP8VideoMedia media;
        ASSERT_TRUE(media.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr)) << c.width << ::testing::PrintToString(log.Messages());
        uint32_t numerator, denominator;
        media.GetAttributes()->GetPixelAspectRatio(numerator, denominator);
        EXPECT_EQ(c.numerator, numerator) << c.width;
        EXPECT_EQ(c.denominator, denominator) << c.width;
        EXPECT_NEAR(c.frameRate, media.GetAttributes()->GetFrameRate(), 1e-4) << c.frameMs;
        EXPECT_EQ(c.warning ? 1u : 0u, log.MessagesOf({LogTypeWarning}).size()) << c.frameMs;
        // The estimation leaves the demuxer at the start.
        Image image(c.width, c.height, kTexFormatRGBA32);
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextFrameRGBA(image, &info));
        EXPECT_EQ(0, info.frameIndex);
    }
}

TEST_F(VP8Media, OpenErrorsNameTheFile)
{
    const std::string zeros = Write(std::vector<uint8_t>(512, 0), "zeros.webm");
    WebMTestClip vp9;
    vp9.videoCodec = "V_VP9";
    vp9.frames = 2;
    WebMTestClip audioOnly;
    audioOnly.videoTrack = false;
    audioOnly.audioCodec = "A_VORBIS";
    audioOnly.frames = 2;
    WebMTestClip huge;
    huge.frames = 2;
    huge.declaredWidth = 65535;
    huge.declaredHeight = 65535;
    WebMTestClip zeroSize = huge;
    zeroSize.declaredWidth = 0;
    zeroSize.declaredHeight = 0;
    // The EBML header (its size in bytes 5 to 12) and nothing after it; then the segment's
    // start with its info cut.
    std::vector<uint8_t> headerOnly = WriteWebMTestClip(vp9).bytes;
    headerOnly.resize(12 + size_t(headerOnly[11]));
    std::vector<uint8_t> segmentCut = WriteWebMTestClip(vp9).bytes;
    segmentCut.resize(headerOnly.size() + 12 + 6);

    struct Case
    {
        std::string path;
        std::string error;
    };
    const std::string vp9Path = WriteClip(vp9), audioPath = WriteClip(audioOnly), hugePath = WriteClip(huge);
    const std::string headerPath = Write(headerOnly, "header.webm"), segmentPath = Write(segmentCut, "segment.webm");
    const std::string missing = m_Folder / "missing.webm";
    const Case cases[] = {
        {zeros, "Error: Unable to read movie header for " + zeros + "\n\nmkvparser::EBMLHeader::Parse() failed"},
        {missing, "Error: Unable to read movie header for " + missing + "\n\nmkvparser::EBMLHeader::Parse() failed"},
        {headerPath, "Error: Unable to read movie header for " + headerPath + "\n\nmkvparser::Segment::CreateInstance() failed"},
        {segmentPath, "Error: Unable to read movie header for " + segmentPath + "\n\nmkvparser::Segment::Load() failed"},
        {vp9Path, "Error: Unsupported video codec 'VP9' found in " + vp9Path},
        {audioPath, "Error: No video tracks were found in " + audioPath},
        {hugePath, "Error: Unsupported picture size 65535x65535 found in " + hugePath},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        VP8VideoMedia media;
        EXPECT_FALSE(media.OpenRange(c.path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr)) << c.path;
        EXPECT_EQ(std::vector<std::string>{c.error}, log.MessagesOf({LogTypeError}));
        EXPECT_EQ(nullptr, media.GetAttributes());
        Image image(64, 48, kTexFormatRGBA32);
        EXPECT_FALSE(media.DecodeNextFrameRGBA(image, nullptr));
        EXPECT_FALSE(media.SeekToTime(0.5, 0.0));
    }
    {
        LogCollector log(LogCollector::kQuietConsole);
        VP8VideoMedia media;
        const std::string zeroPath = WriteClip(zeroSize);
        EXPECT_FALSE(media.OpenRange(zeroPath.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr));
        EXPECT_EQ(1, log.Count("Error: Unsupported picture size 0x0 found in "));
    }
}

TEST_F(VP8Media, OpenDropsAnUnsupportedAudioTrack)
{
    WebMTestClip clip;
    clip.frames = 4;
    clip.audioCodec = "A_OPUS";
    const std::string path = WriteClip(clip);
    LogCollector log(LogCollector::kQuietConsole);
    VP8VideoMedia media;
    ASSERT_TRUE(media.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr));
    EXPECT_EQ(std::vector<std::string>{"Error: Unsupported codec 'OPUS' found in audio track 0 of " + path}, log.MessagesOf({LogTypeError}));
    ASSERT_EQ(1, media.GetAttributes()->GetAudioTrackCount());
    EXPECT_EQ(0, media.GetAttributes()->GetAudioChannelCount(0));
    EXPECT_EQ(0u, media.GetAttributes()->GetAudioSampleRate(0));
    dynamic_array<float> samples(MemLabelIdentifier::Video);
    EXPECT_FALSE(media.ReadAudioSamples(0, samples));
    Image image(64, 48, kTexFormatRGBA32);
    EXPECT_TRUE(media.DecodeNextFrameRGBA(image, nullptr));
}

TEST_F(VP8Media, DecodeEqualsADirectDecodeFlipped)
{
    WebMTestClip clip;
    clip.durationMs = 3000.0; // the segment claims more frames than the stream has
    WebMTestOutput written;
    const std::string path = WriteClip(clip, &written);
    const std::vector<Picture> expected = DecodeDirectly(written.packets);

    VP8VideoMedia rgba, planes;
    ASSERT_TRUE(rgba.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr));
    ASSERT_TRUE(planes.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr));
    EXPECT_EQ(75, rgba.GetFrameCount());
    Image image(64, 48, kTexFormatRGBA32), y(64, 48, kTexFormatAlpha8), u(32, 24, kTexFormatAlpha8), v(32, 24, kTexFormatAlpha8);
    for (int f = 0; f < clip.frames; ++f)
    {
        VideoFrameInfo info, planeInfo;
        ASSERT_TRUE(rgba.DecodeNextFrameRGBA(image, &info)) << f;
        ASSERT_TRUE(planes.DecodeNextFrameYUV(y, u, v, &planeInfo)) << f;
        EXPECT_EQ(f, info.frameIndex);
        EXPECT_DOUBLE_EQ(f * 0.04, info.time);
        EXPECT_EQ(f, planeInfo.frameIndex);
        const Picture& picture = expected[size_t(f)];
        int mismatches = 0;
        for (int row = 0; row < 48; ++row)
            for (int x = 0; x < 64; ++x)
            {
                const ColorRGBA32 colour = ExpectedColor(picture, x, row);
                const uint8_t* pixel = PixelAt(image, x, row);
                mismatches += pixel[0] != colour.r || pixel[1] != colour.g || pixel[2] != colour.b || pixel[3] != 255;
                // Planes run bottom-up too.
                mismatches += y.GetRowPtr(47 - row)[x] != picture.Y(x, row);
                if (row % 2 == 0 && x % 2 == 0)
                    mismatches += u.GetRowPtr(23 - row / 2)[x / 2] != picture.U(x, row) || v.GetRowPtr(23 - row / 2)[x / 2] != picture.V(x, row);
            }
        EXPECT_EQ(0, mismatches) << "frame " << f;
    }
    VideoFrameInfo end;
    EXPECT_FALSE(rgba.DecodeNextFrameRGBA(image, &end));
    EXPECT_EQ(50, rgba.GetFrameCount());
    EXPECT_EQ(49, end.frameIndex);
}

TEST_F(VP8Media, DecodeSeeksByCuePoints)
{
    WebMTestOutput written;
    const std::string path = WriteClip(WebMTestClip(), &written);
    const std::vector<Picture> expected = DecodeDirectly(written.packets);
    VP8VideoMedia media;
    ASSERT_TRUE(media.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr));
    Image image(64, 48, kTexFormatRGBA32);
    VideoFrameInfo info;
    auto matches = [&](int frame) {
        int mismatches = 0;
        for (int row = 0; row < 48; ++row)
            for (int x = 0; x < 64; ++x)
                mismatches += PixelAt(image, x, row)[0] != ExpectedColor(expected[size_t(frame)], x, row).r;
        return mismatches == 0;
    };

    // The current frame: nothing moves.
    EXPECT_TRUE(media.SeekToTime(0.01, 0.0));
    ASSERT_TRUE(media.DecodeNextFrameRGBA(image, &info));
    EXPECT_EQ(0, info.frameIndex);

    // From the cue at 1.2 s forward until a frame's time passes 1.5 - 2 / 25: the next is 1.48 s.
    EXPECT_TRUE(media.SeekToTime(1.5, 0.0));
    ASSERT_TRUE(media.DecodeNextFrameRGBA(image, &info));
    EXPECT_EQ(37, info.frameIndex);
    EXPECT_DOUBLE_EQ(1.48, info.time);
    EXPECT_TRUE(matches(37));

    // Back to a key frame: that frame comes next.
    EXPECT_TRUE(media.SeekToTime(0.4, 0.0));
    ASSERT_TRUE(media.DecodeNextFrameRGBA(image, &info));
    EXPECT_EQ(10, info.frameIndex);
    EXPECT_TRUE(matches(10));

    EXPECT_TRUE(media.SkipFrames(3));
    ASSERT_TRUE(media.DecodeNextFrameRGBA(image, &info));
    EXPECT_EQ(14, info.frameIndex);
    EXPECT_TRUE(matches(14));

    for (double bad : {-1.0, 2.5, double(NAN), double(INFINITY)})
        EXPECT_FALSE(media.SeekToTime(bad, 0.0)) << bad;
    EXPECT_FALSE(media.SeekToTime(1.0, std::nan("")));

    EXPECT_TRUE(media.Rewind());
    ASSERT_TRUE(media.DecodeNextFrameRGBA(image, &info));
    EXPECT_EQ(0, info.frameIndex);
    EXPECT_TRUE(matches(0));
}

TEST_F(VP8Media, DecodeAlphaFromBlockAdditionsOrTheRightHalf)
{
    WebMTestClip clip;
    clip.frames = 3;
    clip.alpha = true;
    WebMTestOutput written;
    const std::string path = WriteClip(clip, &written);
    const std::vector<Picture> alpha = DecodeDirectly(written.alphaPackets);
    const std::vector<Picture> colour = DecodeDirectly(written.packets);
    {
        VP8VideoMedia media, planes;
        ASSERT_TRUE(media.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr));
        ASSERT_TRUE(planes.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr));
        EXPECT_EQ(kVideoMediaHasAlpha, media.GetAttributes()->GetAlphaMode());
        Image image(64, 48, kTexFormatRGBA32), y(128, 48, kTexFormatAlpha8), u(32, 24, kTexFormatAlpha8), v(32, 24, kTexFormatAlpha8);
        for (int f = 0; f < clip.frames; ++f)
        {
            ASSERT_TRUE(media.DecodeNextFrameRGBA(image, nullptr));
            ASSERT_TRUE(planes.DecodeNextFrameYUV(y, u, v, nullptr));
            int mismatches = 0;
            for (int row = 0; row < 48; ++row)
                for (int x = 0; x < 64; ++x)
                {
                    mismatches += PixelAt(image, x, row)[3] != alpha[size_t(f)].Y(x, row);
                    mismatches += y.GetRowPtr(47 - row)[64 + x] != alpha[size_t(f)].Y(x, row);
                    mismatches += y.GetRowPtr(47 - row)[x] != colour[size_t(f)].Y(x, row);
                }
            EXPECT_EQ(0, mismatches) << f;
        }
    }
    {
        // A plain clip asked for split alpha: 32 wide, alpha from the right half's luma.
        clip.alpha = false;
        WebMTestOutput plain;
        const std::string plainPath = WriteClip(clip, &plain);
        const std::vector<Picture> pictures = DecodeDirectly(plain.packets);
        SimpleMediaAttributes request;
        request.SetAlphaMode(kVideoMediaHasAlpha);
        request.SetSplitAlpha(1);
        VP8VideoMedia media;
        ASSERT_TRUE(media.OpenRange(plainPath.c_str(), 0, 0, VideoClipMedia::kReadMode, &request));
        int32_t width, height;
        media.GetAttributes()->GetSize(width, height);
        EXPECT_EQ(32, width);
        EXPECT_EQ(kVideoMediaHasAlpha, media.GetAttributes()->GetAlphaMode());
        Image image(32, 48, kTexFormatRGBA32);
        ASSERT_TRUE(media.DecodeNextFrameRGBA(image, nullptr));
        int mismatches = 0;
        for (int row = 0; row < 48; ++row)
            for (int x = 0; x < 32; ++x)
                mismatches += PixelAt(image, x, row)[3] != pictures[0].Y(32 + x, row) || PixelAt(image, x, row)[0] != ExpectedColor(pictures[0], x, row).r;
        EXPECT_EQ(0, mismatches);
    }
}

TEST_F(VP8Media, DecodeYieldsTheVorbisSamples)
{
    WebMTestClip clip;
    clip.audioCodec = "A_VORBIS";
    clip.language = "fra";
    WebMTestOutput written;
    const std::string path = WriteClip(clip, &written);
    VP8VideoMedia media;
    ASSERT_TRUE(media.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr));
    const MediaAttributes& attributes = *media.GetAttributes();
    ASSERT_EQ(1, attributes.GetAudioTrackCount());
    EXPECT_EQ(1, attributes.GetAudioChannelCount(0));
    EXPECT_EQ(8000u, attributes.GetAudioSampleRate(0));
    EXPECT_STREQ("fra", attributes.GetAudioLanguage(0).c_str());

    Image image(64, 48, kTexFormatRGBA32);
    int64_t total = 0;
    bool partialRead = false;
    dynamic_array<float> samples(MemLabelIdentifier::Video);
    while (media.DecodeNextFrameRGBA(image, nullptr))
    {
        if (!partialRead)
        {
            samples.resize_initialized(10);
            ASSERT_TRUE(media.ReadAudioSamples(0, samples));
            if (samples.size() == 10)
                partialRead = true, total += 10;
        }
        samples.clear();
        ASSERT_TRUE(media.ReadAudioSamples(0, samples));
        total += int64_t(samples.size());
        for (float sample : samples)
            ASSERT_LE(std::fabs(sample), 1.0f);
    }
    EXPECT_TRUE(partialRead);
    // Every sample fed to the encoder, within one long block.
    EXPECT_NEAR(double(written.audioSamples), double(total), 2048.0);

    // Disabled tracks decode nothing; a rewind restarts them.
    EXPECT_TRUE(media.Rewind());
    media.SetAudioTrackEnabled(0, false);
    media.SetAudioTrackEnabled(7, true);
    for (int f = 0; f < 10; ++f)
        ASSERT_TRUE(media.DecodeNextFrameRGBA(image, nullptr));
    samples.clear();
    ASSERT_TRUE(media.ReadAudioSamples(0, samples));
    EXPECT_EQ(0u, samples.size());
    EXPECT_FALSE(media.ReadAudioSamples(1, samples));
}

namespace
{
// A clip laid out by hand (short sizes, unlike the writer's eight-byte ones): a 16 x 8 VP8 track
// with a default duration of 50 ms, display 32 x 8 and alpha mode 1; one cluster holding a
// simple block "ABC" at 0 ms and a block group "DE" at 50 ms whose addition (ID 1) is "xy".
const uint8_t kHandClip[] = {
    0x1A, 0x45, 0xDF, 0xA3, 0x87, 0x42, 0x82, 0x84, 'w', 'e', 'b', 'm',            // EBML, DocType
    0x18, 0x53, 0x80, 0x67, 0xEA,                                                   // Segment, 106
    0x15, 0x49, 0xA9, 0x66, 0x8E,                                                   // Info, 14
    0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40,                                       // TimecodeScale 10^6
    0x44, 0x89, 0x84, 0x42, 0xC8, 0x00, 0x00,                                       // Duration 100.0f
    0x16, 0x54, 0xAE, 0x6B, 0xAB,                                                   // Tracks, 43
    0xAE, 0xA9,                                                                     // TrackEntry, 41
    0xD7, 0x81, 0x01, 0x83, 0x81, 0x01,                                             // number 1, video
    0x86, 0x85, 'V', '_', 'V', 'P', '8',                                            // CodecID
    0x23, 0xE3, 0x83, 0x84, 0x02, 0xFA, 0xF0, 0x80,                                 // DefaultDuration
    0xE0, 0x92,                                                                     // Video, 18
    0xB0, 0x81, 0x10, 0xBA, 0x81, 0x08,                                             // pixels 16 x 8
    0x54, 0xB0, 0x81, 0x20, 0x54, 0xBA, 0x81, 0x08,                                 // display 32 x 8
    0x53, 0xC0, 0x81, 0x01,                                                         // AlphaMode 1
    0x1F, 0x43, 0xB6, 0x75, 0xA2,                                                   // Cluster, 34
    0xE7, 0x81, 0x00,                                                               // Timecode 0
    0xA3, 0x87, 0x81, 0x00, 0x00, 0x80, 'A', 'B', 'C',                              // SimpleBlock
    0xA0, 0x94,                                                                     // BlockGroup, 20
    0xA1, 0x86, 0x81, 0x00, 0x32, 0x00, 'D', 'E',                                   // Block at 50
    0x75, 0xA1, 0x89, 0xA6, 0x87, 0xEE, 0x81, 0x01, 0xA5, 0x82, 'x', 'y',           // additions
};
}

TEST_F(VP8Media, OpenReadsAHandLaidClip)
{
    const std::string path = Write(std::vector<uint8_t>(std::begin(kHandClip), std::end(kHandClip)), "hand.webm");
    VP8VideoMedia media;
    ASSERT_TRUE(media.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr));
    // Aspect 32 x 8 : 8 x 16; trunc(20 x (0.1 + 0.5 / 20)) frames.
    EXPECT_EQ((Reported{16, 8, 2, 1, 20.0f, 2, kVideoMediaHasAlpha}), Report(media));

    dynamic_array<uint8_t> frame(MemLabelIdentifier::Video), alpha(MemLabelIdentifier::Video);
    ASSERT_EQ(0, media.ReadNextVideoFrame(frame, alpha));
    EXPECT_EQ("ABC", std::string(frame.begin(), frame.end()));
    EXPECT_TRUE(alpha.empty());
    ASSERT_EQ(0, media.ReadNextVideoFrame(frame, alpha));
    EXPECT_EQ("DE", std::string(frame.begin(), frame.end()));
    EXPECT_EQ("xy", std::string(alpha.begin(), alpha.end()));
    EXPECT_EQ(1, media.ReadNextVideoFrame(frame, alpha));
    EXPECT_TRUE(frame.empty());
}

TEST_F(VP8Media, OpenOfEveryCutOfAClipFailsOrReadsWhatIsThere)
{
    WebMTestClip description;
    description.frames = 4;
    description.keyInterval = 2;
    description.alpha = true;
    description.audioCodec = "A_VORBIS";
    const std::vector<uint8_t> bytes = WriteWebMTestClip(description).bytes;
    LogCollector log(LogCollector::kQuietConsole);
    Image image(64, 48, kTexFormatRGBA32);
    int opened = 0;
    for (size_t cut = 0; cut < 100; ++cut)
    {
        const size_t length = bytes.size() * cut / 100 + cut % 3;
        const std::string path = Write(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)), "cut.webm");
        VP8VideoMedia media;
        if (!media.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr))
            continue;
        ++opened;
        int frames = 0;
        while (frames < 10 && media.DecodeNextFrameRGBA(image, nullptr))
            ++frames;
        EXPECT_LE(frames, 4) << length;
        media.SeekToTime(0.04, 0.0);
        dynamic_array<float> samples(MemLabelIdentifier::Video);
        media.ReadAudioSamples(0, samples);
    }
    EXPECT_GT(opened, 0);
}

// A stream that ends at damage (a cut, a block header the demuxer cannot read) or whose frames
// stop decoding is reported once as the playback error 2; an intact stream read past its end
// is not. Frames 0 to 39, a key frame every 5.
TEST_F(VP8Media, DecodeReportsADamagedStreamOnce)
{
    struct Case
    {
        const char* name;
        double keep;        // the part of the bytes kept
        int breakBlock;     // -1: none
        int zeroFramesFrom; // frames from here on have their bytes zeroed (-1: none)
        int frames;         // decoded before the error (-1: some, fewer than 40)
        int error;
        // The decode call (from 1) after which the error shows; 0: right after the last frame.
        int errorAfter;
        const char* logged;
    };
    const Case cases[] = {
        {"intact", 1.0, -1, -1, 40, 0, 0, nullptr},
        {"cut", 0.6, -1, -1, -1, 2, 0, "is damaged: its frames end after"},
        {"broken block", 1.0, 8, -1, 8, 2, 0, "is damaged: its frames end after 0.233 s"},
        {"undecodable frames", 1.0, -1, 4, 4, 2, 4 + VP8VideoMedia::kMaxFailedFrames, "frames in a row of the movie"},
    };
    for (const Case& c : cases)
    {
        WebMTestClip description;
        description.width = 32;
        description.height = 32;
        description.frames = 40;
        description.frameRate = 30.0;
        description.keyInterval = 5;
        WebMTestOutput output = WriteWebMTestClip(description);
        if (c.breakBlock >= 0)
            ASSERT_TRUE(BreakWebMTestBlock(output, c.breakBlock)) << c.name;
        for (int f = std::max(c.zeroFramesFrom, 0); c.zeroFramesFrom >= 0 && f < 40; ++f)
        {
            const std::vector<uint8_t>& packet = output.packets[size_t(f)];
            const auto at = std::search(output.bytes.begin(), output.bytes.end(), packet.begin(), packet.end());
            ASSERT_NE(output.bytes.end(), at) << c.name;
            std::fill(at, at + std::ptrdiff_t(packet.size()), uint8_t(0));
        }
        output.bytes.resize(size_t(double(output.bytes.size()) * c.keep));
        const std::string path = Write(output.bytes, "damaged.webm");
        LogCollector log(LogCollector::kQuietConsole);
        VP8VideoMedia media;
        ASSERT_TRUE(media.OpenRange(path.c_str(), 0, 0, VideoClipMedia::kReadMode, nullptr)) << c.name;
        Image image(32, 32, kTexFormatRGBA32);
        int decoded = 0, errorAt = 0;
        for (int call = 1; call <= 80; ++call)
        {
            decoded += media.DecodeNextFrameRGBA(image, nullptr) ? 1 : 0;
            if (errorAt == 0 && media.GetError() != 0)
                errorAt = call;
        }
        if (c.frames >= 0)
            EXPECT_EQ(c.frames, decoded) << c.name;
        else
            EXPECT_TRUE(decoded > 0 && decoded < 40) << c.name << " " << decoded;
        EXPECT_EQ(c.error, media.GetError()) << c.name;
        if (c.error != 0)
            EXPECT_EQ(c.errorAfter != 0 ? c.errorAfter : decoded + 1, errorAt) << c.name;
        EXPECT_EQ(c.logged != nullptr ? 1u : 0u, log.MessagesOf({LogTypeError}).size()) << c.name;
        if (c.logged != nullptr)
            EXPECT_EQ(1, log.Count(c.logged)) << c.name << " " << ::testing::PrintToString(log.Messages());
    }
}

// The clip playback opens its media on a background job and completes the open in its Update;
// without a media output (none is built yet) an opened movie still cannot play: status 2.
TEST_F(VP8Media, OpenThroughTheClipPlaybacksOpenJob)
{
    videotest::EnsureJobSystem();
    WebMTestOutput written = WriteWebMTestClip(WebMTestClip());
    const std::string path = Write(written.bytes, "sharedassets0.resource", 64);
    const int32_t live = VP8VideoMedia::GetLiveCount();
    {
        VideoClipPlayback playback(path.c_str(), "Assets/Intro.webm", 64, written.bytes.size(), 4, kVideoMediaFormatVP8, true, false, nullptr, nullptr, nullptr);
        EXPECT_EQ(0, playback.GetStatus());
        EXPECT_FALSE(playback.CanBeDestroyedNow());
        ASSERT_TRUE(videotest::WaitUntil([&] {
            playback.Update();
            return playback.CanBeDestroyedNow();
        }));
        // Converting planes needs the decode shader, which this binary has no content for.
        EXPECT_EQ(VideoMediaMemoryOutput::kErrorNoDecodeShader, playback.GetStatus());
        EXPECT_FALSE(playback.IsPrepared());
        EXPECT_EQ(64u, playback.GetWidth());
        EXPECT_EQ(48u, playback.GetHeight());
        EXPECT_EQ(50, playback.GetFrameCount());
    }
    EXPECT_EQ(live, VP8VideoMedia::GetLiveCount());

    // Destroyed or shut down while the open may still run: whoever lets go last frees the media.
    for (int round = 0; round < 20; ++round)
    {
        {
            VideoClipPlayback destroyed(path.c_str(), "Assets/Intro.webm", 64, written.bytes.size(), 4, kVideoMediaFormatVP8, true, false, nullptr, nullptr, nullptr);
            if (round % 2 != 0)
            {
                destroyed.AbortOpen();
                EXPECT_TRUE(destroyed.CanBeDestroyedNow());
                EXPECT_FALSE(destroyed.HasMedia());
            }
        }
        EXPECT_TRUE(videotest::WaitUntil([&] { return VP8VideoMedia::GetLiveCount() == live; })) << round;
    }

    // A file that is not a movie: its header error is logged and the status is 2.
    LogCollector log(LogCollector::kQuietConsole);
    const std::string zeros = Write(std::vector<uint8_t>(256, 0), "zeros.resource");
    VideoClipPlayback failed(zeros.c_str(), "Assets/Broken.webm", 0, 0, 4, kVideoMediaFormatVP8, true, false, nullptr, nullptr, nullptr);
    ASSERT_TRUE(videotest::WaitUntil([&] {
        failed.Update();
        return failed.CanBeDestroyedNow();
    }));
    EXPECT_EQ(VideoClipPlayback::kStatusFailed, failed.GetStatus());
    EXPECT_FALSE(failed.HasMedia());
    EXPECT_EQ(1, log.Count("mkvparser::EBMLHeader::Parse() failed"));
}
