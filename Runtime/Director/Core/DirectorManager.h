// The director: the single owner of every playable graph. It keeps the graphs in a playing and a
// stopped list, sorts the playing ones into seven update lists that ten player-loop systems
// evaluate at fixed points of the frame, applies the graph changes (play, stop, destroy, job
// safety, deferred playable destruction) that any thread may queue, keeps the frame times the
// graphs advance by (game, unscaled, fixed and audio-clock time), prepares job-safe graphs on
// job threads and calls the hooks that outputs register per list; the animator does its work in
// such hooks.
//
// Everything but the change queue and the pools is main-thread only and touched while no job
// of the director runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Director/Core/BehaviourCallbacks.h"
#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Director/Core/PlayableConnections.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Utilities/LinkedList.h"

class AtomicStack;
class PlayableGraph;

enum GraphChangeKind : int32_t
{
    kGraphChangePlay = 0,           // start pass, into the playing list
    kGraphChangeStop = 1,           // stop pass, into the stopped list
    kGraphChangeDestroy = 2,        // destroy pass, contents and graph freed
    kGraphChangeJobSafetyCheck = 3, // job safety recomputed
    kGraphChangeDropJobSafety = 4,  // job safety cleared
    kGraphChangeDestroyPlayables = 5,
};

// The times one group of lists advances by. The audio part follows the audio output's sample
// clock: a predicted position that moves by real time and is reset to the clock when the two
// differ by more than two buffers, and a sample position that converges on the clock through a
// smoothed drift.
struct DirectorFrameTime
{
    float timeScale = 1.0f;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float audioDeltaTime = 0.0f; // seconds
    uint64_t audioSamplePosition = 0;
    double audioSampleFraction = 0.0;
    double drift = 0.0; // samples, smoothed
    uint64_t predictedSamplePosition = 0;
    double predictedSampleFraction = 0.0;
    uint32_t sampleRate = 0;
    uint32_t bufferSize = 0; // samples
    uint64_t lastAudioClock = 0;

    // Everything from the audio-clock delta on, back to zero.
    void ResetAudio();
};

// A graph of an update list, with the frame time copied in for a job.
struct DirectorEvaluationEntry
{
    DirectorFrameTime time;
    PlayableGraph* graph;
};

// A hook of an update list: its callback and the outputs that asked for it, in graph order.
struct DirectorListHook
{
    DirectorListCallback callback;
    dynamic_array<PlayableOutput*> outputs;
};

// Map nodes of the director's own maps: label "Director".
template<class T>
using DirectorMapAllocator = StlLabelAllocator<T, MemLabelIdentifier::Director>;

class DirectorManager
{
public:
    // Passes of one application; a notification may queue further changes, which the next pass
    // applies.
    static constexpr int32_t kMaxChangePasses = 10;
    static constexpr int32_t kPrefilledPlayableNodes = 128;

    DirectorManager();
    // Frees the pools and the queue; the graphs are gone by then (DestroyAllGraphs).
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // Any thread; a stale handle queues nothing.
    void QueueGraphChange(GraphChangeKind kind, HPlayableGraph graph);
    // Applies the queued changes, oldest first, in up to ten passes; changes queued by the
    // notifications of the tenth pass wait for the next application.
    void ApplyPendingGraphChanges();
    void RebuildUpdateLists();

    // The player-loop systems' work.
    void SampleTime();
    void FixedSampleTime();
    // Changes applied, the list's graphs prepared, its hooks called.
    void UpdateList(int32_t list);
    void LateUpdate();
    void RenderImage();
    void DeferredEvaluate();
    void EvaluateList(int32_t list);
    void RunListCallbacks(int32_t list);
    // The audio part of a frame time from the audio output's clock (GetIAudio).
    void UpdateDSPClockTime(DirectorFrameTime& time) const;

    // The player paused or resumed: every playable of the playing graphs is told; resuming
    // re-reads the audio clock.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_Paused; }
    // The callbacks index of a behaviour class, its record made on first use: generation |
    // ((record + 1) << 2), or -1 for a class without any of the ten methods. Main thread.
    int32_t GetBehaviourCallbacksIndex(ScriptingClassPtr klass);
    // The record of an index of the current generation, else the all-null record.
    const BehaviourCallbacks& GetBehaviourCallbacks(int32_t index) const;
    size_t GetBehaviourCallbacksCount() const { return m_BehaviourCallbacks.size(); }
    // Empties the cache and moves to the next generation: indices handed out so far resolve to
    // the all-null record from now on.
    void ClearBehaviourCallbackCache();
    uint8_t GetBehaviourCacheGeneration() const { return m_CacheGeneration; }
    // The audio part of both frame times is reset; the next frame reports no elapsed time.
    void ResetAudioClock();

