// Pixel format conversion: the descriptors, the kernel table's direct and two-step pairs, the
// conversion rules on hand-computed pixels, float and half rounding, the shared-exponent
// format, the refusals and the vector kernels against their scalar kernels.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Math/RGB9E5.h"
#include "Runtime/Graphics/ImageBlitting.h"
#include "Runtime/Graphics/Tests/ImageTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// One row of width pixels converted with a mode-0 blit into a destination filled with 0xCD.
std::vector<uint8_t> ConvertedRow(TextureFormat from, std::vector<uint8_t> source, TextureFormat to, int32_t width = 1)
{
    std::vector<uint8_t> destination(size_t(width) * GetBytesPerPixel(to), 0xCD);
    BlitImage(imagetest::View(destination, width, 1, to), imagetest::View(source, width, 1, from), kImageBlitCopy);
    return destination;
}

float FloatFromBits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

const TextureFormat kConvertingFormats[] = {kTexFormatARGB32, kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRGB24, kTexFormatARGB1555,
    kTexFormatARGB4444, kTexFormatBGR24, kTexFormatABGR32, kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRGBA32, kTexFormatR8, kTexFormatRG16,
    kTexFormatR16, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat, kTexFormatARGBFloat, kTexFormatRHalf,
    kTexFormatRGHalf, kTexFormatRGBAHalf, kTexFormatRGB9E5Float};
} // namespace

