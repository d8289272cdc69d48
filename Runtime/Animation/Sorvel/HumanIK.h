// The humanoid IK pass: look-at, then per limb the position goal (stretch and two-bone solve)
// and the hint, then the rotation goals with their twist transfer. Weights above 1 act as 1, a
// weight of 0 or below (or not a number) skips its step, and so does a goal whose values are not
// finite. Limbs whose upper, lower or end bone is unmapped are skipped, as is a rotation goal on
// an end bone without an axes record.
#pragma once
#include "Runtime/Animation/Sorvel/HumanPose.h"

namespace sorvel
{
// Edits the local pose of the human skeleton in place. global must hold the global transforms of
// local on entry; work is scratch (rotations only). No allocation.
void HumanApplyIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& work);

// Whether any look-at weight lane or goal weight asks for the pass.
bool HumanPoseWantsIK(const HumanPose& pose);

// The animator's IK step for one evaluation: when human has a non-empty skeleton and the pose
// asks for IK, the global pose is built from local, the pass runs, the two foot goals' transforms
// go to the feet outputs and every goal weight and look-at weight of the pose is cleared, so a
// request lasts one evaluation. The poses hold the human skeleton's node count. False when
// nothing ran.
bool EvaluateHumanIK(const Human* human, HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& work, xform& leftFootX,
    xform& rightFootX);
} // namespace sorvel
