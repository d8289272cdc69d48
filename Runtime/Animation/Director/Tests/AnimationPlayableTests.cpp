#include <cmath>
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Allocator/MemoryManager.h"

using namespace playabletest;
using namespace sorvel;

namespace
{
class AnimationPlayableProtocol : public PlayableFixture
{
};

class MixerPlayable : public PlayableFixture
{
protected:
    AnimationMixerPlayable* MixerOf(std::initializer_list<std::pair<ConstantSource*, float>> inputs)
    {
        AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
        for (const auto& [source, weight] : inputs)
        {
            EXPECT_TRUE(Playable::Connect(source, 0, mixer, -1));
            mixer->SetInputWeight(mixer->GetInputCount() - 1, weight);
        }
        ReallocateAnimationPlayables(*mixer, constant);
        return mixer;
    }
};

TEST_F(AnimationPlayableProtocol, InputsResolveThroughPlayablesOfOtherKinds)
{
    AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    OtherKindPlayable* script = graph->CreatePlayable<OtherKindPlayable>();
    script->SetOutputCount(2);
    ConstantSource* a = graph->CreatePlayable<ConstantSource>();
    ConstantSource* b = graph->CreatePlayable<ConstantSource>();
    ASSERT_TRUE(Playable::Connect(a, 0, script, -1));
    ASSERT_TRUE(Playable::Connect(b, 0, script, -1));
    ASSERT_TRUE(Playable::Connect(script, 1, mixer, -1));
    EXPECT_EQ(b, mixer->GetInputPlayable(0)) << "port 1 leads to the script playable's input 1";
    EXPECT_EQ(nullptr, mixer->GetInputPlayable(1)) << "no such input";

    Playable::DisconnectInputFully(script, 1);
    script->SetInputCount(1);
    EXPECT_EQ(nullptr, mixer->GetInputPlayable(0)) << "a port beyond the script playable's inputs resolves to none";
}

TEST_F(AnimationPlayableProtocol, OnlyThePlayableMarkedForAllocationIsReallocated)
{
    AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    ConstantSource* a = graph->CreatePlayable<ConstantSource>();
    ConstantSource* b = graph->CreatePlayable<ConstantSource>();
    ASSERT_TRUE(Playable::Connect(a, 0, mixer, -1));
    ASSERT_TRUE(Playable::Connect(b, 0, mixer, -1));
    ReallocateAnimationPlayables(*mixer, constant);
    EXPECT_TRUE(mixer->GetBindingsAllocated());
    EXPECT_EQ(1, a->allocations);
    EXPECT_EQ(1, b->allocations);

    ReallocateAnimationPlayables(*mixer, constant);
    EXPECT_EQ(1, a->allocations) << "valid data is kept";

    b->SetNeedsAllocation();
    EXPECT_TRUE(mixer->GetSubtreeNeedsAllocation()) << "the animation root learns of it";
    ReallocateAnimationPlayables(*mixer, constant);
    EXPECT_EQ(1, a->allocations);
    EXPECT_EQ(2, b->allocations);
    EXPECT_FALSE(mixer->GetSubtreeNeedsAllocation());
    EXPECT_FALSE(b->GetNeedsAllocation());
}

TEST_F(AnimationPlayableProtocol, TopologyChangesAreUserConnectionsOnly)
{
    AnimationMixerPlayable* root = graph->CreatePlayable<AnimationMixerPlayable>();
    AnimationMixerPlayable* inner = graph->CreatePlayable<AnimationMixerPlayable>();
    ConstantSource* a = graph->CreatePlayable<ConstantSource>();
    EXPECT_FALSE(root->HasTopologyChanged()) << "a new playable starts unchanged";

    ASSERT_TRUE(AnimationPlayable::ConnectInternal(inner, root, 0, -1));
    ASSERT_TRUE(AnimationPlayable::ConnectInternal(a, inner, 0, -1));
    EXPECT_FALSE(root->HasTopologyChanged()) << "internal wiring is no user change";

    ConstantSource* b = graph->CreatePlayable<ConstantSource>();
    ASSERT_TRUE(Playable::Connect(b, 0, inner, -1));
    EXPECT_TRUE(root->HasTopologyChanged()) << "a connection anywhere below";
    root->CapturePoses(constant, nullptr);
    EXPECT_FALSE(root->HasTopologyChanged()) << "cleared by the capture walk";

    Playable::DisconnectInputFully(inner, 1);
    EXPECT_TRUE(b->GetTopologyChanged()) << "a disconnected output marks its playable";
}

TEST_F(AnimationPlayableProtocol, AnimationRoots)
{
    AnimationMixerPlayable* root = graph->CreatePlayable<AnimationMixerPlayable>();
    ConstantSource* a = graph->CreatePlayable<ConstantSource>();
    ASSERT_TRUE(Playable::Connect(a, 0, root, -1));
    EXPECT_EQ(root, AnimationPlayable::FindAnimationRoot(a));
    EXPECT_EQ(root, AnimationPlayable::FindAnimationRoot(root));

    OtherKindPlayable* script = graph->CreatePlayable<OtherKindPlayable>();
    ASSERT_TRUE(Playable::Connect(root, 0, script, -1));
    EXPECT_EQ(root, AnimationPlayable::FindAnimationRoot(a)) << "the climb stops below a playable of another kind";

    ConstantSource* shared = graph->CreatePlayable<ConstantSource>();
    shared->SetOutputCount(2);
    AnimationMixerPlayable* other = graph->CreatePlayable<AnimationMixerPlayable>();
    ASSERT_TRUE(Playable::Connect(shared, 0, root, -1));
    ASSERT_TRUE(Playable::Connect(shared, 1, other, -1));
    EXPECT_EQ(nullptr, AnimationPlayable::FindAnimationRoot(shared)) << "two outputs: no root";
    shared->SetNeedsAllocation();
    EXPECT_TRUE(shared->GetNeedsAllocation());
}

TEST_F(AnimationPlayableProtocol, EvaluationInputMasksStartClear)
{
    AnimationPlayableEvaluationInput fresh;
    CreateEvaluationInputMasks(fresh, *m_Layout, m_Allocator);
    ASSERT_NE(nullptr, fresh.mask);
    ASSERT_NE(nullptr, fresh.humanPoseMask);
    EXPECT_FALSE(fresh.mask->m_FloatValues[0]);
    EXPECT_EQ(0u, fresh.humanPoseMask->word0 | fresh.humanPoseMask->word1 | fresh.humanPoseMask->word2);
    DestroyEvaluationInputMasks(fresh, m_Allocator);
    EXPECT_EQ(nullptr, fresh.mask);
    EXPECT_EQ(nullptr, fresh.humanPoseMask);
}

TEST_F(MixerPlayable, InputsSumByWeightAndCompleteFromDefaults)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(1.0f, 3, 1.0f);
    ConstantSource* b = graph->CreatePlayable<ConstantSource>(2.0f, 4, 2.0f);
    AnimationMixerPlayable* mixer = MixerOf({{a, 0.3f}, {b, 0.2f}});
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_NEAR(0.3f * 1.0f + 0.2f * 2.0f + 0.5f * 10.0f, OutFloat(), 1e-5f);
    EXPECT_TRUE(FloatWritten());
    EXPECT_EQ(3, State().m_Values->m_IntValues[0]) << "integers take the heaviest input";
}