TEST(PixelConversion, DescriptorsHoldTheChannelMasksInSevenWords)
{
    struct Row
    {
        TextureFormat format;
        uint32_t kind, bytes, alpha, red, green, blue;
    };
    const Row rows[] = {
        {kTexFormatAlpha8, 1, 1, 0xFF, 0, 0, 0},
        {kTexFormatARGB4444, 1, 2, 0xF000, 0x0F00, 0x00F0, 0x000F},
        {kTexFormatRGB24, 1, 3, 0, 0xFF, 0xFF00, 0xFF0000},
        {kTexFormatRGBA32, 1, 4, 0xFF000000, 0xFF, 0xFF00, 0xFF0000},
        {kTexFormatARGB32, 1, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
        {kTexFormatARGBFloat, 2, 16, 1, 2, 4, 8},
        {kTexFormatRGB565, 1, 2, 0, 0xF800, 0x07E0, 0x001F},
        {kTexFormatBGR24, 1, 3, 0, 0xFF0000, 0xFF00, 0xFF},
        {kTexFormatR16, 1, 2, 0, 0xFFFF, 0, 0},
        {kTexFormatRGBA4444, 1, 2, 0x000F, 0xF000, 0x0F00, 0x00F0},
        {kTexFormatBGRA32, 1, 4, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
        {kTexFormatRHalf, 4, 2, 0, 1, 0, 0},
        {kTexFormatRGHalf, 4, 4, 0, 1, 2, 0},
        {kTexFormatRGBAHalf, 4, 8, 8, 1, 2, 4},
        {kTexFormatRFloat, 2, 4, 0, 1, 0, 0},
        {kTexFormatRGFloat, 2, 8, 0, 1, 2, 0},
        {kTexFormatRGBAFloat, 2, 16, 8, 1, 2, 4},
        {kTexFormatYUY2, 0, 2, 0, 0, 0, 0},
        {kTexFormatRGB9E5Float, 0, 4, 0, 0x1FF, 0x3FE00, 0x7FC0000},
        {kTexFormatRGBFloat, 2, 12, 0, 1, 2, 4},
        {kTexFormatRG16, 1, 2, 0, 0xFF, 0xFF00, 0},
        {kTexFormatR8, 1, 1, 0, 0xFF, 0, 0},
        {kTexFormatABGR32, 1, 4, 0xFF, 0xFF000000, 0xFF0000, 0xFF00},
        {kTexFormatARGB1555, 1, 2, 0x8000, 0x7C00, 0x03E0, 0x001F},
        {kTexFormatDXT5, 1, 1, 0xFF, 0, 0, 0}, // any other format: Alpha8's
        {1234, 1, 1, 0xFF, 0, 0, 0},
    };
    for (const Row& row : rows)
    {
        const BlitFormatDescriptor& d = GetBlitFormatDescriptor(row.format);
        EXPECT_EQ(row.kind, d.kind) << row.format;
        EXPECT_EQ(row.bytes, d.bytesPerPixel) << row.format;
        EXPECT_EQ(row.alpha, d.alphaMask) << row.format;
        EXPECT_EQ(row.red, d.redMask) << row.format;
        EXPECT_EQ(row.green, d.greenMask) << row.format;
        EXPECT_EQ(row.blue, d.blueMask) << row.format;
    }
    // RGBA32 as words: kind 1, 4 bytes at bit 3, alpha, red and green widths at 13, 18 and 23;
    // blue's width, then the shifts at 10, 15, 20 and 25; a zero word; the masks.
    uint32_t words[7];
    memcpy(words, &GetBlitFormatDescriptor(kTexFormatRGBA32), sizeof(words));
    EXPECT_EQ(1u | (4u << 3) | (8u << 13) | (8u << 18) | (8u << 23), words[0]);
    EXPECT_EQ(8u | (24u << 10) | (0u << 15) | (8u << 20) | (16u << 25), words[1]);
    EXPECT_EQ(0u, words[2]);
    EXPECT_EQ(0xFF000000u, words[3]);
    EXPECT_EQ(0xFFu, words[4]);
}

TEST(PixelConversion, EveryPairConvertsDirectlyOrThroughARGB32OrRGBAFloat)
{
    for (TextureFormat from : kConvertingFormats)
        for (TextureFormat to : kConvertingFormats)
        {
            if (from != to)
            {
                EXPECT_TRUE(FindPixelConversion(from, to).IsValid()) << from << " -> " << to;
            }
        }

    struct Case
    {
        TextureFormat from, to;
        TextureFormat intermediate; // 0: a direct kernel
    };
    const Case cases[] = {
        {kTexFormatRGB24, kTexFormatRG16, kTexFormatARGB32},
        {kTexFormatR16, kTexFormatRFloat, kTexFormatARGB32},   // R16 is not float-like
        {kTexFormatRGB9E5Float, kTexFormatRHalf, kTexFormatRGBAFloat},
        {kTexFormatRGBA32, kTexFormatBGRA32, kTexFormatARGB32},
        {kTexFormatRHalf, kTexFormatRGBAHalf, 0},
        {kTexFormatR16, kTexFormatARGBFloat, 0},
        {kTexFormatARGBFloat, kTexFormatR16, 0},
        {kTexFormatRFloat, kTexFormatR8, 0},
        {kTexFormatRGB565, kTexFormatBGR24, 0},
        {kTexFormatRGBAFloat, kTexFormatRGB9E5Float, 0},
    };
    for (const Case& c : cases)
    {
        const PixelConversion conversion = FindPixelConversion(c.from, c.to);
        EXPECT_EQ(c.intermediate == 0, conversion.second == nullptr) << c.from << " -> " << c.to;
        EXPECT_EQ(c.intermediate, conversion.intermediate) << c.from << " -> " << c.to;
    }
    EXPECT_FALSE(FindPixelConversion(kTexFormatYUY2, kTexFormatRGBA32).IsValid());
    EXPECT_EQ(-1, GetBlitFormatIndex(kTexFormatYUY2));
    EXPECT_EQ(22, GetBlitFormatIndex(kTexFormatRGB9E5Float));
}

TEST(PixelConversion, IntegerPixelsFollowTheWideningAndNarrowingRules)
{
    struct Case
    {
        TextureFormat from;
        std::vector<uint8_t> source;
        TextureFormat to;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {kTexFormatARGB4444, {0x0F, 0xF0}, kTexFormatARGB32, {255, 0, 0, 255}},     // 0xF00F: A, R, G, B
        {kTexFormatRGB565, {0xFF, 0xFF}, kTexFormatRGB24, {255, 255, 255}},
        {kTexFormatRGB565, {0x21, 0x08}, kTexFormatRGB24, {8, 4, 8}},               // 0x0821: 1, 1, 1 widened
        {kTexFormatRGB24, {255, 255, 255}, kTexFormatRGB565, {0xFF, 0xFF}},
        {kTexFormatRGB24, {7, 3, 7}, kTexFormatRGB565, {0, 0}},                     // top bits only
        {kTexFormatARGB4444, {0x42, 0xF8}, kTexFormatRGB565, {0x24, 0x8A}},         // 8, 4, 2 -> 17, 17, 4
        {kTexFormatRGB565, {0xFF, 0xFF}, kTexFormatARGB4444, {0xFF, 0xFF}},         // alpha 15
        {kTexFormatRGB565, {0x21, 0x08}, kTexFormatARGB4444, {0x00, 0xF0}},
        {kTexFormatARGB1555, {0x00, 0xFC}, kTexFormatARGB32, {255, 255, 0, 0}},
        {kTexFormatARGB1555, {0x21, 0x04}, kTexFormatARGB32, {0, 8, 8, 8}},
        {kTexFormatRGBA32, {0xFF, 0x80, 0x08, 0x80}, kTexFormatARGB1555, {0x01, 0xFE}},
        {kTexFormatRGBA4444, {0x0F, 0xF8}, kTexFormatARGB32, {255, 255, 136, 0}},
        {kTexFormatAlpha8, {0x80}, kTexFormatARGB32, {0x80, 0, 0, 0}},
        {kTexFormatR8, {0x42}, kTexFormatARGB32, {255, 0x42, 255, 255}},
        {kTexFormatRG16, {0x42, 0x43}, kTexFormatRGBA32, {0x42, 0x43, 255, 255}},
        {kTexFormatARGB32, {1, 0x12, 2, 3}, kTexFormatR16, {0x12, 0x12}},           // red x 257
        {kTexFormatR16, {0x12, 0xAB}, kTexFormatARGB32, {255, 0xAB, 255, 255}},     // the high byte
        {kTexFormatBGRA32, {1, 2, 3, 4}, kTexFormatRGBA32, {3, 2, 1, 4}},
        {kTexFormatABGR32, {4, 1, 2, 3}, kTexFormatARGB32, {4, 3, 2, 1}},
        {kTexFormatRGB24, {10, 20, 30}, kTexFormatRG16, {10, 20}},                 // through ARGB32
        {kTexFormatARGB32, {9, 1, 2, 3}, kTexFormatAlpha8, {9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ConvertedRow(c.from, c.source, c.to)) << c.from << " -> " << c.to;
}

TEST(PixelConversion, FloatAndHalfPixelsFollowTheirRules)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 8-bit to float is x x 0.003921569; float to 8-bit 0 below 0, else min(v, 1) x 255 + 0.5.
    EXPECT_EQ(std::vector<float>{float(0xAB) * 0.003921569f}, imagetest::ValuesOf<float>(ConvertedRow(kTexFormatR16, {0x12, 0xAB}, kTexFormatRFloat)));
    EXPECT_EQ((std::vector<float>{0.0f, 51.0f * 0.003921569f}), imagetest::ValuesOf<float>(ConvertedRow(kTexFormatR8, {0, 51}, kTexFormatRFloat, 2)));
    EXPECT_EQ((std::vector<uint8_t>{128, 0, 255, 0}), ConvertedRow(kTexFormatRFloat, imagetest::BytesOf(std::vector<float>{0.5f, nan, inf, -inf}), kTexFormatR8, 4));
    EXPECT_EQ((std::vector<uint16_t>{0x3800, 0x3C00, 0x3C00, 0x3C00}), imagetest::ValuesOf<uint16_t>(ConvertedRow(kTexFormatRHalf, {0x00, 0x38}, kTexFormatRGBAHalf)));
    EXPECT_EQ((std::vector<float>{0.25f, 1.0f}), imagetest::ValuesOf<float>(ConvertedRow(kTexFormatRHalf, {0x00, 0x34}, kTexFormatRGFloat)));
    // 255 x 0.003921569 is just above 1 and rounds to 0x3C00; 128 x it is 0.50196, 0x3804.
    EXPECT_EQ((std::vector<uint16_t>{0x0000, 0x3804, 0x3C00, 0x3C00}),
        imagetest::ValuesOf<uint16_t>(ConvertedRow(kTexFormatARGB32, {255, 0, 128, 255}, kTexFormatRGBAHalf)));
    EXPECT_EQ((std::vector<uint8_t>{255, 64, 128, 0}), ConvertedRow(kTexFormatRGBAFloat, imagetest::BytesOf(std::vector<float>{0.25f, 0.5f, -1.0f, 7.0f}), kTexFormatARGB32));
    // R16 into ARGBFloat fills all four with v / 65535; ARGBFloat into R16 takes the first
    // component (alpha) x 65535, truncated and not clamped (wrapped into 16 bits).
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}), imagetest::ValuesOf<float>(ConvertedRow(kTexFormatR16, {0xFF, 0xFF}, kTexFormatARGBFloat)));
    EXPECT_EQ(std::vector<float>(4, 32768.0f / 65535.0f), imagetest::ValuesOf<float>(ConvertedRow(kTexFormatR16, {0x00, 0x80}, kTexFormatARGBFloat)));
    EXPECT_EQ((std::vector<uint16_t>{32767, 32766, 0x8001, 0}),
        imagetest::ValuesOf<uint16_t>(ConvertedRow(kTexFormatARGBFloat, imagetest::BytesOf(std::vector<float>{0.5f, 9, 9, 9, 1.5f, 9, 9, 9, -0.5f, 9, 9, 9, nan, 9, 9, 9}),
            kTexFormatR16, 4)));
}

