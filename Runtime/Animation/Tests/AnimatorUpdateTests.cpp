// The animator's frame inside its graph's hooks: the state's clip moves a bound transform, drives
// a parameter through a curve, and the write-back leaves the animator's own root alone
// (AnimatorUpdate).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorLoopTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorWorldTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
constexpr double kUpdateStep = 0.1;

// The music controller whose default state plays a clip that moves "Hero/Body" from x 0 to 2 and
// drives the "Intensity" parameter from 0.25 to 0.75 over one second; its other clips are empty
// (the synced layer's empty clip halves the state's duration, so its time runs at double speed).
class AnimatorUpdate : public testing::Test
{
protected:
    void SetUp() override
    {
        PrepareAnimatorScriptWorld();
        controller = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        ASSERT_TRUE(CompileControllerFile(KESTU_MUSIC_CONTROLLER, *controller, output));
        dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
        for (int i = 0; i < 4; ++i)
        {
            AnimationClip* clip = ProduceObject<AnimationClip>();
            if (i == 0)
            {
                clip->AddPositionCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(2, 0, 0)), "Body");
                clip->AddFloatCurve(StraightCurve(0.25f, 0.75f), "", TypeOf<::Animator>(), "Intensity");
                clip->BuildMuscleClip();
            }
            m_Clips.push_back(clip);
            clips.push_back(PPtr<AnimationClip>(clip));
        }
        controller->SetAnimationClips(clips);
        controller->PostLoad(0);
    }
    void TearDown() override
    {
        if (m_Hero != nullptr)
            DestroyObjectHighLevel(m_Hero);
        GetDirectorManager().ApplyPendingGraphChanges();
        DestroySingleObject(controller);
        if (m_Scripted != nullptr)
            DestroySingleObject(m_Scripted);
        for (MonoBehaviour* asset : m_Assets)
            DestroySingleObject(asset);
        TakeJournal();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
    }

    ::Animator& MakeHero()
    {
        static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
        static const char* const kPlain[] = {"Transform", nullptr};
        m_Hero = CreateGameObjectWithComponents("Hero", kAnimated);
        GameObject* body = CreateGameObjectWithComponents("Body", kPlain);
        body->QueryComponent<Transform>()->SetParent(m_Hero->QueryComponent<Transform>());
        m_Hero->QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 6, 7));
        ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
        animator.SetRuntimeAnimatorController(controller);
        GetDirectorManager().ApplyPendingGraphChanges();
        return animator;
    }

    Transform& Body() const { return m_Hero->QueryComponent<Transform>()->GetChild(0); }

    static float StateTime(const ::Animator& animator)
    {
        AnimatorStateInfo info{};
        EXPECT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
        return info.normalizedTime;
    }

    // A hero whose one state "Intro" has a FirstRecorder and plays a clip moving "Body" x from 0
    // to 2 and the hero's own root x from 0 to 3; with the probe, the hero has an
    // AnimatorMoveProbe script.
    ::Animator& MakeScriptedHero(int32_t updateMode, bool withProbe)
    {
        m_Scripted = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        EXPECT_TRUE(CompileControllerText("scripted.json", R"({"name": "Scripted", "clips": ["A"],
            "layers": [{"name": "Base Layer", "stateMachine": {"defaultState": "Intro", "states": [
                {"name": "Intro", "motion": "A", "behaviours": ["FirstRecorder"]}]}}]})",
            *m_Scripted, output));
        AnimationClip* clip = ProduceObject<AnimationClip>();
        clip->AddPositionCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(2, 0, 0)), "Body");
        clip->AddPositionCurve(StraightCurve(Vector3f(0, 6, 7), Vector3f(3, 6, 7)), "");
        clip->BuildMuscleClip();
        m_Clips.push_back(clip);
        dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
        clips.push_back(PPtr<AnimationClip>(clip));
        m_Scripted->SetAnimationClips(clips);
        dynamic_array<PPtr<MonoBehaviour>> behaviours(MemLabelIdentifier::DynamicArray);
        for (const std::string& name : output.behaviourScripts)
        {
            ScriptingObjectPtr instance = CreateScriptableObjectFromType(ScriptingClassGetSystemType(FixtureClass(name.c_str())), true);
            m_Assets.push_back(ScriptingObjectToNative<MonoBehaviour>(instance));
            behaviours.push_back(PPtr<MonoBehaviour>(m_Assets.back()));
        }
        m_Scripted->SetBehaviours(behaviours, m_Scripted->GetBehaviourVectorDescription());
        m_Scripted->PostLoad(0);

        static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
        static const char* const kPlain[] = {"Transform", nullptr};
        m_Hero = CreateGameObjectWithComponents("Hero", kAnimated);
        GameObject* body = CreateGameObjectWithComponents("Body", kPlain);
        body->QueryComponent<Transform>()->SetParent(m_Hero->QueryComponent<Transform>());
        m_Hero->QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 6, 7));
        if (withProbe)
        {
            ScriptingClassPtr probe = FixtureClass("AnimatorMoveProbe");
            if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), probe) == nullptr)
                CreateMonoScriptForClass(probe)->SetName("AnimatorMoveProbe");
            EXPECT_NE(nullptr, AddComponent(*m_Hero, TypeOf<MonoBehaviour>(), probe));
        }
        ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
        animator.SetUpdateMode(updateMode);
        animator.SetRuntimeAnimatorController(m_Scripted);
        GetDirectorManager().ApplyPendingGraphChanges();
        TakeJournal();
        return animator;
    }

    Vector3f RootPosition() const { return m_Hero->QueryComponent<Transform>()->GetLocalPosition(); }

    AnimatorController* controller = nullptr;
    AnimatorController* m_Scripted = nullptr;
    std::vector<MonoBehaviour*> m_Assets;
    std::vector<AnimationClip*> m_Clips;
    GameObject* m_Hero = nullptr;
};
} // namespace

