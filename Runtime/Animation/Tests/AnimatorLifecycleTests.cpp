// The animator's graph over its life: the graph "Hero.Animator" with its output and controller
// playable, its time mode and update list, load of an inactive object, removal of the
// controller, disabling with and without keeping the controller state, the bindings version,
// and the outputs bound to it (Animator{Lifecycle,BoundOutputs}).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Misc/AssetReferenceStorage.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
constexpr double kFrame = 0.1;

class AnimatorLifecycle : public testing::Test
{
protected:
    void SetUp() override
    {
        startuptest::PrepareScriptComponentWorld();
        controller = Compile(KESTU_MUSIC_CONTROLLER);
        ASSERT_NE(nullptr, controller);
    }
    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        GetDirectorManager().ApplyPendingGraphChanges();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }

    AnimatorController* Compile(const char* path)
    {
        AnimatorController* compiled = ProduceObject<AnimatorController>();
        m_Objects.push_back(compiled);
        ControllerCompileOutput output;
        if (!CompileControllerFile(path, *compiled, output))
        {
            for (const std::string& error : output.errors)
                ADD_FAILURE() << error;
            return nullptr;
        }
        dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
        for (int i = 0; i < 4; ++i)
        {
            AnimationClip* clip = ProduceObject<AnimationClip>();
            m_Objects.insert(m_Objects.begin(), clip);
            clips.push_back(PPtr<AnimationClip>(clip));
        }
        compiled->SetAnimationClips(clips);
        compiled->PostLoad(0);
        return compiled;
    }

    ::Animator* MakeAnimator(const char* name, bool active = true, int32_t updateMode = 0)
    {
        static const char* const kComponents[] = {"Transform", "Animator", nullptr};
        GameObject* go = CreateGameObjectWithComponents(name, kComponents);
        m_GameObjects.push_back(go);
        if (!active)
            go->SetSelfActive(false);
        ::Animator* animator = go->QueryComponent<::Animator>();
        animator->SetUpdateMode(updateMode);
        animator->SetRuntimeAnimatorController(controller);
        GetDirectorManager().ApplyPendingGraphChanges();
        return animator;
    }

    // Manual frames of the animator's graph: its state machines advance.
    static void Advance(::Animator& animator, int frames)
    {
        PlayableGraph* graph = animator.GetGraphHandle().Resolve();
        ASSERT_NE(nullptr, graph);
        for (int i = 0; i < frames; ++i)
            graph->Evaluate(0, 48000, kFrame);
    }

    static int32_t CurrentState(const ::Animator& animator)
    {
        AnimatorStateInfo info{};
        EXPECT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
        return info.fullPathHash;
    }

    AnimatorController* controller = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

class AnimatorBoundOutputs : public AnimatorLifecycle
{
};

// The animation playables seen from their managed classes, and what they hold until destroyed.
class AnimationPlayableObjects : public AnimatorLifecycle
{
};

// Links the user list it is given with the users of the controller it stands for, then forwards.
class ControllerUserSource : public AnimationPlayable
{
public:
    explicit ControllerUserSource(RuntimeAnimatorController* played) : played(played) {}
    void RegisterUsers(ObjectLinkList& users) override
    {
        ++registrations;
        users.AddList(played->GetUsers());
        AnimationPlayable::RegisterUsers(users);
    }

    RuntimeAnimatorController* played;
    int registrations = 0;
};

int32_t StateHash(const char* path)
{
    return int32_t(ZlibCRC(path));
}
} // namespace

