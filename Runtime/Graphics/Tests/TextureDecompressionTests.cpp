// The CPU decoders of block formats, over blocks laid out by hand: the expected texels are
// worked out from the formats' definitions in the comments beside each block.
#include <gtest/gtest.h>
#include <astcenc.h>
#include <array>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/BlockDecompression.h"
#include "Runtime/Graphics/ImagePixels.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/Tests/ImageTestSupport.h"

namespace
{
using Bytes = std::vector<uint8_t>;
using filetest::ConsoleCapture;

// ---------------------------------------------------------------------------------------------
// Block drivers

struct DriverCall
{
    int64_t offset; // destination pixel index
    int32_t copyWidth, copyHeight;
    bool operator==(const DriverCall& o) const { return offset == o.offset && copyWidth == o.copyWidth && copyHeight == o.copyHeight; }
};
std::vector<DriverCall>* s_Calls = nullptr;
const uint8_t* s_Base = nullptr;

// Writes pixel (x, y) of a block as x + 4y + 1 into the first byte of each copied pixel.
void RecordingDecode(uint64_t, uint8_t* destination, int32_t pitch, int32_t, int32_t, int32_t copyWidth, int32_t copyHeight, int32_t pixelSize)
{
    s_Calls->push_back({(destination - s_Base) / pixelSize, copyWidth, copyHeight});
    for (int32_t y = 0; y < copyHeight; ++y)
        for (int32_t x = 0; x < copyWidth; ++x)
            destination[y * pitch + x * pixelSize] = uint8_t(x + 4 * y + 1);
}

std::vector<DriverCall> RunDriver(int32_t width, int32_t height, int32_t destinationWidth, int32_t destinationHeight, Bytes& destination)
{
    std::vector<DriverCall> calls;
    s_Calls = &calls;
    s_Base = destination.data();
    const Bytes source(1024, 0);
    DecodeBlockImage32(&FetchBlock8, &RecordingDecode, &FetchNoBlock, &DecodeNoBlock, destination.data(), source.data(), width, height, destinationWidth, destinationHeight);
    s_Calls = nullptr;
    return calls;
}
} // namespace

TEST(BlockDrivers, FetchesReadBlocksBigEndian)
{
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    EXPECT_EQ(0x0102030405060708ull, FetchBlock8(bytes.data(), 0));
    EXPECT_EQ(0x1112131415161718ull, FetchBlock8(bytes.data(), 2));
    EXPECT_EQ(0x1112131415161718ull, FetchBlock16First(bytes.data(), 1));
    EXPECT_EQ(0x191A1B1C1D1E1F20ull, FetchBlock16Second(bytes.data(), 1));
    EXPECT_EQ(0u, FetchNoBlock(bytes.data(), 1));
}

TEST(BlockDrivers, OneBlockIntoOnePixelWritesOnlyItsTopLeftPixel)
{
    Bytes destination(4 + 16, 0xCD); // one pixel, then canaries
    const std::vector<DriverCall> calls = RunDriver(4, 4, 1, 1, destination);
    EXPECT_EQ((std::vector<DriverCall>{{0, 1, 1}}), calls);
    EXPECT_EQ(1, destination[0]);
    for (size_t i = 4; i < destination.size(); ++i)
        EXPECT_EQ(0xCD, destination[i]) << i;
}

TEST(BlockDrivers, UnalignedImagesClipTheirLastBlocksAndSmallerDestinationsTakePatches)
{
    {
        Bytes destination(6 * 6 * 4 + 8, 0xCD);
        EXPECT_EQ((std::vector<DriverCall>{{0, 4, 4}, {4, 2, 4}, {24, 4, 2}, {28, 2, 2}}), RunDriver(6, 6, 6, 6, destination));
        EXPECT_EQ(0xCD, destination[6 * 6 * 4]) << "nothing past the destination";
        EXPECT_EQ(1 + 4 * 1 + 1, destination[(5 * 6 + 5) * 4]) << "the last pixel is block 3's (1, 1)";
    }
    {
        Bytes destination(4 * 4 * 4, 0);
        EXPECT_EQ((std::vector<DriverCall>{{0, 2, 2}, {2, 2, 2}, {8, 2, 2}, {10, 2, 2}}), RunDriver(8, 8, 4, 4, destination));
    }
}

