#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

IMPLEMENT_REGISTER_CLASS(Animator, 95, .initialize = &Animator::InitializeClass, .cleanup = &Animator::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(Animator)

using namespace sorvel;

namespace
{
Animator& ReceivingAnimator(Object* receiver)
{
    return *static_cast<Animator*>(receiver);
}

void AnimatorHearsControllerChange(Object* receiver, int32_t, MessageData*)
{
    ReceivingAnimator(receiver).ReleaseControllerPlayable();
}

void AnimatorHearsOverrideClip(Object* receiver, int32_t, MessageData*)
{
    ReceivingAnimator(receiver).RebindOverrideClips();
}

void AnimatorHearsMotionChange(Object* receiver, int32_t, MessageData*)
{
    ReceivingAnimator(receiver).ClearRuntimeState();
}

void AnimatorHearsMotionEvents(Object* receiver, int32_t, MessageData*)
{
    ReceivingAnimator(receiver).RefreshHasEvents();
}

void AnimatorHearsComponentAdded(Object* receiver, int32_t, MessageData* data)
{
    const Object* component = data != nullptr ? static_cast<const Object*>(data->pointerValue) : nullptr;
    if (component != nullptr && component->Is<Renderer>())
        ReceivingAnimator(receiver).SetupCullingRenderers();
}

// Every animator rebinds once, without writing defaults.
void RebindAllAnimators()
{
    dynamic_array<Object*, 0> animators(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Animator>(), animators, false);
    for (Object* object : animators)
        static_cast<Animator*>(object)->RebindForAll();
}

// The controller an override controller finally stands for (itself for any other).
RuntimeAnimatorController* ResolveAnimatorController(RuntimeAnimatorController* controller)
{
    // Override chains are short; the bound keeps a damaged cycle from looping.
    for (int guard = 0; guard < 64 && controller != nullptr; ++guard)
    {
        AnimatorOverrideController* overrides = dynamic_cast<AnimatorOverrideController*>(controller);
        if (overrides == nullptr)
            return controller;
        controller = overrides->GetController();
    }
    return nullptr;
}
} // namespace

Animator::Animator(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_BoundPlayables(MemLabelIdentifier::DynamicArray)
    , m_Initialized(0)
    , m_Visible(0)
    , m_CullingMode(0)
    , m_UpdateMode(kUpdateNormal)
    , m_StateFlags(0)
    , m_Allocator(label)
    , m_AvatarConstant(nullptr)
    , m_OwnsAvatarConstant(false)
    , m_AvatarDataSetInitialized(false)
    , m_AvatarInput(nullptr)
    , m_AvatarMemory(nullptr)
    , m_AvatarWorkspace(nullptr)
    , m_AvatarOutput(nullptr)
    , m_AvatarMemoryBlockSize(0)
    , m_GenericBindings(nullptr)
    , m_BindingSet(nullptr)
    , m_OwnedBindingSet(nullptr)
    , m_ApplyRootMotion(0)
    , m_LinearVelocityBlending(0)
    , m_KeepAnimatorControllerStateOnDisable(0)
    , m_HasStateMachineBehaviours(0)
    , m_HasTransformHierarchy(1)
    , m_AllowConstantClipSamplingOptimization(1)
    , m_HasEvents(0)
    , m_CollectedEvents(MemLabelIdentifier::Animation)
    , m_ControllerPlayables(MemLabelIdentifier::Animation)
    , m_MaxControllerState(0)
    , m_UserNode(this)
    , m_AvatarUserNode(this)
    , m_AvatarTransforms(nullptr)
    , m_ClipUsers(this, MemLabelIdentifier::Animation)
    , m_ControllerUsers(this, MemLabelIdentifier::Animation)
    , m_ClipsInUse(MemLabelIdentifier::Animation)
    , m_ControllerPlayable(nullptr)
    , m_ControllerPlayableHandle(NullDirectorHandle<Playable>())
    , m_BindingsVersion(1)
    , m_Graph(NullDirectorHandle<PlayableGraph>())
    , m_GraphOutput(NullDirectorHandle<PlayableOutput>())
    , m_CullingRenderers(MemLabelIdentifier::DynamicArray)
    , m_AnimatedPropertyRenderers(MemLabelIdentifier::DynamicArray)
    , m_DeltaPosition()
    , m_DeltaRotation()
    , m_Velocity()
    , m_AvatarPlayback(label)
    , m_RecorderMode(kRecorderOff)
    , m_Speed(1.0f)
    , m_PendingDelta(0.0f)
    , m_PlaybackTime(0.0f)
    , m_PlaybackFrameShown(false)
{
}

Animator::~Animator()
{
    SyncJobFence();
    ReleaseBindingsData();
    ReleaseAvatarDataSet();
}

void Animator::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const TypeRecord* type = TypeOf<Animator>();
    handler.RegisterMessageCallback(type, kOnDidModifyAnimatorController, &AnimatorHearsControllerChange, nullptr);
    handler.RegisterMessageCallback(type, kOnDidModifyOverrideClip, &AnimatorHearsOverrideClip, nullptr);
    handler.RegisterMessageCallback(type, kOnDidModifyMotion, &AnimatorHearsMotionChange, nullptr);
    handler.RegisterMessageCallback(type, kOnDidDeleteMotion, &AnimatorHearsMotionChange, nullptr);
    handler.RegisterMessageCallback(type, kOnDidChangeMotionEvents, &AnimatorHearsMotionEvents, nullptr);
    handler.RegisterMessageCallback(type, kOnDidModifyAvatar, &AnimatorHearsMotionChange, nullptr);
    handler.RegisterMessageCallback(type, kOnDidAddComponent, &AnimatorHearsComponentAdded, nullptr);
    BuildHumanTraitTables();
    GlobalCallbacks::Get().animatorRebind.RegisterOnce(&RebindAllAnimators);
}

void Animator::CleanupClass()
{
    DestroyHumanTraitTables();
    GlobalCallbacks::Get().animatorRebind.Unregister(&RebindAllAnimators);
}

void Animator::RebindForAll()
{
    m_StateFlags |= kGlobalRebind;
    Rebind(false);
    m_StateFlags &= ~uint32_t(kGlobalRebind);
}

void Animator::PostLoad(int32_t mode)
{
    Behaviour::PostLoad(mode);
    Rebind(false);
}

void Animator::Reset()
{
    Behaviour::Reset();
    m_CullingMode = 0;
    m_UpdateMode = kUpdateNormal;
    m_ApplyRootMotion = 0;
    m_HasTransformHierarchy = 1;
    m_KeepAnimatorControllerStateOnDisable = 0;
}

void Animator::Rebind(bool writeDefaults)
{
    if (writeDefaults)
    {
        WriteDefaultValues();
        DestroyControllerPlayable();
    }
    if ((m_StateFlags & kWritingBack) != 0)
        return;
    InitializeGraph();
    SetupCullingRenderers();
}

bool Animator::IsFirstFrame() const
{
    return m_AvatarMemory != nullptr && m_AvatarMemory->m_FirstFrame;
}

void Animator::InitializeGraph()
{
    if ((m_StateFlags & kWritingBack) != 0)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ClearRuntimeState();
    BuildAvatarDataSet();
    if (m_AvatarConstant == nullptr)
        return;
    CreatePlayableGraph();
    CreateControllerPlayable();
    BuildBindings();
    BindPlayables();
    CollectAnimatedPropertyRenderers();
}

void Animator::ClearRuntimeState()
{
    if ((m_StateFlags & kWritingBack) != 0)
        return;
    InvokeEvent(kAnimatorClearingEvent);
    SyncJobFence();
    ReleaseAvatarDataSet();
    ClearBindings();
    if (m_Graph.IsValid() && !IsAddedToManager())
    {
        m_Graph.Resolve()->Stop();
        if (m_KeepAnimatorControllerStateOnDisable == 0)
            DestroyControllerPlayable();
    }
    EndPlaybackFrames();
    m_RecorderMode = kRecorderOff;
    m_UserNode.Clear();
    m_Initialized = 0;
}

void Animator::Deactivate(int32_t operation)
{
    Behaviour::Deactivate(operation);
    ReleaseAnimatedPropertyRenderers();
    ClearRuntimeState();
    UnregisterCullingRenderers();
}

void Animator::SyncJobFence()
{
    if (m_JobFence.IsValid())
        SyncJobGroupHandle(m_JobFence);
}

void Animator::CleanupBeforeDestroy()
{
    ClearRuntimeState();
    UnregisterCullingRenderers();
    DestroyControllerPlayable();
    DestroyPlayableGraph();
    // Every output still aimed here drops its target (and unbinds).
    dynamic_array<AnimationPlayableOutput*> outputs(MemLabelIdentifier::TempAlloc);
    CollectLiveOutputs(outputs);
    for (AnimationPlayableOutput* output : outputs)
        output->OnTargetDestroyed(*this);
    m_BoundPlayables.clear();
    m_ControllerPlayables.clear();
    m_StreamHandles.Release();
    Behaviour::CleanupBeforeDestroy();
}

void Animator::AddToManager()
{
    if (GetRuntimeAnimatorController() == nullptr)
        return;
    if (!m_Graph.IsValid())
        CreatePlayableGraph();
    if (GetControllerPlayable() == nullptr)
        CreateControllerPlayable();
    else
        GetRuntimeAnimatorController()->GetUsers().AddNode(m_UserNode);
    if (PlayableGraph* graph = m_Graph.Resolve(); graph != nullptr && IsWorldPlaying())
        graph->Play();
}

// Leaving the manager stops the graph; the controller playable and its state stay only with
// m_KeepAnimatorControllerStateOnDisable, so a re-enabled animator otherwise starts over.
void Animator::RemoveFromManager()
{
    if (PlayableGraph* graph = m_Graph.Resolve())
        graph->Stop();
    ClearRuntimeState();
}

void Animator::BuildAvatarDataSet()
{
    if (m_AvatarDataSetInitialized)
        return;
    // The animator hears of the avatar's changes whether or not it has a constant yet.
    Avatar* avatar = GetAvatar();
    if (avatar != nullptr)
        avatar->GetUsers().AddNode(m_AvatarUserNode);
    if (avatar != nullptr && avatar->GetAvatarConstant() != nullptr)
    {
        m_AvatarConstant = const_cast<AvatarConstant*>(avatar->GetAvatarConstant());
        m_OwnsAvatarConstant = false;
    }
    else if (m_HasTransformHierarchy == 0)
    {
        // Without its transform hierarchy an animator plays only through an avatar's skeleton.
        return;
    }
    else
    {
        xform identity;
        m_AvatarConstant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, identity, m_Allocator);
        if (m_AvatarConstant == nullptr)
            return;
        m_OwnsAvatarConstant = true;
    }
    m_AvatarMemory = CreateAvatarMemory(*m_AvatarConstant, m_Allocator);
    m_AvatarInput = CreateAvatarInput(*m_AvatarConstant, m_Allocator);
    m_AvatarWorkspace = CreateAvatarWorkspace(*m_AvatarConstant, m_Allocator);
    m_AvatarOutput = CreateAvatarOutput(*m_AvatarConstant, false, m_Allocator);
    m_AvatarDataSetInitialized = true;
}

