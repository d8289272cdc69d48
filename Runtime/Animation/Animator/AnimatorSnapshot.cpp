// The animator's skinning pose, its memory snapshots for the recorder and its inert
// target-matching check.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimatorSkinMatrix.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Blob.h"

bool Animator::ComputeSkinningPose(int32_t rootBone, RuntimeBaseAllocator& allocator, AnimatorSkinningPose& pose, sorvel::AffineX*& matrices) const
{
    if (!ComputeAvatarSkinningPose(m_AvatarConstant, m_AvatarOutput, rootBone, allocator, pose, matrices))
        return false;
    // Before this frame's write-back the root bone's pose is built from the current values.
    if (m_HasTransformHierarchy == 0 && rootBone >= 0 && uint32_t(rootBone) < pose.count)
        pose.rootRotation = GetSkeletonNodeGlobalPose(rootBone).q;
    return true;
}

Object* Animator::GetAvatarObject() const
{
    return PPtr<Object>(m_Avatar.GetInstanceID());
}

void Animator::PrepareMemorySnapshot()
{
    if (m_Controller.GetInstanceID() == 0 || m_ControllerPlayable == nullptr)
        return;
    if (m_AvatarMemory != nullptr && m_AvatarMemoryBlockSize == 0)
    {
        size_t size = 0;
        if (sorvel::AvatarMemory* block = sorvel::CopyBlob(*m_AvatarMemory, m_Allocator, size))
        {
            sorvel::DestroyAvatarMemory(m_AvatarMemory, m_Allocator);
            m_AvatarMemory = block;
            m_AvatarMemoryBlockSize = size;
        }
    }
    m_ControllerPlayable->PrepareMemorySnapshot();
}

void Animator::UpdateTargetMatching()
{
    if (m_TargetMatch.startTime == -1.0f)
        return;
    AnimatorControllerPlayable* playable = GetControllerPlayable();
    AnimatorStateInfo current{};
    const bool inState = playable != nullptr && playable->GetAnimatorStateInfo(0, 0, current) &&
        (current.fullPathHash == m_TargetMatch.stateHash || current.nameHash == m_TargetMatch.stateHash);
    if (playable == nullptr || playable->IsInTransition(0) || !inState)
    {
        m_TargetMatch.startTime = -1.0f;
        m_TargetMatch.stateHash = -1;
        m_TargetMatch.completed = true;
    }
}
