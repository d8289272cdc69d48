// A controller playable's state-machine behaviours: real C# behaviour assets cloned per playable,
// shared ones kept, clones destroyed with the playable's behaviours.
#include <gtest/gtest.h>
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Testing/LogCollector.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
ScriptingClassPtr BehaviourFixtureClass(const char* name)
{
    ScriptingClassPtr klass = FindScriptingClass("KestuTests.Animation.dll", "KestuTests.Animation", name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}

// A behaviour asset of the class, as the content builder writes them.
MonoBehaviour* BehaviourAsset(const char* className)
{
    ScriptingObjectPtr instance = CreateScriptableObjectFromType(ScriptingClassGetSystemType(BehaviourFixtureClass(className)), true);
    return ScriptingObjectToNative<MonoBehaviour>(instance);
}

class ControllerBehaviours : public testing::Test
{
protected:
    void SetUp() override
    {
        startuptest::PrepareScriptComponentWorld();
        controller = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        ASSERT_TRUE(CompileControllerText("behaviours.json", R"({"name": "Watched", "clips": ["A"],
            "layers": [{"name": "Base", "stateMachine": {"defaultState": "A",
                "states": [{"name": "A", "motion": "A", "behaviours": ["StateWatcher", "SharedStateWatcher"]}]}}]})",
            *controller, output));
        ASSERT_EQ((std::vector<std::string>{"StateWatcher", "SharedStateWatcher"}), output.behaviourScripts);
        dynamic_array<PPtr<MonoBehaviour>> behaviours(MemLabelIdentifier::DynamicArray);
        for (const std::string& name : output.behaviourScripts)
        {
            assets.push_back(BehaviourAsset(name.c_str()));
            ASSERT_NE(nullptr, assets.back()) << name;
            behaviours.push_back(PPtr<MonoBehaviour>(assets.back()));
        }
        controller->SetBehaviours(behaviours, controller->GetBehaviourVectorDescription());
        controller->PostLoad(0);
        graph = PlayableGraph::Create("Behaviours");
        playable = graph->CreatePlayable<AnimatorControllerPlayable>();
        playable->SetAnimatorController(controller);
    }
    void TearDown() override
    {
        GetDirectorManager().DestroyAllGraphs();
        DestroySingleObject(controller);
        for (MonoBehaviour* asset : assets)
            DestroySingleObject(asset);
    }

    AnimatorController* controller = nullptr;
    std::vector<MonoBehaviour*> assets;
    PlayableGraph* graph = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
};

TEST_F(ControllerBehaviours, NonSharedBehavioursAreClonedAndSharedOnesKept)
{
    ASSERT_TRUE(playable->HasStateMachineBehaviours());
    const dynamic_array<int32_t>& ids = playable->GetStateMachineBehaviours();
    ASSERT_EQ(2u, ids.size());
    EXPECT_NE(assets[0]->GetInstanceID(), ids[0]);
    Object* clone = InstanceIDMapFind(ids[0]);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(61u, clone->GetHideFlags());
    EXPECT_EQ(BehaviourFixtureClass("StateWatcher"), static_cast<MonoBehaviour*>(clone)->GetScriptClass());
    EXPECT_EQ(assets[1]->GetInstanceID(), ids[1]) << "one instance for every animator";
    EXPECT_FALSE(playable->CanEvaluateOnJobThread()) << "behaviours keep the graph on the main thread";
    EXPECT_FALSE(graph->IsJobSafe());
}

TEST_F(ControllerBehaviours, DestroyTakesOnlyTheClones)
{
    const int32_t clone = playable->GetStateMachineBehaviours()[0];
    playable->DestroyStateMachineBehaviours();
    EXPECT_FALSE(playable->HasStateMachineBehaviours());
    EXPECT_EQ(nullptr, InstanceIDMapFind(clone));
    EXPECT_NE(nullptr, InstanceIDMapFind(assets[0]->GetInstanceID()));
    EXPECT_NE(nullptr, InstanceIDMapFind(assets[1]->GetInstanceID()));
}

