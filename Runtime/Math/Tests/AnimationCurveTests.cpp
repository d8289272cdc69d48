#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include "Runtime/Math/AnimationCurve.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

template<class Curve>
void ExpectInvalid(const typename Curve::Cache& cache)
{
    EXPECT_EQ(0, cache.index);
    EXPECT_TRUE(std::isinf(cache.time) && cache.time > 0.0f);
}

Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = kCurveWrapClamp, int post = kCurveWrapClamp)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.m_Curve.push_back(key);
    curve.m_PreInfinity = pre;
    curve.m_PostInfinity = post;
    return curve;
}

// Independent cubic Hermite in double.
double Hermite(const Keyframe& l, const Keyframe& r, double t)
{
    const double dx = double(r.time) - l.time;
    const double u = (t - l.time) / dx;
    const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
    const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
    return h00 * l.value + h10 * dx * l.outSlope + h01 * r.value + h11 * dx * r.inSlope;
}

// Independent weighted segment: the Bezier time polynomial solved by bisection, in double.
double WeightedReference(const Keyframe& l, const Keyframe& r, double t)
{
    const double dx = double(r.time) - l.time;
    const double w1 = (l.weightedMode & 2) ? l.outWeight : 1.0 / 3.0;
    const double w2 = (r.weightedMode & 1) ? r.inWeight : 1.0 / 3.0;
    const double x = (t - l.time) / dx;
    auto bx = [&](double u) { return 3 * u * (1 - u) * (1 - u) * w1 + 3 * u * u * (1 - u) * (1 - w2) + u * u * u; };
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (bx(mid) < x ? lo : hi) = mid;
    }
    const double u = 0.5 * (lo + hi), v = 1 - u;
    const double p1 = l.value + dx * l.outSlope * w1, p2 = r.value - dx * r.inSlope * w2;
    return v * v * v * l.value + 3 * u * v * v * p1 + 3 * u * u * v * p2 + u * u * u * r.value;
}
} // namespace

TEST(AnimationCurve, NewCurve)
{
    const AnimationCurve curve;
    EXPECT_EQ(0, curve.GetKeyCount());
    EXPECT_EQ(kCurveWrapClamp, curve.m_PreInfinity);
    EXPECT_EQ(kCurveWrapClamp, curve.m_PostInfinity);
    EXPECT_EQ(4, curve.m_RotationOrder);
    EXPECT_EQ(MemLabelIdentifier::DynamicArray, curve.m_Curve.get_label());
    ExpectInvalid<AnimationCurve>(curve.m_Cache);
    ExpectInvalid<AnimationCurve>(curve.m_ClampCache);
}

TEST(AnimationCurve, KeyDefaults)
{
    // Flat, unweighted keys: weights of a third (0x3EAAAAAB) in every component.
    const Keyframe key(2.0f, 5.0f);
    EXPECT_EQ(2.0f, key.time);
    EXPECT_EQ(5.0f, key.value);
    EXPECT_EQ(0.0f, key.inSlope);
    EXPECT_EQ(0.0f, key.outSlope);
    EXPECT_EQ(0, key.weightedMode);
    EXPECT_EQ(0x3EAAAAABu, FloatBits(key.inWeight));
    EXPECT_EQ(0x3EAAAAABu, FloatBits(key.outWeight));

    const Keyframe zero;
    EXPECT_EQ(0.0f, zero.time);
    EXPECT_EQ(0.0f, zero.value);
    EXPECT_EQ(0x3EAAAAABu, FloatBits(zero.outWeight));

    const KeyframeTpl<Quaternionf> rotation;
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotation.value);
    EXPECT_EQ(Quaternionf(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f), rotation.inWeight);
}

