// Plays one AnimationClip as an animation playable: its playback settings, the local time before
// the last change, and the two passes. The clip is sampled through its row of the animator's
// clip bindings; without a row (or without a sampled form) both passes take their without-clip
// form: with write-defaults nothing is written, without it the values of the layers below are
// kept.
#pragma once
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace sorvel
{
struct ClipMemory;
struct ClipMuscleConstant;
struct ClipMuscleInput;
struct ClipOutput;
struct ClipValueBindings;
struct RootMotionDelta;
struct RootMotionRecord;
struct SkeletonPose;
struct StateMachineMemory;
struct ValueArray;
}

class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable();

    // Scripts see the module's typed playable for it.
    ScriptingClassPtr GetScriptClass() const override;

    void SetTime(double time) override;
    void AdvanceTime(double dt) override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    // The clip's event window of this frame: through the loop point when the clip wrapped, cut at
    // the end of the transition that took its weight away.
    void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    void SetEventWeight(float weight) override;

    // A different clip marks the playable for reallocation.
    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const { return m_AnimationClip; }
    float GetPreviousTime() const { return m_PreviousTime; }
    void SetPreviousTime(float time) { m_PreviousTime = time; }
    float GetLastEventWeight() const { return m_LastEventWeight; }

    // Times normalised by the clip's length (0 for a clip without length) with this playable's
    // speed, mirror and cycle offset; the loops are added to the motion when it is baked into
    // the root transform.
    sorvel::ClipMuscleInput PrepareClipMuscleInput(const AnimationPlayableEvaluationInput& input) const;

    // Set by the blend tree that drives the clip.
    float m_Speed;
    bool m_Mirror;
    float m_CycleOffset;
    bool m_WriteDefaults;
    bool m_ApplyFootIK;
    bool m_ApplyPlayableIK;
    // Previous and current normalized time a blend tree gives for the event window; -1: none.
    float m_EventTimeOverride[2];
    // The memory of the state machine whose state plays the clip; null outside a controller.
    const sorvel::StateMachineMemory* m_OwnerStateMemory;
    AnimatorStateInfo m_StateInfo;

private:
    // A humanoid evaluation's pose: the clip's sample as a human pose (its muscles, goals and root
    // under the clip's motion), copied into the second pose; reset without a clip.
    void EvaluateHumanPose(const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);
    void ProcessRootMotionWithoutClip(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        sorvel::AnimationNodeState& state);
    // An additive clip's root values relative to its reference, a loop-blended clip's closed over
    // the loop.
    void ApplyRootDeltas(const AnimationPlayableEvaluationConstant& constant, bool additive, bool loopBlend, sorvel::AnimationNodeState& state) const;
    // Additive values relative to the clip's reference, loop-blended ones closed over the loop;
    // a generic avatar's root motion bone moved into the space of the clip's root.
    void ApplyValueDeltas(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        sorvel::AnimationNodeState& state);
    // The root pass's floats, as additive and loop-blended clips correct them.
    void ApplyFloatDeltas(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        sorvel::AnimationNodeState& state);
    // The clip's start, stop and reference values, made on first use; false when they cannot be.
    bool PrepareDeltaValues(const AnimationPlayableEvaluationConstant& constant);
    // The clip's motion from its start written into the root position and rotation values.
    void BakeRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        sorvel::AnimationNodeState& state) const;
    // With a target to match: the clip's root at the target's time, relative to its current root,
    // as the motion's target transform.
    void EvaluateTarget(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        sorvel::AnimationNodeState& state);
    // Whether the root motion bone's chain can be rebuilt from the animator's node table.
    bool CanTransferGenericRootMotion(const AnimationPlayableEvaluationConstant& constant) const;
    // Samples the clip at a normalised time; returns the wrapped normalised time.
    float SampleClip(float normalizedTime, bool reverse, sorvel::ClipMemory& memory, sorvel::ClipOutput& output) const;
    // The clip's motion between the previous and the current sample (the current one twice
    // without previous values, then only m_ClipMotion is filled) and its gravity weight.
    void ComputeRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        const sorvel::ClipMuscleInput& muscleInput, bool keepsPreviousValues, sorvel::AnimationNodeState& state);

    // From the block allocator; null while unbound.
    const sorvel::ClipMuscleConstant* m_ClipConstant;
    const sorvel::ClipValueBindings* m_ClipBindings;
    sorvel::ClipMemory* m_ClipMemory;
    // Samples the target's time without disturbing the current sample's cursor.
    sorvel::ClipMemory* m_TargetClipMemory;
    sorvel::ClipOutput* m_ClipOutput;
    sorvel::ClipOutput* m_PreviousClipOutput;
    sorvel::RootMotionRecord* m_ClipMotion;
    // Local and global pose of the avatar's root motion skeleton; null without a root motion bone.
    sorvel::SkeletonPose* m_RootMotionBonePoses[2];
    // The clip's start, stop and reference values, made at the first additive or loop-blended pass.
    sorvel::ValueArray* m_DeltaValues[3];
    uint32_t m_SampledCount;
    int32_t m_IntegerStride;

    float m_WrappedNormalizedTime;
    bool m_RootMotionProcessed;
    float m_PreviousTime;
    float m_LastEventWeight;
    PPtr<AnimationClip> m_AnimationClip;
    bool m_HasHumanCurves;
    bool m_HasRootMotionCurves;
    bool m_AnimatesRootTransform;
};
