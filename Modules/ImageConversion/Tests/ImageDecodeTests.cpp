// PNG and JPEG into textures: PNG files laid out chunk by chunk (or written by libpng for the
// interlaced form), JPEG files written by libjpeg-turbo and read back by stb_image, the damaged
// and unknown data that leave the placeholder, and how the loader keeps or re-initialises the
// texture.
#include <png.h>
#include <cmath>
#include <cstdio>
#include "Modules/ImageConversion/ImageDecoder.h"
#include "Modules/ImageConversion/ImageLoading.h"
#include "Modules/ImageConversion/Tests/ImageConversionTestSupport.h"
#include "Modules/ImageConversion/Tests/JpegTestFiles.h"
#include "Runtime/Graphics/Texture2D.h"

using imagetest::Bytes;
using imagetest::HandLaidPng;
using imagetest::PngChunk;
using imagetest::TextureRow;
using imagetest::WriteJpeg;

namespace
{
class PngDecode : public imagetest::ImageTest
{
};
class JpegDecode : public imagetest::ImageTest
{
};
class LoadImageIntoTexture : public imagetest::ImageTest
{
};

// The placeholder as the rows read, memory row 0 first.
const char* const kPlaceholderRows[8] = {"WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW", "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW"};

void ExpectPlaceholder(Texture2D& texture)
{
    ASSERT_EQ(kTexFormatRGB24, texture.GetTextureFormat());
    ASSERT_EQ(8, texture.GetDataWidth());
    ASSERT_EQ(8, texture.GetDataHeight());
    for (int32_t row = 0; row < 8; ++row)
    {
        const Bytes bytes = TextureRow(texture, row);
        for (int32_t x = 0; x < 8; ++x)
        {
            const bool red = kPlaceholderRows[row][x] == 'R';
            EXPECT_EQ((Bytes{255, uint8_t(red ? 0 : 255), uint8_t(red ? 0 : 255)}), Bytes(bytes.begin() + x * 3, bytes.begin() + x * 3 + 3))
                << "row " << row << " pixel " << x;
        }
    }
}

// 3 x 2 RGB, top row first: red, green, blue / white, black, grey.
const uint8_t kRgbPixels[2][9] = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 255, 0, 0, 0, 128, 128, 128}};

Bytes RgbRows()
{
    Bytes rows;
    for (const auto& row : kRgbPixels)
    {
        rows.push_back(0);
        rows.insert(rows.end(), row, row + 9);
    }
    return rows;
}

Bytes RgbPng()
{
    return HandLaidPng(3, 2, 8, 2, RgbRows());
}

// The ARGB bytes a texture loaded from the picture holds in memory row `row` (bottom first).
Bytes ArgbOfRgb(int32_t row)
{
    Bytes bytes;
    for (int x = 0; x < 3; ++x)
        bytes.insert(bytes.end(), {255, kRgbPixels[1 - row][x * 3], kRgbPixels[1 - row][x * 3 + 1], kRgbPixels[1 - row][x * 3 + 2]});
    return bytes;
}

bool Load(Texture2D& texture, const Bytes& file)
{
    return ::LoadImageIntoTexture(texture, file.data(), uint32_t(file.size()), false, false);
}

struct PngCase
{
    const char* name;
    uint32_t width;
    uint8_t bitDepth;
    uint8_t colorType;
    Bytes row; // one row with its filter byte
    std::vector<Bytes> chunks;
    Bytes argb; // the texture's one row
};

TEST_F(PngDecode, ColourTypesAndDepthsLoadAsARGB32)
{
    const PngCase cases[] = {
        {"16-bit grey: the high byte", 2, 16, 0, {0, 0x12, 0x34, 0xAB, 0xCD}, {}, {255, 0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB}},
        {"palette with tRNS", 2, 8, 3, {0, 0, 1}, {PngChunk("PLTE", {10, 20, 30, 40, 50, 60}), PngChunk("tRNS", {128})},
            {128, 10, 20, 30, 255, 40, 50, 60}},
        {"2-bit grey expands", 4, 2, 0, {0, 0x1B}, {}, {255, 0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255}},
        {"grey with alpha", 1, 8, 4, {0, 90, 30}, {}, {30, 90, 90, 90}},
        {"RGBA", 1, 8, 6, {0, 1, 2, 3, 4}, {}, {4, 1, 2, 3}},
    };
    for (const PngCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        Texture2D& texture = *NewTexture();
        ASSERT_TRUE(Load(texture, HandLaidPng(test.width, 1, test.bitDepth, test.colorType, test.row, test.chunks)));
        EXPECT_EQ(kTexFormatARGB32, texture.GetTextureFormat());
        EXPECT_EQ(int32_t(test.width), texture.GetDataWidth());
        EXPECT_EQ(test.argb, TextureRow(texture, 0));
    }
}

