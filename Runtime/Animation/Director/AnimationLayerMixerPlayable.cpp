#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"

using namespace sorvel;

namespace
{
// With no default values at all, what the output holds stands for what lies below.
const ValueArray& BelowValues(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    const AnimationPlayableEvaluationOutput& output)
{
    const ValueArray* defaults = GetDefaultValues(constant, input);
    return defaults != nullptr ? *defaults : *output.nodeState->m_Values;
}

bool SameKindCounts(const ValueArrayMask& a, const ValueArrayMask& b)
{
    return a.m_PositionCount == b.m_PositionCount && a.m_QuaternionCount == b.m_QuaternionCount && a.m_ScaleCount == b.m_ScaleCount &&
           a.m_FloatCount == b.m_FloatCount && a.m_IntCount == b.m_IntCount;
}

bool* MaskEntry(ValueArrayMask& mask, const ValueConstant& value)
{
    switch (value.m_Type)
    {
        case kFloatValueType: return value.m_Index < mask.m_FloatCount ? &mask.m_FloatValues[value.m_Index] : nullptr;
        case kIntValueType: return value.m_Index < mask.m_IntCount ? &mask.m_IntValues[value.m_Index] : nullptr;
        case kPositionValueType: return value.m_Index < mask.m_PositionCount ? &mask.m_PositionValues[value.m_Index] : nullptr;
        case kQuaternionValueType: return value.m_Index < mask.m_QuaternionCount ? &mask.m_QuaternionValues[value.m_Index] : nullptr;
        case kScaleValueType: return value.m_Index < mask.m_ScaleCount ? &mask.m_ScaleValues[value.m_Index] : nullptr;
        default: return nullptr;
    }
}

bool IsEmptyMask(const SkeletonMask* mask)
{
    return mask == nullptr || mask->m_Count == 0 || mask->m_Data.Get() == nullptr;
}
}

void BlendLayerValues(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, float w)
{
    const AnimationNodeState& layer = *layerOutput.nodeState;
    ValueArrayLayerBlend(BelowValues(constant, layerInput, output), *layer.m_Values, *layer.m_ValuesMask, layerInput.additive,
        *output.nodeState->m_Values, *output.nodeState->m_ValuesMask, w);
}

void BlendLayerFloatValues(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, float w)
{
    const AnimationNodeState& layer = *layerOutput.nodeState;
    FloatValuesLayerBlend(BelowValues(constant, layerInput, output), *layer.m_Values, *layer.m_ValuesMask, layerInput.additive,
        *output.nodeState->m_Values, *output.nodeState->m_ValuesMask, w);
}

void BlendLayerRootValues(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, bool affectsRoot, float w)
{
    const bool rootAllowed = (!constant.isHuman || GetHumanPoseMask(layerInput).Test(kMaskRootBit)) && affectsRoot;
    if (layerInput.bakeRootMotion && !rootAllowed)
        return;
    const AnimationNodeState& layer = *layerOutput.nodeState;
    TransformLayerBlend(constant.root, BelowValues(constant, layerInput, output), *layer.m_Values, *layer.m_ValuesMask, layerInput.additive,
        *output.nodeState->m_Values, *output.nodeState->m_ValuesMask, w);
}

void BlendLayerRootMotion(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, bool affectsRoot, float w)
{
    if (!layerInput.computeRootMotion || layerInput.additive || !affectsRoot)
        return;
    LerpRootMotionDelta(*output.nodeState->m_Motion, *layerOutput.nodeState->m_Motion, constant.isHuman, GetHumanPoseMask(layerInput), w);
}