void Animator::ReleaseAvatarDataSet()
{
    SyncJobFence();
    DestroyAvatarOutput(m_AvatarOutput, m_Allocator);
    DestroyAvatarWorkspace(m_AvatarWorkspace, m_Allocator);
    DestroyAvatarInput(m_AvatarInput, m_Allocator);
    if (m_AvatarMemoryBlockSize != 0)
        m_Allocator.Deallocate(m_AvatarMemory);
    else
        DestroyAvatarMemory(m_AvatarMemory, m_Allocator);
    m_AvatarMemoryBlockSize = 0;
    if (m_OwnsAvatarConstant)
        DestroyAvatarConstant(m_AvatarConstant, m_Allocator);
    m_AvatarUserNode.Clear();
    m_AvatarOutput = nullptr;
    m_AvatarWorkspace = nullptr;
    m_AvatarInput = nullptr;
    m_AvatarMemory = nullptr;
    m_AvatarConstant = nullptr;
    m_OwnsAvatarConstant = false;
    m_AvatarDataSetInitialized = false;
}

Avatar* Animator::GetAvatar() const
{
    Object* object = PPtr<Object>(m_Avatar.GetInstanceID());
    return object != nullptr && object->Is<Avatar>() ? static_cast<Avatar*>(object) : nullptr;
}

