// Resampling against stb_image_resize called here directly (a copy of the library of this file's
// own) with the arguments the engine must pass: channels, alpha index and type per format,
// alpha not weighted, clamped edges, the filter of each axis.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureHelpers.h"
#include "Runtime/Graphics/Tests/ImageTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace
{
struct Case
{
    TextureFormat format;
    stbir_datatype type;
    int channels;
    int alpha;
    bool floatFilter; // the box filter on a shrinking axis instead of Mitchell
};

// Pixels whose bytes are noise; float formats get values in [0, 4).
std::vector<uint8_t> Pixels(TextureFormat format, int32_t width, int32_t height, uint32_t seed)
{
    imagetest::Noise noise(seed);
    const size_t bytes = size_t(width) * height * GetBytesPerPixel(format);
    if (format != kTexFormatRGBAFloat && format != kTexFormatRGBFloat && format != kTexFormatARGBFloat)
        return noise.Bytes(bytes);
    std::vector<float> values(bytes / 4);
    for (float& v : values)
        v = float(noise.Next() % 4096) / 1024.0f;
    return imagetest::BytesOf(values);
}

// What stb gives for the case, in a destination filled with zeros.
std::vector<uint8_t> Reference(const Case& c, const std::vector<uint8_t>& source, int32_t width, int32_t height, int32_t toWidth, int32_t toHeight,
    stbir_colorspace space = STBIR_COLORSPACE_LINEAR)
{
    const int32_t bytes = GetBytesPerPixel(c.format);
    std::vector<uint8_t> destination(size_t(toWidth) * toHeight * bytes, 0);
    auto filter = [&](int32_t from, int32_t to) { return to < from ? (c.floatFilter ? STBIR_FILTER_BOX : STBIR_FILTER_MITCHELL) : STBIR_FILTER_CUBICBSPLINE; };
    EXPECT_EQ(1, stbir_resize(source.data(), width, height, width * bytes, destination.data(), toWidth, toHeight, toWidth * bytes, c.type, c.channels,
                     c.alpha, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filter(width, toWidth), filter(height, toHeight), space,
                     nullptr));
    return destination;
}
} // namespace

TEST(ResampleImage, MatchesStbWithTheFormatsArguments)
{
    const Case cases[] = {
        {kTexFormatRGB24, STBIR_TYPE_UINT8, 3, -1, false},
        {kTexFormatARGB32, STBIR_TYPE_UINT8, 4, 0, false},
        {kTexFormatRGBA32, STBIR_TYPE_UINT8, 4, 3, false},
        {kTexFormatR16, STBIR_TYPE_UINT16, 1, -1, false},
        {kTexFormatRGBAFloat, STBIR_TYPE_FLOAT, 4, 3, true},
        {kTexFormatARGBFloat, STBIR_TYPE_FLOAT, 4, 0, true},
        {kTexFormatAlpha8, STBIR_TYPE_UINT8, 1, 0, false}, // its one channel is the alpha
    };
    for (const Case& c : cases)
    {
        // 64 x 32 -> 32 x 48: Mitchell (or box) across, the cubic B-spline down.
        const std::vector<uint8_t> source = Pixels(c.format, 64, 32, uint32_t(c.format));
        std::vector<uint8_t> sourceCopy = source;
        std::vector<uint8_t> destination(size_t(32) * 48 * GetBytesPerPixel(c.format), 0xCD);
        ASSERT_TRUE(ResampleImageStb(imagetest::View(sourceCopy, 64, 32, c.format), imagetest::View(destination, 32, 48, c.format), false)) << c.format;
        EXPECT_EQ(Reference(c, source, 64, 32, 32, 48), destination) << c.format << ": every byte written, as stb writes it";
    }
    EXPECT_EQ(3, GetResampleFilter(kTexFormatRGB24, 32, 48));
    EXPECT_EQ(5, GetResampleFilter(kTexFormatRGB24, 64, 32));
    EXPECT_EQ(1, GetResampleFilter(kTexFormatRHalf, 64, 32));
    EXPECT_EQ(3, GetResampleFilter(kTexFormatRGBAFloat, 8, 8));
}

TEST(ResampleImage, BlitImageResamplesAndTheSRGBFlagDecodesFirst)
{
    const Case rgba = {kTexFormatRGBA32, STBIR_TYPE_UINT8, 4, 3, false};
    std::vector<uint8_t> source = Pixels(kTexFormatRGBA32, 20, 12, 7);
    const std::vector<uint8_t> original = source;
    std::vector<uint8_t> destination(size_t(9) * 30 * 4, 0xCD);
    BlitImage(imagetest::View(destination, 9, 30, kTexFormatRGBA32), imagetest::View(source, 20, 12, kTexFormatRGBA32), kImageBlitResample);
    EXPECT_EQ(Reference(rgba, original, 20, 12, 9, 30), destination);

    ASSERT_TRUE(ResampleImageStb(imagetest::View(source, 20, 12, kTexFormatRGBA32), imagetest::View(destination, 9, 30, kTexFormatRGBA32), true));
    EXPECT_EQ(Reference(rgba, original, 20, 12, 9, 30, STBIR_COLORSPACE_SRGB), destination);
}

TEST(ResampleImage, RefusesFormatsItDoesNotResample)
{
    std::vector<uint8_t> half(4 * 4 * 2, 0), other(2 * 2 * 2, 0xCD), rgb(4 * 4 * 3, 0);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(ResampleImageStb(imagetest::View(half, 4, 4, kTexFormatRHalf), imagetest::View(other, 2, 2, kTexFormatRHalf), false));
    EXPECT_EQ(std::vector<std::string>{"Images of format 15 cannot be resampled"}, log.MessagesOf({LogTypeError}));
    EXPECT_FALSE(ResampleImageStb(imagetest::View(rgb, 4, 4, kTexFormatRGB24), imagetest::View(other, 2, 2, kTexFormatRGB565), false)) << "formats differ";
    EXPECT_EQ(std::vector<uint8_t>(8, 0xCD), other);
}
