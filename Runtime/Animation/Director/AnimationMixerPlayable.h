// Sums the results of its inputs by their weights; what the weights leave uncovered is filled
// from the default values (not for an additive evaluation). One input at weight exactly 1 is
// evaluated straight into the caller's output.
#pragma once
#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable();
    ~AnimationMixerPlayable() override;

    // Scripts see the module's typed playable for it.
    ScriptingClassPtr GetScriptClass() const override;

    bool ConnectInput(Playable* source, int32_t index, int32_t sourcePort) override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;

    // The scratch state each input is evaluated into before it is blended (null until allocated).
    sorvel::AnimationNodeState* GetScratchState() const { return m_ScratchState; }

    // The four steps a pass supplies to MixInputs.
    struct PassSteps;

protected:
    friend struct MixerSteps;
    void MixInputs(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output, const PassSteps& steps);

    sorvel::ValueArrayWeight* m_WeightAccumulator;
    sorvel::ValueArrayMask* m_SavedFloatMask;
    sorvel::AnimationNodeState* m_ScratchState;
    dynamic_array<float> m_ActiveWeights;
    dynamic_array<AnimationPlayable*> m_ActiveInputs;
};