TEST(AnimationCurve, InvalidateCache)
{
    AnimationCurveTpl<Vector3f> curve;
    curve.m_Curve.push_back(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)));
    curve.m_Cache.index = 3;
    curve.m_Cache.time = 0.0f;
    curve.m_Cache.timeEnd = 1.0f;
    curve.m_Cache.coeff[3] = Vector3f(1, 2, 3);
    curve.m_ClampCache.index = 2;
    curve.m_ClampCache.time = -5.0f;
    curve.InvalidateCache();
    ExpectInvalid<AnimationCurveTpl<Vector3f> >(curve.m_Cache);
    ExpectInvalid<AnimationCurveTpl<Vector3f> >(curve.m_ClampCache);
    EXPECT_EQ(Vector3f(), curve.m_Cache.coeff[3]);
    EXPECT_EQ(1, curve.GetKeyCount()) << "the keys stay";
}

TEST(AnimationCurve, EmptyCurveIsZeroWithAnInvertedRange)
{
    AnimationCurve curve;
    for (float t : {-5.0f, 0.0f, 3.0f, kNaN, kInf})
    {
        EXPECT_EQ(0.0f, curve.Evaluate(t));
        EXPECT_EQ(0.0f, curve.EvaluateClamp(t));
        EXPECT_EQ(0.0f, curve.EvaluateWithoutCache(t));
    }
    float first, last;
    curve.GetRange(first, last);
    EXPECT_EQ(kInf, first);
    EXPECT_EQ(-kInf, last);

    AnimationCurveTpl<Vector3f> vectors;
    EXPECT_EQ(Vector3f(0, 0, 0), vectors.Evaluate(1.0f));
    AnimationCurveTpl<Quaternionf> rotations;
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotations.Evaluate(1.0f)) << "the zero quaternion, not identity";
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotations.EvaluateClamp(1.0f));
}

TEST(AnimationCurve, SingleKeyGivesItsValueAndCachesNothing)
{
    for (int mode : {kCurveWrapPingPong, kCurveWrapRepeat, kCurveWrapClamp})
    {
        AnimationCurve curve = MakeCurve({Key(1.0f, 7.0f, 2.0f, 3.0f)}, mode, mode);
        for (float t : {-100.0f, 1.0f, 1.5f, 100.0f})
        {
            EXPECT_EQ(7.0f, curve.Evaluate(t));
            EXPECT_EQ(7.0f, curve.EvaluateClamp(t));
            EXPECT_EQ(7.0f, curve.EvaluateWithoutCache(t));
        }
        ExpectInvalid<AnimationCurve>(curve.m_Cache);
        ExpectInvalid<AnimationCurve>(curve.m_ClampCache);
    }
}

TEST(AnimationCurve, ClampBeforeTheFirstKeyCachesAThousandSeconds)
{
    AnimationCurve curve = MakeCurve({Key(2.0f, 5.0f, 0, 1.0f), Key(4.0f, 9.0f, 1.0f, 0)});
    EXPECT_EQ(5.0f, curve.Evaluate(-10.0f));
    EXPECT_EQ(-1010.0f, curve.m_Cache.time);
    EXPECT_EQ(2.0f, curve.m_Cache.timeEnd);
    EXPECT_EQ(5.0f, curve.m_Cache.coeff[3]);
    EXPECT_EQ(0.0f, curve.m_Cache.coeff[0]);

    // Below t - 1000 the cache misses and is rebuilt there.
    EXPECT_EQ(5.0f, curve.Evaluate(-2000.0f));
    EXPECT_EQ(-3000.0f, curve.m_Cache.time);

    // After the end: from the last key to +infinity.
    EXPECT_EQ(9.0f, curve.Evaluate(4.0f)) << "t at the last key takes the after-the-end branch";
    EXPECT_EQ(4.0f, curve.m_Cache.time);
    EXPECT_EQ(kInf, curve.m_Cache.timeEnd);
    EXPECT_EQ(9.0f, curve.Evaluate(1e30f));

    // Clamped evaluation at the last key uses the degenerate last segment.
    EXPECT_EQ(9.0f, curve.EvaluateClamp(4.0f));
    EXPECT_EQ(1, curve.m_ClampCache.index);
    EXPECT_EQ(curve.m_ClampCache.time, curve.m_ClampCache.timeEnd);
    EXPECT_EQ(5.0f, curve.EvaluateClamp(-3.0f));
    EXPECT_EQ(-1003.0f, curve.m_ClampCache.time);
}