TEST_F(AnimatorLifecycle, GraphNamedAfterTheObjectWithOneOutput)
{
    ::Animator& animator = *MakeAnimator("Hero");
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    EXPECT_STREQ("Hero.Animator", graph->GetName().c_str());
    ASSERT_EQ(1, graph->GetOutputCount());
    EXPECT_EQ(ZlibCRC("AnimatorOuput"), graph->GetOutput(0)->GetNameHash());
    auto* output = dynamic_cast<AnimationPlayableOutput*>(graph->GetOutput(0));
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(&animator, output->GetTarget());
    ASSERT_NE(nullptr, animator.GetControllerPlayable());
    EXPECT_EQ(static_cast<Playable*>(animator.GetControllerPlayable()), output->GetSourcePlayable());
    EXPECT_EQ(static_cast<Playable*>(animator.GetControllerPlayable()), output->GetResolvedSource());
    ASSERT_EQ(1u, animator.GetBoundPlayables().size());
    ASSERT_EQ(1u, animator.GetControllerPlayables().size());
    EXPECT_EQ(animator.GetControllerPlayable(), animator.GetControllerPlayables()[0]);
    EXPECT_EQ(2, animator.GetMaxControllerState()) << "the music controller's two layers";
    EXPECT_TRUE(animator.HasBoundPlayables());
    EXPECT_TRUE(graph->IsPlaying()) << "enabled in a playing world";
    ASSERT_EQ(2u, controller->GetUsers().GetLinkCount()) << "the animator's node and its controller-users list";
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<Object*>(&animator), controller->GetUsers().GetLink(i).peer->GetOwner());
}

TEST_F(AnimatorLifecycle, UpdateModeChoosesTimeModeAndList)
{
    struct Case
    {
        int32_t updateMode;
        uint32_t timeMode;
        int32_t list;
    };
    const Case cases[] = {{0, kTimeUpdateGameTime, 3}, {1, kTimeUpdateGameTime, 0}, {2, kTimeUpdateUnscaledGameTime, 3}};
    for (const Case& c : cases)
    {
        ::Animator& animator = *MakeAnimator("Moded", true, c.updateMode);
        PlayableGraph* graph = animator.GetGraphHandle().Resolve();
        ASSERT_NE(nullptr, graph);
        EXPECT_EQ(c.timeMode, graph->GetTimeUpdateMode()) << c.updateMode;
        EXPECT_EQ(c.list, graph->GetUpdateList()) << c.updateMode;
        dynamic_array<DirectorHookRequest> hooks(MemLabelIdentifier::TempAlloc);
        graph->GetOutput(0)->GetEvaluationCallbacks(hooks);
        ASSERT_EQ(2u, hooks.size());
        EXPECT_EQ(c.updateMode == 1 ? 0 : 3, hooks[0].list);
        EXPECT_EQ(c.updateMode == 1 ? 1 : 4, hooks[1].list);
    }
}

TEST_F(AnimatorLifecycle, InactiveObjectGetsItsGraphWhenActivated)
{
    ::Animator& animator = *MakeAnimator("Sleeper", false);
    EXPECT_FALSE(animator.GetGraphHandle().IsValid());
    EXPECT_EQ(nullptr, animator.GetControllerPlayable());
    EXPECT_EQ(::Animator::kAnimatorHasNoController, animator.SetTrigger(StateHash("Next")));

    animator.GetGameObject().SetSelfActive(true);
    GetDirectorManager().ApplyPendingGraphChanges();
    ASSERT_TRUE(animator.GetGraphHandle().IsValid());
    ASSERT_NE(nullptr, animator.GetControllerPlayable());
    EXPECT_TRUE(animator.GetGraphHandle().Resolve()->IsPlaying());
    EXPECT_EQ(::Animator::kParameterDone, animator.SetTrigger(StateHash("Next")));
}

TEST_F(AnimatorLifecycle, RemovingTheControllerDestroysTheGraph)
{
    ::Animator& animator = *MakeAnimator("Hero");
    const HPlayableGraph graph = animator.GetGraphHandle();
    ASSERT_TRUE(graph.IsValid());
    animator.SetRuntimeAnimatorController(nullptr);
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_FALSE(graph.IsValid());
    EXPECT_TRUE(animator.GetGraphHandle().IsNull());
    EXPECT_FALSE(animator.IsValid());
    EXPECT_EQ(0u, controller->GetUsers().GetLinkCount());
    EXPECT_EQ(::Animator::kAnimatorHasNoController, animator.SetTrigger(StateHash("Next")));
}

