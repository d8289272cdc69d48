// A playable output: a graph's exit point. It names one source playable, a weight and its own
// data, and tells the director which per-list hooks it wants: the actual work of an output (for
// an animation output, sampling and writing the pose) runs in those hooks, not in the graph's
// prepare pass. AnimationPlayableOutput derives from it.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/LinkedList.h"

class Playable;
class PlayableGraph;
struct EvaluationFrame;

// The director's update lists, 0 to 6 (DirectorManager).
constexpr int32_t kDirectorUpdateListCount = 7;
inline bool IsDirectorUpdateList(int32_t list)
{
    return list >= 0 && list < kDirectorUpdateListCount;
}

// A hook of a director update list: called once per list run with every output that asked for it.
typedef void (*DirectorListCallback)(const dynamic_array<PlayableOutput*>& outputs, int32_t list);

struct DirectorHookRequest
{
    DirectorListCallback callback;
    int32_t list; // 0 to 6
};

class PlayableOutput
{
public:
    // nameHash: the standard CRC-32 of the output's name (PlayableGraph::CreateOutput).
    explicit PlayableOutput(uint32_t nameHash);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    // Told before the graph releases the output.
    virtual void OnDestroy() {}
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsScriptClass(ScriptingClassPtr klass) const { return klass == GetScriptClass(); }
    // A source must be of this kind or of Playable::kAnyOutputKind.
    virtual int32_t GetAcceptedPlayableKind() const = 0;
    // Appends the {callback, list} pairs of the hooks the output wants.
    virtual void GetEvaluationCallbacks(dynamic_array<DirectorHookRequest>& requests) const = 0;
    // Null clears the source; a playable of another kind fails without a message.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void SetSourceOutputPort(int32_t port) { m_SourceOutputPort = port; }
    // Told after an evaluation that the source (or the tree behind it) changed.
    virtual void OnSourceChanged() = 0;
    // Before each prepare traversal from this output, with its index in the graph.
    virtual void PrepareFrameHook(const EvaluationFrame& frame, int32_t index);

    // The output's handle, its node taken from the pool on first use.
    HPlayableOutput GetOrCreateNode();
    // The source, or null when its handle no longer resolves or it is queued for destruction.
    Playable* GetSourcePlayable() const;
    Playable* GetSourcePlayableEvenIfDestroyed() const { return m_Source.Resolve(); }
    // Runs the prepare traversal from the source (PlayableGraph::PrepareFrame, per output).
    void PrepareFrame(EvaluationFrame& frame, int32_t index);
    // Calls OnSourceChanged when the source changed since the last call.
    void FlushSourceChanged();
    // Clears a source that no longer resolves.
    void DropDestroyedSource();
    // Teardown by the graph before the destructor: OnDestroy, the handle node, the managed
    // user data, the queued notifications and the receivers released.
    void Release();

    // A script INotificationReceiver, held weakly: a receiver that is collected, or a component
    // whose native side is destroyed, is dropped at the next delivery. Null or an object that is
    // not a receiver is ignored.
    void AddNotificationReceiver(ScriptingObjectPtr receiver);
    // Queues a notification (held until delivered) and asks the director for a flush of the
    // graph's notifications at its next deferred-evaluation system.
    void PushNotification(HPlayable origin, ScriptingObjectPtr notification, ScriptingObjectPtr context);
    // Every queued notification to every receiver, in order; a receiver component that is
    // disabled or not active in the hierarchy is skipped this time and keeps its place. The
    // queue is emptied.
    void DeliverNotifications();
    size_t GetNotificationReceiverCount() const { return m_Receivers.size(); }
    size_t GetQueuedNotificationCount() const { return m_Notifications.size(); }

    PlayableGraph* GetGraph() const { return m_Graph; }
    HPlayable GetSourceHandle() const { return m_Source; }
    int32_t GetSourceOutputPort() const { return m_SourceOutputPort; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    bool IsSourceChanged() const { return m_SourceChanged; }

private:
    friend class PlayableGraph;

    struct QueuedNotification
    {
        HPlayable origin;
        ScriptingGCHandle* notification;
        ScriptingGCHandle* context;
    };
    void RemoveReceiver(size_t index);
    void ClearNotifications();

    ListNode<PlayableOutput> m_GraphLink;
    DirectorHandleNode* m_HandleNode;
    PlayableGraph* m_Graph;
    HPlayable m_Source;
    float m_Weight;
    uint32_t m_NameHash;
    int32_t m_SourceOutputPort;
    ScriptingGCHandle m_UserData;
    bool m_SourceChanged;
    dynamic_array<QueuedNotification> m_Notifications;
    dynamic_array<ScriptingGCHandle*> m_Receivers;
    dynamic_array<ScriptingMethodPtr> m_ReceiverMethods;
};