TEST(AnimationCurve, EvaluateClampIgnoresTheWrapModes)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 1.0f), Key(1.0f, 3.0f)}, kCurveWrapRepeat, kCurveWrapPingPong);
    EXPECT_EQ(1.0f, curve.EvaluateClamp(-0.5f));
    EXPECT_EQ(3.0f, curve.EvaluateClamp(1.25f));
    EXPECT_NE(3.0f, curve.Evaluate(1.25f));
}

TEST(AnimationCurve, RepeatAndPingPongAfterTheEnd)
{
    AnimationCurve curve = MakeCurve({Key(1.0f, 0.0f, 0, 2.0f), Key(2.0f, 1.0f, 0.5f, -1.0f), Key(3.0f, -2.0f, 1.0f, 0)});
    struct Row
    {
        int mode;
        float offset;   // x
        float expected; // time of the equivalent evaluation inside the range
    };
    const Row rows[] = {
        {kCurveWrapRepeat, 0.25f, 1.25f},  {kCurveWrapRepeat, 1.5f, 2.5f},  {kCurveWrapRepeat, 4.75f, 1.75f},
        {kCurveWrapPingPong, 0.25f, 2.75f}, {kCurveWrapPingPong, 1.5f, 1.5f}, {kCurveWrapPingPong, 2.5f, 1.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " x " << row.offset);
        curve.m_PostInfinity = row.mode;
        curve.m_PreInfinity = row.mode;
        curve.InvalidateCache();
        const float inside = curve.EvaluateWithoutCache(row.expected);
        EXPECT_NEAR(inside, curve.Evaluate(3.0f + row.offset), 1e-5f);
        EXPECT_NEAR(inside, curve.Evaluate(3.0f + row.offset), 1e-5f) << "from the cache";
        EXPECT_NEAR(inside, curve.EvaluateWithoutCache(3.0f + row.offset), 1e-5f);
    }

    // Before the start: repeat gives first - x like last - x.
    curve.m_PreInfinity = kCurveWrapRepeat;
    curve.InvalidateCache();
    EXPECT_NEAR(curve.EvaluateWithoutCache(2.75f), curve.Evaluate(0.75f), 1e-5f);
    EXPECT_NEAR(curve.EvaluateWithoutCache(2.75f), curve.EvaluateWithoutCache(0.75f), 1e-5f);
    curve.m_PreInfinity = kCurveWrapPingPong;
    curve.InvalidateCache(); // a cached repeat covers the time
    EXPECT_NEAR(curve.EvaluateWithoutCache(1.25f), curve.Evaluate(0.75f), 1e-5f);
}

TEST(AnimationCurve, WrapModesOverAZeroRangeClamp)
{
    // All keys at one time: nothing to repeat, no division by the zero range.
    for (int mode : {kCurveWrapPingPong, kCurveWrapRepeat})
    {
        AnimationCurve curve = MakeCurve({Key(1.0f, 2.0f), Key(1.0f, 6.0f)}, mode, mode);
        EXPECT_EQ(6.0f, curve.Evaluate(5.0f));
        EXPECT_EQ(2.0f, curve.Evaluate(-5.0f));
        EXPECT_EQ(1.0f, curve.WrapTime(5.0f));
        EXPECT_EQ(1.0f, curve.WrapTime(-5.0f));
        EXPECT_FALSE(std::isnan(curve.EvaluateWithoutCache(5.0f)));
    }
}

