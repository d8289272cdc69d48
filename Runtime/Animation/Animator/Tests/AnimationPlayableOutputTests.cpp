// The animation output: the source it resolves through playables of other kinds, the hooks it
// asks for without a target, and the kinds of source it accepts.
#include <gtest/gtest.h>
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

namespace
{
class AnimationOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        graph = PlayableGraph::Create("Outputs");
        output = graph->CreateOutput<AnimationPlayableOutput>("Out");
    }
    void TearDown() override { GetDirectorManager().DestroyAllGraphs(); }

    PlayableGraph* graph = nullptr;
    AnimationPlayableOutput* output = nullptr;
};

TEST_F(AnimationOutput, AScriptPlayableIsLookedThroughByTheInputOfItsPort)
{
    Playable* script = graph->CreatePlayable<Playable>(Playable::kAnyOutputKind);
    script->SetInputCount(2);
    script->SetOutputCount(2);
    AnimationMixerPlayable* first = graph->CreatePlayable<AnimationMixerPlayable>();
    AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    ASSERT_TRUE(Playable::Connect(first, 0, script, 0));
    ASSERT_TRUE(Playable::Connect(mixer, 0, script, 1));
    ASSERT_TRUE(output->SetSourcePlayable(script));
    output->SetSourceOutputPort(1);
    EXPECT_EQ(static_cast<Playable*>(mixer), output->GetResolvedSource());
    output->SetSourceOutputPort(-3);
    EXPECT_EQ(static_cast<Playable*>(first), output->GetResolvedSource()) << "a negative port counts as 0";
}

TEST_F(AnimationOutput, WithoutATargetTheHooksGoToListsThreeAndFour)
{
    dynamic_array<DirectorHookRequest> requests(MemLabelIdentifier::TempAlloc);
    output->GetEvaluationCallbacks(requests);
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(&AnimatorPrepareHook, requests[0].callback);
    EXPECT_EQ(3, requests[0].list);
    EXPECT_EQ(&AnimatorEvaluateHook, requests[1].callback);
    EXPECT_EQ(4, requests[1].list);
}

TEST_F(AnimationOutput, OnlyAnimationOrAnyKindSourcesAreAccepted)
{
    EXPECT_FALSE(output->SetSourcePlayable(graph->CreatePlayable<Playable>(2)));
    EXPECT_EQ(nullptr, output->GetSourcePlayable());
    Playable* any = graph->CreatePlayable<Playable>(Playable::kAnyOutputKind);
    EXPECT_TRUE(output->SetSourcePlayable(any));
    EXPECT_EQ(any, output->GetSourcePlayable());
}
} // namespace
