// Single pixels and rectangles of CPU images, and Texture2D's pixel calls for scripts on top of
// them: values computed from each format's bit layout, the addressing rules, the fixed messages,
// copy-on-write of a shared block and the read-back rectangle handed to the device.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/Crunch/CrunchDecoder.h"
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

// ---------------------------------------------------------------------------------------------
// Compressed pixels

namespace
{
// An ETC block whose left half is (255, 2, 2) and right half (2, 255, 2) (red and green 15 in
// the two individual-mode subblocks, modifier +2); with `swap` the halves change places.
std::vector<uint8_t> EtcBlock(bool swap)
{
    return swap ? std::vector<uint8_t>{0x0F, 0xF0, 0, 0, 0, 0, 0, 0} : std::vector<uint8_t>{0xF0, 0x0F, 0, 0, 0, 0, 0, 0};
}
const ColorRGBA32 kRedish(255, 2, 2, 255), kGreenish(2, 255, 2, 255);

// Fills the texture's first mip with blocks, block k swapped when k is odd.
void FillEtcBlocks(Texture2D& texture, int32_t blocks, int32_t bytesPerBlock)
{
    uint8_t* data = texture.GetImageData()->GetImageData(0, 0);
    for (int32_t k = 0; k < blocks; ++k)
    {
        const std::vector<uint8_t> block = EtcBlock(k % 2 == 1);
        if (bytesPerBlock == 16)
            std::memset(data + 16 * k, 0, 8);
        std::memcpy(data + bytesPerBlock * k + bytesPerBlock - 8, block.data(), 8);
        if (bytesPerBlock == 16)
            data[16 * k] = 200; // alpha base, multiplier 0
    }
}

bool SameColor(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
} // namespace

TEST_F(PixelAccess, CompressedRectanglesDecodeTheBlocksTheyCover)
{
    // 8 x 4 ETC2 RGBA: block 0 red-green, block 1 green-red, alpha 200.
    Texture2D* texture = NewTexture(8, 4, kTexFormatETC2_RGBA);
    FillEtcBlocks(*texture, 2, 16);
    const uint8_t* data = texture->GetImageData()->GetImageData(0, 0);
    ColorRGBA32 row[4];
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(ReadImagePixelsAsColor32(data, 8, 4, kTexFormatETC2_RGBA, 1, 2, 4, 1, row));
    const ColorRGBA32 expected[4] = {ColorRGBA32(255, 2, 2, 200), ColorRGBA32(2, 255, 2, 200), ColorRGBA32(2, 255, 2, 200), ColorRGBA32(2, 255, 2, 200)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameColor(expected[i], row[i])) << i;
    ColorRGBAf pixel;
    ASSERT_TRUE(ReadImagePixelsAsColorf(data, 8, 4, kTexFormatETC2_RGBA, 6, 3, 1, 1, &pixel));
    ExpectColor(ColorRGBAf(1.0f, 2.0f / 255.0f, 2.0f / 255.0f, 200.0f / 255.0f), pixel, "block 1's right half");
    ExpectColor(ColorRGBAf(1.0f, 2.0f / 255.0f, 2.0f / 255.0f, 200.0f / 255.0f), GetImagePixel(data, 8, 4, kTexFormatETC2_RGBA, true, true, -3, 0), "clamped to column 0");
    ExpectColor(ColorRGBAf(2.0f / 255.0f, 1.0f, 2.0f / 255.0f, 200.0f / 255.0f), GetImagePixel(data, 8, 4, kTexFormatETC2_RGBA, false, true, -3, 0), "repeated to column 5");
    EXPECT_TRUE(log.Messages().empty());

    // DXT has no CPU decoder; PVRTC decodes only as a whole image.
    std::vector<uint8_t> blocks(64, 0);
    EXPECT_FALSE(ReadImagePixelsAsColor32(blocks.data(), 4, 4, kTexFormatDXT5, 0, 0, 4, 4, row));
    ColorRGBA32 whole[64];
    EXPECT_TRUE(ReadImagePixelsAsColor32(blocks.data(), 8, 8, kTexFormatPVRTC_RGBA_4BPP, 0, 0, 8, 8, whole));
    EXPECT_FALSE(ReadImagePixelsAsColor32(blocks.data(), 8, 8, kTexFormatPVRTC_RGBA_4BPP, 0, 0, 8, 7, whole));
    const char kInaccessible[] = "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";
    EXPECT_EQ((std::vector<std::string>{kInaccessible, kInaccessible}), log.Messages());
}

TEST_F(PixelAccess, BilinearSamplesOfCompressedImagesDecodeOneRectangleInsideAndBlocksAtEdges)
{
    Texture2D* texture = NewTexture(8, 4, kTexFormatETC2_RGBA);
    FillEtcBlocks(*texture, 2, 16);
    const uint8_t* data = texture->GetImageData()->GetImageData(0, 0);
    uint64_t before = GetImageRectDecodeCount();
    // Between texels (1, 1) and (2, 2): red-green halves meet, one 2 x 2 rectangle.
    const ColorRGBAf inside = SampleImageBilinear(data, 8, 4, kTexFormatETC2_RGBA, true, true, 1.5f / 8.0f, 1.5f / 4.0f);
    EXPECT_EQ(1u, GetImageRectDecodeCount() - before);
    EXPECT_NEAR((1.0f + 2.0f / 255.0f) / 2.0f, inside.r, 1e-6f);
    before = GetImageRectDecodeCount();
    SampleImageBilinear(data, 8, 4, kTexFormatETC2_RGBA, false, false, 7.5f / 8.0f, 3.5f / 4.0f);
    EXPECT_EQ(4u, GetImageRectDecodeCount() - before) << "one block per neighbour at the corner";
}

TEST_F(PixelAccess, CompressedTexturesReadThroughTheScriptCalls)
{
    // 6 x 6 ETC2 RGB: 2 x 2 blocks through an 8 x 8 temporary, clipped to 6 x 6.
    Texture2D* texture = NewTexture(6, 6, kTexFormatETC2_RGB);
    FillEtcBlocks(*texture, 4, 8);
    std::vector<ColorRGBA32> colors(64, ColorRGBA32(9, 9, 9, 9));
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(texture->GetPixels32(0, colors.data(), int64_t(colors.size())));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
        {
            // Block (x / 4, y / 4) is swapped when its index is odd; its left half is x % 4 < 2.
            const bool swapped = ((y / 4) * 2 + x / 4) % 2 == 1;
            EXPECT_TRUE(SameColor((x % 4 < 2) != swapped ? kRedish : kGreenish, colors[y * 6 + x])) << x << ", " << y;
        }
    EXPECT_TRUE(SameColor(ColorRGBA32(9, 9, 9, 9), colors[36]));
    ColorRGBA32 one;
    ASSERT_TRUE(texture->GetPixels(5, 0, 1, 1, 0, &one, 0));
    EXPECT_TRUE(SameColor(kGreenish, one)) << "block 1 is swapped";
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(PixelAccess, CrunchedTexturesUnpackForGetPixels32AndRefuseGetPixels)
{
    // One crunched 8 x 4 ETC level of the two blocks above.
    std::vector<uint8_t> blocks = EtcBlock(false);
    const std::vector<uint8_t> second = EtcBlock(true);
    blocks.insert(blocks.end(), second.begin(), second.end());
    const CrunchTextureInfo info = {sizeof(CrunchTextureInfo), 8, 4, 1, 1, 8, 1, 0, 10, 1};
    const std::vector<uint8_t> container = CrunchWriteContainer(info, {blocks});
    Texture2D* texture = m_Textures.Make();
    SharedTextureData* data = SharedTextureData::Create(MemLabelIdentifier::Texture, 8, 4, kTexFormatETC_RGB_Crunch, container.size(), 1, 1, true, false);
    std::copy(container.begin(), container.end(), data->GetData());
    ASSERT_TRUE(texture->ShareImageData(data));
    data->Release();

    std::vector<ColorRGBA32> colors(32);
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(texture->GetPixels32(0, colors.data(), int64_t(colors.size())));
    EXPECT_TRUE(SameColor(kRedish, colors[1]));
    EXPECT_TRUE(SameColor(kGreenish, colors[5])) << "block 1 is swapped";
    ColorRGBAf colour;
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, &colour, 0));
    EXPECT_EQ(std::vector<std::string>{"Texture 'T' is crunch compressed, crunch compressed textures can not be accessed from scripts. You can disable crunch compression in "
                                       "the Texture Import Settings."},
        log.Messages());
}