TEST(AnimationCurve, StepsArePositiveInfiniteSlopesOnly)
{
    AnimationCurve step = MakeCurve({Key(0.0f, 1.0f, 0, kInf), Key(1.0f, 5.0f)});
    AnimationCurve inStep = MakeCurve({Key(0.0f, 1.0f), Key(1.0f, 5.0f, kInf, 0)});
    AnimationCurve steep = MakeCurve({Key(0.0f, 1.0f, 0, -kInf), Key(1.0f, 5.0f)});
    for (float t : {0.0f, 0.3f, 0.999f})
    {
        EXPECT_EQ(1.0f, step.Evaluate(t));
        EXPECT_EQ(1.0f, step.EvaluateWithoutCache(t));
        EXPECT_EQ(1.0f, inStep.Evaluate(t));
        EXPECT_EQ(1.0f, inStep.EvaluateClamp(t));
    }
    EXPECT_EQ(5.0f, step.Evaluate(1.0f));
    EXPECT_NE(1.0f, steep.EvaluateWithoutCache(0.5f)) << "-infinity is an ordinary slope";
}

TEST(AnimationCurve, StepsPerComponentAndPerRotation)
{
    AnimationCurveTpl<Vector3f> vectors;
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 0, 0)), b(1.0f, Vector3f(2, 4, 6));
    a.outSlope = Vector3f(0, kInf, 0);
    vectors.m_Curve.push_back(a);
    vectors.m_Curve.push_back(b);
    for (const Vector3f& v : {vectors.Evaluate(0.5f), vectors.EvaluateWithoutCache(0.5f)})
    {
        EXPECT_FLOAT_EQ(1.0f, v.x);
        EXPECT_EQ(0.0f, v.y) << "only the stepped component holds";
        EXPECT_FLOAT_EQ(3.0f, v.z);
    }

    AnimationCurveTpl<Quaternionf> rotations;
    KeyframeTpl<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1)), q1(1.0f, Quaternionf(1, 0, 0, 0));
    q1.inSlope = Quaternionf(0, 0, kInf, 0);
    rotations.m_Curve.push_back(q0);
    rotations.m_Curve.push_back(q1);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotations.Evaluate(0.5f)) << "one stepped component steps the whole rotation";
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotations.EvaluateWithoutCache(0.5f));
}

TEST(AnimationCurve, CachedAndUncachedAgreeWithAReferenceHermite)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    AnimationCurve curve;
    float time = 0.0f;
    for (int i = 0; i < 12; ++i)
    {
        curve.m_Curve.push_back(Key(time, value(rng), value(rng), value(rng)));
        time += 0.1f + std::fabs(value(rng));
    }
    const float last = curve.m_Curve.back().time;
    std::uniform_real_distribution<float> times(0.0f, last);
    AnimationCurve::Cache own;
    for (int i = 0; i < 2000; ++i)
    {
        // Half increasing, half random: both the hint walk and the search.
        const float t = i < 1000 ? last * float(i) / 1000.0f : times(rng);
        int l = 0;
        while (l + 1 < curve.GetKeyCount() && curve.m_Curve[size_t(l) + 1].time <= t)
            ++l;
        const double expected = Hermite(curve.m_Curve[size_t(l)], curve.m_Curve[size_t(l) + 1], t);
        EXPECT_NEAR(expected, curve.Evaluate(t), 2e-4) << t;
        EXPECT_NEAR(expected, curve.EvaluateWithoutCache(t), 2e-4) << t;
        EXPECT_NEAR(expected, curve.EvaluateClamp(t, &own), 2e-4) << t;
    }
    EXPECT_TRUE(std::isfinite(own.time)) << "a caller's cache is the one written";
    ExpectInvalid<AnimationCurve>(curve.m_ClampCache);
}

TEST(AnimationCurve, VectorAndRotationCurvesInterpolateComponents)
{
    AnimationCurveTpl<Vector3f> vectors;
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 1, 2)), b(2.0f, Vector3f(4, -1, 2));
    a.outSlope = Vector3f(1, 0, -1);
    b.inSlope = Vector3f(0, 2, 1);
    vectors.m_Curve.push_back(a);
    vectors.m_Curve.push_back(b);
    for (int c = 0; c < 3; ++c)
    {
        const Keyframe l = Key(0.0f, a.value[c], 0, a.outSlope[c]);
        const Keyframe r = Key(2.0f, b.value[c], b.inSlope[c], 0);
        EXPECT_NEAR(Hermite(l, r, 0.7), vectors.Evaluate(0.7f)[c], 1e-5);
        EXPECT_NEAR(Hermite(l, r, 1.3), vectors.EvaluateWithoutCache(1.3f)[c], 1e-5);
    }

    // Rotations are not normalised.
    AnimationCurveTpl<Quaternionf> rotations;
    rotations.m_Curve.push_back(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    rotations.m_Curve.push_back(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 1, 0, 0)));
    const Quaternionf mid = rotations.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(0.5f, mid.y);
    EXPECT_FLOAT_EQ(0.5f, mid.w);
}

