#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint64_t kInitialFrameId = 0xdeadbeef;

// Frees a playable or an output the graph made.
template<class T>
void FreeGraphObject(T* object)
{
    object->~T();
    KESTU_FREE(MemLabelIdentifier::Director, object);
}

// The effective play state of a playable below a parent in state parentState (at the root,
// the frame's state): delayed under a delayed parent or while its own delay lasts, paused
// under a paused parent, else its own state.
int32_t ChildPlayState(int32_t parentState, const Playable& playable)
{
    if (parentState == kPlayStateDelayed || playable.GetDelay() > 0.0)
        return kPlayStateDelayed;
    if (parentState == kPlayStatePlaying)
        return playable.GetPlayState() != kPlayStatePaused ? kPlayStatePlaying : kPlayStatePaused;
    return parentState;
}
}

PlayableGraph::PlayableGraph(const char* name)
    : m_DirectorLink(this)
    , m_HandleNode(nullptr)
    , m_TimeUpdateMode(kTimeUpdateDSPClock)
    , m_FrameId(kInitialFrameId)
    , m_UpdateList(2)
    , m_PlayableCount(0)
    , m_LastDeltaTime(0.0)
    , m_PendingDestroys(MemLabelIdentifier::Director)
    , m_Flags(kJobSafe | kTopologyChanged)
    , m_Evaluating(false)
    , m_Name(name != nullptr ? name : "", MemLabelIdentifier::Director)
{
}

PlayableGraph::~PlayableGraph()
{
    GetDirectorManager().GetGraphNodePool().Release(m_HandleNode);
    m_ManagedObject.Release();
}

void PlayableGraph::Delete(PlayableGraph* graph)
{
    graph->~PlayableGraph();
    KESTU_FREE(MemLabelIdentifier::Director, graph);
}

PlayableGraph* PlayableGraph::Create(const char* name)
{
    PlayableGraph* graph = new (KESTU_MALLOC(MemLabelIdentifier::Director, sizeof(PlayableGraph))) PlayableGraph(name);
    GetDirectorManager().AddStoppedGraph(*graph);
    return graph;
}

HPlayableGraph PlayableGraph::GetOrCreateNode()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = GetDirectorManager().GetGraphNodePool().Acquire();
    m_HandleNode->target = this;
    return HPlayableGraph{m_HandleNode, m_HandleNode->version};
}

void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    if (IsJobSafe())
    {
        for (ListNode<Playable>* node = m_Playables.First(); node != m_Playables.End(); node = node->GetNext())
        {
            if (!node->GetData()->CanEvaluateOnJobThread())
            {
                m_Flags &= ~kJobSafe;
                break;
            }
        }
    }
    if (m_TimeUpdateMode != kTimeUpdateManual)
        GetDirectorManager().QueueGraphChange(kGraphChangePlay, GetOrCreateNode());
    m_Flags |= kPlaying;
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    GetDirectorManager().QueueGraphChange(kGraphChangeStop, GetOrCreateNode());
    m_Flags &= ~kPlaying;
}

