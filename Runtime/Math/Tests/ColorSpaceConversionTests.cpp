#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Math/ColorSpaceConversion.h"

namespace
{
// The curves in double precision, from their definitions.
double ReferenceGammaToLinear(double x)
{
    if (x <= 0.04045)
        return x / 12.92;
    if (x < 1.0)
        return std::pow((x + 0.055) / 1.055, 2.4);
    if (x == 1.0)
        return 1.0;
    return std::pow(x, 2.2);
}

double ReferenceLinearToGamma(double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x <= 0.0031308)
        return 12.92 * x;
    if (x < 1.0)
        return 1.055 * std::pow(x, 0.4166667) - 0.055;
    if (x == 1.0)
        return 1.0;
    return std::pow(x, 0.45454547);
}

struct ConversionRow
{
    float in;
    float out;
    bool exact;
};

void ExpectRow(float actual, const ConversionRow& row)
{
    if (row.exact)
        EXPECT_EQ(row.out, actual) << row.in;
    else
        EXPECT_NEAR(row.out, actual, std::fabs(row.out) * 1e-6f) << row.in;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

TEST(ColorSpaceConversion, GammaToLinearTable)
{
    const ConversionRow rows[] = {
        {0.0f, 0.0f, true},
        {0.04045f, 0.0031308050f, false}, // 0.04045 / 12.92
        {0.5f, 0.2140411f, false},
        {1.0f, 1.0f, true},
        {2.0f, 4.5947934f, false}, // 2^2.2
        {-0.5f, -0.0386997f, false}, // x / 12.92 below 0 too
    };
    for (const ConversionRow& row : rows)
        ExpectRow(GammaToLinearSpace(row.in), row);
}

TEST(ColorSpaceConversion, LinearToGammaTable)
{
    const ConversionRow rows[] = {
        {-1.0f, 0.0f, true},
        {0.003f, 0.03876f, false},
        {0.5f, 0.7353570f, false},
        {1.0f, 1.0f, true},
        {2.0f, 1.3703510f, false},
        {4.0f, 1.8778619f, false}, // 4^0.45454547
    };
    for (const ConversionRow& row : rows)
        ExpectRow(LinearToGammaSpace(row.in), row);
}

TEST(ColorSpaceConversion, CurvesStayCloseToTheirDefinitionsOverTheirRange)
{
    // Every 1009th float bit pattern from 2^-10 up to 64: the worst relative error of each curve.
    double worstToLinear = 0.0, worstToGamma = 0.0;
    for (uint32_t bits = Bits(0.0009765625f); bits <= Bits(64.0f); bits += 1009)
    {
        float x;
        std::memcpy(&x, &bits, sizeof(x));
        worstToLinear = std::max(worstToLinear, std::fabs(GammaToLinearSpace(x) / ReferenceGammaToLinear(x) - 1.0));
        worstToGamma = std::max(worstToGamma, std::fabs(LinearToGammaSpace(x) / ReferenceLinearToGamma(x) - 1.0));
    }
    EXPECT_LT(worstToLinear, 5e-7);
    EXPECT_LT(worstToGamma, 5e-7);
}

TEST(ColorSpaceConversion, FourLanesAgreeWithTheScalarFormBitForBit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> values(-1.0f, 8.0f);
    std::vector<float> input(100000);
    for (float& value : input)
        value = values(random);
    input[0] = 1.0f;
    input[1] = 0.04045f;
    input[2] = 0.0031308f;
    input[3] = 0.0f;
    for (size_t i = 0; i < input.size(); i += 4)
    {
        float toLinear[4], toGamma[4];
        math::Store(toLinear, GammaToLinearSpace(math::Load(&input[i])));
        math::Store(toGamma, LinearToGammaSpace(math::Load(&input[i])));
        for (size_t lane = 0; lane < 4; ++lane)
        {
            ASSERT_EQ(Bits(GammaToLinearSpace(input[i + lane])), Bits(toLinear[lane])) << input[i + lane];
            ASSERT_EQ(Bits(LinearToGammaSpace(input[i + lane])), Bits(toGamma[lane])) << input[i + lane];
        }
    }
}

TEST(ColorSpaceConversion, OutOfRangeChannels)
{
    const float nan = std::nanf("");
    EXPECT_TRUE(std::isnan(GammaToLinearSpace(nan)));
    EXPECT_TRUE(std::isnan(LinearToGammaSpace(nan)));
    const float infinity = INFINITY;
    EXPECT_EQ(infinity, GammaToLinearSpace(infinity));
    EXPECT_EQ(infinity, LinearToGammaSpace(infinity));
    EXPECT_EQ(infinity, GammaToLinearSpace(1e30f)) << "past the float range";
    EXPECT_EQ(0.0f, LinearToGammaSpace(-infinity));
}

TEST(ColorSpaceConversion, ColoursKeepTheirAlpha)
{
    const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    EXPECT_NEAR(0.2140411f, linear.r, 1e-6f);
    EXPECT_NEAR(0.0508761f, linear.g, 1e-6f);
    EXPECT_EQ(1.0f, linear.b);
    EXPECT_EQ(0.5f, linear.a);
    const ColorRGBAf gamma = LinearToGammaSpace(ColorRGBAf(0.5f, 2.0f, 0.0f, 0.25f));
    EXPECT_NEAR(0.7353570f, gamma.r, 1e-6f);
    EXPECT_NEAR(1.3703510f, gamma.g, 2e-6f);
    EXPECT_EQ(0.0f, gamma.b);
    EXPECT_EQ(0.25f, gamma.a);
}
