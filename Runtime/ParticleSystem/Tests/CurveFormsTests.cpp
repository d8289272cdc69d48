#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Curves/PolynomialCurve.h"
#include "Runtime/ParticleSystem/Tests/CurveTestSupport.h"

using curvetest::CurveOf;
using curvetest::Key;

namespace
{

// Keys spread evenly from first to last.
AnimationCurve EvenKeys(int count, float first, float last)
{
    AnimationCurve curve;
    for (int i = 0; i < count; ++i)
    {
        const float time = i == count - 1 ? last : first + (last - first) * float(i) / float(count - 1);
        curve.m_Curve.push_back(Key(time, float(i % 3)));
    }
    return curve;
}

// The integral and double integral of the curve (times m) from 0 to t by Simpson's rule over the
// keyframe evaluation, in double precision; the double integral as the integral of (t - u) f(u).
double Integral(AnimationCurve& curve, float m, float t, bool twice)
{
    const int n = 4000;
    const double h = double(t) / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i)
    {
        const double u = h * i;
        const double weight = i == 0 || i == n ? 1.0 : (i % 2 != 0 ? 4.0 : 2.0);
        const double f = double(curve.Evaluate(float(u))) * m;
        sum += weight * (twice ? (t - u) * f : f);
    }
    return sum * h / 3.0;
}

float Lane0(math::float4 v)
{
    return _mm_cvtss_f32(v);
}

const std::vector<Keyframe> kThreeKeys = {Key(0.0f, 0.5f, 0.0f, 2.0f), Key(0.4f, 1.5f, -1.0f, -1.0f), Key(1.0f, -0.5f, 0.5f, 0.0f)};
}

TEST(CurveForms, ThreeKeysMakeTwoSegmentsSplitAtTheMiddleKey)
{
    AnimationCurve hump = CurveOf({Key(0, 0), Key(0.5f, 1), Key(1, 0)});
    TwoSegmentCubic form;
    ASSERT_TRUE(form.Build(hump, 1.0f));
    EXPECT_EQ(0.5f, form.split);
    AnimationCurve curve = CurveOf(kThreeKeys);
    ASSERT_TRUE(form.Build(curve, 3.0f));
    EXPECT_EQ(0.4f, form.split);
    for (float t : {0.0f, 0.1f, 0.39f, 0.4f, 0.41f, 0.75f, 1.0f})
        EXPECT_NEAR(curve.Evaluate(t) * 3.0f, form.Evaluate(t), 1e-5f) << t;

    TwoSegmentCubic untouched;
    untouched.split = 0.25f;
    EXPECT_FALSE(untouched.Build(CurveOf({Key(0, 0), Key(0.3f, 1), Key(0.6f, 0), Key(1, 1)}), 1.0f));
    EXPECT_EQ(0.25f, untouched.split) << "a curve that does not fit leaves the form as it was";

    TwoSegmentCubic empty;
    ASSERT_TRUE(empty.Build(AnimationCurve(), 3.0f));
    EXPECT_EQ(0.0f, empty.Evaluate(0.5f)) << "no keys: 0, whatever the multiplier";
}

TEST(CurveForms, KeysInsideTheAgeGetConstantSegmentsBeforeAndAfter)
{
    AnimationCurve curve = CurveOf({Key(0.2f, 1.0f, 0.0f, 2.0f), Key(0.8f, 3.0f, 1.0f, 0.0f)});
    ASSERT_EQ(kSegmentedCubicBuildable, SegmentedCubic::CheckBuildable(curve));
    SegmentedCubic form;
    ASSERT_TRUE(form.Build(curve, 2.0f));
    ASSERT_EQ(3, form.segmentCount);
    EXPECT_EQ(0.2f, form.endTimes[0]);
    EXPECT_EQ(0.8f, form.endTimes[1]);
    EXPECT_EQ(1.01f, form.endTimes[2]);
    const float lead[4] = {0, 0, 0, 2.0f}, tail[4] = {0, 0, 0, 6.0f};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(lead[c], form.segments[0][c]) << c;
        EXPECT_EQ(tail[c], form.segments[2][c]) << c;
    }
    EXPECT_EQ(4.0f, form.segments[1][2]) << "the cubic's slope times the multiplier";

    SegmentedCubic empty;
    ASSERT_TRUE(empty.Build(AnimationCurve(), 3.0f));
    EXPECT_EQ(1, empty.segmentCount);
    EXPECT_EQ(3.0f, empty.segments[0][3]) << "no keys: the multiplier itself";
}

