// The animator's evaluation passes over its outputs: in place at full weight, blended through a
// kept scratch state otherwise, later outputs over earlier ones, stale outputs skipped, and the
// masks each pass asks for (AnimatorEvaluation{Passes,Input}).
#include <gtest/gtest.h>
#include "Runtime/Animation/Director/AnimatorEvaluationPasses.h"
#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Sorvel/Human.h"

using namespace playabletest;

namespace
{
// Writes only the int, so the float is left to what came before.
class EvaluationIntOnlySource : public AnimationPlayable
{
public:
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput& output) override
    {
        output.nodeState->m_Values->m_IntValues[0] = 3;
        output.nodeState->m_ValuesMask->m_IntValues[0] = true;
    }
};

class AnimatorEvaluationPasses : public PlayableFixture
{
protected:
    AnimatorEvaluationPasses() : outputs(MemLabelIdentifier::DynamicArray)
    {
        records.constant = constant;
        records.input = input;
        records.output = output;
    }
    ~AnimatorEvaluationPasses() override
    {
        ReleaseAnimatorEvaluationRecords(records, m_Allocator);
        // The fixture frees the masks it made.
        input = records.input;
    }

    void AddOutput(AnimationPlayable* source, float weight)
    {
        AnimationPlayableOutput* out = graph->CreateOutput<AnimationPlayableOutput>("Out");
        out->SetSourcePlayable(source);
        outputs.push_back(AnimatorEvaluationOutput{weight, out->GetOrCreateNode()});
    }

    AnimatorEvaluationRecords records;
    dynamic_array<AnimatorEvaluationOutput> outputs;
};

TEST_F(AnimatorEvaluationPasses, OneOutputBelowFullWeightIsBlendedThroughAReusedScratchState)
{
    m_Defaults->m_FloatValues[0] = 2.0f;
    AddOutput(graph->CreatePlayable<ConstantSource>(8.0f), 0.5f);
    EvaluateAnimationPass(outputs, records, false, m_Allocator);
    EXPECT_FLOAT_EQ(5.0f, OutFloat());
    EXPECT_TRUE(FloatWritten());
    const sorvel::AnimationNodeState* scratch = records.scratch;
    ASSERT_NE(nullptr, scratch);
    EvaluateAnimationPass(outputs, records, false, m_Allocator);
    EXPECT_EQ(scratch, records.scratch);
    EXPECT_FLOAT_EQ(5.0f, OutFloat());
}

TEST_F(AnimatorEvaluationPasses, OneOutputAtFullWeightWritesInPlace)
{
    AddOutput(graph->CreatePlayable<ConstantSource>(8.0f), 1.0f);
    EvaluateAnimationPass(outputs, records, false, m_Allocator);
    EXPECT_FLOAT_EQ(8.0f, OutFloat());
    EXPECT_EQ(nullptr, records.scratch);
}

TEST_F(AnimatorEvaluationPasses, ValuesALaterOutputLeavesComeFromTheEarlierOutputs)
{
    AddOutput(graph->CreatePlayable<ConstantSource>(8.0f, 5), 1.0f);
    AddOutput(graph->CreatePlayable<EvaluationIntOnlySource>(), 1.0f);
    EvaluateAnimationPass(outputs, records, false, m_Allocator);
    EXPECT_FLOAT_EQ(8.0f, OutFloat()); // not the default 10
    EXPECT_EQ(3, State().m_Values->m_IntValues[0]);
}

// Two humanoid outputs at 0.5 each: the first goes halfway from the reset pose, the second
// halfway from there.
TEST_F(AnimatorEvaluationPasses, HumanPosesOfSeveralOutputsBlendByOutputWeight)
{
    records.constant.isHuman = true;
    sorvel::AnimationNodeState* human = sorvel::CreateAnimationNodeState(*m_Layout, true, 0, m_Allocator);
    records.output.nodeState = human;
    AddOutput(graph->CreatePlayable<HumanPoseSource>(2.0f, 0.0f, sorvel::IdentityQuaternion()), 0.5f);
    AddOutput(graph->CreatePlayable<HumanPoseSource>(4.0f, 0.0f, sorvel::IdentityQuaternion()), 0.5f);
    EvaluateAnimationPass(outputs, records, false, m_Allocator);
    EXPECT_FLOAT_EQ(2.5f, human->m_HumanPose->m_DoFArray[0]);
    EXPECT_FLOAT_EQ(25.0f, human->m_HumanPoseBase->m_DoFArray[0]) << "the second pose";
    ReleaseAnimatorEvaluationRecords(records, m_Allocator);
    sorvel::DestroyAnimationNodeState(human, m_Allocator);
    records.output = output;
}

