// The records an animator evaluates into: the AvatarConstant that ties its transform hierarchy to
// a skeleton (and to a Human for humanoids), the avatar data set (input, memory, workspace,
// output), and AnimationNodeState, the evaluation state animation playables hand each other. All
// are created from their constants through a RuntimeBaseAllocator and destroyed through the same
// one; every destroy ignores null.
#pragma once
#include <cstdint>
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Sorvel/Human.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/Animation/Sorvel/ValueArray.h"

namespace sorvel
{
// 176 bytes; created at run time, never stored in files (its older field names are registered
// all the same).
struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    // Per avatar node, the CRC-32 of its transform's name (may be empty).
    uint32_t m_SkeletonNameIDCount;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    // Per human skeleton node, the avatar node with its id (-1 without).
    uint32_t m_HumanSkeletonIndexCount;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    // Per avatar node, the human skeleton node mapped to it (-1 without).
    uint32_t m_HumanSkeletonReverseIndexCount;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    // Per root motion skeleton node, the avatar node with its id (-1 without).
    uint32_t m_RootMotionSkeletonIndexCount;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_AvatarSkeleton);
        TRANSFER(m_AvatarSkeletonPose);
        TRANSFER(m_DefaultPose);
        TRANSFER_OFFSET_ARRAY(m_SkeletonNameIDCount, m_SkeletonNameIDArray);
        TRANSFER(m_Human);
        TRANSFER_OFFSET_ARRAY(m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray);
        TRANSFER_OFFSET_ARRAY(m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray);
        TRANSFER(m_RootMotionBoneIndex);
        TRANSFER(m_RootMotionBoneX);
        TRANSFER(m_RootMotionSkeleton);
        TRANSFER(m_RootMotionSkeletonPose);
        TRANSFER_OFFSET_ARRAY(m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray);
    }
};

// Kept between frames and snapshotted with CopyBlob: 176 bytes in memory and in blobs.
struct alignas(16) AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float3 m_Pivot;
    float m_PivotWeight;
    bool m_FirstFrame;
    bool m_SkeletonPoseOutputReady;

    static const char* GetTypeString() { return "AvatarMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_AvatarX);
        TRANSFER(m_LeftFootX);
        TRANSFER(m_RightFootX);
        TRANSFER(m_Pivot);
        TRANSFER(m_PivotWeight);
        TRANSFER(m_FirstFrame);
        TRANSFER(m_SkeletonPoseOutputReady);
    }
};

// Filled by the animator every update.
struct AvatarInput
{
    float m_DeltaTime;
    int32_t m_TargetIndex;          // -1: none
    float m_TargetNormalizedTime;
    float m_PivotCorrectionScale;   // scales the pivot correction of the humanoid steps
    bool m_LimitFeetSpeed;          // the foot speed limiter the humanoid steps read
    bool m_HumanoidPrePass;         // read by the animator before the humanoid pre-pass
    bool m_ApplyAnimatorSettings;   // set by the animator from its settings every update
    bool m_FeetPivotActive;         // the foot pivot the humanoid steps read
    uint32_t m_Reserved;
};

struct AvatarOutput
{
    OffsetPtr<ValueArray> m_Values;
    OffsetPtr<ValueArrayMask> m_ValuesMask;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<SkeletonMatrixPose> m_SkeletonMatrixPose;
    OffsetPtr<RootMotionDelta> m_Motion;
    // The evaluated pose, the one the humanoid pre-pass may copy into it, and the goal pose the IK
    // pass reads.
    OffsetPtr<HumanPose> m_HumanPose;
    OffsetPtr<HumanPose> m_HumanPoseBase;
    OffsetPtr<HumanPose> m_HumanGoalPose;
};

struct alignas(16) AvatarWorkspace
{
    // Working poses of the human's skeleton for the humanoid steps: the local pose, the global
    // pose and the scratch pose of the IK and twist passes (IKWorkPose).
    OffsetPtr<SkeletonPose> m_HumanSkeletonPose[3];
    xform m_X;
    bool m_RecomputeGoalHints;       // the IK pass recomputes the goal hints
    bool m_HumanoidPassesActive;     // the humanoid IK and pose-write passes run
    bool m_WriteSkeletonPoseOnce;    // one write of the output skeleton pose from the values
};

// The scratch pose the IK and twist passes keep rotations relative to a chain's parent in; its
// contents on entry do not matter.
inline SkeletonPose& IKWorkPose(AvatarWorkspace& workspace)
{
    return *workspace.m_HumanSkeletonPose[2];
}

// The evaluation state animation playables hand each other.
struct AnimationNodeState
{
    OffsetPtr<ValueArray> m_Values;
    OffsetPtr<ValueArrayMask> m_ValuesMask;
    OffsetPtr<RootMotionDelta> m_Motion;
    uint32_t m_HasRootMotion;
    OffsetPtr<HumanPose> m_HumanPose;
    OffsetPtr<HumanPose> m_HumanPoseBase;
    uint32_t m_HumanPoseValid;
};

// Links the given records (any may be null) and, for a human, maps its skeleton onto the avatar
// skeleton both ways; without a human, a root motion bone other than -1 maps the root motion
// skeleton onto the avatar skeleton. All null and -1 give the empty avatar constant.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
    Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX, RuntimeBaseAllocator& allocator);
// Frees the index arrays and the record; the linked records stay.
void DestroyAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator);
// Whether the constant has a human whose skeleton has nodes.
bool HasHumanSkeleton(const AvatarConstant& constant);

AvatarInput* CreateAvatarInput(const AvatarConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyAvatarInput(AvatarInput* input, RuntimeBaseAllocator& allocator);
AvatarMemory* CreateAvatarMemory(const AvatarConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, RuntimeBaseAllocator& allocator);
// Its three human skeleton poses only for a human with nodes and an avatar skeleton.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeBaseAllocator& allocator);
// Without humanSkeletonOnly: a skeleton pose and a matrix pose when the avatar skeleton has
// nodes; with it: only the skeleton pose, and only for a human. Three human poses for a human.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool humanSkeletonOnly, RuntimeBaseAllocator& allocator);
// The motion, the values and their mask, laid out by the value constant.
void InitializeAvatarOutput(AvatarOutput& output, const ValueArrayConstant& valuesConstant, RuntimeBaseAllocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, RuntimeBaseAllocator& allocator);
// m_FirstFrame stays set only while every step has been exactly 0.
void UpdateAvatarMemoryFirstFrame(AvatarMemory& memory, float deltaTime);

// Values, mask and motion always; for a humanoid a human pose, and a second one unless bit 0 of
// the flags is set.
AnimationNodeState* CreateAnimationNodeState(const ValueArrayConstant& valuesConstant, bool humanoid, uint32_t flags, RuntimeBaseAllocator& allocator);
void DestroyAnimationNodeState(AnimationNodeState* state, RuntimeBaseAllocator& allocator);
// Values, mask, motion (under the flag and the mask) and, for a humanoid, each human pose present
// in both (under the mask).
void CopyAnimationNodeState(const AnimationNodeState& source, AnimationNodeState& destination, bool humanoid, const HumanPoseMask& mask);
void CopyAnimationNodeMotion(const AnimationNodeState& source, AnimationNodeState& destination, bool humanoid, const HumanPoseMask& mask);
void CopyAnimationNodeHumanPoses(const AnimationNodeState& source, AnimationNodeState& destination, const HumanPoseMask& mask);
void ResetAnimationNodeMotion(AnimationNodeState& state);
void ResetAnimationNodeHumanPoses(AnimationNodeState& state);
} // namespace sorvel