TEST(CurveForms, CheckBuildableCountsSegmentsAndWrapModes)
{
    const struct
    {
        const char* what;
        AnimationCurve curve;
        int32_t preInfinity, postInfinity;
        SegmentedCubicBuildResult result;
    } cases[] = {
        {"nine keys over [0, 1]", EvenKeys(9, 0.0f, 1.0f), kCurveWrapClamp, kCurveWrapClamp, kSegmentedCubicBuildable},
        {"ten keys over [0, 1]", EvenKeys(10, 0.0f, 1.0f), kCurveWrapClamp, kCurveWrapClamp, kSegmentedCubicTooManySegments},
        {"nine keys from 0.1, repeating before", EvenKeys(9, 0.1f, 1.0f), kCurveWrapRepeat, kCurveWrapClamp, kSegmentedCubicPreInfinityWraps},
        {"nine keys from 0.1, clamped before", EvenKeys(9, 0.1f, 1.0f), kCurveWrapClamp, kCurveWrapClamp, kSegmentedCubicTooManySegments},
        {"eight keys from 0.1, clamped before", EvenKeys(8, 0.1f, 1.0f), kCurveWrapClamp, kCurveWrapClamp, kSegmentedCubicBuildable},
        {"ending at 0.9, ping-pong after", EvenKeys(3, 0.0f, 0.9f), kCurveWrapClamp, kCurveWrapPingPong, kSegmentedCubicPostInfinityWraps},
        {"no keys", AnimationCurve(), kCurveWrapRepeat, kCurveWrapRepeat, kSegmentedCubicBuildable},
    };
    for (const auto& c : cases)
    {
        AnimationCurve curve = c.curve;
        curve.m_PreInfinity = c.preInfinity;
        curve.m_PostInfinity = c.postInfinity;
        EXPECT_EQ(c.result, SegmentedCubic::CheckBuildable(curve)) << c.what;
    }
}

TEST(CurveForms, ACurveBeyondEightSegmentsFillsOnlyWhatFits)
{
    AnimationCurve curve = EvenKeys(12, 0.05f, 0.9f);
    SegmentedCubic form;
    EXPECT_FALSE(form.Build(curve, 1.0f));
    EXPECT_EQ(SegmentedCubic::kMaxSegments, form.segmentCount);
    EXPECT_EQ(1.01f, form.endTimes[7]);
    form.DoubleIntegrate();
    EXPECT_TRUE(std::isfinite(Lane0(form.EvaluateDoubleIntegral(math::Splat(1.0f)))));

    MinMaxCurve value(MemLabelIdentifier::Particles);
    value.Initialize(kMinMaxCurveCurve, 1.0f);
    value.GetOrCreateMaxCurve() = curve;
    value.SetOptimized(value.UpdateOptimizedCurves());
    Vector2f range;
    EXPECT_FALSE(value.FindIntegralRange(range)) << "not integrable: the caller falls back";
    EXPECT_FALSE(value.FindDoubleIntegralRange(range));
}

TEST(CurveForms, IntegralsMatchTheCurvesArea)
{
    AnimationCurve threeKeys = CurveOf(kThreeKeys);
    AnimationCurve inside = CurveOf({Key(0.2f, 1.0f, 0.0f, 2.0f), Key(0.5f, -1.0f), Key(0.8f, 3.0f, 1.0f, 0.0f)});
    const float m = 1.5f;
    for (float t : {0.0f, 0.15f, 0.4f, 0.63f, 1.0f})
    {
        TwoSegmentCubic once, twice;
        ASSERT_TRUE(once.Build(threeKeys, m));
        twice = once;
        once.Integrate();
        twice.DoubleIntegrate();
        EXPECT_NEAR(Integral(threeKeys, m, t, false), once.EvaluateIntegral(t), 1e-5) << t;
        EXPECT_NEAR(Integral(threeKeys, m, t, true), Lane0(twice.EvaluateDoubleIntegral(math::Splat(t))), 1e-5) << t;

        for (AnimationCurve* curve : {&threeKeys, &inside})
        {
            SegmentedCubic onceSegments, twiceSegments;
            ASSERT_TRUE(onceSegments.Build(*curve, m));
            twiceSegments = onceSegments;
            onceSegments.Integrate();
            twiceSegments.DoubleIntegrate();
            EXPECT_NEAR(Integral(*curve, m, t, false), Lane0(onceSegments.EvaluateIntegral(math::Splat(t))), 1e-5) << t;
            EXPECT_NEAR(Integral(*curve, m, t, true), Lane0(twiceSegments.EvaluateDoubleIntegral(math::Splat(t))), 1e-5) << t;
        }
    }
}

