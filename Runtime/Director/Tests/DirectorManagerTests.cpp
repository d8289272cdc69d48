// The director: change application, update lists, hooks, frame times with the audio clock, and
// its player-loop systems as the player loop runs them.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstring>
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace directortest::manager
{
namespace
{
class DirectorManager : public DirectorTest
{
};
class DirectorAudioClock : public DirectorTest
{
};
class DirectorPlayerLoop : public DirectorTest
{
};

bool Contains(const List<PlayableGraph>& list, const PlayableGraph* graph)
{
    for (const ListNode<PlayableGraph>* node = list.First(); node != list.End(); node = node->GetNext())
        if (node->GetData() == graph)
            return true;
    return false;
}

// Whether some update list evaluates the graph.
bool IsEvaluated(const PlayableGraph* graph)
{
    const ::DirectorManager& director = GetDirectorManager();
    for (int32_t list = 0; list < kDirectorUpdateListCount; ++list)
        for (const dynamic_array<DirectorEvaluationEntry>* entries : {&director.GetJobSafeEntries(list), &director.GetMainThreadEntries(list)})
            for (const DirectorEvaluationEntry& entry : *entries)
                if (entry.graph == graph)
                    return true;
    return false;
}
}

TEST_F(DirectorManager, PlayAndStopQueuedTogetherAreAppliedInOrderInOnePass)
{
    RecordingPlayable* root = nullptr;
    PlayableGraph* graph = MakeGraph(&root);
    graph->Play();
    graph->Stop();
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ((std::vector<int32_t>{kPlayStatePlaying, kPlayStatePaused}), root->states);
    EXPECT_TRUE(root->HasFlag(Playable::kGraphStopNotified));
    EXPECT_TRUE(Contains(GetDirectorManager().GetStoppedGraphs(), graph));
    EXPECT_FALSE(Contains(GetDirectorManager().GetPlayingGraphs(), graph));
    EXPECT_FALSE(IsEvaluated(graph));
}

TEST_F(DirectorManager, AGraphPlayedFromANotificationStartsInTheNextPassOfTheSameApplication)
{
    RecordingPlayable* first = nullptr;
    RecordingPlayable* second = nullptr;
    PlayableGraph* started = MakeGraph(&first);
    PlayableGraph* follower = MakeGraph(&second);
    first->onPlayStateChanged = [follower](int32_t state) {
        if (state == kPlayStatePlaying)
            follower->Play();
    };
    started->Play();
    GetDirectorManager().ApplyPendingGraphChanges();
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePlaying}, second->states);
    EXPECT_TRUE(IsEvaluated(started));
    EXPECT_TRUE(IsEvaluated(follower));
}

TEST_F(DirectorManager, ChangesOfAnEleventhChainedPassWaitForTheNextApplication)
{
    constexpr int kGraphs = ::DirectorManager::kMaxChangePasses + 1;
    PlayableGraph* graphs[kGraphs];
    RecordingPlayable* roots[kGraphs];
    for (int i = 0; i < kGraphs; ++i)
        graphs[i] = MakeGraph(&roots[i]);
    for (int i = 0; i + 1 < kGraphs; ++i)
    {
        PlayableGraph* next = graphs[i + 1];
        roots[i]->onPlayStateChanged = [next](int32_t) { next->Play(); };
    }
    graphs[0]->Play();
    ::DirectorManager& director = GetDirectorManager();
    director.ApplyPendingGraphChanges();
    for (int i = 0; i < kGraphs - 1; ++i)
        EXPECT_TRUE(IsEvaluated(graphs[i])) << i;
    EXPECT_FALSE(IsEvaluated(graphs[kGraphs - 1]));
    EXPECT_TRUE(roots[kGraphs - 1]->states.empty());
    EXPECT_EQ(1, m_Log.Count("PlayableGraph changes queued further changes for 10 passes; the rest are applied at the next update"));

    director.ApplyPendingGraphChanges();
    EXPECT_TRUE(IsEvaluated(graphs[kGraphs - 1])) << "carried over, not dropped";
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePlaying}, roots[kGraphs - 1]->states);
}