TEST_F(MixerPlayable, AWeightBelowOneBlendsThroughTheScratchState)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(1.0f);
    AnimationMixerPlayable* mixer = MixerOf({{a, 0.999f}});
    mixer->GetScratchState()->m_Values->m_FloatValues[0] = -500.0f;
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_NEAR(0.999f * 1.0f + 0.001f * 10.0f, OutFloat(), 1e-5f);
    EXPECT_EQ(1.0f, mixer->GetScratchState()->m_Values->m_FloatValues[0]) << "the input was evaluated into the scratch state";
}

TEST_F(MixerPlayable, AWeightOfOneEvaluatesStraightIntoTheOutput)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(1.0f);
    AnimationMixerPlayable* mixer = MixerOf({{a, 1.0f}});
    mixer->GetScratchState()->m_Values->m_FloatValues[0] = -500.0f;
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_EQ(1.0f, OutFloat());
    EXPECT_EQ(-500.0f, mixer->GetScratchState()->m_Values->m_FloatValues[0]) << "scratch untouched";
}

TEST_F(MixerPlayable, DelayedInputsAreSkipped)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(1.0f, 0, 5.0f);
    ConstantSource* b = graph->CreatePlayable<ConstantSource>(2.0f);
    AnimationMixerPlayable* mixer = MixerOf({{a, 0.5f}, {b, 0.5f}});
    b->SetDelay(0.25);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_NEAR(0.5f * 1.0f + 0.5f * 10.0f, OutFloat(), 1e-5f) << "the delayed input left out";

    a->SetDelay(0.25);
    constant.rootBound = true;
    constant.root = {0, 0, -1};
    input.computeRootMotion = true;
    SetValueArrayMask(*State().m_ValuesMask, true);
    State().m_Motion->deltaPosition = MakeFloat4(9.0f, 9.0f, 9.0f, 0.0f);
    mixer->ProcessRootMotion(constant, input, output);
    EXPECT_FALSE(State().m_ValuesMask->m_PositionValues[0]) << "the root-motion no-input step clears the root's entries";
    EXPECT_EQ(0.0f, State().m_Motion->deltaPosition.x) << "and resets the motion";
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_FALSE(FloatWritten());
    EXPECT_FALSE(State().m_ValuesMask->m_IntValues[0]);
    EXPECT_FALSE(State().m_ValuesMask->m_PositionValues[0]);
}

