// Replays a captured pose: the frozen blend of an interrupted transition, or the last pose of a
// state that has no weighted motion and does not write defaults. The pose is captured from the
// node state the controller hands CapturePoses while a capture is requested.
#pragma once
#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationPosePlayable : public AnimationPlayable
{
public:
    AnimationPosePlayable();
    ~AnimationPosePlayable() override;

    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    // Without a node state nothing is copied and the request stays pending.
    void CapturePoses(const AnimationPlayableEvaluationConstant& constant, sorvel::AnimationNodeState* state) override;
    ScriptingClassPtr GetScriptClass() const override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;

    const sorvel::AnimationNodeState* GetPoseState() const { return m_PoseState; }

    bool m_CaptureRequested;
    bool m_FootIK;

private:
    sorvel::AnimationNodeState* m_PoseState;
};
