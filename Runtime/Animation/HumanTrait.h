// The human trait tables: the names of the 55 humanoid bones and 95 muscles, and the bone order
// that puts the upper chest last. Built once by the animator's class initialisation and freed
// by its clean-up; read on the main thread. Also the transform write of the constraints.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Utilities/BasicString.h"

constexpr uint32_t kHumanTraitBoneCount = 55;
// The 55 body muscles and 20 per hand.
constexpr uint32_t kHumanTraitMuscleCount = 95;

struct HumanTraitTables
{
    dynamic_array<basic_string> HumanBoneNames{MemLabelIdentifier::Animation};
    dynamic_array<basic_string> HumanMuscleNames{MemLabelIdentifier::Animation};
    // Position -> bone index, bone index -> position, and the names in that order.
    dynamic_array<int32_t> HumanBoneOrder{MemLabelIdentifier::Animation};
    dynamic_array<int32_t> boneOrderInverse{MemLabelIdentifier::Animation};
    dynamic_array<basic_string> orderedBoneNames{MemLabelIdentifier::Animation};
    // Per bone, AccumulateHumanBoneValue of it.
    dynamic_array<float> HumanBoneValues{MemLabelIdentifier::Animation};
};

// A human bone's value (0 to 54) stored into values and returned: its default mass with its
// children's. The mass table covers the 25 body bones; a finger bone has no mass of its own (its
// hand's holds it) and no children, so its value is 0.
float AccumulateHumanBoneValue(int32_t bone, float* values);

// "Left " or "Right ", the finger ("Thumb" ... "Little"), a blank, the phalanx.
basic_string MakeFingerBoneName(bool left, int32_t finger, int32_t phalanx);
// "Left " or "Right ", the finger, a blank, the muscle ("1 Stretched", "Spread", ...).
basic_string MakeFingerMuscleName(bool left, int32_t finger, int32_t muscle);

// Filled once; a second call keeps the tables.
void BuildHumanTraitTables();
void DestroyHumanTraitTables();
// Empty before BuildHumanTraitTables and after the clean-up.
const HumanTraitTables& GetHumanTraitTables();

struct TransformHierarchy;

// Stores a constrained transform's local values (the rotation normalised, the identity when its
// squared length is at most 1e-30) and marks the change systems of what changed, with the extra
// ones, on the transform and its descendants. False, marking nothing, when every value is the
// stored one. Neither waits for the hierarchy's jobs nor queues the change.
bool SetLocalTRSWithChangeFlags(TransformHierarchy& hierarchy, uint32_t index, math::float4 position, math::float4 rotation, math::float4 scale,
    uint64_t extraChangeFlags);