TEST(AnimationCurve, WeightedSegmentsAreExactAndNeverCached)
{
    struct Row
    {
        int leftMode, rightMode;
        float outWeight, inWeight, outSlope, inSlope;
    };
    const Row rows[] = {
        {2, 0, 0.8f, 0.2f, 1.0f, -2.0f}, {0, 1, 0.5f, 0.9f, 3.0f, 0.0f}, {2, 1, 0.05f, 0.05f, -1.0f, 4.0f},
        {3, 3, 1.0f, 1.0f, 0.0f, 0.0f},  {2, 1, 0.6f, 0.4f, 2.0f, 2.0f},   {2, 0, 1.0f / 3.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.leftMode << "/" << row.rightMode << " weights " << row.outWeight << ", " << row.inWeight);
        Keyframe l = Key(1.0f, -1.0f, 0, row.outSlope), r = Key(3.0f, 2.0f, row.inSlope, 0);
        l.weightedMode = row.leftMode;
        l.outWeight = row.outWeight;
        r.weightedMode = row.rightMode;
        r.inWeight = row.inWeight;
        AnimationCurve curve = MakeCurve({l, r});
        for (float t = 1.0f; t < 3.0f; t += 0.125f)
            EXPECT_NEAR(WeightedReference(l, r, t), curve.Evaluate(t), 2e-3) << t;
        ExpectInvalid<AnimationCurve>(curve.m_Cache);
        EXPECT_NEAR(WeightedReference(l, r, 2.2), curve.EvaluateClamp(2.2f), 2e-3);
        ExpectInvalid<AnimationCurve>(curve.m_ClampCache);
    }
}

TEST(AnimationCurve, EqualTimesMakeAJump)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f), Key(1.0f, 5.0f), Key(2.0f, 5.0f)});
    EXPECT_EQ(5.0f, curve.Evaluate(1.0f)) << "at the shared time the later key, with a fresh cache";
    curve.InvalidateCache();
    EXPECT_NEAR(1.0f, curve.Evaluate(0.99999f), 1e-4f);
    EXPECT_EQ(1.0f, InterpolateKeyframe(curve.m_Curve[1], curve.m_Curve[2], 1.0f)) << "dx 0 gives the left value";
    // A hint on the earlier key finds the jump itself: an empty cached range, the earlier value.
    AnimationCurve::Cache cache;
    cache.index = 1;
    EXPECT_EQ(1.0f, curve.Evaluate(1.0f, &cache));
    EXPECT_EQ(1, cache.index);
    EXPECT_EQ(cache.time, cache.timeEnd);

    AnimationCurve atStart = MakeCurve({Key(0.0f, 3.0f), Key(0.0f, 4.0f), Key(1.0f, 4.0f)});
    EXPECT_EQ(3.0f, atStart.EvaluateClamp(0.0f)) << "at the first key time the earlier key";
}

