// Textures to files: the refused formats and their messages, PNG, TGA and JPEG read back by
// stb_image with the rows flipped back, EXR read back by OpenEXR's library, and the growth of
// the output array.
#include <cstring>
#include "Modules/ImageConversion/ExrWriter.h"
#include "Modules/ImageConversion/TextureEncoding.h"
#include "Modules/ImageConversion/Tests/ExrSupport.h"
#include "Modules/ImageConversion/Tests/ImageConversionTestSupport.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCollector.h"

using imagetest::Bytes;

namespace
{
class TextureEncode : public imagetest::ImageTest
{
protected:
    // A width x height texture of the format whose memory row y, pixel x holds the colour
    // (x * 50, y * 60, 200 - x * 30, 255 - y * 40) / 255.
    Texture2D& Patterned(TextureFormat format, int32_t width, int32_t height)
    {
        Texture2D& texture = *NewTexture("Patterned");
        EXPECT_TRUE(texture.InitTexture(width, height, format, 0));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const ColorRGBA32 colour = Colour(x, y);
                texture.SetPixel(0, x, y, ColorRGBAf(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f));
            }
        return texture;
    }
    static ColorRGBA32 Colour(int32_t x, int32_t y) { return ColorRGBA32(uint8_t(x * 50), uint8_t(y * 60), uint8_t(200 - x * 30), uint8_t(255 - y * 40)); }

    Bytes Encode(Texture2D& texture, int32_t format, int32_t options, bool expectSuccess = true)
    {
        dynamic_array<uint8_t> out(MemLabelIdentifier::TempAlloc);
        EXPECT_EQ(expectSuccess, EncodeTextureImage(texture, out, format, options));
        return Bytes(out.begin(), out.end());
    }

    // The decoded file's pixel at texture pixel (x, y): its file row is height - 1 - y.
    static const uint8_t* At(const imagetest::Decoded& decoded, int32_t x, int32_t y)
    {
        return decoded.pixels.data() + (size_t(decoded.height - 1 - y) * decoded.width + x) * decoded.channels;
    }
};

TEST_F(TextureEncode, CompressedFormatsAreRefused)
{
    for (TextureFormat format : {kTexFormatDXT5, kTexFormatETC2_RGBA})
    {
        Texture2D& texture = *NewTexture();
        ASSERT_TRUE(texture.InitTexture(4, 4, format, 0));
        LogCollector log(LogCollector::kQuietConsole);
        Encode(texture, kTextureEncodePNG, 0, false);
        EXPECT_EQ(std::vector<std::string>{"Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."}, log.Messages());
        EXPECT_EQ(std::vector<int32_t>{texture.GetInstanceID()}, log.InstanceIDs());
    }
}

TEST_F(TextureEncode, PngHoldsEightBitRowsTopFirst)
{
    AllowSampling(kTexFormatRGBAFloat);
    const struct
    {
        TextureFormat format;
        uint8_t colourType;
        int channels;
    } cases[] = {{kTexFormatRGBAFloat, 6, 4}, {kTexFormatRGB24, 2, 3}, {kTexFormatARGB32, 6, 4}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.format);
        Texture2D& texture = Patterned(test.format, 5, 3);
        const Bytes png = Encode(texture, kTextureEncodePNG, 0);
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(8, png[24]);
        EXPECT_EQ(test.colourType, png[25]);
        const imagetest::Decoded decoded = imagetest::DecodeWithStb(png.data(), png.size());
        ASSERT_EQ(5, decoded.width);
        ASSERT_EQ(test.channels, decoded.channels);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
            {
                const ColorRGBA32 colour = Colour(x, y);
                const uint8_t* pixel = At(decoded, x, y);
                EXPECT_EQ((Bytes{colour.r, colour.g, colour.b}), Bytes(pixel, pixel + 3)) << x << "," << y;
                if (test.channels == 4)
                    EXPECT_EQ(colour.a, pixel[3]);
            }
    }
}

TEST_F(TextureEncode, TgaIsBottomUpBgr)
{
    Texture2D& texture = Patterned(kTexFormatRGB24, 3, 2);
    const Bytes tga = Encode(texture, kTextureEncodeTGA, 0);
    ASSERT_EQ(18u + 3 * 2 * 3, tga.size());
    EXPECT_EQ((Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0}), Bytes(tga.begin(), tga.begin() + 18));
    const ColorRGBA32 first = Colour(0, 0), last = Colour(2, 1);
    EXPECT_EQ((Bytes{first.b, first.g, first.r}), Bytes(tga.begin() + 18, tga.begin() + 21));
    EXPECT_EQ((Bytes{last.b, last.g, last.r}), Bytes(tga.end() - 3, tga.end()));
    const imagetest::Decoded decoded = imagetest::DecodeWithStb(tga.data(), tga.size());
    ASSERT_EQ(3, decoded.width);
    // stb_image gives the top row first.
    const uint8_t* pixel = At(decoded, 2, 1);
    EXPECT_EQ((Bytes{last.r, last.g, last.b}), Bytes(pixel, pixel + 3));

    Texture2D& alpha = Patterned(kTexFormatRGBA32, 2, 2);
    const Bytes tga32 = Encode(alpha, kTextureEncodeTGA, 0);
    EXPECT_EQ(32, tga32[16]);
    EXPECT_EQ(18u + 2 * 2 * 4, tga32.size());
}

