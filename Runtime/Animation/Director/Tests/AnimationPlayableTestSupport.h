// Shared by the animation playable tests: a value layout with one float, one int, one position and
// one quaternion (the root transform is the position and the quaternion), its default values,
// the evaluation constant over it, a node state to evaluate into, and a source playable that
// writes constants.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

namespace playabletest
{
// Writes its constants in the animation pass (and the root values in the root pass when the root
// is bound), marking them written; counts its allocations.
class ConstantSource : public AnimationPlayable
{
public:
    ConstantSource(float f = 0.0f, int32_t i = 0, float x = 0.0f, sorvel::float4 q = sorvel::IdentityQuaternion()) : f(f), i(i), x(x), q(q) {}

    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput& output) override
    {
        sorvel::AnimationNodeState& state = *output.nodeState;
        if (constant.rootBound)
            WriteTransform(state);
        sorvel::ResetAnimationNodeMotion(state);
        state.m_Motion->deltaPosition = sorvel::MakeFloat4(x, 0.0f, 0.0f, 0.0f);
        state.m_HasRootMotion = 1;
    }
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput& output) override
    {
        sorvel::AnimationNodeState& state = *output.nodeState;
        state.m_Values->m_FloatValues[0] = f;
        state.m_ValuesMask->m_FloatValues[0] = true;
        state.m_Values->m_IntValues[0] = i;
        state.m_ValuesMask->m_IntValues[0] = true;
        WriteTransform(state);
    }
    void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>&, float weight) override { eventWeights.push_back(weight); }
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override
    {
        ++allocations;
        AnimationPlayable::AllocateBindings(constant);
    }

    float f;
    int32_t i;
    float x;
    sorvel::float4 q;
    int allocations = 0;
    std::vector<float> eventWeights;

private:
    void WriteTransform(sorvel::AnimationNodeState& state) const
    {
        state.m_Values->m_PositionValues[0] = sorvel::MakeFloat3(x, 0.0f, 0.0f);
        state.m_ValuesMask->m_PositionValues[0] = true;
        state.m_Values->m_QuaternionValues[0] = q;
        state.m_ValuesMask->m_QuaternionValues[0] = true;
    }
};

// Writes human poses in the animation pass: the first with muscles 0 and 1 = muscle, the root at
// (rootX, 0, 0) turned by rotation, both hands' first finger muscle = muscle; the second pose
// the same with ten times the muscle.
class HumanPoseSource : public AnimationPlayable
{
public:
    HumanPoseSource(float muscle, float rootX, sorvel::float4 rotation) : muscle(muscle), rootX(rootX), rotation(rotation) {}

    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput& output) override
    {
        sorvel::AnimationNodeState& state = *output.nodeState;
        sorvel::SetValueArrayMask(*state.m_ValuesMask, false);
        Write(*state.m_HumanPose, muscle);
        if (!state.m_HumanPoseBase.IsNull())
            Write(*state.m_HumanPoseBase, 10.0f * muscle);
        state.m_HumanPoseValid = 1;
    }

    float muscle;
    float rootX;
    sorvel::float4 rotation;

private:
    void Write(sorvel::HumanPose& pose, float value) const
    {
        pose = sorvel::HumanPose();
        pose.m_DoFArray[0] = value;
        pose.m_DoFArray[1] = value;
        pose.m_LeftHandPose.m_DoFArray[0] = value;
        pose.m_RightHandPose.m_DoFArray[0] = value;
        pose.m_RootX.t = sorvel::MakeFloat3(rootX, 0.0f, 0.0f);
        pose.m_RootX.q = rotation;
    }
};

// A quarter turn about y.
inline sorvel::float4 QuarterTurnY()
{
    const float h = std::sqrt(0.5f);
    return sorvel::MakeFloat4(0.0f, h, 0.0f, h);
}

// A playable of another kind (a script playable's place in a tree).
class OtherKindPlayable : public Playable
{
public:
    OtherKindPlayable() : Playable(1) {}
};

class PlayableFixture : public ::testing::Test
{
protected:
    PlayableFixture() : m_Allocator(MemLabelIdentifier::Animation)
    {
        m_Layout = sorvel::CreateValueArrayConstant(sorvel::kUnsetValueType, 4, m_Allocator);
        m_Layout->m_ValueArray[0] = sorvel::ValueConstant{101, sorvel::kFloatValueType, 0};
        m_Layout->m_ValueArray[1] = sorvel::ValueConstant{102, sorvel::kIntValueType, 0};
        m_Layout->m_ValueArray[2] = sorvel::ValueConstant{103, sorvel::kPositionValueType, 0};
        m_Layout->m_ValueArray[3] = sorvel::ValueConstant{103, sorvel::kQuaternionValueType, 0};
        m_Defaults = sorvel::CreateValueArray(*m_Layout, m_Allocator);
        m_Defaults->m_FloatValues[0] = 10.0f;
        m_Defaults->m_IntValues[0] = 7;
        m_Defaults->m_PositionValues[0] = sorvel::MakeFloat3(10.0f, 0.0f, 0.0f);
        constant.valuesConstant = m_Layout;
        constant.bindingValuesConstant = m_Layout;
        constant.defaultValues = m_Defaults;
        CreateEvaluationInputMasks(input, *m_Layout, m_Allocator);
        sorvel::SetValueArrayMask(*input.mask, true);
        m_State = sorvel::CreateAnimationNodeState(*m_Layout, false, 0, m_Allocator);
        output.nodeState = m_State;
        graph = PlayableGraph::Create("AnimationPlayables");
    }
    ~PlayableFixture() override
    {
        GetDirectorManager().DestroyAllGraphs();
        sorvel::DestroyAnimationNodeState(m_State, m_Allocator);
        DestroyEvaluationInputMasks(input, m_Allocator);
        sorvel::DestroyValueArray(m_Defaults, m_Allocator);
        sorvel::DestroyValueArrayConstant(m_Layout, m_Allocator);
    }

    sorvel::AnimationNodeState& State() { return *m_State; }
    float OutFloat() const { return m_State->m_Values->m_FloatValues[0]; }
    bool FloatWritten() const { return m_State->m_ValuesMask->m_FloatValues[0]; }

    sorvel::memory::HeapAllocator m_Allocator;
    sorvel::ValueArrayConstant* m_Layout;
    sorvel::ValueArray* m_Defaults;
    sorvel::AnimationNodeState* m_State;
    AnimationPlayableEvaluationConstant constant;
    AnimationPlayableEvaluationInput input;
    AnimationPlayableEvaluationOutput output;
    PlayableGraph* graph;
};
} // namespace playabletest
