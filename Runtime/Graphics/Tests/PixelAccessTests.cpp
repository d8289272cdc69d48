// Single pixels and rectangles of CPU images, and Texture2D's pixel calls for scripts on top of
// them: values computed from each format's bit layout, the addressing rules, the fixed messages,
// copy-on-write of a shared block and the read-back rectangle handed to the device.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/ImagePixels.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCollector.h"

using texturetest::LinesOf;
using texturetest::TextureDeviceScope;

namespace
{
class PixelAccess : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    Texture2D* NewTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0)
    {
        Texture2D* texture = m_Textures.Make();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags));
        return texture;
    }

    texturetest::TestTexture2Ds m_Textures;
};

void ExpectColor(const ColorRGBAf& expected, const ColorRGBAf& actual, const std::string& what)
{
    EXPECT_FLOAT_EQ(expected.r, actual.r) << what;
    EXPECT_FLOAT_EQ(expected.g, actual.g) << what;
    EXPECT_FLOAT_EQ(expected.b, actual.b) << what;
    EXPECT_FLOAT_EQ(expected.a, actual.a) << what;
}

uint16_t Load16(const uint8_t* p)
{
    uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}
} // namespace

TEST_F(PixelAccess, ConvertersFollowTheFormatsBitLayouts)
{
    uint8_t alpha = 128;
    ExpectColor(ColorRGBAf(1, 1, 1, 128.0f / 255.0f), ReadPixelColorf(&alpha, kTexFormatAlpha8), "Alpha8");

    uint8_t pixel[16] = {};
    WritePixelColorf(pixel, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), kTexFormatRGB565);
    // 31 << 11 | round(0.5 x 63) = 32 << 5
    EXPECT_EQ(0xFC00, Load16(pixel));
    // 6 bits of green read back as 32 / 63.
    ExpectColor(ColorRGBAf(1, 32.0f / 63.0f, 0, 1), ReadPixelColorf(pixel, kTexFormatRGB565), "RGB565");

    const struct
    {
        uint8_t alpha;
        uint16_t bit15;
    } halves[] = {{128, 0x8000}, {127, 0}};
    for (const auto& c : halves)
    {
        WritePixelColor32(pixel, ColorRGBA32(255, 0, 0, c.alpha), kTexFormatARGB1555);
        EXPECT_EQ(c.bit15 | (31 << 10), Load16(pixel)) << int(c.alpha);
    }

    // Byte formats keep their channel order; 4-bit formats keep the top nibble.
    const struct
    {
        TextureFormat format;
        std::vector<uint8_t> bytes;
    } orders[] = {
        {kTexFormatRGBA32, {10, 20, 30, 40}},
        {kTexFormatARGB32, {40, 10, 20, 30}},
        {kTexFormatBGRA32, {30, 20, 10, 40}},
        {kTexFormatRGB24, {10, 20, 30}},
        {kTexFormatBGR24, {30, 20, 10}},
        {kTexFormatR8, {10}},
        {kTexFormatRGBA4444, {0x34, 0x12}},
    };
    for (const auto& c : orders)
    {
        std::memset(pixel, 0, sizeof(pixel));
        const ColorRGBA32 color = c.format == kTexFormatRGBA4444 ? ColorRGBA32(0x10, 0x20, 0x30, 0x40) : ColorRGBA32(10, 20, 30, 40);
        WritePixelColor32(pixel, color, c.format);
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(pixel, pixel + c.bytes.size())) << c.format;
    }

    LogCollector log(LogCollector::kQuietConsole);
    ExpectColor(ColorRGBAf(1, 1, 1, 1), ReadPixelColorf(pixel, kTexFormatDXT1), "compressed");
    EXPECT_EQ(1u, log.Messages().size());
}

TEST_F(PixelAccess, RectanglesAreCheckedBeforeAnythingIsTouched)
{
    std::vector<uint8_t> image(4 * 4 * 4, 7);
    std::vector<ColorRGBAf> out(20);
    LogCollector log(LogCollector::kQuietConsole);
    // x < 0 and x + w > width: the last check that applies names the numbers.
    EXPECT_FALSE(ReadImagePixelsAsColorf(image.data(), 4, 4, kTexFormatRGBA32, -1, 0, 6, 1, out.data()));
    const std::vector<ColorRGBAf> colors(3, ColorRGBAf(1, 0, 0, 1));
    EXPECT_FALSE(WriteImagePixelsFromColorf(image.data(), 4, 4, kTexFormatRGBA32, 0, 0, 2, 2, 3, colors.data()));
    EXPECT_EQ((std::vector<std::string>{"Texture rectangle is out of bounds (-1 + 6 > 4)", "Array size must be at least width*height"}), log.Messages());
    EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 4, 7), image);
}

