#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include "Runtime/Math/Gradient.h"

TEST(Gradient, DefaultIsOpaqueWhite)
{
    const Gradient gradient;
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    EXPECT_EQ(2, gradient.m_NumAlphaKeys);
    EXPECT_EQ(kGradientModeBlend, gradient.m_Mode);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), gradient.m_Keys[0]);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), gradient.m_Keys[1]);
    EXPECT_EQ(0, gradient.m_ColorTimes[0]);
    EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
    EXPECT_EQ(0, gradient.m_AlphaTimes[0]);
    EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);
    for (int i = 2; i < kGradientMaxNumKeys; ++i)
    {
        EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), gradient.m_Keys[i]);
        EXPECT_EQ(0, gradient.m_ColorTimes[i]);
        EXPECT_EQ(0, gradient.m_AlphaTimes[i]);
    }
}

TEST(Gradient, ValidationRepairsTooFewKeys)
{
    // Colour and alpha keys share storage but are repaired separately.
    for (uint8_t count : {uint8_t(0), uint8_t(1)})
    {
        Gradient gradient;
        gradient.m_Keys[0] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
        gradient.m_Keys[1] = ColorRGBAf(0.5f, 0.6f, 0.7f, 0.8f);
        gradient.m_ColorTimes[0] = 100;
        gradient.m_ColorTimes[1] = 200;
        gradient.m_AlphaTimes[0] = 300;
        gradient.m_AlphaTimes[1] = 400;
        gradient.m_NumColorKeys = count;
        gradient.ValidateColorKeys();
        EXPECT_EQ(2, gradient.m_NumColorKeys);
        EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.8f), gradient.m_Keys[1]);
        EXPECT_EQ(0, gradient.m_ColorTimes[0]);
        EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
        EXPECT_EQ(300, gradient.m_AlphaTimes[0]);

        gradient.m_NumAlphaKeys = count;
        gradient.ValidateAlphaKeys();
        EXPECT_EQ(2, gradient.m_NumAlphaKeys);
        EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), gradient.m_Keys[1]);
        EXPECT_EQ(0, gradient.m_AlphaTimes[0]);
        EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);
    }

    // Two or more keys are left as they are.
    Gradient gradient;
    gradient.m_NumColorKeys = 3;
    gradient.m_ColorTimes[0] = 10;
    gradient.m_Keys[1] = ColorRGBAf(0, 0, 0, 0);
    gradient.ValidateColorKeys();
    gradient.ValidateAlphaKeys();
    EXPECT_EQ(3, gradient.m_NumColorKeys);
    EXPECT_EQ(10, gradient.m_ColorTimes[0]);
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), gradient.m_Keys[1]);
}

namespace
{
using math::float4;

// A plain scalar reading of the evaluation rules: clamp into the key range, first key at or
// after the time, interpolate from the one before (blend) or take it (fixed).
ColorRGBAf ReferenceEvaluate(const Gradient& g, float t, bool fixed)
{
    ColorRGBAf c(1, 1, 1, 1);
    const float T = t * 65535.0f;
    auto lookup = [&](const uint16_t* times, int n, int channel0, int channels) {
        if (n < 2)
            return;
        float x = std::isnan(T) ? float(times[0]) : std::min(std::max(T, float(times[0])), float(times[n - 1]));
        for (int j = fixed ? 0 : 1; j < n; ++j)
        {
            if (float(times[j]) < x)
                continue;
            for (int k = channel0; k < channel0 + channels; ++k)
            {
                const float v1 = (&g.m_Keys[j].r)[k];
                if (fixed)
                    (&c.r)[k] = v1;
                else
                {
                    const float v0 = (&g.m_Keys[j - 1].r)[k];
                    const float f = std::min((x - times[j - 1]) / std::max(float(times[j] - times[j - 1]), 1e-6f), 1.0f);
                    (&c.r)[k] = v0 + f * (v1 - v0);
                }
            }
            return;
        }
    };
    lookup(g.m_ColorTimes, g.m_NumColorKeys, 0, 3);
    lookup(g.m_AlphaTimes, g.m_NumAlphaKeys, 3, 1);
    return c;
}

ColorRGBAf Lane(const ColorRGBAf4& c, int lane)
{
    float r[4], g[4], b[4], a[4];
    math::Store(r, c.r);
    math::Store(g, c.g);
    math::Store(b, c.b);
    math::Store(a, c.a);
    return ColorRGBAf(r[lane], g[lane], b[lane], a[lane]);
}

uint32_t PackedLane(__m128i packed, int lane)
{
    uint32_t words[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), packed);
    return words[lane];
}