TEST_F(AnimatorUpdate, TheStateClipMovesTheBoundTransformFrameByFrame)
{
    ::Animator& animator = MakeHero();
    ASSERT_TRUE(animator.IsInitialized());
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    float previous = -1.0f;
    for (int frame = 0; frame < 4; ++frame)
    {
        graph->Evaluate(0, 48000, kUpdateStep);
        const float time = StateTime(animator);
        ASSERT_LT(time, 1.0f);
        const Vector3f position = Body().GetLocalPosition();
        EXPECT_NEAR(2.0f * time, position.x, 1e-4f) << "frame " << frame;
        EXPECT_FLOAT_EQ(0.0f, position.y);
        EXPECT_GT(position.x, previous);
        previous = position.x;
    }
    EXPECT_GT(previous, 0.5f);
    // The root is not bound: its own values stay.
    const Vector3f root = m_Hero->QueryComponent<Transform>()->GetLocalPosition();
    EXPECT_FLOAT_EQ(5.0f, root.x);
    EXPECT_FLOAT_EQ(7.0f, root.z);
}

// The recorder: five updates of 0.1 s recorded give frames at 0 to 0.4. Played back, the frame at
// a time comes back (its state time and the body's place, as they were after that update) and
// stays while the graph runs on; half a step past a frame, the state machines advance the rest
// from it. Recording with a negative speed plays the frames back in reverse, and recording
// forwards again continues from the frame shown.
TEST_F(AnimatorUpdate, TheRecorderPlaysBackWhatItRecorded)
{
    ::Animator& animator = MakeHero();
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    EXPECT_EQ(-1.0f, animator.GetRecorderStartTime());
    animator.StartRecording(0);
    EXPECT_EQ(::Animator::kRecorderRecord, animator.GetRecorderMode());
    std::vector<float> times, places;
    for (int frame = 0; frame < 5; ++frame)
    {
        graph->Evaluate(0, 48000, kUpdateStep);
        times.push_back(StateTime(animator));
        places.push_back(Body().GetLocalPosition().x);
    }
    ASSERT_LT(times[0], times[4]);
    EXPECT_EQ(0.0f, animator.GetRecorderStartTime());
    EXPECT_NEAR(0.4f, animator.GetRecorderStopTime(), 1e-6f);
    animator.StopRecording();

    animator.StartPlayback();
    EXPECT_TRUE(animator.IsInPlaybackMode());
    for (int k : {3, 1, 4})
    {
        SCOPED_TRACE(k);
        animator.SetPlaybackTime(0.1f * float(k));
        for (int frame = 0; frame < 2; ++frame)
        {
            graph->Evaluate(0, 48000, kUpdateStep);
            EXPECT_NEAR(times[size_t(k)], StateTime(animator), 1e-5f);
            EXPECT_NEAR(places[size_t(k)], Body().GetLocalPosition().x, 1e-4f);
        }
    }
    animator.SetPlaybackTime(0.15f);
    graph->Evaluate(0, 48000, kUpdateStep);
    EXPECT_NEAR(0.5f * (times[1] + times[2]), StateTime(animator), 1e-4f);
    animator.SetPlaybackTime(9.0f);
    EXPECT_NEAR(0.4f, animator.GetPlaybackTime(), 1e-6f) << "clamped to the last frame";
    animator.StopPlayback();
    EXPECT_FALSE(animator.IsInPlaybackMode());
    const float before = StateTime(animator);
    graph->Evaluate(0, 48000, kUpdateStep);
    EXPECT_GT(StateTime(animator), before) << "the state machines run on";

    animator.StartRecording(0);
    times.clear();
    for (int frame = 0; frame < 5; ++frame)
    {
        graph->Evaluate(0, 48000, kUpdateStep);
        times.push_back(StateTime(animator));
    }
    animator.SetSpeed(-1.0f);
    EXPECT_TRUE(animator.IsInPlaybackMode());
    for (int k = 3; k >= 1; --k)
    {
        graph->Evaluate(0, 48000, kUpdateStep);
        EXPECT_NEAR(times[size_t(k)], StateTime(animator), 1e-5f) << k;
    }
    animator.SetSpeed(1.0f);
    graph->Evaluate(0, 48000, kUpdateStep);
    EXPECT_NEAR(times[2], StateTime(animator), 1e-4f);
    EXPECT_NEAR(0.2f, animator.GetRecorderStopTime(), 1e-6f) << "the frames after the one shown went";

    // A ring keeps the last frames; clearing the run-time state turns the recorder off.
    animator.StartRecording(3);
    for (int frame = 0; frame < 5; ++frame)
        graph->Evaluate(0, 48000, kUpdateStep);
    EXPECT_NEAR(0.2f, animator.GetRecorderStartTime(), 1e-6f);
    EXPECT_NEAR(0.4f, animator.GetRecorderStopTime(), 1e-6f);
    m_Hero->SetSelfActive(false);
    EXPECT_EQ(::Animator::kRecorderOff, animator.GetRecorderMode());
    m_Hero->SetSelfActive(true);
}