bool Animator::HasHumanAvatar() const
{
    return m_AvatarConstant != nullptr && HasHumanSkeleton(*m_AvatarConstant);
}

void Animator::SetAvatar(Avatar* avatar)
{
    const int32_t id = avatar != nullptr ? avatar->GetInstanceID() : 0;
    if (id == m_Avatar.GetInstanceID())
        return;
    // The data set and everything bound through the old constant go first.
    ClearRuntimeState();
    m_Avatar = PPtr<Object>(id);
    Rebind(false);
}

const AvatarConstant* Animator::GetAvatarConstant()
{
    if (!m_AvatarDataSetInitialized)
        BuildAvatarDataSet();
    return m_AvatarConstant;
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    Object* object = PPtr<Object>(m_Controller.GetInstanceID());
    return object != nullptr && object->Is<RuntimeAnimatorController>() ? static_cast<RuntimeAnimatorController*>(object) : nullptr;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    const int32_t id = controller != nullptr ? controller->GetInstanceID() : 0;
    if (id == m_Controller.GetInstanceID())
        return;
    if (AnimatorOverrideController* overrides = dynamic_cast<AnimatorOverrideController*>(controller))
    {
        if (overrides->GetControllerConstant() == nullptr)
        {
            ErrorStringMsg("Could not set Runtime Animator Controller. The controller %s is an AnimatorOverrideController with no AnimatorController to override.",
                overrides->GetName());
            return;
        }
        RuntimeAnimatorController* current = GetRuntimeAnimatorController();
        AnimatorControllerPlayable* playable = GetControllerPlayable();
        if (playable != nullptr && m_Initialized != 0 && ResolveAnimatorController(controller) == ResolveAnimatorController(current))
        {
            // Same base: the state machines keep their state, only the clips change.
            m_Controller = controller;
            WriteDefaultValues();
            controller->GetUsers().AddNode(m_UserNode);
            playable->ReplaceController(controller);
            RebindOverrideClips();
            return;
        }
    }
    m_Controller = controller;
    Rebind(true);
    if (controller == nullptr)
        DestroyPlayableGraph();
}