TEST(PixelConversion, RFloatRowsOfAnyLengthGiveTheSameRedChannel)
{
    // -0.5, 0.5, 2.0 give red 0, 128, 255; rows of 1 to 37 cross the vector kernel's groups and
    // the pixels it leaves to the scalar one.
    const float values[] = {-0.5f, 0.5f, 2.0f};
    const uint8_t reds[] = {0, 128, 255};
    for (int32_t width = 1; width <= 37; ++width)
    {
        std::vector<float> row(static_cast<size_t>(width));
        std::vector<uint8_t> expected;
        for (int32_t i = 0; i < width; ++i)
        {
            row[i] = values[i % 3];
            expected.insert(expected.end(), {255, reds[i % 3], 255, 255});
        }
        EXPECT_EQ(expected, ConvertedRow(kTexFormatRFloat, imagetest::BytesOf(row), kTexFormatARGB32, width)) << width;
    }
}

TEST(PixelConversion, FloatToHalfRoundsTiesAwayFromZero)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},                          // overflows to infinity
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},      // a tie: away from zero (even would give 0x3C00)
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0001},             // a tie with the smallest subnormal
        {0.99f * std::ldexp(1.0f, -25), 0x0000},     // below 2^-25: flushed
        {FloatFromBits(0xFF800001), 0xFD00},              // a negative NaN stays one, bit 8 set
        {FloatFromBits(0xFFC00000), 0xFF00},              // its top ten mantissa bits kept
    };
    std::vector<float> row;
    std::vector<uint16_t> expected;
    for (const Case& c : cases)
    {
        row.push_back(c.value);
        expected.push_back(c.half);
    }
    EXPECT_EQ(expected, imagetest::ValuesOf<uint16_t>(ConvertedRow(kTexFormatRFloat, imagetest::BytesOf(row), kTexFormatRHalf, int32_t(row.size()))));
}

