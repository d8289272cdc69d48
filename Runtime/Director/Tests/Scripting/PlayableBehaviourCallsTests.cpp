// Script playables: the graph calls real C# behaviours through the director's callbacks cache,
// and outputs deliver notifications to C# receivers.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/ManagedLayoutGuard.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
// The fixtures assembly is added to the scripting manager's list by the handle tests' file.
ScriptingClassPtr Fixture(const char* name)
{
    return FindScriptingClass("KestuTests.Director.dll", "KestuTests.Director", name);
}

std::string TakeCalls()
{
    ScriptingInvocation invocation(Fixture("CallLog"), "Take");
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr text = invocation.InvokeReturningString(&exception);
    return text != nullptr ? std::string(ScriptingStringToUTF8(text).c_str()) : std::string("<null>");
}

class BehaviourPlayable : public Playable
{
public:
    explicit BehaviourPlayable(const char* className) : Playable(kAnyOutputKind, Fixture(className)) {}
};

class PlainPlayable : public Playable
{
public:
    PlainPlayable() : Playable(kAnyOutputKind) {}
};

class TestOutput : public PlayableOutput
{
public:
    explicit TestOutput(uint32_t nameHash) : PlayableOutput(nameHash) {}
    int32_t GetAcceptedPlayableKind() const override { return Playable::kAnyOutputKind; }
    void GetEvaluationCallbacks(dynamic_array<DirectorHookRequest>&) const override {}
    void OnSourceChanged() override {}
};

class PlayableBehaviourCalls : public ::testing::Test
{
protected:
    void SetUp() override { TakeCalls(); }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetDirectorManager().DestroyAllGraphs();
        TakeCalls();
    }
    // A graph whose output plays the playable.
    template<class T, class... Args>
    T* Played(Args&&... args)
    {
        m_Graph = PlayableGraph::Create("Behaviours");
        T* playable = m_Graph->CreatePlayable<T>(std::forward<Args>(args)...);
        m_Graph->CreateOutput<TestOutput>("Output")->SetSourcePlayable(playable);
        return playable;
    }
    void Evaluate(double dt) { m_Graph->Evaluate(0, 0, dt); }
    // A script component that receives notifications, on a game object of its own.
    MonoBehaviour* Receiver(const char* name)
    {
        // Made without the component rules: this binary registers no modules.
        GameObject* go = ProduceObject<GameObject>();
        go->Reset();
        go->SetName(name);
        AddComponentNoChecks(*go, TypeOf<Transform>());
        m_Objects.push_back(go);
        MonoBehaviour* receiver = static_cast<MonoBehaviour*>(AddComponentNoChecks(*go, TypeOf<MonoBehaviour>()));
        receiver->GetManagedReference().SetClass(*receiver, Fixture("NotifiedComponent"), nullptr);
        go->Activate();
        return receiver;
    }
    void Push(PlayableOutput& output, Playable& origin, const char* context)
    {
        ScriptingObjectPtr marker = ScriptingObjectNewConstructed(Fixture("Marker"));
        output.PushNotification(origin.GetOrCreateNode(), marker, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(context)));
    }

    PlayableGraph* m_Graph = nullptr;
    std::vector<GameObject*> m_Objects;
    LogCollector m_Log{LogCollector::kQuietConsole};
};
}

TEST_F(PlayableBehaviourCalls, AClassWithoutMethodsIsCachedAsNoneAndKeepsItsGraphOnTheMainThread)
{
    ASSERT_NE(nullptr, Fixture("SilentBehaviour"));
    const size_t records = GetDirectorManager().GetBehaviourCallbacksCount();
    BehaviourPlayable* silent = Played<BehaviourPlayable>("SilentBehaviour");
    EXPECT_EQ(-1, silent->GetBehaviourCallbacksIndex());
    EXPECT_EQ(records, GetDirectorManager().GetBehaviourCallbacksCount()) << "no record kept";
    EXPECT_FALSE(silent->CanEvaluateOnJobThread());
    m_Graph->RecomputeJobSafety();
    EXPECT_FALSE(m_Graph->IsJobSafe());
    Evaluate(0.1);
    EXPECT_NE(~uint64_t(0), silent->GetLastPreparedFrame()) << "still evaluated";
    EXPECT_EQ("", TakeCalls());
}

