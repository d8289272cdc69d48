#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Director/AnimationBlendTreePlayable.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Director/Core/PlayableGraph.h"

using namespace sorvel;

AnimationStateMachineMixerPlayable::AnimationStateMachineMixerPlayable() : m_PoseInputIndex(kPoseInput), m_FrozenSourceEmpty(false)
{
}

ScriptingClassPtr AnimationStateMachineMixerPlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationMixerPlayable;
}

AnimationStateMachineMixerPlayable* AnimationStateMachineMixerPlayable::CreateTree(PlayableGraph& graph, int32_t leafCapacity)
{
    AnimationStateMachineMixerPlayable* mixer = graph.CreatePlayable<AnimationStateMachineMixerPlayable>();
    if (mixer == nullptr)
        return nullptr;
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        AnimationBlendTreePlayable* tree = graph.CreatePlayable<AnimationBlendTreePlayable>();
        if (tree == nullptr)
            continue;
        ConnectInternal(tree, mixer, 0, -1);
        tree->CreateClipInputs(graph, leafCapacity);
        ConnectInternal(graph.CreatePlayable<AnimationPosePlayable>(), tree, 0, -1);
        tree->SetInputWeight(tree->GetInputCount() - 1, 0.0f);
    }
    ConnectInternal(graph.CreatePlayable<AnimationPosePlayable>(), mixer, 0, -1);
    mixer->SetPoseInputIndex(kPoseInput);
    mixer->SetInputWeight(0, 1.0f);
    mixer->SetInputWeight(1, 0.0f);
    mixer->SetInputWeight(2, 0.0f);
    return mixer;
}

AnimationBlendTreePlayable* AnimationStateMachineMixerPlayable::GetStateMixer(bool current) const
{
    return dynamic_cast<AnimationBlendTreePlayable*>(GetInputPlayable(current ? 0 : 1));
}

AnimationPosePlayable* AnimationStateMachineMixerPlayable::GetPosePlayable() const
{
    return dynamic_cast<AnimationPosePlayable*>(GetInputPlayable(m_PoseInputIndex));
}

void AnimationStateMachineMixerPlayable::SetPoseInputIndex(int32_t index)
{
    m_PoseInputIndex = ((index % 3) + 3) % 3;
}

void AnimationStateMachineMixerPlayable::Reconnect(AnimationPlayable* source, int32_t sourcePort, int32_t index)
{
    if (source == nullptr)
        return;
    ConnectInternal(source, this, sourcePort, index);
    m_TopologyChanged = false;
}