TEST(PixelConversion, HalfToFloatAndBackIsTheIdentityForEveryNumber)
{
    std::vector<uint16_t> all(65536);
    for (uint32_t h = 0; h < 65536; ++h)
        all[h] = uint16_t(h);
    const std::vector<uint8_t> floats = ConvertedRow(kTexFormatRHalf, imagetest::BytesOf(all), kTexFormatRFloat, 65536);
    const std::vector<float> values = imagetest::ValuesOf<float>(floats);
    EXPECT_EQ(std::ldexp(1.0f, -24), values[0x0001]);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), values[0x7C00]);
    EXPECT_TRUE(std::signbit(values[0x8000]));
    const std::vector<uint16_t> back = imagetest::ValuesOf<uint16_t>(ConvertedRow(kTexFormatRFloat, floats, kTexFormatRHalf, 65536));
    for (uint32_t h = 0; h < 65536; ++h)
    {
        const bool nan = (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0;
        if (nan)
        {
            ASSERT_TRUE(std::isnan(values[h])) << std::hex << h;
        }
        else
        {
            ASSERT_EQ(h, back[h]) << std::hex << h;
        }
    }
}

TEST(PixelConversion, SharedExponentValuesFollowTheExtensionEquations)
{
    // Mantissas in bits 0-8, 9-17, 18-26; the exponent field (exponent + 16) in bits 27-31;
    // scale 2^(exponent - 8).
    auto word = [](uint32_t r, uint32_t g, uint32_t b, uint32_t field) { return r | (g << 9) | (b << 18) | (field << 27); };
    // 1: floor(log2) 0, scale 2^-8, mantissa 256. 0.5: -1, 2^-9, 256. 70000 clamps to 65408:
    // 15, 2^7, 511. 0.9995: -1 would round to 512, so the exponent is raised: 0, mantissa 256.
    EXPECT_EQ(word(256, 256, 256, 16), EncodeRGB9E5(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(word(256, 0, 0, 15), EncodeRGB9E5(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(word(511, 0, 0, 31), EncodeRGB9E5(70000.0f, 0.0f, 0.0f));
    EXPECT_EQ(word(256, 0, 0, 16), EncodeRGB9E5(0.9995f, 0.0f, 0.0f));
    EXPECT_EQ(word(256, 128, 64, 16), EncodeRGB9E5(1.0f, 0.5f, 0.25f));
    EXPECT_EQ(0u, EncodeRGB9E5(std::numeric_limits<float>::quiet_NaN(), -1.0f, 0.0f)) << "exponent -16 with nothing to hold";
    const ColorRGBAf one = DecodeRGB9E5(word(256, 256, 256, 16));
    EXPECT_EQ(1.0f, one.r);
    EXPECT_EQ(1.0f, one.a);
    EXPECT_EQ(65408.0f, DecodeRGB9E5(word(511, 0, 0, 31)).r);

    // Through the converters: RGBAFloat and ARGB32 (divided by 255) in, RGBAFloat (alpha 1) and
    // ARGB32 out.
    EXPECT_EQ(std::vector<uint32_t>{word(256, 128, 64, 16)},
        imagetest::ValuesOf<uint32_t>(ConvertedRow(kTexFormatRGBAFloat, imagetest::BytesOf(std::vector<float>{1.0f, 0.5f, 0.25f, 7.0f}), kTexFormatRGB9E5Float)));
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}),
        imagetest::ValuesOf<float>(ConvertedRow(kTexFormatRGB9E5Float, imagetest::BytesOf(std::vector<uint32_t>{word(256, 128, 64, 16)}), kTexFormatRGBAFloat)));
    EXPECT_EQ(std::vector<uint32_t>{word(256, 0, 51, 16)}, imagetest::ValuesOf<uint32_t>(ConvertedRow(kTexFormatARGB32, {9, 255, 0, 51}, kTexFormatRGB9E5Float)));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 128, 64}), ConvertedRow(kTexFormatRGB9E5Float, imagetest::BytesOf(std::vector<uint32_t>{word(256, 128, 64, 16)}), kTexFormatARGB32));
}