TEST_F(DirectorManager, OnlyPlayingGraphsOfTheirListAreEvaluated)
{
    ::DirectorManager& director = GetDirectorManager();
    PlayableGraph* idle = MakeGraph();
    idle->SetUpdateList(3);
    director.ApplyPendingGraphChanges();
    EXPECT_FALSE(IsEvaluated(idle)) << "not playing";

    PlayableGraph* graph = MakeGraph();
    graph->SetUpdateList(3);
    graph->SetTimeUpdateMode(kTimeUpdateGameTime);
    graph->Play();
    director.ApplyPendingGraphChanges();
    ASSERT_EQ(1u, director.GetJobSafeEntries(3).size());
    EXPECT_EQ(graph, director.GetJobSafeEntries(3)[0].graph);

    graph->SetUpdateList(4);
    EXPECT_EQ(3, graph->GetUpdateList()) << "the list changes only while the graph is stopped";

    graph->SetTimeUpdateMode(kTimeUpdateManual);
    director.ApplyPendingGraphChanges();
    EXPECT_FALSE(IsEvaluated(graph));
    EXPECT_TRUE(graph->IsPlaying());
    graph->Play();
    director.ApplyPendingGraphChanges();
    EXPECT_FALSE(IsEvaluated(graph)) << "Play does nothing until Stop";
    graph->Stop();
    graph->SetTimeUpdateMode(kTimeUpdateGameTime);
    graph->Play();
    director.ApplyPendingGraphChanges();
    EXPECT_TRUE(IsEvaluated(graph));

    // A list that does not exist is refused.
    idle->SetUpdateList(7);
    EXPECT_EQ(3, idle->GetUpdateList());
    EXPECT_EQ(1u, m_Log.MessagesOf({LogTypeError}).size());
}

TEST_F(DirectorManager, ADestroyedGraphIsInvalidAtOnceAndGoneBeforeTheNextListRuns)
{
    RecordingPlayable* root = nullptr;
    PlayableGraph* graph = MakeGraph(&root);
    graph->SetTimeUpdateMode(kTimeUpdateGameTime);
    graph->Play();
    DirectorUpdate();
    const HPlayableGraph handle = graph->GetOrCreateNode();
    const HPlayable playable = root->GetOrCreateNode();
    root->onPlayStateChanged = [](int32_t state) { EXPECT_EQ(kPlayStatePaused, state) << "the destroy pass reports a pause"; };

    PlayableGraph::Destroy(handle);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(playable.IsValid()) << "until the director tears the graph down";
    PlayableGraph::Destroy(handle); // stale: ignored
    DirectorUpdate();
    EXPECT_FALSE(playable.IsValid());
    EXPECT_FALSE(Contains(GetDirectorManager().GetPlayingGraphs(), graph));
    EXPECT_EQ(0u, GetDirectorManager().GetJobSafeEntries(2).size());
}

TEST_F(DirectorManager, HooksGatherTheirOutputsInTheOrderGraphsStartedPlaying)
{
    RecordingOutput* outputs[3];
    PlayableGraph* first = MakeGraph(nullptr, &outputs[0]);
    PlayableGraph* second = MakeGraph(nullptr, &outputs[1]);
    outputs[2] = second->CreateOutput<RecordingOutput>("Second");
    const DirectorListCallback other = [](const dynamic_array<PlayableOutput*>&, int32_t) {};
    outputs[0]->hooks = {{other, 2}, {&RecordHook, 2}};
    outputs[1]->hooks = {{&RecordHook, 2}};
    outputs[2]->hooks = {{&RecordHook, 2}, {other, 5}};
    second->Play();
    first->Play();
    ::DirectorManager& director = GetDirectorManager();
    director.ApplyPendingGraphChanges();
    const dynamic_array<DirectorListHook>& hooks = director.GetHooks(2);
    ASSERT_EQ(2u, hooks.size());
    EXPECT_EQ(&RecordHook, hooks[0].callback) << "the second graph started first";
    EXPECT_EQ((std::vector<PlayableOutput*>{outputs[1], outputs[2], outputs[0]}), std::vector<PlayableOutput*>(hooks[0].outputs.begin(), hooks[0].outputs.end()));
    EXPECT_EQ(other, hooks[1].callback);
    ASSERT_EQ(1u, director.GetHooks(5).size());
    director.RunListCallbacks(2);
    EXPECT_EQ(std::vector<std::string>{"2x3"}, RecordedHooks());
}

