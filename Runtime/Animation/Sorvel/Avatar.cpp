#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

namespace sorvel
{
namespace
{
uint32_t NodeCount(const Skeleton* skeleton)
{
    return skeleton != nullptr && !skeleton->m_Node.IsNull() ? skeleton->m_NodeCount : 0;
}

// A zeroed int32 array of count entries linked into the pair; false when the allocator failed.
bool AllocateIndexArray(uint32_t& count, OffsetPtr<int32_t>& data, uint32_t n, RuntimeBaseAllocator& allocator)
{
    int32_t* elements = NewRuntimeRecordArray<int32_t>(&allocator, n);
    if (n != 0 && elements == nullptr)
        return false;
    count = n;
    data.Set(elements);
    return true;
}

const Skeleton* HumanSkeleton(const AvatarConstant& constant)
{
    return constant.m_Human.IsNull() ? nullptr : constant.m_Human->skeleton.Get();
}

void CopyHumanPoseIfBoth(const OffsetPtr<HumanPose>& source, OffsetPtr<HumanPose>& destination, const HumanPoseMask& mask)
{
    if (!source.IsNull() && !destination.IsNull())
        HumanPoseMaskedCopy(*destination, *source, mask);
}
}

AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
    Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX, RuntimeBaseAllocator& allocator)
{
    AvatarConstant* constant = NewRuntimeRecord<AvatarConstant>(&allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(skeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;

    bool ok = true;
    const Skeleton* humanSkeleton = human != nullptr ? human->skeleton.Get() : nullptr;
    if (human != nullptr)
    {
        ok = AllocateIndexArray(constant->m_HumanSkeletonIndexCount, constant->m_HumanSkeletonIndexArray, NodeCount(humanSkeleton), allocator) &&
             AllocateIndexArray(constant->m_HumanSkeletonReverseIndexCount, constant->m_HumanSkeletonReverseIndexArray, NodeCount(skeleton), allocator);
        if (ok && humanSkeleton != nullptr && skeleton != nullptr)
        {
            SkeletonBuildNodeMap(constant->m_HumanSkeletonIndexArray.Get(), *humanSkeleton, *skeleton);
            InvertNodeMap(constant->m_HumanSkeletonReverseIndexArray.Get(), constant->m_HumanSkeletonIndexArray.Get(), *humanSkeleton, *skeleton);
        }
        else if (ok)
        {
            for (uint32_t i = 0; i < constant->m_HumanSkeletonIndexCount; ++i)
                constant->m_HumanSkeletonIndexArray[i] = -1;
            for (uint32_t i = 0; i < constant->m_HumanSkeletonReverseIndexCount; ++i)
                constant->m_HumanSkeletonReverseIndexArray[i] = -1;
        }
    }
    else if (rootMotionBoneIndex != -1)
    {
        ok = AllocateIndexArray(constant->m_RootMotionSkeletonIndexCount, constant->m_RootMotionSkeletonIndexArray, NodeCount(rootMotionSkeleton), allocator);
        if (ok && rootMotionSkeleton != nullptr)
        {
            if (skeleton != nullptr)
                SkeletonBuildNodeMap(constant->m_RootMotionSkeletonIndexArray.Get(), *rootMotionSkeleton, *skeleton);
            else
            {
                for (uint32_t i = 0; i < constant->m_RootMotionSkeletonIndexCount; ++i)
                    constant->m_RootMotionSkeletonIndexArray[i] = -1;
            }
        }
    }
    if (!ok)
    {
        DestroyAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

void DestroyAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator)
{
    if (constant == nullptr)
        return;
    DeleteRuntimeRecord(constant->m_HumanSkeletonIndexArray.Get(), allocator);
    DeleteRuntimeRecord(constant->m_HumanSkeletonReverseIndexArray.Get(), allocator);
    DeleteRuntimeRecord(constant->m_RootMotionSkeletonIndexArray.Get(), allocator);
    DeleteRuntimeRecord(constant, allocator);
}

bool HasHumanSkeleton(const AvatarConstant& constant)
{
    return NodeCount(HumanSkeleton(constant)) != 0;
}

AvatarInput* CreateAvatarInput(const AvatarConstant&, RuntimeBaseAllocator& allocator)
{
    AvatarInput* input = NewRuntimeRecord<AvatarInput>(&allocator);
    if (input != nullptr)
    {
        input->m_TargetIndex = -1;
        input->m_TargetNormalizedTime = 1.0f;
        input->m_PivotCorrectionScale = 1.0f;
    }
    return input;
}

void DestroyAvatarInput(AvatarInput* input, RuntimeBaseAllocator& allocator)
{
    DeleteRuntimeRecord(input, allocator);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant&, RuntimeBaseAllocator& allocator)
{
    AvatarMemory* memory = NewRuntimeRecord<AvatarMemory>(&allocator);
    if (memory != nullptr)
    {
        memory->m_AvatarX = IdentityXform();
        memory->m_LeftFootX = IdentityXform();
        memory->m_RightFootX = IdentityXform();
        memory->m_PivotWeight = 0.5f;
        memory->m_FirstFrame = true;
        memory->m_SkeletonPoseOutputReady = false;
    }
    return memory;
}

void DestroyAvatarMemory(AvatarMemory* memory, RuntimeBaseAllocator& allocator)
{
    DeleteRuntimeRecord(memory, allocator);
}

void UpdateAvatarMemoryFirstFrame(AvatarMemory& memory, float deltaTime)
{
    memory.m_FirstFrame = memory.m_FirstFrame && deltaTime == 0.0f;
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, RuntimeBaseAllocator& allocator)
{
    AvatarWorkspace* workspace = NewRuntimeRecord<AvatarWorkspace>(&allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_X = IdentityXform();
    if (HasHumanSkeleton(constant) && !constant.m_AvatarSkeleton.IsNull())
    {
        for (OffsetPtr<SkeletonPose>& pose : workspace->m_HumanSkeletonPose)
        {
            pose.Set(CreateSkeletonPose(HumanSkeleton(constant), allocator));
            if (pose.IsNull())
            {
                DestroyAvatarWorkspace(workspace, allocator);
                return nullptr;
            }
        }
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeBaseAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (OffsetPtr<SkeletonPose>& pose : workspace->m_HumanSkeletonPose)
        DestroySkeletonPose(pose.Get(), allocator);
    DeleteRuntimeRecord(workspace, allocator);
}

AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool humanSkeletonOnly, RuntimeBaseAllocator& allocator)
{
    AvatarOutput* output = NewRuntimeRecord<AvatarOutput>(&allocator);
    if (output == nullptr)
        return nullptr;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const bool human = !constant.m_Human.IsNull();
    bool ok = true;
    if (humanSkeletonOnly ? human : NodeCount(skeleton) != 0)
    {
        output->m_SkeletonPose.Set(CreateSkeletonPose(skeleton, allocator));
        ok = !output->m_SkeletonPose.IsNull();
    }
    if (ok && !humanSkeletonOnly && NodeCount(skeleton) != 0)
    {
        output->m_SkeletonMatrixPose.Set(CreateSkeletonMatrixPose(skeleton, allocator));
        ok = !output->m_SkeletonMatrixPose.IsNull();
    }
    if (ok && human)
    {
        for (OffsetPtr<HumanPose>* pose : {&output->m_HumanPose, &output->m_HumanPoseBase, &output->m_HumanGoalPose})
        {
            pose->Set(NewRuntimeRecord<HumanPose>(&allocator));
            ok = ok && !pose->IsNull();
        }
    }
    if (!ok)
    {
        DestroyAvatarOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void InitializeAvatarOutput(AvatarOutput& output, const ValueArrayConstant& valuesConstant, RuntimeBaseAllocator& allocator)
{
    RootMotionDelta* motion = NewRuntimeRecord<RootMotionDelta>(&allocator);
    if (motion != nullptr)
        ResetRootMotionDelta(*motion);
    output.m_Motion.Set(motion);
    output.m_Values.Set(CreateValueArray(valuesConstant, allocator));
    output.m_ValuesMask.Set(CreateValueArrayMask(valuesConstant, allocator));
}

void DestroyAvatarOutput(AvatarOutput* output, RuntimeBaseAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_Values.Get(), allocator);
    DestroyValueArrayMask(output->m_ValuesMask.Get(), allocator);
    DestroySkeletonPose(output->m_SkeletonPose.Get(), allocator);
    DestroySkeletonMatrixPose(output->m_SkeletonMatrixPose.Get(), allocator);
    DeleteRuntimeRecord(output->m_Motion.Get(), allocator);
    DeleteRuntimeRecord(output->m_HumanPose.Get(), allocator);
    DeleteRuntimeRecord(output->m_HumanPoseBase.Get(), allocator);
    DeleteRuntimeRecord(output->m_HumanGoalPose.Get(), allocator);
    DeleteRuntimeRecord(output, allocator);
}

AnimationNodeState* CreateAnimationNodeState(const ValueArrayConstant& valuesConstant, bool humanoid, uint32_t flags, RuntimeBaseAllocator& allocator)
{
    AnimationNodeState* state = NewRuntimeRecord<AnimationNodeState>(&allocator);
    if (state == nullptr)
        return nullptr;
    state->m_Values.Set(CreateValueArray(valuesConstant, allocator));
    state->m_ValuesMask.Set(CreateValueArrayMask(valuesConstant, allocator));
    RootMotionDelta* motion = NewRuntimeRecord<RootMotionDelta>(&allocator);
    if (motion != nullptr)
        ResetRootMotionDelta(*motion);
    state->m_Motion.Set(motion);
    bool ok = !state->m_Values.IsNull() && !state->m_ValuesMask.IsNull() && motion != nullptr;
    if (ok && humanoid)
    {
        state->m_HumanPose.Set(NewRuntimeRecord<HumanPose>(&allocator));
        ok = !state->m_HumanPose.IsNull();
        if (ok && (flags & 1u) == 0)
        {
            state->m_HumanPoseBase.Set(NewRuntimeRecord<HumanPose>(&allocator));
            ok = !state->m_HumanPoseBase.IsNull();
        }
    }
    if (!ok)
    {
        DestroyAnimationNodeState(state, allocator);
        return nullptr;
    }
    return state;
}

void DestroyAnimationNodeState(AnimationNodeState* state, RuntimeBaseAllocator& allocator)
{
    if (state == nullptr)
        return;
    DestroyValueArray(state->m_Values.Get(), allocator);
    DestroyValueArrayMask(state->m_ValuesMask.Get(), allocator);
    DeleteRuntimeRecord(state->m_Motion.Get(), allocator);
    DeleteRuntimeRecord(state->m_HumanPose.Get(), allocator);
    DeleteRuntimeRecord(state->m_HumanPoseBase.Get(), allocator);
    DeleteRuntimeRecord(state, allocator);
}

void CopyAnimationNodeState(const AnimationNodeState& source, AnimationNodeState& destination, bool humanoid, const HumanPoseMask& mask)
{
    if (!source.m_Values.IsNull() && !destination.m_Values.IsNull())
        ValueArrayCopy(*source.m_Values, *destination.m_Values);
    if (!source.m_ValuesMask.IsNull() && !destination.m_ValuesMask.IsNull())
        CopyValueArrayMask(*source.m_ValuesMask, *destination.m_ValuesMask);
    CopyAnimationNodeMotion(source, destination, humanoid, mask);
    if (humanoid)
        CopyAnimationNodeHumanPoses(source, destination, mask);
}

void CopyAnimationNodeMotion(const AnimationNodeState& source, AnimationNodeState& destination, bool humanoid, const HumanPoseMask& mask)
{
    if (!source.m_Motion.IsNull() && !destination.m_Motion.IsNull())
        CopyRootMotionDelta(*destination.m_Motion, *source.m_Motion, humanoid, mask);
}

void CopyAnimationNodeHumanPoses(const AnimationNodeState& source, AnimationNodeState& destination, const HumanPoseMask& mask)
{
    CopyHumanPoseIfBoth(source.m_HumanPose, destination.m_HumanPose, mask);
    CopyHumanPoseIfBoth(source.m_HumanPoseBase, destination.m_HumanPoseBase, mask);
}

void ResetAnimationNodeMotion(AnimationNodeState& state)
{
    if (!state.m_Motion.IsNull())
        ResetRootMotionDelta(*state.m_Motion);
    state.m_HasRootMotion = 0;
}

void ResetAnimationNodeHumanPoses(AnimationNodeState& state)
{
    for (OffsetPtr<HumanPose>* pose : {&state.m_HumanPose, &state.m_HumanPoseBase})
    {
        if (!pose->IsNull())
            HumanPoseReset(**pose);
    }
    state.m_HumanPoseValid = 0;
}
} // namespace sorvel
