// Animation events: the windows a clip fires over, and the dispatch to real C# behaviours.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
ManagedTestAssembly s_Assembly(kAnimationTestAssembly);

AnimationEvent Event(float time, const char* function)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

class ClipEvents : public testing::Test
{
protected:
    void SetUp() override
    {
        // The messages are numbered as at engine start, before any script class is cached.
        if (kOnDidModifyMotion.messageIndex < 0)
            GetMessageHandler().Initialize(TypeOf<Object>());
        startuptest::PrepareScriptComponentWorld();
        for (const char* name : {"Hero", "Sidekick"})
            if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), FixtureClass(name)) == nullptr)
                CreateMonoScriptForClass(FixtureClass(name))->SetName(name);
        static const char* const kTransform[] = {"Transform", nullptr};
        go = CreateGameObjectWithComponents("Go", kTransform);
        hero = AddComponent(*go, TypeOf<MonoBehaviour>(), FixtureClass("Hero"));
        ASSERT_NE(nullptr, hero);
        clip = ProduceObject<AnimationClip>();
        clip->SetName("C");
        TakeJournal();
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(go);
        DestroySingleObject(clip);
    }
    bool Fire(AnimationEvent event)
    {
        const AnimatorStateInfo state{};
        const AnimatorClipInfo info{clip->GetInstanceID(), 0.25f};
        return FireAnimationEvent(event, *hero, nullptr, &state, &info);
    }

    GameObject* go = nullptr;
    Kestu::Component* hero = nullptr;
    AnimationClip* clip = nullptr;
};
} // namespace

TEST_F(ClipEvents, Windows)
{
    clip->AddEvent(Event(0.0f, "Step"));
    clip->GetSettings().m_LoopTime = true;
    clip->BuildMuscleClip();
    ASSERT_TRUE(clip->IsLooping());
    ASSERT_EQ(1.0f, clip->GetDuration());
    AnimationEventWindow window{clip, 2.1f, 0.9f, {}, {clip->GetInstanceID(), 1.0f}, 1.0f, false};
    clip->FireAnimationEvents(window, *hero);
    EXPECT_EQ("Hero.Step", TakeJournal()) << "n = 3: fired at t = 1, passed over at t = 2";
    window.fireLoopedStart = true;
    clip->FireAnimationEvents(window, *hero);
    EXPECT_EQ("Hero.Step|Hero.Step", TakeJournal());
    window.previousTime = window.currentTime;
    clip->FireAnimationEvents(window, *hero);
    EXPECT_EQ("", TakeJournal()) << "C = P";
    window.previousTime = 0.0f;
    window.currentTime = 0.5f;
    window.direction = -1.0f;
    clip->FireAnimationEvents(window, *hero);
    EXPECT_EQ("", TakeJournal()) << "a forward window with a negative direction";

    // Backward: events with C <= t < P, last to first.
    AnimationClip* backward = ProduceObject<AnimationClip>();
    backward->AddEvent(Event(0.2f, "Count"));
    backward->AddEvent(Event(0.5f, "Step"));
    backward->AddEvent(Event(0.8f, "Say"));
    backward->BuildMuscleClip();
    AnimationEventWindow back{backward, 0.2f, 0.8f, {}, {0, 1.0f}, -1.0f, false};
    backward->FireAnimationEvents(back, *hero);
    EXPECT_EQ("Hero.Step|Hero.Count 0", TakeJournal());
    DestroySingleObject(backward);
}

TEST_F(ClipEvents, DispatchToScripts)
{
    Kestu::Component* sidekick = AddComponent(*go, TypeOf<MonoBehaviour>(), FixtureClass("Sidekick"));
    ASSERT_NE(nullptr, sidekick);
    EXPECT_TRUE(Fire(Event(0.0f, "Step")));
    EXPECT_EQ("Hero.Step|Sidekick.Step", TakeJournal()) << "every script with the method, in component order";

    AnimationEvent count = Event(0.0f, "Count");
    count.intParameter = 7;
    AnimationEvent feel = Event(0.0f, "Feel");
    feel.intParameter = 1;
    AnimationEvent say = Event(0.0f, "Say");
    say.data = "hi";
    AnimationEvent scale = Event(0.0f, "Scale");
    scale.floatParameter = 0.5f;
    AnimationEvent seen = Event(0.0f, "Seen");
    seen.intParameter = 3;
    for (const AnimationEvent& e : {count, feel, say, scale, seen})
        EXPECT_TRUE(Fire(e));
    EXPECT_EQ("Hero.Count 7|Hero.Feel Angry|Hero.Say hi|Hero.Scale 0.5|Hero.Seen Seen animator=True legacy=False clip=True weight=0.25 int=3",
        TakeJournal());
    EXPECT_EQ(nullptr, seen.animatorClipInfo) << "the run-time fields are cleared after the call";

    // Fired by a legacy state: source 1, no animator information.
    EXPECT_TRUE(FireAnimationEvent(seen, *hero, clip, nullptr, nullptr));
    EXPECT_EQ("Hero.Seen Seen animator=False legacy=True clip=False weight=0 int=3", TakeJournal());

    // An exception is logged for its component and the dispatch goes on.
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(Fire(Event(0.0f, "Boom")));
    EXPECT_EQ("Sidekick.Boom", TakeJournal());
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_EQ(std::vector<int32_t>{hero->GetInstanceID()}, log.InstanceIDs());
}

