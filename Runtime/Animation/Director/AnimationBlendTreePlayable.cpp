#include "Runtime/Animation/Director/AnimationBlendTreePlayable.h"
#include <cassert>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Sorvel/BlendTree.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Director/Core/PlayableGraph.h"

using namespace sorvel;

AnimationBlendTreePlayable::AnimationBlendTreePlayable()
    : m_IKOnFeet(false)
    , m_WriteDefaultValues(false)
    , m_StateSpeed(1.0f)
    , m_OwnerStateMemory(nullptr)
    , m_LeafCount(0)
{
}

ScriptingClassPtr AnimationBlendTreePlayable::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationMixerPlayable;
}

void AnimationBlendTreePlayable::CreateClipInputs(PlayableGraph& graph, int32_t n)
{
    SetInputCount(n);
    for (int32_t k = 0; k < n; ++k)
    {
        AnimationClipPlayable* clip = graph.CreatePlayable<AnimationClipPlayable>();
        if (clip == nullptr)
            continue;
        ConnectInternal(clip, this, 0, k);
        SetInputWeight(k, 0.0f);
    }
}

AnimationClipPlayable* AnimationBlendTreePlayable::GetClipPlayable(int32_t input) const
{
    return input >= 0 && input < GetClipInputCount() ? dynamic_cast<AnimationClipPlayable*>(GetInputPlayable(input)) : nullptr;
}

AnimationPosePlayable* AnimationBlendTreePlayable::GetExtraPosePlayable() const
{
    return GetInputCount() > 0 ? dynamic_cast<AnimationPosePlayable*>(GetInputPlayable(GetInputCount() - 1)) : nullptr;
}

void AnimationBlendTreePlayable::SetupMotions(const BlendTreeConstant* tree, const StateConstant* state, const MotionSetTable* table)
{
    if (tree == nullptr || state == nullptr)
        return;
    const int32_t capacity = GetClipInputCount();
    int32_t k = 0;
    for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant& node = *tree->m_NodeArray[n];
        if (node.m_ChildCount != 0 || node.m_ClipID == kNoIndex)
            continue;
        // The leaf capacity comes from the same constant; a tree that outgrows it is cut short.
        assert(k < capacity);
        if (k >= capacity)
            break;
        if (AnimationClipPlayable* clip = GetClipPlayable(k))
        {
            clip->SetClip(GetMotionSetClip(table, node.m_ClipID));
            clip->m_StateInfo.nameHash = int32_t(state->m_NameID);
            clip->m_StateInfo.pathHash = int32_t(state->m_PathID);
            clip->m_StateInfo.fullPathHash = int32_t(state->m_FullPathID);
            clip->m_StateInfo.tagHash = int32_t(state->m_TagID);
            clip->m_StateInfo.loop = state->m_Loop ? 1 : 0;
        }
        ++k;
    }
    m_LeafCount = uint32_t(k);
    for (int32_t i = k; i < capacity; ++i)
        if (AnimationClipPlayable* clip = GetClipPlayable(i); clip != nullptr && clip->GetClip() != nullptr)
            clip->SetClip(nullptr);
    m_IKOnFeet = state->m_IKOnFeet;
    m_WriteDefaultValues = state->m_WriteDefaultValues;
    m_StateSpeed = state->m_Speed;
}

void AnimationBlendTreePlayable::ApplyBlendTreeResult(const BlendTreeOutput& result, bool stateMirror, float stateCycleOffset)
{
    if (m_LeafCount == 0)
        return;
    for (uint32_t i = 0; i < result.m_Capacity && i < m_LeafCount; ++i)
    {
        const BlendTreeLeafOutput& leaf = result.m_Leaves[i];
        if (leaf.m_ClipID == -1)
            break;
        const int32_t input = leaf.m_LeafIndex;
        if (input < 0 || input >= GetClipInputCount())
            continue;
        SetInputWeight(input, leaf.m_Weight);
        if (AnimationClipPlayable* clip = GetClipPlayable(input))
        {
            clip->m_Speed = m_StateSpeed * leaf.m_TimeScale;
            clip->m_Mirror = leaf.m_Mirror != stateMirror;
            clip->m_CycleOffset = leaf.m_CycleOffset + stateCycleOffset + (stateMirror ? 0.5f : 0.0f);
        }
    }
}

bool AnimationBlendTreePlayable::SetLeafTimes(float duration, float speedModifier, bool timeParameterActive, float sampleTime, float stateTime,
    float previousStateTime)
{
    bool weighted = false;
    for (int32_t i = 0; i < GetClipInputCount(); ++i)
    {
        const float weight = GetInputWeight(i);
        weighted = weighted || weight > 0.0f;
        if (weight == 0.0f)
            continue;
        AnimationClipPlayable* playable = GetClipPlayable(i);
        AnimationClip* clip = playable != nullptr ? playable->GetClip() : nullptr;
        if (clip == nullptr)
            continue;
        const float length = clip->GetDuration();
        playable->m_ApplyFootIK = m_IKOnFeet;
        if (!timeParameterActive)
            playable->m_EventTimeOverride[0] = -1.0f;
        else if (playable->m_EventTimeOverride[0] != sampleTime)
        {
            playable->m_EventTimeOverride[0] = playable->m_EventTimeOverride[1];
            playable->m_EventTimeOverride[1] = sampleTime;
        }
        playable->SetTime(double(length * sampleTime));
        playable->SetPreviousTime(length * previousStateTime);
        playable->m_OwnerStateMemory = m_OwnerStateMemory;
        playable->m_WriteDefaults = m_WriteDefaultValues;
        playable->m_StateInfo.normalizedTime = stateTime;
        playable->m_StateInfo.length = duration;
        playable->m_StateInfo.speed = m_StateSpeed;
        playable->m_StateInfo.speedMultiplier = speedModifier;
    }
    return weighted;
}

void AnimationBlendTreePlayable::SetExtraInputActive(bool on)
{
    const int32_t last = GetInputCount() - 1;
    if (last < 0)
        return;
    SetInputWeight(last, on ? 1.0f : 0.0f);
    if (on)
        if (AnimationPosePlayable* pose = GetExtraPosePlayable())
            pose->m_CaptureRequested = true;
}
