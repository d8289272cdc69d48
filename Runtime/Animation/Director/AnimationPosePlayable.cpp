#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Sorvel/Human.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

using namespace sorvel;

AnimationPosePlayable::AnimationPosePlayable() : m_CaptureRequested(false), m_FootIK(false), m_PoseState(nullptr)
{
}

AnimationPosePlayable::~AnimationPosePlayable()
{
    DeallocateBindings();
}

ScriptingClassPtr AnimationPosePlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationPosePlayable;
}

void AnimationPosePlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_BindingsAllocated)
        return;
    if (constant.valuesConstant != nullptr)
        m_PoseState = CreateAnimationNodeState(*constant.valuesConstant, constant.isHuman, constant.singleHumanPose ? 1u : 0u, m_Allocator);
    m_BindingsAllocated = true;
    m_NeedsAllocation = false;
}

void AnimationPosePlayable::DeallocateBindings()
{
    if (m_PoseState != nullptr)
        DestroyAnimationNodeState(m_PoseState, m_Allocator);
    m_PoseState = nullptr;
    m_BindingsAllocated = false;
}

void AnimationPosePlayable::CapturePoses(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState* state)
{
    if (m_CaptureRequested && state != nullptr && m_PoseState != nullptr)
    {
        static const HumanPoseMask s_Full = HumanPoseMaskFull();
        CopyAnimationNodeState(*state, *m_PoseState, constant.isHuman, s_Full);
        if (constant.rootBound)
            SetTransformMask(constant.root, *m_PoseState->m_ValuesMask, true);
        m_CaptureRequested = false;
    }
    AnimationPlayable::CapturePoses(constant, state);
}

void AnimationPosePlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    if (m_PoseState == nullptr || output.nodeState == nullptr)
        return;
    AnimationNodeState& out = *output.nodeState;
    if (input.computeRootMotion)
        CopyAnimationNodeMotion(*m_PoseState, out, constant.isHuman, GetHumanPoseMask(input));
    if (constant.rootBound)
    {
        CopyTransformMask(constant.root, *m_PoseState->m_ValuesMask, *out.m_ValuesMask);
        TransformCopy(constant.root, *m_PoseState->m_Values, *out.m_Values);
    }
    if (input.rootPassValues)
    {
        OrFloatMask(*m_PoseState->m_ValuesMask, *out.m_ValuesMask);
        FloatValuesCopyMasked(*m_PoseState->m_Values, *out.m_Values, *m_PoseState->m_ValuesMask);
    }
    out.m_HasRootMotion = input.computeRootMotion ? 1 : 0;
}

void AnimationPosePlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    if (m_PoseState == nullptr || output.nodeState == nullptr)
        return;
    AnimationNodeState& out = *output.nodeState;
    OrValueArrayMask(*m_PoseState->m_ValuesMask, *out.m_ValuesMask);
    if (constant.rootBound)
        ClearTransformMask(constant.root, *out.m_ValuesMask);
    ValueArrayCopyMasked(*m_PoseState->m_Values, *out.m_Values, *out.m_ValuesMask);
    if (constant.isHuman)
    {
        CopyAnimationNodeHumanPoses(*m_PoseState, out, GetHumanPoseMask(input));
        out.m_HumanPoseValid = 1;
        output.footIK = m_FootIK;
    }
}
