#include "Runtime/Animation/Sorvel/Human.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/Sorvel/PoseBlendMath.h"

namespace sorvel
{
namespace
{
const float3 kZero3 = {0.0f, 0.0f, 0.0f, 0.0f};

xform AccumulatorXform()
{
    return xform{kZero3, float4{0.0f, 0.0f, 0.0f, 0.0f}, float3{1.0f, 1.0f, 1.0f, 1.0f}};
}

void ResetHand(HandPose& hand)
{
    std::fill_n(hand.m_DoFArray, kHandMuscleCount, 0.0f);
}

// Root, goal transforms, muscles, finger muscles and offsets at the given transform and 0.
void SetParts(HumanPose& pose, const xform& transform)
{
    pose.m_RootX = transform;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = transform;
    ResetHand(pose.m_LeftHandPose);
    ResetHand(pose.m_RightHandPose);
    std::fill_n(pose.m_DoFArray, kHumanMuscleCount, 0.0f);
    std::fill_n(pose.m_TDoFArray, kHumanTDoFCount, kZero3);
}
}

void HumanPose::MoveVersion1TranslationOffsets(size_t storedCount)
{
    for (size_t i = storedCount; i < kHumanTDoFCount; ++i)
        m_TDoFArray[i] = float3{};
    m_TDoFArray[17] = m_TDoFArray[7];
    m_TDoFArray[13] = m_TDoFArray[6];
    m_TDoFArray[9] = m_TDoFArray[5];
    m_TDoFArray[5] = m_TDoFArray[4];
}

HumanPose::HumanPose()
{
    const xform identity = IdentityXform();
    m_LookAtPosition = kZero3;
    m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
    for (HumanGoal& goal : m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintT = kZero3;
        goal.m_HintWeightT = 0.0f;
    }
    InitHandPose(m_LeftHandPose);
    InitHandPose(m_RightHandPose);
    SetParts(*this, identity);
}

void InitHandPose(HandPose& hand)
{
    hand.m_GrabX = IdentityXform();
    ResetHand(hand);
    hand.m_Override = 0.0f;
    hand.m_CloseOpen = 0.0f;
    hand.m_InOut = 0.0f;
    hand.m_Grab = 0.0f;
}

void CopyHandPoseDoF(const HandPose& source, HandPose& destination)
{
    std::copy_n(source.m_DoFArray, kHandMuscleCount, destination.m_DoFArray);
}

HumanPoseMask HumanPoseMaskFull()
{
    return HumanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu};
}

bool IsHumanPoseMaskFull(const HumanPoseMask& mask)
{
    return mask.word0 == 0xFFFFFFFFu && mask.word1 == 0xFFFFFFFFu && mask.word2 == 0x7FFFFu;
}

void HumanPoseReset(HumanPose& pose)
{
    pose.m_LookAtPosition = kZero3;
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
    SetParts(pose, IdentityXform());
}

void HumanPoseAccumulateBegin(HumanPose& pose)
{
    SetParts(pose, AccumulatorXform());
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    if (!musclesOnly)
    {
        destination.m_RootX = source.m_RootX;
        destination.m_LookAtPosition = source.m_LookAtPosition;
        destination.m_LookAtWeight = source.m_LookAtWeight;
        std::copy_n(source.m_GoalArray, kHumanGoalCount, destination.m_GoalArray);
    }
    std::copy_n(source.m_DoFArray, kHumanMuscleCount, destination.m_DoFArray);
    CopyHandPoseDoF(source.m_LeftHandPose, destination.m_LeftHandPose);
    CopyHandPoseDoF(source.m_RightHandPose, destination.m_RightHandPose);
    std::copy_n(source.m_TDoFArray, kHumanTDoFCount, destination.m_TDoFArray);
}

void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (IsHumanPoseMaskFull(mask))
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    const xform identity = IdentityXform();
    destination.m_RootX = mask.Test(kMaskRootBit) ? source.m_RootX : identity;
    for (int i = 0; i < kHumanMuscleCount; ++i)
        destination.m_DoFArray[i] = mask.Test(kMaskFirstMuscleBit + i) ? source.m_DoFArray[i] : 0.0f;
    for (int i = 0; i < kHumanGoalCount; ++i)
        destination.m_GoalArray[i].m_X = mask.Test(kMaskFirstGoalBit + i) ? source.m_GoalArray[i].m_X : identity;
    const bool left = mask.Test(kMaskLeftHandBit);
    const bool right = mask.Test(kMaskRightHandBit);
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = left ? source.m_LeftHandPose.m_DoFArray[i] : 0.0f;
        destination.m_RightHandPose.m_DoFArray[i] = right ? source.m_RightHandPose.m_DoFArray[i] : 0.0f;
    }
    for (int i = 0; i < kHumanTDoFCount; ++i)
        destination.m_TDoFArray[i] = mask.Test(kMaskFirstTDoFBit + i) ? source.m_TDoFArray[i] : kZero3;
}

