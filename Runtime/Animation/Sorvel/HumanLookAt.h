// The look-at stage of the humanoid IK pass: spine, chest, upper chest, neck, head and eyes are
// each turned by a weighted shortest arc that moves the head's current line of sight (the -y axis
// of the head frame; an eye's is its -x axis) onto the target as seen from that bone. A clamp can
// first pull the target into a cone around the current line of sight. Bones the avatar lacks are
// skipped; without a mapped spine and head, or without the head's axes record, nothing happens.
#pragma once
#include "Runtime/Animation/Sorvel/Human.h"

namespace sorvel
{
// The rotation, weighted by k (vector part times k, renormalised), that turns the look point of
// frame along axis (at the target's distance from origin) onto target, seen from bone.t.
math::float4 ComputeAimRotation(const xform& bone, math::float4 origin, math::float4 frame, math::float4 axis, math::float4 target, float k);

// The target pulled into the cone of (1 - c) half turns around the head's line of sight (the
// head frame's -y) from the eye centre; inside the cone it stays where it is.
math::float4 LookAtClampTarget(math::float4 eyeCentre, math::float4 headFrame, math::float4 target, float c);

// Weights (clamp, body, head, eyes), each clamped to [0, 1]; a lane of 0 skips its stage. Edits
// local rotations; the global pose must match the local one on entry and is partly stale after.
void HumanLookAt(const Human& human, const float3& target, const float4& weights, SkeletonPose& local, SkeletonPose& global);
} // namespace sorvel