TEST_F(AnimatorEvaluationPasses, ADestroyedOutputIsSkippedAndTheMaskStaysCleared)
{
    AddOutput(graph->CreatePlayable<ConstantSource>(8.0f), 1.0f);
    graph->DestroyAllOutputs();
    ASSERT_FALSE(outputs[0].output.IsValid());
    State().m_ValuesMask->m_FloatValues[0] = true;
    EvaluateAnimationPass(outputs, records, false, m_Allocator);
    EXPECT_FALSE(FloatWritten());
    EXPECT_FLOAT_EQ(0.0f, OutFloat());
}

TEST_F(AnimatorEvaluationPasses, ARootPassWithoutGravityWeightOrBoundRootWritesOnlyTheMotion)
{
    AddOutput(graph->CreatePlayable<ConstantSource>(8.0f, 5, 4.0f), 1.0f);
    State().m_Values->m_FloatValues[0] = -1.0f;
    EvaluateRootMotionPass(outputs, records, true, m_Allocator);
    EXPECT_FLOAT_EQ(-1.0f, OutFloat());
    EXPECT_FALSE(FloatWritten());
    EXPECT_FALSE(State().m_ValuesMask->m_PositionValues[0]);
    EXPECT_FLOAT_EQ(4.0f, State().m_Motion->deltaPosition.x);
}

TEST_F(AnimatorEvaluationPasses, ABoundRootIsBlendedByTheOutputWeightInTheRootPass)
{
    records.constant.root = {0, 0, -1};
    records.constant.rootBound = true;
    AddOutput(graph->CreatePlayable<ConstantSource>(8.0f, 5, 4.0f), 0.5f);
    EvaluateRootMotionPass(outputs, records, true, m_Allocator);
    EXPECT_TRUE(State().m_ValuesMask->m_PositionValues[0]);
    EXPECT_FALSE(FloatWritten());
    EXPECT_FLOAT_EQ(7.0f, State().m_Values->m_PositionValues[0].x); // default 10 halfway to 4
    EXPECT_FLOAT_EQ(2.0f, State().m_Motion->deltaPosition.x);
}

TEST(AnimatorEvaluationInput, ThePassDecidesTheMask)
{
    struct Case
    {
        bool rootPass;
        int32_t gravity;
        bool floatWanted;
        bool rootWanted;
        bool rootPassValues;
    };
    const Case cases[] = {
        {true, -1, false, true, false},
        {true, 0, true, true, true},
        {false, -1, true, false, false},
        {false, 0, false, false, false},
    };
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    sorvel::ValueArrayConstant* layout = sorvel::CreateValueArrayConstant(sorvel::kUnsetValueType, 2, allocator);
    layout->m_ValueArray[0] = sorvel::ValueConstant{1, sorvel::kFloatValueType, 0};
    layout->m_ValueArray[1] = sorvel::ValueConstant{2, sorvel::kPositionValueType, 0};
    for (const Case& c : cases)
    {
        AnimationPlayableEvaluationConstant constant;
        constant.root = {0, -1, -1};
        constant.gravityWeightIndex = c.gravity;
        AnimationPlayableEvaluationInput input;
        CreateEvaluationInputMasks(input, *layout, allocator);
        PrepareEvaluationInput(constant, input, nullptr, true, c.rootPass);
        EXPECT_EQ(c.floatWanted, input.mask->m_FloatValues[0]) << c.rootPass << c.gravity;
        EXPECT_EQ(c.rootWanted, input.mask->m_PositionValues[0]) << c.rootPass << c.gravity;
        EXPECT_EQ(c.rootPassValues, input.rootPassValues) << c.rootPass << c.gravity;
        EXPECT_TRUE(input.computeRootMotion);
        ASSERT_NE(nullptr, input.humanPoseMask) << "the input keeps its own human mask";
        EXPECT_TRUE(sorvel::IsHumanPoseMaskFull(*input.humanPoseMask)) << "every part";
        DestroyEvaluationInputMasks(input, allocator);
    }
    sorvel::DestroyValueArrayConstant(layout, allocator);
}
} // namespace
