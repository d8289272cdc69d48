// One state of a controller layer as a mixer: its leading inputs carry the clips of the state's
// blend tree leaves, the last input a pose playable that stands in when the state has no
// weighted motion and does not write defaults. The state machine loads, weighs and times it.
#pragma once
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"

class AnimationClipPlayable;
class AnimationPosePlayable;

namespace sorvel
{
struct BlendTreeConstant;
struct BlendTreeOutput;
struct MotionSetTable;
struct StateConstant;
struct StateMachineMemory;
}

class AnimationBlendTreePlayable : public AnimationMixerPlayable
{
public:
    AnimationBlendTreePlayable();

    // Seen from scripts as a mixer.
    ScriptingClassPtr GetScriptClass() const override;

    // n clip playables on inputs 0 .. n-1, each at weight 0.
    void CreateClipInputs(PlayableGraph& graph, int32_t n);
    // Loads the state's leaf clips in node order; inputs past the leaves lose their clips.
    // Nothing happens without a tree or a state.
    void SetupMotions(const sorvel::BlendTreeConstant* tree, const sorvel::StateConstant* state, const sorvel::MotionSetTable* table);
    // Weights, speeds, mirror flags and cycle offsets of the leaves an evaluated tree weighted.
    void ApplyBlendTreeResult(const sorvel::BlendTreeOutput& result, bool stateMirror, float stateCycleOffset);
    // Times the weighted clips from the state's normalized times; true when any clip input
    // (weighted clip or not) has a weight above 0.
    bool SetLeafTimes(float duration, float speedModifier, bool timeParameterActive, float sampleTime, float stateTime, float previousStateTime);
    // On: the pose input at full weight, capturing the present pose.
    void SetExtraInputActive(bool on);

    int32_t GetClipInputCount() const { return GetInputCount() > 0 ? GetInputCount() - 1 : 0; }
    AnimationClipPlayable* GetClipPlayable(int32_t input) const;
    AnimationPosePlayable* GetExtraPosePlayable() const;
    uint32_t GetLeafCount() const { return m_LeafCount; }

    bool m_IKOnFeet;
    bool m_WriteDefaultValues;
    float m_StateSpeed;
    const sorvel::StateMachineMemory* m_OwnerStateMemory;

private:
    uint32_t m_LeafCount;
};