TEST(CurveForms, ClosedFormsOfTheConstantAndTheRamp)
{
    // The constant 2 (one key): double integral t^2.
    AnimationCurve constant = CurveOf({Key(0.5f, 2.0f)});
    SegmentedCubic segments;
    segments.Build(constant, 1.0f);
    segments.DoubleIntegrate();
    const math::float4 value = segments.EvaluateDoubleIntegral(math::Set(0.5f, 1.0f, 0.0f, 0.25f));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, value);
    EXPECT_FLOAT_EQ(0.25f, lanes[0]);
    EXPECT_FLOAT_EQ(1.0f, lanes[1]);
    EXPECT_FLOAT_EQ(0.0f, lanes[2]);
    EXPECT_FLOAT_EQ(0.0625f, lanes[3]);

    // The ramp with multiplier 2 is 2t: integral t^2, double integral t^3 / 3.
    MinMaxCurve ramp(MemLabelIdentifier::Particles);
    ramp.Initialize(kMinMaxCurveCurve, 2.0f);
    MinMaxTwoSegmentCubics once, twice;
    once.Build(ramp);
    twice = once;
    once.Integrate();
    twice.DoubleIntegrate();
    MinMaxSegmentedCubics general;
    general.Build(ramp);
    general.DoubleIntegrate();
    for (float t : {0.25f, 0.5f, 1.0f})
    {
        EXPECT_FLOAT_EQ(t * t, once.max.EvaluateIntegral(t)) << t;
        EXPECT_FLOAT_EQ(t * t, once.min.EvaluateIntegral(t)) << "outside mode 2 the min form repeats the max";
        EXPECT_NEAR(t * t * t / 3.0f, Lane0(twice.max.EvaluateDoubleIntegral(math::Splat(t))), 1e-6f) << t;
        EXPECT_NEAR(t * t * t / 3.0f, Lane0(general.min.EvaluateDoubleIntegral(math::Splat(t))), 1e-6f) << t;
    }
}

TEST(CurveForms, FourWideEvaluationEqualsFourSingleOnes)
{
    AnimationCurve curve = CurveOf({Key(0.1f, 1.0f, 0.0f, 2.0f), Key(0.3f, 0.0f), Key(0.55f, 2.0f, -1.0f, 3.0f), Key(0.9f, 1.0f)});
    SegmentedCubic once, twice;
    ASSERT_TRUE(once.Build(curve, 2.0f));
    twice = once;
    once.Integrate();
    twice.DoubleIntegrate();
    const float times[][4] = {{0.05f, 0.95f, 0.3f, 0.6f}, {1.0f, 0.0f, 0.55f, 0.1f}, {0.7f, 0.7f, 0.7f, 0.7f}};
    for (const auto& t : times)
    {
        alignas(16) float integral[4], doubleIntegral[4];
        _mm_store_ps(integral, once.EvaluateIntegral(math::Set(t[0], t[1], t[2], t[3])));
        _mm_store_ps(doubleIntegral, twice.EvaluateDoubleIntegral(math::Set(t[0], t[1], t[2], t[3])));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(Lane0(once.EvaluateIntegral(math::Splat(t[i]))), integral[i]) << t[i];
            EXPECT_EQ(Lane0(twice.EvaluateDoubleIntegral(math::Splat(t[i]))), doubleIntegral[i]) << t[i];
        }
    }
    EXPECT_EQ(1.0f, Lane0(twice.EvaluateDoubleIntegral(math::Splat(2.0f)))) << "all four beyond the last segment";
}