Gradient RainbowGradient()
{
    Gradient g;
    const GradientColorKey colors[] = {
        {ColorRGBAf(1, 0, 0), 0.1f}, {ColorRGBAf(0, 1, 0), 0.35f}, {ColorRGBAf(0, 0, 1), 0.35f}, {ColorRGBAf(1, 1, 0), 0.8f}, {ColorRGBAf(0.2f, 0.4f, 0.6f), 0.95f}};
    const GradientAlphaKey alphas[] = {{0.0f, 0.0f}, {1.0f, 0.5f}, {0.25f, 0.6f}};
    g.SetColorKeys(colors, 5);
    g.SetAlphaKeys(alphas, 3);
    return g;
}
} // namespace

TEST(Gradient, TimesAreStoredAsSixteenBits)
{
    const struct
    {
        float time;
        uint16_t stored;
    } rows[] = {{1.5f, 65535}, {-0.2f, 0}, {0.5f, 32768}, {0.0f, 0}, {1.0f, 65535}, {std::nanf(""), 0}, {1e-5f, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(row.stored, GradientTimeToStored(row.time)) << row.time;

    Gradient g;
    const GradientColorKey keys[] = {{ColorRGBAf(1, 0, 0), 1.5f}, {ColorRGBAf(0, 1, 0), -0.2f}, {ColorRGBAf(0, 0, 1), 0.5f}};
    g.SetColorKeys(keys, 3);
    EXPECT_EQ(0, g.m_ColorTimes[0]);
    EXPECT_EQ(32768, g.m_ColorTimes[1]);
    EXPECT_EQ(65535, g.m_ColorTimes[2]);
}

TEST(Gradient, OneColorKeyBecomesTwo)
{
    Gradient g;
    g.m_Keys[0].a = 0.25f;
    g.m_AlphaTimes[1] = 1000;
    const GradientColorKey red = {ColorRGBAf(1, 0, 0, 0.5f), 0.3f};
    g.SetColorKeys(&red, 1);
    EXPECT_EQ(2, g.m_NumColorKeys);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 0.25f), g.m_Keys[0]) << "the alpha of the key is untouched";
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), g.m_Keys[1]);
    EXPECT_EQ(0, g.m_ColorTimes[0]);
    EXPECT_EQ(65535, g.m_ColorTimes[1]);
    EXPECT_EQ(2, g.m_NumAlphaKeys);
    EXPECT_EQ(1000, g.m_AlphaTimes[1]);

    // No keys at all: key 0's colour repeated.
    g.SetColorKeys(nullptr, 0);
    EXPECT_EQ(2, g.m_NumColorKeys);
    EXPECT_EQ(1.0f, g.m_Keys[1].r);
}

