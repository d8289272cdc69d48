#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/ClipRootMotion.h"
#include "Runtime/Animation/Sorvel/ClipValueMapping.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/SkeletonValues.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Allocator/RuntimeBaseAllocator.h"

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
    , m_ClipConstant(nullptr)
    , m_ClipBindings(nullptr)
    , m_ClipMemory(nullptr)
    , m_TargetClipMemory(nullptr)
    , m_ClipOutput(nullptr)
    , m_PreviousClipOutput(nullptr)
    , m_ClipMotion(nullptr)
    , m_RootMotionBonePoses{nullptr, nullptr}
    , m_DeltaValues{nullptr, nullptr, nullptr}
    , m_SampledCount(0)
    , m_IntegerStride(0)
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
    const bool hasRootMotion = m_HasRootMotionCurves || (input.computeRootMotion && m_AnimatesRootTransform);
    if (m_ClipConstant == nullptr)
    {
        if (hasRootMotion)
            state.m_HasRootMotion = 1;
        ProcessRootMotionWithoutClip(constant, input, state);
        return;
    }
    // The flag tells this evaluation's motion: a state reused frame after frame (a layer's, a
    // mixer's scratch) must not keep an earlier clip's.
    state.m_HasRootMotion = hasRootMotion ? 1u : 0u;
    if (!state.m_Motion.IsNull())
        ResetRootMotionDelta(*state.m_Motion);
    const ClipMuscleInput muscleInput = PrepareClipMuscleInput(input);
    const bool reverse = muscleInput.normalizedTime < 0.0f;
    if (input.computeRootMotion)
    {
        ClearClipOutput(*m_PreviousClipOutput, m_SampledCount);
        SampleClip(muscleInput.previousNormalizedTime, reverse, *m_ClipMemory, *m_PreviousClipOutput);
    }
    m_WrappedNormalizedTime = SampleClip(muscleInput.normalizedTime, reverse, *m_ClipMemory, *m_ClipOutput);
    bool valuesWritten = false;
    if (constant.rootBound || input.rootPassValues)
    {
        const ValueArray* defaults = GetDefaultValues(constant, input);
        if (!input.additive && !m_WriteDefaults && input.layerBaseValues != nullptr)
            defaults = input.layerBaseValues;
        SetValueArrayMask(*state.m_ValuesMask, false);
        if (defaults != nullptr)
        {
            valuesWritten = true;
            const float* curves = m_ClipOutput->m_Values.Get();
            if (constant.rootBound)
                TransformValuesFromClip(constant.root.position, constant.root.quaternion, constant.root.scale, *defaults, curves, *m_ClipBindings,
                    *state.m_Values, *state.m_ValuesMask, !m_WriteDefaults);
            if (input.rootPassValues)
                FloatValuesFromClip(*defaults, curves, *m_ClipBindings, *state.m_Values, *state.m_ValuesMask, !m_WriteDefaults, input.mask);
            if (constant.rootBound)
                ApplyRootDeltas(constant, input.additive, m_ClipConstant->m_LoopTime && m_ClipConstant->m_LoopBlend, state);
        }
    }
    if (input.computeRootMotion || constant.isHuman || input.bakeRootMotion)
        ComputeRootMotion(constant, input, muscleInput, input.computeRootMotion, state);
    if (input.bakeRootMotion)
        BakeRootMotion(constant, input, state);
    if (valuesWritten && input.rootPassValues)
        ApplyFloatDeltas(constant, input, state);
    EvaluateTarget(constant, input, state);
}

