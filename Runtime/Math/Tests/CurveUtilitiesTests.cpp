#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Math/CurveUtilities.h"

namespace
{
template<class T>
KeyframeTpl<T> WeightedOut(float time, const T& value, const T& outSlope, float weight)
{
    KeyframeTpl<T> key(time, value);
    key.outSlope = outSlope;
    key.weightedMode = kKeyframeWeightedOut;
    curve_detail::SetAllComponents(key.outWeight, weight);
    return key;
}

// Key i's out-slope and key i + 1's in-slope are the chord slope of every segment from first.
void ExpectLinearFrom(const AnimationCurve& curve, int first)
{
    for (int i = first; i + 1 < curve.GetKeyCount(); ++i)
    {
        const Keyframe& l = curve.GetKey(i);
        const Keyframe& r = curve.GetKey(i + 1);
        const float chord = (l.value - r.value) / (l.time - r.time);
        EXPECT_FLOAT_EQ(chord, l.outSlope) << "segment " << i;
        EXPECT_FLOAT_EQ(chord, r.inSlope) << "segment " << i;
    }
}
} // namespace

TEST(CurveUtilities, SegmentTangentsLinear)
{
    AnimationCurve curve;
    curve.m_Curve.push_back(Keyframe(0.0f, 1.0f));
    curve.m_Curve.push_back(Keyframe(2.0f, 5.0f));
    curve.m_Curve.push_back(Keyframe(3.0f, 2.0f));
    curve.Evaluate(0.5f);
    SetAllTangentsLinear(curve);
    ExpectLinearFrom(curve, 0);
    EXPECT_EQ(0.0f, curve.GetKey(0).inSlope) << "the outer tangents stay";
    EXPECT_EQ(0.0f, curve.GetKey(2).outSlope);
    EXPECT_EQ(0, curve.m_Cache.index) << "the cache is not invalidated";
    EXPECT_EQ(0.0f, curve.m_Cache.time);

    // No segment there: nothing changes.
    for (int segment : {-1, 2, 40})
        SetSegmentTangentsLinear(curve, segment);
    ExpectLinearFrom(curve, 0);
    AnimationCurve single;
    single.m_Curve.push_back(Keyframe(0.0f, 1.0f));
    SetSegmentTangentsLinear(single, 0);
    EXPECT_EQ(0.0f, single.GetKey(0).outSlope);

    AnimationCurveTpl<Vector3f> vectors;
    vectors.m_Curve.push_back(KeyframeTpl<Vector3f>(1.0f, Vector3f(0, 1, 2)));
    vectors.m_Curve.push_back(KeyframeTpl<Vector3f>(3.0f, Vector3f(4, 1, -2)));
    SetSegmentTangentsLinear(vectors, 0);
    EXPECT_EQ(Vector3f(2, 0, -2), vectors.GetKey(0).outSlope);
    EXPECT_EQ(Vector3f(2, 0, -2), vectors.GetKey(1).inSlope);
}

TEST(CurveUtilities, IsWeighted)
{
    AnimationCurve curve;
    Keyframe key(0.0f, 1.0f);
    key.weightedMode = 3;
    curve.m_Curve.push_back(key);
    EXPECT_FALSE(curve.IsWeighted()) << "a single key";
    curve.m_Curve.push_back(Keyframe(1.0f, 1.0f));
    EXPECT_TRUE(curve.IsWeighted());
    curve.m_Curve[0].weightedMode = 0;
    EXPECT_FALSE(curve.IsWeighted());
    curve.m_Curve[1].weightedMode = kKeyframeWeightedOut; // the last key's out-tangent counts too
    EXPECT_TRUE(curve.IsWeighted());
}

TEST(CurveUtilities, BakeTwoKeysAtTenSamplesPerSecond)
{
    AnimationCurve source;
    source.m_Curve.push_back(WeightedOut(0.0f, 0.0f, 3.0f, 0.8f));
    Keyframe end(1.0f, 1.0f);
    end.inSlope = -1.0f;
    end.outSlope = 7.0f;
    source.m_Curve.push_back(end);
    AnimationCurve reference = source;

    AnimationCurve baked;
    ASSERT_TRUE(BakeWeightedSegments(source, baked, 10.0f));
    ASSERT_EQ(11, baked.GetKeyCount());
    for (int i = 0; i < 11; ++i)
    {
        const Keyframe& key = baked.GetKey(i);
        EXPECT_FLOAT_EQ(float(i) / 10.0f, key.time);
        EXPECT_NEAR(reference.EvaluateWithoutCache(key.time), key.value, 1e-6f);
        EXPECT_EQ(0, key.weightedMode);
        EXPECT_FLOAT_EQ(1.0f / 3.0f, key.outWeight);
    }
    ExpectLinearFrom(baked, 0);
    EXPECT_EQ(0.0f, baked.GetKey(0).inSlope) << "the first key keeps its in-slope";
    EXPECT_EQ(7.0f, baked.GetKey(10).outSlope) << "the last key keeps its out-slope";
    EXPECT_FALSE(baked.IsWeighted());
}