// Played back, no script takes the root over: "OnAnimatorMove" is not sent and the root takes
// the root curve's values of the frame shown, where recording it kept its own.
TEST_F(AnimatorUpdate, PlayedBackTheRootTakesTheRecordedValues)
{
    ::Animator& animator = MakeScriptedHero(::Animator::kUpdateNormal, true);
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    animator.StartRecording(0);
    std::vector<float> times;
    for (int frame = 0; frame < 3; ++frame)
    {
        graph->Evaluate(0, 48000, kUpdateStep);
        times.push_back(StateTime(animator));
    }
    EXPECT_NE(std::string::npos, TakeJournal().find("Move"));
    EXPECT_FLOAT_EQ(5.0f, RootPosition().x);
    animator.StopRecording();
    animator.StartPlayback();
    animator.SetPlaybackTime(0.1f);
    graph->Evaluate(0, 48000, kUpdateStep);
    EXPECT_EQ(std::string::npos, TakeJournal().find("Move"));
    EXPECT_NEAR(3.0f * times[1], RootPosition().x, 1e-4f);
    EXPECT_NEAR(2.0f * times[1], Body().GetLocalPosition().x, 1e-4f);
}

TEST_F(AnimatorUpdate, ACurveOnTheAnimatorDrivesItsParameter)
{
    ::Animator& animator = MakeHero();
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    const int32_t intensity = int32_t(ZlibCRC("Intensity"));
    for (int frame = 0; frame < 4; ++frame)
    {
        graph->Evaluate(0, 48000, kUpdateStep);
        float value = -1.0f;
        ASSERT_EQ(::Animator::kParameterDone, animator.GetFloat(intensity, value));
        EXPECT_NEAR(0.25f + 0.5f * StateTime(animator), value, 1e-4f) << "frame " << frame;
    }
    // A curve-driven parameter refuses scripts.
    EXPECT_NE(0, animator.SetFloat(intensity, 0.9f) & ::Animator::kParameterControlledByCurve);
}