TEST_F(DirectorManager, AGraphMeetingAPlayableThatCannotRunOnAJobMovesToTheMainThread)
{
    RecordingPlayable* root = nullptr;
    PlayableGraph* graph = MakeGraph(&root);
    RecordingPlayable* child = graph->CreatePlayable<RecordingPlayable>();
    ASSERT_TRUE(Playable::Connect(child, 0, root, -1));
    graph->SetTimeUpdateMode(kTimeUpdateGameTime);
    graph->Play();
    ::DirectorManager& director = GetDirectorManager();
    director.UpdateList(2);
    ASSERT_EQ(1u, director.GetJobSafeEntries(2).size());
    EXPECT_EQ(1, child->prepareFrameCount);

    // Its safety changes after it started: the job pass cuts the tree there.
    child->jobSafe = false;
    director.SampleTime();
    director.EvaluateList(2);
    EXPECT_EQ(1, child->prepareFrameCount);
    EXPECT_FALSE(graph->IsJobSafe());
    director.SampleTime();
    director.UpdateList(2);
    EXPECT_EQ(0u, director.GetJobSafeEntries(2).size());
    ASSERT_EQ(1u, director.GetMainThreadEntries(2).size());
    EXPECT_EQ(2, child->prepareFrameCount) << "prepared on the main thread from the next list run";

    // A check requested later finds it safe again.
    child->jobSafe = true;
    graph->RequestJobSafetyCheck();
    director.ApplyPendingGraphChanges();
    EXPECT_EQ(1u, director.GetJobSafeEntries(2).size());
}

TEST_F(DirectorManager, DeferredEvaluationsRunOnceAtTheirSystem)
{
    RecordingPlayable* root = nullptr;
    RecordingOutput* output = nullptr;
    PlayableGraph* graph = MakeGraph(&root, &output);
    output->hooks = {{&RecordHook, 3}};
    PlayableGraph* gone = MakeGraph();
    ::DirectorManager& director = GetDirectorManager();
    director.QueueDeferredEvaluation(graph->GetOrCreateNode());
    director.QueueDeferredEvaluation(gone->GetOrCreateNode());
    director.QueueNotificationFlush(graph->GetOrCreateNode());
    EXPECT_TRUE((graph->GetFlags() & PlayableGraph::kDeferredEvaluation) != 0);
    PlayableGraph::Destroy(gone->GetOrCreateNode());
    DirectorDeferredEvaluate();
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePlaying}, root->states) << "a manual evaluation: the graph starts";
    EXPECT_EQ(0.0, root->GetTime()) << "with no elapsed time";
    EXPECT_EQ(std::vector<std::string>{"3"}, RecordedHooks());
    EXPECT_EQ(0, graph->GetFlags() & PlayableGraph::kDeferredEvaluation);
    EXPECT_FALSE(Contains(director.GetStoppedGraphs(), gone)) << "pending changes applied after the evaluations";
    DirectorDeferredEvaluate();
    EXPECT_EQ(1u, RecordedHooks().size()) << "the queue was emptied";
}

