// The humanoid tables (bones, muscles, translation offsets) and the operations on HumanPose
// values beyond construction and copies (Human.h): masked clears, mirroring, and the arithmetic
// of blends (compose, difference, weight, accumulation, override and additive layers).
// Rotations are normalised without validating input: callers pass unit rotations. A blend whose
// rotations cancel exactly ends at the identity.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Human.h"

namespace sorvel
{
// The human bones in the humanoid order.
enum : int32_t
{
    kBoneHips, kBoneLeftUpperLeg, kBoneRightUpperLeg, kBoneLeftLowerLeg, kBoneRightLowerLeg, kBoneLeftFoot, kBoneRightFoot, kBoneSpine,
    kBoneChest, kBoneUpperChest, kBoneNeck, kBoneHead, kBoneLeftShoulder, kBoneRightShoulder, kBoneLeftUpperArm, kBoneRightUpperArm,
    kBoneLeftLowerArm, kBoneRightLowerArm, kBoneLeftHand, kBoneRightHand, kBoneLeftToes, kBoneRightToes, kBoneLeftEye, kBoneRightEye,
    kBoneJaw
};

// The text of human bone index (0-24) and of muscle index (0-54); indices are not checked.
const char* GetHumanBoneName(int32_t index);
const char* GetMuscleName(int32_t index);
// The names of finger index (0-4: "Thumb" ... "Little"), phalange index (0-2: "Proximal",
// "Intermediate", "Distal") and finger muscle index (0-3: "1 Stretched", "Spread", "2 Stretched",
// "3 Stretched"); an empty text outside the range.
const char* GetFingerName(int32_t index);
const char* GetPhalangeName(int32_t index);
const char* GetFingerDoFName(int32_t index);
// The human bone of translation offset index; -1 for any index outside 0-20.
int32_t GetTDoFBoneIndex(int32_t index);

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

// Every selectable part whose bit is clear takes its neutral value; the rest stays.
void HumanPoseClearMasked(HumanPose& pose, const HumanPoseMask& mask);
// Left and right exchanged in place; the look-at fields stay.
void HumanPoseMirror(HumanPose& pose);

// destination = source composed with delta (destination may be either).
void HumanPoseAdd(HumanPose& destination, const HumanPose& source, const HumanPose& delta);
// destination = source relative to reference; scales become 1.
void HumanPoseSub(HumanPose& destination, const HumanPose& source, const HumanPose& reference);
// destination = source scaled by weight: rotations partially towards their delta, scales 1.
void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float weight);
// Adds weight times pose to an accumulator cleared by HumanPoseAccumulateBegin.
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float weight);
// Rotations take the missing weight 1 - totalWeight (clamped to [0, 1]) towards the identity and
// are normalised; translations and muscles are not divided.
void HumanPoseAccumulateEnd(HumanPose& accumulator, float totalWeight);
// Blends the selected parts of layer into pose by weight; no change unless weight > 0, a copy
// of the selected parts at weight >= 1.
void HumanPoseBlendOverride(HumanPose& pose, const HumanPose& layer, const HumanPoseMask& mask, float weight);
// Adds the selected parts of layer, scaled by weight, onto pose; no change unless weight > 0.
void HumanPoseBlendAdditive(HumanPose& pose, const HumanPose& layer, const HumanPoseMask& mask, float weight);
} // namespace sorvel
