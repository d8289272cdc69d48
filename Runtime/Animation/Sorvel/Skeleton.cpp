#include "Runtime/Animation/Sorvel/Skeleton.h"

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