TEST(AnimationCurve, LookupHintsAndSearch)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0), Key(4, 0), Key(5, 0), Key(6, 0), Key(7, 0)});
    struct Row
    {
        int hint;
        float t;
        int left, right;
    };
    const Row rows[] = {
        {-1, 3.5f, 3, 4}, {2, 3.5f, 3, 4}, {2, 5.5f, 5, 6}, {2, 6.5f, 6, 7}, {5, 1.5f, 1, 2}, {5, 5.0f, 5, 6},
        {99, 2.5f, 2, 3}, {-7, 2.5f, 2, 3}, {0, 7.0f, 7, 7}, {3, 9.0f, 7, 7}, {3, -1.0f, 0, 1}, {3, kNaN, 7, 7},
    };
    for (const Row& row : rows)
    {
        AnimationCurve::Cache cache;
        cache.index = row.hint;
        int left = -2, right = -2;
        curve.FindIndexForSampling(cache, row.t, left, right);
        EXPECT_EQ(row.left, left) << "hint " << row.hint << " t " << row.t;
        EXPECT_EQ(row.right, right) << "hint " << row.hint << " t " << row.t;
    }
}

TEST(AnimationCurve, EvaluationStaysInsideTheKeysWhateverTheyHold)
{
    // Non-finite and unordered times from data, hints out of range, odd times: values may be
    // anything, indices never leave the array (the sanitizer build checks the reads).
    const float odd[] = {kNaN, kInf, -kInf, 0.0f, 1.0f, -1e30f, 1e30f, 2.5f};
    const std::initializer_list<Keyframe> shapes[] = {
        {Key(kNaN, 1), Key(1, 2)},
        {Key(0, 1), Key(kNaN, 2), Key(2, 3)},
        {Key(3, 1), Key(1, 2), Key(2, 3), Key(0, 4)},
        {Key(0, 1), Key(kInf, 2)},
        {Key(-kInf, 1), Key(0, kNaN)},
        {Key(0, 1), Key(1e-30f, 2), Key(2e-30f, 3)},
    };
    for (const auto& keys : shapes)
    {
        for (int mode = -1; mode <= 3; ++mode)
        {
            AnimationCurve curve = MakeCurve(keys, mode, mode);
            for (float t : odd)
            {
                for (int hint : {-5, -1, 0, 1, 3, 1000})
                {
                    AnimationCurve::Cache cache;
                    cache.index = hint;
                    curve.Evaluate(t, &cache);
                    curve.EvaluateClamp(t, &cache);
                    curve.m_Cache.index = hint;
                    curve.EvaluateWithoutCache(t);
                    curve.Evaluate(t);
                }
            }
        }
    }
}

TEST(AnimationCurve, AddKeyKeepsTimeOrder)
{
    AnimationCurve curve;
    EXPECT_EQ(0, curve.AddKey(Key(2.0f, 1.0f)));
    EXPECT_EQ(0, curve.AddKey(Key(1.0f, 2.0f)));
    EXPECT_EQ(2, curve.AddKey(Key(3.0f, 3.0f)));
    EXPECT_EQ(1, curve.AddKey(Key(1.5f, 4.0f)));
    curve.Evaluate(1.2f);
    EXPECT_EQ(-1, curve.AddKey(Key(1.5f, 9.0f))) << "an equal time";
    ExpectInvalid<AnimationCurve>(curve.m_Cache);
    ASSERT_EQ(4, curve.GetKeyCount());
    const float times[] = {1.0f, 1.5f, 2.0f, 3.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(times[i], curve.GetKey(i).time);
    EXPECT_EQ(4.0f, curve.GetKey(1).value);
}

TEST(AnimationCurve, SetKeysDropsNonFiniteKeysAndSorts)
{
    const Keyframe keys[] = {Key(3, 1), Key(kNaN, 2), Key(1, kInf), Key(0, 4, kInf, -kInf), Key(2, 5), Key(-kInf, 6), Key(1, -kNaN)};
    AnimationCurve curve;
    curve.Evaluate(0.5f);
    curve.SetKeys(keys, sizeof(keys) / sizeof(keys[0]));
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(kInf, curve.GetKey(0).inSlope) << "infinite slopes stay";
    EXPECT_EQ(2.0f, curve.GetKey(1).time);
    EXPECT_EQ(3.0f, curve.GetKey(2).time);
    ExpectInvalid<AnimationCurve>(curve.m_Cache);

    AnimationCurveTpl<Vector3f> vectors;
    KeyframeTpl<Vector3f> v[2] = {KeyframeTpl<Vector3f>(1.0f, Vector3f(1, kNaN, 1)), KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3))};
    vectors.SetKeys(v, 2);
    ASSERT_EQ(1, vectors.GetKeyCount());
    EXPECT_EQ(0.0f, vectors.GetKey(0).time);
}

