// Humanoid records: the avatar's human constant (Human), the humanoid posture (HumanPose with its
// goals and hands), the mask that selects parts of a pose (HumanPoseMask), and the root-motion
// delta a clip evaluation produces (RootMotionDelta), with the operations that build, reset,
// clear and copy them. Poses hold no pointers: they are plain values wherever they live.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/MathRecords.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"

namespace sorvel
{
constexpr int kHumanGoalCount = 4;     // left foot, right foot, left hand, right hand
constexpr int kHumanMuscleCount = 55;  // body muscles
constexpr int kHandMuscleCount = 20;   // five fingers of four values
constexpr int kHumanTDoFCount = 21;    // translation offsets
constexpr int kHumanBoneCount = 25;    // "Hips" ... "Jaw"

// The skeleton nodes of one hand's fingers: five fingers (thumb, index, middle, ring, little) of
// three phalanges (proximal, intermediate, distal); -1 where unmapped.
constexpr int kHandFingerCount = 5;
constexpr int kHandPhalangeCount = 3;
constexpr int kHandBoneCount = kHandFingerCount * kHandPhalangeCount;

struct HandRecord
{
    int32_t m_HandBoneIndex[kHandBoneCount];

    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (kIsBlobTransfer<TransferFunction>)
        {
            for (int32_t& index : m_HandBoneIndex)
                transfer.Transfer(index);
        }
        else
            TransferStaticVector(transfer, m_HandBoneIndex, "m_HandBoneIndex");
    }
};

// The avatar's humanoid constant, reached from AvatarConstant::m_Human.
struct Human
{
    xform humanReferenceX;
    OffsetPtr<Skeleton> skeleton;
    OffsetPtr<SkeletonPose> humanDefaultPose;
    OffsetPtr<HandRecord> leftHand;
    OffsetPtr<HandRecord> rightHand;
    // Per human bone, its node in the human skeleton; -1 for a bone the avatar lacks.
    int32_t HumanBoneIndex[kHumanBoneCount];
    float humanBoneMass[kHumanBoneCount];
    float humanScale;
    float upperArmTwistScale;
    float lowerArmTwistScale;
    float upperLegTwistScale;
    float lowerLegTwistScale;
    float armMaxStretch;
    float legMaxStretch;
    // How far each foot goal sits out from the middle, in human scales.
    float feetSpacing;
    bool hasLeftHand;
    bool hasRightHand;
    bool hasTDoF;

    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(humanReferenceX);
        TRANSFER(skeleton);
        TRANSFER(humanDefaultPose);
        TRANSFER(leftHand);
        TRANSFER(rightHand);
        if constexpr (kIsBlobTransfer<TransferFunction>)
        {
            for (int32_t& index : HumanBoneIndex)
                transfer.Transfer(index);
            for (float& mass : humanBoneMass)
                transfer.Transfer(mass);
        }
        else
        {
            TransferStaticVector(transfer, HumanBoneIndex, "HumanBoneIndex");
            TransferStaticVector(transfer, humanBoneMass, "humanBoneMass");
        }
        TRANSFER(humanScale);
        TRANSFER(upperArmTwistScale);
        TRANSFER(lowerArmTwistScale);
        TRANSFER(upperLegTwistScale);
        TRANSFER(lowerLegTwistScale);
        TRANSFER(armMaxStretch);
        TRANSFER(legMaxStretch);
        TRANSFER(feetSpacing);
        TRANSFER(hasLeftHand);
        TRANSFER(hasRightHand);
        TRANSFER(hasTDoF);
    }
};

// 96 bytes.
struct alignas(16) HumanGoal
{
    xform m_X;
    float m_WeightT;
    float m_WeightR;
    float3 m_HintT;
    float m_HintWeightT;

    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_X);
        TRANSFER(m_WeightT);
        TRANSFER(m_WeightR);
        TRANSFER(m_HintT);
        TRANSFER(m_HintWeightT);
    }
};

// 144 bytes.
struct alignas(16) HandPose
{
    xform m_GrabX;
    float m_DoFArray[kHandMuscleCount];
    float m_Override;
    float m_CloseOpen;
    float m_InOut;
    float m_Grab;

    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_GrabX);
        TransferStaticVector(transfer, m_DoFArray, "m_DoFArray");
        TRANSFER(m_Override);
        TRANSFER(m_CloseOpen);
        TRANSFER(m_InOut);
        TRANSFER(m_Grab);
    }
};

// 1312 bytes. Constructed at rest: identity transforms, zero weights, hints, muscles and offsets.
struct alignas(16) HumanPose
{
    HumanPose();

    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kHumanGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kHumanMuscleCount];
    float3 m_TDoFArray[kHumanTDoFCount];

    // The file forms (blobs carry the pose as the floats of its memory layout).
    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_RootX);
        TRANSFER(m_LookAtPosition);
        TRANSFER(m_LookAtWeight);
        TransferStaticVector(transfer, m_GoalArray, "m_GoalArray");
        TRANSFER(m_LeftHandPose);
        TRANSFER(m_RightHandPose);
        TransferStaticVector(transfer, m_DoFArray, "m_DoFArray");
        const size_t offsets = TransferStaticVector(transfer, m_TDoFArray, "m_TDoFArray");
        if (transfer.IsVersionSmallerOrEqual(1) && offsets <= kHumanTDoFCount - 1)
            MoveVersion1TranslationOffsets(offsets);
    }
    // Poses stored at version 1 had fewer offsets, in other slots.
    void MoveVersion1TranslationOffsets(size_t storedCount);
};

