#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Misc/AssetReferenceStorage.h"

const sorvel::ValueArray* GetDefaultValues(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input)
{
    return input.defaultValuesOverride != nullptr ? input.defaultValuesOverride : constant.defaultValues;
}

const sorvel::HumanPoseMask& GetHumanPoseMask(const AnimationPlayableEvaluationInput& input)
{
    static const sorvel::HumanPoseMask s_Full = sorvel::HumanPoseMaskFull();
    return input.humanPoseMask != nullptr ? *input.humanPoseMask : s_Full;
}

void CreateEvaluationInputMasks(AnimationPlayableEvaluationInput& input, const sorvel::ValueArrayConstant& constant, RuntimeBaseAllocator& allocator)
{
    input.mask = sorvel::CreateValueArrayMask(constant, allocator);
    sorvel::HumanPoseMask* humanMask = NewRuntimeRecord<sorvel::HumanPoseMask>(&allocator);
    if (humanMask != nullptr)
        *humanMask = sorvel::HumanPoseMask{0, 0, 0};
    input.humanPoseMask = humanMask;
}

void DestroyEvaluationInputMasks(AnimationPlayableEvaluationInput& input, RuntimeBaseAllocator& allocator)
{
    sorvel::DestroyValueArrayMask(input.mask, allocator);
    DeleteRuntimeRecord(const_cast<sorvel::HumanPoseMask*>(input.humanPoseMask), allocator);
    input.mask = nullptr;
    input.humanPoseMask = nullptr;
}

// The topology flag starts false: a playable evaluated before it was ever connected must not read
// an unset flag.
AnimationPlayable::AnimationPlayable()
    : Playable(kAnimationOutputKind)
    , m_Allocator(MemLabelIdentifier::Animation)
    , m_BlockAllocator(MemLabelIdentifier::Animation)
    , m_TopologyChanged(false)
    , m_CapturePoseRequested(false)
    , m_NeedsAllocation(false)
    , m_SubtreeNeedsAllocation(false)
    , m_BindingsAllocated(false)
    , m_AssetReference(0)
{
}

// Runs after the derived members are gone and before the block allocator frees its blocks.
AnimationPlayable::~AnimationPlayable()
{
    ReleaseAssetReference(m_AssetReference);
    m_AssetReference = 0;
}

void AnimationPlayable::AllocateEvaluationData(const AnimationPlayableEvaluationConstant& constant)
{
    AllocateBindings(constant);
}

void AnimationPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetInputPlayable(i))
            source->ProcessRootMotion(constant, input, output);
}

void AnimationPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetInputPlayable(i))
            source->ProcessAnimation(constant, input, output);
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetInputPlayable(i))
            source->CollectAnimationClips(clips);
}

void AnimationPlayable::CapturePoses(const AnimationPlayableEvaluationConstant& constant, sorvel::AnimationNodeState* state)
{
    m_TopologyChanged = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetInputPlayable(i))
            source->CapturePoses(constant, state);
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetInputPlayable(i))
            source->CollectAnimationEvents(events, weight * GetInput(i).weight);
}

void AnimationPlayable::CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetInputPlayable(i))
            source->CollectAnimatorControllerPlayables(playables);
}

void AnimationPlayable::RegisterUsers(ObjectLinkList& users)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetInputPlayable(i))
            source->RegisterUsers(users);
}

void AnimationPlayable::CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetInputPlayable(i))
            source->CollectAnimationClipPlayables(playables);
}

void AnimationPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant&)
{
    m_BindingsAllocated = true;
    m_NeedsAllocation = false;
}

void AnimationPlayable::DeallocateBindings()
{
    m_BindingsAllocated = false;
}

bool AnimationPlayable::HasTopologyChanged() const
{
    bool changed = m_TopologyChanged;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* source = GetInputPlayable(i))
            changed = source->HasTopologyChanged() || changed;
    return changed;
}

void AnimationPlayable::SetEventWeight(float)
{
}

void AnimationPlayable::PrepareFrame(const PlayableVisit&)
{
}

bool AnimationPlayable::IsScriptClass(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetScriptClass()) || Playable::IsScriptClass(klass);
}

void AnimationPlayable::Destroy()
{
    DeallocateBindings();
    Playable::Destroy();
}

bool AnimationPlayable::ConnectInput(Playable* source, int32_t index, int32_t sourcePort)
{
    const bool connected = Playable::ConnectInput(source, index, sourcePort);
    m_TopologyChanged = true;
    return connected;
}

void AnimationPlayable::DisconnectOutput(int32_t port)
{
    Playable::DisconnectOutput(port);
    m_TopologyChanged = true;
}

AnimationPlayable* AnimationPlayable::GetInputPlayable(int32_t index) const
{
    const Playable* current = this;
    // A cycle of non-animation playables could otherwise be followed for ever.
    for (int32_t steps = 0; steps < 4096; ++steps)
    {
        if (index < 0 || index >= current->GetInputCount())
            return nullptr;
        const PlayableInput& input = current->GetInput(index);
        Playable* source = input.source;
        if (source == nullptr)
            return nullptr;
        if (source->GetOutputKind() == kAnimationOutputKind)
            return static_cast<AnimationPlayable*>(source);
        index = input.sourceOutputPort;
        current = source;
    }
    return nullptr;
}

AnimationPlayable* AnimationPlayable::FindAnimationRoot(AnimationPlayable* playable)
{
    Playable* current = playable;
    // Each step climbs to a different playable; a cycle of single outputs ends at the bound.
    for (int32_t steps = 0; current != nullptr && steps < 4096; ++steps)
    {
        if (current->GetOutputCount() > 1)
            return nullptr;
        Playable* consumer = current->GetOutputCount() == 1 ? current->GetOutput(0) : nullptr;
        if (consumer == nullptr)
            return current->GetOutputKind() == kAnimationOutputKind ? static_cast<AnimationPlayable*>(current) : nullptr;
        if (consumer->GetOutputKind() != kAnimationOutputKind)
            return static_cast<AnimationPlayable*>(current);
        current = consumer;
    }
    return nullptr;
}

void AnimationPlayable::SetNeedsAllocation()
{
    m_NeedsAllocation = true;
    AnimationPlayable* root = FindAnimationRoot(this);
    if (root != nullptr && root != this)
        root->m_SubtreeNeedsAllocation = true;
}

bool AnimationPlayable::ConnectInternal(AnimationPlayable* source, AnimationPlayable* destination, int32_t sourcePort, int32_t destinationPort)
{
    const bool connected = Playable::Connect(source, sourcePort, destination, destinationPort);
    if (source != nullptr)
        source->m_TopologyChanged = false;
    if (destination != nullptr)
        destination->m_TopologyChanged = false;
    return connected;
}

namespace
{
void ReallocateBelow(AnimationPlayable& playable, const AnimationPlayableEvaluationConstant& constant, int32_t depth)
{
    if (depth > 4096)
        return;
    if (playable.GetNeedsAllocation() || !playable.GetBindingsAllocated())
    {
        playable.DeallocateBindings();
        playable.AllocateBindings(constant);
    }
    playable.SetSubtreeNeedsAllocation(false);
    PlayableVisitScope scope(playable);
    if (!scope.Entered())
        return;
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* source = playable.GetInputPlayable(i))
            ReallocateBelow(*source, constant, depth + 1);
}
}

void ReallocateAnimationPlayables(AnimationPlayable& root, const AnimationPlayableEvaluationConstant& constant)
{
    if (root.GetNeedsAllocation() || !root.GetBindingsAllocated() || root.GetSubtreeNeedsAllocation())
        ReallocateBelow(root, constant, 0);
}
