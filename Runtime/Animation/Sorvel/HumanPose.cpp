#include "Runtime/Animation/Sorvel/HumanPose.h"
#include <algorithm>
#include <utility>
#include "Runtime/Animation/Sorvel/PoseBlendMath.h"

namespace sorvel
{
namespace
{
// Bones at 0-24, muscles at 25-79.
const char* const kBoneAndMuscleNames[kHumanBoneCount + kHumanMuscleCount] = {
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine", "Chest",
    "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",
    "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw",
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
    "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right",
    "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close",
    "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out",
    "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
    "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up",
    "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch", "Left Forearm Twist In-Out",
    "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up",
    "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out",
    "Right Hand Down-Up", "Right Hand In-Out"};

const int32_t kTDoFBones[kHumanTDoFCount] = {7, 8, 9, 10, 11, 1, 3, 5, 20, 2, 4, 6, 21, 12, 14, 16, 18, 13, 15, 17, 19};

// Muscles 0-20 under mirroring: front-back, nod, down-up and jaw close kept, the rest negated.
const float kMirrorMuscleFactors[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
constexpr int kLeftLegFirstMuscle = 21;
constexpr int kRightLegFirstMuscle = 29;
constexpr int kLegMuscleCount = 8;
constexpr int kLeftArmFirstMuscle = 37;
constexpr int kRightArmFirstMuscle = 46;
constexpr int kArmMuscleCount = 9;

// Calls transform(destination transform, source transforms...) for the root and each goal and
// values(count, destination floats, source floats...) for the muscles, finger muscles and
// offsets, each only where the mask selects it.
template<class TransformOp, class ValuesOp, class... Sources>
void ForSelectedParts(const HumanPoseMask& mask, TransformOp&& transform, ValuesOp&& values, HumanPose& destination, const Sources&... sources)
{
    if (mask.Test(kMaskRootBit))
        transform(destination.m_RootX, sources.m_RootX...);
    for (int i = 0; i < kHumanMuscleCount; ++i)
    {
        if (mask.Test(kMaskFirstMuscleBit + i))
            values(1, &destination.m_DoFArray[i], &sources.m_DoFArray[i]...);
    }
    for (int i = 0; i < kHumanGoalCount; ++i)
    {
        if (mask.Test(kMaskFirstGoalBit + i))
            transform(destination.m_GoalArray[i].m_X, sources.m_GoalArray[i].m_X...);
    }
    if (mask.Test(kMaskLeftHandBit))
        values(kHandMuscleCount, destination.m_LeftHandPose.m_DoFArray, sources.m_LeftHandPose.m_DoFArray...);
    if (mask.Test(kMaskRightHandBit))
        values(kHandMuscleCount, destination.m_RightHandPose.m_DoFArray, sources.m_RightHandPose.m_DoFArray...);
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        if (mask.Test(kMaskFirstTDoFBit + i))
            values(4, &destination.m_TDoFArray[i].x, &sources.m_TDoFArray[i].x...);
    }
}

// The rotation scaled towards the identity by w: vector part times w, scalar part kept.
math::float4 PartialRotation(const float4& q, float w)
{
    return math::QuatNormalize(_mm_mul_ps(Load(q), _mm_setr_ps(w, w, w, 1.0f)));
}

void MirrorTransform(xform& x)
{
    Store(x.t, _mm_mul_ps(Load(x.t), _mm_setr_ps(-1.0f, 1.0f, 1.0f, 0.0f)));
    Store(x.q, _mm_mul_ps(Load(x.q), _mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f)));
}

void TurnGoal(xform& x, math::float4 turn)
{
    Store(x.q, math::QuatNormalize(math::QuatMul(Load(x.q), turn)));
}
} // namespace

const char* GetHumanBoneName(int32_t index)
{
    return kBoneAndMuscleNames[index];
}

const char* GetMuscleName(int32_t index)
{
    return kBoneAndMuscleNames[kHumanBoneCount + index];
}

namespace
{
const char* const kFingerNameTable[kHandFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalangeNameTable[kHandPhalangeCount] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerDoFNameTable[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

template<size_t kCount>
const char* HandNameAt(const char* const (&names)[kCount], int32_t index)
{
    return uint32_t(index) < kCount ? names[index] : "";
}
} // namespace

const char* GetFingerName(int32_t index)
{
    return HandNameAt(kFingerNameTable, index);
}

const char* GetPhalangeName(int32_t index)
{
    return HandNameAt(kPhalangeNameTable, index);
}

const char* GetFingerDoFName(int32_t index)
{
    return HandNameAt(kFingerDoFNameTable, index);
}

int32_t GetTDoFBoneIndex(int32_t index)
{
    return uint32_t(index) < uint32_t(kHumanTDoFCount) ? kTDoFBones[index] : -1;
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskFirstGoalBit);
}

bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskFirstGoalBit + 1);
}

void HumanPoseClearMasked(HumanPose& pose, const HumanPoseMask& mask)
{
    // A masked copy onto itself keeps the selected parts and clears the others.
    if (!IsHumanPoseMaskFull(mask))
        HumanPoseMaskedCopy(pose, pose, mask);
}