TEST_F(TextureEncode, JpegOfFlatBlocksDecodesClose)
{
    Texture2D& texture = *NewTexture();
    ASSERT_TRUE(texture.InitTexture(16, 16, kTexFormatRGB24, 0));
    const ColorRGBA32 colours[4] = {{200, 30, 40, 255}, {20, 180, 60, 255}, {30, 60, 220, 255}, {240, 240, 20, 255}};
    // Two flat halves, each a whole row of 8 x 8 blocks.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            const ColorRGBA32 c = colours[y / 8 == 0 ? 0 : 2];
            texture.SetPixel(0, x, y, ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f));
        }
    const Bytes jpeg = Encode(texture, kTextureEncodeJPG, 100);
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(0xFF, jpeg[0]);
    EXPECT_EQ(0xD8, jpeg[1]);
    const imagetest::Decoded decoded = imagetest::DecodeWithStb(jpeg.data(), jpeg.size(), 3);
    ASSERT_EQ(16, decoded.width);
    for (int32_t y : {0, 3, 12, 15})
        for (int32_t x : {0, 7, 15})
        {
            const ColorRGBA32 c = colours[y / 8 == 0 ? 0 : 2];
            const uint8_t* pixel = decoded.pixels.data() + (size_t(15 - y) * 16 + x) * 3;
            EXPECT_NEAR(c.r, pixel[0], 2) << x << "," << y;
            EXPECT_NEAR(c.g, pixel[1], 2) << x << "," << y;
            EXPECT_NEAR(c.b, pixel[2], 2) << x << "," << y;
        }
}

TEST_F(TextureEncode, ExrNeedsAnHdrFormatAndWritesABGR)
{
    Texture2D& plain = Patterned(kTexFormatRGBA32, 2, 2);
    {
        LogCollector log(LogCollector::kQuietConsole);
        Encode(plain, kTextureEncodeEXR, 0, false);
        EXPECT_EQ(std::vector<std::string>{"Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format."}, log.Messages());
    }
    AllowSampling(kTexFormatRGBAHalf);
    Texture2D& texture = Patterned(kTexFormatRGBAHalf, 4, 3);
    const struct
    {
        int32_t flags;
        int32_t type;
        int32_t compression;
    } cases[] = {
        {0, kExrPixelHalf, kExrNoCompression},
        {kEncodeEXRFloat32Output, kExrPixelFloat, kExrNoCompression},
        {kEncodeEXRZipCompression | kEncodeEXRRleCompression, kExrPixelHalf, kExrZipCompression},
        {kEncodeEXRRleCompression | kEncodeEXRPizCompression, kExrPixelHalf, kExrRleCompression},
        {kEncodeEXRPizCompression | kEncodeEXRFloat32Output, kExrPixelFloat, kExrPizCompression},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.flags);
        const imagetest::ExrRead read = imagetest::ReadExr(Encode(texture, kTextureEncodeEXR, test.flags));
        ASSERT_EQ("", read.error);
        EXPECT_EQ(test.compression, read.compression);
        ASSERT_EQ(4u, read.channels.size());
        for (int32_t c = 0; c < 4; ++c)
        {
            EXPECT_EQ(std::string(1, "ABGR"[c]), read.channels[c].name);
            EXPECT_EQ(test.type, read.channels[c].type);
        }
        // Red of texture pixel (1, 0) is in file line 2 (the top line is the last memory row).
        const ColorRGBA32 colour = Colour(1, 0);
        EXPECT_NEAR(colour.r / 255.0f, read.channels[3].samples[2 * 4 + 1], 1e-3f);
        EXPECT_NEAR(colour.a / 255.0f, read.channels[0].samples[2 * 4 + 1], 1e-3f);
    }
}

TEST_F(TextureEncode, UnknownFormatsAndFailedWritersAreNamed)
{
    Texture2D& texture = Patterned(kTexFormatRGBA32, 2, 2);
    LogCollector log(LogCollector::kQuietConsole);
    Encode(texture, 7, 0, false);
    EXPECT_EQ(std::vector<std::string>{"Failed to encode to <Unknown 'TextureEncodeFormat' value>"}, log.Messages());
}

TEST_F(TextureEncode, OutputGrowsByHalfItsCapacityAtLeast)
{
    dynamic_array<uint8_t> out(MemLabelIdentifier::TempAlloc);
    out.reserve_exact(100);
    const Bytes bytes(120, 7);
    AppendEncodedBytes(out, bytes.data(), 10);
    EXPECT_EQ(100u, out.capacity());
    AppendEncodedBytes(out, bytes.data(), 95);
    EXPECT_EQ(150u, out.capacity());
    AppendEncodedBytes(out, bytes.data(), 120);
    EXPECT_EQ(225u, out.capacity());
    EXPECT_EQ(225u, out.size());
}
} // namespace