TEST_F(MixerPlayable, AdditiveInputsAreNotCompletedFromDefaults)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(4.0f);
    AnimationMixerPlayable* mixer = MixerOf({{a, 0.5f}});
    input.additive = true;
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_NEAR(2.0f, OutFloat(), 1e-6f);
}

TEST_F(MixerPlayable, BlendedRotationsAreNormalised)
{
    const float h = std::sqrt(0.5f);
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(0.0f, 0, 0.0f, MakeFloat4(0.0f, 0.0f, 0.0f, 1.0f));
    ConstantSource* b = graph->CreatePlayable<ConstantSource>(0.0f, 0, 0.0f, MakeFloat4(0.0f, h, 0.0f, h));
    AnimationMixerPlayable* mixer = MixerOf({{a, 0.5f}, {b, 0.5f}});
    mixer->ProcessAnimation(constant, input, output);
    const float4 q = State().m_Values->m_QuaternionValues[0];
    EXPECT_NEAR(1.0f, q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1e-5f);
    EXPECT_GT(q.y, 0.3f);
}

// Weights below a sum of 1 leave the missing share to the identity rotation; muscles and
// translations are weighted sums.
TEST_F(MixerPlayable, HumanPosesBlendByWeight)
{
    constant.isHuman = true;
    AnimationNodeState* human = CreateAnimationNodeState(*m_Layout, true, 0, m_Allocator);
    output.nodeState = human;
    struct Case
    {
        float wa, wb;
        float muscle, rootX;
        float identityShare, turnShare;
    };
    for (const Case c : {Case{0.25f, 0.75f, 1.75f, 2.5f, 0.25f, 0.75f}, Case{0.3f, 0.2f, 0.7f, 0.9f, 0.8f, 0.2f}})
    {
        HumanPoseSource* a = graph->CreatePlayable<HumanPoseSource>(1.0f, 1.0f, IdentityQuaternion());
        HumanPoseSource* b = graph->CreatePlayable<HumanPoseSource>(2.0f, 3.0f, QuarterTurnY());
        AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
        ASSERT_TRUE(Playable::Connect(a, 0, mixer, -1));
        ASSERT_TRUE(Playable::Connect(b, 0, mixer, -1));
        mixer->SetInputWeight(0, c.wa);
        mixer->SetInputWeight(1, c.wb);
        ReallocateAnimationPlayables(*mixer, constant);
        human->m_HumanPoseValid = 0;
        mixer->ProcessAnimation(constant, input, output);

        const HumanPose& pose = *human->m_HumanPose;
        EXPECT_FLOAT_EQ(c.muscle, pose.m_DoFArray[0]) << c.wa << "/" << c.wb;
        EXPECT_FLOAT_EQ(c.muscle, pose.m_RightHandPose.m_DoFArray[0]);
        EXPECT_FLOAT_EQ(10.0f * c.muscle, human->m_HumanPoseBase->m_DoFArray[0]) << "the second pose";
        EXPECT_FLOAT_EQ(c.rootX, pose.m_RootX.t.x);
        const float y = c.turnShare * QuarterTurnY().y;
        const float w = c.identityShare + c.turnShare * QuarterTurnY().w;
        const float length = std::sqrt(y * y + w * w);
        EXPECT_NEAR(y / length, pose.m_RootX.q.y, 1e-5f);
        EXPECT_NEAR(w / length, pose.m_RootX.q.w, 1e-5f);
        EXPECT_EQ(1u, human->m_HumanPoseValid);
    }
    GetDirectorManager().DestroyAllGraphs();
    DestroyAnimationNodeState(human, m_Allocator);
}

