#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Math/AnimationCurve.h"

namespace
{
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