TEST_F(PixelAccess, AddressingClampsOrRepeats)
{
    // 4 x 1 RGBA32: red in column 0, blue in column 3.
    std::vector<uint8_t> row = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255};
    const ColorRGBAf red(1, 0, 0, 1), blue(0, 0, 1, 1);
    ExpectColor(red, SampleImageBilinear(row.data(), 4, 1, kTexFormatRGBA32, true, true, 0, 0), "u 0");
    ExpectColor(red, SampleImageBilinear(row.data(), 4, 1, kTexFormatRGBA32, false, false, 1, 0), "u 1 repeat");
    ExpectColor(blue, SampleImageBilinear(row.data(), 4, 1, kTexFormatRGBA32, true, true, 1, 0), "u 1 clamp");
    ExpectColor(red, GetImagePixel(row.data(), 4, 1, kTexFormatRGBA32, true, true, -1, 0), "x -1 clamp");
    ExpectColor(blue, GetImagePixel(row.data(), 4, 1, kTexFormatRGBA32, false, false, -1, 0), "x -1 repeat");
    // Halfway between columns 0 and 1 (no half-pixel offset): x = 4 x 0.125.
    ExpectColor(ColorRGBAf(0.5f, 0, 0, 1), SampleImageBilinear(row.data(), 4, 1, kTexFormatRGBA32, true, true, 0.125f, 0), "between");
    EXPECT_EQ(3, AddressPixelCoordinate(-5, 4, false));
    EXPECT_EQ(0, AddressPixelCoordinate(-5, 4, true));
}

TEST_F(PixelAccess, SetPixels32ChecksCountAndFormat)
{
    TextureDeviceScope scope;
    scope.caps.formatUsages[GetGraphicsFormat(kTexFormatRGBAHalf, false)] = ~0u;
    Texture2D* texture = NewTexture(2, 2, kTexFormatRGBA32);
    const std::vector<ColorRGBA32> colors(5, ColorRGBA32(1, 2, 3, 4));
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(texture->SetPixels32(0, colors.data(), 5));
    EXPECT_EQ(std::vector<uint8_t>(16, 0xCD), std::vector<uint8_t>(texture->GetImageData()->GetData(), texture->GetImageData()->GetData() + 16));
    Texture2D* half = NewTexture(2, 2, kTexFormatRGBAHalf);
    EXPECT_FALSE(half->SetPixels32(0, colors.data(), 4));
    EXPECT_EQ((std::vector<std::string>{"SetPixels32 called with invalid number of pixels in the array",
                  "SetPixels32 can only be called on a RGBA32, BGRA32, ARGB32, RGB24, BGR24 or Alpha8 texture but is being called on TextureFormat(17)"}),
        log.Messages());
    EXPECT_TRUE(texture->SetPixels32(0, colors.data(), 4));
    std::vector<ColorRGBA32> back(4);
    EXPECT_TRUE(texture->GetPixels32(0, back.data(), 4));
    EXPECT_EQ(4, back[3].a);
}

TEST_F(PixelAccess, GetPixels32NamesTheBufferACompressedMipNeeds)
{
    Texture2D* texture = NewTexture(4, 4, kTexFormatDXT5, Texture2D::kMipmapsRequested);
    ColorRGBA32 one;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(texture->GetPixels32(2, &one, 1));
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ("GetPixels32 failed: insufficent pixel buffer size (1), must be at least 4 x 4", log.Messages()[0]);
}

TEST_F(PixelAccess, AnUnreadableTextureAnswersWhiteAndSaysSoOnce)
{
    TextureDeviceScope scope;
    Texture2D* texture = NewTexture(2, 2, kTexFormatRGBA32);
    texture->SetIsReadable(false);
    texture->UploadTexture();
    ASSERT_EQ(nullptr, texture->GetImageData());
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    for (int i = 0; i < 3; ++i)
        ExpectColor(ColorRGBAf(1, 1, 1, 1), texture->GetPixelBilinear(0, 0.5f, 0.5f), "unreadable");
    EXPECT_EQ(std::vector<std::string>{"Texture 'T' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the "
                                       "Texture Import Settings."},
        log.Messages());
}

TEST_F(PixelAccess, WritesToABlockTheDeviceHoldsGoToAPrivateCopy)
{
    Texture2D* texture = NewTexture(2, 2, kTexFormatRGBA32);
    SharedTextureData* shared = texture->GetImageData();
    shared->AddRef(); // an upload in flight
    const std::vector<ColorRGBAf> green(4, ColorRGBAf(0, 1, 0, 1));
    EXPECT_TRUE(texture->SetPixels(0, 0, 2, 2, green.data(), 4, 0, 0));
    EXPECT_NE(shared, texture->GetImageData());
    EXPECT_EQ(std::vector<uint8_t>(16, 0xCD), std::vector<uint8_t>(shared->GetData(), shared->GetData() + 16));
    EXPECT_EQ(255, texture->GetImageData()->GetData()[1]);
    EXPECT_EQ(1, shared->GetRefCount());
    shared->Release();
}

TEST_F(PixelAccess, ReadPixelsClipsTheRectangleAndChecksTheImage)
{
    TextureDeviceScope scope;
    scope.device.BeginFrame();
    Texture2D* texture = NewTexture(100, 4, kTexFormatRGBA32);
    LogCollector log(LogCollector::kQuietConsole);
    texture->ReadPixels(0, -10, 0, 100, 4, 0, 0, 0);
    const std::vector<std::string> reads = LinesOf(scope.device, "ReadbackImage");
    ASSERT_EQ(1u, reads.size());
    EXPECT_NE(std::string::npos, reads[0].find(", 0, 0, 90, 4, 0, 0)")) << reads[0];
    EXPECT_FALSE(texture->ReadPixels(0, 0, 0, 4, 4, 100, 0, 0));
    EXPECT_FALSE(texture->ReadPixels(3, 0, 0, 4, 4, 0, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"Trying to read pixels out of bounds", "ReadPixels called on undefined image 3 (valid values are 0 - 0"}), log.Messages());
    scope.device.EndFrame();
}