void AnimationClipPlayable::BakeRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationNodeState& state) const
{
    const RootMotionRecord& motion = *m_ClipMotion;
    ValueArray& values = *state.m_Values;
    ValueArrayMask& mask = *state.m_ValuesMask;
    const int32_t p = constant.root.position;
    const int32_t r = constant.root.quaternion;
    if (motion.positionValid && p >= 0 && uint32_t(p) < values.m_PositionCount && uint32_t(p) < mask.m_PositionCount)
    {
        math::float4 scale = math::Splat(1.0f);
        if (input.computeRootMotion)
        {
            scale = Load(input.outputScale);
            if (constant.isHuman && constant.avatar != nullptr && !constant.avatar->m_Human.IsNull())
                scale = _mm_mul_ps(scale, math::Splat(constant.avatar->m_Human->humanScale));
        }
        Store(values.m_PositionValues[p], math::BlendW(_mm_mul_ps(Load(motion.motionFromStartX.t), scale), math::Zero()));
        mask.m_PositionValues[p] = true;
    }
    if (motion.rotationValid && r >= 0 && uint32_t(r) < values.m_QuaternionCount && uint32_t(r) < mask.m_QuaternionCount)
    {
        values.m_QuaternionValues[r] = motion.motionFromStartX.q;
        mask.m_QuaternionValues[r] = true;
    }
}

bool AnimationClipPlayable::PrepareDeltaValues(const AnimationPlayableEvaluationConstant& constant)
{
    for (ValueArray*& values : m_DeltaValues)
        if (values == nullptr && constant.valuesConstant != nullptr)
            values = CreateValueArray(*constant.valuesConstant, m_BlockAllocator);
    return m_DeltaValues[0] != nullptr && m_DeltaValues[1] != nullptr && m_DeltaValues[2] != nullptr;
}

void AnimationClipPlayable::ApplyFloatDeltas(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationNodeState& state)
{
    const bool loopBlend = m_ClipConstant->m_LoopTime && m_ClipConstant->m_LoopBlend;
    if ((!input.additive && !loopBlend) || !PrepareDeltaValues(constant))
        return;
    ValueArray& start = *m_DeltaValues[0];
    ValueArray& stop = *m_DeltaValues[1];
    ValueArray& reference = *m_DeltaValues[2];
    FloatValueDeltasFromClip(*m_ClipConstant, *m_ClipBindings, input.mask, start, stop, reference);
    if (input.additive)
        FloatValuesSubtract(reference, *state.m_ValuesMask, *state.m_Values);
    if (loopBlend)
        FloatValuesAddDifference(start, stop, *state.m_ValuesMask, *state.m_Values, m_WrappedNormalizedTime);
}

void AnimationClipPlayable::EvaluateTarget(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationNodeState& state)
{
    if (m_ClipConstant == nullptr || !input.computeRootMotion || input.avatarInput == nullptr || input.avatarInput->m_TargetIndex == -1 ||
        m_TargetClipMemory == nullptr || state.m_Motion.IsNull())
        return;
    ClipMuscleInput targetInput = PrepareClipMuscleInput(input);
    targetInput.normalizedTime = targetInput.previousNormalizedTime = input.avatarInput->m_TargetNormalizedTime;
    // The previous-time output is free again once the motion was computed.
    ClearClipOutput(*m_PreviousClipOutput, m_SampledCount);
    SampleClip(targetInput.normalizedTime, targetInput.normalizedTime < 0.0f, *m_TargetClipMemory, *m_PreviousClipOutput);
    const float* sample = m_PreviousClipOutput->m_Values.Get();
    GenericRootMotion generic;
    ComputeGenericRootMotion(constant.root.position, constant.root.quaternion, *m_ClipConstant, sample, sample, *m_ClipBindings, generic);
    RootMotionDelta scratch;
    RootMotionRecord target;
    EvaluateClipRootMotion(*m_ClipConstant, targetInput, sample, sample, &generic, scratch, target, constant.isHuman, false);
    // Every target is matched on the root: the clip's human pose, which body and goal targets
    // would compose under it, is not sampled here.
    state.m_Motion->auxRootX = XformInvMul(m_ClipMotion->motionFromStartX, target.motionFromStartX);
}

void AnimationClipPlayable::ApplyRootDeltas(const AnimationPlayableEvaluationConstant& constant, bool additive, bool loopBlend,
    AnimationNodeState& state) const
{
    if (!additive && !loopBlend)
        return;
    xform start, stop, reference;
    TransformDeltasFromClip(constant.root.position, constant.root.quaternion, constant.root.scale, *m_ClipConstant, *m_ClipBindings, nullptr, start, stop,
        reference);
    if (additive)
        TransformSubtract(constant.root, reference, *state.m_ValuesMask, *state.m_Values);
    if (loopBlend)
        TransformAddDifference(constant.root, start, stop, *state.m_ValuesMask, *state.m_Values, m_WrappedNormalizedTime);
}