TEST(PixelConversion, MissingConversionsAreLoggedAndWriteNothing)
{
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(std::vector<uint8_t>(8, 0xCD), ConvertedRow(kTexFormatYUY2, {1, 2, 3, 4}, kTexFormatRGBA32, 2));
    EXPECT_EQ(std::vector<std::string>{"Remapping between formats 21 -> 4 is not supported"}, log.MessagesOf({LogTypeError}));
}

TEST(PixelConversion, CopiesBetweenDifferentSizesTakeTheOverlappingTopLeftRegion)
{
    // 3 x 3 source pixels numbered 1 to 9 into 2 x 4: rows 0 to 2, columns 0 and 1.
    std::vector<uint32_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<uint8_t> sourceBytes = imagetest::BytesOf(source);
    std::vector<uint8_t> destination(2 * 4 * 4, 0xCD);
    BlitImage(imagetest::View(destination, 2, 4, kTexFormatRGBA32), imagetest::View(sourceBytes, 3, 3, kTexFormatRGBA32), kImageBlitCopy);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4, 5, 7, 8, 0xCDCDCDCD, 0xCDCDCDCD}), imagetest::ValuesOf<uint32_t>(destination));

    // The same through a conversion, the destination now the larger one.
    std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> converted(3 * 2 * 4, 0xCD);
    BlitImage(imagetest::View(converted, 3, 2, kTexFormatRGBA32), imagetest::View(rgb, 2, 1, kTexFormatRGB24), kImageBlitCopy);
    std::vector<uint8_t> expected(3 * 2 * 4, 0xCD);
    const uint8_t written[] = {1, 2, 3, 255, 4, 5, 6, 255};
    std::copy(std::begin(written), std::end(written), expected.begin());
    EXPECT_EQ(expected, converted);
}

