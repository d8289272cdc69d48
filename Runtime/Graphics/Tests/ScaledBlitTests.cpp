// Scaled and offset blits: point and bilinear sampling in 16.16 fixed point, the working format
// and its conversions, the float bilinear blitter, offset blits and the resample mode's format
// choice.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Graphics/ImageBlitting.h"
#include "Runtime/Graphics/Tests/ImageTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
std::vector<uint8_t> BlitToNew(TextureFormat from, std::vector<uint8_t> source, int32_t width, int32_t height, TextureFormat to, int32_t toWidth,
    int32_t toHeight, ImageBlitMode mode)
{
    std::vector<uint8_t> destination(size_t(toWidth) * toHeight * GetBytesPerPixel(to), 0xCD);
    BlitImage(imagetest::View(destination, toWidth, toHeight, to), imagetest::View(source, width, height, from), mode);
    return destination;
}
} // namespace

TEST(ScaledBlit, PointAndBilinearRowsSampleWhereTheStepsPlaceThem)
{
    // Alpha8 rows: point 4 -> 2 at 1.0 and 3.0; bilinear 2 -> 3 maps the ends onto the ends;
    // bilinear 4 -> 2 centres each pixel on its two source pixels. Means truncate.
    EXPECT_EQ((std::vector<uint8_t>{20, 40}), BlitToNew(kTexFormatAlpha8, {10, 20, 30, 40}, 4, 1, kTexFormatAlpha8, 2, 1, kImageBlitPoint));
    EXPECT_EQ((std::vector<uint8_t>{10, 15, 21}), BlitToNew(kTexFormatAlpha8, {10, 21}, 2, 1, kTexFormatAlpha8, 3, 1, kImageBlitBilinear));
    EXPECT_EQ((std::vector<uint8_t>{15, 35}), BlitToNew(kTexFormatAlpha8, {10, 21, 30, 41}, 4, 1, kTexFormatAlpha8, 2, 1, kImageBlitBilinear));
    // 5 -> 2 steps 2.5 from 0.75: (0 x 64 + 40 x 192) >> 8 and (120 x 192 + 160 x 64) >> 8.
    EXPECT_EQ((std::vector<uint8_t>{30, 130}), BlitToNew(kTexFormatR8, {0, 40, 80, 120, 160}, 5, 1, kTexFormatR8, 2, 1, kImageBlitBilinear));
    // Vertically too, as two truncating means: (0, 1) -> 0 and (1, 2) -> 1, then (0, 1) -> 0
    // where the exact mean of the four is 1.
    EXPECT_EQ((std::vector<uint8_t>{0}), BlitToNew(kTexFormatAlpha8, {0, 1, 1, 2}, 2, 2, kTexFormatAlpha8, 1, 1, kImageBlitBilinear));
    // Point 2 -> 4 repeats each pixel; rows likewise.
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}),
        BlitToNew(kTexFormatR8, {1, 2, 3, 4}, 2, 2, kTexFormatR8, 4, 4, kImageBlitPoint));
}

TEST(ScaledBlit, PackedFormatsInterpolateAtTheirStoredWidths)
{
    // RGB565 red 0 and 31, green 0 and 63: 5-bit fractions, so the mean is (0 x 16 + 31 x 16) >>
    // 5 = 15 and 31 for green; blue stays 0.
    const std::vector<uint16_t> row = {0x0000, 0xFFE0};
    EXPECT_EQ((std::vector<uint16_t>{uint16_t((15 << 11) | (31 << 5))}),
        imagetest::ValuesOf<uint16_t>(BlitToNew(kTexFormatRGB565, imagetest::BytesOf(row), 2, 1, kTexFormatRGB565, 1, 1, kImageBlitBilinear)));
    // R16 with 16-bit fractions: (1000 + 3001) >> 1.
    EXPECT_EQ((std::vector<uint16_t>{2000}), imagetest::ValuesOf<uint16_t>(BlitToNew(kTexFormatR16, imagetest::BytesOf(std::vector<uint16_t>{1000, 3001}), 2, 1, kTexFormatR16, 1,
                                                  1, kImageBlitBilinear)));
}