bool AnimationClipPlayable::CanTransferGenericRootMotion(const AnimationPlayableEvaluationConstant& constant) const
{
    if (constant.rootMotionBoneIndex == -1 || constant.isHuman || constant.avatar == nullptr || constant.transformBindings == nullptr ||
        m_RootMotionBonePoses[0] == nullptr || m_RootMotionBonePoses[1] == nullptr)
        return false;
    // The chain reads the node table through the skeleton's index array: every node must be in it.
    const AvatarConstant& avatar = *constant.avatar;
    const int32_t* indexArray = avatar.m_RootMotionSkeletonIndexArray.Get();
    for (uint32_t i = 0; i < avatar.m_RootMotionSkeletonIndexCount; ++i)
        if (indexArray[i] < 0 || uint32_t(indexArray[i]) >= constant.transformBindingCount)
            return false;
    return true;
}

void AnimationClipPlayable::ApplyValueDeltas(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationNodeState& state)
{
    const bool loopBlend = m_ClipConstant->m_LoopTime && m_ClipConstant->m_LoopBlend;
    const bool transfer = input.computeRootMotion && !input.additive && CanTransferGenericRootMotion(constant);
    SkeletonPose* local = m_RootMotionBonePoses[0];
    SkeletonPose* global = m_RootMotionBonePoses[1];
    if (transfer)
        TransferGenericRootMotion(*constant.avatar, constant.transformBindings, m_ClipMotion->motionX, *state.m_Values, *local, *global);
    if ((!input.additive && !loopBlend) || !PrepareDeltaValues(constant))
        return;
    ValueArray& start = *m_DeltaValues[0];
    ValueArray& stop = *m_DeltaValues[1];
    ValueArray& reference = *m_DeltaValues[2];
    ValueDeltasFromClip(*m_ClipConstant, *m_ClipBindings, input.mask, start, stop, reference);
    if (transfer && loopBlend)
    {
        TransferGenericRootMotion(*constant.avatar, constant.transformBindings, m_ClipMotion->startMotionX, start, *local, *global);
        TransferGenericRootMotion(*constant.avatar, constant.transformBindings, m_ClipMotion->stopMotionX, stop, *local, *global);
    }
    if (input.additive)
        ValueArraySubtract(reference, *state.m_ValuesMask, *state.m_Values);
    if (loopBlend)
        ValueArrayAddDifference(start, stop, *state.m_ValuesMask, *state.m_Values, m_WrappedNormalizedTime);
}

ClipMuscleInput AnimationClipPlayable::PrepareClipMuscleInput(const AnimationPlayableEvaluationInput& input) const
{
    ClipMuscleInput muscleInput{};
    const float length = m_ClipConstant != nullptr ? m_ClipConstant->m_StopTime - m_ClipConstant->m_StartTime : 0.0f;
    if (length > 0.0f)
    {
        muscleInput.normalizedTime = float(GetTime() / double(length));
        muscleInput.previousNormalizedTime = float(double(m_PreviousTime) / double(length));
    }
    muscleInput.speed = m_Speed;
    muscleInput.mirror = m_Mirror;
    muscleInput.cycleOffset = m_CycleOffset;
    muscleInput.addLoopCycles = input.bakeRootMotion;
    muscleInput.relativeToStart = false;
    return muscleInput;
}