TEST_F(DirectorManager, HooksRunInTheOrderOfTheirListsAcrossFixedSteps)
{
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> saved;
    std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), saved.begin());
    ScriptedTime time;
    g_PlayerLoopCallbacks[PlayerLoopSystem::Initialization_PlayerUpdateTime] = [] { GetTimeManager().Update(); };
    CleanupPlayerLoop();

    RecordingOutput* output = nullptr;
    PlayableGraph* graph = MakeGraph(nullptr, &output);
    output->hooks = {{&RecordHook, 0}, {&RecordHook, 1}, {&RecordHook, 3}, {&RecordHook, 4}};
    graph->Play();
    // The two frames after a time reset take one fixed step each; 0.05 s at steps of 0.02 s two.
    PlayerLoop();
    PlayerLoop();
    RecordedHooks().clear();
    time.Frame(0.05);
    // The time manager's own update is the first system; the clock is already moved.
    g_PlayerLoopCallbacks[PlayerLoopSystem::Initialization_PlayerUpdateTime] = nullptr;
    PlayerLoop();
    EXPECT_EQ((std::vector<std::string>{"0", "1", "0", "1", "3", "4"}), RecordedHooks());

    CleanupPlayerLoop();
    std::copy(saved.begin(), saved.end(), std::begin(g_PlayerLoopCallbacks));
}

TEST_F(DirectorManager, TheAudioClockResetAndThePauseHandlersReachTheDirector)
{
    ScriptedTime time;
    ::DirectorManager& director = GetDirectorManager();
    for (int frame = 0; frame < 3; ++frame)
        time.Frame(0.1);
    director.SampleTime();
    ASSERT_GT(director.GetFrameTime(false).unscaledDeltaTime, 0.0f);
    GlobalCallbacks::Get().audioClockReset.Invoke();
    time.Frame(0.1);
    director.SampleTime();
    EXPECT_EQ(0.0f, director.GetFrameTime(false).deltaTime);
    EXPECT_EQ(0.0f, director.GetFrameTime(false).unscaledDeltaTime);
    time.Frame(0.1);
    director.SampleTime();
    EXPECT_GT(director.GetFrameTime(false).unscaledDeltaTime, 0.0f) << "only the next frame";

    // Every playable of a playing graph is told of the pause.
    struct PauseRecorder : RecordingPlayable
    {
        void OnDirectorPause(bool paused) override { pauses.push_back(paused); }
        std::vector<bool> pauses;
    };
    PlayableGraph* graph = PlayableGraph::Create("Paused");
    PauseRecorder* playable = graph->CreatePlayable<PauseRecorder>();
    graph->Play();
    director.ApplyPendingGraphChanges();
    director.SetPaused(true);
    EXPECT_TRUE(director.IsPaused());
    director.SetPaused(false);
    EXPECT_EQ((std::vector<bool>{true, false}), playable->pauses);

    // Shutdown's world teardown applies pending changes.
    graph->Stop();
    GlobalCallbacks::Get().beforeWorldDestroyed.Invoke();
    EXPECT_TRUE(Contains(director.GetStoppedGraphs(), graph));
}

TEST_F(DirectorAudioClock, TheFirstFrameTakesTheClockAndNoTime)
{
    ScriptedAudio audio;
    audio.clock = 96000;
    SetIAudio(&audio);
    DirectorFrameTime time;
    time.unscaledDeltaTime = 1.0f / 60.0f;
    GetDirectorManager().UpdateDSPClockTime(time);
    EXPECT_EQ(96000u, time.audioSamplePosition);
    EXPECT_EQ(0.0f, time.audioDeltaTime);
    EXPECT_EQ(48000u, time.sampleRate);
    EXPECT_EQ(1024u, time.bufferSize);
}