    // A manual evaluation of the graph at the next deferred-evaluation system, while the graph's
    // deferred flag is set.
    void QueueDeferredEvaluation(HPlayableGraph graph);
    // Its notifications delivered at the next deferred-evaluation system.
    void QueueNotificationFlush(HPlayableGraph graph);

    void AddStoppedGraph(PlayableGraph& graph);
    // Shutdown: pending changes applied, then every graph left torn down (its playables get
    // their destroy notifications, no stop pass runs).
    void DestroyAllGraphs();
    const List<PlayableGraph>& GetPlayingGraphs() const { return m_Playing; }
    const List<PlayableGraph>& GetStoppedGraphs() const { return m_Stopped; }
    const dynamic_array<DirectorEvaluationEntry>& GetJobSafeEntries(int32_t list) const { return m_JobSafeEntries[list]; }
    const dynamic_array<DirectorEvaluationEntry>& GetMainThreadEntries(int32_t list) const { return m_MainThreadEntries[list]; }
    const dynamic_array<DirectorListHook>& GetHooks(int32_t list) const { return m_Hooks[list]; }
    // Lists 0 and 1 advance by the fixed time.
    const DirectorFrameTime& GetFrameTime(bool fixed) const { return fixed ? m_FixedTime : m_FrameTime; }

    PlayableConnectionsPool& GetConnectionsPool() { return m_ConnectionsPool; }
    DirectorHandleNodePool& GetPlayableNodePool() { return m_PlayableNodes; }
    DirectorHandleNodePool& GetGraphNodePool() { return m_GraphNodes; }
    DirectorHandleNodePool& GetOutputNodePool() { return m_OutputNodes; }

private:
    struct PendingChange
    {
        DirectorHandleNode* node;
        uint32_t version;
        int32_t kind;
    };
    void PushChange(DirectorHandleNode* node, uint32_t version, int32_t kind);
    // Every queued change, newest first; the records go back to the free stack.
    void PopChanges(dynamic_array<PendingChange>& changes);
    // True when the update lists must be rebuilt.
    bool ApplyChange(const PendingChange& change);
    void AdvanceFrameIds(int32_t firstList, int32_t endList);

    DirectorFrameTime m_FrameTime;
    DirectorFrameTime m_FixedTime;
    dynamic_array<DirectorEvaluationEntry> m_JobSafeEntries[kDirectorUpdateListCount];
    dynamic_array<DirectorEvaluationEntry> m_MainThreadEntries[kDirectorUpdateListCount];
    dynamic_array<DirectorListHook> m_Hooks[kDirectorUpdateListCount];
    List<PlayableGraph> m_Playing;
    List<PlayableGraph> m_Stopped;
    dynamic_array<HPlayableGraph> m_NotificationFlushes;
    dynamic_array<HPlayableGraph> m_DeferredEvaluations;
    typedef std::map<ScriptingClassPtr, int16_t, std::less<ScriptingClassPtr>, DirectorMapAllocator<std::pair<const ScriptingClassPtr, int16_t>>> BehaviourClassMap;
    BehaviourClassMap m_BehaviourClasses;
    dynamic_array<BehaviourCallbacks> m_BehaviourCallbacks;
    BehaviourCallbacks m_NoBehaviourCallbacks;
    uint8_t m_CacheGeneration;
    bool m_Paused;
    bool m_Applying;
    bool m_AudioClockResetPending;
    PlayableConnectionsPool m_ConnectionsPool;
    AtomicStack* m_Changes;
    AtomicStack* m_FreeChanges;
    DirectorHandleNodePool m_PlayableNodes;
    DirectorHandleNodePool m_GraphNodes;
    DirectorHandleNodePool m_OutputNodes;
};

// The single instance: made at engine start-up, destroyed at shutdown.
DirectorManager& GetDirectorManager();

// The director's player-loop systems ("Phase/System" rows of its module declaration).
void DirectorSampleTime();
void DirectorFixedSampleTime();
void DirectorFixedUpdate();
void DirectorFixedUpdatePostPhysics();
void DirectorUpdate();
void DirectorUpdateAnimationBegin();
void DirectorUpdateAnimationEnd();
void DirectorDeferredEvaluate();
void DirectorLateUpdate();
void DirectorRenderImage();
