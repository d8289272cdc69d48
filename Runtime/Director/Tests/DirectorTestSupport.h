// Shared by the director's tests: a fixture that leaves no graph behind, a recording playable
// (prepare data, prepare frame, play-state changes, time advances), a recording output (its hooks
// and the frames it sees), a scripted audio output and a time manager on a scripted clock.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/SilentAudio.h"

class TimeManager;

namespace directortest
{
class RecordingPlayable : public Playable
{
public:
    explicit RecordingPlayable(int32_t outputKind = Playable::kAnyOutputKind) : Playable(outputKind) {}

    bool CanEvaluateOnJobThread() const override { return jobSafe && Playable::CanEvaluateOnJobThread(); }
    void PrepareData(const PlayableVisit& visit) override
    {
        prepareDataFrames.push_back(visit.frame->frameId);
        Playable::PrepareData(visit);
    }
    void PrepareFrame(const PlayableVisit& visit) override
    {
        ++prepareFrameCount;
        if (onPrepareFrame)
            onPrepareFrame();
        Playable::PrepareFrame(visit);
    }
    void OnPlayStateChanged(int32_t state) override
    {
        states.push_back(state);
        if (onPlayStateChanged)
            onPlayStateChanged(state);
    }
    void AdvanceTime(double dt) override
    {
        advances.push_back(dt);
        Playable::AdvanceTime(dt);
    }

    bool jobSafe = true;
    std::vector<uint64_t> prepareDataFrames;
    int prepareFrameCount = 0;
    std::vector<int32_t> states;
    std::vector<double> advances;
    std::function<void(int32_t)> onPlayStateChanged;
    std::function<void()> onPrepareFrame;
};

// What an output saw of one traversal from it.
struct SeenFrame
{
    uint64_t frameId;
    double deltaTime;
    uint64_t samplePosition;
    uint32_t sampleRate;
    int32_t index;
};

class RecordingOutput : public PlayableOutput
{
public:
    explicit RecordingOutput(uint32_t nameHash) : PlayableOutput(nameHash) {}

    int32_t GetAcceptedPlayableKind() const override { return 0; }
    void GetEvaluationCallbacks(dynamic_array<DirectorHookRequest>& requests) const override
    {
        for (const DirectorHookRequest& hook : hooks)
            requests.push_back(hook);
    }
    void OnSourceChanged() override { ++sourceChanges; }
    void PrepareFrameHook(const EvaluationFrame& frame, int32_t index) override
    {
        frames.push_back(SeenFrame{frame.frameId, frame.deltaTime, frame.samplePosition, frame.sampleRate, index});
    }

    std::vector<DirectorHookRequest> hooks;
    std::vector<SeenFrame> frames;
    int sourceChanges = 0;
};

// Hook callbacks that record "<list>" per call (with the output count when above one).
void RecordHook(const dynamic_array<PlayableOutput*>& outputs, int32_t list);
std::vector<std::string>& RecordedHooks();

// The fixture of every director test: the director's module (player-loop systems installed),
// logs collected quietly, and no graph, pause, audio output or raise hook left behind.
class DirectorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A graph with one recording output, its source a new recording playable.
    PlayableGraph* MakeGraph(RecordingPlayable** source = nullptr, RecordingOutput** output = nullptr);
    // The graph's frame id moved on and one update pass of dt.
    static void PrepareFrame(PlayableGraph& graph, double dt);

    LogCollector m_Log{LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce};
};

// An audio output whose clock the test moves.
class ScriptedAudio : public SilentAudio
{
public:
    uint64_t GetDSPClock() override { return clock; }
    int32_t GetOutputSampleRate() override { return sampleRate; }
    int32_t GetDSPBufferSize() override { return bufferSize; }

    uint64_t clock = 0;
    int32_t sampleRate = 48000;
    int32_t bufferSize = 1024;
};

// A reset time manager in its slot while it lives, on a scripted clock at 0.
class ScriptedTime
{
public:
    ScriptedTime();
    ~ScriptedTime();
    // The clock moved on and the time manager's frame update.
    void Frame(double seconds);
    TimeManager& Get() { return *m_Time; }

private:
    TimeManager* m_Time;
};
}