TEST(ScaledBlit, TheWorkingFormatDecidesWhereRowsAreScaled)
{
    std::vector<uint8_t> bytes(64);
    struct Case
    {
        TextureFormat from;
        int32_t width;
        TextureFormat to;
        int32_t toWidth;
        ImageBlitMode mode;
        TextureFormat working;
    };
    const Case cases[] = {
        {kTexFormatRGB24, 4, kTexFormatRGBA32, 2, kImageBlitBilinear, kTexFormatRGBA32},
        {kTexFormatRGB565, 4, kTexFormatRGB24, 2, kImageBlitBilinear, kTexFormatRGB24},
        {kTexFormatARGB1555, 4, kTexFormatARGB1555, 2, kImageBlitBilinear, kTexFormatARGB32}, // no bilinear scaler of its own
        {kTexFormatR16, 4, kTexFormatR16, 2, kImageBlitBilinear, kTexFormatR16},
        {kTexFormatR8, 4, kTexFormatR16, 2, kImageBlitBilinear, kTexFormatARGB32},            // neither in the list
        {kTexFormatRGB24, 4, kTexFormatRGBA32, 2, kImageBlitPoint, kTexFormatRGB24},          // narrower: the source's
        {kTexFormatRGB24, 2, kTexFormatRGBA32, 4, kImageBlitPoint, kTexFormatRGBA32},
        {kTexFormatARGB1555, 4, kTexFormatRGB24, 2, kImageBlitPoint, kTexFormatARGB1555},     // point scalers take any 2 bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.working, GetScaledBlitWorkingFormat(imagetest::View(bytes, c.width, 1, c.from), imagetest::View(bytes, c.toWidth, 1, c.to), c.mode))
            << c.from << " -> " << c.to << " mode " << c.mode;

    // RGB565 red 0 and 1 scaled in RGB24: widened to 0 and 8 first, mean 4 (in RGB565 the mean
    // would be 0).
    EXPECT_EQ((std::vector<uint8_t>{4, 0, 0}), BlitToNew(kTexFormatRGB565, imagetest::BytesOf(std::vector<uint16_t>{0x0000, 0x0800}), 2, 1, kTexFormatRGB24, 1, 1,
                                           kImageBlitBilinear));
}

TEST(ScaledBlit, ConvertedSourceRowsAreConvertedOncePerBlit)
{
    // ARGB1555 both sides, scaled in ARGB32: alpha 1 and 0 give 127, which keeps no alpha bit;
    // red 31 and 1 widen to 255 and 8, mean 131, narrowed to 16.
    std::vector<uint16_t> source(16);
    for (int i = 0; i < 16; ++i)
        source[i] = (i % 2 == 0) ? uint16_t(0x8000 | (31 << 10)) : uint16_t(1 << 10);
    const uint64_t before = GetScaledBlitSourceRowConversions();
    const std::vector<uint16_t> halved = imagetest::ValuesOf<uint16_t>(BlitToNew(kTexFormatARGB1555, imagetest::BytesOf(source), 4, 4, kTexFormatARGB1555, 2, 2, kImageBlitBilinear));
    EXPECT_EQ(4u, GetScaledBlitSourceRowConversions() - before) << "four source rows, each once";
    EXPECT_EQ(std::vector<uint16_t>(4, uint16_t(16 << 10)), halved);

    // Growing 2 rows to 7 reads each source row many times, converts it once.
    const uint64_t grown = GetScaledBlitSourceRowConversions();
    BlitToNew(kTexFormatARGB1555, imagetest::BytesOf(std::vector<uint16_t>(4, 0x8000)), 2, 2, kTexFormatARGB1555, 3, 7, kImageBlitBilinear);
    EXPECT_EQ(2u, GetScaledBlitSourceRowConversions() - grown);
}

TEST(ScaledBlit, FloatLikeFormatsScaleBilinearlyAndOnlyBetweenEqualFormats)
{
    // RGBAFloat 2 x 2 -> 1 x 1 is the exact mean; mode 1 is bilinear too.
    const std::vector<float> quad = {0.0f, 1.0f, 2.0f, 3.0f, 1.0f, 1.0f, 2.0f, 3.0f, 0.5f, 1.0f, 2.0f, 3.0f, 0.5f, 1.0f, 2.0f, 3.0f};
    for (ImageBlitMode mode : {kImageBlitPoint, kImageBlitBilinear})
        EXPECT_EQ((std::vector<float>{0.5f, 1.0f, 2.0f, 3.0f}),
            imagetest::ValuesOf<float>(BlitToNew(kTexFormatRGBAFloat, imagetest::BytesOf(quad), 2, 2, kTexFormatRGBAFloat, 1, 1, mode)));
    // Halves through floats: 1.0 and 2.0 give 1.5 (0x3E00).
    EXPECT_EQ((std::vector<uint16_t>{0x3E00}), imagetest::ValuesOf<uint16_t>(BlitToNew(kTexFormatRHalf, imagetest::BytesOf(std::vector<uint16_t>{0x3C00, 0x4000}), 2, 1,
                                                      kTexFormatRHalf, 1, 1, kImageBlitBilinear)));
    // Only the destination float-like: converted first, scaled in its format.
    EXPECT_EQ((std::vector<float>{0.5f * (10.0f * 0.003921569f) + 0.5f * (30.0f * 0.003921569f)}),
        imagetest::ValuesOf<float>(BlitToNew(kTexFormatR8, {10, 30}, 2, 1, kTexFormatRFloat, 1, 1, kImageBlitBilinear)));
    // Only the source: scaled in its format, then converted.
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 255, 255}),
        BlitToNew(kTexFormatRFloat, imagetest::BytesOf(std::vector<float>{0.25f, 0.75f}), 2, 1, kTexFormatARGB32, 1, 1, kImageBlitPoint));

    LogCollector log(LogCollector::kQuietConsole);
    for (ImageBlitMode mode : {kImageBlitPoint, kImageBlitBilinear})
        EXPECT_EQ(std::vector<uint8_t>(4, 0xCD), BlitToNew(kTexFormatRHalf, {0, 0x3C, 0, 0x3C}, 2, 1, kTexFormatRFloat, 1, 1, mode));
    EXPECT_EQ(std::vector<std::string>(2, "Bilinear floating-point blitter is not supported for different pixel formats"),
        log.MessagesOf({LogTypeError}));
}

