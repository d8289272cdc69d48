#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include "Runtime/Math/RGB9E5.h"

TEST(RGB9E5, EncodeWorkedOutByHand)
{
    const struct
    {
        float r, g, b;
        uint32_t word;
    } rows[] = {
        {0.0f, 0.0f, 0.0f, 0x00000000u},       // exponent -16, field 0
        {65408.0f, 0.0f, 0.0f, 0xF80001FFu},   // 511 x 2^7: field 31
        {1.0f, 1.0f, 1.0f, 0x84020100u},       // 256 x 2^-8: field 16
        {1.0f, 0.5f, 0.25f, 0x81010100u},      // 256, 128, 64
        {-1.0f, std::nanf(""), 2.0f, 0x8C000000u}, // negative and not-a-number give 0; 2 = 256 x 2^-7
        {1e9f, 0.0f, 0.0f, 0xF80001FFu},       // clamped to 65408
        {INFINITY, -INFINITY, 0.0f, 0xF80001FFu},
        {511.75f, 0.0f, 0.0f, 0xC8000100u},    // rounds to 512 at exponent 8: 256 at exponent 9, field 25
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.word, EncodeRGB9E5(row.r, row.g, row.b)) << row.r << " " << row.g << " " << row.b;
}

TEST(RGB9E5, DecodeIsExactForItsOwnValues)
{
    const ColorRGBAf color = DecodeRGB9E5(0x81010100u);
    EXPECT_EQ(1.0f, color.r);
    EXPECT_EQ(0.5f, color.g);
    EXPECT_EQ(0.25f, color.b);
    EXPECT_EQ(1.0f, color.a);
    // Field 31, mantissa 511: 511 x 2^7.
    EXPECT_EQ(65408.0f, DecodeRGB9E5(0xF80001FFu).r);
    EXPECT_EQ(0.0f, DecodeRGB9E5(0).g);
}

TEST(RGB9E5, RoundTripStaysWithinTheLargestChannelsResolution)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> channel(0.0f, 65408.0f);
    for (int i = 0; i < 100000; ++i)
    {
        const float r = channel(random), g = channel(random), b = channel(random);
        const ColorRGBAf decoded = DecodeRGB9E5(EncodeRGB9E5(r, g, b));
        const float tolerance = std::max(r, std::max(g, b)) * (1.0f / 512.0f);
        ASSERT_NEAR(r, decoded.r, tolerance);
        ASSERT_NEAR(g, decoded.g, tolerance);
        ASSERT_NEAR(b, decoded.b, tolerance);
    }
}