TEST_F(PlayableBehaviourCalls, ClassesWithOneBaseGetRecordsOfTheirOwn)
{
    DirectorManager& director = GetDirectorManager();
    // Another test may have made the two classes' records already.
    director.ClearBehaviourCallbackCache();
    const size_t records = director.GetBehaviourCallbacksCount();
    const int32_t first = director.GetBehaviourCallbacksIndex(Fixture("FirstCounting"));
    const int32_t second = director.GetBehaviourCallbacksIndex(Fixture("SecondCounting"));
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(records + 2, director.GetBehaviourCallbacksCount());
    EXPECT_EQ(first & 3, director.GetBehaviourCacheGeneration());
    EXPECT_EQ(first, director.GetBehaviourCallbacksIndex(Fixture("FirstCounting"))) << "found again by the map";
    EXPECT_EQ(records + 2, director.GetBehaviourCallbacksCount());

    PlainPlayable* root = Played<PlainPlayable>();
    Playable* a = m_Graph->CreatePlayable<BehaviourPlayable>("FirstCounting");
    Playable* b = m_Graph->CreatePlayable<BehaviourPlayable>("SecondCounting");
    EXPECT_EQ(first, a->GetBehaviourCallbacksIndex());
    EXPECT_EQ(second, b->GetBehaviourCallbacksIndex());
    ASSERT_TRUE(Playable::Connect(a, 0, root, -1));
    ASSERT_TRUE(Playable::Connect(b, 0, root, -1));
    Evaluate(0.1);
    EXPECT_EQ("FirstCounting PrepareFrame|SecondCounting PrepareFrame", TakeCalls());
}

TEST_F(PlayableBehaviourCalls, AfterTheCacheIsClearedOldPlayablesMakeNoCallsAndNewOnesGetFreshRecords)
{
    DirectorManager& director = GetDirectorManager();
    BehaviourPlayable* old = Played<BehaviourPlayable>("FirstCounting");
    const int32_t oldIndex = old->GetBehaviourCallbacksIndex();
    Evaluate(0.1);
    EXPECT_EQ("FirstCounting PrepareFrame", TakeCalls());

    director.ClearBehaviourCallbackCache();
    EXPECT_EQ(0u, director.GetBehaviourCallbacksCount());
    Evaluate(0.1);
    EXPECT_EQ("", TakeCalls());
    EXPECT_EQ(oldIndex, old->GetBehaviourCallbacksIndex());

    BehaviourPlayable* fresh = m_Graph->CreatePlayable<BehaviourPlayable>("FirstCounting");
    EXPECT_NE(oldIndex, fresh->GetBehaviourCallbacksIndex());
    EXPECT_EQ(fresh->GetBehaviourCallbacksIndex() & 3, director.GetBehaviourCacheGeneration());
    m_Graph->GetOutput(0)->SetSourcePlayable(fresh);
    Evaluate(0.1);
    EXPECT_EQ("FirstCounting PrepareFrame", TakeCalls());
}

// Delay 0.9 s, lead 0.5 s, steps of 0.125 s: delayed from the first frame, its data prepared
// from frame 4 (0.4 s left), playing on frame 8 with the 0.1 s left over.
TEST_F(PlayableBehaviourCalls, ADelayedChildIsDelayedPreparedAndThenPlayed)
{
    PlainPlayable* root = Played<PlainPlayable>();
    BehaviourPlayable* child = m_Graph->CreatePlayable<BehaviourPlayable>("FullBehaviour");
    ASSERT_TRUE(Playable::Connect(child, 0, root, -1));
    child->SetDelay(0.9);
    child->SetLeadTime(0.5f);
    std::vector<std::string> frames;
    for (int frame = 1; frame <= 8; ++frame)
    {
        Evaluate(0.125);
        frames.push_back(TakeCalls());
    }
    EXPECT_EQ("OnGraphStart valid|OnBehaviourDelay flags=19 dt=0.000 output", frames[0]);
    EXPECT_EQ("", frames[1]);
    EXPECT_EQ("", frames[2]);
    for (int frame = 4; frame <= 7; ++frame)
        EXPECT_EQ("PrepareData flags=19 dt=0.000 output", frames[frame - 1]) << "frame " << frame;
    EXPECT_EQ("OnBehaviourPlay flags=33 dt=0.100 output|PrepareFrame flags=33 dt=0.100 output", frames[7]);
}

