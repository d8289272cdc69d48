#include "Runtime/Animation/Sorvel/SkeletonChain.h"

namespace sorvel
{
namespace
{
int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Node[node].m_ParentId;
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
        local.m_X[a] = XformInvMul(global.m_X[p], global.m_X[a]);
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
