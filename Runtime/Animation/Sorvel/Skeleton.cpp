#include "Runtime/Animation/Sorvel/Skeleton.h"
#include <cmath>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BitUtility.h"

namespace sorvel
{
namespace
{
uint32_t NodeCountOf(const Skeleton* skeleton)
{
    return skeleton != nullptr && !skeleton->m_Node.IsNull() ? skeleton->m_NodeCount : 0;
}

// A header and its element array; null when either allocation failed.
template<class Pose, class Element>
Pose* CreatePose(uint32_t count, const Element& initial, RuntimeBaseAllocator& allocator)
{
    Pose* pose = NewRuntimeRecord<Pose>(&allocator);
    if (pose == nullptr)
        return nullptr;
    Element* elements = NewRuntimeRecordArray<Element>(&allocator, count);
    if (count != 0 && elements == nullptr)
    {
        DeleteRuntimeRecord(pose, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        elements[i] = initial;
    pose->m_Count = count;
    pose->m_X.Set(elements);
    return pose;
}

template<class Pose>
void DestroyPose(Pose* pose, RuntimeBaseAllocator& allocator)
{
    if (pose == nullptr)
        return;
    DeleteRuntimeRecord(pose->m_X.Get(), allocator);
    DeleteRuntimeRecord(pose, allocator);
}
}

Skeleton* CreateSkeleton(uint32_t nodeCount, const int32_t* parents, const uint32_t* ids, RuntimeBaseAllocator& allocator)
{
    Skeleton* skeleton = NewRuntimeRecord<Skeleton>(&allocator);
    if (skeleton == nullptr)
        return nullptr;
    SkeletonNode* nodes = NewRuntimeRecordArray<SkeletonNode>(&allocator, nodeCount);
    uint32_t* nodeIds = NewRuntimeRecordArray<uint32_t>(&allocator, nodeCount);
    if (nodeCount != 0 && (nodes == nullptr || nodeIds == nullptr))
    {
        DeleteRuntimeRecord(nodes, allocator);
        DeleteRuntimeRecord(nodeIds, allocator);
        DeleteRuntimeRecord(skeleton, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        nodes[i] = SkeletonNode{parents[i], -1};
        nodeIds[i] = ids[i];
    }
    skeleton->m_NodeCount = nodeCount;
    skeleton->m_Node.Set(nodes);
    skeleton->m_IDCount = nodeCount;
    skeleton->m_ID.Set(nodeIds);
    skeleton->m_AxesCount = 0;
    skeleton->m_AxesArray.Set(nullptr);
    return skeleton;
}

void DestroySkeleton(Skeleton* skeleton, RuntimeBaseAllocator& allocator)
{
    if (skeleton == nullptr)
        return;
    DeleteRuntimeRecord(skeleton->m_Node.Get(), allocator);
    DeleteRuntimeRecord(skeleton->m_ID.Get(), allocator);
    DeleteRuntimeRecord(skeleton, allocator);
}

SkeletonPose* CreateSkeletonPose(const Skeleton* skeleton, RuntimeBaseAllocator& allocator)
{
    return CreatePose<SkeletonPose>(NodeCountOf(skeleton), IdentityXform(), allocator);
}

void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator)
{
    DestroyPose(pose, allocator);
}

SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton* skeleton, RuntimeBaseAllocator& allocator)
{
    const AffineX identity = {MakeFloat4(1.0f, 0.0f, 0.0f, 0.0f), MakeFloat4(0.0f, 1.0f, 0.0f, 0.0f), MakeFloat4(0.0f, 0.0f, 1.0f, 0.0f),
        MakeFloat4(0.0f, 0.0f, 0.0f, 0.0f)};
    return CreatePose<SkeletonMatrixPose>(NodeCountOf(skeleton), identity, allocator);
}

void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, RuntimeBaseAllocator& allocator)
{
    DestroyPose(pose, allocator);
}

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t count = skeleton.m_ID.IsNull() ? 0 : skeleton.m_IDCount;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (skeleton.m_ID[i] == id)
            return int32_t(i);
    }
    return -1;
}

void SkeletonBuildNodeMap(int32_t* map, const Skeleton& source, const Skeleton& target)
{
    const uint32_t count = source.m_ID.IsNull() ? 0 : source.m_IDCount;
    for (uint32_t i = 0; i < count; ++i)
        map[i] = SkeletonFindNode(target, source.m_ID[i]);
}

void InvertNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& source, const Skeleton& target)
{
    for (uint32_t j = 0; j < target.m_NodeCount; ++j)
        inverse[j] = -1;
    for (uint32_t i = 0; i < source.m_NodeCount; ++i)
    {
        if (map[i] >= 0 && uint32_t(map[i]) < target.m_NodeCount)
            inverse[map[i]] = int32_t(i);
    }
}
} // namespace sorvel