TEST_F(PlayableBehaviourCalls, StoppingAGraphSendsPauseThenGraphStop)
{
    Played<BehaviourPlayable>("FullBehaviour");
    m_Graph->Play();
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ("OnGraphStart valid|OnBehaviourPlay flags=34 dt=0.000 output", TakeCalls());
    m_Graph->Stop();
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ("OnBehaviourPause flags=34 dt=0.000 output|OnGraphStop", TakeCalls());
}

TEST_F(PlayableBehaviourCalls, FrameFlagsFollowTheSituation)
{
    struct Case
    {
        const char* name;
        int32_t wrapMode;
        double duration;
        bool setTime;
        const char* secondFrame;
    };
    // 0x1 manual evaluation and 0x20 playing throughout; 0x2 after SetTime, 0x4 on a loop, 0x8
    // when a held playable reaches its duration.
    const Case cases[] = {
        {"plain", kPlayableWrapNone, 10.0, false, "PrepareFrame flags=33 dt=0.125 output"},
        {"time set", kPlayableWrapNone, 10.0, true, "PrepareFrame flags=35 dt=0.125 output"},
        {"looped", kPlayableWrapLoop, 0.2, false, "PrepareFrame flags=37 dt=0.125 output"},
        {"held", kPlayableWrapHold, 0.2, false, "PrepareFrame flags=41 dt=0.125 output"},
    };
    for (const Case& c : cases)
    {
        BehaviourPlayable* playable = Played<BehaviourPlayable>("FullBehaviour");
        playable->SetWrapMode(c.wrapMode);
        playable->SetDuration(c.duration);
        Evaluate(0.125);
        TakeCalls();
        if (c.setTime)
            playable->SetTime(0.05);
        Evaluate(0.125);
        EXPECT_EQ(c.secondFrame, TakeCalls()) << c.name;
        PlayableGraph::Destroy(m_Graph->GetOrCreateNode());
        GetDirectorManager().ApplyPendingGraphChanges();
        TakeCalls();
    }
    // 0x10: delayed (the delayed-child test sees 19 = 0x10 | 0x2 | 0x1).
    ScriptingInvocation invocation(Fixture("CallLog"), "FrameInfoSize");
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(64, invocation.InvokeReturningInt(&exception));
    EXPECT_TRUE(CheckManagedValueSize({kCoreModuleAssemblyName, "KestuEngine.Playables", "BehaviourFrameInfo", 64}));
    EXPECT_FALSE(CheckManagedValueSize({kCoreModuleAssemblyName, "KestuEngine.Playables", "BehaviourFrameInfo", 56}));
    m_Log.Clear();
}

TEST_F(PlayableBehaviourCalls, AThrowingBehaviourIsLoggedAndTheTraversalGoesOn)
{
    PlainPlayable* root = Played<PlainPlayable>();
    ASSERT_TRUE(Playable::Connect(m_Graph->CreatePlayable<BehaviourPlayable>("ThrowingBehaviour"), 0, root, -1));
    ASSERT_TRUE(Playable::Connect(m_Graph->CreatePlayable<BehaviourPlayable>("FirstCounting"), 0, root, -1));
    Evaluate(0.1);
    EXPECT_EQ("FirstCounting PrepareFrame", TakeCalls());
    ASSERT_EQ(1u, m_Log.Messages().size());
    EXPECT_NE(std::string::npos, m_Log.Messages()[0].find("thrown by the behaviour")) << m_Log.Messages()[0];
}