void HumanPoseMirror(HumanPose& pose)
{
    for (int i = 0; i < 21; ++i)
        pose.m_DoFArray[i] *= kMirrorMuscleFactors[i];
    std::swap_ranges(pose.m_DoFArray + kLeftArmFirstMuscle, pose.m_DoFArray + kLeftArmFirstMuscle + kArmMuscleCount,
        pose.m_DoFArray + kRightArmFirstMuscle);
    std::swap_ranges(pose.m_DoFArray + kLeftLegFirstMuscle, pose.m_DoFArray + kLeftLegFirstMuscle + kLegMuscleCount,
        pose.m_DoFArray + kRightLegFirstMuscle);

    HumanGoal* goals = pose.m_GoalArray;
    std::swap(goals[0].m_X, goals[1].m_X);
    std::swap(goals[2].m_X, goals[3].m_X);
    for (HumanGoal& goal : pose.m_GoalArray)
        MirrorTransform(goal.m_X);
    const math::float4 footTurn = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
    const math::float4 handTurn = _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f);
    TurnGoal(goals[0].m_X, footTurn);
    TurnGoal(goals[1].m_X, footTurn);
    TurnGoal(goals[2].m_X, handTurn);
    TurnGoal(goals[3].m_X, handTurn);

    MirrorTransform(pose.m_RootX);
    std::swap_ranges(pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + kHandMuscleCount, pose.m_RightHandPose.m_DoFArray);

    for (float3& offset : pose.m_TDoFArray)
        Store(offset, _mm_mul_ps(Load(offset), _mm_setr_ps(-1.0f, 1.0f, 1.0f, 0.0f)));
    std::swap_ranges(pose.m_TDoFArray + 5, pose.m_TDoFArray + 9, pose.m_TDoFArray + 9);
    std::swap_ranges(pose.m_TDoFArray + 13, pose.m_TDoFArray + 17, pose.m_TDoFArray + 17);
}

void HumanPoseAdd(HumanPose& destination, const HumanPose& source, const HumanPose& delta)
{
    ForSelectedParts(
        HumanPoseMaskFull(), [](xform& d, const xform& s, const xform& e) { d = XformMul(s, e); },
        [](int n, float* d, const float* s, const float* e) {
            for (int i = 0; i < n; ++i)
                d[i] = s[i] + e[i];
        },
        destination, source, delta);
}

void HumanPoseSub(HumanPose& destination, const HumanPose& source, const HumanPose& reference)
{
    ForSelectedParts(
        HumanPoseMaskFull(),
        [](xform& d, const xform& s, const xform& r) {
            const math::float4 inverse = math::QuatConjugate(Load(r.q));
            const math::float4 t = math::QuatMulVec(inverse, _mm_sub_ps(Load(s.t), Load(r.t)));
            const math::float4 q = math::QuatMul(inverse, Load(s.q));
            Store(d.t, t);
            Store(d.q, q);
            Store(d.s, math::Splat(1.0f));
        },
        [](int n, float* d, const float* s, const float* r) {
            for (int i = 0; i < n; ++i)
                d[i] = s[i] - r[i];
        },
        destination, source, reference);
}

void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float weight)
{
    ForSelectedParts(
        HumanPoseMaskFull(),
        [weight](xform& d, const xform& s) {
            Store(d.t, _mm_mul_ps(Load(s.t), math::Splat(weight)));
            Store(d.q, PartialRotation(s.q, weight));
            Store(d.s, math::Splat(1.0f));
        },
        [weight](int n, float* d, const float* s) {
            for (int i = 0; i < n; ++i)
                d[i] = weight * s[i];
        },
        destination, source);
}

void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float weight)
{
    ForSelectedParts(
        HumanPoseMaskFull(),
        [weight](xform& a, const xform& p) {
            AddWeighted(a.t, p.t, weight);
            AddWeightedRotation(a.q, p.q, weight);
        },
        [weight](int n, float* a, const float* p) {
            for (int i = 0; i < n; ++i)
                a[i] += weight * p[i];
        },
        accumulator, pose);
}

void HumanPoseAccumulateEnd(HumanPose& accumulator, float totalWeight)
{
    const float missing = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
    ForSelectedParts(
        HumanPoseMaskFull(), [missing](xform& a) { FinishRotation(a.q, missing); }, [](int, float*) {}, accumulator);
}

void HumanPoseBlendOverride(HumanPose& pose, const HumanPose& layer, const HumanPoseMask& mask, float weight)
{
    if (!(weight > 0.0f))
        return;
    if (weight >= 1.0f)
    {
        ForSelectedParts(
            mask, [](xform& b, const xform& l) { b = l; }, [](int n, float* b, const float* l) { std::copy_n(l, n, b); }, pose, layer);
        return;
    }
    ForSelectedParts(
        mask,
        [weight](xform& b, const xform& l) {
            LerpVector(b.t, l.t, weight);
            LerpRotation(b.q, l.q, weight);
            LerpVector(b.s, l.s, weight);
        },
        [weight](int n, float* b, const float* l) {
            for (int i = 0; i < n; ++i)
                b[i] = (1.0f - weight) * b[i] + weight * l[i];
        },
        pose, layer);
}

void HumanPoseBlendAdditive(HumanPose& pose, const HumanPose& layer, const HumanPoseMask& mask, float weight)
{
    if (!(weight > 0.0f))
        return;
    ForSelectedParts(
        mask,
        [weight](xform& b, const xform& l) {
            const math::float4 bq = Load(b.q);
            const math::float4 step = _mm_mul_ps(_mm_mul_ps(math::Splat(weight), Load(l.t)), Load(b.s));
            Store(b.t, _mm_add_ps(Load(b.t), math::QuatMulVec(bq, step)));
            Store(b.q, math::QuatMul(bq, PartialRotation(l.q, weight)));
        },
        [weight](int n, float* b, const float* l) {
            for (int i = 0; i < n; ++i)
                b[i] += weight * l[i];
        },
        pose, layer);
}
} // namespace sorvel
