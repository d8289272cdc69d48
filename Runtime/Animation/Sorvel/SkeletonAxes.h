// Conversions between a humanoid node's local rotation and its three muscle values (lanes x, y,
// z; 0 at the neutral orientation, +-1 at the angle limits), and the re-aiming of a bone after
// its rotation was edited. The node's SkeletonAxes record fixes frames, signs, limits and how the
// rotation is split. Rotations are normalised without a zero-length check beyond the identity
// fallback of math::QuatNormalize; callers pass unit rotations and nodes inside the skeleton.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Skeleton.h"

namespace sorvel
{
// Muscle values of the axes for the local rotation q.
float4 AxesRotationToMuscles(const SkeletonAxes& axes, const float4& q);
// The local rotation of the axes for the muscle values (an Euler record reads them as radians).
float4 AxesMusclesToRotation(const SkeletonAxes& axes, const float4& muscles);

// The node's muscle values; a node without an axes record gives its rotation over its w (w
// taken as 1e-6 when smaller in magnitude).
float4 SkeletonNodeRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
// Writes the node's local rotation; without an axes record normalise(m.x, m.y, m.z, 1).
void SkeletonNodeMusclesToRotation(const Skeleton& skeleton, SkeletonPose& local, const float4& muscles, int32_t node);
// Turns the rotation in slot so its bone axis points where former's did: only a change of twist
// about the bone axis survives. Nothing happens for a node without an axes record.
void SkeletonKeepBoneAxis(const Skeleton& skeleton, const float4& former, float4& slot, int32_t node);

// The x axis of the rotation q: (1 - 2(y^2 + z^2), 2(xy + wz), 2(xz - wy)).
math::float4 QuaternionXAxis(math::float4 q);
// The shortest-arc rotation from u to v: normalise(u x v, u.v + sqrt(|u|^2 |v|^2)).
math::float4 ShortestArc(math::float4 u, math::float4 v);
} // namespace sorvel