TEST_F(PlayableBehaviourCalls, DestroyingAPlayableSendsItsDestroyCall)
{
    BehaviourPlayable* playable = Played<BehaviourPlayable>("FullBehaviour");
    Evaluate(0.1);
    TakeCalls();
    PlayableGraph::DestroyPlayable(playable->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ("OnGraphStop|OnPlayableDestroy", TakeCalls());
}

TEST_F(PlayableBehaviourCalls, AnInactiveNotificationReceiverKeepsItsPlaceAndADestroyedOneIsDropped)
{
    PlainPlayable* origin = Played<PlainPlayable>();
    PlayableOutput& output = *m_Graph->GetOutput(0);
    MonoBehaviour* first = Receiver("First");
    MonoBehaviour* second = Receiver("Second");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    output.AddNotificationReceiver(first->GetScriptingHandle().Resolve());
    output.AddNotificationReceiver(second->GetScriptingHandle().Resolve());
    // Not a receiver: ignored.
    output.AddNotificationReceiver(ScriptingObjectNewConstructed(Fixture("Marker")));
    ASSERT_EQ(2u, output.GetNotificationReceiverCount());

    first->GetGameObject().Deactivate(kNormalDeactivate);
    Push(output, *origin, "one");
    Push(output, *origin, "two");
    GetDirectorManager().DeferredEvaluate();
    EXPECT_EQ("OnNotify Second valid Marker one|OnNotify Second valid Marker two", TakeCalls());
    EXPECT_EQ(2u, output.GetNotificationReceiverCount());
    EXPECT_EQ(0u, output.GetQueuedNotificationCount());

    first->GetGameObject().Activate();
    // Nothing depends on the receiver; the check would need the component rules.
    DestroyObjectHighLevel(second, true);
    Push(output, *origin, "three");
    GetDirectorManager().DeferredEvaluate();
    EXPECT_EQ("OnNotify First valid Marker three", TakeCalls());
    EXPECT_EQ(1u, output.GetNotificationReceiverCount());
    EXPECT_TRUE(m_Log.Messages().empty()) << m_Log.Messages().front();
}

// The evaluator writes the behaviour's fields at the playable's time before each prepared frame,
// also for a class without any of the methods; destroying the playable releases it.
TEST_F(PlayableBehaviourCalls, AnAnimatedPropertyEvaluatorWritesTheBehavioursFieldsBeforeEachFrame)
{
    if (GetIAnimation() == nullptr)
        LoadAnimationModule();
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(nullptr, animation);
    AnimationClip* clip = ProduceObject<AnimationClip>();
    AnimationCurve ramp;
    ramp.AddKey(Keyframe(0.0f, 0.0f));
    ramp.AddKey(Keyframe(1.0f, 1.0f));
    clip->AddFloatCurve(ramp, "", TypeOf<MonoBehaviour>(), "s.f");
    BehaviourPlayable* playable = Played<BehaviourPlayable>("FieldsBehaviour");
    EXPECT_EQ(-1, playable->GetBehaviourCallbacksIndex());
    ScriptingObjectPtr behaviour = playable->GetBehaviour();
    playable->SetAnimatedPropertyEvaluator(animation->CreateAnimatedPropertyEvaluator(clip, behaviour));
    ASSERT_NE(nullptr, playable->GetAnimatedPropertyEvaluator());
    ManagedFieldReference field;
    ASSERT_TRUE(ResolveManagedFieldPath("s.f", behaviour, field));
    for (float time : {0.25f, 0.5f})
    {
        Evaluate(0.25);
        float value = -1.0f;
        std::memcpy(&value, reinterpret_cast<uint8_t*>(playable->GetBehaviour()) + field.offset, sizeof(value));
        EXPECT_EQ(ramp.Evaluate(time), value) << "at " << playable->GetTime();
    }
    PlayableGraph::DestroyPlayable(playable->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
    DestroySingleObject(clip);
}
