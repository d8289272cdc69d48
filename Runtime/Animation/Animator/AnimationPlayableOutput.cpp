#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"

AnimationPlayableOutput::AnimationPlayableOutput(uint32_t nameHash)
    : PlayableOutput(nameHash)
    , m_ResolvedSource(NullDirectorHandle<Playable>())
{
}

void AnimationPlayableOutput::OnDestroy()
{
    if (Animator* target = GetTarget())
        target->UnbindOutput(*this);
}

ScriptingClassPtr AnimationPlayableOutput::GetScriptClass() const
{
    return GetAnimationScriptingClasses().animationPlayableOutput;
}

bool AnimationPlayableOutput::IsScriptClass(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetScriptClass()) || PlayableOutput::IsScriptClass(klass);
}

void AnimationPlayableOutput::GetEvaluationCallbacks(dynamic_array<DirectorHookRequest>& requests) const
{
    // Damaged data may carry another mode: the normal lists then.
    const Animator* target = GetTarget();
    const bool physics = target != nullptr && target->GetUpdateMode() == Animator::kUpdateAnimatePhysics;
    requests.push_back(DirectorHookRequest{&AnimatorPrepareHook, physics ? 0 : 3});
    requests.push_back(DirectorHookRequest{&AnimatorEvaluateHook, physics ? 1 : 4});
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (Animator* target = GetTarget())
        target->UnbindOutput(*this);
    const bool result = PlayableOutput::SetSourcePlayable(playable);
    Rebind();
    return result;
}

void AnimationPlayableOutput::SetSourceOutputPort(int32_t port)
{
    if (Animator* target = GetTarget())
        target->UnbindOutput(*this);
    PlayableOutput::SetSourceOutputPort(port);
    Rebind();
}

void AnimationPlayableOutput::OnSourceChanged()
{
    ResolveSource();
    if (Animator* target = GetTarget())
        target->OnOutputSourceChanged(*this, GetSourceOutputPort());
}

void AnimationPlayableOutput::OnTargetDestroyed(Animator& animator)
{
    if (m_TargetAnimator.GetInstanceID() == animator.GetInstanceID())
        SetTarget(nullptr);
}

Animator* AnimationPlayableOutput::GetTarget() const
{
    return m_TargetAnimator;
}

void AnimationPlayableOutput::SetTarget(Animator* animator)
{
    if (Animator* target = GetTarget())
        target->UnbindOutput(*this);
    m_TargetAnimator = animator;
    Rebind();
}

void AnimationPlayableOutput::Rebind()
{
    ResolveSource();
    if (Animator* target = GetTarget())
        target->BindOutput(*this);
}

void AnimationPlayableOutput::ResolveSource()
{
    Playable* playable = GetSourcePlayable();
    if (playable == nullptr || playable->GetOutputKind() == 0)
    {
        m_ResolvedSource = playable != nullptr ? playable->GetOrCreateNode() : NullDirectorHandle<Playable>();
        return;
    }
    // Playables of other kinds are looked through by the input of the port they are entered by.
    // A chain cannot be longer than the graph has playables; the bound stops a cycle.
    int32_t port = GetSourceOutputPort() < 0 ? 0 : GetSourceOutputPort();
    Playable* result = nullptr;
    for (int32_t steps = playable->GetGraph() != nullptr ? playable->GetGraph()->GetPlayableCount() : 1; steps >= 0; --steps)
    {
        if (port >= playable->GetInputCount())
            break;
        const PlayableInput& input = playable->GetInput(port);
        if (input.source == nullptr || input.source->GetOutputKind() == 0)
        {
            result = input.source;
            break;
        }
        port = input.sourceOutputPort < 0 ? 0 : input.sourceOutputPort;
        playable = input.source;
    }
    m_ResolvedSource = result != nullptr ? result->GetOrCreateNode() : NullDirectorHandle<Playable>();
}