void BlendLayerHumanPoses(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, float w)
{
    HumanPoseMask mask = GetHumanPoseMask(layerInput);
    const Human* human = constant.avatar != nullptr ? constant.avatar->m_Human.Get() : nullptr;
    if (human == nullptr || !human->hasLeftHand)
        mask.word1 &= ~(1u << (kMaskLeftHandBit - 32));
    if (human == nullptr || !human->hasRightHand)
        mask.word1 &= ~(1u << (kMaskRightHandBit - 32));
    const auto blend = [&](HumanPose* pose, const HumanPose* layer) {
        if (pose == nullptr || layer == nullptr)
            return;
        if (layerInput.additive)
            HumanPoseBlendAdditive(*pose, *layer, mask, w);
        else
            HumanPoseBlendOverride(*pose, *layer, mask, w);
    };
    AnimationNodeState& out = *output.nodeState;
    const AnimationNodeState& layer = *layerOutput.nodeState;
    blend(out.m_HumanPose.Get(), layer.m_HumanPose.Get());
    if (mask.Test(kMaskRootBit))
        blend(out.m_HumanPoseBase.Get(), layer.m_HumanPoseBase.Get());
}

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable()
    : m_LayerStates(MemLabelIdentifier::DynamicArray)
    , m_LayerValueMasks(MemLabelIdentifier::Animation)
    , m_LayerAffectsRoot(MemLabelIdentifier::Animation)
    , m_LayerBaseValues(nullptr)
    , m_Layers(MemLabelIdentifier::DynamicArray)
    , m_ReportedLayerIndex(false)
{
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    AnimationLayerMixerPlayable::DeallocateBindings();
    for (LayerMixerLayer& layer : m_Layers)
        DestroySkeletonMask(layer.skeletonMask, m_Allocator);
}

void AnimationLayerMixerPlayable::SetInputCount(int32_t count)
{
    AnimationPlayable::SetInputCount(count);
    UpdateLayerCount();
}

void AnimationLayerMixerPlayable::SetInputWeight(int32_t index, float weight)
{
    UpdateLayerCount();
    AnimationPlayable::SetInputWeight(index, weight);
    UpdateLayerCount();
    if (index >= 0 && index < GetLayerCount())
        m_Layers[size_t(index)].weight = weight;
}

void AnimationLayerMixerPlayable::Destroy()
{
    for (LayerMixerLayer& layer : m_Layers)
    {
        DestroySkeletonMask(layer.skeletonMask, m_Allocator);
        layer.skeletonMask = nullptr;
    }
    AnimationPlayable::Destroy();
}

bool AnimationLayerMixerPlayable::ConnectInput(Playable* source, int32_t index, int32_t sourcePort)
{
    const bool connected = AnimationPlayable::ConnectInput(source, index, sourcePort);
    if (connected)
        UpdateLayerCount();
    return connected;
}

void AnimationLayerMixerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    MixLayers(constant, input, output, true);
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    MixLayers(constant, input, output, false);
}

void AnimationLayerMixerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight)
{
    for (int32_t i = 0; i < GetInputCount() && i < GetLayerCount(); ++i)
    {
        if (GetInput(i).source == nullptr || !(m_Layers[size_t(i)].weight > 0.0f))
            continue;
        if (AnimationPlayable* source = GetInputPlayable(i))
            source->CollectAnimationEvents(events, GetInput(i).weight * weight);
    }
}

void AnimationLayerMixerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (m_BindingsAllocated)
        return;
    UpdateLayerCount();
    m_BindingsAllocated = true;
    m_NeedsAllocation = false;
    const ValueArrayConstant* values = constant.valuesConstant;
    const ValueArrayConstant* layout = constant.bindingValuesConstant != nullptr ? constant.bindingValuesConstant : values;
    if (values == nullptr)
        return;
    const size_t n = size_t(GetInputCount());
    for (size_t i = 0; i < n; ++i)
        m_LayerStates.push_back(CreateAnimationNodeState(*values, constant.isHuman, constant.singleHumanPose ? 1u : 0u, m_Allocator));
    m_LayerBaseValues = CreateValueArray(*values, m_Allocator);
    if (n == 0)
        return;
    m_LayerValueMasks.resize_initialized(n, nullptr);
    m_LayerAffectsRoot.resize_initialized(n, 1);

    const AvatarConstant* avatar = constant.avatar;
    const bool humanoid = avatar != nullptr && HasHumanSkeleton(*avatar);
    int32_t rootBone = avatar != nullptr ? avatar->m_RootMotionBoneIndex : -1;
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const bool rootBoneKnown = rootBone >= 0 && skeleton != nullptr && uint32_t(rootBone) < skeleton->m_IDCount;
    for (size_t i = 0; i < n; ++i)
    {
        if (m_LayerStates[i] != nullptr && constant.defaultValues != nullptr)
            ValueArrayCopy(*constant.defaultValues, *m_LayerStates[i]->m_Values);
        ValueArrayMask* mask = CreateValueArrayMask(*layout, m_Allocator);
        m_LayerValueMasks[i] = mask;
        if (mask == nullptr || m_LayerStates[i] == nullptr)
            continue;
        // Masks of the binding layout are ANDed into masks of the value layout: the two must agree
        // kind by kind, or the AND would walk past the shorter one.
        if (!SameKindCounts(*mask, *m_LayerStates[i]->m_ValuesMask))
        {
            ErrorString("The animator's binding layout does not match its value layout; the layer mixer evaluates no layers");
            DeallocateBindings();
            m_BindingsAllocated = true;
            return;
        }
        SetValueArrayMask(*mask, true);
        const LayerMixerLayer& layer = m_Layers[i];
        const bool unmasked = IsEmptyMask(layer.skeletonMask);
        if (!unmasked)
        {
            for (uint32_t v = 0; v < layout->m_Count; ++v)
            {
                const ValueConstant& value = layout->m_ValueArray[v];
                bool* entry = MaskEntry(*mask, value);
                if (entry == nullptr || value.m_Type == kFloatValueType)
                    continue;
                bool passes = false;
                for (uint32_t e = 0; e < layer.skeletonMask->m_Count && !passes; ++e)
                {
                    const SkeletonMaskElement& element = layer.skeletonMask->m_Data[e];
                    passes = element.m_Weight > 0.0f && (value.m_ID == 0 || value.m_ID == element.m_PathHash);
                }
                *entry = passes;
            }
        }
        bool affectsRoot = true;
        if (i != 0 && !unmasked)
        {
            if (humanoid || rootBone == -1 || !rootBoneKnown)
                affectsRoot = false;
            else
            {
                const uint32_t boneId = skeleton->m_ID[size_t(rootBone)];
                affectsRoot = false;
                for (uint32_t e = 0; e < layer.skeletonMask->m_Count; ++e)
                    if (layer.skeletonMask->m_Data[e].m_PathHash == boneId)
                    {
                        affectsRoot = layer.skeletonMask->m_Data[e].m_Weight > 0.0f;
                        break;
                    }
            }
        }
        m_LayerAffectsRoot[i] = affectsRoot ? 1 : 0;
    }
}

void AnimationLayerMixerPlayable::DeallocateBindings()
{
    if (m_BindingsAllocated)
    {
        for (ValueArrayMask* mask : m_LayerValueMasks)
            DestroyValueArrayMask(mask, m_Allocator);
        m_LayerValueMasks.free_storage();
        m_LayerAffectsRoot.free_storage();
        DestroyValueArray(m_LayerBaseValues, m_Allocator);
        m_LayerBaseValues = nullptr;
        ReleaseLayerStates();
    }
    m_BindingsAllocated = false;
}

void AnimationLayerMixerPlayable::ReleaseLayerStates()
{
    for (AnimationNodeState* state : m_LayerStates)
        DestroyAnimationNodeState(state, m_Allocator);
    m_LayerStates.free_storage();
}

void AnimationLayerMixerPlayable::ReportLayerIndex(int32_t index) const
{
    if (m_ReportedLayerIndex)
        return;
    m_ReportedLayerIndex = true;
    ErrorStringMsg("Layer index %d is outside the layer mixer's %d layers", index, GetLayerCount());
}

LayerMixerLayer* AnimationLayerMixerPlayable::GetLayer(int32_t index)
{
    if (index < 0 || index >= GetLayerCount())
    {
        ReportLayerIndex(index);
        return nullptr;
    }
    return &m_Layers[size_t(index)];
}

const LayerMixerLayer* AnimationLayerMixerPlayable::GetLayer(int32_t index) const
{
    return const_cast<AnimationLayerMixerPlayable*>(this)->GetLayer(index);
}