TEST_F(AnimatorUpdate, AnInactiveAnimatorIsNotEvaluated)
{
    ::Animator& animator = MakeHero();
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    graph->Evaluate(0, 48000, kUpdateStep);
    const float moved = Body().GetLocalPosition().x;
    animator.SetEnabled(false);
    GetDirectorManager().ApplyPendingGraphChanges();
    Body().SetLocalPosition(Vector3f(-1, 0, 0));
    if (PlayableGraph* still = animator.GetGraphHandle().Resolve())
        still->Evaluate(0, 48000, kUpdateStep);
    EXPECT_FLOAT_EQ(-1.0f, Body().GetLocalPosition().x);
    EXPECT_GT(moved, 0.0f);
}

// A script's "OnAnimatorMove" takes the root over: the root keeps its own values while the curves
// move the rest; without it the root curve writes the root.
TEST_F(AnimatorUpdate, OnAnimatorMoveTakesOverTheRoot)
{
    for (const bool withProbe : {true, false})
    {
        ::Animator& animator = MakeScriptedHero(::Animator::kUpdateNormal, withProbe);
        ASSERT_EQ(withProbe, animator.HasOnAnimatorMoveHandler());
        PlayableGraph* graph = animator.GetGraphHandle().Resolve();
        ASSERT_NE(nullptr, graph);
        for (int frame = 0; frame < 3; ++frame)
            graph->Evaluate(0, 48000, kUpdateStep);
        const std::string intro = std::to_string(int32_t(ZlibCRC("Base Layer.Intro")));
        const std::string update = "FirstRecorder.Update " + intro + " 0";
        const std::string expected = withProbe ? "FirstRecorder.Enter " + intro + " 0|Move|" + update + "|Move|" + update + "|Move"
                                               : "FirstRecorder.Enter " + intro + " 0|" + update + "|" + update;
        EXPECT_EQ(expected, TakeJournal());
        const float time = StateTime(animator);
        EXPECT_NEAR(2.0f * time, Body().GetLocalPosition().x, 1e-4f) << withProbe;
        EXPECT_NEAR(withProbe ? 5.0f : 3.0f * time, RootPosition().x, 1e-4f) << withProbe;
        DestroyObjectHighLevel(m_Hero);
        m_Hero = nullptr;
        GetDirectorManager().ApplyPendingGraphChanges();
    }
}

namespace
{
const ::Animator* s_LoopAnimator = nullptr;
const Transform* s_LoopBody = nullptr;

// The 2D physics step's slot tells whether the body already has this step's pose: "behind"
// while the write-back is still to come.
void RecordPhysics2DStep()
{
    AnimatorStateInfo info{};
    if (s_LoopAnimator == nullptr || !s_LoopAnimator->GetAnimatorStateInfo(0, kCurrentAnimatorState, info))
        return;
    const bool written = std::fabs(s_LoopBody->GetLocalPosition().x - 2.0f * info.normalizedTime) < 1e-4f;
    JournalLine(written ? "Physics2D written" : "Physics2D behind");
}
} // namespace