void AnimationClipPlayable::ComputeRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    const ClipMuscleInput& muscleInput, bool keepsPreviousValues, AnimationNodeState& state)
{
    const float* current = m_ClipOutput->m_Values.Get();
    const float* previous = keepsPreviousValues ? m_PreviousClipOutput->m_Values.Get() : current;
    GenericRootMotion generic;
    ComputeGenericRootMotion(constant.root.position, constant.root.quaternion, *m_ClipConstant, previous, current, *m_ClipBindings, generic);
    RootMotionDelta scratch;
    RootMotionDelta* delta = keepsPreviousValues && !state.m_Motion.IsNull() ? state.m_Motion.Get() : &scratch;
    EvaluateClipRootMotion(*m_ClipConstant, muscleInput, previous, current, &generic, *delta, *m_ClipMotion, constant.isHuman,
        keepsPreviousValues ? false : !constant.isHuman);
    if (delta == &scratch)
        return;
    // The gravity weight: a curve driving it, else whether the clip keeps its height.
    const int32_t gravity = constant.gravityWeightIndex;
    const ValueArray& values = *state.m_Values;
    const ValueArrayMask& mask = *state.m_ValuesMask;
    if (gravity >= 0 && input.rootPassValues && uint32_t(gravity) < values.m_FloatCount && uint32_t(gravity) < mask.m_FloatCount &&
        mask.m_FloatValues[gravity])
        delta->verticalLockWeight = values.m_FloatValues[gravity];
    else if (constant.isHuman || constant.rootMotionBoneIndex != -1)
        delta->verticalLockWeight = m_ClipConstant->m_LoopBlendPositionY ? 1.0f : 0.0f;
    else
        delta->verticalLockWeight = 1.0f;
    // An additive clip moves nothing but keeps its gravity weight.
    if (input.additive)
        ResetRootMotionDeltaKeepWeights(*delta);
}