TEST(Gradient, SettersSortAndCutToEight)
{
    Gradient g;
    const GradientColorKey keys[] = {{ColorRGBAf(0.7f, 0, 0), 0.7f}, {ColorRGBAf(0.2f, 0, 0), 0.2f}, {ColorRGBAf(0.5f, 0, 0), 0.5f}};
    g.SetColorKeys(keys, 3);
    ASSERT_EQ(3, g.m_NumColorKeys);
    const float order[] = {0.2f, 0.5f, 0.7f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(order[i], g.m_Keys[i].r);
        EXPECT_EQ(GradientTimeToStored(order[i]), g.m_ColorTimes[i]);
    }

    // Equal times keep their input order; more than eight keys are cut to eight.
    GradientAlphaKey alphas[10];
    for (int i = 0; i < 10; ++i)
        alphas[i] = GradientAlphaKey{float(i) / 10.0f, i < 2 ? 0.5f : 1.0f - float(i) / 10.0f};
    g.SetAlphaKeys(alphas, 10);
    ASSERT_EQ(8, g.m_NumAlphaKeys);
    const float alphaOrder[] = {0.7f, 0.6f, 0.0f, 0.1f, 0.5f, 0.4f, 0.3f, 0.2f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(alphaOrder[i], g.m_Keys[i].a) << i;
    EXPECT_EQ(0.2f, g.m_Keys[0].r) << "the colours stay where they are";
}

TEST(Gradient, EqualityComparesTheKeysInUse)
{
    const Gradient a = RainbowGradient();
    Gradient b = a;
    EXPECT_TRUE(a == b);
    b.m_Keys[7].a = 0.123f; // beyond the alpha keys in use
    b.m_Keys[6].r = 0.5f;   // beyond the colour keys in use
    b.m_ColorTimes[7] = 3;
    EXPECT_TRUE(a == b);

    Gradient plain, differentAlpha;
    differentAlpha.m_Keys[3].a = 0.5f;
    EXPECT_TRUE(plain == differentAlpha) << "key3's alpha with two alpha keys";

    const std::function<void(Gradient&)> changes[] = {
        [](Gradient& g) { g.m_Mode = kGradientModeFixed; },
        [](Gradient& g) { g.m_NumAlphaKeys = 4; },
        [](Gradient& g) { g.m_Keys[2].g = 0.01f; },
        [](Gradient& g) { g.m_Keys[2].a = 0.01f; },
        [](Gradient& g) { g.m_ColorTimes[4] += 1; },
        [](Gradient& g) { g.m_AlphaTimes[0] += 1; },
    };
    for (const auto& change : changes)
    {
        Gradient c = a;
        change(c);
        EXPECT_FALSE(a == c);
    }
}

TEST(Gradient, FourLaneEvaluationMatchesAScalarReading)
{
    Gradient g = RainbowGradient();
    const float times[] = {-0.5f, 0.0f, 0.05f, 0.1f, 0.2f, 0.35f, 0.3500001f, 0.4f, 0.5f, 0.55f, 0.6f, 0.79f, 0.8f, 0.9f, 0.97f, 1.0f, 1.5f, std::nanf("")};
    const int count = sizeof(times) / sizeof(times[0]);
    for (int mode : {kGradientModeBlend, kGradientModeFixed})
    {
        g.m_Mode = mode;
        for (int i = 0; i + 4 <= count + 2; i += 4)
        {
            float lanes[4];
            for (int l = 0; l < 4; ++l)
                lanes[l] = times[std::min(i + l, count - 1)];
            const float4 t = math::Load(lanes);
            const ColorRGBAf4 blend = g.Evaluate4(t);
            const ColorRGBAf4 fixed = g.Evaluate4Fixed(t);
            const __m128i packed = g.Evaluate4Packed(t);
            for (int l = 0; l < 4; ++l)
            {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " t " << lanes[l]);
                const ColorRGBAf expectBlend = ReferenceEvaluate(g, lanes[l], false);
                const ColorRGBAf expectFixed = ReferenceEvaluate(g, lanes[l], true);
                EXPECT_EQ(expectBlend, Lane(blend, l));
                EXPECT_EQ(expectFixed, Lane(fixed, l));
                const ColorRGBAf& c = mode == kGradientModeBlend ? expectBlend : expectFixed;
                auto byte = [](float v) { return uint32_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
                EXPECT_EQ(byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | byte(c.a) << 24, PackedLane(packed, l));
            }
        }
    }
}

TEST(Gradient, EvaluationEdges)
{
    // Fewer than two keys of a kind: white, opaque, whatever the keys hold.
    Gradient g;
    g.m_Keys[0] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    g.m_NumColorKeys = 1;
    g.m_NumAlphaKeys = 0;
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), Lane(g.Evaluate4(math::Splat(0.5f)), 2));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), Lane(g.Evaluate4Fixed(math::Splat(0.0f)), 0));

    // Counts beyond the eight slots read the eight.
    g = RainbowGradient();
    g.m_NumColorKeys = 200;
    g.m_NumAlphaKeys = 9;
    g.Evaluate4(math::Set(0.0f, 0.5f, 1.0f, 2.0f));
    g.Evaluate4Fixed(math::Set(0.0f, 0.5f, 1.0f, 2.0f));

    // Packing: 0.5 gives 128, below 0 gives 0, above 1 gives 255, NaN gives 0.
    Gradient packing;
    packing.m_Keys[0] = packing.m_Keys[1] = ColorRGBAf(0.5f, -0.2f, 3.0f, std::nanf(""));
    EXPECT_EQ(0x00FF0080u, PackedLane(packing.Evaluate4Packed(math::Splat(0.3f)), 1));

    // Two keys at one time: the earlier colour there, the later one's interpolation after it.
    Gradient jump;
    jump.m_NumColorKeys = 4;
    jump.m_ColorTimes[0] = 0;
    jump.m_ColorTimes[1] = 13107; // 0.2
    jump.m_ColorTimes[2] = 13107;
    jump.m_ColorTimes[3] = 65535;
    jump.m_Keys[0] = ColorRGBAf(0, 0, 0, 1);
    jump.m_Keys[1] = ColorRGBAf(0.5f, 0, 0, 1);
    jump.m_Keys[2] = ColorRGBAf(1, 0, 0, 1);
    jump.m_Keys[3] = ColorRGBAf(1, 1, 0, 1);
    const ColorRGBAf4 c = jump.Evaluate4(math::Set(0.2f, 0.75f, 0.0f, 1.0f));
    EXPECT_EQ(0.5f, Lane(c, 0).r);
    EXPECT_EQ(1.0f, Lane(c, 1).r);
    EXPECT_NEAR(0.6875f, Lane(c, 1).g, 1e-6f);
    EXPECT_EQ(1.0f, Lane(c, 3).g);
}