// Update mode 1: the behaviour messages and "OnAnimatorMove" come once per fixed step right after
// the scripts' FixedUpdate, and the values are written after the 2D physics step.
TEST_F(AnimatorUpdate, UpdateMode1RunsOncePerFixedStepAndWritesAfterThe2DPhysics)
{
    DirectorLoop loop;
    g_PlayerLoopCallbacks[PlayerLoopSystem::FixedUpdate_Physics2DFixedUpdate] = &RecordPhysics2DStep;
    CleanupPlayerLoop();
    ::Animator& animator = MakeScriptedHero(::Animator::kUpdateAnimatePhysics, true);
    s_LoopAnimator = &animator;
    s_LoopBody = &Body();
    // The two frames after the time reset take one fixed step each.
    loop.Frame(0.05);
    loop.Frame(0.05);
    TakeJournal();
    const float before = StateTime(animator);
    loop.Frame(0.05);
    const std::string update = "FirstRecorder.Update " + std::to_string(int32_t(ZlibCRC("Base Layer.Intro"))) + " 0";
    EXPECT_EQ("Fixed|" + update + "|Move|Physics2D behind|Fixed|" + update + "|Move|Physics2D behind", TakeJournal());
    EXPECT_NEAR(before + 2 * 0.02f, StateTime(animator), 1e-4f) << "two fixed steps";
    EXPECT_NEAR(2.0f * StateTime(animator), Body().GetLocalPosition().x, 1e-4f) << "written after the last step";
    s_LoopAnimator = nullptr;
    s_LoopBody = nullptr;
    DestroyObjectHighLevel(m_Hero);
    m_Hero = nullptr;
    GetDirectorManager().ApplyPendingGraphChanges();
}

namespace
{
class AnimatorParameters : public AnimatorUpdate
{
};
} // namespace

TEST_F(AnimatorParameters, FailedCallsFormatTheirTextAndLogNothing)
{
    struct Case
    {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {::Animator::kParameterMissing, "Parameter 'x' does not exist."},
        {::Animator::kParameterTypeMismatch, "Parameter type 'x' does not match."},
        {::Animator::kParameterControlledByCurve, "Parameter 'x' is controlled by a curve."},
        {::Animator::kAnimatorHasNoController, ""},
        {::Animator::kParameterDone | ::Animator::kParameterMissing, ""},
        {0, ""},
    };
    LogCollector log(LogCollector::kQuietConsole);
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, ::Animator::ReportParameterError(c.code, "x").c_str()) << c.code;
    EXPECT_STREQ("Parameter 'Hash 123' does not exist.", ::Animator::ReportParameterErrorByHash(::Animator::kParameterMissing, 123).c_str());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(AnimatorParameters, TriggersAndBoolsAcceptEachOther)
{
    ::Animator& animator = MakeHero();
    const int32_t danger = int32_t(ZlibCRC("Danger"));
    const int32_t next = int32_t(ZlibCRC("Next"));
    bool value = true;
    ASSERT_EQ(::Animator::kParameterDone, animator.SetBool(danger, false));
    ASSERT_EQ(::Animator::kParameterDone, animator.SetTrigger(danger));
    ASSERT_EQ(::Animator::kParameterDone, animator.GetBool(danger, value));
    EXPECT_TRUE(value);
    ASSERT_EQ(::Animator::kParameterDone, animator.SetBool(next, true));
    ASSERT_EQ(::Animator::kParameterDone, animator.GetBool(next, value));
    EXPECT_TRUE(value);
    EXPECT_EQ(::Animator::kParameterMissing, animator.SetTrigger(int32_t(ZlibCRC("Nothing"))));
}