TEST(ScaledBlit, OffsetBlitsWriteOnlyTheVisiblePart)
{
    // 4 x 4 source pixels numbered 1 to 16 (row by row) into an 8 x 8 destination.
    std::vector<uint32_t> source(16);
    for (uint32_t i = 0; i < 16; ++i)
        source[i] = i + 1;
    std::vector<uint8_t> sourceBytes = imagetest::BytesOf(source);
    std::vector<uint8_t> destination(8 * 8 * 4, 0);
    BlitImageAt(imagetest::View(destination, 8, 8, kTexFormatRGBA32), -2, -2, imagetest::View(sourceBytes, 4, 4, kTexFormatRGBA32));
    std::vector<uint32_t> expected(64, 0);
    expected[0] = 11, expected[1] = 12, expected[8] = 15, expected[9] = 16;
    EXPECT_EQ(expected, imagetest::ValuesOf<uint32_t>(destination));

    BlitImageAt(imagetest::View(destination, 8, 8, kTexFormatRGBA32), 8, 0, imagetest::View(sourceBytes, 4, 4, kTexFormatRGBA32));
    BlitImageAt(imagetest::View(destination, 8, 8, kTexFormatRGBA32), 0, 0x7FFFFFF0, imagetest::View(sourceBytes, 4, 4, kTexFormatRGBA32));
    EXPECT_EQ(expected, imagetest::ValuesOf<uint32_t>(destination)) << "outside: nothing";

    // With a conversion, clipped on the right and bottom edges.
    std::vector<uint8_t> rgb(4 * 4 * 3, 7);
    std::vector<uint8_t> small(3 * 3 * 4, 0);
    BlitImageAt(imagetest::View(small, 3, 3, kTexFormatRGBA32), 2, 1, imagetest::View(rgb, 4, 4, kTexFormatRGB24));
    std::vector<uint32_t> converted(9, 0);
    converted[5] = converted[8] = 0xFF070707;
    EXPECT_EQ(converted, imagetest::ValuesOf<uint32_t>(small));
}

TEST(ScaledBlit, ResamplingWorksInAFormatBothSidesConvertTo)
{
    struct Case
    {
        TextureFormat from, to, working;
    };
    const Case cases[] = {
        {kTexFormatRGBA4444, kTexFormatRGB565, kTexFormatRGBA32},
        {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatRGB24},     // the source comes first in the list
        {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatRGBA32},
        {kTexFormatRGBAHalf, kTexFormatRGB24, 0},                 // RGB24 would drop the source's alpha
        {kTexFormatRGB565, kTexFormatRGBA32, kTexFormatRGBA32},   // the destination keeps every channel
        {kTexFormatRHalf, kTexFormatRGHalf, 0},
        {kTexFormatARGB4444, kTexFormatRGB565, kTexFormatARGB32},
        {kTexFormatRGB565, kTexFormatRGHalf, kTexFormatRGB24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.working, GetResampleWorkingFormat(c.from, c.to)) << c.from << " -> " << c.to;

    // A flat RGBA4444 image (15, 8, 0, 15) resampled as RGBA32 (255, 136, 0, 255) into RGB565:
    // red 31, green 136 >> 2 = 34, blue 0 everywhere.
    const std::vector<uint16_t> flat(6 * 4, 0xF80F);
    EXPECT_EQ(std::vector<uint16_t>(3 * 5, uint16_t((31 << 11) | (34 << 5))),
        imagetest::ValuesOf<uint16_t>(BlitToNew(kTexFormatRGBA4444, imagetest::BytesOf(flat), 6, 4, kTexFormatRGB565, 3, 5, kImageBlitResample)));
    // No working format: nothing written.
    EXPECT_EQ(std::vector<uint8_t>(4 * 3 * 4, 0xCD), BlitToNew(kTexFormatRHalf, std::vector<uint8_t>(2 * 2 * 2, 0), 2, 2, kTexFormatRGHalf, 4, 3, kImageBlitResample));
    // Equal sizes copy; modes above 3 do nothing.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255}), BlitToNew(kTexFormatRGB24, {1, 2, 3}, 1, 1, kTexFormatRGBA32, 1, 1, kImageBlitResample));
    EXPECT_EQ(std::vector<uint8_t>(4, 0xCD), BlitToNew(kTexFormatRGB24, {1, 2, 3}, 1, 1, kTexFormatRGBA32, 1, 1, ImageBlitMode(4)));
}
