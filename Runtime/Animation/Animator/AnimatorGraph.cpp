// The animator's graph and the outputs aimed at it: creating and destroying the graph, its
// output and its controller playable, the list of bound outputs with the controller playables
// they reach, the bindings rebuilt when clips or topology change, and the director hooks every
// animation output registers.
#include <algorithm>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorWriteBack.h"
#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/FormatString.h"

AnimatorBoundOutput AnimatorBoundOutput::FromOutput(AnimationPlayableOutput& output)
{
    Playable* source = output.GetSourcePlayable();
    return AnimatorBoundOutput{output.GetOrCreateNode(), source != nullptr ? source->GetOrCreateNode() : NullDirectorHandle<Playable>(),
        std::max(0, output.GetSourceOutputPort())};
}

AnimationPlayableOutput* AnimatorBoundOutput::GetOutput() const
{
    return static_cast<AnimationPlayableOutput*>(output.Resolve());
}

Playable* AnimatorBoundOutput::GetSourcePlayable() const
{
    AnimationPlayableOutput* resolved = GetOutput();
    return !source.IsNull() && resolved != nullptr ? resolved->GetSourcePlayable() : nullptr;
}

namespace
{
// The animation playable an output plays, looked up through playables of other kinds.
AnimationPlayable* ResolvedAnimationSource(const AnimatorBoundOutput& entry)
{
    AnimationPlayableOutput* output = entry.source.IsNull() ? nullptr : entry.GetOutput();
    return output != nullptr ? dynamic_cast<AnimationPlayable*>(output->GetResolvedSource()) : nullptr;
}

// The animator's controller playable drops the bindings of its private tree itself; other
// animation playables are told one by one.
void DeallocateSubtree(Playable& playable)
{
    PlayableVisitScope scope(playable);
    if (!scope.Entered())
        return;
    if (AnimationPlayable* animation = dynamic_cast<AnimationPlayable*>(&playable))
        animation->DeallocateBindings();
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (Playable* source = playable.GetInput(i).source)
            DeallocateSubtree(*source);
}
} // namespace

int32_t Animator::NextBindingsVersion(int32_t version)
{
    const int32_t next = int32_t(uint32_t(version) + 1u);
    return next == 0 || next == 1 ? 2 : next;
}

AnimatorControllerPlayable* Animator::GetControllerPlayable() const
{
    return m_ControllerPlayableHandle.Resolve() == m_ControllerPlayable ? m_ControllerPlayable : nullptr;
}

AnimationPlayableOutput* Animator::GetOwnOutput() const
{
    return static_cast<AnimationPlayableOutput*>(m_GraphOutput.Resolve());
}

void Animator::SetGraphUpdateList()
{
    if (PlayableGraph* graph = m_Graph.Resolve())
        graph->SetUpdateList(m_UpdateMode == kUpdateAnimatePhysics ? 0 : 3);
}

void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    PlayableGraph* graph = m_Graph.Resolve();
    if (graph == nullptr)
        return;
    // The list of a playing graph is fixed: it moves while stopped.
    const bool playing = graph->IsPlaying();
    if (playing)
        graph->Stop();
    GetDirectorManager().ApplyPendingGraphChanges();
    graph->SetTimeUpdateMode(m_UpdateMode == kUpdateUnscaledTime ? kTimeUpdateUnscaledGameTime : kTimeUpdateGameTime);
    SetGraphUpdateList();
    if (playing)
        graph->Play();
}

