#include "Runtime/Animation/AnimatorOverrideController.h"
#include <algorithm>
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(AnimatorOverrideController, 221, .initialize = &AnimatorOverrideController::InitializeClass);
IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)

namespace
{
RuntimeAnimatorController* AsController(PPtr<RuntimeAnimatorController> reference)
{
    Object* object = PPtr<Object>(reference.GetInstanceID());
    return object != nullptr && object->Is<RuntimeAnimatorController>() ? static_cast<RuntimeAnimatorController*>(object) : nullptr;
}

AnimationClip* AsClip(PPtr<AnimationClip> reference)
{
    Object* object = PPtr<Object>(reference.GetInstanceID());
    return object != nullptr && object->Is<AnimationClip>() ? static_cast<AnimationClip*>(object) : nullptr;
}

// The base or a clip changed: everything computed from them goes, and the users rebind.
void OnSourceChanged(Object* receiver, int32_t, MessageData*)
{
    AnimatorOverrideController& controller = *static_cast<AnimatorOverrideController*>(receiver);
    controller.ClearCaches();
    controller.NotifyUsers(kOnDidModifyAnimatorController);
}
} // namespace

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
    , m_Clips(MemLabelIdentifier::DynamicArray)
    , m_AnimationSetBindings(nullptr)
    , m_Allocator(label)
    , m_BaseLink(this)
    , m_BaseClips(label)
    , m_EffectiveClips(label)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    DestroyAnimationSetBindings(m_AnimationSetBindings, m_Allocator);
}

void AnimatorOverrideController::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    for (const MessageIdentifier* message : {&kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion})
        handler.RegisterMessageCallback(TypeOf<AnimatorOverrideController>(), *message, &OnSourceChanged, nullptr);
}

void AnimatorOverrideController::CleanupBeforeDestroy()
{
    m_BaseLink.Clear();
    RuntimeAnimatorController::CleanupBeforeDestroy();
    ClearCaches();
}

void AnimatorOverrideController::PostLoad(int32_t mode)
{
    RuntimeAnimatorController::PostLoad(mode);
    JoinBaseUsers();
    NotifyUsers(kOnDidModifyAnimatorController);
    if (m_AnimationSetBindings == nullptr)
        RebuildBindings();
}

void AnimatorOverrideController::JoinBaseUsers()
{
    if (RuntimeAnimatorController* base = GetController())
        base->GetUsers().AddNode(m_BaseLink);
    else
        m_BaseLink.Clear();
}

RuntimeAnimatorController* AnimatorOverrideController::GetController() const
{
    RuntimeAnimatorController* const base = AsController(m_Controller);
    const RuntimeAnimatorController* walk = base;
    for (int32_t depth = 0; walk != nullptr && walk->Is<AnimatorOverrideController>(); ++depth)
    {
        if (walk == this || depth == kMaxOverrideChain)
            return nullptr;
        walk = AsController(static_cast<const AnimatorOverrideController*>(walk)->m_Controller);
    }
    return base;
}

void AnimatorOverrideController::SetController(PPtr<RuntimeAnimatorController> controller)
{
    m_Controller = controller;
    ClearCaches();
    JoinBaseUsers();
    NotifyUsers(kOnDidModifyAnimatorController);
}

void AnimatorOverrideController::SetClips(const dynamic_array<AnimationClipOverride>& clips)
{
    m_Clips.assign(clips.begin(), clips.end());
    ClearCaches();
    NotifyUsers(kOnDidModifyAnimatorController);
}

const sorvel::ControllerConstant* AnimatorOverrideController::GetControllerConstant() const
{
    const RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->GetControllerConstant() : nullptr;
}

basic_string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    const RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->StringFromID(id) : basic_string();
}

const dynamic_array<PPtr<MonoBehaviour>>& AnimatorOverrideController::GetBehaviours() const
{
    static const dynamic_array<PPtr<MonoBehaviour>> s_None(MemLabelIdentifier::DynamicArray);
    const RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->GetBehaviours() : s_None;
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetBehaviourVectorDescription() const
{
    static const StateMachineBehaviourVectorDescription s_None;
    const RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->GetBehaviourVectorDescription() : s_None;
}

bool AnimatorOverrideController::GetMultiThreadedStateMachine() const
{
    const RuntimeAnimatorController* base = GetController();
    return base != nullptr && base->GetMultiThreadedStateMachine();
}

const AnimationClipOverride* AnimatorOverrideController::FindOverride(int32_t originalID) const
{
    for (const AnimationClipOverride& entry : m_Clips)
        if (entry.m_OriginalClip.GetInstanceID() == originalID)
            return &entry;
    return nullptr;
}

const dynamic_array<int32_t>& AnimatorOverrideController::GetBaseClipIDs() const
{
    if (!m_BaseClips.empty())
        return m_BaseClips;
    const RuntimeAnimatorController* base = GetController();
    if (base == nullptr)
        return m_BaseClips;
    for (const PPtr<AnimationClip>& clip : base->GetAnimationClips())
        m_BaseClips.push_back(clip.GetInstanceID());
    std::sort(m_BaseClips.begin(), m_BaseClips.end());
    m_BaseClips.erase(std::unique(m_BaseClips.begin(), m_BaseClips.end()), m_BaseClips.end());
    return m_BaseClips;
}

const dynamic_array<PPtr<AnimationClip>>& AnimatorOverrideController::GetAnimationClips() const
{
    const RuntimeAnimatorController* base = GetController();
    if (!m_EffectiveClips.empty() || base == nullptr)
        return m_EffectiveClips;
    for (const PPtr<AnimationClip>& original : base->GetAnimationClips())
    {
        const AnimationClipOverride* entry = FindOverride(original.GetInstanceID());
        AnimationClip* replacement = entry != nullptr ? AsClip(entry->m_OverrideClip) : nullptr;
        m_EffectiveClips.push_back(replacement != nullptr ? PPtr<AnimationClip>(replacement) : original);
    }
    return m_EffectiveClips;
}

dynamic_array<int32_t> AnimatorOverrideController::GetDependentClipIDs()
{
    const dynamic_array<int32_t>& originals = GetBaseClipIDs();
    dynamic_array<int32_t> ids(m_BaseClips.get_label());
    ids.reserve(originals.size());
    for (int32_t original : originals)
    {
        const AnimationClipOverride* entry = FindOverride(original);
        ids.push_back(entry != nullptr ? entry->m_OverrideClip.GetInstanceID() : 0);
    }
    return ids;
}

void AnimatorOverrideController::ClearCaches()
{
    m_BaseClips.clear();
    m_EffectiveClips.clear();
    DestroyAnimationSetBindings(m_AnimationSetBindings, m_Allocator);
    m_AnimationSetBindings = nullptr;
}

void AnimatorOverrideController::RebuildBindings()
{
    ClearCaches();
    const RuntimeAnimatorController* base = GetController();
    if (base == nullptr || base->GetControllerConstant() == nullptr)
    {
        m_Clips.free_storage();
        return;
    }
    UpdateClipDependencies();
    const dynamic_array<PPtr<AnimationClip>>& clips = GetAnimationClips();
    dynamic_array<AnimationClip*> resolved(MemLabelIdentifier::TempAlloc);
    resolved.reserve(clips.size());
    for (const PPtr<AnimationClip>& clip : clips)
        resolved.push_back(AsClip(clip));
    m_AnimationSetBindings = CreateAnimationSetBindings(resolved, m_Allocator);
}

const AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    if (m_AnimationSetBindings == nullptr)
        RebuildBindings();
    return m_AnimationSetBindings;
}