bool Animator::IsValid() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && m_Controller.GetInstanceID() != 0 && GetControllerPlayable() != nullptr;
}

namespace
{
// Every controller playable is asked, even after a failure, and the codes are ORed.
template<class Operation>
Animator::ParameterStatus ForEachControllerPlayable(const dynamic_array<AnimatorBoundOutput>& bound, const dynamic_array<AnimatorControllerPlayable*>& playables,
    Operation operation)
{
    if (bound.empty())
        return Animator::kAnimatorHasNoController;
    int32_t status = 0;
    for (AnimatorControllerPlayable* playable : playables)
        status |= operation(*playable);
    return Animator::ParameterStatus(status);
}
} // namespace

Animator::ParameterStatus Animator::SetFloat(int32_t id, float value)
{
    return ForEachControllerPlayable(m_BoundPlayables, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetFloat(uint32_t(id), value); });
}

Animator::ParameterStatus Animator::SetBool(int32_t id, bool value)
{
    return ForEachControllerPlayable(m_BoundPlayables, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetBool(uint32_t(id), value); });
}

Animator::ParameterStatus Animator::SetTrigger(int32_t id)
{
    return ForEachControllerPlayable(m_BoundPlayables, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.SetTrigger(uint32_t(id)); });
}

Animator::ParameterStatus Animator::ResetTrigger(int32_t id)
{
    return ForEachControllerPlayable(m_BoundPlayables, m_ControllerPlayables, [&](AnimatorControllerPlayable& p) { return p.ResetTrigger(uint32_t(id)); });
}

