// The limb solvers of the humanoid IK pass. A limb is three skeleton nodes, top (upper leg or
// arm), middle (lower leg or forearm) and end (foot or hand). Position goals stretch the limb a
// little when the target is nearly out of reach, bend the middle joint analytically and aim the
// top bone; a hint turns the bend plane; a rotation goal sets the end bone and moves its twist
// about the limb axis up into the middle bone. Every operation reads the global pose and writes
// the local one (the chain updates keep the parts it reads current). Degenerate geometry (a
// straight limb, a zero-length bone) leaves the affected step out rather than spreading NaN.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Human.h"

namespace sorvel
{
// With ratio = |target - top| / limb length, scales the middle and end local translations by
// 1 + h x^2, x = clamp((ratio - (1 - h)) / 2h, 0, 1), once ratio exceeds 1 - h.
void HumanStretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& target, float h, SkeletonPose& local,
    SkeletonPose& global);
// Bends the middle joint so the top-to-end distance matches top-to-target and turns the top bone
// onto the target; the middle blends by w, the top by 1 - (1 - w)^4. The global pose holds current
// transforms for the three nodes on entry and is partly stale afterwards.
void HumanSolveLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const xform& goal, SkeletonPose& local,
    SkeletonPose& global, float w);
// Turns the top bone about the top-to-end axis so the bend points towards the hint, weighted by
// hintWeight and faded out for a nearly straight limb (epsilon times the limb length off the axis).
void HumanApplyLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& hint, SkeletonPose& local,
    SkeletonPose& global, float hintWeight, float epsilon);

// The twist of the node about its bone axis, in degrees (0 without an axes record).
float HumanNodeTwistDegrees(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
// Moves the end bone's twist into the middle bone, keeping the end's rotation relative to the
// middle's parent and the middle bone's axis; stops below tolerance (degrees) or once the error
// grows from the third iteration on. Skipped unless both bones are mapped with axes records.
void HumanTransferTwist(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t middleBone, int32_t endBone, int32_t iterations,
    float toleranceDegrees);
// Sets limb's end bone to the global rotation target (relative to its parent's current global
// rotation) and transfers its twist in one iteration at 0.05 degrees. Limbs 0-3 as LimbTable.
void HumanSetGoalRotation(const Human& human, const float4& target, int32_t limb, SkeletonPose& local, SkeletonPose& global, SkeletonPose& work);

// One row per goal of HumanPose::m_GoalArray: the goal bone and the limb's upper, lower and end
// human bones.
struct LimbTableRow
{
    int32_t goalBone;
    int32_t upper;
    int32_t lower;
    int32_t end;
};
extern const LimbTableRow LimbTable[kHumanGoalCount];
} // namespace sorvel
