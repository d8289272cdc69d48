#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/ParticleSystem/Curves/CurveRanges.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Tests/CurveTestSupport.h"

using curvetest::Key;

namespace
{
// A mode-1 curve of multiplier 1 with these keys; optimized when the keys allow.
void SetKeys(MinMaxCurve& curve, const std::vector<Keyframe>& keys)
{
    curve.Initialize(kMinMaxCurveCurve, 1.0f);
    AnimationCurve& max = curve.GetOrCreateMaxCurve();
    max.m_Curve.clear();
    for (const Keyframe& k : keys)
        max.m_Curve.push_back(k);
    max.InvalidateCache();
    curve.SetOptimized(curve.UpdateOptimizedCurves());
}

// The area under the curve over [0, 1] by Simpson's rule on the keyframe evaluation.
double Area(const AnimationCurve* curve)
{
    AnimationCurve copy = *curve;
    const int n = 4000;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i)
    {
        const double weight = i == 0 || i == n ? 1.0 : (i % 2 != 0 ? 4.0 : 2.0);
        sum += weight * copy.Evaluate(float(i) / n);
    }
    return sum / (3.0 * n);
}

Vector2f IntegralRange(const MinMaxCurve& curve)
{
    Vector2f range(99.0f, 99.0f);
    EXPECT_TRUE(curve.FindIntegralRange(range));
    return range;
}

Vector2f DoubleIntegralRange(const MinMaxCurve& curve)
{
    Vector2f range(99.0f, 99.0f);
    EXPECT_TRUE(curve.FindDoubleIntegralRange(range));
    return range;
}
}

TEST(CurveRanges, ConstantsGiveTheirRangesDirectly)
{
    const struct
    {
        uint16_t mode;
        float scalar, minScalar;
        Vector2f integral, doubleIntegral;
    } cases[] = {
        {kMinMaxCurveScalar, -2.0f, 0.0f, {-2.0f, 0.0f}, {-1.0f, 0.0f}},
        {kMinMaxCurveScalar, 4.0f, 0.0f, {0.0f, 4.0f}, {0.0f, 2.0f}},
        {kMinMaxCurveTwoScalars, 3.0f, 1.0f, {1.0f, 3.0f}, {0.5f, 1.5f}},
        {kMinMaxCurveTwoScalars, 1.0f, 3.0f, {1.0f, 3.0f}, {0.5f, 1.5f}},
    };
    for (const auto& c : cases)
    {
        MinMaxCurve curve(MemLabelIdentifier::Particles);
        curve.Initialize(c.mode, c.scalar);
        curve.minScalar = c.minScalar;
        EXPECT_EQ(c.integral, IntegralRange(curve)) << c.mode << " " << c.scalar;
        EXPECT_EQ(c.doubleIntegral, DoubleIntegralRange(curve)) << c.mode << " " << c.scalar;
    }
}

TEST(CurveRanges, AHumpReachesItsAreaWithoutANegativePart)
{
    const std::vector<Keyframe> humps[] = {
        {Key(0, 0), Key(0.5f, 1), Key(1, 0)},
        {Key(0, 0), Key(0.3f, 0.8f), Key(0.6f, 1), Key(1, 0)},
    };
    for (const std::vector<Keyframe>& keys : humps)
    {
        MinMaxCurve curve(MemLabelIdentifier::Particles);
        SetKeys(curve, keys);
        EXPECT_EQ(keys.size() == 3, curve.IsOptimized()) << "both forms are walked";
        const Vector2f range = IntegralRange(curve);
        EXPECT_EQ(0.0f, range.x) << keys.size();
        EXPECT_NEAR(Area(curve.FindMaxCurve()), range.y, 1e-5) << keys.size();
    }
}

