// Muscle clips built in code for the clip-constant, root-motion and pose tests: a constant whose
// index table binds chosen humanoid attributes to values 0, 1, ... in order, start and stop values
// set by hand, value arrays filled block by block, and dense clips sampled from functions of time.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>
#include "Runtime/Animation/ClipDataBuilders.h"
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"

namespace cliptest
{
using namespace sorvel;

inline xform ClipX(float tx, float ty, float tz, const float4& q = IdentityQuaternion())
{
    xform x = IdentityXform();
    x.t = MakeFloat3(tx, ty, tz);
    x.q = q;
    return x;
}

// Reference products (translation-rotation only), written apart from the code under test.
inline float3 ClipRotate(const float4& q, const float3& v)
{
    const float4 p = MakeFloat4(v.x, v.y, v.z, 0.0f);
    const float4 c = MakeFloat4(-q.x, -q.y, -q.z, q.w);
    const float4 r = recordtest::QuatProduct(recordtest::QuatProduct(q, p), c);
    return MakeFloat3(r.x, r.y, r.z);
}
inline xform ClipCompose(const xform& a, const xform& b)
{
    const float3 r = ClipRotate(a.q, b.t);
    return ClipX(a.t.x + r.x, a.t.y + r.y, a.t.z + r.z, recordtest::QuatProduct(a.q, b.q));
}
inline xform ClipInverse(const xform& a)
{
    const float4 c = MakeFloat4(-a.q.x, -a.q.y, -a.q.z, a.q.w);
    const float3 r = ClipRotate(c, a.t);
    return ClipX(-r.x, -r.y, -r.z, c);
}

// Rotations are compared as rotations (q and -q alike) unless exactSign.
inline void ExpectXformNear(const xform& expected, const xform& actual, float tolerance, const char* what, bool exactSign = false)
{
    EXPECT_NEAR(expected.t.x, actual.t.x, tolerance) << what;
    EXPECT_NEAR(expected.t.y, actual.t.y, tolerance) << what;
    EXPECT_NEAR(expected.t.z, actual.t.z, tolerance) << what;
    const float dot = expected.q.x * actual.q.x + expected.q.y * actual.q.y + expected.q.z * actual.q.z + expected.q.w * actual.q.w;
    const float sign = exactSign || dot >= 0.0f ? 1.0f : -1.0f;
    EXPECT_NEAR(expected.q.x, sign * actual.q.x, tolerance) << what;
    EXPECT_NEAR(expected.q.y, sign * actual.q.y, tolerance) << what;
    EXPECT_NEAR(expected.q.z, sign * actual.q.z, tolerance) << what;
    EXPECT_NEAR(expected.q.w, sign * actual.q.w, tolerance) << what;
}

// A constant over a clip of valueCount constant values (counts only: its values are handed in).
struct MuscleConstant
{
    explicit MuscleConstant(uint32_t valueCount)
    {
        clip = CreateClip(allocator);
        clip->m_ConstantClip.curveCount = valueCount;
        constant = CreateClipMuscleConstant(clip, allocator);
    }
    // Binds the seven attributes of a block to the next values.
    void BindBlock(int32_t block)
    {
        for (int32_t j = 0; j < 7; ++j)
            Bind(block + j);
    }
    int32_t Bind(int32_t attribute)
    {
        constant->m_IndexArray[attribute] = next;
        return next++;
    }
    void SetStart(int32_t block, const xform& x) { ForBlock(block, x, [this](int32_t i, float v) { constant->m_ValueArrayDelta[i].m_Start = v; }); }
    void SetStop(int32_t block, const xform& x) { ForBlock(block, x, [this](int32_t i, float v) { constant->m_ValueArrayDelta[i].m_Stop = v; }); }
    void Set(std::vector<float>& values, int32_t block, const xform& x) const
    {
        ForBlock(block, x, [&values](int32_t i, float v) { values[size_t(i)] = v; });
    }
    std::vector<float> Values() const { return std::vector<float>(constant->m_ValueArrayCount, 0.0f); }

    memory::ChainedAllocator allocator{16384, MemLabelIdentifier::Animation};
    Clip* clip = nullptr;
    ClipMuscleConstant* constant = nullptr;
    int32_t next = 0;

private:
    template<class Write>
    void ForBlock(int32_t block, const xform& x, const Write& write) const
    {
        const float v[7] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
        for (int32_t j = 0; j < 7; ++j)
            if (constant->m_IndexArray[block + j] >= 0)
                write(constant->m_IndexArray[block + j], v[j]);
    }
};

// A curve through f over [0, 1] with keys every 0.05 and slopes from f.
inline AnimationCurve Sampled(const std::function<float(float)>& f)
{
    AnimationCurve curve;
    for (int i = 0; i <= 20; ++i)
    {
        const float t = float(i) / 20.0f;
        Keyframe key(t, f(t));
        key.inSlope = key.outSlope = (f(t + 1e-3f) - f(t - 1e-3f)) / 2e-3f;
        curve.AddKey(key);
    }
    return curve;
}

// A 1 s clip of dense curves, curve i bound to attributes[i], and its constant.
struct DenseMuscleClip
{
    DenseMuscleClip(const std::vector<int32_t>& attributes, const std::vector<std::function<float(float)>>& curves)
    {
        clip = CreateClip(allocator);
        const uint32_t count = uint32_t(curves.size());
        EXPECT_TRUE(DenseClipBuilder::Initialize(clip->m_DenseClip, count, allocator, 0.0f, 1.0f, 60.0f));
        for (uint32_t i = 0; i < count; ++i)
        {
            AnimationCurve curve = Sampled(curves[i]);
            DenseClipBuilder::SampleFloat(clip->m_DenseClip, i, curve);
        }
        constant = CreateClipMuscleConstant(clip, allocator);
        for (uint32_t i = 0; i < count; ++i)
            constant->m_IndexArray[attributes[i]] = int32_t(i);
    }
    memory::ChainedAllocator allocator{16384, MemLabelIdentifier::Animation};
    Clip* clip = nullptr;
    ClipMuscleConstant* constant = nullptr;
};
} // namespace cliptest