void AnimationLayerMixerPlayable::UpdateLayerCount()
{
    const size_t count = size_t(GetInputCount());
    if (m_Layers.size() == count)
        return;
    for (size_t i = count; i < m_Layers.size(); ++i)
        DestroySkeletonMask(m_Layers[i].skeletonMask, m_Allocator);
    const size_t previous = m_Layers.size();
    m_Layers.resize_uninitialized(count);
    for (size_t i = previous; i < count; ++i)
        m_Layers[i] = LayerMixerLayer{nullptr, HumanPoseMaskFull(), 0.0f, false};
    SetNeedsAllocation();
}

void AnimationLayerMixerPlayable::SetLayerWeight(int32_t index, float weight)
{
    UpdateLayerCount();
    if (index >= 0 && index < GetLayerCount())
        m_Layers[size_t(index)].weight = weight;
}

void AnimationLayerMixerPlayable::SetLayerAdditive(int32_t index, bool additive)
{
    UpdateLayerCount();
    if (index >= 0 && index < GetLayerCount())
        m_Layers[size_t(index)].additive = additive;
}

void AnimationLayerMixerPlayable::SetLayerMask(int32_t index, const HumanPoseMask& bodyMask, const SkeletonMask* skeletonMask)
{
    UpdateLayerCount();
    if (index < 0 || index >= GetLayerCount())
        return;
    LayerMixerLayer& layer = m_Layers[size_t(index)];
    layer.bodyMask = bodyMask;
    DestroySkeletonMask(layer.skeletonMask, m_Allocator);
    layer.skeletonMask = skeletonMask != nullptr ? CreateSkeletonMask(skeletonMask->m_Count, skeletonMask->m_Data.Get(), m_Allocator) : nullptr;
    SetNeedsAllocation();
}

float AnimationLayerMixerPlayable::GetLayerWeight(int32_t index) const
{
    const LayerMixerLayer* layer = GetLayer(index);
    return layer != nullptr ? layer->weight : 0.0f;
}

AnimationNodeState* AnimationLayerMixerPlayable::GetLayerState(int32_t index) const
{
    return index >= 0 && size_t(index) < m_LayerStates.size() ? m_LayerStates[size_t(index)] : nullptr;
}

const ValueArrayMask* AnimationLayerMixerPlayable::GetLayerValueMask(int32_t index) const
{
    return index >= 0 && size_t(index) < m_LayerValueMasks.size() ? m_LayerValueMasks[size_t(index)] : nullptr;
}

bool AnimationLayerMixerPlayable::GetLayerAffectsRoot(int32_t index) const
{
    return index >= 0 && size_t(index) < m_LayerAffectsRoot.size() && m_LayerAffectsRoot[size_t(index)] != 0;
}

AnimationPlayableEvaluationInput AnimationLayerMixerPlayable::MakeLayerInput(const AnimationPlayableEvaluationInput& input, int32_t layer,
    const ValueArray* base) const
{
    AnimationPlayableEvaluationInput layerInput = input;
    layerInput.additive = m_Layers[size_t(layer)].additive;
    layerInput.humanPoseMask = &m_Layers[size_t(layer)].bodyMask;
    layerInput.layerBaseValues = base;
    return layerInput;
}

