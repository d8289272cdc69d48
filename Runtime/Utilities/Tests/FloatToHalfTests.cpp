#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
float FromBits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// The exact float value of a finite half.
float ExactHalfValue(uint16_t h)
{
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    if (exponent == 0)
        return sign * std::ldexp(float(mantissa), -24);
    return sign * std::ldexp(float(mantissa | 0x400), exponent - 25);
}
}

TEST(FloatToHalf, EdgeCases)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {65504.0f, 0x7BFF},                                 // largest half
        {65519.0f, 0x7BFF},                                 // below the halfway point to infinity
        {65520.0f, 0x7C00},                                 // halfway rounds up to infinity
        {1.0e10f, 0x7C00},
        {-1.0e30f, 0xFC00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::ldexp(1.0f, -14), 0x0400},                    // smallest normal
        {std::ldexp(1.0f, -15), 0x0200},                    // subnormal
        {std::ldexp(1.0f, -24), 0x0001},                    // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0001},                    // halfway rounds up
        {std::ldexp(1.0f, -26), 0x0000},
        {std::numeric_limits<float>::denorm_min(), 0x0000},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},             // halfway rounds up, not to even
        {1.0f + std::ldexp(1.0f, -12), 0x3C00},
        {2047.5f, 0x6800},                                  // carry out of the mantissa raises the exponent
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.half, FloatToHalf(c.value)) << c.value;
}

TEST(FloatToHalf, NaNStaysNaN)
{
    // Payloads that live only in the dropped low mantissa bits must not turn into infinity.
    for (uint32_t bits : {0x7FC00000u, 0x7F800001u, 0xFF800001u, 0x7FFFFFFFu})
    {
        const uint16_t h = FloatToHalf(FromBits(bits));
        EXPECT_EQ(0x7C00, h & 0x7C00) << std::hex << bits;
        EXPECT_NE(0, h & 0x0100) << std::hex << bits;
        EXPECT_EQ((bits >> 16) & 0x8000, h & 0x8000u) << std::hex << bits;
    }
}

TEST(FloatToHalf, EveryFiniteHalfConvertsBackToItself)
{
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        if ((h & 0x7C00) == 0x7C00)
            continue; // infinities and NaNs
        ASSERT_EQ(h, FloatToHalf(ExactHalfValue(uint16_t(h)))) << std::hex << h;
    }
}

TEST(FloatToHalf, TableEntries)
{
    // base2 in bits 0-15, mantissa shift in bits 16-23.
    EXPECT_EQ(24u << 16, FloatToHalfTable[0]);                    // zero and float subnormals
    EXPECT_EQ(24u << 16, FloatToHalfTable[127 - 26]);
    EXPECT_EQ(1u | (23u << 16), FloatToHalfTable[127 - 25]);
    EXPECT_EQ(0x400u | (13u << 16), FloatToHalfTable[127 - 15]);
    EXPECT_EQ(0x0800u | (12u << 16), FloatToHalfTable[127 - 14]);
    EXPECT_EQ(0xF000u | (12u << 16), FloatToHalfTable[127 + 15]);
    EXPECT_EQ(0xF800u | (24u << 16), FloatToHalfTable[127 + 16]);
    EXPECT_EQ(0xF800u | (24u << 16), FloatToHalfTable[254]);
    EXPECT_EQ(0xF800u | (12u << 16), FloatToHalfTable[255]);
}
