#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Sorvel/HumanRetarget.h"

namespace
{
const char* const kBodyBoneNames[] = {"Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine",
    "Chest", "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm",
    "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw"};

const char* const kBodyMuscleNames[] = {"Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right", "Neck Nod Down-Up",
    "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up",
    "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down",
    "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up",
    "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch",
    "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out"};

const char* const kFingerNames[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalanxNames[] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerMuscleNames[] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
constexpr int32_t kFingerCount = 5;
constexpr int32_t kUpperChestBone = 9;

static_assert(sizeof(kBodyBoneNames) / sizeof(kBodyBoneNames[0]) + 2 * 15 == kHumanTraitBoneCount, "25 body bones and 15 per hand");
static_assert(sizeof(kBodyMuscleNames) / sizeof(kBodyMuscleNames[0]) + 2 * 20 == kHumanTraitMuscleCount, "55 body muscles and 20 per hand");

HumanTraitTables* s_Tables = nullptr;

basic_string FingerName(bool left, int32_t finger, const char* part)
{
    basic_string name(left ? "Left " : "Right ", MemLabelIdentifier::Animation);
    name += kFingerNames[finger];
    name += " ";
    name += part;
    return name;
}
} // namespace

basic_string MakeFingerBoneName(bool left, int32_t finger, int32_t phalanx)
{
    return FingerName(left, finger, kPhalanxNames[phalanx]);
}

basic_string MakeFingerMuscleName(bool left, int32_t finger, int32_t muscle)
{
    return FingerName(left, finger, kFingerMuscleNames[muscle]);
}

void BuildHumanTraitTables()
{
    if (s_Tables != nullptr)
        return;
    s_Tables = KESTU_NEW(HumanTraitTables, MemLabelIdentifier::Animation);
    HumanTraitTables& tables = *s_Tables;
    tables.HumanBoneNames.reserve(kHumanTraitBoneCount);
    tables.HumanMuscleNames.reserve(kHumanTraitMuscleCount);
    tables.HumanBoneOrder.reserve(kHumanTraitBoneCount);
    tables.boneOrderInverse.resize_uninitialized(kHumanTraitBoneCount);
    tables.orderedBoneNames.reserve(kHumanTraitBoneCount);

    for (const char* name : kBodyBoneNames)
        tables.HumanBoneNames.push_back(basic_string(name, MemLabelIdentifier::Animation));
    for (bool left : {true, false})
        for (int32_t finger = 0; finger < kFingerCount; ++finger)
            for (int32_t phalanx = 0; phalanx < 3; ++phalanx)
                tables.HumanBoneNames.push_back(MakeFingerBoneName(left, finger, phalanx));

    for (const char* name : kBodyMuscleNames)
        tables.HumanMuscleNames.push_back(basic_string(name, MemLabelIdentifier::Animation));
    for (bool left : {true, false})
        for (int32_t finger = 0; finger < kFingerCount; ++finger)
            for (int32_t muscle = 0; muscle < 4; ++muscle)
                tables.HumanMuscleNames.push_back(MakeFingerMuscleName(left, finger, muscle));

    // The upper chest, added to the skeleton last, stays last in this order.
    for (int32_t bone = 0; bone < int32_t(kHumanTraitBoneCount); ++bone)
        if (bone != kUpperChestBone)
            tables.HumanBoneOrder.push_back(bone);
    tables.HumanBoneOrder.push_back(kUpperChestBone);
    for (int32_t position = 0; position < int32_t(kHumanTraitBoneCount); ++position)
    {
        const int32_t bone = tables.HumanBoneOrder[size_t(position)];
        tables.boneOrderInverse[size_t(bone)] = position;
        tables.orderedBoneNames.push_back(tables.HumanBoneNames[size_t(bone)]);
    }
    tables.HumanBoneValues.resize_initialized(kHumanTraitBoneCount, 0.0f);
    for (int32_t bone = 0; bone < int32_t(kHumanTraitBoneCount); ++bone)
        AccumulateHumanBoneValue(bone, tables.HumanBoneValues.data());
}

float AccumulateHumanBoneValue(int32_t bone, float* values)
{
    if (bone < 0 || bone >= int32_t(kHumanTraitBoneCount))
        return 0.0f;
    if (bone < sorvel::kHumanBoneCount)
        return sorvel::ComputeBoneMassSums(bone, values);
    values[bone] = 0.0f;
    return 0.0f;
}

void DestroyHumanTraitTables()
{
    KESTU_DELETE(s_Tables, MemLabelIdentifier::Animation);
    s_Tables = nullptr;
}

const HumanTraitTables& GetHumanTraitTables()
{
    static const HumanTraitTables kEmpty;
    return s_Tables != nullptr ? *s_Tables : kEmpty;
}

// The hierarchy's own stores compare, store and mark each channel the same way.
bool SetLocalTRSWithChangeFlags(TransformHierarchy& hierarchy, uint32_t index, math::float4 position, math::float4 rotation, math::float4 scale,
    uint64_t extraChangeFlags)
{
    return TransformHierarchy::SetLocalTRS(hierarchy, index, position, rotation, scale, extraChangeFlags);
}
