// The animator's two evaluation passes over every animation output bound to it: the root-motion
// pass (root transform values, gravity weight and root motion only), then the animation pass
// (every other value and the human poses). One output at full weight is evaluated straight into
// the animator's node state; otherwise each output is evaluated into a scratch state and blended
// in by its weight, later outputs falling back to what the earlier ones produced.
//
// Runs where the animator's update runs it; touches only the animator's records and its
// playables' evaluation data. The scratch state is kept between frames, so a steady frame
// allocates nothing.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Director/Core/DirectorHandles.h"

class PlayableOutput;

// One output evaluated for an animator, in binding order.
struct AnimatorEvaluationOutput
{
    float weight;
    HPlayableOutput output;
};

// What the passes read and write: owned by the animator, built with its bindings.
struct AnimatorEvaluationRecords
{
    AnimationPlayableEvaluationConstant constant;
    AnimationPlayableEvaluationInput input;
    AnimationPlayableEvaluationOutput output;
    // Blending target of the outputs; created at the first blend and reused.
    sorvel::AnimationNodeState* scratch = nullptr;
    sorvel::AvatarInput* avatarInput = nullptr;
};

void ReleaseAnimatorEvaluationRecords(AnimatorEvaluationRecords& records, RuntimeBaseAllocator& allocator);

// The steps a pass plugs into EvaluateAnimatorOutputs.
class AnimatorEvaluationPass
{
public:
    virtual ~AnimatorEvaluationPass() = default;
    virtual void Source(AnimationPlayable& source, const AnimationPlayableEvaluationConstant& constant) = 0;
    virtual void Before(AnimationPlayableEvaluationOutput& target, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input) = 0;
    virtual void Process(AnimationPlayable& source, const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& target) = 0;
    virtual void Blend(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, const AnimationPlayableEvaluationOutput& scratch, float weight) = 0;
    virtual void After(AnimationPlayableEvaluationOutput& target, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input) = 0;
};

// Skips outputs whose handle went stale or that have no animation source; reallocates a source
// tree whose flags ask for it.
void EvaluateAnimatorOutputs(const dynamic_array<AnimatorEvaluationOutput>& outputs, AnimatorEvaluationRecords& records, AnimatorEvaluationPass& pass,
    RuntimeBaseAllocator& allocator);

// The pass's mask: only the root transform (and the gravity weight) in the root pass, everything
// else in the animation pass.
void PrepareEvaluationInput(const AnimationPlayableEvaluationConstant& constant, AnimationPlayableEvaluationInput& input,
    sorvel::AvatarInput* avatarInput, bool computeRootMotion, bool rootPass);

void EvaluateRootMotionPass(const dynamic_array<AnimatorEvaluationOutput>& outputs, AnimatorEvaluationRecords& records, bool computeRootMotion,
    RuntimeBaseAllocator& allocator);
void EvaluateAnimationPass(const dynamic_array<AnimatorEvaluationOutput>& outputs, AnimatorEvaluationRecords& records, bool computeRootMotion,
    RuntimeBaseAllocator& allocator);