TEST_F(DirectorAudioClock, DeltasFollowTheClockAndConvergeAfterAJump)
{
    ScriptedAudio audio;
    audio.clock = 4800;
    SetIAudio(&audio);
    const ::DirectorManager& director = GetDirectorManager();
    DirectorFrameTime time;
    time.unscaledDeltaTime = 1.0f / 60.0f;
    director.UpdateDSPClockTime(time);
    double sum = 0.0;
    for (int frame = 0; frame < 600; ++frame)
    {
        audio.clock += 800;
        director.UpdateDSPClockTime(time);
        sum += time.audioDeltaTime;
    }
    EXPECT_NEAR(10.0, sum, 1024.0 / 48000.0) << "the clock moved 600 x 800 samples";

    // The drift measures the clock against the position before each frame's advance, so the
    // position settles a little ahead of the clock; that offset is where it converges back to.
    const auto lagOf = [&] { return double(audio.clock) - (double(time.audioSamplePosition) + time.audioSampleFraction); };
    const double settled = lagOf();
    ASSERT_LT(std::fabs(time.drift), 512.0);

    // A jump of more than two buffers: the prediction takes the clock at once, the position
    // converges on it.
    audio.clock += 800 + 5000;
    director.UpdateDSPClockTime(time);
    EXPECT_EQ(audio.clock, time.predictedSamplePosition);
    double lag = lagOf();
    ASSERT_GT(lag, settled + 4000.0) << "the position is not reset";
    int frames = 0;
    while (std::fabs(time.drift) > 512.0 && frames < 1000)
    {
        audio.clock += 800;
        director.UpdateDSPClockTime(time);
        EXPECT_LT(lagOf(), lag) << "frame " << frames;
        EXPECT_GT(lagOf(), settled - 1.0) << "no overshoot, frame " << frames;
        lag = lagOf();
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    EXPECT_NEAR(settled, lag, 8.0);
}

TEST_F(DirectorAudioClock, WithoutAnAudioModuleThereIsNoAudioTime)
{
    RecordingPlayable* root = nullptr;
    PlayableGraph* graph = MakeGraph(&root);
    graph->Play();
    ScriptedTime time;
    for (int frame = 0; frame < 3; ++frame)
    {
        time.Frame(0.1);
        DirectorSampleTime();
        DirectorUpdate();
    }
    EXPECT_EQ(0.0f, GetDirectorManager().GetFrameTime(false).audioDeltaTime);
    EXPECT_EQ(0u, GetDirectorManager().GetFrameTime(false).audioSamplePosition);
    EXPECT_EQ(0.0, root->GetTime()) << "a graph on the audio clock does not advance";
}

TEST_F(DirectorAudioClock, EachTimeUpdateModeTakesItsDelta)
{
    ScriptedAudio audio;
    SetIAudio(&audio);
    ScriptedTime time;
    time.Get().SetTimeScale(0.5f);
    struct Case
    {
        uint32_t mode;
        int32_t list;
    };
    // Manual graphs (mode 3) are in no list; other unknown modes advance by nothing too.
    const Case cases[] = {{0, 2}, {1, 2}, {2, 2}, {7, 2}, {0, 0}, {1, 0}, {2, 1}};
    std::vector<RecordingOutput*> outputs;
    for (const Case& c : cases)
    {
        RecordingOutput* output = nullptr;
        PlayableGraph* graph = MakeGraph(nullptr, &output);
        graph->SetUpdateList(c.list);
        graph->SetTimeUpdateMode(c.mode);
        graph->Play();
        outputs.push_back(output);
    }
    ::DirectorManager& director = GetDirectorManager();
    director.ApplyPendingGraphChanges();
    for (int frame = 0; frame < 3; ++frame)
    {
        time.Frame(0.1);
        audio.clock += 4800;
        director.SampleTime();
        director.FixedSampleTime();
    }
    const DirectorFrameTime& frameTime = director.GetFrameTime(false);
    const DirectorFrameTime& fixedTime = director.GetFrameTime(true);
    ASSERT_GT(frameTime.audioDeltaTime, 0.0f);
    ASSERT_NE(frameTime.deltaTime, frameTime.unscaledDeltaTime);
    for (int32_t list = 0; list < 3; ++list)
        director.EvaluateList(list);
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " list " << c.list);
        ASSERT_FALSE(outputs[i]->frames.empty());
        const SeenFrame& seen = outputs[i]->frames.back();
        const DirectorFrameTime& record = c.list < 2 ? fixedTime : frameTime;
        const double expected[] = {record.audioDeltaTime, record.deltaTime, record.unscaledDeltaTime, 0.0};
        EXPECT_EQ(expected[c.mode < 3 ? c.mode : 3], seen.deltaTime);
        EXPECT_EQ(c.mode == 0 ? record.audioSamplePosition : record.predictedSamplePosition, seen.samplePosition);
        EXPECT_EQ(record.sampleRate, seen.sampleRate);
    }
    EXPECT_EQ(0.0f, fixedTime.audioDeltaTime) << "the fixed record has no audio time";
    EXPECT_FLOAT_EQ(time.Get().GetFixedDeltaTime(), fixedTime.deltaTime);
}