// A trigger moves the base layer from Calm to Tense; re-enabling keeps or resets that state.
TEST_F(AnimatorLifecycle, DisablingKeepsTheControllerStateOnlyWhenAsked)
{
    for (const bool keep : {true, false})
    {
        ::Animator& animator = *MakeAnimator("Hero");
        animator.SetKeepAnimatorControllerStateOnDisable(keep);
        EXPECT_EQ(StateHash("Base.Calm"), CurrentState(animator));
        EXPECT_EQ(::Animator::kParameterDone, animator.SetTrigger(StateHash("Next")));
        Advance(animator, 3);
        ASSERT_EQ(StateHash("Base.Tense"), CurrentState(animator)) << keep;
        const HPlayable before = animator.GetControllerPlayable()->GetOrCreateNode();

        animator.SetEnabled(false);
        GetDirectorManager().ApplyPendingGraphChanges();
        EXPECT_FALSE(animator.GetGraphHandle().Resolve()->IsPlaying());
        EXPECT_EQ(keep, animator.GetControllerPlayable() != nullptr) << keep;
        animator.SetEnabled(true);
        GetDirectorManager().ApplyPendingGraphChanges();
        EXPECT_TRUE(animator.GetGraphHandle().Resolve()->IsPlaying());
        ASSERT_NE(nullptr, animator.GetControllerPlayable());
        EXPECT_EQ(keep, before.IsValid()) << keep;
        EXPECT_EQ(StateHash(keep ? "Base.Tense" : "Base.Calm"), CurrentState(animator)) << keep;
    }
}

TEST_F(AnimatorLifecycle, BindingsVersionAdvancesOnRebuilds)
{
    ::Animator& animator = *MakeAnimator("Hero");
    EXPECT_EQ(2, animator.GetBindingsVersion()) << "the first build from 1";
    ASSERT_NE(nullptr, animator.GetBindingSet()) << "the controller's own set with one bound output";
    EXPECT_EQ(controller->GetAnimationSetBindings(), animator.GetBindingSet());
    EXPECT_NE(nullptr, animator.GetGenericBindings());
    EXPECT_TRUE(animator.IsInitialized());
    animator.Rebind(false);
    EXPECT_EQ(3, animator.GetBindingsVersion());
    EXPECT_EQ(2, ::Animator::NextBindingsVersion(-1));
    EXPECT_EQ(2, ::Animator::NextBindingsVersion(0));
    EXPECT_EQ(4, ::Animator::NextBindingsVersion(3));
}

TEST_F(AnimatorLifecycle, ParametersReachTheControllerPlayable)
{
    ::Animator& animator = *MakeAnimator("Hero");
    EXPECT_EQ(4u, animator.GetParameters().size());
    EXPECT_EQ(::Animator::kParameterDone, animator.SetBool(StateHash("Danger"), false));
    bool value = true;
    EXPECT_EQ(::Animator::kParameterDone, animator.GetBool(StateHash("Danger"), value));
    EXPECT_FALSE(value);
    EXPECT_EQ(::Animator::kParameterMissing, animator.SetFloat(StateHash("Missing"), 1.0f));
    EXPECT_EQ(::Animator::kParameterTypeMismatch, animator.SetFloat(StateHash("Danger"), 1.0f));
    animator.Play(StateHash("Base.Tense"), 0, 0.0f);
    Advance(animator, 1);
    EXPECT_EQ(StateHash("Base.Tense"), CurrentState(animator));
    animator.SetKeepAnimatorControllerStateOnDisable(true);
    animator.GetGameObject().SetSelfActive(false);
    animator.Play(StateHash("Base.Calm"), 0, 0.0f);
    animator.GetGameObject().SetSelfActive(true);
    EXPECT_EQ(StateHash("Base.Tense"), CurrentState(animator)) << "ignored while inactive";
}