namespace sorvel
{
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, RuntimeBaseAllocator& allocator)
{
    if (elements == nullptr)
        count = 0;
    SkeletonMask* mask = NewRuntimeRecord<SkeletonMask>(&allocator);
    if (mask == nullptr)
        return nullptr;
    SkeletonMaskElement* data = NewRuntimeRecordArray<SkeletonMaskElement>(&allocator, count);
    if (count != 0 && data == nullptr)
    {
        DeleteRuntimeRecord(mask, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        data[i] = elements[i];
    mask->m_Count = count;
    mask->m_Data.Set(data);
    return mask;
}

void DestroySkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator)
{
    if (mask == nullptr)
        return;
    DeleteRuntimeRecord(mask->m_Data.Get(), allocator);
    DeleteRuntimeRecord(mask, allocator);
}
} // namespace sorvel

namespace sorvel
{
namespace
{
// A matrix's 3x3 part times a column (fourth lane of the result from the columns' fourth lanes).
math::float4 AffineMulColumn(const AffineX& m, math::float4 v)
{
    const math::float4 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const math::float4 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const math::float4 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(Load(m.c0), x), _mm_mul_ps(Load(m.c1), y)), _mm_mul_ps(Load(m.c2), z));
}
}

size_t GetSkeletonPoseBlobSize(const Skeleton* skeleton, size_t startOffset)
{
    size_t end = RoundUpToAlignment(startOffset, 8) + 16;
    const uint32_t count = NodeCountOf(skeleton);
    if (count != 0)
        end = RoundUpToAlignment(end, 16) + size_t(count) * sizeof(xform);
    return end - startOffset;
}

void SkeletonPoseCopyMapped(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (map[i] == -1)
            continue;
        Assert(i < source.m_Count && map[i] >= 0 && uint32_t(map[i]) < destination.m_Count);
        destination.m_X[map[i]] = source.m_X[i];
    }
}

void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonMatrixPose& matrices)
{
    const uint32_t count = pose.m_Count < matrices.m_Count ? pose.m_Count : matrices.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const xform& x = pose.m_X[i];
        const float qx = x.q.x, qy = x.q.y, qz = x.q.z, qw = x.q.w;
        AffineX& m = matrices.m_X[i];
        m.c0 = MakeFloat4((1.0f - 2.0f * (qy * qy + qz * qz)) * x.s.x, 2.0f * (qx * qy + qw * qz) * x.s.x, 2.0f * (qx * qz - qw * qy) * x.s.x, 0.0f);
        m.c1 = MakeFloat4(2.0f * (qx * qy - qw * qz) * x.s.y, (1.0f - 2.0f * (qx * qx + qz * qz)) * x.s.y, 2.0f * (qy * qz + qw * qx) * x.s.y, 0.0f);
        m.c2 = MakeFloat4(2.0f * (qx * qz + qw * qy) * x.s.z, 2.0f * (qy * qz - qw * qx) * x.s.z, (1.0f - 2.0f * (qx * qx + qy * qy)) * x.s.z, 0.0f);
        m.c3 = MakeFloat4(x.t.x, x.t.y, x.t.z, x.t.w);
    }
}

namespace
{
// One forward pass: node 0 copied, every other node its parent's global composed with its local.
template<class Pose, class Compose>
void PoseLocalToGlobal(const Skeleton& skeleton, const Pose& local, Pose& global, Compose compose)
{
    const uint32_t count = skeleton.m_NodeCount;
    if (count == 0)
        return;
    Assert(local.m_Count >= count && global.m_Count >= count);
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        Assert(parent >= 0 && uint32_t(parent) < i);
        compose(global.m_X[parent], local.m_X[i], global.m_X[i]);
    }
}
}

void SkeletonPoseLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    PoseLocalToGlobal(skeleton, local, global, [](const xform& p, const xform& l, xform& g) { g = XformMul(p, l); });
}

void SkeletonMatrixPoseLocalToGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global)
{
    PoseLocalToGlobal(skeleton, local, global, [](const AffineX& p, const AffineX& l, AffineX& g) {
        Store(g.c0, AffineMulColumn(p, Load(l.c0)));
        Store(g.c1, AffineMulColumn(p, Load(l.c1)));
        Store(g.c2, AffineMulColumn(p, Load(l.c2)));
        // The translation column's fourth lane is carried along.
        const math::float4 t = _mm_add_ps(Load(p.c3), AffineMulColumn(p, Load(l.c3)));
        Store(g.c3, math::Select(Load(l.c3), t, math::MaskXYZ()));
    });
}

float4 SkeletonPoseGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    Assert(node >= 0 && uint32_t(node) < skeleton.m_NodeCount);
    float4 r = local.m_X[node].q;
    for (int32_t p = skeleton.m_Node[node].m_ParentId; p >= 0; p = skeleton.m_Node[p].m_ParentId)
    {
        const float3& s = local.m_X[p].s;
        const float sx = std::signbit(s.x) ? -1.0f : 1.0f;
        const float sy = std::signbit(s.y) ? -1.0f : 1.0f;
        const float sz = std::signbit(s.z) ? -1.0f : 1.0f;
        const math::float4 mirrored = math::Set(r.x * sy * sz, r.y * sx * sz, r.z * sx * sy, r.w);
        Store(r, math::QuatMul(Load(local.m_X[p].q), mirrored));
    }
    return r;
}
} // namespace sorvel