Animator::ParameterStatus Animator::GetFloat(int32_t id, float& value)
{
    value = 0.0f;
    if (m_BoundPlayables.empty() || m_ControllerPlayables.empty())
        return kAnimatorHasNoController;
    return ParameterStatus(m_ControllerPlayables[0]->GetFloat(uint32_t(id), value));
}

Animator::ParameterStatus Animator::GetBool(int32_t id, bool& value)
{
    value = false;
    if (m_BoundPlayables.empty() || m_ControllerPlayables.empty())
        return kAnimatorHasNoController;
    return ParameterStatus(m_ControllerPlayables[0]->GetBool(uint32_t(id), value));
}

basic_string Animator::ReportParameterError(int32_t code, const char* name)
{
    const char* format = code == kParameterControlledByCurve ? "Parameter '%s' is controlled by a curve."
        : code == kParameterMissing                          ? "Parameter '%s' does not exist."
        : code == kParameterTypeMismatch                     ? "Parameter type '%s' does not match."
                                                             : nullptr;
    return format != nullptr ? FormatString(format, name != nullptr ? name : "") : basic_string(MemLabelIdentifier::Animation);
}

basic_string Animator::ReportParameterErrorByHash(int32_t code, int32_t hash)
{
    return ReportParameterError(code, FormatString("Hash %d", hash).c_str());
}

dynamic_array<Animator::ParameterDescription> Animator::GetParameters() const
{
    dynamic_array<ParameterDescription> parameters(MemLabelIdentifier::Animation);
    if (m_BoundPlayables.empty() || m_ControllerPlayables.empty())
        return parameters;
    dynamic_array<AnimatorControllerParameterRecord> records(MemLabelIdentifier::TempAlloc);
    m_ControllerPlayables[0]->GetParameters(records);
    for (const AnimatorControllerParameterRecord& record : records)
    {
        ParameterDescription& parameter = parameters.push_back();
        parameter.name = record.name;
        parameter.type = record.type;
        parameter.defaultFloat = record.defaultFloat;
        parameter.defaultInt = record.defaultInt;
        parameter.defaultBool = record.defaultBool;
    }
    return parameters;
}

void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    if (!IsValid())
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->GotoStateNormalizedTime(layer, uint32_t(stateNameHash), normalizedTime, 0.0f, 0.0f);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const
{
    const AnimatorControllerPlayable* playable = GetControllerPlayable();
    return IsValid() && playable->GetAnimatorStateInfo(layer, which, info);
}

dynamic_array<int32_t> Animator::GetBehaviourIDs(ScriptingClassPtr klass)
{
    dynamic_array<int32_t> ids(MemLabelIdentifier::Animation);
    if (m_HasStateMachineBehaviours == 0)
        return ids;
    if (m_Initialized == 0 || m_BoundPlayables.empty())
        InitializeGraph();
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        const dynamic_array<int32_t> found = playable->GetStateMachineBehavioursOfClass(klass);
        ids.insert(ids.end(), found.begin(), found.end());
    }
    return ids;
}