TEST(CurveUtilities, BakeCopiesUnweightedSegments)
{
    // Keys 0-1 plain, 1-2 weighted (in-tangent of key 2), 2-3 plain, 3-4 shorter than a frame.
    AnimationCurve source;
    Keyframe k0(0.0f, 0.0f), k1(1.0f, 2.0f), k2(1.5f, 1.0f), k3(2.0f, 4.0f), k4(2.01f, 5.0f);
    k0.outSlope = 1.0f;
    k0.outWeight = 0.9f; // unweighted: kept as it is
    k1.inSlope = 2.0f;
    k1.outSlope = -1.0f;
    k2.weightedMode = kKeyframeWeightedIn;
    k2.inWeight = 0.6f;
    k2.outSlope = 5.0f;
    k3.weightedMode = kKeyframeWeightedOut;
    k3.inSlope = 9.0f;
    for (const Keyframe& k : {k0, k1, k2, k3, k4})
        source.m_Curve.push_back(k);

    AnimationCurve baked;
    ASSERT_TRUE(BakeWeightedSegments(source, baked, 4.0f));
    // k0, k1 (start, in-slope kept), sample at 1.25, k2 (end of weighted), k3 copied, k4.
    const float times[] = {0.0f, 1.0f, 1.25f, 1.5f, 2.0f, 2.01f};
    ASSERT_EQ(6, baked.GetKeyCount());
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(times[i], baked.GetKey(i).time);
    EXPECT_EQ(0.9f, baked.GetKey(0).outWeight) << "keys before the first weighted segment are copied";
    EXPECT_EQ(1.0f, baked.GetKey(0).outSlope);
    EXPECT_EQ(2.0f, baked.GetKey(1).inSlope);
    EXPECT_FLOAT_EQ((2.0f - baked.GetKey(2).value) / (1.0f - 1.25f), baked.GetKey(1).outSlope);
    EXPECT_EQ(kKeyframeWeightedOut, baked.GetKey(4).weightedMode) << "the unweighted segment's right key is copied as it is";
    EXPECT_EQ(9.0f, baked.GetKey(4).inSlope);
    // 2.0 and 2.01 are frames 8 and 8: no sample, a linear join.
    EXPECT_FLOAT_EQ((4.0f - 5.0f) / (2.0f - 2.01f), baked.GetKey(4).outSlope);
    EXPECT_EQ(0, baked.GetKey(5).weightedMode);
}

TEST(CurveUtilities, BakeRefusesCurvesWithoutWeightedSegments)
{
    AnimationCurve source, destination;
    EXPECT_FALSE(BakeWeightedSegments(source, destination, 30.0f));
    source.m_Curve.push_back(WeightedOut(0.0f, 1.0f, 0.0f, 0.5f));
    EXPECT_FALSE(BakeWeightedSegments(source, destination, 30.0f)) << "one key";
    source.m_Curve[0].weightedMode = kKeyframeWeightedIn; // an in-weight on the first key weights no segment
    source.m_Curve.push_back(Keyframe(1.0f, 2.0f));
    EXPECT_FALSE(BakeWeightedSegments(source, destination, 30.0f));
    EXPECT_EQ(0, destination.GetKeyCount());

    // Non-finite key times sample nothing and still end the segment.
    AnimationCurve odd;
    odd.m_Curve.push_back(WeightedOut(std::nanf(""), 0.0f, 0.0f, 0.5f));
    odd.m_Curve.push_back(Keyframe(1e30f, 2.0f));
    EXPECT_TRUE(BakeWeightedSegments(odd, destination, 60.0f));
    EXPECT_EQ(2, destination.GetKeyCount());
}

TEST(CurveUtilities, BakeVectorAndRotationCurves)
{
    AnimationCurveTpl<Vector3f> vectors, bakedVectors;
    vectors.m_Curve.push_back(WeightedOut(0.0f, Vector3f(0, 1, 2), Vector3f(1, 0, -1), 0.7f));
    vectors.m_Curve.push_back(KeyframeTpl<Vector3f>(0.5f, Vector3f(1, 1, 0)));
    AnimationCurveTpl<Vector3f> reference = vectors;
    ASSERT_TRUE(BakeWeightedSegments(vectors, bakedVectors, 10.0f));
    ASSERT_EQ(6, bakedVectors.GetKeyCount());
    const Vector3f expected = reference.EvaluateWithoutCache(0.2f);
    EXPECT_EQ(expected, bakedVectors.GetKey(2).value);

    AnimationCurveTpl<Quaternionf> rotations, bakedRotations;
    rotations.m_Curve.push_back(WeightedOut(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 1, 0, 0), 0.5f));
    rotations.m_Curve.push_back(KeyframeTpl<Quaternionf>(0.3f, Quaternionf(0, 1, 0, 0)));
    ASSERT_TRUE(BakeWeightedSegments(rotations, bakedRotations, 10.0f));
    ASSERT_EQ(4, bakedRotations.GetKeyCount());
    EXPECT_EQ(Quaternionf(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f), bakedRotations.GetKey(3).inWeight);
}