// ---------------------------------------------------------------------------------------------
// ETC, ETC2 and EAC

namespace
{
struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

std::vector<Rgba> Decode32(TextureFormat format, const Bytes& blocks, int32_t width, int32_t height)
{
    std::vector<Rgba> texels(size_t(width) * height, Rgba{0xCD, 0xCD, 0xCD, 0xCD});
    EXPECT_TRUE(DecompressImageData(format, kTexFormatRGBA32, width, height, blocks.data(), blocks.size(), width, height, texels.data()));
    return texels;
}

Rgba At(const std::vector<Rgba>& texels, int32_t width, int32_t x, int32_t y)
{
    return texels[size_t(y) * width + x];
}
} // namespace

TEST(EtcDecode, IndividualModeSplitsTheBlockBySubblockAndFlip)
{
    // Bytes F0 0F 00 00: red 15 | 0, green 0 | 15, blue 0 | 0 (4 bits, times 17), tables 0, no
    // differential bit; all pixel indices 0: modifier +2 of table 0.
    const Rgba first = {255, 2, 2, 255}, second = {2, 255, 2, 255};
    for (const bool flip : {false, true})
    {
        SCOPED_TRACE(flip);
        const std::vector<Rgba> texels = Decode32(kTexFormatETC_RGB, {0xF0, 0x0F, 0x00, uint8_t(flip ? 1 : 0), 0, 0, 0, 0}, 4, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ((flip ? y < 2 : x < 2) ? first : second, At(texels, 4, x, y)) << x << ", " << y;
    }
}

TEST(EtcDecode, DifferentialTAndPlanarModes)
{
    const struct
    {
        const char* name;
        Bytes block;
        Rgba topLeft, bottomRight;
    } cases[] = {
        // Differential: red 16 + 1 (5 bits: 132, 140), green and blue 0, indices 0 (+2).
        {"differential", {0x81, 0x00, 0x00, 0x02, 0, 0, 0, 0}, {134, 2, 2, 255}, {142, 2, 2, 255}},
        // Indices 1 (lsb set) take +8, indices 3 (both set) -8, clamped at 0.
        {"differential, index 1", {0x81, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF, 0xFF}, {140, 8, 8, 255}, {148, 8, 8, 255}},
        {"differential, index 3", {0x81, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}, {124, 0, 0, 255}, {132, 0, 0, 255}},
        // T mode (red 31 + 1 overflows): colour 1 red 3:1 = 13 (221), colour 2 red 8 (136),
        // distance index 0 (3); index 1 paints colour 2 + 3, index 3 colour 2 - 3.
        {"T, index 1", {0xF9, 0x00, 0x80, 0x02, 0x00, 0x00, 0xFF, 0xFF}, {139, 3, 3, 255}, {139, 3, 3, 255}},
        {"T, index 0", {0xF9, 0x00, 0x80, 0x02, 0x00, 0x00, 0x00, 0x00}, {221, 0, 0, 255}, {221, 0, 0, 255}},
        // Planar (blue 0 - 4 overflows through the free bit 42, red and green do not): O all 0,
        // H red 63 (bits 38-34 and 32), V blue 63 (bits 5-0), both 255 after expansion;
        // texel (x, y) = (x (H - O) + y (V - O) + 4 O + 2) >> 2: (3, 3) is (191, 0, 191).
        {"planar", {0x00, 0x00, 0x04, 0x7F, 0x00, 0x00, 0x00, 0x3F}, {0, 0, 0, 255}, {191, 0, 191, 255}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::vector<Rgba> texels = Decode32(kTexFormatETC2_RGB, test.block, 4, 4);
        EXPECT_EQ(test.topLeft, At(texels, 4, 0, 0));
        EXPECT_EQ(test.bottomRight, At(texels, 4, 3, 3));
    }
}

TEST(EtcDecode, ImagesSmallerOrUnalignedWriteOnlyTheirTexels)
{
    {
        std::vector<Rgba> texels(4 * 4, Rgba{0xCD, 0xCD, 0xCD, 0xCD});
        const Bytes block = {0xF0, 0x0F, 0x00, 0x00, 0, 0, 0, 0};
        ASSERT_TRUE(DecompressImageData(kTexFormatETC_RGB, kTexFormatRGBA32, 2, 2, block.data(), block.size(), 2, 2, texels.data()));
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_EQ((i < 4 ? Rgba{255, 2, 2, 255} : Rgba{0xCD, 0xCD, 0xCD, 0xCD}), texels[i]) << i;
    }
    {
        // Four ETC2 RGBA blocks: alpha base 10 x block index (multiplier 0), colour as above.
        Bytes blocks;
        for (uint8_t k = 0; k < 4; ++k)
            blocks.insert(blocks.end(), {uint8_t(10 * k), 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x0F, 0x00, 0x00, 0, 0, 0, 0});
        std::vector<Rgba> texels(6 * 6 + 4, Rgba{0xCD, 0xCD, 0xCD, 0xCD});
        ASSERT_TRUE(DecompressImageData(kTexFormatETC2_RGBA, kTexFormatRGBA32, 6, 6, blocks.data(), blocks.size(), 6, 6, texels.data()));
        EXPECT_EQ((Rgba{255, 2, 2, 30}), At(texels, 6, 5, 5)) << "block 3's texel (1, 1), rows 6 apart";
        EXPECT_EQ((Rgba{255, 2, 2, 20}), At(texels, 6, 0, 4));
        EXPECT_EQ((Rgba{2, 255, 2, 0}), At(texels, 6, 3, 3)) << "block 0's texel (3, 3)";
        EXPECT_EQ((Rgba{255, 2, 2, 10}), At(texels, 6, 5, 0));
        for (size_t i = 36; i < texels.size(); ++i)
            EXPECT_EQ((Rgba{0xCD, 0xCD, 0xCD, 0xCD}), texels[i]);
    }
}

TEST(EtcDecode, EacChannelsAtEightBitPrecision)
{
    const struct
    {
        Bytes block;
        uint8_t value;
    } cases[] = {
        {{128, 0x00, 0, 0, 0, 0, 0, 0}, 128},                         // multiplier 0: the base
        {{100, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 114},       // 100 + 14 x 1
        {{250, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 255},       // 250 + 14 x 15, clamped
        {{10, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 4},          // index 0 of table 0: 10 - 3 x 2
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(int(test.value));
        Bytes r8(16, 0xCD);
        ASSERT_TRUE(DecompressImageData(kTexFormatEAC_R, kTexFormatR8, 4, 4, test.block.data(), 8, 4, 4, r8.data()));
        EXPECT_EQ(Bytes(16, test.value), r8);
        EXPECT_EQ((Rgba{test.value, 0, 0, 255}), Decode32(kTexFormatEAC_R, test.block, 4, 4)[7]);
    }
    // EAC RG: the first word is red, the second green.
    const Bytes rg = {100, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 128, 0x00, 0, 0, 0, 0, 0, 0};
    Bytes rg16(32, 0xCD);
    ASSERT_TRUE(DecompressImageData(kTexFormatEAC_RG, kTexFormatRG16, 4, 4, rg.data(), rg.size(), 4, 4, rg16.data()));
    EXPECT_EQ(114, rg16[30]);
    EXPECT_EQ(128, rg16[31]);
    EXPECT_EQ((Rgba{114, 128, 0, 255}), Decode32(kTexFormatEAC_RG, rg, 4, 4)[15]);
    // Values 3 bits apart, column by column: texel (0, 1) has the second index (1: -6 + 100).
    const Bytes ordered = {100, 0x10, 0x04, 0x00, 0, 0, 0, 0};
    Bytes single(16, 0);
    ASSERT_TRUE(DecompressImageData(kTexFormatEAC_R, kTexFormatR8, 4, 4, ordered.data(), 8, 4, 4, single.data()));
    EXPECT_EQ(94, single[4 * 1 + 0]);
    EXPECT_EQ(97, single[4 * 0 + 1]);
}

TEST(EtcDecode, PunchthroughAndSixteenBitTargets)
{
    // Non-opaque (bit 33 clear) differential layout red 16 + 1: index 2 (msb set, lsb clear) is
    // transparent black, index 0 keeps the base colour.
    const Bytes block = {0x81, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    const std::vector<Rgba> texels = Decode32(kTexFormatETC2_RGBA_Punchthrough, block, 4, 4);
    EXPECT_EQ((Rgba{0, 0, 0, 0}), texels[0]);
    EXPECT_EQ((Rgba{132, 0, 0, 255}), Decode32(kTexFormatETC2_RGBA_Punchthrough, {0x81, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 4, 4)[0]);

    // RGB565 drops low bits: (255, 2, 2) -> 31, 0, 0.
    std::vector<uint16_t> words(16, 0xCDCD);
    const Bytes etc = {0xF0, 0x0F, 0x00, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(DecompressImageData(kTexFormatETC_RGB, kTexFormatRGB565, 4, 4, etc.data(), 8, 4, 4, words.data()));
    EXPECT_EQ(uint16_t(31 << 11), words[0]);
    EXPECT_EQ(uint16_t(63 << 5), words[3]) << "(2, 255, 2)";
    // RGBA4444 of ETC2 RGBA: alpha nibble first (alpha 0x7F -> 7), then the colour nibbles.
    const Bytes rgba = {0x7F, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x0F, 0x00, 0x00, 0, 0, 0, 0};
    ASSERT_TRUE(DecompressImageData(kTexFormatETC2_RGBA, kTexFormatRGBA4444, 4, 4, rgba.data(), 16, 4, 4, words.data()));
    EXPECT_EQ(uint16_t(0xF007), words[0]);
    EXPECT_EQ(uint16_t(0x0F07), words[2]);
    // A target the format does not take writes nothing and fails.
    std::vector<uint16_t> untouched(16, 0xCDCD);
    EXPECT_FALSE(DecompressImageData(kTexFormatETC_RGB, kTexFormatRGBA4444, 4, 4, etc.data(), 8, 4, 4, untouched.data()));
    EXPECT_EQ(std::vector<uint16_t>(16, 0xCDCD), untouched);
}

// ---------------------------------------------------------------------------------------------
// PVRTC

namespace
{
// A 4 bpp block: modulation word (2 bits a texel, texel (x, y) at bits 2 (4y + x)), colour
// word: low half colour B (bit 0 the mode bit), high half colour A.
Bytes PvrtcBlock(uint32_t modulation, uint32_t color)
{
    Bytes b(8);
    for (int i = 0; i < 4; ++i)
    {
        b[i] = uint8_t(modulation >> (8 * i));
        b[4 + i] = uint8_t(color >> (8 * i));
    }
    return b;
}

// Values 0, 1, 2, 3 in the four columns of every row.
constexpr uint32_t kColumnsModulation = 0xE4E4E4E4u;
} // namespace

TEST(PvrtcDecode, ModulationWeighsTheTwoColoursInEighths)
{
    // Colour A all ones (opaque 5:5:5 white), colour B all zeros (translucent black, alpha 0):
    // every channel is 255 x w / 8 for w = 0, 3, 5, 8; in punch-through mode 0, 4, 4, 8 with
    // value 2 forcing alpha 0.
    const struct
    {
        uint32_t color;
        std::array<Rgba, 4> columns;
    } cases[] = {
        {0xFFFF0000u, {{{0, 0, 0, 0}, {95, 95, 95, 95}, {159, 159, 159, 159}, {255, 255, 255, 255}}}},
        {0xFFFF0001u, {{{0, 0, 0, 0}, {127, 127, 127, 127}, {127, 127, 127, 0}, {255, 255, 255, 255}}}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.color);
        Bytes blocks;
        for (int k = 0; k < 4; ++k)
        {
            const Bytes block = PvrtcBlock(kColumnsModulation, test.color);
            blocks.insert(blocks.end(), block.begin(), block.end());
        }
        const std::vector<Rgba> texels = Decode32(kTexFormatPVRTC_RGB_4BPP, blocks, 8, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(test.columns[x % 4], At(texels, 8, x, y)) << x << ", " << y;
    }
}

TEST(PvrtcDecode, SmallImagesReadTwoByTwoBlocksAndBlocksFollowTheTwiddledOrder)
{
    // 4 x 4 reads 2 x 2 blocks (32 bytes): 24 bytes are refused, 32 decode.
    Bytes blocks;
    for (int k = 0; k < 4; ++k)
    {
        const Bytes block = PvrtcBlock(0xFFFFFFFFu, 0xFFFF0000u);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    std::vector<Rgba> small(16);
    EXPECT_FALSE(DecompressImageData(kTexFormatPVRTC_RGBA_4BPP, kTexFormatRGBA32, 4, 4, blocks.data(), 24, 4, 4, small.data()));
    ASSERT_TRUE(DecompressImageData(kTexFormatPVRTC_RGBA_4BPP, kTexFormatRGBA32, 4, 4, blocks.data(), 32, 4, 4, small.data()));
    EXPECT_EQ(std::vector<Rgba>(16, Rgba{255, 255, 255, 255}), small);

    // 16 x 16: 4 x 4 blocks, block (x, y) at the index with y in the lower bit of each pair.
    EXPECT_EQ(0u, PVRTCTwiddleIndex(0, 0, 4, 4));
    EXPECT_EQ(1u, PVRTCTwiddleIndex(0, 1, 4, 4));
    EXPECT_EQ(2u, PVRTCTwiddleIndex(1, 0, 4, 4));
    EXPECT_EQ(9u, PVRTCTwiddleIndex(2, 1, 4, 4));
    EXPECT_EQ(14u, PVRTCTwiddleIndex(3, 2, 4, 4));
    EXPECT_EQ(5u, PVRTCTwiddleIndex(2, 1, 4, 2)) << "rectangular: the longer side's high bits above";
    // Each block's modulation is one value (block (x, y) holds (x + y) % 4) under uniform colours.
    Bytes image(16 * 8);
    for (uint32_t by = 0; by < 4; ++by)
        for (uint32_t bx = 0; bx < 4; ++bx)
        {
            const uint32_t value = (bx + by) % 4;
            const Bytes block = PvrtcBlock(value * 0x55555555u, 0xFFFF0000u);
            std::copy(block.begin(), block.end(), image.begin() + 8 * PVRTCTwiddleIndex(bx, by, 4, 4));
        }
    const std::vector<Rgba> texels = Decode32(kTexFormatPVRTC_RGB_4BPP, image, 16, 16);
    const uint8_t levels[4] = {0, 95, 159, 255};
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(levels[(x / 4 + y / 4) % 4], At(texels, 16, x, y).r) << x << ", " << y;
}

TEST(PvrtcDecode, TwoBitsPerPixelAndSidesThatAreNotPowersOfTwo)
{
    // 2 bpp, 16 x 8 (2 x 2 blocks of 8 x 4), mode bit clear: one bit a texel, weights 0 or 8;
    // bit (8y + x) set for even columns.
    Bytes blocks;
    for (int k = 0; k < 4; ++k)
    {
        const Bytes block = PvrtcBlock(0x55555555u, 0xFFFF0000u);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    const std::vector<Rgba> texels = Decode32(kTexFormatPVRTC_RGB_2BPP, blocks, 16, 8);
    for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(x % 2 == 0 ? 255 : 0, At(texels, 16, x, 3).g) << x;
    std::vector<Rgba> untouched(15, Rgba{1, 2, 3, 4});
    const Bytes plenty(256, 0);
    EXPECT_FALSE(DecompressImageData(kTexFormatPVRTC_RGB_4BPP, kTexFormatRGBA32, 3, 5, plenty.data(), plenty.size(), 3, 5, untouched.data()));
    EXPECT_EQ(std::vector<Rgba>(15, Rgba{1, 2, 3, 4}), untouched);
}

// ---------------------------------------------------------------------------------------------
// ASTC

namespace
{
const TextureFormat kAstcFormats[12] = {kTexFormatASTC_RGB_4X4, kTexFormatASTC_RGB_5X5, kTexFormatASTC_RGB_6X6, kTexFormatASTC_RGB_8X8, kTexFormatASTC_RGB_10X10,
    kTexFormatASTC_RGB_12X12, kTexFormatASTC_RGBA_4X4, kTexFormatASTC_RGBA_5X5, kTexFormatASTC_RGBA_6X6, kTexFormatASTC_RGBA_8X8, kTexFormatASTC_RGBA_10X10,
    kTexFormatASTC_RGBA_12X12};
const int32_t kAstcSides[6] = {4, 5, 6, 8, 10, 12};

// The LDR void-extent block of one colour: FC FD FF FF FF FF FF FF, then R, G, B, A as 16-bit
// little-endian values.
Bytes VoidExtentBlocks(int32_t count, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    Bytes blocks;
    for (int32_t i = 0; i < count; ++i)
        blocks.insert(blocks.end(), {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, uint8_t(r), uint8_t(r >> 8), uint8_t(g), uint8_t(g >> 8), uint8_t(b),
                                        uint8_t(b >> 8), uint8_t(a), uint8_t(a >> 8)});
    return blocks;
}

// Compresses RGBA8 pixels with libastcenc (test data only).
Bytes CompressAstc(const Bytes& pixels, int32_t width, int32_t height, int32_t side)
{
    astcenc_config config;
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_config_init(ASTCENC_PRF_LDR, side, side, 1, ASTCENC_PRE_FASTEST, 0, &config));
    astcenc_context* context = nullptr;
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_context_alloc(&config, 1, &context));
    void* slices[1] = {const_cast<uint8_t*>(pixels.data())};
    astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    Bytes blocks(size_t((width + side - 1) / side) * ((height + side - 1) / side) * 16);
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0));
    astcenc_context_free(context);
    return blocks;
}
} // namespace

TEST(AstcDecode, VoidExtentBlocksOfEveryBlockSize)
{
    for (int32_t i = 0; i < 12; ++i)
    {
        const int32_t side = kAstcSides[i % 6];
        SCOPED_TRACE(side);
        const int32_t width = 2 * side - 1, height = side + 1; // partial blocks on both sides
        const std::vector<Rgba> texels = Decode32(kAstcFormats[i], VoidExtentBlocks(4, 0xFFFF, 0x8080, 0x0000, 0xFFFF), width, height);
        EXPECT_EQ(std::vector<Rgba>(size_t(width) * height, Rgba{255, 128, 0, 255}), texels);
    }
}

TEST(AstcDecode, UnalignedImagesWriteOnlyTheirTexelsAndThreadsDecodeApart)
{
    std::vector<Rgba> texels(13 * 7 + 3, Rgba{1, 2, 3, 4});
    const Bytes blocks = VoidExtentBlocks(2, 0x0000, 0xFFFF, 0x0000, 0xFFFF);
    ASSERT_TRUE(DecompressImageData(kTexFormatASTC_RGBA_12X12, kTexFormatRGBA32, 13, 7, blocks.data(), blocks.size(), 13, 7, texels.data()));
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_EQ((i < 13 * 7 ? Rgba{0, 255, 0, 255} : Rgba{1, 2, 3, 4}), texels[i]) << i;
    EXPECT_FALSE(DecompressImageData(kTexFormatASTC_RGBA_12X12, kTexFormatRGBA32, 13, 7, blocks.data(), 31, 13, 7, texels.data())) << "short source";

    // Two threads at once, different block sizes, give what one thread gives.
    imagetest::Noise noise(7);
    const Bytes pixels = noise.Bytes(32 * 32 * 4);
    const Bytes four = CompressAstc(pixels, 32, 32, 4), six = CompressAstc(pixels, 32, 32, 6);
    const std::vector<Rgba> aloneFour = Decode32(kTexFormatASTC_RGBA_4X4, four, 32, 32);
    const std::vector<Rgba> aloneSix = Decode32(kTexFormatASTC_RGBA_6X6, six, 32, 32);
    std::vector<Rgba> togetherFour, togetherSix;
    std::thread a([&] {
        for (int i = 0; i < 20; ++i)
            togetherFour = Decode32(kTexFormatASTC_RGBA_4X4, four, 32, 32);
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i)
            togetherSix = Decode32(kTexFormatASTC_RGBA_6X6, six, 32, 32);
    });
    a.join();
    b.join();
    EXPECT_EQ(aloneFour, togetherFour);
    EXPECT_EQ(aloneSix, togetherSix);
}

// ---------------------------------------------------------------------------------------------
// Dispatch and warnings

TEST(DecompressDispatch, FormatsWithoutADecoderAndShortSourcesWriteNothing)
{
    const Bytes plenty(256, 0x11);
    for (TextureFormat format : {kTexFormatDXT5, kTexFormatBC7, kTexFormatEAC_R_Signed, kTexFormatEAC_RG_Signed, kTexFormatDXT1_Crunch, kTexFormatETC_RGB_Crunch})
    {
        SCOPED_TRACE(format);
        std::vector<Rgba> texels(16, Rgba{1, 2, 3, 4});
        EXPECT_FALSE(DecompressImageData(format, kTexFormatRGBA32, 4, 4, plenty.data(), plenty.size(), 4, 4, texels.data()));
        EXPECT_EQ(std::vector<Rgba>(16, Rgba{1, 2, 3, 4}), texels);
    }
    std::vector<Rgba> texels(64, Rgba{1, 2, 3, 4});
    EXPECT_FALSE(DecompressImageData(kTexFormatETC2_RGBA, kTexFormatRGBA32, 8, 8, plenty.data(), 63, 8, 8, texels.data())) << "four blocks need 64 bytes";
    EXPECT_EQ(std::vector<Rgba>(64, Rgba{1, 2, 3, 4}), texels);
    EXPECT_TRUE(DecompressTextureImage(kTexFormatETC2_RGBA, kTexFormatRGBA32, 8, 8, plenty.data(), 64, 8, 8, texels.data(), true));
}

TEST(DecompressDispatch, WarningsNameTheFormatsFamily)
{
    const struct
    {
        TextureFormat format;
        const char* text;
    } cases[] = {
        {kTexFormatDXT1, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {kTexFormatPVRTC_RGBA_2BPP, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {kTexFormatETC_RGB_Crunch, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {kTexFormatEAC_RG_Signed, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {kTexFormatETC2_RGBA_Crunch, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {kTexFormatASTC_RGBA_12X12, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {kTexFormatBC7, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n"},
        {kTexFormatBC4, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n"},
        {kTexFormatDXT5_Crunch, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {kTexFormatETC_RGB_Variant, "WARNING: Compressed texture format (60) is not supported, decompressing texture\n"},
    };
    for (const auto& test : cases)
    {
        ConsoleCapture console;
        WarnTextureFormatDecompressed(test.format);
        EXPECT_EQ(test.text, console.Text());
    }
    ConsoleCapture console;
    ReportASTCDecoderError("astc.cpp", 12);
    EXPECT_EQ("ASTCenc: Internal error: File=astc.cpp Line=12\n", console.Text());
}

TEST(DecompressDispatch, GraphicsFormatConversionDecodesCompressedSources)
{
    // Two 4 x 4 ETC2 images into RGBA8 through the converter's installed decoder.
    InstallTextureDecompression();
    const Bytes blocks = {0xF0, 0x0F, 0x00, 0x00, 0, 0, 0, 0, 0x0F, 0xF0, 0x00, 0x00, 0, 0, 0, 0};
    std::vector<Rgba> texels(32);
    ASSERT_TRUE(ConvertImageGraphicsFormat(kFormatRGB_ETC2_UNorm, blocks.data(), kFormatRGBA8_UNorm, texels.data(), 16, 4, 4, 2));
    EXPECT_EQ((Rgba{255, 2, 2, 255}), texels[0]);
    EXPECT_EQ((Rgba{2, 255, 2, 255}), texels[16]);
    EXPECT_FALSE(ConvertImageGraphicsFormat(kFormatRGBA_DXT5_UNorm, blocks.data(), kFormatRGBA8_UNorm, texels.data(), 16, 4, 4, 1));
}
