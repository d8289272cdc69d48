#include "Runtime/Animation/Sorvel/SkeletonValues.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"

namespace sorvel
{
namespace
{
bool Bound(int32_t index, uint32_t count)
{
    return index >= 0 && uint32_t(index) < count;
}

xform FromValues(const ValueArray& values, const ValueIndexTriple& binding, const xform& bind)
{
    xform x = bind;
    if (Bound(binding.position, values.m_PositionCount))
        x.t = values.m_PositionValues[binding.position];
    if (Bound(binding.quaternion, values.m_QuaternionCount))
        x.q = values.m_QuaternionValues[binding.quaternion];
    if (Bound(binding.scale, values.m_ScaleCount))
        x.s = values.m_ScaleValues[binding.scale];
    return x;
}

void IntoValues(const xform& x, const ValueIndexTriple& binding, ValueArray& values)
{
    if (Bound(binding.position, values.m_PositionCount))
        values.m_PositionValues[binding.position] = x.t;
    if (Bound(binding.quaternion, values.m_QuaternionCount))
        values.m_QuaternionValues[binding.quaternion] = x.q;
    if (Bound(binding.scale, values.m_ScaleCount))
        values.m_ScaleValues[binding.scale] = x.s;
}

// A root motion skeleton is a short chain (root to bone).
constexpr uint32_t kMaxChain = 64;

// The chain below the stop node, bottom first; its length (a parent loop ends it).
uint32_t CollectChain(const Skeleton& skeleton, int32_t node, int32_t stopNode, int32_t* chain)
{
    uint32_t count = 0;
    while (node != stopNode && node >= 0 && uint32_t(node) < skeleton.m_NodeCount && count < skeleton.m_NodeCount && count < kMaxChain)
    {
        chain[count++] = node;
        node = skeleton.m_Node[node].m_ParentId;
    }
    return count;
}
} // namespace

void SkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& bindPose, const ValueArray& values, const ValueIndexTriple* bindings,
    SkeletonPose& output, const int32_t* filter, bool skipRoot)
{
    for (uint32_t i = skipRoot ? 1u : 0u; i < skeleton.m_NodeCount && i < output.m_Count && i < bindPose.m_Count; ++i)
        if (filter == nullptr || filter[i] == -1)
            output.m_X[i] = FromValues(values, bindings[i], bindPose.m_X[i]);
}

void FillRootMotionChain(const Skeleton& skeleton, const SkeletonPose& bindPose, const ValueArray& values, const ValueIndexTriple* bindings,
    const int32_t* indexArray, SkeletonPose& local, int32_t node, int32_t stopNode)
{
    int32_t chain[kMaxChain];
    const uint32_t count = CollectChain(skeleton, node, stopNode, chain);
    for (uint32_t k = count; k-- > 0;)
    {
        const int32_t n = chain[k];
        const int32_t m = indexArray[n];
        if (m >= 0 && uint32_t(m) < bindPose.m_Count && uint32_t(n) < local.m_Count)
            local.m_X[n] = FromValues(values, bindings[m], bindPose.m_X[m]);
    }
}

void WriteRootMotionChain(const Skeleton& skeleton, const SkeletonPose& local, const ValueIndexTriple* bindings, const int32_t* indexArray,
    ValueArray& values, int32_t node, int32_t stopNode)
{
    int32_t chain[kMaxChain];
    const uint32_t count = CollectChain(skeleton, node, stopNode, chain);
    for (uint32_t k = count; k-- > 0;)
    {
        const int32_t n = chain[k];
        const int32_t m = indexArray[n];
        if (m >= 0 && uint32_t(n) < local.m_Count)
            IntoValues(local.m_X[n], bindings[m], values);
    }
}

void TransferGenericRootMotion(const AvatarConstant& avatar, const ValueIndexTriple* bindings, const xform& rootX, ValueArray& values,
    SkeletonPose& local, SkeletonPose& global)
{
    if (avatar.m_RootMotionSkeleton.IsNull() || avatar.m_AvatarSkeletonPose.IsNull() || avatar.m_DefaultPose.IsNull())
        return;
    const Skeleton& skeleton = *avatar.m_RootMotionSkeleton;
    const uint32_t n = skeleton.m_NodeCount;
    if (n < 2 || n > kMaxChain || local.m_Count < n || global.m_Count < n || avatar.m_RootMotionSkeletonIndexCount < n)
        return;
    const int32_t r = int32_t(n - 1);
    const int32_t* indexArray = avatar.m_RootMotionSkeletonIndexArray.Get();
    // The chain as animated, and where each node of it stands.
    FillRootMotionChain(skeleton, *avatar.m_AvatarSkeletonPose, values, bindings, indexArray, local, r, 0);
    SkeletonPoseLocalToGlobal(skeleton, local, global);
    // The root moves to rootX and the bones between return to their default pose.
    local.m_X[0] = rootX;
    const SkeletonPose& defaults = *avatar.m_DefaultPose;
    for (int32_t k = 1; k < r; ++k)
    {
        const int32_t m = indexArray[k];
        if (m >= 0 && uint32_t(m) < defaults.m_Count)
            local.m_X[k] = defaults.m_X[m];
    }
    if (!HasHumanSkeleton(avatar) && avatar.m_RootMotionBoneIndex > 0)
        SkeletonChainLocalToGlobal(skeleton, local, global, r - 1, 0);
    // The bone keeps its animated placement under the moved chain.
    SkeletonChainGlobalToLocal(skeleton, global, local, r, r);
    local.m_X[0] = IdentityXform();
    WriteRootMotionChain(skeleton, local, bindings, indexArray, values, r, 0);
}
} // namespace sorvel
