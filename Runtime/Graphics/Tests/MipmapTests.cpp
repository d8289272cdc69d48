// Mip chains: levels built from level 0 in place (2D and 3D), the level count the block holds,
// and the chain sizes.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/Tests/ImageTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// The red channel of each RGBA32 pixel of the bytes.
std::vector<uint8_t> RedsOf(const std::vector<uint8_t>& bytes, size_t begin, size_t pixels)
{
    std::vector<uint8_t> reds;
    for (size_t i = 0; i < pixels; ++i)
        reds.push_back(bytes[begin + 4 * i]);
    return reds;
}
} // namespace

TEST(Mipmaps, TwoDimensionalLevelsAreMeansOfPixelPairs)
{
    // 4 x 4 RGBA32, every row red 0, 0, 255, 255: level 1 is 0, 255 per row, level 2 the
    // truncated mean 127. The chain: 64, 16 and 4 bytes.
    std::vector<uint8_t> chain(84, 0xCD);
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t red = (i % 4) < 2 ? 0 : 255;
        chain[4 * i] = red, chain[4 * i + 1] = 10, chain[4 * i + 2] = 20, chain[4 * i + 3] = 255;
    }
    CreateMipMap(chain.data(), 4, 4, 1, kTexFormatRGBA32, 3);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), RedsOf(chain, 64, 4));
    EXPECT_EQ((std::vector<uint8_t>{127, 10, 20, 255}), std::vector<uint8_t>(chain.begin() + 80, chain.end()));

    // 1 x 8: 1 x 4, 1 x 2 and 1 x 1, each the truncated mean of the pairs above it.
    std::vector<uint8_t> column = {0, 10, 20, 31, 40, 50, 60, 71, 0, 0, 0, 0, 0, 0, 0};
    CreateMipMap(column.data(), 1, 8, 1, kTexFormatAlpha8, 4);
    EXPECT_EQ((std::vector<uint8_t>{5, 25, 45, 65, 15, 55, 35}), std::vector<uint8_t>(column.begin() + 8, column.end()));

    // Float formats average exactly.
    std::vector<float> floats = {0.25f, 0.5f, 1.0f, 2.0f, 0.0f};
    std::vector<uint8_t> floatBytes = imagetest::BytesOf(floats);
    CreateMipMap(floatBytes.data(), 2, 2, 1, kTexFormatRFloat, 2);
    EXPECT_EQ(0.9375f, imagetest::ValuesOf<float>(floatBytes)[4]);
}

TEST(Mipmaps, VolumeLevelsAverageTwoScaledSlicesBytewise)
{
    // 2 x 2 x 2 RGBA32: each slice is scaled to 1 x 1 (two truncating means), then the two
    // results are averaged byte by byte.
    std::vector<uint8_t> volume(2 * 2 * 2 * 4 + 4 + 4, 0xCD);
    const uint8_t slice0[4] = {0, 1, 1, 2};         // red of the four pixels: 0 and 1, then 0
    const uint8_t slice1[4] = {100, 101, 103, 104}; // 100 and 103, then 101
    for (int i = 0; i < 4; ++i)
    {
        volume[4 * i] = slice0[i], volume[4 * i + 1] = 0, volume[4 * i + 2] = 0, volume[4 * i + 3] = 255;
        volume[16 + 4 * i] = slice1[i], volume[16 + 4 * i + 1] = 255, volume[16 + 4 * i + 2] = 3, volume[16 + 4 * i + 3] = 0;
    }
    CreateMipMap(volume.data(), 2, 2, 2, kTexFormatRGBA32, 2);
    EXPECT_EQ((std::vector<uint8_t>{50, 127, 1, 127}), std::vector<uint8_t>(volume.begin() + 32, volume.begin() + 36));
    EXPECT_EQ(std::vector<uint8_t>(4, 0xCD), std::vector<uint8_t>(volume.begin() + 36, volume.end())) << "one level only";

    // Depth 3: level 1 (1 x 1 x 1) from slices 0 and 1 only.
    std::vector<uint8_t> odd(2 * 2 * 3 + 1, 0);
    for (int i = 0; i < 4; ++i)
        odd[i] = 10, odd[4 + i] = 30, odd[8 + i] = 250;
    CreateMipMap(odd.data(), 2, 2, 3, kTexFormatR8, 2);
    EXPECT_EQ(20, odd[12]);

    // Halves average through floats: 1.0 and 2.0 slices give 1.5.
    std::vector<uint16_t> halves = {0x3C00, 0x4000, 0};
    std::vector<uint8_t> halfBytes = imagetest::BytesOf(halves);
    CreateMipMap(halfBytes.data(), 1, 1, 2, kTexFormatRHalf, 2);
    EXPECT_EQ(0x3E00, imagetest::ValuesOf<uint16_t>(halfBytes)[2]);
}