TEST_F(PngDecode, RgbGetsOpaqueAlphaAndItsTopRowGoesLast)
{
    Texture2D& texture = *NewTexture();
    ASSERT_TRUE(Load(texture, RgbPng()));
    ASSERT_EQ(kTexFormatARGB32, texture.GetTextureFormat());
    ASSERT_EQ(3, texture.GetDataWidth());
    ASSERT_EQ(2, texture.GetDataHeight());
    EXPECT_EQ(ArgbOfRgb(0), TextureRow(texture, 0));
    EXPECT_EQ(ArgbOfRgb(1), TextureRow(texture, 1));
}

void WriteToVector(png_structp png, png_bytep data, png_size_t size)
{
    Bytes& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + size);
}

void NoFlush(png_structp)
{
}

TEST_F(PngDecode, AdamSevenInterlacingGivesTheSamePixels)
{
    // 9 x 7 so that every pass has pixels; written by libpng itself.
    const uint32_t width = 9, height = 7;
    Bytes plain, pixels;
    for (uint32_t y = 0; y < height; ++y)
    {
        plain.push_back(0);
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
            {
                const uint8_t value = uint8_t(x * 25 + y * 7 + c * 60);
                plain.push_back(value);
                pixels.push_back(value);
            }
    }
    Bytes interlaced;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &interlaced, &WriteToVector, &NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < height; ++y)
        rows.push_back(pixels.data() + y * width * 3);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    ASSERT_EQ(1, interlaced[8 + 8 + 12]); // the IHDR's interlace byte

    Texture2D& fromPlain = *NewTexture();
    Texture2D& fromInterlaced = *NewTexture();
    ASSERT_TRUE(Load(fromPlain, HandLaidPng(width, height, 8, 2, plain)));
    ASSERT_TRUE(Load(fromInterlaced, interlaced));
    ASSERT_EQ(int32_t(width), fromInterlaced.GetDataWidth());
    for (int32_t row = 0; row < int32_t(height); ++row)
        EXPECT_EQ(TextureRow(fromPlain, row), TextureRow(fromInterlaced, row)) << "row " << row;
    EXPECT_EQ(pixels[0], TextureRow(fromInterlaced, height - 1)[1]);
}

TEST_F(PngDecode, AGammaChunkCorrectsTowardsScreenGammaTwo)
{
    Bytes gamma;
    for (int shift = 24; shift >= 0; shift -= 8)
        gamma.push_back(uint8_t(45455u >> shift));
    Texture2D& texture = *NewTexture();
    ASSERT_TRUE(Load(texture, HandLaidPng(1, 1, 8, 0, {0, 128}, {PngChunk("gAMA", gamma)})));
    const double expected = 255.0 * std::pow(128.0 / 255.0, 1.0 / (2.0 * 0.45455));
    const Bytes row = TextureRow(texture, 0);
    EXPECT_NEAR(expected, row[1], 1.0);
    EXPECT_EQ(row[1], row[2]);
    EXPECT_EQ(255, row[0]);
}

TEST_F(PngDecode, AFileCutInItsDataGivesThePlaceholder)
{
    const Bytes file = RgbPng();
    // Signature and IHDR (33 bytes), then the IDAT: its 8-byte head and half of its data.
    const uint32_t idatLength = uint32_t(file[33]) << 24 | uint32_t(file[34]) << 16 | uint32_t(file[35]) << 8 | file[36];
    const Bytes cut(file.begin(), file.begin() + 33 + 8 + idatLength / 2);
    Texture2D& texture = *NewTexture();
    EXPECT_TRUE(Load(texture, cut));
    ExpectPlaceholder(texture);
}

TEST_F(PngDecode, BadChecksumsAreUsedQuietly)
{
    Bytes text = PngChunk("tEXt", {'a', 0, 'b'});
    text.back() ^= 0xFF;
    Bytes file = HandLaidPng(3, 2, 8, 2, RgbRows(), {text});
    // The IDAT's CRC: the last 4 bytes before IEND's 12.
    file[file.size() - 13] ^= 0xFF;
    Texture2D& texture = *NewTexture();
    ASSERT_TRUE(Load(texture, file));
    EXPECT_EQ(kTexFormatARGB32, texture.GetTextureFormat());
    EXPECT_EQ(ArgbOfRgb(1), TextureRow(texture, 1));
}