static_assert(sizeof(HumanGoal) == 96 && sizeof(HandPose) == 144 && sizeof(HumanPose) == 1312, "the humanoid records' sizes");

// 83 bits in three words: bit 0 the root, 1-55 the muscles, 56-59 the goals, 60 and 61 the
// left and right hand's fingers, 62-82 the translation offsets.
struct HumanPoseMask
{
    uint32_t word0;
    uint32_t word1;
    uint32_t word2;

    bool Test(int bit) const { return (((bit < 32 ? word0 : bit < 64 ? word1 : word2) >> (bit & 31)) & 1u) != 0; }

    // Stored inline (a layer's body mask): three words.
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(word0);
        TRANSFER(word1);
        TRANSFER(word2);
    }
};

constexpr int kMaskRootBit = 0;
constexpr int kMaskFirstMuscleBit = 1;
constexpr int kMaskFirstGoalBit = 56;
constexpr int kMaskLeftHandBit = 60;
constexpr int kMaskRightHandBit = 61;
constexpr int kMaskFirstTDoFBit = 62;

// Every selectable part.
HumanPoseMask HumanPoseMaskFull();
bool IsHumanPoseMaskFull(const HumanPoseMask& mask);

// A neutral hand: the grab transform the identity, every finger muscle, the override, close-open,
// in-out and grab values 0.
void InitHandPose(HandPose& hand);
// The 20 finger muscles of source into destination; the hand's other values stay.
void CopyHandPoseDoF(const HandPose& source, HandPose& destination);

// The rest values again (root and goal transforms identity, muscles, finger muscles and offsets
// 0); goal weights and hints and the hands' other values are kept.
void HumanPoseReset(HumanPose& pose);
// The zero accumulator of a blend: transforms t 0, q (0, 0, 0, 0), s (1, 1, 1, 1); muscles, finger
// muscles and offsets 0.
void HumanPoseAccumulateBegin(HumanPose& pose);
// Unless musclesOnly, the root, the look-at fields and the goals whole; always the muscles, both
// hands' finger muscles and the offsets.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly);
// A full mask is HumanPoseCopy; otherwise every selectable part is the source's where its bit is
// set and the neutral value where it is clear, and the unselectable values of the destination stay.
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);

// The motion an evaluation covers: the root delta, the feet goals relative to it and their
// movement, weights and the feet speeds. Groups: the root (deltaPosition, deltaRotation,
// verticalLockWeight, auxRootX), the left foot and the right foot (their transforms and speeds);
// horizontalMotionWeight goes with every humanoid operation.
struct alignas(16) RootMotionDelta
{
    float deltaTime;
    float4 deltaPosition;
    float4 deltaRotation;
    float verticalLockWeight;
    xform leftFootX;
    xform rightFootX;
    xform leftFootDeltaX;
    xform rightFootDeltaX;
    float horizontalMotionWeight;
    float leftFootSpeed;
    float leftFootAngularSpeed;
    float rightFootSpeed;
    float rightFootAngularSpeed;
    xform auxRootX;

    float4 GetDeltaPosition() const { return deltaPosition; }
    float4 GetDeltaRotation() const { return deltaRotation; }
    // deltaPosition and deltaRotation with scale 1.
    xform GetDeltaX() const;
    void SetDeltaPosition(const float4& position) { deltaPosition = position; }
    // deltaPosition and deltaRotation from t and q.
    void SetDeltaX(const xform& x);
    // deltaPosition over deltaTime lane by lane; 0 when deltaTime is 0.
    float4 GetVelocity() const;
    // The rotation vector of deltaRotation (taken with w >= 0) over deltaTime; 0 for no rotation
    // or a deltaTime of 0.
    float4 GetAngularVelocity() const;
};

// Zero delta and weights, identity rotation and transforms.
void ResetRootMotionDelta(RootMotionDelta& delta);
// The same, but verticalLockWeight and horizontalMotionWeight keep their values.
void ResetRootMotionDeltaKeepWeights(RootMotionDelta& delta);
// The zero accumulator: rotations (0, 0, 0, 0), scales 1; the feet too when humanoid. deltaTime
// stays.
void ClearRootMotionDelta(RootMotionDelta& delta, bool humanoid);
// The groups the flag and the mask select (the root alone when not humanoid), whole.
void CopyRootMotionDelta(RootMotionDelta& destination, const RootMotionDelta& source, bool humanoid, const HumanPoseMask& mask);
// For the selected groups: translations and rotations (sign-aligned against the sum) add w times
// the source's, the two weights too; foot speeds keep the larger. Scales stay.
void AddRootMotionDelta(RootMotionDelta& accumulator, const RootMotionDelta& source, bool humanoid, const HumanPoseMask& mask, float w);
// Rotations of the selected groups take the missing weight 1 - W (clamped to [0, 1]) towards the
// identity and are normalised; with W > 0 the two weights are divided by W.
void FinishRootMotionDelta(RootMotionDelta& accumulator, bool humanoid, const HumanPoseMask& mask, float totalWeight);
// From destination towards source by f for the selected groups (a copy when f >= 1 or NaN);
// foot speeds keep the larger.
void LerpRootMotionDelta(RootMotionDelta& destination, const RootMotionDelta& source, bool humanoid, const HumanPoseMask& mask, float f);
} // namespace sorvel
