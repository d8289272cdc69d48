#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

using namespace sorvel;

struct AnimationMixerPlayable::PassSteps
{
    bool rootMotionPass;
    void (*noInput)(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput&);
    void (*prepare)(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput&);
    void (*blend)(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput&, const AnimationPlayableEvaluationOutput& scratch, float w);
    void (*finish)(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput&, float sum);
};

namespace
{
const ValueArray* CompletionDefaults(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input)
{
    return input.additive ? nullptr : GetDefaultValues(constant, input);
}

// The node state's human poses that exist: the first, then the second unless a single pose is kept.
template<class Operation>
void ForEachHumanPose(AnimationNodeState& state, Operation operation)
{
    for (OffsetPtr<HumanPose>* pose : {&state.m_HumanPose, &state.m_HumanPoseBase})
        if (!pose->IsNull())
            operation(**pose, pose == &state.m_HumanPose);
}
}

// Reached from the mixer's own members only; kept here so that the steps stay private to this file.
struct MixerSteps
{
    static ValueArrayWeight& Weights(AnimationMixerPlayable& mixer) { return *mixer.m_WeightAccumulator; }
    static ValueArrayMask& SavedFloatMask(AnimationMixerPlayable& mixer) { return *mixer.m_SavedFloatMask; }

    static void RootNoInput(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output)
    {
        AnimationNodeState& state = *output.nodeState;
        if (constant.rootBound)
            SetTransformMask(constant.root, *state.m_ValuesMask, false);
        if (input.rootPassValues)
            SetFloatMask(*state.m_ValuesMask, false);
        ResetAnimationNodeMotion(state);
    }
    static void RootPrepare(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output)
    {
        AnimationNodeState& state = *output.nodeState;
        if (input.computeRootMotion)
            ClearRootMotionDelta(*state.m_Motion, constant.isHuman);
        if (constant.rootBound)
            ClearTransformMask(constant.root, *state.m_ValuesMask);
        if (input.rootPassValues)
            ClearFloatMask(*state.m_ValuesMask);
    }
    static void RootBlend(AnimationMixerPlayable& mixer, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationOutput& scratch,
        float w)
    {
        AnimationNodeState& state = *output.nodeState;
        const AnimationNodeState& from = *scratch.nodeState;
        state.m_HasRootMotion |= from.m_HasRootMotion;
        if (input.computeRootMotion)
            AddRootMotionDelta(*state.m_Motion, *from.m_Motion, constant.isHuman, GetHumanPoseMask(input), w);
        if (constant.rootBound)
            TransformAccumulate(constant.root, *from.m_Values, *from.m_ValuesMask, *state.m_Values, *state.m_ValuesMask, Weights(mixer), w);
        if (input.rootPassValues)
            FloatValuesAccumulate(*from.m_Values, *from.m_ValuesMask, *state.m_Values, *state.m_ValuesMask, Weights(mixer), w);
    }
    static void RootFinish(AnimationMixerPlayable& mixer, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output, float sum)
    {
        AnimationNodeState& state = *output.nodeState;
        const ValueArray* defaults = CompletionDefaults(constant, input);
        if (constant.rootBound)
            TransformCompleteWithDefaults(constant.root, defaults, *state.m_ValuesMask, Weights(mixer), *state.m_Values);
        if (input.rootPassValues)
            FloatValuesCompleteWithDefaults(defaults, *state.m_ValuesMask, Weights(mixer), *state.m_Values);
        if (input.computeRootMotion)
            FinishRootMotionDelta(*state.m_Motion, constant.isHuman, GetHumanPoseMask(input), sum);
    }

