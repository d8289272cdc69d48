// A mip chain built on the CPU and uploaded to the real OpenGL ES 3 device (Mesa, surfaceless
// EGL): every GL level, read back through a framebuffer, holds the pixels the chain's maths
// gives, so the chain's layout is the one the device consumes.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

namespace
{
constexpr int32_t kChainSide = 16, kChainCell = 4, kChainLevels = 5;

struct ChainPixel
{
    uint32_t c[4];
};

// A distinct colour per 4 x 4 cell, chosen so that the means below truncate.
ChainPixel CellColour(int32_t cx, int32_t cy)
{
    return {{uint32_t(60 * cx + 5 * cy + 1), uint32_t(70 * cy + cx), uint32_t(30 * (cx + cy) + 7), uint32_t(255 - 10 * cx * cy)}};
}

// Level k of the chain from the cells alone: levels 0 to 2 repeat the cell colours; below,
// each pixel halves its 2 x 2 block as two truncating means, across and then down.
std::vector<std::vector<ChainPixel>> ExpectedChainLevels()
{
    std::vector<std::vector<ChainPixel>> levels;
    std::vector<ChainPixel> level(kChainSide * kChainSide);
    for (int32_t y = 0; y < kChainSide; ++y)
        for (int32_t x = 0; x < kChainSide; ++x)
            level[y * kChainSide + x] = CellColour(x / kChainCell, y / kChainCell);
    levels.push_back(level);
    for (int32_t side = kChainSide / 2; side >= 1; side /= 2)
    {
        const std::vector<ChainPixel>& above = levels.back();
        std::vector<ChainPixel> next(side * side);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                for (int ch = 0; ch < 4; ++ch)
                {
                    auto at = [&](int32_t px, int32_t py) { return above[py * side * 2 + px].c[ch]; };
                    const uint32_t top = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y)) / 2;
                    const uint32_t bottom = (at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 2;
                    next[y * side + x].c[ch] = (top + bottom) / 2;
                }
        levels.push_back(next);
    }
    return levels;
}

std::vector<uint8_t> ChainBytes(const std::vector<ChainPixel>& pixels)
{
    std::vector<uint8_t> bytes;
    for (const ChainPixel& p : pixels)
        for (uint32_t c : p.c)
            bytes.push_back(uint8_t(c));
    return bytes;
}

class MipmapsGLES : public texturetest::GLESTextureTest
{
};
} // namespace

TEST_F(MipmapsGLES, EveryUploadedLevelReadsBackAsTheChainsMaths)
{
    const std::vector<std::vector<ChainPixel>> expected = ExpectedChainLevels();
    const uint64_t size = CalculateImageSizeWithMips(kChainSide, kChainSide, kTexFormatRGBA32, kChainLevels);
    ASSERT_EQ(uint64_t(1024 + 256 + 64 + 16 + 4), size);
    std::vector<uint8_t> chain(size, 0);
    const std::vector<uint8_t> top = ChainBytes(expected[0]);
    std::copy(top.begin(), top.end(), chain.begin());
    CreateMipMap(chain.data(), kChainSide, kChainSide, 1, kTexFormatRGBA32, kChainLevels);

    m_Device->UploadTexture2D(m_Texture, kTexDim2D, chain.data(), int32_t(size), kChainSide, kChainSide, kFormatRGBA8_UNorm, kChainLevels, 0, 0);
    for (int32_t level = 0; level < kChainLevels; ++level)
    {
        const int32_t side = kChainSide >> level;
        const std::vector<uint8_t> want = ChainBytes(expected[level]);
        const uint64_t offset = CalculateImageSizeWithMips(kChainSide, kChainSide, kTexFormatRGBA32, level);
        EXPECT_EQ(want, std::vector<uint8_t>(chain.begin() + offset, chain.begin() + offset + want.size())) << "CPU level " << level;
        EXPECT_EQ(want, ReadLevel(GLName(), level, side, side)) << "GL level " << level;
    }
}