void AnimationStateMachineMixerPlayable::CommitTransition()
{
    if (GetInputCount() < 3)
        return;
    AnimationPlayable* inputs[3] = {GetInputPlayable(0), GetInputPlayable(1), GetInputPlayable(2)};
    if (m_PoseInputIndex != kPoseInputWhileFrozen)
    {
        Playable::DisconnectInputFully(this, 0);
        Playable::DisconnectInputFully(this, 1);
        Reconnect(inputs[1], 0, 0);
        Reconnect(inputs[0], 0, 1);
        if (AnimationBlendTreePlayable* former = dynamic_cast<AnimationBlendTreePlayable*>(inputs[0]))
        {
            for (int32_t k = 0; k < former->GetClipInputCount(); ++k)
            {
                former->SetInputWeight(k, 0.0f);
                if (AnimationClipPlayable* clip = former->GetClipPlayable(k))
                    clip->SetClip(nullptr);
            }
        }
    }
    else
    {
        Playable::DisconnectInputFully(this, 0);
        Playable::DisconnectInputFully(this, 1);
        Playable::DisconnectInputFully(this, 2);
        Reconnect(inputs[1], 0, 0);
        Reconnect(inputs[2], 0, 1);
        Reconnect(inputs[0], 0, 2);
        m_PoseInputIndex = kPoseInput;
        if (AnimationPosePlayable* pose = GetPosePlayable())
            pose->m_FootIK = false;
    }
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

void AnimationStateMachineMixerPlayable::FreezeSource(bool ikOnFeet, bool sourceEmpty)
{
    m_FrozenSourceEmpty = sourceEmpty;
    AnimationPosePlayable* pose = GetPosePlayable();
    if (pose != nullptr)
        pose->m_FootIK = ikOnFeet;
    if (m_PoseInputIndex == kPoseInputWhileFrozen || GetInputCount() < 3)
        return;
    AnimationPlayable* source = GetInputPlayable(0);
    Playable::DisconnectInputFully(this, 0);
    Playable::DisconnectInputFully(this, m_PoseInputIndex);
    Reconnect(pose, -1, 0);
    Reconnect(source, -1, kPoseInput);
    SetInputWeight(kPoseInput, 0.0f);
    m_PoseInputIndex = kPoseInputWhileFrozen;
}

void AnimationStateMachineMixerPlayable::SyncWithMemory(bool frozen, bool ikOnFeet)
{
    if (!frozen && m_PoseInputIndex == kPoseInputWhileFrozen)
        CommitTransition();
    else if (frozen && m_PoseInputIndex != kPoseInputWhileFrozen)
        FreezeSource(ikOnFeet, false);
}

AnimationBlendTreePlayable* StateMachineMixers::StateMixerOf(uint32_t motionSet, StateMixerSlot slot) const
{
    const AnimationStateMachineMixerPlayable* mixer = GetMixer(motionSet);
    return mixer != nullptr ? mixer->GetStateMixer(slot == kCurrentStateSlot) : nullptr;
}

void StateMachineMixers::SetInputWeight(uint32_t motionSet, uint32_t input, float weight)
{
    if (AnimationStateMachineMixerPlayable* mixer = GetMixer(motionSet))
        mixer->SetInputWeight(int32_t(input), weight);
}

float StateMachineMixers::GetInputWeight(uint32_t motionSet, uint32_t input) const
{
    const AnimationStateMachineMixerPlayable* mixer = GetMixer(motionSet);
    return mixer != nullptr ? mixer->GetInputWeight(int32_t(input)) : 0.0f;
}

bool StateMachineMixers::HasStateMixer(uint32_t motionSet, StateMixerSlot slot) const
{
    return StateMixerOf(motionSet, slot) != nullptr;
}

uint32_t StateMachineMixers::GetStateMixerInputCount(uint32_t motionSet, StateMixerSlot slot) const
{
    const AnimationBlendTreePlayable* tree = StateMixerOf(motionSet, slot);
    return tree != nullptr ? uint32_t(tree->GetInputCount()) : 0;
}

void StateMachineMixers::SetStateMixerInputWeight(uint32_t motionSet, StateMixerSlot slot, uint32_t input, float weight)
{
    if (AnimationBlendTreePlayable* tree = StateMixerOf(motionSet, slot))
        tree->SetInputWeight(int32_t(input), weight);
}

float StateMachineMixers::GetStateMixerInputWeight(uint32_t motionSet, StateMixerSlot slot, uint32_t input) const
{
    const AnimationBlendTreePlayable* tree = StateMixerOf(motionSet, slot);
    return tree != nullptr ? tree->GetInputWeight(int32_t(input)) : 0.0f;
}

void StateMachineMixers::SetupStateMixer(uint32_t motionSet, StateMixerSlot slot, uint32_t stateIndex, const BlendTreeConstant* tree,
    const MotionSetTable* table)
{
    AnimationBlendTreePlayable* mixer = StateMixerOf(motionSet, slot);
    if (mixer == nullptr || m_Constant == nullptr || stateIndex >= m_Constant->m_StateConstantCount)
        return;
    mixer->SetupMotions(tree, m_Constant->m_StateConstantArray[stateIndex].Get(), table);
}

void StateMachineMixers::ApplyBlendTree(uint32_t motionSet, StateMixerSlot slot, const BlendTreeOutput& result, bool mirror, float cycleOffset)
{
    if (AnimationBlendTreePlayable* tree = StateMixerOf(motionSet, slot))
        tree->ApplyBlendTreeResult(result, mirror, cycleOffset);
}

bool StateMachineMixers::SetStateMixerTimes(uint32_t motionSet, StateMixerSlot slot, float sampleTime, float time, float previousTime, float duration,
    float speedModifier, bool drivenByTimeParameter)
{
    AnimationBlendTreePlayable* tree = StateMixerOf(motionSet, slot);
    if (tree == nullptr)
        return false;
    tree->m_OwnerStateMemory = m_Memory;
    return tree->SetLeafTimes(duration, speedModifier, drivenByTimeParameter, sampleTime, time, previousTime);
}

void StateMachineMixers::SetExtraInputActive(uint32_t motionSet, StateMixerSlot slot, bool active)
{
    if (AnimationBlendTreePlayable* tree = StateMixerOf(motionSet, slot))
        tree->SetExtraInputActive(active);
}

void StateMachineMixers::CommitTransition(uint32_t motionSet)
{
    if (AnimationStateMachineMixerPlayable* mixer = GetMixer(motionSet))
        mixer->CommitTransition();
}

void StateMachineMixers::FreezeSource(uint32_t motionSet, bool ikOnFeet, bool sourceEmpty)
{
    if (AnimationStateMachineMixerPlayable* mixer = GetMixer(motionSet))
        mixer->FreezeSource(ikOnFeet, sourceEmpty);
}

void StateMachineMixers::MarkFrozenSlot(uint32_t motionSet)
{
    const AnimationStateMachineMixerPlayable* mixer = GetMixer(motionSet);
    if (AnimationPosePlayable* pose = mixer != nullptr ? mixer->GetPosePlayable() : nullptr)
        pose->m_CaptureRequested = true;
}

bool StateMachineMixers::IsFrozenSourceEmpty(uint32_t motionSet) const
{
    const AnimationStateMachineMixerPlayable* mixer = GetMixer(motionSet);
    return mixer != nullptr && mixer->IsSourceFrozen() && mixer->GetFrozenSourceEmpty();
}
