// Applies its inputs as layers in index order, each over what the layers below produced: an
// override layer moves towards its own values by its input weight, an additive layer adds its
// values scaled by it. A layer's skeleton mask limits the transforms (and integers) it may
// touch, its body mask the humanoid parts. The five layer-blend steps are shared with the
// animator, which blends the results of several outputs with them.
#pragma once
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"

struct LayerMixerLayer
{
    // A copy owned by the record (label "Animation"), or null.
    sorvel::SkeletonMask* skeletonMask;
    sorvel::HumanPoseMask bodyMask;
    // Decides only whether the layer's events are collected.
    float weight;
    bool additive;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;

    // Scripts see the module's typed playable for it.
    ScriptingClassPtr GetScriptClass() const override;

    void SetInputCount(int32_t count) override;
    void SetInputWeight(int32_t index, float weight) override;
    void Destroy() override;
    bool ConnectInput(Playable* source, int32_t index, int32_t sourcePort) override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    // Layers of record weight 0 contribute no events, whatever their input weight.
    void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;

    // Null (logged once per playable) for an index outside the layers: a script may have changed
    // the input count under a caller that walks its own layer list.
    LayerMixerLayer* GetLayer(int32_t index);
    const LayerMixerLayer* GetLayer(int32_t index) const;
    int32_t GetLayerCount() const { return int32_t(m_Layers.size()); }

    // Layer records follow the input count; a change marks the playable for reallocation.
    void UpdateLayerCount();
    // The setters ignore an index outside the layers.
    void SetLayerWeight(int32_t index, float weight);
    void SetLayerAdditive(int32_t index, bool additive);
    void SetLayerMask(int32_t index, const sorvel::HumanPoseMask& bodyMask, const sorvel::SkeletonMask* skeletonMask);
    // 0 for an index outside the layers (logged once).
    float GetLayerWeight(int32_t index) const;

    // Evaluation data, for the tests and the controller's pose capture (null until allocated).
    sorvel::AnimationNodeState* GetLayerState(int32_t index) const;
    const sorvel::ValueArrayMask* GetLayerValueMask(int32_t index) const;
    bool GetLayerAffectsRoot(int32_t index) const;

private:
    void ReleaseLayerStates();
    void MixLayers(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output, bool rootMotionPass);
    AnimationPlayableEvaluationInput MakeLayerInput(const AnimationPlayableEvaluationInput& input, int32_t layer, const sorvel::ValueArray* base) const;
    void ReportLayerIndex(int32_t index) const;

    dynamic_array<sorvel::AnimationNodeState*> m_LayerStates;
    dynamic_array<sorvel::ValueArrayMask*> m_LayerValueMasks;
    dynamic_array<uint8_t> m_LayerAffectsRoot;
    sorvel::ValueArray* m_LayerBaseValues;
    dynamic_array<LayerMixerLayer> m_Layers;
    mutable bool m_ReportedLayerIndex;
};

// The shared layer-blend steps: the layer's result (layerOutput, evaluated with layerInput) over
// the output being built, with weight w. "Below" is the input's default values override, else the
// constant's default values.
void BlendLayerValues(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, float w);
void BlendLayerFloatValues(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, float w);
// Baked root motion reaches the root values only from a layer that affects the root (and, for a
// humanoid, whose body mask has the root bit).
void BlendLayerRootValues(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, bool affectsRoot, float w);
// Root motion of a non-additive layer that affects the root; a weight of 1 or more copies it.
void BlendLayerRootMotion(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, bool affectsRoot, float w);
// The layer's human poses over the output's, added or overriding, under the input's body mask
// less the fingers of a hand the avatar does not have; the second pose only with the root bit.
void BlendLayerHumanPoses(AnimationPlayableEvaluationOutput& output, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& layerInput, const AnimationPlayableEvaluationOutput& layerOutput, float w);