TEST_F(DirectorAudioClock, ResumingReadsTheClockAgain)
{
    ScriptedAudio audio;
    audio.clock = 48000;
    SetIAudio(&audio);
    ScriptedTime time;
    ::DirectorManager& director = GetDirectorManager();
    for (int frame = 0; frame < 3; ++frame)
    {
        time.Frame(0.1);
        audio.clock += 4800;
        director.SampleTime();
    }
    ASSERT_GT(director.GetFrameTime(false).audioDeltaTime, 0.0f);
    director.SetPaused(true);
    audio.clock += 48000;
    director.SetPaused(false);
    time.Frame(0.1);
    director.SampleTime();
    EXPECT_EQ(0.0f, director.GetFrameTime(false).audioDeltaTime);
    EXPECT_EQ(audio.clock, director.GetFrameTime(false).audioSamplePosition);
}

TEST_F(DirectorPlayerLoop, TheTenSystemsSitAtTheirPlacesOfThePlayerLoop)
{
    struct Case
    {
        const char* phase;
        const char* system;
        int32_t position;
        PlayerLoopCallback callback;
    };
    const Case cases[] = {
        {"EarlyUpdate", "DirectorSampleTime", 28, &DirectorSampleTime},
        {"FixedUpdate", "DirectorFixedSampleTime", 2, &DirectorFixedSampleTime},
        {"FixedUpdate", "DirectorFixedUpdate", 5, &DirectorFixedUpdate},
        {"FixedUpdate", "DirectorFixedUpdatePostPhysics", 10, &DirectorFixedUpdatePostPhysics},
        {"Update", "DirectorUpdate", 3, &DirectorUpdate},
        {"PreLateUpdate", "DirectorUpdateAnimationBegin", 1, &DirectorUpdateAnimationBegin},
        {"PreLateUpdate", "DirectorUpdateAnimationEnd", 3, &DirectorUpdateAnimationEnd},
        {"PreLateUpdate", "DirectorDeferredEvaluate", 4, &DirectorDeferredEvaluate},
        {"PostLateUpdate", "DirectorLateUpdate", 1, &DirectorLateUpdate},
        {"PostLateUpdate", "DirectorRenderImage", 19, &DirectorRenderImage},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.system);
        const int32_t index = FindPlayerLoopSystem(c.phase, c.system);
        ASSERT_GE(index, 0);
        const PlayerLoopPhaseInfo& phase = GetPlayerLoopPhaseInfo(GetPlayerLoopSystemPhase(index));
        EXPECT_STREQ(c.phase, phase.name);
        EXPECT_EQ(c.position, index - phase.firstSystem);
        EXPECT_EQ(c.callback, g_PlayerLoopCallbacks[index]) << "installed when the director's module loaded";
    }
}

TEST_F(DirectorPlayerLoop, RenderImageRunsOnlyOnRenderingFramesOfAUsableDevice)
{
    RecordingOutput* output = nullptr;
    PlayableGraph* graph = MakeGraph(nullptr, &output);
    graph->SetUpdateList(6);
    output->hooks = {{&RecordHook, 6}};
    graph->Play();
    GfxDevice* previous = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
    SetGfxDevice(nullptr);
    DirectorRenderImage();
    EXPECT_TRUE(RecordedHooks().empty()) << "no device: the frame does not render";
    EXPECT_TRUE(IsEvaluated(graph) == false) << "nothing applied either";

    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    device.SetValidState(false);
    DirectorRenderImage();
    EXPECT_TRUE(RecordedHooks().empty()) << "a lost device";
    device.SetValidState(true);
    DirectorRenderImage();
    EXPECT_EQ(std::vector<std::string>{"6"}, RecordedHooks());
    EXPECT_EQ(2u, output->frames.size()) << "the start pass, then the list's evaluation";
    SetGfxDevice(previous);
}
}