TEST_F(ControllerBehaviours, BehavioursOfAClassIncludeDerivedOnesInOrder)
{
    const dynamic_array<int32_t>& ids = playable->GetStateMachineBehaviours();
    const dynamic_array<int32_t> all = playable->GetStateMachineBehavioursOfClass(GetAnimationScriptingClasses().stateMachineBehaviour);
    EXPECT_EQ((std::vector<int32_t>{ids[0], ids[1]}), std::vector<int32_t>(all.begin(), all.end()));
    const dynamic_array<int32_t> shared = playable->GetStateMachineBehavioursOfClass(BehaviourFixtureClass("SharedStateWatcher"));
    EXPECT_EQ((std::vector<int32_t>{ids[1]}), std::vector<int32_t>(shared.begin(), shared.end()));
}
} // namespace

namespace
{
TEST_F(ControllerBehaviours, ThePrivateTreeIsSeenFromScriptsAsMixersAndPoses)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    EXPECT_EQ(classes.animatorControllerPlayable, playable->GetScriptClass());
    AnimationPlayable* layer = playable->GetLayerMixer()->GetInputPlayable(0);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(classes.animationMixerPlayable, layer->GetScriptClass()) << "state machine mixer";
    EXPECT_EQ(classes.animationMixerPlayable, layer->GetInputPlayable(0)->GetScriptClass()) << "blend tree";
    EXPECT_EQ(classes.animationPosePlayable, layer->GetInputPlayable(2)->GetScriptClass());
}
} // namespace

namespace
{
// A clone's Awake that takes the controller away stops the cloning and leaves the playable
// without records.
TEST_F(ControllerBehaviours, AnAwakeThatResetsTheAnimatorLeavesThePlayableInvalid)
{
    // A controller whose first behaviour's clone destroys it.
    auto armedController = [this]() -> AnimatorController* {
        AnimatorController* reset = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        EXPECT_TRUE(CompileControllerText("resetting.json", R"({"name": "Resetting", "clips": ["A"],
            "layers": [{"name": "Base", "stateMachine": {"defaultState": "A",
                "states": [{"name": "A", "motion": "A", "behaviours": ["ResettingBehaviour", "StateWatcher"]}]}}]})",
            *reset, output));
        dynamic_array<PPtr<MonoBehaviour>> behaviours(MemLabelIdentifier::DynamicArray);
        for (const std::string& name : output.behaviourScripts)
        {
            assets.push_back(BehaviourAsset(name.c_str()));
            behaviours.push_back(PPtr<MonoBehaviour>(assets.back()));
        }
        reset->SetBehaviours(behaviours, reset->GetBehaviourVectorDescription());
        reset->PostLoad(0);
        ScriptingInvocation arm(ScriptingClassGetMethod(BehaviourFixtureClass("ResettingBehaviour"), "Arm", 1));
        arm.Arguments().AddObject(GetOrCreateScriptingWrapper(reset));
        ScriptingExceptionPtr exception = nullptr;
        arm.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
        return reset;
    };
    const char* const kText = "An animator Reset was caused during ResettingBehaviour::Awake. This will lead to undefined behaviour";

    AnimatorController* reset = armedController();
    const int32_t resetID = reset->GetInstanceID();
    LogCollector log(LogCollector::kQuietConsole);
    AnimatorControllerPlayable* resetting = graph->CreatePlayable<AnimatorControllerPlayable>();
    resetting->SetAnimatorController(reset);
    EXPECT_EQ(1, log.Count(kText));
    EXPECT_EQ(nullptr, InstanceIDMapFind(resetID)) << "the Awake destroyed the controller";
    EXPECT_FALSE(resetting->IsValid());
    EXPECT_FALSE(resetting->HasStateMachineBehaviours());
    EXPECT_EQ(nullptr, resetting->GetAnimatorController());
    EXPECT_EQ(nullptr, resetting->GetLayerMixer());
    EXPECT_TRUE(playable->IsValid()) << "another controller's playable is untouched";

    // The same through an animator given the controller.
    static const char* const kComponents[] = {"Transform", "Animator", nullptr};
    GameObject* go = CreateGameObjectWithComponents("Hero", kComponents);
    ::Animator* animator = go->QueryComponent<::Animator>();
    animator->SetRuntimeAnimatorController(armedController());
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ(2, log.Count(kText));
    EXPECT_EQ(nullptr, animator->GetRuntimeAnimatorController());
    if (AnimatorControllerPlayable* own = animator->GetControllerPlayable())
        EXPECT_FALSE(own->IsValid());
    DestroyObjectHighLevel(go);
    GetDirectorManager().ApplyPendingGraphChanges();
}
} // namespace