TEST_F(AnimatorParameters, AnAnimatorWithoutControllerAnswersSilently)
{
    static const char* const kComponents[] = {"Transform", "Animator", nullptr};
    m_Hero = CreateGameObjectWithComponents("Bare", kComponents);
    ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
    LogCollector log(LogCollector::kQuietConsole);
    bool value = true;
    EXPECT_EQ(::Animator::kAnimatorHasNoController, animator.SetTrigger(int32_t(ZlibCRC("Next"))));
    EXPECT_EQ(::Animator::kAnimatorHasNoController, animator.GetBool(int32_t(ZlibCRC("Next")), value));
    EXPECT_FALSE(value);
    animator.Play(int32_t(ZlibCRC("Base.Calm")), 0, 0.0f);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(AnimatorParameters, TwoControllerPlayablesCombineTheirCodes)
{
    ::Animator& animator = MakeHero();
    // A second controller that knows "Next" but not "Danger".
    AnimatorController* other = ProduceObject<AnimatorController>();
    ControllerCompileOutput output;
    ASSERT_TRUE(CompileControllerText("other.json", R"({"name": "Other", "clips": ["A"], "parameters": [{"name": "Next", "type": "trigger"}],
        "layers": [{"name": "Base Layer", "stateMachine": {"defaultState": "Idle", "states": [{"name": "Idle", "motion": "A"}]}}]})",
        *other, output));
    AnimationClip* clip = ProduceObject<AnimationClip>();
    dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
    clips.push_back(PPtr<AnimationClip>(clip));
    other->SetAnimationClips(clips);
    other->PostLoad(0);
    PlayableGraph* graph = PlayableGraph::Create("Other");
    AnimatorControllerPlayable* second = graph->CreatePlayable<AnimatorControllerPlayable>();
    second->SetAnimatorController(other);
    AnimationPlayableOutput* extra = graph->CreateOutput<AnimationPlayableOutput>("Extra");
    extra->SetSourcePlayable(second);
    extra->SetTarget(&animator);
    ASSERT_EQ(2u, animator.GetControllerPlayables().size());

    LogCollector log(LogCollector::kQuietConsole);
    const int32_t next = int32_t(ZlibCRC("Next"));
    const int32_t danger = int32_t(ZlibCRC("Danger"));
    EXPECT_EQ(::Animator::kParameterDone, animator.SetTrigger(next));
    bool value = false;
    EXPECT_EQ(kParameterDone, second->GetBool(uint32_t(next), value));
    EXPECT_TRUE(value) << "both are set";
    EXPECT_EQ(::Animator::kParameterDone | ::Animator::kParameterMissing, animator.SetBool(danger, false));
    ASSERT_EQ(::Animator::kParameterDone, animator.GetBool(danger, value)) << "the first controller playable answers reads";
    EXPECT_FALSE(value);
    EXPECT_STREQ("", ::Animator::ReportParameterError(animator.SetBool(danger, true), "Danger").c_str());
    EXPECT_TRUE(log.Messages().empty());

    // Bound outputs that reach no controller playable answer 0.
    extra->SetTarget(nullptr);
    PlayableGraph::Destroy(animator.GetGraphHandle());
    GetDirectorManager().ApplyPendingGraphChanges();
    extra->SetSourcePlayable(nullptr);
    extra->SetTarget(&animator);
    ASSERT_EQ(1u, animator.GetBoundPlayables().size());
    EXPECT_EQ(0, animator.SetTrigger(next));
    extra->SetTarget(nullptr);
    PlayableGraph::Destroy(graph->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
    DestroySingleObject(other);
    DestroySingleObject(clip);
}

