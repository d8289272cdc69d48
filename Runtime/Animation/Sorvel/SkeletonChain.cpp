#include "Runtime/Animation/Sorvel/SkeletonChain.h"

namespace sorvel
{
namespace
{
int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Node[node].m_ParentId;
}

// 1/x lane by lane, 0 where |x| < 1e-9.
math::float4 ScaleReciprocal(math::float4 s)
{
    return math::Select(math::Recip(s), math::Zero(), _mm_cmplt_ps(math::Abs(s), math::Splat(1e-9f)));
}
} // namespace

void SkeletonChainLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t a, int32_t b)
{
    const int32_t p = ParentOf(skeleton, a);
    if (p == -1)
    {
        global.m_X[a] = local.m_X[a];
        return;
    }
    if (a != b)
        SkeletonChainLocalToGlobal(skeleton, local, global, p, b);
    global.m_X[a] = XformMul(global.m_X[p], local.m_X[a]);
}

void SkeletonChainGlobalToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t a, int32_t b)
{
    for (;;)
    {
        const int32_t p = ParentOf(skeleton, a);
        if (p == -1)
        {
            local.m_X[a] = global.m_X[a];
            return;
        }
        const xform& parent = global.m_X[p];
        const xform& child = global.m_X[a];
        const math::float4 inverse = math::QuatConjugate(Load(parent.q));
        const math::float4 reciprocal = ScaleReciprocal(Load(parent.s));
        xform& result = local.m_X[a];
        Store(result.t, _mm_mul_ps(math::QuatMulVec(inverse, _mm_sub_ps(Load(child.t), Load(parent.t))), reciprocal));
        Store(result.q, math::QuatMul(inverse, Load(child.q)));
        Store(result.s, _mm_mul_ps(Load(child.s), reciprocal));
        if (a == b)
            return;
        a = p;
    }
}

void SkeletonChainLocalToGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t a, int32_t b)
{
    const int32_t p = ParentOf(skeleton, a);
    if (p == -1)
    {
        global.m_X[a].q = local.m_X[a].q;
        return;
    }
    if (a != b)
        SkeletonChainLocalToGlobalRotation(skeleton, local, global, p, b);
    Store(global.m_X[a].q, math::QuatNormalize(math::QuatMul(Load(global.m_X[p].q), Load(local.m_X[a].q))));
}

void SkeletonChainGlobalToLocalRotation(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t a, int32_t b)
{
    for (;;)
    {
        const int32_t p = ParentOf(skeleton, a);
        if (p == -1)
        {
            local.m_X[a].q = global.m_X[a].q;
            return;
        }
        const math::float4 inverse = math::QuatConjugate(Load(global.m_X[p].q));
        Store(local.m_X[a].q, math::QuatNormalize(math::QuatMul(inverse, Load(global.m_X[a].q))));
        if (a == b)
            return;
        a = p;
    }
}
} // namespace sorvel
