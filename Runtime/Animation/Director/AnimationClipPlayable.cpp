#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include <algorithm>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

using namespace sorvel;

AnimationClipPlayable::AnimationClipPlayable()
    : m_Speed(1.0f)
    , m_Mirror(false)
    , m_CycleOffset(0.0f)
    , m_WriteDefaults(true)
    , m_ApplyFootIK(true)
    , m_ApplyPlayableIK(false)
    , m_EventTimeOverride{-1.0f, -1.0f}
    , m_OwnerStateMemory(nullptr)
    , m_StateInfo{}
    , m_WrappedNormalizedTime(0.0f)
    , m_RootMotionProcessed(false)
    , m_PreviousTime(0.0f)
    , m_LastEventWeight(0.0f)
    , m_HasHumanCurves(false)
    , m_HasRootMotionCurves(false)
    , m_AnimatesRootTransform(false)
{
}

void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousTime = float(GetTime());
    AnimationPlayable::SetTime(time);
}

void AnimationClipPlayable::AdvanceTime(double dt)
{
    if (!HasFlag(kTimeSetExplicitly))
        m_PreviousTime = float(GetTime());
    AnimationPlayable::AdvanceTime(dt);
}

void AnimationClipPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    m_RootMotionProcessed = true;
    if (output.nodeState == nullptr)
        return;
    AnimationNodeState& state = *output.nodeState;
    if (m_HasRootMotionCurves || (input.computeRootMotion && m_AnimatesRootTransform))
        state.m_HasRootMotion = 1;
    ResetAnimationNodeMotion(state);
    if (!constant.rootBound && !input.rootPassValues)
        return;
    SetValueArrayMask(*state.m_ValuesMask, false);
    SetTransformMask(constant.root, *state.m_ValuesMask, !m_WriteDefaults);
    if (m_WriteDefaults || input.layerBaseValues == nullptr)
        return;
    TransformCopy(constant.root, *input.layerBaseValues, *state.m_Values);
    if (input.rootPassValues && input.mask != nullptr)
    {
        // The float flags were cleared above, so the AND leaves them clear: a clip without data
        // produces no floats in the root-motion pass.
        ValueArrayMask& mask = *state.m_ValuesMask;
        for (uint32_t i = 0; i < mask.m_FloatCount && i < input.mask->m_FloatCount; ++i)
            mask.m_FloatValues[i] = mask.m_FloatValues[i] && input.mask->m_FloatValues[i];
        FloatValuesCopyMasked(*input.layerBaseValues, *state.m_Values, mask);
    }
}

void AnimationClipPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    if (!m_RootMotionProcessed)
        ProcessRootMotion(constant, input, output);
    m_RootMotionProcessed = false;
    if (output.nodeState == nullptr)
        return;
    AnimationNodeState& state = *output.nodeState;
    if (m_WriteDefaults || input.layerBaseValues == nullptr)
        SetValueArrayMask(*state.m_ValuesMask, false);
    else
    {
        SetValueArrayMask(*state.m_ValuesMask, true);
        ClearTransformMask(constant.root, *state.m_ValuesMask);
        if (input.mask != nullptr)
            AndValueArrayMask(*input.mask, *state.m_ValuesMask);
        ValueArrayCopyMasked(*input.layerBaseValues, *state.m_Values, *state.m_ValuesMask);
    }
    if (constant.isHuman)
        EvaluateHumanPoseWithoutClip(output);
}

void AnimationClipPlayable::EvaluateHumanPoseWithoutClip(AnimationPlayableEvaluationOutput& output)
{
    output.footIK |= m_ApplyFootIK;
    output.playableIK |= m_ApplyPlayableIK;
    output.nodeState->m_HumanPoseValid |= m_HasHumanCurves ? 1u : 0u;
    ResetAnimationNodeMotion(*output.nodeState);
    ResetAnimationNodeHumanPoses(*output.nodeState);
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    AnimationClip* clip = m_AnimationClip;
    if (clip != nullptr && std::find(clips.begin(), clips.end(), clip) == clips.end())
        clips.push_back(clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectAnimationClipPlayables(playables);
}

void AnimationClipPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant&)
{
    m_RootMotionProcessed = false;
    if (m_BindingsAllocated)
        return;
    // The animator's clip binding table is not built yet, so no record is ever found: the passes
    // take their without-clip form.
    m_BindingsAllocated = true;
    m_NeedsAllocation = false;
}

void AnimationClipPlayable::DeallocateBindings()
{
    if (m_BindingsAllocated)
        m_BlockAllocator.Reset();
    m_BindingsAllocated = false;
}

void AnimationClipPlayable::SetEventWeight(float weight)
{
    m_LastEventWeight = weight;
}

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (PPtr<AnimationClip>(clip) == m_AnimationClip)
        return;
    m_AnimationClip = clip;
    SetNeedsAllocation();
}

ScriptingClassPtr AnimationClipPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationClipPlayable;
}