void Animator::CreatePlayableGraph()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (!m_Graph.IsValid() && controller != nullptr)
    {
        const GameObject* gameObject = GetGameObjectPtr();
        const basic_string name = FormatString("%s.Animator", gameObject != nullptr ? gameObject->GetName() : "");
        PlayableGraph* graph = PlayableGraph::Create(name.c_str());
        m_Graph = graph->GetOrCreateNode();
        AnimationPlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>(kOutputName);
        m_GraphOutput = output->GetOrCreateNode();
        output->SetTarget(this);
        if (AnimatorControllerPlayable* playable = GetControllerPlayable())
            output->SetSourcePlayable(playable);
        graph->SetTimeUpdateMode(m_UpdateMode == kUpdateUnscaledTime ? kTimeUpdateUnscaledGameTime : kTimeUpdateGameTime);
        SetGraphUpdateList();
    }
    // Controller playables of other graphs bound here build their controller data now.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable->GetAnimatorController() != controller && !playable->IsValid())
            playable->RebuildGraph();
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller == nullptr)
        return;
    if (m_Graph.IsNull() || !m_Graph.IsValid())
        CreatePlayableGraph();
    PlayableGraph* graph = m_Graph.Resolve();
    if (graph == nullptr)
        return;
    if (GetControllerPlayable() == nullptr)
    {
        AnimatorControllerPlayable* playable = graph->CreatePlayable<AnimatorControllerPlayable>();
        m_ControllerPlayable = playable;
        m_ControllerPlayableHandle = playable->GetOrCreateNode();
        playable->SetAnimatorController(controller);
        if (AnimationPlayableOutput* output = GetOwnOutput())
            output->SetSourcePlayable(playable);
        // A behaviour's Awake may have destroyed the controller meanwhile.
        if (RuntimeAnimatorController* live = GetRuntimeAnimatorController())
            live->GetUsers().AddNode(m_UserNode);
    }
    if (IsAddedToManager() && IsWorldPlaying())
        graph->Play();
}

void Animator::DestroyControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    if (m_Graph.IsValid())
    {
        if (GetControllerPlayable() != nullptr)
            PlayableGraph::DestroyPlayable(m_ControllerPlayableHandle);
        if (AnimationPlayableOutput* output = GetOwnOutput())
            output->SetSourcePlayable(nullptr);
    }
    m_ControllerPlayable = nullptr;
    m_ControllerPlayableHandle = NullDirectorHandle<Playable>();
    m_UserNode.Clear();
    m_ControllerUsers.Clear();
    if (GetRuntimeAnimatorController() == nullptr)
        DestroyPlayableGraph();
}

void Animator::DestroyPlayableGraph()
{
    if (m_Graph.IsValid())
        PlayableGraph::Destroy(m_Graph);
    m_Graph = NullDirectorHandle<PlayableGraph>();
    m_GraphOutput = NullDirectorHandle<PlayableOutput>();
}

void Animator::ReleaseControllerPlayable()
{
    ClearRuntimeState();
    DestroyControllerPlayable();
    // Animators rebind on the changed controller.
    InitializeGraph();
}

void Animator::BindOutput(AnimationPlayableOutput& output)
{
    for (const AnimatorBoundOutput& entry : m_BoundPlayables)
        if (entry.GetOutput() == &output)
            return;
    const AnimatorBoundOutput entry = AnimatorBoundOutput::FromOutput(output);
    if (entry.source.IsNull())
    {
        m_BoundPlayables.push_back(entry);
        return;
    }
    if (m_ControllerPlayable != nullptr && entry.source == m_ControllerPlayableHandle)
        m_BoundPlayables.insert(m_BoundPlayables.begin(), entry);
    else
        m_BoundPlayables.push_back(entry);
    ClearBindings();
    ApplyCulling();
    CollectControllerPlayables();
}

void Animator::UnbindOutput(AnimationPlayableOutput& output)
{
    for (size_t i = 0; i < m_BoundPlayables.size(); ++i)
    {
        if (m_BoundPlayables[i].GetOutput() != &output)
            continue;
        const AnimatorBoundOutput entry = m_BoundPlayables[i];
        m_BoundPlayables.erase(m_BoundPlayables.begin() + i);
        if (m_ControllerPlayable != nullptr && entry.source == m_ControllerPlayableHandle)
        {
            m_ControllerPlayable = nullptr;
            m_ControllerPlayableHandle = NullDirectorHandle<Playable>();
            m_UserNode.Clear();
        }
        CollectControllerPlayables();
        return;
    }
}