TEST(CurveRanges, ATurningPointInsideASegmentBoundsTheIntegral)
{
    // 2t - 1 integrates to t^2 - t (lowest -1/4 at 0.5) and twice to t^3 / 3 - t^2 / 2 (-1/6 at 1).
    // The general form's last segment runs on to 1.01, so its integral range does too; the
    // double integrals are sampled up to 1 on both forms.
    for (bool optimized : {true, false})
    {
        MinMaxCurve curve(MemLabelIdentifier::Particles);
        SetKeys(curve, {Key(0, -1, 0, 2), Key(1, 1, 2, 0)});
        ASSERT_TRUE(curve.IsOptimized());
        curve.SetOptimized(optimized);
        Vector2f range = IntegralRange(curve);
        EXPECT_NEAR(-0.25f, range.x, 1e-6f) << optimized;
        EXPECT_NEAR(optimized ? 0.0f : 1.01f * 1.01f - 1.01f, range.y, 1e-6f) << optimized;
        range = DoubleIntegralRange(curve);
        EXPECT_NEAR(-1.0f / 6.0f, range.x, 1e-6f) << optimized;
        EXPECT_EQ(0.0f, range.y) << optimized;

        // A second curve of 3 (mode 2): the maxima come from the min member.
        curve.minMaxState = kMinMaxCurveTwoCurves;
        AnimationCurve& low = curve.GetOrCreateMinCurve();
        for (Keyframe& key : low.m_Curve)
            key.value = 3.0f;
        curve.SetOptimized(curve.UpdateOptimizedCurves() && optimized);
        range = IntegralRange(curve);
        EXPECT_NEAR(-0.25f, range.x, 1e-6f) << optimized;
        EXPECT_NEAR(optimized ? 3.0f : 3.03f, range.y, 1e-5f) << optimized;
    }
}

TEST(CurveRanges, ValueRangeFindsThePeaksBetweenKeys)
{
    Vector2f range(0.0f, 0.0f);
    AnimationCurve empty;
    CalculateCurveValueRange(range, empty);
    EXPECT_EQ(Vector2f(0.0f, 0.0f), range);

    AnimationCurve peak;
    peak.m_Curve.push_back(Key(0, 0, 0, 4));
    peak.m_Curve.push_back(Key(1, 0, -4, 0));
    CalculateCurveValueRange(range, peak);
    EXPECT_NEAR(0.0f, range.x, 1e-6f);
    EXPECT_NEAR(1.0f, range.y, 1e-6f);

    // Against dense sampling of the keyframe evaluation.
    AnimationCurve wavy;
    for (const Keyframe& k : {Key(0.2f, 0.0f, 0.0f, 5.0f), Key(0.5f, 0.2f, -3.0f, 0.0f), Key(0.9f, 1.0f, 4.0f, -2.0f), Key(1.3f, -0.5f)})
        wavy.m_Curve.push_back(k);
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i <= 11000; ++i)
    {
        const float v = wavy.Evaluate(0.2f + 1.1f * float(i) / 11000.0f);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    Vector2f wide(0.5f, 0.5f);
    CalculateCurveValueRange(wide, wavy);
    EXPECT_NEAR(low, wide.x, 1e-4f);
    EXPECT_NEAR(high, wide.y, 1e-4f);
}

TEST(CurveRanges, CubicRootsByCase)
{
    const struct
    {
        float a, b, c, d;
        int count;
        float first;
    } cases[] = {
        {0, 0, 0, 5, 0, 0},
        {0, 0, 2, -4, 1, 2},
        {1, 0, -1, 0, 3, 1},
        {2, -12, 22, -12, 3, 3},
        {1, 0, 0, 1, 1, -1},  // u = cbrt(sqrt(delta) - q) would be 0 here
        {1, -3, 3, -1, 3, 1}, // a triple root
        {0, 1, -3, 2, 2, 2},
        {0, 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        float roots[3] = {};
        const int count = SolveCubicRoots(c.a, c.b, c.c, c.d, roots);
        ASSERT_EQ(c.count, count) << c.a << " " << c.b << " " << c.c << " " << c.d;
        if (count == 0)
            continue;
        EXPECT_NEAR(c.first, roots[0], 1e-4f) << c.a << " " << c.b << " " << c.c << " " << c.d;
        for (int i = 0; i < count; ++i)
        {
            const float x = roots[i];
            EXPECT_NEAR(0.0f, ((c.a * x + c.b) * x + c.c) * x + c.d, 1e-3f) << "root " << i << " of " << c.a << " " << c.b << " " << c.c << " " << c.d;
        }
    }
    float roots[3];
    ASSERT_EQ(3, SolveCubicRoots(1, 0, -1, 0, roots));
    EXPECT_EQ(std::vector<float>({-1.0f, 0.0f, 1.0f}), ([&] {
        std::vector<float> sorted(roots, roots + 3);
        std::sort(sorted.begin(), sorted.end());
        for (float& r : sorted)
            r = std::round(r * 1e4f) / 1e4f + 0.0f;
        return sorted;
    })());
}