TEST(Gradient, BuildOptimizedDefault)
{
    OptimizedGradient table;
    Gradient().BuildOptimized(table);
    EXPECT_EQ(3, table.count);
    const float times[] = {0.0f, 1.0f, 1.0f, 1.0f};
    const float inverse[] = {0.0f, 1.0f, 1000000.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(times[i], table.times[i]) << i;
        EXPECT_EQ(0xFFFFFFFFu, table.colors[i]) << i;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(inverse[i], table.inverseSegmentLengths[i]) << i;
}

TEST(Gradient, BuildOptimizedCollectsSortsAndCloses)
{
    // Colour times 0.1 .. 0.95 and alpha times 0, 0.5, 0.6: all distinct but the shared 0.35.
    const Gradient g = RainbowGradient();
    OptimizedGradient table;
    g.BuildOptimized(table);
    ASSERT_EQ(8, table.count);
    for (int i = 1; i < table.count; ++i)
    {
        EXPECT_LT(table.times[i - 1], table.times[i]);
        EXPECT_FLOAT_EQ(1.0f / std::max(table.times[i] - table.times[i - 1], 1e-6f), table.inverseSegmentLengths[i]);
    }
    EXPECT_EQ(0.0f, table.inverseSegmentLengths[0]);
    EXPECT_EQ(1.0f, table.times[7]);
    for (int i = 0; i < table.count; ++i)
        EXPECT_EQ(PackedLane(g.Evaluate4Packed(math::Splat(table.times[i])), 0), table.colors[i]) << i;

    // Fixed mode lowers every time by 1/65535, so each entry still lands on its own key.
    Gradient fixed = g;
    fixed.m_Mode = kGradientModeFixed;
    OptimizedGradient fixedTable;
    fixed.BuildOptimized(fixedTable);
    EXPECT_FLOAT_EQ(-1.0f / 65535.0f, fixedTable.times[0]);
    EXPECT_EQ(1.0f, fixedTable.times[fixedTable.count - 1]);

    // Sixteen distinct times leave no room: the last one becomes 1.0.
    Gradient full;
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        colors[i] = GradientColorKey{ColorRGBAf(0, 0, 0), 0.01f + 0.1f * float(i)};
        alphas[i] = GradientAlphaKey{1.0f, 0.05f + 0.1f * float(i)};
    }
    full.SetColorKeys(colors, 8);
    full.SetAlphaKeys(alphas, 8);
    OptimizedGradient fullTable;
    full.BuildOptimized(fullTable);
    EXPECT_EQ(16, fullTable.count);
    EXPECT_EQ(1.0f, fullTable.times[15]);
    EXPECT_NEAR(0.71f, fullTable.times[14], 1e-5f);
}