void Animator::OnOutputSourceChanged(AnimationPlayableOutput& output, int32_t)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (output.GetSourcePlayable() == nullptr || gameObject == nullptr || !gameObject->IsActive())
        return;
    AnimationPlayable* resolved = dynamic_cast<AnimationPlayable*>(output.GetResolvedSource());
    if (resolved == nullptr)
        return;
    if (resolved->HasTopologyChanged() && m_Initialized != 0)
    {
        WriteDefaultValues();
        ClearBindings();
        BuildBindings();
        BindPlayables();
    }
    CollectControllerPlayables();
}

void Animator::CollectControllerPlayables()
{
    m_ControllerPlayables.clear();
    dynamic_array<AnimatorControllerPlayable*> found(MemLabelIdentifier::TempAlloc);
    for (const AnimatorBoundOutput& entry : m_BoundPlayables)
        if (AnimationPlayable* source = ResolvedAnimationSource(entry))
            source->CollectAnimatorControllerPlayables(found);
    // Each once, in the order they are met.
    for (AnimatorControllerPlayable* playable : found)
        if (std::find(m_ControllerPlayables.begin(), m_ControllerPlayables.end(), playable) == m_ControllerPlayables.end())
            m_ControllerPlayables.push_back(playable);
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        m_MaxControllerState = std::max(m_MaxControllerState, playable->GetLayerCount());
        playable->SetBehaviourAnimator(GetInstanceID());
    }
}

void Animator::CollectLiveOutputs(dynamic_array<AnimationPlayableOutput*>& outputs) const
{
    for (const AnimatorBoundOutput& entry : m_BoundPlayables)
        if (AnimationPlayableOutput* output = entry.GetOutput())
            outputs.push_back(output);
}

void Animator::ReleaseBindingsData()
{
    SyncJobFence();
    ReleaseEvaluationRecords();
    DestroyGenericBindings(m_GenericBindings, m_Allocator);
    m_GenericBindings = nullptr;
    DestroyAvatarBoundTransforms(m_AvatarTransforms, m_Allocator);
    m_AvatarTransforms = nullptr;
    DestroyAnimationSetBindings(m_OwnedBindingSet, m_Allocator);
    m_OwnedBindingSet = nullptr;
    m_BindingSet = nullptr;
}

void Animator::ClearBindings()
{
    m_Initialized = 0;
    m_ClipsInUse.clear();
    ReleaseBindingsData();
    if (AnimatorControllerPlayable* playable = GetControllerPlayable())
        DeallocateSubtree(*playable);
    m_ClipUsers.Clear();
}

void Animator::CollectClipsAndLinkUsers()
{
    m_ClipsInUse.clear();
    m_ClipUsers.Clear();
    for (const AnimatorBoundOutput& entry : m_BoundPlayables)
        if (AnimationPlayable* source = dynamic_cast<AnimationPlayable*>(entry.GetSourcePlayable()))
            source->CollectAnimationClips(m_ClipsInUse);
    std::sort(m_ClipsInUse.begin(), m_ClipsInUse.end());
    m_ClipsInUse.erase(std::unique(m_ClipsInUse.begin(), m_ClipsInUse.end()), m_ClipsInUse.end());
    m_ClipsInUse.erase(std::remove(m_ClipsInUse.begin(), m_ClipsInUse.end(), nullptr), m_ClipsInUse.end());
    for (AnimationClip* clip : m_ClipsInUse)
        clip->AddUser(m_ClipUsers);
    // Relinked from scratch so that a rebind never links a controller twice.
    m_ControllerUsers.Clear();
    for (const AnimatorBoundOutput& entry : m_BoundPlayables)
        if (AnimationPlayable* source = dynamic_cast<AnimationPlayable*>(entry.GetSourcePlayable()))
            source->RegisterUsers(m_ControllerUsers);
    RefreshHasEvents();
}