void AnimationLayerMixerPlayable::MixLayers(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output, bool rootMotionPass)
{
    if (output.nodeState == nullptr)
        return;
    AnimationNodeState& out = *output.nodeState;
    const bool passFloats = input.rootPassValues;
    const int32_t count = GetInputCount();
    // The layer data follows the input count only after reallocation; until then nothing is mixed.
    const bool ready = GetLayerCount() == count && m_LayerStates.size() == size_t(count) && m_LayerBaseValues != nullptr &&
                       m_LayerValueMasks.size() == size_t(count);
    const auto pass = [&](AnimationPlayable& source, const AnimationPlayableEvaluationInput& passInput, AnimationPlayableEvaluationOutput& target) {
        if (rootMotionPass)
            source.ProcessRootMotion(constant, passInput, target);
        else
            source.ProcessAnimation(constant, passInput, target);
    };

    if (ready && count == 1 && !m_Layers[0].additive)
    {
        AnimationPlayable* source = GetInputPlayable(0);
        if (source == nullptr)
            return;
        AnimationNodeState* layerState = m_LayerStates[0];
        const AnimationPlayableEvaluationInput layerInput = MakeLayerInput(input, 0, layerState != nullptr ? layerState->m_Values.Get() : nullptr);
        pass(*source, layerInput, output);
        if (layerState == nullptr)
            return;
        const ValueArrayMask* layerMask = m_LayerValueMasks[0];
        if (rootMotionPass)
        {
            if (input.computeRootMotion)
                CopyAnimationNodeMotion(out, *layerState, constant.isHuman, m_Layers[0].bodyMask);
            if ((constant.rootBound || passFloats) && layerMask != nullptr)
                AndValueArrayMask(*layerMask, *out.m_ValuesMask);
            if (constant.rootBound)
            {
                TransformCopy(constant.root, *out.m_Values, *layerState->m_Values);
                CopyTransformMask(constant.root, *out.m_ValuesMask, *layerState->m_ValuesMask);
            }
            if (passFloats)
            {
                FloatValuesCopy(*out.m_Values, *layerState->m_Values);
                CopyFloatMask(*out.m_ValuesMask, *layerState->m_ValuesMask);
            }
        }
        else
        {
            if (layerMask != nullptr)
                AndValueArrayMask(*layerMask, *out.m_ValuesMask);
            ValueArrayCopyMasked(*out.m_Values, *layerState->m_Values, *out.m_ValuesMask);
            OrValueArrayMask(*out.m_ValuesMask, *layerState->m_ValuesMask);
            if (constant.isHuman)
            {
                if (!out.m_HumanPose.IsNull())
                    HumanPoseClearMasked(*out.m_HumanPose, m_Layers[0].bodyMask);
                CopyAnimationNodeHumanPoses(out, *layerState, m_Layers[0].bodyMask);
            }
        }
        return;
    }

    if (rootMotionPass)
        ResetAnimationNodeMotion(out);
    SetValueArrayMask(*out.m_ValuesMask, false);
    if (!rootMotionPass)
        ResetAnimationNodeHumanPoses(out);
    if (count == 0 || !ready)
        return;
    ValueArrayCopy(*out.m_Values, *m_LayerBaseValues);
    for (int32_t i = 0; i < count; ++i)
    {
        const float w = GetInput(i).weight;
        if (!(w > 0.0f))
            continue;
        AnimationPlayable* source = GetInputPlayable(i);
        AnimationNodeState* layerState = m_LayerStates[size_t(i)];
        if (source == nullptr || source->GetDelay() > 0.0 || layerState == nullptr)
            continue;
        const AnimationPlayableEvaluationInput layerInput = MakeLayerInput(input, i, m_LayerBaseValues);
        AnimationPlayableEvaluationOutput layerOutput;
        layerOutput.nodeState = layerState;
        ValueArrayCopyMasked(*out.m_Values, *m_LayerBaseValues, *out.m_ValuesMask);
        pass(*source, layerInput, layerOutput);

        const ValueArrayMask* layerMask = m_LayerValueMasks[size_t(i)];
        const bool affectsRoot = m_LayerAffectsRoot[size_t(i)] != 0;
        if (rootMotionPass)
        {
            if ((constant.rootBound || passFloats) && layerMask != nullptr)
                AndValueArrayMask(*layerMask, *layerState->m_ValuesMask);
            if (constant.rootBound)
                BlendLayerRootValues(output, constant, layerInput, layerOutput, affectsRoot, w);
            if (passFloats)
                BlendLayerFloatValues(output, constant, layerInput, layerOutput, w);
            if (layerState->m_HasRootMotion)
                BlendLayerRootMotion(output, constant, layerInput, layerOutput, affectsRoot, w);
            out.m_HasRootMotion |= layerState->m_HasRootMotion;
        }
        else
        {
            if (layerMask != nullptr)
                AndValueArrayMask(*layerMask, *layerState->m_ValuesMask);
            BlendLayerValues(output, constant, layerInput, layerOutput, w);
            if (constant.isHuman)
            {
                output.footIK |= layerOutput.footIK;
                output.playableIK |= layerOutput.playableIK;
                if (layerState->m_HumanPoseValid != 0)
                    BlendLayerHumanPoses(output, constant, layerInput, layerOutput, w);
            }
            out.m_HumanPoseValid |= layerState->m_HumanPoseValid;
        }
    }
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationLayerMixerPlayable;
}
