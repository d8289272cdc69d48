// Updates of one chain of a skeleton pose after a solver changed a few bones: the chain runs from
// node a up to its ancestor b (to the root when b is not above a). Only the chain's entries are
// read and written; the global transform of b's parent is used as stored. Parent indices come
// from avatars validated at load; rotations are normalised without a zero-length check (a
// cancelled rotation ends at the identity).
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Skeleton.h"

namespace sorvel
{
// Global transforms of the chain from the local ones, top down; rotations not renormalised.
void SkeletonChainLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t a, int32_t b);
// Local transforms of the chain from the global ones, bottom up; a parent scale lane below 1e-9
// in magnitude gives 0 in the child's translation and scale lanes.
void SkeletonChainGlobalToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t a, int32_t b);
// The same for rotations alone, normalised; translations and scales are not written.
void SkeletonChainLocalToGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t a, int32_t b);
void SkeletonChainGlobalToLocalRotation(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t a, int32_t b);
} // namespace sorvel