TEST(PixelConversion, ClearWithColorWritesTheMaskedChannelsAtTheirWidths)
{
    // RGBA4444: red at 12, green at 8, blue at 4, alpha at 0; alphas 0x3 and 0xC kept.
    std::vector<uint16_t> pixels = {0x1233, 0x456C};
    std::vector<uint8_t> bytes = imagetest::BytesOf(pixels);
    ClearImageWithColor(imagetest::View(bytes, 2, 1, kTexFormatRGBA4444), ColorRGBA32(255, 128, 0, 255), 1);
    EXPECT_EQ((std::vector<uint16_t>{0xF803, 0xF80C}), imagetest::ValuesOf<uint16_t>(bytes));

    std::vector<uint8_t> wide = {0x11, 0x22};
    ClearImageWithColor(imagetest::View(wide, 1, 1, kTexFormatR16), ColorRGBA32(0xAB, 0, 0, 0), 3);
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0xAB}), wide) << "the byte in the top 8 bits of a wider channel";

    std::vector<uint8_t> alphaOnly = {0x21, 0x04, 0x21, 0x84};
    ClearImageWithColor(imagetest::View(alphaOnly, 2, 1, kTexFormatARGB1555), ColorRGBA32(0, 0, 0, 0x80), 2);
    EXPECT_EQ((std::vector<uint8_t>{0x21, 0x84, 0x21, 0x84}), alphaOnly);
    std::vector<uint8_t> rgb = {1, 2, 3};
    ClearImageWithColor(imagetest::View(rgb, 1, 1, kTexFormatRGB24), ColorRGBA32(9, 9, 9, 9), 2);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), rgb) << "no alpha channel to write";

    LogCollector log(LogCollector::kQuietConsole);
    std::vector<uint8_t> half = {0x00, 0x3C};
    ClearImageWithColor(imagetest::View(half, 1, 1, kTexFormatRHalf), ColorRGBA32(0, 0, 0, 0), 3);
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x3C}), half);
    EXPECT_EQ(std::vector<std::string>{"Clearing float images not supported in player"}, log.MessagesOf({LogTypeError}));
}

TEST(PixelConversion, VectorKernelsGiveTheBytesOfTheirScalarKernels)
{
    int kernels = 0;
    for (TextureFormat from : kConvertingFormats)
        for (TextureFormat to : kConvertingFormats)
        {
            const ConversionKernel* kernel = GetConversionKernel(from, to);
            if (kernel == nullptr || kernel->vector == nullptr)
                continue;
            ++kernels;
            const uint32_t sourceBytes = GetBytesPerPixel(from), destinationBytes = GetBytesPerPixel(to);
            for (uint32_t seed = 1; seed <= 64; ++seed)
            {
                // Random bytes: the float sources get NaNs, infinities and subnormals too.
                imagetest::Noise noise(seed);
                const uint32_t count = 1 + noise.Next() % 100;
                const std::vector<uint8_t> source = noise.Bytes(count * sourceBytes);
                std::vector<uint8_t> scalar(count * destinationBytes + 32, 0xCD), split(scalar);
                BlitRowContext context{};
                context.source = source.data();
                context.sourceBytesPerPixel = uint8_t(sourceBytes);
                context.destinationBytesPerPixel = uint8_t(destinationBytes);
                context.count = count;
                context.destination = scalar.data();
                kernel->scalar(context);
                context.destination = split.data();
                RunConversionKernel(*kernel, context);
                ASSERT_EQ(scalar, split) << from << " -> " << to << " seed " << seed << " count " << count;
            }
        }
    EXPECT_EQ(25, kernels);
}
