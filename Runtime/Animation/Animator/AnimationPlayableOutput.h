// The graph output through which animation leaves a playable graph: it names the Animator it
// animates and a source playable. Every change of target, source or source port unbinds the
// output from its animator, makes the change, resolves the source again and binds once more, so
// the animator never holds an output whose source it has not seen. When the source is a playable
// of another kind, the animation playable behind it (through the input of the port the chain is
// entered by) is the resolved source the animator evaluates.
#pragma once
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Director/Core/PlayableOutput.h"

class Animator;

// The animator's per-frame hooks, registered by every animation output in its target's lists.
void AnimatorPrepareHook(const dynamic_array<PlayableOutput*>& outputs, int32_t list);
void AnimatorEvaluateHook(const dynamic_array<PlayableOutput*>& outputs, int32_t list);

class AnimationPlayableOutput : public PlayableOutput
{
public:
    explicit AnimationPlayableOutput(uint32_t nameHash);

    void OnDestroy() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsScriptClass(ScriptingClassPtr klass) const override;
    int32_t GetAcceptedPlayableKind() const override { return 0; }
    // {prepare, P} then {evaluate, E}: lists 0 and 1 for a target in update mode 1, else 3 and 4.
    void GetEvaluationCallbacks(dynamic_array<DirectorHookRequest>& requests) const override;
    bool SetSourcePlayable(Playable* playable) override;
    void SetSourceOutputPort(int32_t port) override;
    void OnSourceChanged() override;

    // The animator going away tells its outputs; only the target is cleared.
    void OnTargetDestroyed(::Animator& animator);
    // Null when the target is gone.
    ::Animator* GetTarget() const;
    void SetTarget(::Animator* animator);
    void Rebind();
    void ResolveSource();
    // Null when nothing resolves or the resolved playable is gone.
    Playable* GetResolvedSource() const { return m_ResolvedSource.Resolve(); }

private:
    PPtr<::Animator> m_TargetAnimator;
    HPlayable m_ResolvedSource;
};