TEST_F(AnimatorBoundOutputs, SecondOutputAddsItsControllerPlayable)
{
    ::Animator& animator = *MakeAnimator("Hero");
    PlayableGraph* other = PlayableGraph::Create("Other");
    AnimatorControllerPlayable* second = other->CreatePlayable<AnimatorControllerPlayable>();
    second->SetAnimatorController(controller);
    AnimationPlayableOutput* output = other->CreateOutput<AnimationPlayableOutput>("Extra");
    output->SetSourcePlayable(second);
    output->SetTarget(&animator);
    ASSERT_EQ(2u, animator.GetBoundPlayables().size());
    ASSERT_EQ(2u, animator.GetControllerPlayables().size());
    EXPECT_EQ(animator.GetControllerPlayable(), animator.GetControllerPlayables()[0]) << "the own playable first";
    EXPECT_EQ(second, animator.GetControllerPlayables()[1]);
    output->SetTarget(&animator);
    EXPECT_EQ(2u, animator.GetBoundPlayables().size()) << "bound once";

    // Parameters reach both; an unknown parameter is reported by both.
    EXPECT_EQ(::Animator::kParameterDone, animator.SetTrigger(StateHash("Next")));
    bool set = false;
    EXPECT_EQ(kParameterDone, second->GetBool(uint32_t(StateHash("Next")), set));
    EXPECT_TRUE(set);
    EXPECT_EQ(::Animator::kParameterMissing, animator.SetTrigger(StateHash("Nope")));

    // A new port rebinds the output: still once, with the port it has now.
    output->SetSourceOutputPort(2);
    ASSERT_EQ(2u, animator.GetBoundPlayables().size());
    EXPECT_EQ(2, animator.GetBoundPlayables()[1].sourcePort);
    output->SetSourceOutputPort(-1);
    EXPECT_EQ(0, animator.GetBoundPlayables()[1].sourcePort) << "clamped";
    EXPECT_EQ(2u, animator.GetControllerPlayables().size());

    output->SetTarget(nullptr);
    EXPECT_EQ(1u, animator.GetBoundPlayables().size());
    EXPECT_EQ(1u, animator.GetControllerPlayables().size());
    animator.UnbindOutput(*output);
    EXPECT_EQ(1u, animator.GetBoundPlayables().size()) << "an unknown output is ignored";
    PlayableGraph::Destroy(other->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
}

// The bindings link the animator with the controllers its bound trees play (reached through a
// mixer), once however often it rebinds.
TEST_F(AnimatorBoundOutputs, BindingRegistersTheAnimatorWithTheControllersItsTreesPlay)
{
    ::Animator& animator = *MakeAnimator("Hero");
    AnimatorController* played = Compile(KESTU_MUSIC_CONTROLLER);
    ASSERT_NE(nullptr, played);
    PlayableGraph* other = PlayableGraph::Create("Other");
    AnimationMixerPlayable* mixer = other->CreatePlayable<AnimationMixerPlayable>();
    ControllerUserSource* source = other->CreatePlayable<ControllerUserSource>(played);
    ASSERT_TRUE(Playable::Connect(source, 0, mixer, -1));
    AnimationPlayableOutput* output = other->CreateOutput<AnimationPlayableOutput>("Extra");
    output->SetSourcePlayable(mixer);
    output->SetTarget(&animator);
    animator.Rebind(false);
    ASSERT_GE(source->registrations, 1);
    EXPECT_EQ(1u, played->GetUsers().GetLinkCount());
    animator.Rebind(false);
    ASSERT_EQ(1u, played->GetUsers().GetLinkCount()) << "linked once";
    EXPECT_EQ(&animator, played->GetUsers().GetLink(0).peer->GetOwner()) << "the controller's notifications reach the animator";

    output->SetTarget(nullptr);
    PlayableGraph::Destroy(other->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
}

// A controller played by another graph's playable reaches the animator when it changes.
TEST_F(AnimatorBoundOutputs, AnotherGraphsControllerTellsTheAnimatorOfItsChanges)
{
    // The animator hears its messages as at engine start.
    if (kOnDidModifyAnimatorController.messageIndex < 0)
        GetMessageHandler().Initialize(TypeOf<Object>());
    static bool s_AnimatorHearsMessages = false;
    if (!s_AnimatorHearsMessages)
    {
        ::Animator::InitializeClass();
        GetMessageHandler().ResolveCallbacks();
        s_AnimatorHearsMessages = true;
    }
    ::Animator& animator = *MakeAnimator("Hero");
    AnimatorController* borrowed = Compile(KESTU_MUSIC_CONTROLLER);
    ASSERT_NE(nullptr, borrowed);
    PlayableGraph* other = PlayableGraph::Create("Other");
    AnimatorControllerPlayable* second = other->CreatePlayable<AnimatorControllerPlayable>();
    second->SetAnimatorController(borrowed);
    AnimationPlayableOutput* output = other->CreateOutput<AnimationPlayableOutput>("Extra");
    output->SetSourcePlayable(second);
    output->SetTarget(&animator);
    Advance(animator, 1);
    ASSERT_EQ(1u, borrowed->GetUsers().GetLinkCount()) << "linked when the bindings were built";
    EXPECT_EQ(static_cast<Object*>(&animator), borrowed->GetUsers().GetLink(0).peer->GetOwner());

    const HPlayable own = animator.GetControllerPlayable()->GetOrCreateNode();
    borrowed->NotifyUsers(kOnDidModifyAnimatorController);
    GetDirectorManager().ApplyPendingGraphChanges();
    ASSERT_NE(nullptr, animator.GetControllerPlayable());
    EXPECT_EQ(nullptr, own.Resolve()) << "the animator released its controller playable";
    EXPECT_TRUE(animator.GetControllerPlayable()->IsValid()) << "and built a new one";
    EXPECT_EQ(2u, animator.GetControllerPlayables().size());

    output->SetTarget(nullptr);
    PlayableGraph::Destroy(other->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
}

TEST_F(AnimatorBoundOutputs, DestroyingTheOwnOutputForgetsTheControllerPlayable)
{
    ::Animator& animator = *MakeAnimator("Hero");
    ASSERT_TRUE(animator.IsValid());
    PlayableGraph::Destroy(animator.GetGraphHandle());
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ(nullptr, animator.GetControllerPlayable());
    EXPECT_FALSE(animator.IsValid());
    EXPECT_TRUE(animator.GetBoundPlayables().empty());
    EXPECT_TRUE(animator.GetControllerPlayables().empty());
}

TEST_F(AnimatorBoundOutputs, DestroyedTargetLeavesTheOutputWithout)
{
    ::Animator& animator = *MakeAnimator("Hero");
    PlayableGraph* other = PlayableGraph::Create("Other");
    AnimationPlayableOutput* output = other->CreateOutput<AnimationPlayableOutput>("Extra");
    output->SetTarget(&animator);
    EXPECT_EQ(2u, animator.GetBoundPlayables().size());
    dynamic_array<DirectorHookRequest> hooks(MemLabelIdentifier::TempAlloc);
    animator.SetUpdateMode(::Animator::kUpdateAnimatePhysics);
    output->GetEvaluationCallbacks(hooks);
    EXPECT_EQ(0, hooks[0].list);
    EXPECT_EQ(1, hooks[1].list);

    DestroyObjectHighLevel(&animator);
    EXPECT_EQ(nullptr, output->GetTarget());
    hooks.clear();
    output->GetEvaluationCallbacks(hooks);
    EXPECT_EQ(3, hooks[0].list);
    EXPECT_EQ(4, hooks[1].list);
    PlayableGraph::Destroy(other->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
}

TEST_F(AnimationPlayableObjects, EachPlayableIsOfItsOwnManagedClassOnly)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    PlayableGraph* graph = PlayableGraph::Create("Classes");
    const AnimationPlayable* clip = graph->CreatePlayable<AnimationClipPlayable>();
    const AnimationPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    const AnimationPlayable* layers = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    EXPECT_TRUE(clip->IsScriptClass(classes.animationClipPlayable));
    EXPECT_FALSE(clip->IsScriptClass(classes.animationMixerPlayable));
    EXPECT_FALSE(clip->IsScriptClass(nullptr));
    EXPECT_TRUE(mixer->IsScriptClass(classes.animationMixerPlayable));
    EXPECT_FALSE(mixer->IsScriptClass(classes.animationLayerMixerPlayable));
    EXPECT_TRUE(layers->IsScriptClass(classes.animationLayerMixerPlayable));
    PlayableGraph::Destroy(graph->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
}

TEST_F(AnimationPlayableObjects, AnAssetReferenceIsReleasedOnceWithThePlayable)
{
    constexpr int32_t kHeld = 424242;
    constexpr int32_t kShared = 424243;
    HashMap<int32_t, int32_t>& counts = GetAssetReferenceStorage().GetReferenceCounts();
    counts.Insert(kHeld, 1);
    counts.Insert(kShared, 2);
    PlayableGraph* graph = PlayableGraph::Create("References");
    graph->CreatePlayable<AnimationClipPlayable>()->SetAssetReference(kHeld);
    graph->CreatePlayable<AnimationMixerPlayable>()->SetAssetReference(kShared);
    graph->CreatePlayable<AnimationMixerPlayable>();
    PlayableGraph::Destroy(graph->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ(counts.end(), counts.Find(kHeld));
    ASSERT_NE(counts.end(), counts.Find(kShared));
    EXPECT_EQ(1, counts.Find(kShared)->value);
    ReleaseAssetReference(kShared);
    EXPECT_EQ(counts.end(), counts.Find(kShared));
}

// The recorder's snapshot: both memories become one relocatable block each, once, with their
// values, and the animator plays on with them.
TEST_F(AnimatorLifecycle, MemorySnapshotTurnsBothMemoriesIntoBlocks)
{
    ::Animator& animator = *MakeAnimator("Hero");
    EXPECT_EQ(::Animator::kParameterDone, animator.SetTrigger(StateHash("Next")));
    Advance(animator, 3);
    ASSERT_NE(nullptr, animator.GetAvatarMemory());
    const sorvel::AvatarMemory before = *animator.GetAvatarMemory();
    EXPECT_EQ(0u, animator.GetAvatarMemoryBlockSize());

    animator.PrepareMemorySnapshot();
    const sorvel::AvatarMemory* block = animator.GetAvatarMemory();
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, animator.GetAvatarMemoryBlockSize() % 16);
    EXPECT_GE(animator.GetAvatarMemoryBlockSize(), sizeof(sorvel::AvatarMemory));
    EXPECT_EQ(0, std::memcmp(&before.m_AvatarX, &block->m_AvatarX, sizeof(before.m_AvatarX)));
    EXPECT_EQ(before.m_PivotWeight, block->m_PivotWeight);
    EXPECT_EQ(before.m_FirstFrame, block->m_FirstFrame);
    EXPECT_NE(0u, animator.GetControllerPlayable()->GetMemory().m_MemoryBlockSize);

    animator.PrepareMemorySnapshot();
    EXPECT_EQ(block, animator.GetAvatarMemory()) << "a block stays as it is";
    Advance(animator, 1);
    EXPECT_EQ(StateHash("Base.Tense"), CurrentState(animator));
}

TEST_F(AnimatorLifecycle, MemorySnapshotNeedsAController)
{
    ::Animator& animator = *MakeAnimator("Hero");
    animator.SetRuntimeAnimatorController(nullptr);
    GetDirectorManager().ApplyPendingGraphChanges();
    const sorvel::AvatarMemory* memory = animator.GetAvatarMemory();
    animator.PrepareMemorySnapshot();
    EXPECT_EQ(memory, animator.GetAvatarMemory());
    EXPECT_EQ(0u, animator.GetAvatarMemoryBlockSize());
}