TEST(Mipmaps, ABlockWithFewerLevelsThanTheFullChainIsNotWrittenPast)
{
    // 8 x 8 RGBA32 with two levels (256 + 64 bytes), then canary bytes where level 2 would go.
    std::vector<uint8_t> block(256 + 64 + 32, 0xCD);
    for (int i = 0; i < 256; ++i)
        block[i] = 200;
    CreateMipMap(block.data(), 8, 8, 1, kTexFormatRGBA32, 2);
    EXPECT_EQ(std::vector<uint8_t>(64, 200), std::vector<uint8_t>(block.begin() + 256, block.begin() + 320));
    EXPECT_EQ(std::vector<uint8_t>(32, 0xCD), std::vector<uint8_t>(block.begin() + 320, block.end()));

    // A count above the full chain builds the full chain only; one level builds nothing.
    std::vector<uint8_t> full(4 * 4 * 4 + 16 + 4 + 8, 0xCD);
    std::fill(full.begin(), full.begin() + 64, 8);
    CreateMipMap(full.data(), 4, 4, 1, kTexFormatRGBA32, 20);
    EXPECT_EQ(std::vector<uint8_t>(8, 0xCD), std::vector<uint8_t>(full.end() - 8, full.end()));
    std::vector<uint8_t> single(64 + 16, 0xCD);
    CreateMipMap(single.data(), 4, 4, 1, kTexFormatRGBA32, 1);
    EXPECT_EQ(std::vector<uint8_t>(16, 0xCD), std::vector<uint8_t>(single.begin() + 64, single.end()));
}

TEST(Mipmaps, InvalidSizesAreReportedAndCompressedDataIsLeftAlone)
{
    std::vector<uint8_t> block(64, 0xCD);
    LogCollector log(LogCollector::kQuietConsole);
    CreateMipMap(block.data(), 0, 4, 1, kTexFormatRGBA32, 3);
    EXPECT_EQ(std::vector<std::string>{"Invalid width (0) or height (4) used for creating mipmaps."}, log.MessagesOf({LogTypeWarning}));
    CreateMipMap(block.data(), 8, 8, 1, kTexFormatDXT1, 4);
    EXPECT_EQ(1u, log.Messages().size()) << "compressed: nothing reported";
    EXPECT_EQ(std::vector<uint8_t>(64, 0xCD), block);
}

TEST(Mipmaps, ChainSizes)
{
    EXPECT_EQ(84u, CalculateImageSizeWithFullMipChain(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(56u, CalculateImageSizeWithFullMipChain(8, 8, kTexFormatDXT1)) << "32 + three 8-byte blocks";
    EXPECT_EQ(0u, CalculateImageSizeWithFullMipChain(0, 0, kTexFormatRGBA32));
    EXPECT_EQ(16u, CalculateImageSizeWithFullMipChain(3, 1, kTexFormatRGBA32)) << "3 x 1 and 1 x 1";
    EXPECT_EQ(80u, CalculateImageSizeWithMips(4, 4, kTexFormatRGBA32, 2));
    EXPECT_EQ(92u, CalculateImageSizeWithMips(4, 4, kTexFormatRGBA32, 5)) << "1 x 1 levels past the chain";
    EXPECT_EQ(0u, CalculateImageSizeWithMips(4, -1, kTexFormatRGBA32, 2));
    EXPECT_EQ(uint64_t(0x7FFFFFFF - 3) * 4 + 84, CalculateImageSizeWithMips(4, 4, kTexFormatRGBA32, 0x7FFFFFFF)) << "counted, not looped";
    EXPECT_EQ(6u, CalculateMipLevelImageSize(5, 3, kTexFormatRGB24, 1));
    EXPECT_EQ(3u, CalculateMipLevelImageSize(5, 3, kTexFormatRGB24, 40));
    EXPECT_EQ(9, CalculateMipMapCount3D(256, 1, 1));
    EXPECT_EQ(0, CalculateMipMapCount3D(0, 0, 0));
}