void PlayableGraph::SetTimeUpdateMode(uint32_t mode)
{
    if (mode == kTimeUpdateManual)
        GetDirectorManager().QueueGraphChange(kGraphChangeStop, GetOrCreateNode());
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetUpdateList(int32_t list)
{
    if (IsPlaying())
        return;
    if (!IsDirectorUpdateList(list))
    {
        ErrorStringMsg("PlayableGraph update list %d does not exist (0 to %d); the graph keeps list %d", list, kDirectorUpdateListCount - 1, m_UpdateList);
        return;
    }
    m_UpdateList = list;
}

void PlayableGraph::AddPlayable(Playable& playable)
{
    m_Playables.PushBack(playable.m_GraphLink);
    ++m_PlayableCount;
    m_Flags |= kTopologyChanged;
    playable.m_Graph = this;
}

void PlayableGraph::AddOutput(PlayableOutput& output)
{
    m_Outputs.PushBack(output.m_GraphLink);
    output.m_Graph = this;
}

int32_t PlayableGraph::GetOutputCount() const
{
    int32_t count = 0;
    for (const ListNode<PlayableOutput>* node = m_Outputs.First(); node != m_Outputs.End(); node = node->GetNext())
        ++count;
    return count;
}

PlayableOutput* PlayableGraph::GetOutput(int32_t index) const
{
    for (ListNode<PlayableOutput>* node = m_Outputs.First(); node != m_Outputs.End(); node = node->GetNext(), --index)
    {
        if (index == 0)
            return node->GetData();
    }
    return nullptr;
}

void PlayableGraph::Destroy(HPlayableGraph handle)
{
    PlayableGraph* graph = handle.Resolve();
    if (graph == nullptr)
        return;
    graph->m_ManagedObject.Release();
    InvalidateDirectorHandleNode(*graph->m_HandleNode);
    GetDirectorManager().QueueGraphChange(kGraphChangeDestroy, graph->GetOrCreateNode());
}

bool PlayableGraph::QueuePlayableDestroy(HPlayable handle)
{
    Playable* playable = handle.Resolve();
    if (playable == nullptr)
        return false;
    playable->DisconnectAllInputs();
    playable->DisconnectFromConsumers();
    playable->m_Flags |= Playable::kDestroyed;
    m_PendingDestroys.push_back(handle);
    m_Flags |= kTopologyChanged;
    return true;
}

void PlayableGraph::QueuePendingChange(bool wasEmpty)
{
    if (wasEmpty)
        GetDirectorManager().QueueGraphChange(kGraphChangeDestroyPlayables, GetOrCreateNode());
}

void PlayableGraph::DestroyPlayable(HPlayable handle)
{
    Playable* playable = handle.Resolve();
    if (playable == nullptr || playable->m_Graph == nullptr)
        return;
    PlayableGraph& graph = *playable->m_Graph;
    const bool wasEmpty = graph.m_PendingDestroys.empty();
    if (graph.QueuePlayableDestroy(handle))
        graph.QueuePendingChange(wasEmpty);
}

void PlayableGraph::QueueSubgraphDestroy(Playable& playable)
{
    const bool wasEmpty = m_PendingDestroys.empty();
    if (QueuePlayableDestroy(playable.GetOrCreateNode()))
        QueuePendingChange(wasEmpty);
}

void PlayableGraph::DestroySubgraph(HPlayable handle)
{
    Playable* root = handle.Resolve();
    if (root == nullptr || root->HasFlag(Playable::kDestroyed) || root->m_Graph == nullptr)
        return;
    root->DisconnectFromConsumers();
    // Inputs first, then the playable, walked with a stack of its own: trees may be deep, and
    // a playable met again on the way down closes a cycle and is queued once.
    struct Step
    {
        Playable* playable;
        int32_t nextInput;
    };
    dynamic_array<Step> steps(MemLabelIdentifier::TempAlloc);
    steps.push_back(Step{root, 0});
    root->SetFlag(Playable::kVisiting, true);
    while (!steps.empty())
    {
        const size_t top = steps.size() - 1;
        Playable* playable = steps[top].playable;
        if (steps[top].nextInput < playable->GetInputCount())
        {
            Playable* source = playable->GetInput(steps[top].nextInput++).source;
            if (source != nullptr && !source->HasFlag(Playable::kDestroyed) && !source->HasFlag(Playable::kVisiting) && source->m_Graph != nullptr)
            {
                source->SetFlag(Playable::kVisiting, true);
                steps.push_back(Step{source, 0});
            }
            continue;
        }
        steps.pop_back();
        playable->SetFlag(Playable::kVisiting, false);
        playable->m_Graph->QueueSubgraphDestroy(*playable);
    }
}

void PlayableGraph::DestroyPendingPlayables()
{
    for (ListNode<PlayableOutput>* node = m_Outputs.First(); node != m_Outputs.End(); node = node->GetNext())
        node->GetData()->DropDestroyedSource();
    dynamic_array<HPlayable> pending(MemLabelIdentifier::TempAlloc);
    pending.swap(m_PendingDestroys);
    for (const HPlayable& handle : pending)
    {
        Playable* playable = handle.Resolve();
        if (playable == nullptr)
            continue;
        playable->Destroy();
        playable->m_GraphLink.Unlink();
        --m_PlayableCount;
        FreeGraphObject(playable);
    }
}

void PlayableGraph::DestroyAllOutputs()
{
    while (!m_Outputs.IsEmpty())
    {
        PlayableOutput* output = m_Outputs.First()->GetData();
        output->Release();
        output->m_GraphLink.Unlink();
        FreeGraphObject(output);
    }
}

void PlayableGraph::DestroyContents()
{
    for (ListNode<Playable>* node = m_Playables.First(); node != m_Playables.End(); node = node->GetNext())
        QueuePlayableDestroy(node->GetData()->GetOrCreateNode());
    DestroyPendingPlayables();
    DestroyAllOutputs();
}

void PlayableGraph::FlushNotifications()
{
    if ((m_Flags & kNotificationsPending) == 0)
        return;
    // Cleared first: a receiver that pushes again asks for the next flush.
    m_Flags &= ~kNotificationsPending;
    for (ListNode<PlayableOutput>* node = m_Outputs.First(); node != m_Outputs.End(); node = node->GetNext())
        node->GetData()->DeliverNotifications();
}

void PlayableGraph::RecomputeJobSafety()
{
    m_Flags |= kJobSafe;
    for (ListNode<Playable>* node = m_Playables.First(); node != m_Playables.End(); node = node->GetNext())
    {
        if (!node->GetData()->CanEvaluateOnJobThread())
        {
            m_Flags &= ~kJobSafe;
            return;
        }
    }
}

void PlayableGraph::DropJobSafety()
{
    if (IsPlaying() && IsJobSafe())
        GetDirectorManager().QueueGraphChange(kGraphChangeDropJobSafety, GetOrCreateNode());
    m_Flags &= ~kJobSafe;
}

void PlayableGraph::RequestJobSafetyCheck()
{
    if (IsPlaying())
        GetDirectorManager().QueueGraphChange(kGraphChangeJobSafetyCheck, GetOrCreateNode());
}

void PlayableGraph::PrepareFrame(int32_t evaluationType, uint64_t samplePosition, uint32_t sampleRate, bool onJobThread, double deltaTime)
{
    if (m_Evaluating)
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    m_Evaluating = true;
    EvaluationFrame frame = {};
    frame.frameId = m_FrameId;
    frame.deltaTime = deltaTime;
    frame.samplePosition = samplePosition;
    frame.sampleRate = sampleRate;
    frame.effectiveWeight = 1.0f;
    frame.weight = 1.0f;
    frame.effectiveParentSpeed = 1.0f;
    frame.parentEffectivePlayState = kPlayStatePlaying;
    frame.effectiveSpeed = 1.0f;
    frame.effectivePlayState = kPlayStatePlaying;
    frame.evaluationType = evaluationType;
    frame.onJobThread = onJobThread ? 1 : 0;
    m_LastDeltaTime = deltaTime;
    if (m_Outputs.IsEmpty())
        WarningString("PlayableGraph being evaluated with no outputs. Playables will not be updated");
    int32_t index = 0;
    for (ListNode<PlayableOutput>* node = m_Outputs.First(); node != m_Outputs.End(); node = node->GetNext(), ++index)
    {
        frame.output = node->GetData();
        node->GetData()->PrepareFrame(frame, index);
    }
    m_Evaluating = false;
}

void PlayableGraph::PrepareTraversal(PlayableVisit& visit, bool& allJobSafe, int32_t depth)
{
    Playable* playable = visit.playable;
    if (playable == nullptr)
        return;
    if (depth >= kMaxTraversalDepth)
    {
        ErrorStringMsg("A PlayableGraph is nested deeper than %d playables; the playables below are not prepared.", kMaxTraversalDepth);
        return;
    }
    EvaluationFrame& frame = *visit.frame;
    if (visit.parent == nullptr)
    {
        allJobSafe = true;
        frame.rootTime = playable->GetTime();
        frame.effectiveWeight = frame.weight = visit.inputWeight;
        frame.effectiveParentDelay = 0.0;
        frame.effectiveParentSpeed = 1.0f;
        frame.effectivePlayState = ChildPlayState(frame.effectivePlayState, *playable);
        frame.effectiveSpeed = float(playable->GetSpeed());
    }
    allJobSafe = allJobSafe && playable->CanEvaluateOnJobThread();
    if (!allJobSafe && frame.onJobThread != 0)
        return;
    if (!PreparePlayableStep(visit) && !playable->HasFlag(Playable::kPassthrough))
        return;

    const int32_t parentState = frame.effectivePlayState;
    const float parentSpeed = frame.effectiveSpeed;
    const float parentWeight = frame.effectiveWeight;
    const double childDelay = frame.effectiveParentDelay + parentSpeed * playable->GetDelay();
    int32_t first = 0;
    int32_t end = playable->GetInputCount();
    if (playable->HasFlag(Playable::kPassthrough))
    {
        first = visit.port >= 0 && visit.port < end ? visit.port : 0;
        end = first < end ? first + 1 : end;
    }
    if (first >= end)
        return;
    PlayableVisitScope scope(*playable);
    if (!scope.Entered())
    {
        ErrorString("A passthrough Playable leads back to itself through its inputs; the traversal stops there.");
        return;
    }
    for (int32_t i = first; i < end; ++i)
    {
        const PlayableInput input = playable->GetInput(i);
        if (input.source == nullptr)
            continue;
        frame.effectiveWeight = parentWeight * input.weight;
        frame.weight = input.weight;
        frame.effectiveParentDelay = childDelay;
        frame.effectiveParentSpeed = parentSpeed;
        frame.parentEffectivePlayState = parentState;
        frame.effectivePlayState = ChildPlayState(parentState, *input.source);
        frame.effectiveSpeed = float(parentSpeed * input.source->GetSpeed());
        PlayableVisit child = {visit.frame, input.source, playable, input.sourceOutputPort, visit.deltaTime, input.weight, visit.connectionsChanged};
        PrepareTraversal(child, allJobSafe, depth + 1);
        visit.connectionsChanged = visit.connectionsChanged || child.connectionsChanged;
    }
}

bool PlayableGraph::PreparePlayableStep(PlayableVisit& visit)
{
    Playable& playable = *visit.playable;
    EvaluationFrame& frame = *visit.frame;
    if (frame.frameId == playable.GetLastPreparedFrame())
        return false;
    playable.SetLastPreparedFrame(frame.frameId);
    if (frame.evaluationType == kEvaluationGraphStart || frame.evaluationType == kEvaluationGraphStop || frame.evaluationType == kEvaluationGraphDestroy)
    {
        playable.NotifyPlayState(visit);
    }
    else
    {
        if (frame.parentEffectivePlayState == kPlayStatePlaying && playable.GetDelay() > 0.0)
        {
            visit.deltaTime = playable.ConsumeDelay(visit);
            if (playable.GetDelay() <= 0.0)
                frame.effectivePlayState = frame.parentEffectivePlayState;
        }
        if (frame.parentEffectivePlayState == kPlayStateDelayed || playable.GetDelay() > 0.0)
        {
            playable.NotifyPlayState(visit);
            if (playable.GetLeadTime() >= playable.GetDelay())
                playable.PrepareData(visit);
        }
        else if (frame.effectivePlayState != kPlayStatePlaying)
        {
            playable.NotifyPlayState(visit);
        }
        else
        {
            playable.AdvanceTime(visit.deltaTime * frame.effectiveSpeed);
            if (visit.parent == nullptr)
                frame.rootTime = playable.GetTime();
            playable.NotifyPlayState(visit);
            playable.PrepareFrame(visit);
        }
    }
    if (playable.HasFlag(Playable::kConnectionsChanged))
    {
        visit.connectionsChanged = true;
        playable.SetFlag(Playable::kConnectionsChanged, false);
    }
    return true;
}

void PlayableGraph::Evaluate(uint64_t samplePosition, uint32_t sampleRate, double deltaTime)
{
    if (m_Evaluating)
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    ++m_FrameId;
    PrepareFrame(kEvaluationManual, samplePosition, sampleRate, false, deltaTime);
    for (ListNode<PlayableOutput>* node = m_Outputs.First(); node != m_Outputs.End(); node = node->GetNext())
        node->GetData()->FlushSourceChanged();

    // The hooks run right away, list by list, each once with all the outputs that asked for it.
    struct Entry
    {
        DirectorListCallback callback;
        PlayableOutput* output;
        int32_t list;
    };
    dynamic_array<Entry> entries(MemLabelIdentifier::TempAlloc);
    dynamic_array<DirectorHookRequest> requests(MemLabelIdentifier::TempAlloc);
    for (ListNode<PlayableOutput>* node = m_Outputs.First(); node != m_Outputs.End(); node = node->GetNext())
    {
        requests.clear();
        node->GetData()->GetEvaluationCallbacks(requests);
        for (const DirectorHookRequest& request : requests)
        {
            if (IsDirectorUpdateList(request.list))
                entries.push_back(Entry{request.callback, node->GetData(), request.list});
        }
    }
    dynamic_array<PlayableOutput*> outputs(MemLabelIdentifier::TempAlloc);
    for (int32_t list = 0; list < kDirectorUpdateListCount; ++list)
    {
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const DirectorListCallback callback = entries[i].callback;
            if (callback == nullptr || entries[i].list != list)
                continue;
            outputs.clear();
            for (size_t j = i; j < entries.size(); ++j)
            {
                if (entries[j].callback != callback || entries[j].list != list)
                    continue;
                outputs.push_back(entries[j].output);
                entries[j].callback = nullptr;
            }
            callback(outputs, list);
        }
    }

    FlushNotifications();
    m_Flags &= ~kDeferredEvaluation;
    DestroyPendingPlayables();
    ++m_FrameId;
}
