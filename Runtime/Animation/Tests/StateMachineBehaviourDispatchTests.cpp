// State-machine behaviour messages from an animator's frames to real C# behaviours: list order,
// disabled and method-less behaviours, a behaviour that takes the controller away, exceptions,
// the long form with the controller playable, and unknown message ids
// (StateMachineBehaviourDispatch).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorLoopTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCollector.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
constexpr double kDispatchStep = 1.0 / 60.0;

std::string StateHashText(const char* path)
{
    return std::to_string(int32_t(ZlibCRC(path)));
}

// "Intro" (with the given behaviours) goes to "Loop" (a FirstRecorder) on the trigger "Next",
// at once (or by the given transition), and "Loop" to "Stop" on "End".
class StateMachineBehaviourDispatch : public testing::Test
{
protected:
    void SetUp() override { startuptest::PrepareScriptComponentWorld(); }
    void TearDown() override
    {
        if (m_Hero != nullptr)
            DestroyObjectHighLevel(m_Hero);
        if (m_Second != nullptr)
            DestroyObjectHighLevel(m_Second);
        GetDirectorManager().ApplyPendingGraphChanges();
        DestroySingleObject(m_Controller);
        for (MonoBehaviour* asset : m_Assets)
            DestroySingleObject(asset);
        TakeJournal();
    }

    ::Animator& Play(const std::string& introBehaviours, const std::string& transition = R"("duration": 0)")
    {
        m_Controller = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        const std::string text = R"({"name": "Dispatch", "clips": ["A"],
            "parameters": [{"name": "Next", "type": "trigger"}, {"name": "End", "type": "trigger"}],
            "layers": [{"name": "Base Layer", "stateMachine": {"defaultState": "Intro", "states": [
                {"name": "Intro", "motion": "A", "behaviours": [)" + introBehaviours + R"(],
                 "transitions": [{"to": "Loop", )" + transition + R"(, "conditions": [{"parameter": "Next", "mode": "if"}]}]},
                {"name": "Loop", "motion": "A", "behaviours": ["FirstRecorder"],
                 "transitions": [{"to": "Stop", "duration": 0, "conditions": [{"parameter": "End", "mode": "if"}]}]},
                {"name": "Stop", "motion": "A"}]}}]})";
        EXPECT_TRUE(CompileControllerText("dispatch.json", text, *m_Controller, output));
        dynamic_array<PPtr<MonoBehaviour>> behaviours(MemLabelIdentifier::DynamicArray);
        for (const std::string& name : output.behaviourScripts)
        {
            ScriptingObjectPtr instance = CreateScriptableObjectFromType(ScriptingClassGetSystemType(FixtureClass(name.c_str())), true);
            m_Assets.push_back(ScriptingObjectToNative<MonoBehaviour>(instance));
            behaviours.push_back(PPtr<MonoBehaviour>(m_Assets.back()));
        }
        m_Controller->SetBehaviours(behaviours, m_Controller->GetBehaviourVectorDescription());
        m_Controller->PostLoad(0);
        static const char* const kComponents[] = {"Transform", "Animator", nullptr};
        m_Hero = CreateGameObjectWithComponents("Hero", kComponents);
        ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
        animator.SetRuntimeAnimatorController(m_Controller);
        GetDirectorManager().ApplyPendingGraphChanges();
        return animator;
    }

    // A second animator playing the same controller.
    ::Animator& PlayAgain()
    {
        static const char* const kComponents[] = {"Transform", "Animator", nullptr};
        m_Second = CreateGameObjectWithComponents("Sidekick", kComponents);
        ::Animator& animator = *m_Second->QueryComponent<::Animator>();
        animator.SetRuntimeAnimatorController(m_Controller);
        GetDirectorManager().ApplyPendingGraphChanges();
        return animator;
    }

    // A static method of the fixtures' AnimatorQueries given the animators' script objects (and
    // a text), its result as text.
    static std::string Query(const char* method, const ::Animator& animator, const ::Animator* second = nullptr, const char* text = nullptr)
    {
        ScriptingInvocation invocation(ScriptingClassGetMethod(FixtureClass("AnimatorQueries"), method, second != nullptr || text != nullptr ? 2 : 1));
        invocation.Arguments().AddObject(GetScriptingWrapperForInstanceID(animator.GetInstanceID()));
        if (second != nullptr)
            invocation.Arguments().AddObject(GetScriptingWrapperForInstanceID(second->GetInstanceID()));
        if (text != nullptr)
            invocation.Arguments().AddString(text);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(nullptr, exception) << method;
        if (result == nullptr)
            return "";
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str();
    }

    // One frame of the animator's graph; false once the graph is gone.
    static bool Frame(::Animator& animator, double step = kDispatchStep)
    {
        PlayableGraph* graph = animator.GetGraphHandle().Resolve();
        if (graph == nullptr)
            return false;
        graph->Evaluate(0, 48000, step);
        return true;
    }

    // The animator's clone of the class's behaviour.
    static MonoBehaviour* Clone(const ::Animator& animator, const char* className)
    {
        const AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
        EXPECT_NE(nullptr, playable);
        for (size_t i = 0; playable != nullptr && i < playable->GetStateMachineBehaviours().size(); ++i)
        {
            MonoBehaviour* clone = static_cast<MonoBehaviour*>(InstanceIDMapFind(playable->GetStateMachineBehaviours()[i]));
            if (clone != nullptr && clone->GetScriptClass() == FixtureClass(className))
                return clone;
        }
        ADD_FAILURE() << className;
        return nullptr;
    }

    AnimatorController* m_Controller = nullptr;
    std::vector<MonoBehaviour*> m_Assets;
    GameObject* m_Hero = nullptr;
    GameObject* m_Second = nullptr;
};
} // namespace

