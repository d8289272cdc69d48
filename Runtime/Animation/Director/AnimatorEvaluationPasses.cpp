#include "Runtime/Animation/Director/AnimatorEvaluationPasses.h"
#include <algorithm>
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Sorvel/Human.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Director/Core/PlayableOutput.h"

using namespace sorvel;

namespace
{
// Values the pass asked for but did not write come from the constant's defaults.
void FillUnwrittenAnimatorValues(AnimationPlayableEvaluationOutput& target, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input)
{
    if (constant.defaultValues == nullptr || input.mask == nullptr)
        return;
    ValueArrayMask& mask = *target.nodeState->m_ValuesMask;
    InvertValueArrayMask(mask);
    AndValueArrayMask(*input.mask, mask);
    ValueArrayCopyMasked(*constant.defaultValues, *target.nodeState->m_Values, mask);
    InvertValueArrayMask(mask);
}

class AnimatorRootMotionSteps : public AnimatorEvaluationPass
{
public:
    void Source(AnimationPlayable& source, const AnimationPlayableEvaluationConstant& constant) override
    {
        if (source.GetCapturePoseRequested())
            source.CapturePoses(constant, nullptr);
    }
    void Before(AnimationPlayableEvaluationOutput& target, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input) override
    {
        ResetAnimationNodeMotion(*target.nodeState);
        if (constant.rootBound || input.rootPassValues)
            SetValueArrayMask(*target.nodeState->m_ValuesMask, false);
    }
    void Process(AnimationPlayable& source, const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& target) override
    {
        source.ProcessRootMotion(constant, input, target);
    }
    void Blend(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, const AnimationPlayableEvaluationOutput& scratch, float weight) override
    {
        if (scratch.nodeState->m_HasRootMotion)
        {
            BlendLayerRootMotion(output, constant, input, scratch, true, weight);
            output.nodeState->m_HasRootMotion |= scratch.nodeState->m_HasRootMotion;
        }
        if (constant.rootBound)
        {
            SetTransformMask(constant.root, *output.nodeState->m_ValuesMask, false);
            BlendLayerRootValues(output, constant, input, scratch, true, weight);
        }
        if (input.rootPassValues)
        {
            std::fill_n(output.nodeState->m_ValuesMask->m_FloatValues.Get(), output.nodeState->m_ValuesMask->m_FloatCount, false);
            BlendLayerFloatValues(output, constant, input, scratch, weight);
        }
    }
    void After(AnimationPlayableEvaluationOutput& target, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input) override
    {
        if (constant.rootBound || input.rootPassValues)
            FillUnwrittenAnimatorValues(target, constant, input);
    }
};

class AnimatorAnimationSteps : public AnimatorEvaluationPass
{
public:
    void Source(AnimationPlayable&, const AnimationPlayableEvaluationConstant&) override {}
    void Before(AnimationPlayableEvaluationOutput& target, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput&) override
    {
        SetValueArrayMask(*target.nodeState->m_ValuesMask, false);
        if (constant.isHuman)
            ResetAnimationNodeHumanPoses(*target.nodeState);
    }
    void Process(AnimationPlayable& source, const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& target) override
    {
        source.ProcessAnimation(constant, input, target);
    }
    void Blend(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, const AnimationPlayableEvaluationOutput& scratch, float weight) override
    {
        if (constant.isHuman)
        {
            output.footIK |= scratch.footIK;
            output.playableIK |= scratch.playableIK;
            if (scratch.nodeState->m_HumanPoseValid != 0)
                BlendLayerHumanPoses(output, constant, input, scratch, weight);
        }
        BlendLayerValues(output, constant, input, scratch, weight);
    }
    void After(AnimationPlayableEvaluationOutput& target, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input) override
    {
        FillUnwrittenAnimatorValues(target, constant, input);
    }
};
} // namespace

void ReleaseAnimatorEvaluationRecords(AnimatorEvaluationRecords& records, RuntimeBaseAllocator& allocator)
{
    DestroyAnimationNodeState(records.scratch, allocator);
    records.scratch = nullptr;
}