void ResetRootMotionDelta(RootMotionDelta& delta)
{
    const xform identity = IdentityXform();
    delta.deltaTime = 0.0f;
    delta.deltaPosition = float4{0.0f, 0.0f, 0.0f, 0.0f};
    delta.deltaRotation = IdentityQuaternion();
    delta.verticalLockWeight = 0.0f;
    delta.leftFootX = identity;
    delta.rightFootX = identity;
    delta.leftFootDeltaX = identity;
    delta.rightFootDeltaX = identity;
    delta.horizontalMotionWeight = 0.0f;
    delta.leftFootSpeed = 0.0f;
    delta.leftFootAngularSpeed = 0.0f;
    delta.rightFootSpeed = 0.0f;
    delta.rightFootAngularSpeed = 0.0f;
    delta.auxRootX = identity;
}

void ResetRootMotionDeltaKeepWeights(RootMotionDelta& delta)
{
    const float verticalLockWeight = delta.verticalLockWeight;
    const float horizontalMotionWeight = delta.horizontalMotionWeight;
    ResetRootMotionDelta(delta);
    delta.verticalLockWeight = verticalLockWeight;
    delta.horizontalMotionWeight = horizontalMotionWeight;
}

xform RootMotionDelta::GetDeltaX() const
{
    xform x = IdentityXform();
    x.t = float3{deltaPosition.x, deltaPosition.y, deltaPosition.z, deltaPosition.w};
    x.q = deltaRotation;
    return x;
}

void RootMotionDelta::SetDeltaX(const xform& x)
{
    deltaPosition = float4{x.t.x, x.t.y, x.t.z, x.t.w};
    deltaRotation = x.q;
}

float4 RootMotionDelta::GetVelocity() const
{
    if (deltaTime == 0.0f)
        return float4{0.0f, 0.0f, 0.0f, 0.0f};
    float4 velocity;
    Store(velocity, _mm_div_ps(Load(deltaPosition), _mm_set1_ps(deltaTime)));
    return velocity;
}

float4 RootMotionDelta::GetAngularVelocity() const
{
    const math::float4 a = math::BlendW(math::QuatNormalize(Load(deltaRotation)), math::Zero());
    const float length = std::sqrt(math::Lane<0>(math::Dot3(a, a)));
    if (length == 0.0f || deltaTime == 0.0f)
        return float4{0.0f, 0.0f, 0.0f, 0.0f};
    // asin through the arc tangent polynomial; rounding may leave the length just above 1.
    const float angle = 2.0f * math::Lane<0>(math::Asin(math::Splat(std::fmin(length, 1.0f))));
    float4 velocity;
    Store(velocity, _mm_mul_ps(a, _mm_set1_ps(angle / (length * deltaTime))));
    return velocity;
}

void ClearRootMotionDelta(RootMotionDelta& delta, bool humanoid)
{
    const xform zero = AccumulatorXform();
    delta.deltaPosition = float4{0.0f, 0.0f, 0.0f, 0.0f};
    delta.deltaRotation = float4{0.0f, 0.0f, 0.0f, 0.0f};
    delta.verticalLockWeight = 0.0f;
    delta.auxRootX = zero;
    if (!humanoid)
        return;
    delta.leftFootX = zero;
    delta.rightFootX = zero;
    delta.leftFootDeltaX = zero;
    delta.rightFootDeltaX = zero;
    delta.horizontalMotionWeight = 0.0f;
    delta.leftFootSpeed = 0.0f;
    delta.leftFootAngularSpeed = 0.0f;
    delta.rightFootSpeed = 0.0f;
    delta.rightFootAngularSpeed = 0.0f;
}

void CopyRootMotionDelta(RootMotionDelta& destination, const RootMotionDelta& source, bool humanoid, const HumanPoseMask& mask)
{
    if (!humanoid || mask.Test(kMaskRootBit))
    {
        destination.deltaPosition = source.deltaPosition;
        destination.deltaRotation = source.deltaRotation;
        destination.verticalLockWeight = source.verticalLockWeight;
        destination.auxRootX = source.auxRootX;
    }
    if (!humanoid)
        return;
    if (mask.Test(kMaskFirstGoalBit))
    {
        destination.leftFootX = source.leftFootX;
        destination.leftFootDeltaX = source.leftFootDeltaX;
        destination.leftFootSpeed = source.leftFootSpeed;
        destination.leftFootAngularSpeed = source.leftFootAngularSpeed;
    }
    if (mask.Test(kMaskFirstGoalBit + 1))
    {
        destination.rightFootX = source.rightFootX;
        destination.rightFootDeltaX = source.rightFootDeltaX;
        destination.rightFootSpeed = source.rightFootSpeed;
        destination.rightFootAngularSpeed = source.rightFootAngularSpeed;
    }
    destination.horizontalMotionWeight = source.horizontalMotionWeight;
}
} // namespace sorvel