TEST_F(StateMachineBehaviourDispatch, EnabledBehavioursOfAStateHearItInListOrder)
{
    ::Animator& animator = Play(R"("FirstRecorder", "SecondRecorder", "ThirdRecorder")");
    Clone(animator, "SecondRecorder")->SetEnabled(false);
    TakeJournal();
    ASSERT_TRUE(Frame(animator));
    const std::string intro = StateHashText("Base Layer.Intro");
    EXPECT_EQ("FirstRecorder.Enter " + intro + " 0|ThirdRecorder.Enter " + intro + " 0", TakeJournal());
    ASSERT_TRUE(Frame(animator));
    EXPECT_EQ("FirstRecorder.Update " + intro + " 0|ThirdRecorder.Update " + intro + " 0", TakeJournal());
}

TEST_F(StateMachineBehaviourDispatch, AnImmediateTransitionExitsBeforeItEnters)
{
    ::Animator& animator = Play(R"("FirstRecorder")");
    ASSERT_TRUE(Frame(animator));
    TakeJournal();
    ASSERT_EQ(::Animator::kParameterDone, animator.SetTrigger(int32_t(ZlibCRC("Next"))));
    ASSERT_TRUE(Frame(animator));
    EXPECT_EQ("FirstRecorder.Exit " + StateHashText("Base Layer.Intro") + " 0|FirstRecorder.Enter " + StateHashText("Base Layer.Loop") + " 0", TakeJournal());
    bool next = true;
    animator.GetBool(int32_t(ZlibCRC("Next")), next);
    EXPECT_FALSE(next);
}

TEST_F(StateMachineBehaviourDispatch, ABehaviourThatTakesTheControllerAwayEndsTheDispatch)
{
    ::Animator& animator = Play(R"("ControllerDropper", "FirstRecorder")");
    TakeJournal();
    Frame(animator);
    EXPECT_EQ("ControllerDropper.Enter", TakeJournal());
    EXPECT_EQ(nullptr, animator.GetRuntimeAnimatorController());
    EXPECT_FALSE(Frame(animator));
}