TEST_F(PngDecode, TheDecoderRefusesLayoutsWithoutAlphaAndHugeHeaders)
{
    const Bytes file = RgbPng();
    Bytes pixels(64);
    {
        PngDecoder decoder;
        MemoryReadSource source = {file.data(), file.size()};
        decoder.Open(&source, &ReadFromMemory);
        ASSERT_FALSE(decoder.HasError());
        decoder.Decode(pixels.data(), 9, true, kTexFormatRGB24);
        EXPECT_TRUE(decoder.HasError());
        EXPECT_EQ(0u, decoder.GetWidth());
    }
    // 100000 x 100000 declared in a file of a few dozen bytes: refused before any row.
    const Bytes huge = HandLaidPng(100000, 100000, 8, 2, {0, 1, 2, 3});
    PngDecoder decoder;
    MemoryReadSource source = {huge.data(), huge.size()};
    decoder.Open(&source, &ReadFromMemory);
    EXPECT_TRUE(decoder.HasError());
    Texture2D& texture = *NewTexture();
    EXPECT_TRUE(Load(texture, huge));
    ExpectPlaceholder(texture);
}

Bytes FlatBlocks()
{
    const uint8_t colours[4][3] = {{200, 30, 40}, {20, 180, 60}, {30, 60, 220}, {240, 240, 20}};
    Bytes rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint8_t* colour = colours[(y / 8) * 2 + x / 8];
            rgb.insert(rgb.end(), colour, colour + 3);
        }
    return rgb;
}

Bytes Gradient()
{
    Bytes rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            rgb.insert(rgb.end(), {uint8_t(x * 16), uint8_t(y * 16), uint8_t(128)});
    return rgb;
}

TEST_F(JpegDecode, LoadsAsRGB24EqualToAnIndependentReaderTopRowLast)
{
    const struct
    {
        const char* name;
        Bytes rgb;
        int tolerance;
    } cases[] = {{"flat blocks", FlatBlocks(), 0}, {"gradient", Gradient(), 2}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const Bytes file = WriteJpeg(test.rgb, 16, 16, 100, true);
        const imagetest::Decoded reference = imagetest::DecodeWithStb(file.data(), file.size(), 3);
        ASSERT_EQ(16, reference.width);
        Texture2D& texture = *NewTexture();
        ASSERT_TRUE(Load(texture, file));
        ASSERT_EQ(kTexFormatRGB24, texture.GetTextureFormat());
        ASSERT_EQ(16, texture.GetDataWidth());
        for (int y = 0; y < 16; ++y)
        {
            const Bytes row = TextureRow(texture, 15 - y);
            for (int i = 0; i < 48; ++i)
                ASSERT_NEAR(int(reference.pixels[y * 48 + i]), int(row[i]), test.tolerance) << "picture row " << y << " byte " << i;
        }
    }
}

TEST_F(JpegDecode, OtherLayoutsGetOpaqueAlpha)
{
    const Bytes file = WriteJpeg(FlatBlocks(), 16, 16, 100, true);
    const struct
    {
        TextureFormat format;
        int r, g, b, a; // byte positions
    } cases[] = {{kTexFormatRGBA32, 0, 1, 2, 3}, {kTexFormatARGB32, 1, 2, 3, 0}, {kTexFormatBGRA32, 2, 1, 0, 3}};
    for (const auto& test : cases)
    {
        Bytes pixels(16 * 16 * 4);
        JpegDecoder decoder;
        MemoryReadSource source = {file.data(), file.size()};
        decoder.Open(&source, &ReadFromMemory);
        decoder.Decode(pixels.data(), 64, false, test.format);
        ASSERT_FALSE(decoder.HasError());
        EXPECT_EQ(255, pixels[test.a]);
        EXPECT_NEAR(200, pixels[test.r], 2);
        EXPECT_NEAR(30, pixels[test.g], 2);
        EXPECT_NEAR(40, pixels[test.b], 2);
    }
}

