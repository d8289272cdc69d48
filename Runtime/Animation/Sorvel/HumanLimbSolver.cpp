#include "Runtime/Animation/Sorvel/HumanLimbSolver.h"
#include <cmath>
#include "Runtime/Animation/Sorvel/FastMath.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"

namespace sorvel
{
const LimbTableRow LimbTable[kHumanGoalCount] = {
    {5, 1, 3, 5},     // "LeftFoot": "LeftUpperLeg", "LeftLowerLeg", "LeftFoot"
    {6, 2, 4, 6},     // "RightFoot"
    {18, 14, 16, 18}, // "LeftHand": "LeftUpperArm", "LeftLowerArm", "LeftHand"
    {19, 15, 17, 19}, // "RightHand"
};

// Helpers named apart: unity builds join this file with its neighbours.
namespace limbsolver
{

math::float4 Position(const SkeletonPose& pose, int32_t node)
{
    return math::BlendW(Load(pose.m_X[node].t), math::Zero());
}

// normalise(a + (b - a) f), b sign-aligned with a first.
math::float4 BlendRotation(math::float4 a, math::float4 b, float f)
{
    const math::float4 aligned = _mm_xor_ps(b, _mm_and_ps(math::Dot4(a, b), math::SignMask()));
    return math::QuatNormalize(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(aligned, a), math::Splat(f))));
}

// The interior angle at the middle joint for sides a, b and the opposite side c.
float JointAngle(float a, float b, float c)
{
    const float cosine = (a * a + b * b - c * c) / (a * b) / 2.0f;
    return FastAcos(std::fmin(std::fmax(cosine, -1.0f), 1.0f));
}

// q of the twist-angle reading: normalise(conj(parentFrame) L boneFrame).
math::float4 AxesFrameRotation(const SkeletonAxes& axes, const float4& q)
{
    return math::QuatNormalize(math::QuatMul(math::QuatMul(math::QuatConjugate(Load(axes.parentFrame)), Load(q)), Load(axes.boneFrame)));
}

math::float4 FromAxesFrame(const SkeletonAxes& axes, math::float4 k)
{
    return math::QuatNormalize(math::QuatMul(math::QuatMul(Load(axes.parentFrame), k), math::QuatConjugate(Load(axes.boneFrame))));
}


float TwistDegrees(const SkeletonAxes& axes, const float4& q)
{
    float4 k;
    Store(k, AxesFrameRotation(axes, q));
    return std::fabs(2.0f * math::Lane<0>(math::Atan(math::Splat(k.x / ScalarPartDivisor(k.w))))) * 57.29578f;
}
} // namespace limbsolver

using namespace limbsolver;

void HumanStretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& target, float h, SkeletonPose& local,
    SkeletonPose& global)
{
    (void)skeleton;
    const math::float4 p = Position(global, top);
    const float length = Length3(_mm_sub_ps(Position(global, middle), p)) + Length3(_mm_sub_ps(Position(global, end), Position(global, middle)));
    const float ratio = Length3(_mm_sub_ps(math::BlendW(Load(target), math::Zero()), p)) / length;
    if (!(ratio > 1.0f - h))
        return;
    const float x = std::fmin(std::fmax((ratio - (1.0f - h)) / (2.0f * h), 0.0f), 1.0f);
    const math::float4 k = math::Splat(1.0f + h * x * x);
    Store(local.m_X[middle].t, _mm_mul_ps(Load(local.m_X[middle].t), k));
    Store(local.m_X[end].t, _mm_mul_ps(Load(local.m_X[end].t), k));
}

void HumanSolveLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const xform& goal, SkeletonPose& local,
    SkeletonPose& global, float w)
{
    const math::float4 ft = Load(local.m_X[top].q);
    const math::float4 fm = Load(local.m_X[middle].q);

    // Pre-bend: keep the first muscle, drop the second, keep nine tenths of the third.
    const float4 m = SkeletonNodeRotationToMuscles(skeleton, local, middle);
    SkeletonNodeMusclesToRotation(skeleton, local, MakeFloat4(m.x, 0.0f, 0.9f * m.z, 0.0f), middle);
    SkeletonChainLocalToGlobal(skeleton, local, global, end, middle);

    const math::float4 p = Position(global, top);
    const math::float4 mid = Position(global, middle);
    const math::float4 e = Position(global, end);
    const math::float4 t = math::BlendW(Load(goal.t), math::Zero());
    const float a = Length3(_mm_sub_ps(mid, p));
    const float b = Length3(_mm_sub_ps(e, mid));
    const float current = JointAngle(a, b, Length3(_mm_sub_ps(e, p)));
    const float wanted = JointAngle(a, b, Length3(_mm_sub_ps(t, p)));
    const math::float4 cross = math::Cross3(_mm_sub_ps(mid, p), _mm_sub_ps(e, mid));
    const float crossLength = Length3(cross);
    // A straight limb has no bend plane: the bend is left out and only the aim below acts.
    if (crossLength > 0.0f)
    {
        float s, c;
        FastSinCos((current - wanted) * 0.5f, s, c);
        const math::float4 r = math::BlendW(_mm_mul_ps(cross, math::Splat(s / crossLength)), math::Splat(c));
        Store(global.m_X[middle].q, math::QuatNormalize(math::QuatMul(r, Load(global.m_X[middle].q))));
        SkeletonChainGlobalToLocal(skeleton, global, local, middle, middle);
    }
    Store(local.m_X[middle].q, BlendRotation(fm, Load(local.m_X[middle].q), w));

    SkeletonChainLocalToGlobal(skeleton, local, global, end, middle);
    const math::float4 arc = ShortestArc(_mm_sub_ps(Position(global, end), p), _mm_sub_ps(t, p));
    Store(global.m_X[top].q, math::QuatMul(arc, Load(global.m_X[top].q)));
    SkeletonChainGlobalToLocal(skeleton, global, local, top, top);
    const math::float4 n = Load(local.m_X[top].q);
    Store(local.m_X[top].q, BlendRotation(n, ft, FastFourthPowerOfComplement(w)));
}

void HumanApplyLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& hint, SkeletonPose& local,
    SkeletonPose& global, float hintWeight, float epsilon)
{
    const math::float4 p = Position(global, top);
    const math::float4 mid = Position(global, middle);
    const math::float4 e = Position(global, end);
    const float axisLength = Length3(_mm_sub_ps(e, p));
    if (!(axisLength > 0.0f))
        return;
    const math::float4 u = _mm_mul_ps(_mm_sub_ps(e, p), math::Splat(1.0f / axisLength));
    const math::float4 a = _mm_sub_ps(mid, p);
    const math::float4 g = _mm_sub_ps(a, _mm_mul_ps(u, math::Dot3(a, u)));
    const float bend = Length3(g);
    if (!(bend > 0.0f))
        return;
    const math::float4 h = _mm_sub_ps(math::BlendW(Load(hint), math::Zero()), p);
    const math::float4 n = _mm_sub_ps(h, _mm_mul_ps(u, math::Dot3(u, h)));
    if (!(Length3(n) > 0.0f))
        return;
    const float t = (Length3(a) + Length3(_mm_sub_ps(e, mid))) * epsilon;
    if (!(bend > t))
        return;
    float k = bend > 2.0f * t ? 1.0f : 1.0f - (2.0f * t - bend) / (2.0f * t - t);
    k *= hintWeight;
    const math::float4 r = ShortestArc(g, n);
    const math::float4 partial = _mm_mul_ps(r, math::Set(k, k, k, 1.0f));
    Store(global.m_X[top].q, math::QuatNormalize(math::QuatMul(partial, Load(global.m_X[top].q))));
    SkeletonChainGlobalToLocal(skeleton, global, local, top, top);
}

float HumanNodeTwistDegrees(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    return axes != nullptr ? TwistDegrees(*axes, local.m_X[node].q) : 0.0f;
}

void HumanTransferTwist(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t middleBone, int32_t endBone, int32_t iterations,
    float toleranceDegrees)
{
    const Skeleton& skeleton = *human.skeleton;
    const int32_t m = human.HumanBoneIndex[middleBone];
    const int32_t e = human.HumanBoneIndex[endBone];
    if (m < 0 || e < 0)
        return;
    const SkeletonAxes* middleAxes = SkeletonNodeAxes(skeleton, m);
    const SkeletonAxes* endAxes = SkeletonNodeAxes(skeleton, e);
    const int32_t parent = skeleton.m_Node[m].m_ParentId;
    if (middleAxes == nullptr || endAxes == nullptr || parent < 0)
        return;

    work.m_X[parent].q = IdentityQuaternion();
    SkeletonChainLocalToGlobalRotation(skeleton, local, work, e, m);
    const float4 formerMiddle = local.m_X[m].q;
    const math::float4 kept = Load(work.m_X[e].q);
    const math::float4 neutralMiddle = FromAxesFrame(*middleAxes, math::Set(0.0f, 0.0f, 0.0f, 1.0f));
    const math::float4 neutralEnd = FromAxesFrame(*endAxes, math::Set(0.0f, 0.0f, 0.0f, 1.0f));
    float previous = 360.0f;
    for (int32_t i = 0; i < iterations; ++i)
    {
        const float error = TwistDegrees(*endAxes, local.m_X[e].q);
        if (error < toleranceDegrees || (i >= 2 && error > previous))
            break;
        if (i == 0)
        {
            Store(local.m_X[m].q, neutralMiddle);
            Store(local.m_X[e].q, neutralEnd);
        }
        else
        {
            // The swing of a swing-then-twist split, with the twist left out.
            float4 k;
            Store(k, AxesFrameRotation(*endAxes, local.m_X[e].q));
            const float d = ScalarPartDivisor(k.w);
            const float nx = k.x / d, ny = k.y / d, nz = k.z / d;
            const float n = 1.0f + nx * nx;
            Store(local.m_X[e].q, FromAxesFrame(*endAxes, math::QuatNormalize(math::Set(0.0f, (ny - nz * nx) / n, (nz + ny * nx) / n, 1.0f))));
        }
        SkeletonChainLocalToGlobalRotation(skeleton, local, work, e, m);
        Store(local.m_X[m].q,
            math::QuatNormalize(math::QuatMul(math::QuatMul(kept, math::QuatConjugate(Load(work.m_X[e].q))), Load(local.m_X[m].q))));
        SkeletonKeepBoneAxis(skeleton, formerMiddle, local.m_X[m].q, m);
        SkeletonChainLocalToGlobalRotation(skeleton, local, work, e, m);
        Store(work.m_X[e].q, kept);
        SkeletonChainGlobalToLocalRotation(skeleton, work, local, e, e);
        previous = error;
    }
}

void HumanSetGoalRotation(const Human& human, const float4& target, int32_t limb, SkeletonPose& local, SkeletonPose& global, SkeletonPose& work)
{
    const LimbTableRow& row = LimbTable[limb];
    const int32_t n = human.HumanBoneIndex[row.goalBone];
    if (n < 0)
        return;
    const int32_t p = human.skeleton->m_Node[n].m_ParentId;
    if (p < 0)
        return;
    Store(local.m_X[n].q, math::QuatNormalize(math::QuatMul(math::QuatConjugate(Load(global.m_X[p].q)), Load(target))));
    HumanTransferTwist(human, local, work, row.lower, row.end, 1, 0.05f);
}
} // namespace sorvel