    static void AnimationNoInput(AnimationMixerPlayable&, const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput& output)
    {
        SetValueArrayMask(*output.nodeState->m_ValuesMask, false);
        ResetAnimationNodeHumanPoses(*output.nodeState);
    }
    static void AnimationPrepare(AnimationMixerPlayable& mixer, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
    {
        AnimationNodeState& state = *output.nodeState;
        if (input.rootPassValues)
            CopyFloatMask(*state.m_ValuesMask, SavedFloatMask(mixer));
        SetValueArrayMask(*state.m_ValuesMask, false);
        if (constant.isHuman)
            ForEachHumanPose(state, [](HumanPose& pose, bool) { HumanPoseAccumulateBegin(pose); });
    }
    static void AnimationBlend(AnimationMixerPlayable& mixer, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput&, AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationOutput& scratch, float w)
    {
        AnimationNodeState& state = *output.nodeState;
        const AnimationNodeState& from = *scratch.nodeState;
        ValueArrayAccumulate(*from.m_Values, *from.m_ValuesMask, *state.m_Values, *state.m_ValuesMask, Weights(mixer), w);
        if (constant.isHuman)
        {
            output.footIK |= scratch.footIK;
            output.playableIK |= scratch.playableIK;
            state.m_HumanPoseValid |= from.m_HumanPoseValid;
            ForEachHumanPose(state, [&from, w](HumanPose& pose, bool first) {
                const HumanPose* source = first ? from.m_HumanPose.Get() : from.m_HumanPoseBase.Get();
                if (source != nullptr)
                    HumanPoseAccumulate(pose, *source, w);
            });
        }
    }
    static void AnimationFinish(AnimationMixerPlayable& mixer, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output, float sum)
    {
        AnimationNodeState& state = *output.nodeState;
        ValueArrayCompleteWithDefaults(CompletionDefaults(constant, input), *state.m_ValuesMask, Weights(mixer), *state.m_Values);
        if (input.rootPassValues)
            OrFloatMask(SavedFloatMask(mixer), *state.m_ValuesMask);
        if (constant.isHuman)
            ForEachHumanPose(state, [sum](HumanPose& pose, bool) { HumanPoseAccumulateEnd(pose, sum); });
    }
};

namespace
{
const AnimationMixerPlayable::PassSteps kRootMotionSteps = {
    true, MixerSteps::RootNoInput, MixerSteps::RootPrepare, MixerSteps::RootBlend, MixerSteps::RootFinish};
const AnimationMixerPlayable::PassSteps kAnimationSteps = {
    false, MixerSteps::AnimationNoInput, MixerSteps::AnimationPrepare, MixerSteps::AnimationBlend, MixerSteps::AnimationFinish};
}

AnimationMixerPlayable::AnimationMixerPlayable()
    : m_WeightAccumulator(nullptr)
    , m_SavedFloatMask(nullptr)
    , m_ScratchState(nullptr)
    , m_ActiveWeights(MemLabelIdentifier::Animation)
    , m_ActiveInputs(MemLabelIdentifier::Animation)
{
}

AnimationMixerPlayable::~AnimationMixerPlayable()
{
    AnimationMixerPlayable::DeallocateBindings();
}

bool AnimationMixerPlayable::ConnectInput(Playable* source, int32_t index, int32_t sourcePort)
{
    const bool connected = AnimationPlayable::ConnectInput(source, index, sourcePort);
    if (connected)
    {
        // Reserved here so that the passes never grow them.
        m_ActiveWeights.reserve(size_t(GetInputCount()));
        m_ActiveInputs.reserve(size_t(GetInputCount()));
    }
    return connected;
}

void AnimationMixerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    MixInputs(constant, input, output, kRootMotionSteps);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    MixInputs(constant, input, output, kAnimationSteps);
}

void AnimationMixerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_BindingsAllocated)
        return;
    if (constant.valuesConstant != nullptr)
    {
        m_WeightAccumulator = CreateValueArrayWeight(*constant.valuesConstant, m_Allocator);
        m_SavedFloatMask = CreateValueArrayMask(*constant.valuesConstant, m_Allocator);
        m_ScratchState = CreateAnimationNodeState(*constant.valuesConstant, constant.isHuman, constant.singleHumanPose ? 1u : 0u, m_Allocator);
    }
    m_BindingsAllocated = true;
    m_NeedsAllocation = false;
}

void AnimationMixerPlayable::DeallocateBindings()
{
    if (m_BindingsAllocated)
    {
        DestroyValueArrayWeight(m_WeightAccumulator, m_Allocator);
        DestroyValueArrayMask(m_SavedFloatMask, m_Allocator);
        DestroyAnimationNodeState(m_ScratchState, m_Allocator);
        m_WeightAccumulator = nullptr;
        m_SavedFloatMask = nullptr;
        m_ScratchState = nullptr;
    }
    m_BindingsAllocated = false;
}

void AnimationMixerPlayable::MixInputs(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output, const PassSteps& steps)
{
    if (output.nodeState == nullptr)
        return;
    m_ActiveWeights.clear();
    m_ActiveInputs.clear();
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        const float weight = GetInput(i).weight;
        if (!(weight > 0.0f))
            continue;
        AnimationPlayable* source = GetInputPlayable(i);
        if (source == nullptr || source->GetDelay() > 0.0)
            continue;
        m_ActiveInputs.push_back(source);
        m_ActiveWeights.push_back(weight);
    }
    const auto pass = [&](AnimationPlayable& source, AnimationPlayableEvaluationOutput& target) {
        if (steps.rootMotionPass)
            source.ProcessRootMotion(constant, input, target);
        else
            source.ProcessAnimation(constant, input, target);
    };
    if (m_ActiveInputs.empty())
    {
        steps.noInput(*this, constant, input, output);
        return;
    }
    if (m_ActiveInputs.size() == 1 && m_ActiveWeights[0] == 1.0f)
    {
        pass(*m_ActiveInputs[0], output);
        return;
    }
    // Blending needs the evaluation data; without it the inputs cannot be mixed.
    if (m_ScratchState == nullptr || m_WeightAccumulator == nullptr)
    {
        steps.noInput(*this, constant, input, output);
        return;
    }
    steps.prepare(*this, constant, input, output);
    ClearValueArrayWeight(*m_WeightAccumulator);
    SetValueArrayMask(*m_ScratchState->m_ValuesMask, false);
    float sum = 0.0f;
    for (size_t i = 0; i < m_ActiveInputs.size(); ++i)
    {
        AnimationPlayableEvaluationOutput scratch;
        scratch.nodeState = m_ScratchState;
        pass(*m_ActiveInputs[i], scratch);
        steps.blend(*this, constant, input, output, scratch, m_ActiveWeights[i]);
        sum += m_ActiveWeights[i];
    }
    steps.finish(*this, constant, input, output, sum);
}

ScriptingClassPtr AnimationMixerPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationMixerPlayable;
}
