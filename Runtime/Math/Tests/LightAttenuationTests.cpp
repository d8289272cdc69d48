#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Math/LightAttenuationMath.h"

TEST(LightAttenuation, CurveAndFade)
{
    const struct
    {
        float x;
        float expected;
    } rows[] = {
        {0.0f, 1.0f},
        {0.5f, 1.0f / 13.5f},
        {std::nextafterf(0.64000005f, 0.0f), 1.0f / 17.0f}, // just before the fade
        {0.64000005f, 1.0f / 17.0f},                        // the fade starts at 1
        {0.82f, 1.0f / 21.5f * 0.5f},                       // half way through the fade
        {1.0f, 0.0f},
        {1.5f, 0.0f},
        {1e30f, 0.0f},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(row.expected, LightAttenuation(row.x), row.expected * 1e-6f) << row.x;
}

TEST(LightAttenuation, FourLanesWithoutTheFade)
{
    float out[4];
    math::Store(out, LightAttenuation4(math::Set(0.0f, 4.0f, 25.0f, 100.0f), math::Splat(100.0f)));
    const float expected[4] = {1.0f, 0.5f, 1.0f / 7.25f, 1.0f / 26.0f}; // 1 / (1 + d2 / 4)
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(expected[lane], out[lane], expected[lane] * 1e-6f) << lane;
}