TEST(AnimationCurve, EditsInvalidateTheCaches)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 0, 1), Key(1, 1, 1, 1), Key(2, 4, 1, 0)});
    auto warm = [&] {
        curve.Evaluate(0.5f);
        curve.EvaluateClamp(0.5f);
    };
    warm();
    curve.RemoveKeys(1, 2);
    ExpectInvalid<AnimationCurve>(curve.m_Cache);
    ExpectInvalid<AnimationCurve>(curve.m_ClampCache);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(2.0f, curve.GetKey(1).time);
    curve.RemoveKeys(-3, 1000); // cut to the keys there are
    EXPECT_EQ(0, curve.GetKeyCount());

    curve = MakeCurve({Key(1, 0, 4, -2), Key(3, 1, 6, 8)});
    warm();
    curve.ScaleTime(2.0f);
    ExpectInvalid<AnimationCurve>(curve.m_Cache);
    EXPECT_EQ(2.0f, curve.GetKey(0).time);
    EXPECT_EQ(2.0f, curve.GetKey(0).inSlope);
    EXPECT_EQ(-1.0f, curve.GetKey(0).outSlope);
    EXPECT_EQ(6.0f, curve.GetKey(1).time);
    EXPECT_EQ(4.0f, curve.GetKey(1).outSlope);
}

TEST(AnimationCurve, GetKeysCopies)
{
    AnimationCurve curve = MakeCurve({Key(0, 1), Key(1, 2)});
    AnimationCurve::KeyframeContainer keys = curve.GetKeys(MemLabelIdentifier::Animation);
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(MemLabelIdentifier::Animation, keys.get_label());
    keys[0].value = 9.0f;
    EXPECT_EQ(1.0f, curve.GetKey(0).value);
}

TEST(AnimationCurve, Equality)
{
    AnimationCurve a = MakeCurve({Key(0, 1, 2, 3), Key(1, 2)});
    AnimationCurve b = a;
    EXPECT_TRUE(AnimationCurve::Equals(&a, &a));
    EXPECT_TRUE(AnimationCurve::Equals(nullptr, nullptr));
    EXPECT_FALSE(AnimationCurve::Equals(&a, nullptr));
    EXPECT_FALSE(AnimationCurve::Equals(nullptr, &a));
    EXPECT_TRUE(AnimationCurve::Equals(&a, &b));
    b.Evaluate(0.5f);
    EXPECT_TRUE(AnimationCurve::Equals(&a, &b)) << "caches are not compared";

    const std::function<void(AnimationCurve&)> changes[] = {
        [](AnimationCurve& c) { c.m_Curve[1].outWeight = 0.5f; },
        [](AnimationCurve& c) { c.m_Curve[0].weightedMode = 1; },
        [](AnimationCurve& c) { c.m_Curve[0].inSlope = 0.0f; },
        [](AnimationCurve& c) { c.m_PostInfinity = kCurveWrapRepeat; },
        [](AnimationCurve& c) { c.m_RotationOrder = 0; },
        [](AnimationCurve& c) { c.m_Curve.pop_back(); },
    };
    for (const auto& change : changes)
    {
        AnimationCurve c = a;
        change(c);
        EXPECT_FALSE(AnimationCurve::Equals(&a, &c));
    }
}

TEST(AnimationCurve, ScriptWrapModes)
{
    const int expected[][2] = {{0, 4}, {1, 2}, {2, 8}, {3, 0}, {4, 8}, {-1, 8}};
    AnimationCurve curve;
    for (const auto& row : expected)
    {
        curve.m_PreInfinity = row[0];
        curve.m_PostInfinity = row[0];
        EXPECT_EQ(row[1], curve.GetPreWrapMode());
        EXPECT_EQ(row[1], curve.GetPostWrapMode());
    }
}