TEST_F(ClipEvents, UnusableParametersAndInactiveReceivers)
{
    LogCollector log(LogCollector::kQuietConsole);
    // A Transform parameter with a reference to an object of another class (a game object; no
    // camera class is built here): the error; an empty reference: null.
    static const char* const kTransform[] = {"Transform", nullptr};
    GameObject* other = CreateGameObjectWithComponents("Other", kTransform);
    AnimationEvent hit = Event(0.0f, "OnHit");
    hit.objectReferenceParameter = PPtr<Object>(other->GetInstanceID());
    Fire(hit);
    hit.objectReferenceParameter = PPtr<Object>();
    Fire(hit);
    EXPECT_EQ("Hero.OnHit null", TakeJournal());
    const std::string text =
        "Failed to call AnimationEvent OnHit of class Hero.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, "
        "float, int, enum, Object and AnimationEvent.";
    EXPECT_EQ(std::vector<std::string>{text}, log.Messages());
    EXPECT_EQ(std::vector<int32_t>{hero->GetInstanceID()}, log.InstanceIDs());
    log.Clear();

    AnimationEvent pair = Event(0.0f, "Pair");
    Fire(pair);
    Fire(pair);
    EXPECT_EQ("", TakeJournal()) << "never called";
    EXPECT_EQ(2, log.Count("Failed to call AnimationEvent Pair of class Hero."));

    go->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(Fire(Event(0.0f, "Step")));
    EXPECT_EQ("", TakeJournal());
    DestroyObjectHighLevel(other);
}

// The default state of the music controller plays a clip with an event at 0.25 s: the animator
// collects the window in its root-motion pass and fires it once, on the frame that crosses it.
TEST_F(ClipEvents, AnAnimatorFiresItsStateClipsEventsOnTheFrameThatCrossesThem)
{
    AnimatorController* controller = ProduceObject<AnimatorController>();
    ControllerCompileOutput compiled;
    ASSERT_TRUE(CompileControllerFile(KESTU_MUSIC_CONTROLLER, *controller, compiled));
    std::vector<AnimationClip*> owned;
    dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
    for (int i = 0; i < 4; ++i)
    {
        AnimationClip* played = i == 0 ? clip : ProduceObject<AnimationClip>();
        if (i == 0)
        {
            AnimationCurve curve;
            curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
            curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
            played->AddFloatCurve(curve, "", TypeOf<Transform>(), "m_LocalPosition.x");
            played->AddEvent(Event(0.25f, "Step"));
            played->BuildMuscleClip();
        }
        else
            owned.push_back(played);
        clips.push_back(PPtr<AnimationClip>(played));
    }
    controller->SetAnimationClips(clips);
    controller->PostLoad(0);
    ::Animator* animator = static_cast<::Animator*>(AddComponent(*go, TypeOf<::Animator>()));
    ASSERT_NE(nullptr, animator);
    animator->SetRuntimeAnimatorController(controller);
    GetDirectorManager().ApplyPendingGraphChanges();
    PlayableGraph* graph = animator->GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    std::vector<float> times;
    std::vector<std::string> fired;
    for (int frame = 0; frame < 5; ++frame)
    {
        graph->Evaluate(0, 48000, 0.1);
        AnimatorStateInfo info{};
        ASSERT_TRUE(animator->GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
        // The clip lasts one second: its time is the state's normalised time.
        times.push_back(info.normalizedTime);
        fired.push_back(TakeJournal());
    }
    int firings = 0;
    for (size_t k = 0; k < times.size(); ++k)
    {
        const float before = k == 0 ? 0.0f : times[k - 1];
        const bool crosses = before < 0.25f && times[k] >= 0.25f;
        EXPECT_EQ(crosses ? "Hero.Step" : "", fired[k]) << "frame " << k << " from " << before << " to " << times[k];
        firings += crosses ? 1 : 0;
    }
    EXPECT_EQ(1, firings) << "the frames cross the event once";
    DestroyObjectHighLevel(animator);
    GetDirectorManager().ApplyPendingGraphChanges();
    DestroySingleObject(controller);
    for (AnimationClip* other : owned)
        DestroySingleObject(other);
}