TEST_F(AnimatorParameters, AnOverrideOfTheSameBaseKeepsTheStateAndSwapsTheClips)
{
    ::Animator& animator = MakeHero();
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    graph->Evaluate(0, 48000, kUpdateStep);
    graph->Evaluate(0, 48000, kUpdateStep);
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    AnimatorStateInfo before{};
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, before));
    ASSERT_GT(before.normalizedTime, 0.0f);

    // The same controller again changes nothing.
    animator.SetRuntimeAnimatorController(controller);
    EXPECT_EQ(playable, animator.GetControllerPlayable());
    EXPECT_FLOAT_EQ(before.normalizedTime, StateTime(animator));

    // The override moves "Body" the other way.
    AnimationClip* backwards = ProduceObject<AnimationClip>();
    backwards->AddPositionCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(-4, 0, 0)), "Body");
    backwards->BuildMuscleClip();
    AnimatorOverrideController* overrides = ProduceObject<AnimatorOverrideController>();
    overrides->SetName("Backwards");
    overrides->SetController(PPtr<RuntimeAnimatorController>(controller));
    dynamic_array<AnimationClipOverride> entries(MemLabelIdentifier::DynamicArray);
    entries.push_back(AnimationClipOverride{PPtr<AnimationClip>(m_Clips[0]), PPtr<AnimationClip>(backwards)});
    overrides->SetClips(entries);
    overrides->PostLoad(0);
    animator.SetRuntimeAnimatorController(overrides);
    EXPECT_EQ(overrides, animator.GetRuntimeAnimatorController());
    ASSERT_EQ(playable, animator.GetControllerPlayable()) << "the controller playable stays";
    AnimatorStateInfo after{};
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, after));
    EXPECT_EQ(before.fullPathHash, after.fullPathHash);
    EXPECT_FLOAT_EQ(before.normalizedTime, after.normalizedTime);
    graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    graph->Evaluate(0, 48000, kUpdateStep);
    EXPECT_NEAR(-4.0f * StateTime(animator), Body().GetLocalPosition().x, 1e-4f) << "the override's clip plays";
    EXPECT_GT(StateTime(animator), after.normalizedTime);

    DestroyObjectHighLevel(m_Hero);
    m_Hero = nullptr;
    GetDirectorManager().ApplyPendingGraphChanges();
    DestroySingleObject(overrides);
    DestroySingleObject(backwards);
}

TEST_F(AnimatorParameters, AnOverrideWithoutBaseIsRefusedOncePerCallAndTheOldControllerStays)
{
    ::Animator& animator = MakeHero();
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    AnimatorOverrideController* overrides = ProduceObject<AnimatorOverrideController>();
    overrides->SetName("Ovr");
    LogCollector log(LogCollector::kQuietConsole);
    animator.SetRuntimeAnimatorController(overrides);
    animator.SetRuntimeAnimatorController(overrides);
    const std::string text = "Could not set Runtime Animator Controller. The controller Ovr is an AnimatorOverrideController with no AnimatorController to override.";
    EXPECT_EQ((std::vector<std::string>{text, text}), log.Messages());
    EXPECT_EQ(controller, animator.GetRuntimeAnimatorController());
    EXPECT_EQ(playable, animator.GetControllerPlayable());
    DestroySingleObject(overrides);
}

TEST_F(AnimatorParameters, PlayOnAnInactiveObjectDoesNothing)
{
    ::Animator& animator = MakeHero();
    animator.SetKeepAnimatorControllerStateOnDisable(true);
    const int32_t calm = int32_t(ZlibCRC("Base.Calm"));
    const int32_t tense = int32_t(ZlibCRC("Base.Tense"));
    animator.GetGameObject().SetSelfActive(false);
    animator.Play(tense, 0, 0.5f);
    animator.GetGameObject().SetSelfActive(true);
    GetDirectorManager().ApplyPendingGraphChanges();
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    graph->Evaluate(0, 48000, kUpdateStep);
    AnimatorStateInfo info{};
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
    EXPECT_EQ(calm, info.fullPathHash);
    animator.Play(tense, 0, 0.5f);
    graph->Evaluate(0, 48000, kUpdateStep);
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
    EXPECT_EQ(tense, info.fullPathHash) << "an active one goes on the next frame";
}

// Through the script's own Animator.StringToHash: the standard CRC-32 of the text up to its
// first NUL, 0 for null and empty.
TEST_F(AnimatorParameters, ScriptsHashNamesToTheirCrc)
{
    ScriptingClassPtr klass = GetAnimationScriptingClasses().animator;
    ASSERT_NE(nullptr, klass);
    ScriptingMethodPtr method = ScriptingClassGetMethod(klass, "StringToHash", 1);
    ASSERT_NE(nullptr, method);
    struct Case
    {
        const char* text;
        size_t length;
        int32_t hash;
    };
    const Case cases[] = {
        {"abc", 3, int32_t(0x352441C2)},
        {"abc", 3, int32_t(ZlibCRC("abc"))},
        {"", 0, 0},
        {nullptr, 0, 0},
        {"ab\0c", 4, int32_t(ZlibCRC("ab"))},
        {"Base Layer.Intro", 16, int32_t(ZlibCRC("Base Layer.Intro"))},
    };
    for (const Case& c : cases)
    {
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddManagedString(c.text != nullptr ? ScriptingStringNewLen(c.text, c.length) : nullptr);
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(c.hash, invocation.InvokeReturningInt(&exception)) << (c.text != nullptr ? c.text : "null");
        EXPECT_EQ(nullptr, exception);
    }
}