void Animator::RefreshHasEvents()
{
    m_HasEvents = 0;
    for (AnimationClip* clip : m_ClipsInUse)
        if (!clip->GetEvents().empty())
            m_HasEvents = 1;
}

void Animator::BuildBindings()
{
    CollectClipsAndLinkUsers();
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    ReleaseBindingsData();
    // The stream handles' clip gives each handle a value slot; the animator's own set holds it.
    AnimationClip* generated = m_StreamHandles.GetGeneratedClip();
    if (controller != nullptr && m_BoundPlayables.size() == 1 && generated == nullptr)
    {
        m_BindingSet = controller->GetAnimationSetBindings();
    }
    else if (!m_ClipsInUse.empty() || generated != nullptr)
    {
        dynamic_array<AnimationClip*> clips(m_ClipsInUse);
        if (generated != nullptr)
            clips.push_back(generated);
        m_OwnedBindingSet = CreateAnimationSetBindings(clips, m_Allocator);
        m_BindingSet = m_OwnedBindingSet;
    }
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (m_BindingSet == nullptr || root == nullptr)
        return;
    if (m_HasTransformHierarchy == 0)
    {
        // The skeleton pose carries the transforms; only the root's children are written.
        if (m_AvatarConstant == nullptr || (m_AvatarTransforms = BindExposedTransforms(*root, *m_AvatarConstant, m_Allocator)) == nullptr)
            return;
        m_GenericBindings = BuildGenericBindingsForOptimizedHierarchy(*m_BindingSet, *root, *m_AvatarConstant, *m_AvatarTransforms,
            m_AllowConstantClipSamplingOptimization != 0, m_Allocator);
    }
    else
    {
        m_GenericBindings = BuildGenericBindingsForHierarchy(*m_BindingSet, *root, m_AvatarConstant, m_AllowConstantClipSamplingOptimization != 0, m_Allocator);
        // The human pose reaches the bones through the avatar skeleton's nodes.
        if (HasHumanAvatar())
            m_AvatarTransforms = BindAvatarSkeletonTransforms(*root, *m_AvatarConstant, m_Allocator);
    }
    m_BindingsVersion = NextBindingsVersion(m_BindingsVersion);
    m_Initialized = m_AvatarDataSetInitialized && m_GenericBindings != nullptr ? 1 : 0;
    BuildEvaluationRecords();
}

void Animator::WriteDefaultValues()
{
    if (m_GenericBindings == nullptr || m_GenericBindings->avatarBindings == nullptr || m_GenericBindings->avatarBindings->values == nullptr)
        return;
    const AnimatorGenericBindings& bindings = *m_GenericBindings;
    const sorvel::ValueArray& values = *bindings.avatarBindings->values;
    WriteFloatBindings(bindings, values);
    WritePPtrBindings(bindings, values);
    WriteIntBindings(bindings, values);
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* own = m_ApplyRootMotion != 0 && gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    WriteGenericTransforms(bindings, values, own, 0);
}

void Animator::BindPlayables()
{
    m_HasStateMachineBehaviours = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable->HasStateMachineBehaviours())
            m_HasStateMachineBehaviours = 1;
}

void Animator::RebindOverrideClips()
{
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->RefreshClips();
    ClearBindings();
    BuildBindings();
    BindPlayables();
}

void Animator::ApplyCulling()
{
    if (!IsWorldPlaying())
        return;
    const bool paused = m_Visible == 0 && m_CullingMode == 2;
    for (const AnimatorBoundOutput& entry : m_BoundPlayables)
    {
        if (Playable* source = entry.GetSourcePlayable())
        {
            if (paused)
                source->Pause();
            else
                source->Play();
        }
    }
}
