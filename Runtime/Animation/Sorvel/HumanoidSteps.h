// The steps that turn a humanoid animator's evaluated AvatarOutput into its root motion, IK goals
// and skeleton pose, in the order the animator runs them: the root delta corrected about a pivot
// between the feet (ComputeAvatarPivot) and accumulated into m_AvatarX (AccumulateAvatarX), the
// goals (PrepareHumanGoals, with LimitFootGoal keeping the feet from sliding), the IK pass
// (SolveHumanIK), and the human pose written into the avatar skeleton (WriteHumanPoseToSkeleton).
// Every step but AccumulateAvatarX does nothing unless the avatar has a human with skeleton nodes.
// Poses and records come from the avatar data set (Avatar.h); nothing allocates.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Avatar.h"

namespace sorvel
{
// The root delta of the motion output corrected by the pivot's drift since the previous frame
// (not on the first frame), the new pivot and its weight, and the workspace transform m_AvatarX
// composed with the delta (translation in human scales).
void ComputeAvatarPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
    AvatarOutput& output);
// m_AvatarX composed with the root delta, its translation times the human scale for a humanoid.
void AccumulateAvatarX(const AvatarConstant& constant, const AvatarInput& input, const AvatarOutput& output, AvatarMemory& memory);
// The goal pose from the evaluated pose (the base pose copied into it with copyBase, else passed
// on as the extra pose) under m_AvatarX, its weights cleared; the feet limited when the input's
// foot pivot is on.
void PrepareHumanGoals(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
    AvatarWorkspace& workspace, bool copyBase);
// Foot 0 (left) or 1 (right) of the goal pose: full weights; with the input's speed limiter (not on
// the first frame, nor with a time step of 0 or less, which would divide by it) the step from the
// previous frame's foot is held to the body's speed plus the clip's; then the foot is moved out by
// the feet spacing.
void LimitFootGoal(int32_t foot, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, const AvatarWorkspace& workspace,
    AvatarOutput& output);
// The IK pass on the goal pose when a weight asks for it (the goal hints recomputed first with
// recomputeHints); the feet goals into the avatar memory and the weights cleared either way.
void SolveHumanIK(const AvatarConstant& constant, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace, bool recomputeHints);
// The human pose, its limb twists distributed, into the output skeleton pose over the avatar's
// default pose, under m_AvatarX.
void WriteHumanPoseToSkeleton(const AvatarConstant& constant, AvatarOutput& output, const AvatarMemory& memory, AvatarWorkspace& workspace);
} // namespace sorvel
