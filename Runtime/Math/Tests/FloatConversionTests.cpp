#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Math/FloatConversion.h"

TEST(FloatConversion, DoubleToUInt64SaturatesEveryInput)
{
    struct Case
    {
        double value;
        uint64_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {std::nan(""), 0},
        {-inf, 0},
        {-1.0, 0},
        {-0.0, 0},
        {0.0, 0},
        {0.999, 0},
        {1.5, 1},
        {48000.0 * 2.5, 120000},
        {4294967296.0 + 5.0, (uint64_t(1) << 32) + 5},
        {9007199254740993.0, 9007199254740992ull}, // the nearest double
        {18446744073709549568.0, 18446744073709549568ull}, // the largest double below 2^64
        {18446744073709551616.0, UINT64_MAX},
        {1e300, UINT64_MAX},
        {inf, UINT64_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DoubleToUInt64Saturating(c.value)) << c.value;
}