namespace sorvel
{
namespace
{
// The groups of a motion delta an operation with this flag and mask touches.
struct MotionGroups
{
    bool root;
    bool leftFoot;
    bool rightFoot;
};

MotionGroups SelectMotionGroups(bool humanoid, const HumanPoseMask& mask)
{
    if (!humanoid)
        return {true, false, false};
    return {mask.Test(kMaskRootBit), mask.Test(kMaskFirstGoalBit), mask.Test(kMaskFirstGoalBit + 1)};
}

void AddFoot(xform& x, xform& deltaX, float& speed, float& angularSpeed, const xform& sx, const xform& sdeltaX, float sspeed,
    float sangularSpeed, float w)
{
    AddWeighted(x.t, sx.t, w);
    AddWeightedRotation(x.q, sx.q, w);
    AddWeighted(deltaX.t, sdeltaX.t, w);
    AddWeightedRotation(deltaX.q, sdeltaX.q, w);
    speed = std::max(speed, sspeed);
    angularSpeed = std::max(angularSpeed, sangularSpeed);
}

void LerpXform(xform& a, const xform& b, float f)
{
    LerpVector(a.t, b.t, f);
    LerpRotation(a.q, b.q, f);
    LerpVector(a.s, b.s, f);
}
} // namespace

void AddRootMotionDelta(RootMotionDelta& accumulator, const RootMotionDelta& source, bool humanoid, const HumanPoseMask& mask, float w)
{
    const MotionGroups groups = SelectMotionGroups(humanoid, mask);
    if (groups.root)
    {
        AddWeighted(accumulator.deltaPosition, source.deltaPosition, w);
        AddWeightedRotation(accumulator.deltaRotation, source.deltaRotation, w);
        accumulator.verticalLockWeight += w * source.verticalLockWeight;
        AddWeighted(accumulator.auxRootX.t, source.auxRootX.t, w);
        AddWeightedRotation(accumulator.auxRootX.q, source.auxRootX.q, w);
    }
    if (groups.leftFoot)
        AddFoot(accumulator.leftFootX, accumulator.leftFootDeltaX, accumulator.leftFootSpeed, accumulator.leftFootAngularSpeed, source.leftFootX,
            source.leftFootDeltaX, source.leftFootSpeed, source.leftFootAngularSpeed, w);
    if (groups.rightFoot)
        AddFoot(accumulator.rightFootX, accumulator.rightFootDeltaX, accumulator.rightFootSpeed, accumulator.rightFootAngularSpeed,
            source.rightFootX, source.rightFootDeltaX, source.rightFootSpeed, source.rightFootAngularSpeed, w);
    if (humanoid)
        accumulator.horizontalMotionWeight += w * source.horizontalMotionWeight;
}

void FinishRootMotionDelta(RootMotionDelta& accumulator, bool humanoid, const HumanPoseMask& mask, float totalWeight)
{
    const MotionGroups groups = SelectMotionGroups(humanoid, mask);
    const float missing = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
    if (groups.root)
    {
        FinishRotation(accumulator.deltaRotation, missing);
        FinishRotation(accumulator.auxRootX.q, missing);
        if (totalWeight > 0.0f)
            accumulator.verticalLockWeight /= totalWeight;
    }
    if (groups.leftFoot)
    {
        FinishRotation(accumulator.leftFootX.q, missing);
        FinishRotation(accumulator.leftFootDeltaX.q, missing);
    }
    if (groups.rightFoot)
    {
        FinishRotation(accumulator.rightFootX.q, missing);
        FinishRotation(accumulator.rightFootDeltaX.q, missing);
    }
    if (humanoid && totalWeight > 0.0f)
        accumulator.horizontalMotionWeight /= totalWeight;
}

void LerpRootMotionDelta(RootMotionDelta& destination, const RootMotionDelta& source, bool humanoid, const HumanPoseMask& mask, float f)
{
    if (!(f < 1.0f))
    {
        CopyRootMotionDelta(destination, source, humanoid, mask);
        return;
    }
    const MotionGroups groups = SelectMotionGroups(humanoid, mask);
    if (groups.root)
    {
        LerpVector(destination.deltaPosition, source.deltaPosition, f);
        LerpRotation(destination.deltaRotation, source.deltaRotation, f);
        destination.verticalLockWeight += f * (source.verticalLockWeight - destination.verticalLockWeight);
        LerpXform(destination.auxRootX, source.auxRootX, f);
    }
    if (groups.leftFoot)
    {
        LerpXform(destination.leftFootX, source.leftFootX, f);
        LerpXform(destination.leftFootDeltaX, source.leftFootDeltaX, f);
        destination.leftFootSpeed = std::max(destination.leftFootSpeed, source.leftFootSpeed);
        destination.leftFootAngularSpeed = std::max(destination.leftFootAngularSpeed, source.leftFootAngularSpeed);
    }
    if (groups.rightFoot)
    {
        LerpXform(destination.rightFootX, source.rightFootX, f);
        LerpXform(destination.rightFootDeltaX, source.rightFootDeltaX, f);
        destination.rightFootSpeed = std::max(destination.rightFootSpeed, source.rightFootSpeed);
        destination.rightFootAngularSpeed = std::max(destination.rightFootAngularSpeed, source.rightFootAngularSpeed);
    }
    if (humanoid)
        destination.horizontalMotionWeight += f * (source.horizontalMotionWeight - destination.horizontalMotionWeight);
}
} // namespace sorvel