void EvaluateAnimatorOutputs(const dynamic_array<AnimatorEvaluationOutput>& outputs, AnimatorEvaluationRecords& records, AnimatorEvaluationPass& pass,
    RuntimeBaseAllocator& allocator)
{
    if (outputs.empty() || records.output.nodeState == nullptr || records.constant.valuesConstant == nullptr)
        return;
    const AnimationPlayableEvaluationConstant& constant = records.constant;
    AnimationPlayableEvaluationInput& input = records.input;
    const bool blending = outputs.size() != 1 || outputs[0].weight != 1.0f;
    AnimationPlayableEvaluationOutput scratch;
    if (blending)
    {
        // Kept for the next frame instead of being made afresh each time.
        if (records.scratch == nullptr)
            records.scratch = CreateAnimationNodeState(*constant.valuesConstant, constant.isHuman, constant.singleHumanPose ? 1u : 0u, allocator);
        scratch.nodeState = records.scratch;
    }
    AnimationPlayableEvaluationOutput& target = blending ? scratch : records.output;
    bool first = true;
    for (const AnimatorEvaluationOutput& entry : outputs)
    {
        PlayableOutput* output = entry.output.Resolve();
        if (output == nullptr)
            continue;
        AnimationPlayable* source = dynamic_cast<AnimationPlayable*>(output->GetSourcePlayable());
        if (source == nullptr)
            continue;
        ReallocateAnimationPlayables(*source, constant);
        pass.Source(*source, constant);
        if (blending)
        {
            input.defaultValuesOverride = first ? nullptr : records.output.nodeState->m_Values.Get();
            scratch.footIK = false;
            scratch.playableIK = false;
        }
        first = false;
        pass.Before(target, constant, input);
        pass.Process(*source, constant, input, target);
        pass.After(target, constant, input);
        if (blending)
            pass.Blend(records.output, constant, input, scratch, entry.weight);
    }
    input.defaultValuesOverride = nullptr;
}

void PrepareEvaluationInput(const AnimationPlayableEvaluationConstant& constant, AnimationPlayableEvaluationInput& input,
    sorvel::AvatarInput* avatarInput, bool computeRootMotion, bool rootPass)
{
    if (input.mask != nullptr)
    {
        SetValueArrayMask(*input.mask, !rootPass);
        SetTransformMask(constant.root, *input.mask, rootPass);
    }
    input.rootPassValues = false;
    if (constant.gravityWeightIndex >= 0 && input.mask != nullptr && uint32_t(constant.gravityWeightIndex) < input.mask->m_FloatCount)
    {
        input.mask->m_FloatValues[constant.gravityWeightIndex] = rootPass;
        input.rootPassValues = rootPass;
    }
    input.avatarInput = avatarInput;
    input.additive = false;
    // Every part, in the input's own mask: dropping the pointer would leak it.
    if (input.humanPoseMask != nullptr)
        *const_cast<sorvel::HumanPoseMask*>(input.humanPoseMask) = sorvel::HumanPoseMaskFull();
    input.computeRootMotion = computeRootMotion;
    input.bakeRootMotion = false;
    input.defaultValuesOverride = nullptr;
    input.layerBaseValues = nullptr;
}

void EvaluateRootMotionPass(const dynamic_array<AnimatorEvaluationOutput>& outputs, AnimatorEvaluationRecords& records, bool computeRootMotion,
    RuntimeBaseAllocator& allocator)
{
    PrepareEvaluationInput(records.constant, records.input, records.avatarInput, computeRootMotion, true);
    if (records.output.nodeState == nullptr)
        return;
    ResetAnimationNodeMotion(*records.output.nodeState);
    SetValueArrayMask(*records.output.nodeState->m_ValuesMask, false);
    AnimatorRootMotionSteps pass;
    EvaluateAnimatorOutputs(outputs, records, pass, allocator);
}

void EvaluateAnimationPass(const dynamic_array<AnimatorEvaluationOutput>& outputs, AnimatorEvaluationRecords& records, bool computeRootMotion,
    RuntimeBaseAllocator& allocator)
{
    PrepareEvaluationInput(records.constant, records.input, records.avatarInput, computeRootMotion, false);
    if (records.output.nodeState == nullptr)
        return;
    SetValueArrayMask(*records.output.nodeState->m_ValuesMask, false);
    AnimatorAnimationSteps pass;
    EvaluateAnimatorOutputs(outputs, records, pass, allocator);
}