TEST_F(StateMachineBehaviourDispatch, AClassWithoutTheMethodIsPassedOverSilently)
{
    LogCollector log(LogCollector::kQuietConsole);
    ::Animator& animator = Play(R"("EnterOnly", "FirstRecorder")");
    TakeJournal();
    ASSERT_TRUE(Frame(animator));
    ASSERT_TRUE(Frame(animator));
    const std::string intro = StateHashText("Base Layer.Intro");
    EXPECT_EQ("EnterOnly.Enter|FirstRecorder.Enter " + intro + " 0|FirstRecorder.Update " + intro + " 0", TakeJournal());
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

TEST_F(StateMachineBehaviourDispatch, AnExceptionIsLoggedForItsBehaviourAndTheRestStillHear)
{
    LogCollector log(LogCollector::kQuietConsole);
    ::Animator& animator = Play(R"("ThrowingBehaviour", "FirstRecorder")");
    const int32_t thrower = Clone(animator, "ThrowingBehaviour")->GetInstanceID();
    TakeJournal();
    ASSERT_TRUE(Frame(animator));
    EXPECT_EQ("FirstRecorder.Enter " + StateHashText("Base Layer.Intro") + " 0", TakeJournal());
    ASSERT_EQ(1, log.Count("thrown on entry"));
    std::string contexts;
    for (const LogCollector::Entry& entry : log.Entries())
        if (entry.message.find("thrown on entry") != std::string::npos)
            contexts += std::to_string(entry.instanceID);
    EXPECT_EQ(std::to_string(thrower), contexts);
}

TEST_F(StateMachineBehaviourDispatch, TheLongFormReceivesTheControllerPlayable)
{
    ::Animator& animator = Play(R"("PlayableReceiver")");
    TakeJournal();
    ASSERT_TRUE(Frame(animator));
    EXPECT_EQ("PlayableReceiver.Enter True 0", TakeJournal());
}

TEST_F(StateMachineBehaviourDispatch, AnUnknownMessageIsReportedOncePerBehaviourAndCallsNothing)
{
    ::Animator& animator = Play(R"("FirstRecorder", "ThirdRecorder")");
    ASSERT_TRUE(Frame(animator));
    TakeJournal();
    AnimatorStateInfo info{};
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(animator.GetControllerPlayable()->GetBehaviourPlayer().SendStateMessage(info, 0, 128));
    EXPECT_EQ((std::vector<std::string>{"Unknow Message ID: 80", "Unknow Message ID: 80"}), log.Messages());
    EXPECT_EQ("", TakeJournal());
}

namespace
{
// The music layer's pattern: a state waits for its trigger and hands over at once.
class MusicStateMachine : public StateMachineBehaviourDispatch
{
};
} // namespace

TEST_F(MusicStateMachine, E2EEntersOnTheFirstStepAndHandsOverOnTheTrigger)
{
    ::Animator& animator = Play(R"("FirstRecorder")");
    TakeJournal();
    const std::string intro = StateHashText("Base Layer.Intro");
    const std::string loop = StateHashText("Base Layer.Loop");
    // Frames without time only update: the state counts as entered with the first real step.
    ASSERT_TRUE(Frame(animator, 0.0));
    ASSERT_TRUE(Frame(animator, 0.0));
    EXPECT_EQ("FirstRecorder.Update " + intro + " 0|FirstRecorder.Update " + intro + " 0", TakeJournal());
    ASSERT_TRUE(Frame(animator));
    EXPECT_EQ("FirstRecorder.Enter " + intro + " 0", TakeJournal());
    ASSERT_TRUE(Frame(animator));
    EXPECT_EQ("FirstRecorder.Update " + intro + " 0", TakeJournal());
    // A trigger reset before the frame cancels the hand-over.
    const int32_t next = int32_t(ZlibCRC("Next"));
    animator.SetTrigger(next);
    animator.ResetTrigger(next);
    ASSERT_TRUE(Frame(animator));
    EXPECT_EQ("FirstRecorder.Update " + intro + " 0", TakeJournal());
    animator.SetTrigger(next);
    ASSERT_TRUE(Frame(animator));
    EXPECT_EQ("FirstRecorder.Exit " + intro + " 0|FirstRecorder.Enter " + loop + " 0", TakeJournal());
    ASSERT_TRUE(Frame(animator));
    EXPECT_EQ("FirstRecorder.Update " + loop + " 0", TakeJournal());
}

// Frame by frame as the music layer sees it, the trigger set by a script between two frames.
TEST_F(MusicStateMachine, E2EDeliversTheCallbacksFrameByFrame)
{
    ::Animator& animator = Play(R"("FirstRecorder")");
    TakeJournal();
    const std::string intro = StateHashText("Base Layer.Intro");
    const std::string loop = StateHashText("Base Layer.Loop");
    std::vector<std::string> frames;
    for (int frame = 0; frame < 12; ++frame)
    {
        if (frame == 10)
            Query("Trigger", animator, nullptr, "Next");
        ASSERT_TRUE(Frame(animator, frame < 2 ? 0.0 : kDispatchStep));
        frames.push_back(TakeJournal());
    }
    for (int frame = 0; frame < 12; ++frame)
    {
        const std::string expected = frame == 2 ? "FirstRecorder.Enter " + intro + " 0"
            : frame == 10                       ? "FirstRecorder.Exit " + intro + " 0|FirstRecorder.Enter " + loop + " 0"
            : frame == 11                       ? "FirstRecorder.Update " + loop + " 0"
                                                : "FirstRecorder.Update " + intro + " 0";
        EXPECT_EQ(expected, frames[size_t(frame)]) << "frame " << frame;
    }
    EXPECT_EQ("False", Query("GetBool", animator, nullptr, "Next")) << "the transition used the trigger up";
    EXPECT_EQ("Next:9,End:9", Query("Parameters", animator));
}

TEST_F(MusicStateMachine, E2EGivesEachAnimatorItsOwnBehavioursUnlessShared)
{
    ::Animator& first = Play(R"("FirstRecorder", "SharedRecorder")");
    ::Animator& second = PlayAgain();
    // FirstRecorder is on both states.
    EXPECT_EQ("2 2 different|1 1 same", Query("Behaviours", first, &second));
}

// A cross-fade hands over in two steps: the new state enters on the frame it starts, the old one
// exits when it ends, 0.25 s later at 30 frames a second.
TEST_F(MusicStateMachine, E2ECrossFadeEntersFirstAndExitsWhenItEnds)
{
    ::Animator& animator = Play(R"("FirstRecorder")", R"("duration": 0.25, "fixedDuration": true)");
    const std::string enter = "FirstRecorder.Enter " + StateHashText("Base Layer.Loop") + " 0";
    const std::string exit = "FirstRecorder.Exit " + StateHashText("Base Layer.Intro") + " 0";
    ASSERT_TRUE(Frame(animator, 1.0 / 30.0));
    TakeJournal();
    int entered = -1;
    int exited = -1;
    for (int frame = 0; frame < 16; ++frame)
    {
        if (frame == 2)
            animator.SetTrigger(int32_t(ZlibCRC("Next")));
        ASSERT_TRUE(Frame(animator, 1.0 / 30.0));
        const std::string journal = TakeJournal();
        if (journal.find(enter) != std::string::npos)
            entered = frame;
        if (journal.find(exit) != std::string::npos)
            exited = frame;
    }
    EXPECT_EQ(2, entered);
    EXPECT_EQ(entered + 8, exited);
}

// The same in the player loop: the script's trigger in Update is used by the same frame's
// animation hooks, which deliver the exit before the entry.
TEST_F(MusicStateMachine, E2ERunsInThePlayerLoop)
{
    DirectorLoop loop;
    ::Animator& animator = Play(R"("FirstRecorder")");
    ScriptingClassPtr driver = FixtureClass("MusicDriver");
    if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), driver) == nullptr)
        CreateMonoScriptForClass(driver)->SetName("MusicDriver");
    ASSERT_NE(nullptr, AddComponent(*m_Hero, TypeOf<MonoBehaviour>(), driver));
    TakeJournal();
    for (int frame = 0; frame < 12; ++frame)
        loop.Frame(1.0 / 60.0);
    // The loop's first frame after the time reset has a step: the state is entered at once.
    const std::string intro = StateHashText("Base Layer.Intro");
    const std::string loopState = StateHashText("Base Layer.Loop");
    std::string expected = "Frame 0|FirstRecorder.Enter " + intro + " 0";
    for (int frame = 1; frame < 10; ++frame)
        expected += "|Frame " + std::to_string(frame) + "|FirstRecorder.Update " + intro + " 0";
    expected += "|Frame 10|FirstRecorder.Exit " + intro + " 0|FirstRecorder.Enter " + loopState + " 0";
    expected += "|Frame 11|FirstRecorder.Update " + loopState + " 0";
    EXPECT_EQ(expected, TakeJournal());
    EXPECT_EQ("False", Query("GetBool", animator, nullptr, "Next"));
}
