// Skeletons and their poses. A Skeleton lists its nodes parents first (node 0 is the root) with an
// id per node, which is how nodes of two skeletons are matched. A SkeletonPose holds one xform per
// node, a SkeletonMatrixPose one affine matrix per node (three rotation-and-scale columns and the
// translation column). Both are a header and a separate 16-aligned element array, taken from a
// RuntimeBaseAllocator.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/RuntimeBaseAllocator.h"
#include "Runtime/Animation/Sorvel/MathRecords.h"
#include "Runtime/Serialize/OffsetPtrTransfer.h"

namespace sorvel
{
struct SkeletonNode
{
    int32_t m_ParentId; // -1 for the root
    int32_t m_AxesId;   // -1 without an axes record

    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ParentId);
        TRANSFER(m_AxesId);
    }
};

// How a bone's rotation is split into three angles (any other value reads as HalfTangent).
enum AxesConversion : int32_t
{
    HalfTangent = 0,
    SwingTwist = 1,
    TwistSwing = 2,
    Euler = 3,
};

// The frames, signs and limits in which a humanoid bone's rotation is measured as three muscle
// values (SkeletonAxes.h converts). The x axis of a local rotation times boneFrame is the bone
// axis; only the sign bits of signs' x, y, z lanes are read; limits are radians.
struct alignas(16) SkeletonAxes
{
    float4 parentFrame;
    float4 boneFrame;
    float4 signs;
    float4 lowerLimit;
    float4 upperLimit;
    float length;
    int32_t conversion;

    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(parentFrame);
        TRANSFER(boneFrame);
        TRANSFER(signs);
        TRANSFER(lowerLimit);
        TRANSFER(upperLimit);
        TRANSFER(length);
        TRANSFER(conversion);
    }
};

struct Skeleton
{
    uint32_t m_NodeCount;
    OffsetPtr<SkeletonNode> m_Node;
    uint32_t m_IDCount;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount;
    OffsetPtr<SkeletonAxes> m_AxesArray;

    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_NodeCount, m_Node);
        TRANSFER_OFFSET_ARRAY(m_IDCount, m_ID);
        TRANSFER_OFFSET_ARRAY(m_AxesCount, m_AxesArray);
    }
};

// The node's axes record; null when it has none (or names one outside the array).
inline const SkeletonAxes* SkeletonNodeAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t axes = skeleton.m_Node[node].m_AxesId;
    return axes >= 0 && uint32_t(axes) < skeleton.m_AxesCount ? &skeleton.m_AxesArray[axes] : nullptr;
}

struct SkeletonPose
{
    uint32_t m_Count;
    OffsetPtr<xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_Count, m_X);
    }
};

// Columns c0, c1, c2 (rotation and scale, fourth lanes 0) and c3 (translation).
struct alignas(16) AffineX
{
    float4 c0, c1, c2, c3;
};

struct SkeletonMatrixPose
{
    uint32_t m_Count;
    OffsetPtr<AffineX> m_X;
};

// Per-transform weights of a layer: transforms named by the hash of their path, as the bindings
// name them.
struct SkeletonMaskElement
{
    uint32_t m_PathHash;
    float m_Weight;

    static constexpr uint32_t kMinimumStoredSize = 8;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_PathHash);
        TRANSFER(m_Weight);
    }
};

struct SkeletonMask
{
    uint32_t m_Count;
    OffsetPtr<SkeletonMaskElement> m_Data;

    static constexpr uint32_t kMinimumStoredSize = 4;
    static const char* GetTypeString() { return "SkeletonMask"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_ARRAY(m_Count, m_Data);
    }
};

// Nodes with these parents, ids and no axes, from the allocator (a test and tool helper as much
// as a builder's); null when it gave nothing.
Skeleton* CreateSkeleton(uint32_t nodeCount, const int32_t* parents, const uint32_t* ids, RuntimeBaseAllocator& allocator);
void DestroySkeleton(Skeleton* skeleton, RuntimeBaseAllocator& allocator);

// One identity xform per node of the skeleton (none for an empty or null skeleton).
SkeletonPose* CreateSkeletonPose(const Skeleton* skeleton, RuntimeBaseAllocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator);
// Columns (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 0) per node.
SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton* skeleton, RuntimeBaseAllocator& allocator);
void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, RuntimeBaseAllocator& allocator);

// As many transforms as the smaller pose holds.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
// The first node whose id equals id, or -1.
int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id);
// map[i]: the target node with the id of source node i, or -1 (one entry per source node).
void SkeletonBuildNodeMap(int32_t* map, const Skeleton& source, const Skeleton& target);
// inverse[j] = -1 for every target node j, then inverse[map[i]] = i for every source node i whose
// map[i] is a target node (a later i wins).
void InvertNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& source, const Skeleton& target);

// Bytes a SkeletonPose of the skeleton (null: none) takes when laid out at startOffset: the offset
// rounded up to 8, a 16-byte header, then for a nonzero count a 16-aligned array of 48 per node;
// counted from startOffset.
size_t GetSkeletonPoseBlobSize(const Skeleton* skeleton, size_t startOffset);
// destination[map[i]] = source[i] for i below count where map[i] is not -1.
void SkeletonPoseCopyMapped(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map);
// Columns R(q) x s per axis and t, for as many nodes as the smaller pose holds.
void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonMatrixPose& matrices);
// Root-space transforms from local ones in one forward pass (node 0 copied as the root); no
// negative-scale correction, rotations not renormalised.
void SkeletonPoseLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonMatrixPoseLocalToGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global);
// The node's rotation in root space; each ancestor's negative scale lanes mirror the rotation
// below it before it is composed. Not renormalised.
float4 SkeletonPoseGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);

// Node maps, parents and poses come from avatar data validated at load; the operations only
// assert their indices.

// A mask owning a copy of count elements (none for 0); null when the allocator gave nothing.
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, RuntimeBaseAllocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator);
} // namespace sorvel
