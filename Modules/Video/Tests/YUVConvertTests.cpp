// The CPU converter from YUV 4:2:0 planes to RGBA against closed-form BT.601 values.
#include <gtest/gtest.h>
#include <array>
#include <vector>
#include "Modules/Video/VideoYUVConversion.h"

namespace
{
typedef std::array<uint8_t, 4> Pixel;

// One-row pictures of the given luma with a single chroma pair.
std::vector<Pixel> Convert(std::vector<uint8_t> luma, uint8_t u, uint8_t v, std::vector<uint8_t> alpha = {})
{
    std::vector<uint8_t> chromaU((luma.size() + 1) / 2, u), chromaV((luma.size() + 1) / 2, v);
    std::vector<Pixel> out(luma.size(), Pixel{1, 2, 3, 4});
    VideoYUVConversion conversion;
    conversion.planeY = luma.data();
    conversion.planeU = chromaU.data();
    conversion.planeV = chromaV.data();
    conversion.planeA = alpha.empty() ? nullptr : alpha.data();
    conversion.hasAlpha = !alpha.empty();
    conversion.separateAlphaPlane = !alpha.empty();
    conversion.destination = out[0].data();
    conversion.width = int32_t(luma.size());
    conversion.height = 1;
    conversion.destinationStride = int32_t(luma.size() * 4);
    ConvertYUVToRGBA(conversion);
    return out;
}
}

TEST(YUVConvert, ClosedFormValues)
{
    struct Case
    {
        uint8_t y, u, v;
        Pixel rgba;
    };
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0, 255}},
        {235, 128, 128, {253, 253, 253, 255}},  // 16206 >> 6
        {235, 128, 240, {255, 162, 253, 255}},  // red 431 clamped; green (17390 - 12480 - 3200 + 8672) >> 6
        {81, 90, 240, {253, 0, 0, 255}},        // green and blue -1 clamped to 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rgba, Convert({c.y}, c.u, c.v)[0]) << int(c.y) << "," << int(c.u) << "," << int(c.v);
}

TEST(YUVConvert, ChromaIsSharedByEach2x2BlockAndOddWidthsUseTheLastSample)
{
    // 3 x 3 luma of 128; chroma 2 x 2 with distinct V values.
    std::vector<uint8_t> luma(9, 128), u(4, 128), v = {128, 200, 60, 240};
    std::vector<Pixel> out(9);
    VideoYUVConversion conversion;
    conversion.planeY = luma.data();
    conversion.planeU = u.data();
    conversion.planeV = v.data();
    conversion.strideY = 3;
    conversion.strideU = 2;
    conversion.strideV = 2;
    conversion.destination = out[0].data();
    conversion.width = 3;
    conversion.height = 3;
    conversion.destinationStride = 12;
    ConvertYUVToRGBA(conversion);
    auto red = [](int y, int cv) { const int r = (74 * y + 102 * cv - 14240) >> 6; return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r); };
    const int expected[3][3] = {{128, 128, 200}, {128, 128, 200}, {60, 60, 240}};
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(red(128, expected[row][x]), out[size_t(row * 3 + x)][0]) << x << "," << row;
            EXPECT_EQ(255, out[size_t(row * 3 + x)][3]);
        }
}

TEST(YUVConvert, AlphaFromASeparatePlaneOrTheRightHalf)
{
    EXPECT_EQ((std::vector<Pixel>{{0, 0, 0, 7}, {0, 0, 0, 200}}), Convert({16, 16}, 128, 128, {7, 200}));

    // Split alpha: a 2-wide picture carried in a 4-wide luma row.
    std::vector<uint8_t> luma = {16, 235, 9, 99}, u = {128}, v = {128};
    std::vector<Pixel> out(2);
    VideoYUVConversion conversion;
    conversion.planeY = luma.data();
    conversion.planeU = u.data();
    conversion.planeV = v.data();
    conversion.hasAlpha = true;
    conversion.destination = out[0].data();
    conversion.width = 2;
    conversion.height = 1;
    ConvertYUVToRGBA(conversion);
    EXPECT_EQ((std::vector<Pixel>{{0, 0, 0, 9}, {253, 253, 253, 99}}), out);
}

TEST(YUVConvert, NegativeStridesWalkBottomUp)
{
    // Two rows stored top first; a flipped view starts at the last row.
    std::vector<uint8_t> luma = {16, 16, 235, 235}, u = {128}, v = {128};
    std::vector<Pixel> out(4);
    VideoYUVConversion conversion;
    conversion.planeY = luma.data() + 2;
    conversion.strideY = -2;
    conversion.planeU = u.data();
    conversion.planeV = v.data();
    conversion.destination = out[0].data();
    conversion.width = 2;
    conversion.height = 2;
    conversion.destinationStride = 8;
    ConvertYUVToRGBA(conversion);
    EXPECT_EQ(253, out[0][0]);
    EXPECT_EQ(253, out[1][1]);
    EXPECT_EQ(0, out[2][2]);
    EXPECT_EQ(0, out[3][0]);
}