void AnimationClipPlayable::ProcessRootMotionWithoutClip(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationNodeState& state)
{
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

float AnimationClipPlayable::SampleClip(float normalizedTime, bool reverse, ClipMemory& memory, ClipOutput& output) const
{
    const ClipMuscleConstant& constant = *m_ClipConstant;
    float wrapped = 0.0f;
    float span = 0.0f;
    int32_t loops = 0;
    const float time = ComputeClipTime(constant.m_LoopTime, wrapped, loops, reverse, normalizedTime, constant.m_StartTime, constant.m_StopTime,
        constant.m_CycleOffset + m_CycleOffset, m_Speed, span);
    EvaluateClip(*constant.m_Clip, time, memory, output);
    return wrapped;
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
    if (m_ClipConstant != nullptr)
    {
        const ValueArray* defaults = GetDefaultValues(constant, input);
        if (!input.additive && !m_WriteDefaults && input.layerBaseValues != nullptr)
            defaults = input.layerBaseValues;
        SetValueArrayMask(*state.m_ValuesMask, false);
        if (defaults != nullptr)
        {
            ValuesFromClip(*defaults, m_ClipOutput->m_Values.Get(), *m_ClipBindings, m_IntegerStride, *state.m_Values, *state.m_ValuesMask,
                !m_WriteDefaults, input.mask);
            ApplyValueDeltas(constant, input, state);
        }
    }
    else if (m_WriteDefaults || input.layerBaseValues == nullptr)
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
        EvaluateHumanPose(input, output);
}

void AnimationClipPlayable::EvaluateHumanPose(const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    AnimationNodeState& state = *output.nodeState;
    output.footIK |= m_ApplyFootIK;
    output.playableIK |= m_ApplyPlayableIK;
    state.m_HumanPoseValid |= m_HasHumanCurves ? 1u : 0u;
    if (m_ClipConstant == nullptr || m_ClipOutput == nullptr || m_ClipMotion == nullptr || state.m_HumanPose.IsNull())
    {
        ResetAnimationNodeMotion(state);
        ResetAnimationNodeHumanPoses(state);
        return;
    }
    const ClipMuscleInput muscleInput = PrepareClipMuscleInput(input);
    HumanPose& pose = *state.m_HumanPose;
    EvaluateMuscleClipPose(*m_ClipConstant, muscleInput, m_ClipOutput->m_Values.Get(), *m_ClipMotion, pose);
    if (input.additive)
    {
        // Relative to the clip's reference pose, or to its first sample without one.
        const ClipMuscleConstant& clip = *m_ClipConstant;
        HumanPose reference;
        if (clip.m_ValueArrayReferencePoseCount != 0 && clip.m_ValueArrayReferencePoseCount >= clip.m_ValueArrayCount)
            ReadValuesHumanPose(clip, clip.m_ValueArrayReferencePose.Get(), reference);
        else if (!clip.m_ValueArrayDelta.IsNull())
            ReadStartHumanPose(clip, clip.m_ValueArrayDelta.Get(), reference);
        if (clip.m_Mirror)
            HumanPoseMirror(reference);
        HumanPoseSub(pose, pose, reference);
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = IdentityXform();
    }
    if (!state.m_HumanPoseBase.IsNull())
        HumanPoseCopy(*state.m_HumanPoseBase, *state.m_HumanPose, false);
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    AnimationClip* clip = m_AnimationClip;
    if (clip != nullptr && std::find(clips.begin(), clips.end(), clip) == clips.end())
        clips.push_back(clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight)
{
    AnimationClip* clip = m_AnimationClip;
    if (clip == nullptr || m_ClipConstant == nullptr || clip->GetEvents().empty())
        return;
    const bool becameActive = weight > 0.0f && m_LastEventWeight == 0.0f;
    const bool becameInactive = weight == 0.0f && m_LastEventWeight > 0.0f;
    m_LastEventWeight = weight;
    if (weight > 0.0f || becameInactive)
    {
        const ClipMuscleConstant& constant = *m_ClipConstant;
        const float clipLength = constant.m_StopTime - constant.m_StartTime;
        const float length = clipLength > 0.0f ? clipLength : 1.0f;
        AnimationClipEventInfo info{};
        info.clip = clip;
        info.stateInfo = m_StateInfo;
        info.clipInstanceID = clip->GetInstanceID();
        info.weight = weight;
        info.speed = m_Speed * (m_OwnerStateMemory != nullptr ? m_StateInfo.speedMultiplier : 1.0f);
        float now, previous;
        if (m_EventTimeOverride[0] >= 0.0f)
        {
            previous = m_EventTimeOverride[0];
            now = m_EventTimeOverride[1];
        }
        else
        {
            now = float(GetTime() / double(length));
            previous = float(double(m_PreviousTime) / double(length));
        }
        const bool reverse = GetTime() < 0.0;
        const float offset = constant.m_CycleOffset + m_CycleOffset;
        float wrapped = 0.0f, span = 0.0f;
        int32_t loopsNow = 0, loopsBefore = 0;
        float time = ComputeClipTime(constant.m_LoopTime, wrapped, loopsNow, reverse, now, constant.m_StartTime, constant.m_StopTime, offset, m_Speed, span);
        float previousTime =
            ComputeClipTime(constant.m_LoopTime, wrapped, loopsBefore, reverse, previous, constant.m_StartTime, constant.m_StopTime, offset, m_Speed, span);
        // The window runs through the loop point.
        if (loopsNow > loopsBefore && info.speed > 0.0f)
            time += length * float(loopsNow - loopsBefore);
        else if (loopsNow < loopsBefore && info.speed < 0.0f)
            time -= length * float(loopsBefore - loopsNow);
        // An event exactly at the start fires on the first frame.
        if (becameActive)
            previousTime -= info.speed < 0.0f ? -1e-6f : 1e-6f;
        info.fire = true;
        if (becameInactive && constant.m_LoopTime && m_OwnerStateMemory != nullptr)
        {
            const StateMachineMemory& memory = *m_OwnerStateMemory;
            int32_t loops = 0;
            float end = ComputeClipTime(constant.m_LoopTime, wrapped, loops, reverse, memory.m_TransitionStartTime, constant.m_StartTime, constant.m_StopTime,
                offset, m_Speed, span);
            if (wrapped == 0.0f)
                end += length;
            end += memory.m_TransitionFixedDuration ? memory.m_TransitionDuration : memory.m_TransitionDuration * length;
            if (std::fabs(end - constant.m_StopTime) < 1e-6f)
                end = constant.m_StopTime;
            if (time >= end)
            {
                time = end;
                const float cycles = end / length;
                info.fire = cycles != std::floor(cycles);
                previousTime = std::min(previousTime, time);
            }
        }
        info.time = time;
        info.previousTime = previousTime;
        events.push_back(info);
    }
    AnimationPlayable::CollectAnimationEvents(events, weight);
}

void AnimationClipPlayable::CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectAnimationClipPlayables(playables);
}

void AnimationClipPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    m_RootMotionProcessed = false;
    if (m_BindingsAllocated)
        return;
    AnimationClip* clip = m_AnimationClip;
    const MotionSetTable* table = constant.clipBindings;
    const MotionSetEntry* record = nullptr;
    for (uint32_t i = 0; clip != nullptr && table != nullptr && i < table->m_EntryCount; ++i)
        if (table->m_Entries[i].m_Clip.GetInstanceID() == clip->GetInstanceID())
            record = &table->m_Entries[i];
    const ClipMuscleConstant* muscle = record != nullptr ? clip->GetMuscleClip() : nullptr;
    if (muscle != nullptr && !muscle->m_Clip.IsNull())
    {
        m_LastEventWeight = 0.0f;
        m_HasRootMotionCurves |= HasMotionCurves(*muscle) || HasRootCurves(*muscle);
        m_HasHumanCurves |= ClipHasHumanCurves(*muscle);
        const ClipValueBindings& bindings = record->m_Bindings;
        const int32_t p = constant.root.position;
        const int32_t r = constant.root.quaternion;
        m_AnimatesRootTransform |= (p >= 0 && bindings.m_PositionIndices != nullptr && bindings.m_PositionIndices[p] != -1) ||
            (r >= 0 && bindings.m_QuaternionIndices != nullptr && bindings.m_QuaternionIndices[r] != -1) ||
            (r >= 0 && bindings.m_EulerIndices != nullptr && bindings.m_EulerIndices[r] != -1);
        // Every component the bindings may name is sampled.
        const uint32_t count = std::max(record->m_CurveCount, GetClipComponentCount(*muscle->m_Clip));
        m_ClipMemory = CreateClipMemoryForCount(*muscle->m_Clip, count, m_BlockAllocator);
        m_TargetClipMemory = CreateClipMemoryForCount(*muscle->m_Clip, count, m_BlockAllocator);
        m_ClipOutput = CreateClipOutputForCount(count, m_BlockAllocator);
        m_PreviousClipOutput = CreateClipOutputForCount(count, m_BlockAllocator);
        m_ClipMotion = NewRuntimeRecord<RootMotionRecord>(&m_BlockAllocator);
        const AvatarConstant* avatar = constant.avatar;
        if (constant.rootMotionBoneIndex != -1 && avatar != nullptr && !avatar->m_RootMotionSkeleton.IsNull())
            for (SkeletonPose*& pose : m_RootMotionBonePoses)
                pose = CreateSkeletonPose(avatar->m_RootMotionSkeleton.Get(), m_BlockAllocator);
        if (m_ClipMemory != nullptr && m_TargetClipMemory != nullptr && m_ClipOutput != nullptr && m_PreviousClipOutput != nullptr &&
            m_ClipMotion != nullptr)
        {
            m_SampledCount = count;
            m_ClipConstant = muscle;
            m_ClipBindings = &bindings;
            m_IntegerStride = table->m_IntegerStride;
        }
    }
    m_BindingsAllocated = true;
    m_NeedsAllocation = false;
}

void AnimationClipPlayable::DeallocateBindings()
{
    if (m_BindingsAllocated)
        m_BlockAllocator.Reset();
    m_ClipConstant = nullptr;
    m_ClipBindings = nullptr;
    m_ClipMemory = nullptr;
    m_TargetClipMemory = nullptr;
    m_ClipOutput = nullptr;
    m_PreviousClipOutput = nullptr;
    m_ClipMotion = nullptr;
    m_RootMotionBonePoses[0] = m_RootMotionBonePoses[1] = nullptr;
    m_DeltaValues[0] = m_DeltaValues[1] = m_DeltaValues[2] = nullptr;
    m_SampledCount = 0;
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
