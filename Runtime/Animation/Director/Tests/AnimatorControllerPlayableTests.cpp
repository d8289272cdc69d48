// The controller playable's private tree and its frame: records bound, tree built, state machines
// advanced and layer weights applied.
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/Tests/ControllerPlayableTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace controllertest;
using namespace sorvel;

namespace
{
constexpr float kControllerFrame = 1.0f / 30.0f;

// Base: A (a 1D tree of three clips) and B; Second: its own machine with a trigger transition;
// Synced: follows Base at weight 0.5.
std::string Layered(bool affectsTiming)
{
    return std::string(R"({"name": "Layered", "clips": ["A", "B", "C"],
    "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Blend", "type": "float"}],
    "layers": [
      {"name": "Base", "stateMachine": {"defaultState": "A", "states": [
        {"name": "A", "motion": {"blendTree": "1d", "parameter": "Blend", "children": [
            {"motion": "A", "threshold": 0}, {"motion": "B", "threshold": 1}, {"motion": "C", "threshold": 2}]},
         "transitions": [{"to": "B", "duration": 0.25, "fixedDuration": true, "conditions": [{"parameter": "Go", "mode": "if"}]}]},
        {"name": "B", "motion": "B"}]}},
      {"name": "Second", "weight": 0.0, "stateMachine": {"defaultState": "C", "states": [
        {"name": "C", "motion": "C", "transitions": [{"to": "D", "duration": 0.25, "fixedDuration": true,
            "conditions": [{"parameter": "Go", "mode": "if"}]}]},
        {"name": "D", "motion": "A"}]}},
      {"name": "Synced", "weight": 0.5, "syncedLayer": "Base", "syncedLayerAffectsTiming": )") +
        (affectsTiming ? "true" : "false") + R"(, "motions": {"A": "C", "B": "A"}}]})";
}

class ControllerPlayable : public ControllerFixture
{
};

TEST_F(ControllerPlayable, AControllerWithoutAConstantWarnsOncePerBindAndStaysInvalid)
{
    AnimatorController* broken = ProduceObject<AnimatorController>();
    m_Objects.push_back(broken);
    broken->SetName("Broken");
    LogCollector log(LogCollector::kQuietConsole);
    AnimatorControllerPlayable* playable = Play(broken);
    const std::string text = "The Animator Controller (Broken) you have used is not valid. Animations will not play";
    EXPECT_EQ(1, log.Count(text));
    EXPECT_FALSE(playable->IsValid());
    EXPECT_EQ(nullptr, playable->GetLayerMixer());
    playable->RebuildGraph();
    EXPECT_EQ(2, log.Count(text));
    playable->UpdateStateMachines(kControllerFrame);
    float value = 1.0f;
    EXPECT_EQ(kParameterControllerInvalid, playable->GetFloat(Hash("Go"), value));
}

TEST_F(ControllerPlayable, TheTreeMirrorsTheLayers)
{
    AnimatorController* controller = Compile(Layered(false), 3);
    ASSERT_NE(nullptr, controller);
    AnimatorControllerPlayable* playable = Play(controller);
    ASSERT_TRUE(playable->IsValid());
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_NE(nullptr, layers);
    EXPECT_EQ(layers, playable->GetInputPlayable(0));
    ASSERT_EQ(3, layers->GetInputCount());
    for (int32_t i = 0; i < 3; ++i)
    {
        AnimationStateMachineMixerPlayable* mixer = LayerMixer(*playable, i);
        ASSERT_NE(nullptr, mixer) << i;
        EXPECT_EQ(1.0f, mixer->GetInputWeight(0));
        EXPECT_EQ(0.0f, mixer->GetInputWeight(1));
        EXPECT_EQ(0.0f, mixer->GetInputWeight(2));
        EXPECT_NE(nullptr, mixer->GetPosePlayable());
        // The base machine's largest tree has three leaves; the second's one.
        const int32_t leaves = i == 1 ? 1 : 3;
        for (const bool current : {true, false})
        {
            AnimationBlendTreePlayable* tree = mixer->GetStateMixer(current);
            ASSERT_NE(nullptr, tree);
            EXPECT_EQ(leaves + 1, tree->GetInputCount()) << "layer " << i;
            EXPECT_NE(nullptr, tree->GetExtraPosePlayable());
        }
    }
    EXPECT_EQ(3u, LayerMixer(*playable, 0)->GetStateMixer(true)->GetLeafCount()) << "primed on the default state";
    EXPECT_EQ(controller->GetAnimationClips()[2].GetInstanceID(), LayerMixer(*playable, 2)->GetStateMixer(true)->GetClipPlayable(0)->GetClip()->GetInstanceID())
        << "the synchronized layer plays its own motion of the state";
}

// Seen from above, a controller playable stands for its controller and for itself alone.
TEST_F(ControllerPlayable, TheControllerIsItsAssetAndItsPrivateTreeStaysHidden)
{
    AnimatorController* controller = Compile(Layered(false), 3);
    ASSERT_NE(nullptr, controller);
    AnimatorControllerPlayable* playable = Play(controller);
    EXPECT_EQ(static_cast<Object*>(controller), playable->GetAsset());
    EXPECT_EQ(nullptr, playable->GetLayerMixer()->GetAsset()) << "the base answers none";
    AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    mixer->SetInputCount(2);
    ASSERT_TRUE(Playable::Connect(playable, 0, mixer, 1));
    dynamic_array<AnimatorControllerPlayable*> found(MemLabelIdentifier::TempAlloc);
    mixer->CollectAnimatorControllerPlayables(found);
    EXPECT_EQ((std::vector<AnimatorControllerPlayable*>{playable}), std::vector<AnimatorControllerPlayable*>(found.begin(), found.end()));
}

TEST_F(ControllerPlayable, LayerZeroIsAlwaysFullyWeighted)
{
    AnimatorControllerPlayable* playable = Play(Compile(Layered(false), 3));
    ControllerMemory& memory = *playable->GetMemory().m_ControllerMemory;
    memory.m_LayerWeights[0] = 0.0f;
    memory.m_LayerWeights[1] = 0.25f;
    playable->UpdateStateMachines(kControllerFrame);
    AnimationLayerMixerPlayable& layers = *playable->GetLayerMixer();
    EXPECT_EQ(1.0f, layers.GetInputWeight(0));
    EXPECT_EQ(1.0f, layers.GetLayerWeight(0));
    EXPECT_EQ(0.25f, layers.GetInputWeight(1));
    EXPECT_EQ(0.25f, layers.GetLayerWeight(1));
    EXPECT_EQ(0.5f, layers.GetLayerWeight(2));
}

TEST_F(ControllerPlayable, ASynchronizedLayerTimesOnlyWhenItAffectsTiming)
{
    for (const bool affects : {false, true})
    {
        AnimatorControllerPlayable* playable = Play(Compile(Layered(affects), 3));
        playable->UpdateStateMachines(kControllerFrame);
        const ControllerWorkspace& workspace = *playable->GetMemory().m_ControllerWorkspace;
        EXPECT_EQ(1.0f, workspace.m_MotionSetWeights[0]);
        EXPECT_EQ(affects ? 0.5f : 0.0f, workspace.m_MotionSetWeights[1]) << affects;
    }
}

TEST_F(ControllerPlayable, ATriggerServesEveryMachineBeforeItIsReset)
{
    AnimatorControllerPlayable* playable = Play(Compile(Layered(false), 3));
    ASSERT_EQ(kParameterDone, playable->SetTrigger(Hash("Go")));
    playable->UpdateStateMachines(kControllerFrame);
    EXPECT_TRUE(playable->IsInTransition(0));
    EXPECT_TRUE(playable->IsInTransition(1)) << "the second machine still saw the trigger";
    bool go = true;
    EXPECT_EQ(kParameterDone, playable->GetBool(Hash("Go"), go));
    EXPECT_FALSE(go);
}

TEST_F(ControllerPlayable, AFixedTransitionCrossFadesTheRealMixers)
{
    AnimatorControllerPlayable* playable = Play(Compile(kTwoStates, 2));
    AnimationStateMachineMixerPlayable* mixer = LayerMixer(*playable, 0);
    AnimationBlendTreePlayable* source = mixer->GetStateMixer(true);
    AnimationBlendTreePlayable* destination = mixer->GetStateMixer(false);
    playable->SetTrigger(Hash("Go"));
    playable->UpdateStateMachines(kControllerFrame);
    EXPECT_EQ(1.0f, mixer->GetInputWeight(0));
    EXPECT_EQ(0.0f, mixer->GetInputWeight(1));
    for (int k = 1; k <= 7; ++k)
    {
        playable->UpdateStateMachines(kControllerFrame);
        const float w = std::min(1.0f, float(k) * kControllerFrame / 0.25f);
        EXPECT_NEAR(1.0f - w, mixer->GetInputWeight(0), 1e-5f) << "frame " << k;
        EXPECT_NEAR(w, mixer->GetInputWeight(1), 1e-5f) << "frame " << k;
    }
    playable->UpdateStateMachines(kControllerFrame);
    playable->UpdateStateMachines(kControllerFrame);
    EXPECT_EQ(destination, mixer->GetStateMixer(true)) << "committed";
    EXPECT_EQ(source, mixer->GetStateMixer(false));
    EXPECT_EQ(1.0f, mixer->GetInputWeight(0));
    EXPECT_EQ(0.0f, mixer->GetInputWeight(1));
}
} // namespace
