// A playable graph: a set of playables and outputs, a frame counter, a time update mode and the
// director update list it belongs to. Its evaluation is a prepare traversal from every output's
// source down the inputs: clocks advance by the effective speed, delays run out, play states
// are notified and every playable is prepared once per frame id. The director owns every graph
// (DirectorManager) and applies their play, stop and destroy changes; destruction of playables
// and graphs is queued and completed by the director's next application of changes.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/LinkedList.h"

// How a graph's delta time is chosen each frame.
enum PlayableTimeUpdateMode : uint32_t
{
    kTimeUpdateDSPClock = 0,
    kTimeUpdateGameTime = 1,
    kTimeUpdateUnscaledGameTime = 2,
    kTimeUpdateManual = 3,
};

class PlayableGraph
{
public:
    enum Flags : uint8_t
    {
        kPlaying = 0x1,
        kDeferredEvaluation = 0x2,
        kJobSafe = 0x4,          // every playable may be prepared on a job thread
        kTopologyChanged = 0x8,  // playables added, connected, disconnected or queued for destruction
        kNotificationsPending = 0x10,
    };
    // Nested traversals deeper than this are cut with an error: chains of this length do not
    // occur in content, and the walk recurses on job threads' stacks.
    static constexpr int32_t kMaxTraversalDepth = 4096;

    // A stopped graph at the tail of the director's stopped list (label "Director").
    static PlayableGraph* Create(const char* name = nullptr);
    // Invalidates every handle to the graph at once and queues its teardown with the director.
    // A stale handle is ignored.
    static void Destroy(HPlayableGraph handle);
    // Queues the playable for destruction by the director; a stale handle is ignored.
    static void DestroyPlayable(HPlayable handle);
    // The playable and everything that feeds it.
    static void DestroySubgraph(HPlayable handle);

    // The graph's handle, as for playables.
    HPlayableGraph GetOrCreateNode();
    // Queues the start with the director unless the time update mode is manual.
    void Play();
    void Stop();
    // Manual mode takes a playing graph out of the update lists; its playing flag stays.
    void SetTimeUpdateMode(uint32_t mode);
    // Only while the graph is not playing.
    void SetUpdateList(int32_t list);

    // A playable made in the graph's memory, added to it (label "Director", alignment 16).
    template<class T, class... Args>
    T* CreatePlayable(Args&&... args);
    // An output made with the CRC-32 of its name, at the tail of the outputs.
    template<class T, class... Args>
    T* CreateOutput(const char* name, Args&&... args);

    void AddPlayable(Playable& playable);
    // Manual evaluation: the prepare traversal and, right after it, every output's hooks.
    void Evaluate(uint64_t samplePosition, uint32_t sampleRate, double deltaTime);
    // The prepare traversal of every output; evaluationType is a PlayableEvaluationType.
    void PrepareFrame(int32_t evaluationType, uint64_t samplePosition, uint32_t sampleRate, bool onJobThread, double deltaTime);

    void MarkTopologyChanged() { m_Flags |= kTopologyChanged; }
    void MarkNotificationsPending() { m_Flags |= kNotificationsPending; }
    // Job safety: recomputed from the playables, dropped (any thread), or checked again at the
    // next application of changes.
    void RecomputeJobSafety();
    void DropJobSafety();
    void RequestJobSafetyCheck();

    // Run by the director while it applies changes.
    void DestroyPendingPlayables();
    void DestroyAllOutputs();
    void DestroyContents();
    void FlushNotifications();

    uint32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    int32_t GetUpdateList() const { return m_UpdateList; }
    uint64_t GetFrameId() const { return m_FrameId; }
    void AdvanceFrameId() { ++m_FrameId; }
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    int32_t GetOutputCount() const;
    PlayableOutput* GetOutput(int32_t index) const;
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    uint8_t GetFlags() const { return m_Flags; }
    bool IsPlaying() const { return (m_Flags & kPlaying) != 0; }
    bool IsJobSafe() const { return (m_Flags & kJobSafe) != 0; }
    const basic_string& GetName() const { return m_Name; }

    // The walk of one visit and its inputs (PlayableOutput::PrepareFrame starts it). allJobSafe
    // ends false when a playable that cannot run on a job thread was met.
    static void PrepareTraversal(PlayableVisit& visit, bool& allJobSafe, int32_t depth);

private:
    friend class DirectorManager;

    explicit PlayableGraph(const char* name);
    // Releases the handle node, the managed object and the name. Contents are gone by then.
    ~PlayableGraph();
    // Destructor and free, by the director once the contents are gone.
    static void Delete(PlayableGraph* graph);
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    void AddOutput(PlayableOutput& output);
    // Cuts the playable out of the tree, marks it destroyed and appends it to the pending list;
    // false for a stale handle.
    bool QueuePlayableDestroy(HPlayable handle);
    void QueueSubgraphDestroy(Playable& playable);
    void QueuePendingChange(bool wasEmpty);
    static bool PreparePlayableStep(PlayableVisit& visit);

    ListNode<PlayableGraph> m_DirectorLink;
    DirectorHandleNode* m_HandleNode;
    uint32_t m_TimeUpdateMode;
    uint64_t m_FrameId;
    int32_t m_UpdateList;
    int32_t m_PlayableCount;
    double m_LastDeltaTime;
    List<Playable> m_Playables;
    dynamic_array<HPlayable> m_PendingDestroys;
    List<PlayableOutput> m_Outputs;
    uint8_t m_Flags;
    ScriptingGCHandle m_ManagedObject;
    bool m_Evaluating;
    basic_string m_Name;
};

template<class T, class... Args>
T* PlayableGraph::CreatePlayable(Args&&... args)
{
    void* memory = KESTU_MALLOC(MemLabelIdentifier::Director, sizeof(T));
    T* playable = new (memory) T(std::forward<Args>(args)...);
    AddPlayable(*playable);
    if (!playable->CanEvaluateOnJobThread())
        DropJobSafety();
    return playable;
}

template<class T, class... Args>
T* PlayableGraph::CreateOutput(const char* name, Args&&... args)
{
    const uint32_t nameHash = CRC32End(CRC32Update(CRC32Begin(), name, name != nullptr ? std::strlen(name) : 0));
    void* memory = KESTU_MALLOC(MemLabelIdentifier::Director, sizeof(T));
    T* output = new (memory) T(nameHash, std::forward<Args>(args)...);
    AddOutput(*output);
    return output;
}