// The state's clip drives a script's float field and swaps its object reference halfway, written
// through the animator's bindings at every frame.
TEST_F(AnimatorUpdate, AClipAnimatesAScriptsFieldsEveryFrame)
{
    LoadedAnimationModule module;
    m_Scripted = ProduceObject<AnimatorController>();
    ControllerCompileOutput output;
    ASSERT_TRUE(CompileControllerText("fields.json", R"({"name": "Fields", "clips": ["A"],
        "layers": [{"name": "Base Layer", "stateMachine": {"defaultState": "Idle", "states": [
            {"name": "Idle", "motion": "A"}]}}]})",
        *m_Scripted, output));
    const ScriptingClassPtr animatedClass = FixtureClass("Animated");
    MonoScript* script = FindMonoScriptForClass(GetScriptingManager().GetScripts(), animatedClass);
    if (script == nullptr)
    {
        script = CreateMonoScriptForClass(animatedClass);
        script->SetName("Animated");
    }
    static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
    static const char* const kPlain[] = {"Transform", nullptr};
    m_Hero = CreateGameObjectWithComponents("Hero", kAnimated);
    GameObject* body = CreateGameObjectWithComponents("Body", kPlain);
    Transform& heroTransform = *m_Hero->QueryComponent<Transform>();
    Transform& bodyTransform = *body->QueryComponent<Transform>();
    bodyTransform.SetParent(&heroTransform);
    Kestu::Component* animated = AddComponent(*body, TypeOf<MonoBehaviour>(), animatedClass);
    ASSERT_NE(nullptr, animated);

    AnimationClip* clip = ProduceObject<AnimationClip>();
    m_Clips.push_back(clip);
    clip->AddFloatCurve(StraightCurve(1.0f, 3.0f), "Body", TypeOf<MonoBehaviour>(), "speed", PPtr<Object>(script));
    PPtrKeyframe keys[2];
    keys[0].time = 0.0f;
    keys[0].value = PPtr<Object>(&heroTransform);
    keys[1].time = 0.5f;
    keys[1].value = PPtr<Object>(&bodyTransform);
    clip->AddPPtrCurve(keys, 2, "Body", TypeOf<MonoBehaviour>(), "target", PPtr<Object>(script));
    clip->BuildMuscleClip();
    dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
    clips.push_back(PPtr<AnimationClip>(clip));
    m_Scripted->SetAnimationClips(clips);
    m_Scripted->PostLoad(0);
    ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
    animator.SetRuntimeAnimatorController(m_Scripted);
    GetDirectorManager().ApplyPendingGraphChanges();
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);

    bool sawHero = false;
    bool sawBody = false;
    for (int frame = 0; frame < 8; ++frame)
    {
        graph->Evaluate(0, 48000, kUpdateStep);
        const float time = StateTime(animator);
        EXPECT_NEAR(1.0f + 2.0f * time, ManagedField<float>(*animated, "speed"), 1e-4f) << "frame " << frame;
        if (std::fabs(time - 0.5f) < 0.02f)
            continue;
        const int32_t expected = (time < 0.5f ? heroTransform : bodyTransform).GetInstanceID();
        EXPECT_EQ(expected, ManagedReferenceID(*animated, "target")) << "frame " << frame << " at " << time;
        sawHero |= time < 0.5f;
        sawBody |= time > 0.5f;
    }
    EXPECT_TRUE(sawHero && sawBody);
}