TEST_F(MixerPlayable, RootMotionIsAveragedByWeight)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(0.0f, 0, 2.0f);
    ConstantSource* b = graph->CreatePlayable<ConstantSource>(0.0f, 0, 4.0f);
    AnimationMixerPlayable* mixer = MixerOf({{a, 0.5f}, {b, 0.5f}});
    constant.rootBound = true;
    constant.root = {0, 0, -1};
    input.computeRootMotion = true;
    mixer->ProcessRootMotion(constant, input, output);
    EXPECT_NEAR(3.0f, State().m_Motion->deltaPosition.x, 1e-6f);
    EXPECT_NEAR(3.0f, State().m_Values->m_PositionValues[0].x, 1e-6f);
    EXPECT_EQ(1u, State().m_HasRootMotion);
    EXPECT_NEAR(1.0f, State().m_Motion->deltaRotation.w, 1e-6f);
}
} // namespace

namespace
{
class AnimationPlayableNoAlloc : public PlayableFixture
{
};

TEST_F(AnimationPlayableNoAlloc, ThousandEvaluationsOfThreeLayersOfMixersAskForNoMemory)
{
    AnimationLayerMixerPlayable* layers = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    for (int layer = 0; layer < 3; ++layer)
    {
        AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_TRUE(Playable::Connect(graph->CreatePlayable<ConstantSource>(float(layer + i), layer, float(i)), 0, mixer, -1));
            mixer->SetInputWeight(i, 0.5f);
        }
        ASSERT_TRUE(Playable::Connect(mixer, 0, layers, -1));
        layers->SetInputWeight(layer, layer == 0 ? 1.0f : 0.5f);
    }
    layers->SetLayerAdditive(2, true);
    constant.rootBound = true;
    constant.root = {0, 0, -1};
    input.computeRootMotion = true;
    ReallocateAnimationPlayables(*layers, constant);

    const uint64_t before = MemoryManager::GetThreadAllocationRequestCount();
    for (int frame = 0; frame < 1000; ++frame)
    {
        layers->ProcessRootMotion(constant, input, output);
        layers->ProcessAnimation(constant, input, output);
    }
    EXPECT_EQ(before, MemoryManager::GetThreadAllocationRequestCount());
    EXPECT_TRUE(FloatWritten());

    const uint64_t reallocating = MemoryManager::GetThreadAllocationRequestCount();
    layers->SetNeedsAllocation();
    ReallocateAnimationPlayables(*layers, constant);
    EXPECT_LT(reallocating, MemoryManager::GetThreadAllocationRequestCount()) << "the counter sees the playables' allocations";
}
} // namespace
