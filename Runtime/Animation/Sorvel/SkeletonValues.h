// Skeleton poses from and into an evaluation's values, and the generic root motion transfer: the
// motion of the avatar's root motion bone is moved onto the animator's root while the bones above
// it return to their default pose. Transform bindings hold one {position, rotation, scale} value
// index triple per avatar node, -1 where the component is not animated; an index outside the
// values counts as -1. (The values from a pose: ValuesFromSkeletonPose.)
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/Animation/Sorvel/ValueArray.h"

namespace sorvel
{
// Each node from 0 (from 1 with skipRoot) whose filter entry is -1 (every node without a filter)
// takes its bound components from the values and the rest from the bind pose; the others keep
// their output.
void SkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& bindPose, const ValueArray& values, const ValueIndexTriple* bindings,
    SkeletonPose& output, const int32_t* filter, bool skipRoot);

// The chain of a root motion skeleton from node up through its parents, the stop node and what
// lies above it excluded, parents first; chain node n is avatar node indexArray[n]. Fill: the
// local pose from the values, unbound components from the bind pose's avatar node. Write: the
// local pose into the values, unbound components skipped. Chains of up to 64 nodes.
void FillRootMotionChain(const Skeleton& skeleton, const SkeletonPose& bindPose, const ValueArray& values, const ValueIndexTriple* bindings,
    const int32_t* indexArray, SkeletonPose& local, int32_t node, int32_t stopNode);
void WriteRootMotionChain(const Skeleton& skeleton, const SkeletonPose& local, const ValueIndexTriple* bindings, const int32_t* indexArray,
    ValueArray& values, int32_t node, int32_t stopNode);

// local and global are poses of the avatar's root motion skeleton. The root motion bone keeps its
// animated placement under a root at rootX, the bones between return to the default pose, and the
// chain's locals (the root's the identity) are written back into the values. Nothing without a
// root motion skeleton of at least two nodes.
void TransferGenericRootMotion(const AvatarConstant& avatar, const ValueIndexTriple* bindings, const xform& rootX, ValueArray& values,
    SkeletonPose& local, SkeletonPose& global);
} // namespace sorvel