TEST_F(JpegDecode, ACutInTheCodedDataStillDecodesEveryRow)
{
    const Bytes file = WriteJpeg(Gradient(), 16, 16, 100, true);
    const Bytes cut(file.begin(), file.begin() + file.size() * 3 / 4);
    Texture2D& texture = *NewTexture();
    ASSERT_TRUE(Load(texture, cut));
    EXPECT_EQ(kTexFormatRGB24, texture.GetTextureFormat());
    EXPECT_EQ(16, texture.GetDataWidth());
    EXPECT_EQ(16, texture.GetDataHeight());
}

TEST_F(JpegDecode, UnreadableAndEmptyDataGiveThePlaceholder)
{
    const Bytes notJpeg = RgbPng();
    Bytes startsWithFF = notJpeg;
    startsWithFF[0] = 0xFF; // a PNG behind a JPEG's first byte is not tried as PNG
    const Bytes unknown = {'G', 'I', 'F', '8'};
    const struct
    {
        const char* name;
        const uint8_t* data;
        uint32_t size;
    } cases[] = {
        {"0xFF but no JPEG", startsWithFF.data(), uint32_t(startsWithFF.size())},
        {"unknown first byte", unknown.data(), uint32_t(unknown.size())},
        {"null data", nullptr, 12},
        {"size 0", notJpeg.data(), 0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Texture2D& texture = *NewTexture();
        EXPECT_TRUE(::LoadImageIntoTexture(texture, test.data, test.size, false, false));
        ExpectPlaceholder(texture);
    }
}

TEST_F(LoadImageIntoTexture, ATextureOfThePicturesLayoutKeepsItsBlockAndMips)
{
    Texture2D& texture = *NewTexture();
    ASSERT_TRUE(texture.InitTexture(3, 2, kTexFormatARGB32, Texture2D::kMipmapsRequested));
    const SharedTextureData* block = texture.GetImageData();
    const int32_t mips = texture.GetMipmapCount();
    const uint32_t flags = texture.GetTextureFlags();
    ASSERT_TRUE(Load(texture, RgbPng()));
    EXPECT_EQ(block, texture.GetImageData());
    EXPECT_EQ(mips, texture.GetMipmapCount());
    EXPECT_EQ(flags, texture.GetTextureFlags());
    EXPECT_EQ(ArgbOfRgb(0), TextureRow(texture, 0));
}

TEST_F(LoadImageIntoTexture, AnotherLayoutIsReinitialisedKeepingTheMipRequest)
{
    const struct
    {
        uint32_t flags;
        bool mips;
    } cases[] = {{Texture2D::kMipmapsRequested, true}, {0, false}};
    for (const auto& test : cases)
    {
        Texture2D& texture = *NewTexture();
        ASSERT_TRUE(texture.InitTexture(16, 16, kTexFormatRGBA32, test.flags));
        ASSERT_TRUE(Load(texture, RgbPng()));
        EXPECT_EQ(3, texture.GetDataWidth());
        EXPECT_EQ(kTexFormatARGB32, texture.GetTextureFormat());
        EXPECT_EQ(test.mips, texture.HasMipMap());
        EXPECT_EQ(ArgbOfRgb(1), TextureRow(texture, 1));
    }
}

TEST_F(LoadImageIntoTexture, CompressionIsAHintAndUnreadableDropsTheCopy)
{
    GetGraphicsCaps().formatUsages[GetGraphicsFormat(kTexFormatDXT5, false)] |= 1u << kFormatUsageSample;
    Texture2D& texture = *NewTexture();
    const Bytes file = RgbPng();
    ASSERT_TRUE(::LoadImageIntoTexture(texture, file.data(), uint32_t(file.size()), true, false));
    EXPECT_EQ(kTexFormatARGB32, texture.GetTextureFormat());
    EXPECT_EQ(ArgbOfRgb(0), TextureRow(texture, 0));
    EXPECT_TRUE(texture.IsReadable());

    Texture2D& hidden = *NewTexture();
    ASSERT_TRUE(::LoadImageIntoTexture(hidden, file.data(), uint32_t(file.size()), false, true));
    EXPECT_FALSE(hidden.IsReadable());
    EXPECT_TRUE(hidden.IsMadeUnreadable());
}

TEST_F(LoadImageIntoTexture, PicturesPastTheDecodeBudgetGiveThePlaceholder)
{
    const uint64_t budget = GetImageDecodeBudget();
    SetImageDecodeBudget(3 * 2 * 4 - 1);
    Texture2D& texture = *NewTexture();
    const bool loaded = Load(texture, RgbPng());
    SetImageDecodeBudget(budget);
    EXPECT_TRUE(loaded);
    ExpectPlaceholder(texture);
}
} // namespace
