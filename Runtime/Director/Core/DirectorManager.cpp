#include "Runtime/Director/Core/DirectorManager.h"
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/AudioInterface.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
LazyStaticObject s_DirectorManager(MemLabelIdentifier::Director);

void CreateDirectorManager(void*)
{
    s_DirectorManager.Create<DirectorManager>();
    s_DirectorManager.SetRootNames("DirectorManager", nullptr);
}

// The graphs go while the director can still be reached: their playables return their records
// and nodes to its pools.
void DestroyDirectorManager(void*)
{
    if (DirectorManager* director = s_DirectorManager.Get<DirectorManager>())
        director->DestroyAllGraphs();
    s_DirectorManager.Destroy<DirectorManager>();
}

InitCleanupCallback s_DirectorManagerNode(&CreateDirectorManager, &DestroyDirectorManager, 0);

// A queued change (label "Director": a record may wait longer than temporary job memory may
// live, while a script's own player loop leaves the director's systems out). Applied records
// are kept for the next changes.
struct GraphChangeRecord : AtomicNode
{
    DirectorHandleNode* node;
    uint32_t version;
    int32_t kind;
};

// The delta time and sample position a graph advances by in its time update mode.
struct GraphTime
{
    double deltaTime;
    uint64_t samplePosition;
};

GraphTime ChooseGraphTime(const DirectorFrameTime& time, uint32_t mode)
{
    switch (mode)
    {
        case kTimeUpdateDSPClock: return GraphTime{time.audioDeltaTime, time.audioSamplePosition};
        case kTimeUpdateGameTime: return GraphTime{time.deltaTime, time.predictedSamplePosition};
        case kTimeUpdateUnscaledGameTime: return GraphTime{time.unscaledDeltaTime, time.predictedSamplePosition};
        default: return GraphTime{0.0, time.predictedSamplePosition};
    }
}

void PrepareGraph(PlayableGraph& graph, const DirectorFrameTime& time, bool onJobThread)
{
    const GraphTime chosen = ChooseGraphTime(time, graph.GetTimeUpdateMode());
    graph.PrepareFrame(kEvaluationUpdate, chosen.samplePosition, time.sampleRate, onJobThread, chosen.deltaTime);
}

void PrepareJobSafeEntry(void* userData, uint32_t index)
{
    DirectorEvaluationEntry& entry = static_cast<DirectorEvaluationEntry*>(userData)[index];
    PrepareGraph(*entry.graph, entry.time, true);
}

// Whole samples into the position, the rest into its fraction, carried once it reaches 1.
void AdvanceSamplePosition(uint64_t& position, double& fraction, double samples)
{
    const double whole = std::floor(samples);
    position += uint64_t(whole);
    fraction += samples - whole;
    if (fraction >= 1.0)
    {
        position += 1;
        fraction -= 1.0;
    }
}

// Arrays 23, 25 and 42: pending changes applied, then the behaviour-callback cache cleared.
void ApplyChangesAndClearCache()
{
    if (DirectorManager* director = s_DirectorManager.Get<DirectorManager>())
    {
        director->ApplyPendingGraphChanges();
        director->ClearBehaviourCallbackCache();
    }
}

// Array 40.
void ResetDirectorAudioClock()
{
    if (DirectorManager* director = s_DirectorManager.Get<DirectorManager>())
        director->ResetAudioClock();
}

}

void DirectorFrameTime::ResetAudio()
{
    audioDeltaTime = 0.0f;
    audioSamplePosition = 0;
    audioSampleFraction = 0.0;
    drift = 0.0;
    predictedSamplePosition = 0;
    predictedSampleFraction = 0.0;
    sampleRate = 0;
    bufferSize = 0;
    lastAudioClock = 0;
}

DirectorManager& GetDirectorManager()
{
    return *s_DirectorManager.Get<DirectorManager>();
}

DirectorManager::DirectorManager()
    : m_NotificationFlushes(MemLabelIdentifier::Director)
    , m_DeferredEvaluations(MemLabelIdentifier::Director)
    , m_BehaviourCallbacks(MemLabelIdentifier::Director)
    , m_NoBehaviourCallbacks{}
    , m_CacheGeneration(0)
    , m_Paused(false)
    , m_Applying(false)
    , m_AudioClockResetPending(false)
    , m_Changes(CreateAtomicStack())
    , m_FreeChanges(CreateAtomicStack())
{
    for (int32_t list = 0; list < kDirectorUpdateListCount; ++list)
    {
        m_JobSafeEntries[list] = dynamic_array<DirectorEvaluationEntry>(MemLabelIdentifier::Director);
        m_MainThreadEntries[list] = dynamic_array<DirectorEvaluationEntry>(MemLabelIdentifier::Director);
        m_Hooks[list] = dynamic_array<DirectorListHook>(MemLabelIdentifier::Director);
    }
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeWorldDestroyed.RegisterOnce(&ApplyChangesAndClearCache);
    callbacks.afterWorldDestroyed.RegisterOnce(&ApplyChangesAndClearCache);
    callbacks.runtimeStateCleanup.RegisterOnce(&ApplyChangesAndClearCache);
    callbacks.audioClockReset.RegisterOnce(&ResetDirectorAudioClock);
    m_NotificationFlushes.reserve(10);
    m_DeferredEvaluations.reserve(10);
    m_PlayableNodes.Prefill(kPrefilledPlayableNodes, 2);
}

DirectorManager::~DirectorManager()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeWorldDestroyed.Unregister(&ApplyChangesAndClearCache);
    callbacks.afterWorldDestroyed.Unregister(&ApplyChangesAndClearCache);
    callbacks.runtimeStateCleanup.Unregister(&ApplyChangesAndClearCache);
    callbacks.audioClockReset.Unregister(&ResetDirectorAudioClock);
    for (AtomicStack* stack : {m_Changes, m_FreeChanges})
    {
        while (AtomicNode* record = stack->Pop())
            KESTU_DELETE(static_cast<GraphChangeRecord*>(record), MemLabelIdentifier::Director);
        DestroyAtomicStack(stack);
    }
}

void DirectorManager::DestroyAllGraphs()
{
    ApplyPendingGraphChanges();
    for (List<PlayableGraph>* list : {&m_Playing, &m_Stopped})
    {
        while (!list->IsEmpty())
        {
            PlayableGraph* graph = list->First()->GetData();
            graph->m_DirectorLink.Unlink();
            graph->DestroyContents();
            PlayableGraph::Delete(graph);
        }
    }
    RebuildUpdateLists();
}

void DirectorManager::AddStoppedGraph(PlayableGraph& graph)
{
    m_Stopped.PushBack(graph.m_DirectorLink);
}

void DirectorManager::PushChange(DirectorHandleNode* node, uint32_t version, int32_t kind)
{
    GraphChangeRecord* record = static_cast<GraphChangeRecord*>(m_FreeChanges->Pop());
    if (record == nullptr)
        record = KESTU_NEW(GraphChangeRecord, MemLabelIdentifier::Director);
    record->node = node;
    record->version = version;
    record->kind = kind;
    m_Changes->Push(record);
}

void DirectorManager::QueueGraphChange(GraphChangeKind kind, HPlayableGraph graph)
{
    if (graph.IsValid())
        PushChange(graph.node, graph.version, kind);
}

void DirectorManager::PopChanges(dynamic_array<PendingChange>& changes)
{
    AtomicNode* first = m_Changes->PopAll();
    AtomicNode* last = nullptr;
    for (AtomicNode* node = first; node != nullptr; node = node->Next())
    {
        const GraphChangeRecord* record = static_cast<const GraphChangeRecord*>(node);
        changes.push_back(PendingChange{record->node, record->version, record->kind});
        last = node;
    }
    if (first != nullptr)
        m_FreeChanges->PushAll(first, last);
}

bool DirectorManager::ApplyChange(const PendingChange& change)
{
    PlayableGraph* graph = HPlayableGraph{change.node, change.version}.Resolve();
    if (graph == nullptr)
        return false;
    graph->AdvanceFrameId();
    switch (change.kind)
    {
        case kGraphChangePlay:
            graph->m_DirectorLink.Unlink();
            graph->PrepareFrame(kEvaluationGraphStart, 0, 0, false, 0.0);
            graph->AdvanceFrameId();
            m_Playing.PushBack(graph->m_DirectorLink);
            return true;
        case kGraphChangeStop:
            graph->m_DirectorLink.Unlink();
            graph->PrepareFrame(kEvaluationGraphStop, 0, 0, false, 0.0);
            graph->FlushNotifications();
            m_Stopped.PushBack(graph->m_DirectorLink);
            return true;
        case kGraphChangeDestroy:
            graph->m_DirectorLink.Unlink();
            graph->PrepareFrame(kEvaluationGraphDestroy, 0, 0, false, 0.0);
            graph->FlushNotifications();
            graph->DestroyContents();
            PlayableGraph::Delete(graph);
            return true;
        case kGraphChangeJobSafetyCheck:
        {
            const bool wasJobSafe = graph->IsJobSafe();
            graph->RecomputeJobSafety();
            return wasJobSafe != graph->IsJobSafe();
        }
        case kGraphChangeDropJobSafety:
            graph->m_Flags &= ~PlayableGraph::kJobSafe;
            return true;
        case kGraphChangeDestroyPlayables:
            graph->DestroyPendingPlayables();
            return false;
        default:
            return false;
    }
}

void DirectorManager::ApplyPendingGraphChanges()
{
    if (m_Applying)
        return;
    m_Applying = true;
    bool rebuild = false;
    dynamic_array<PendingChange> changes(MemLabelIdentifier::TempAlloc);
    PopChanges(changes);
    for (int32_t pass = 0; !changes.empty(); ++pass)
    {
        if (pass == kMaxChangePasses)
        {
            // Dropping them would leak destroyed graphs and part from the playing flags: they
            // wait for the next application, oldest first as before.
            LogMessageOnce(FormatString("PlayableGraph changes queued further changes for %d passes; the rest are applied at the next update", kMaxChangePasses),
                kLogModeScriptingWarning, 0);
            for (size_t i = changes.size(); i-- > 0;)
                PushChange(changes[i].node, changes[i].version, changes[i].kind);
            break;
        }
        for (size_t i = changes.size(); i-- > 0;)
            rebuild = ApplyChange(changes[i]) || rebuild;
        changes.clear();
        PopChanges(changes);
    }
    if (rebuild)
        RebuildUpdateLists();
    m_Applying = false;
}

void DirectorManager::RebuildUpdateLists()
{
    for (int32_t list = 0; list < kDirectorUpdateListCount; ++list)
    {
        m_JobSafeEntries[list].free_storage();
        m_MainThreadEntries[list].free_storage();
        m_Hooks[list].free_storage();
    }
    dynamic_array<DirectorHookRequest> requests(MemLabelIdentifier::TempAlloc);
    for (ListNode<PlayableGraph>* node = m_Playing.First(); node != m_Playing.End(); node = node->GetNext())
    {
        PlayableGraph* graph = node->GetData();
        const int32_t list = graph->GetUpdateList();
        (graph->IsJobSafe() ? m_JobSafeEntries : m_MainThreadEntries)[list].push_back(DirectorEvaluationEntry{DirectorFrameTime(), graph});
        for (ListNode<PlayableOutput>* outputNode = graph->m_Outputs.First(); outputNode != graph->m_Outputs.End(); outputNode = outputNode->GetNext())
        {
            requests.clear();
            outputNode->GetData()->GetEvaluationCallbacks(requests);
            for (const DirectorHookRequest& request : requests)
            {
                if (!IsDirectorUpdateList(request.list))
                {
                    ErrorStringMsg("A PlayableOutput asks for a hook in update list %d, which does not exist (0 to %d)", request.list, kDirectorUpdateListCount - 1);
                    continue;
                }
                dynamic_array<DirectorListHook>& hooks = m_Hooks[request.list];
                DirectorListHook* hook = std::find_if(hooks.begin(), hooks.end(), [&](const DirectorListHook& h) { return h.callback == request.callback; });
                if (hook == hooks.end())
                {
                    hooks.push_back(DirectorListHook{request.callback, dynamic_array<PlayableOutput*>(MemLabelIdentifier::DynamicArray)});
                    hook = &hooks.back();
                }
                hook->outputs.push_back(outputNode->GetData());
            }
        }
    }
}

void DirectorManager::AdvanceFrameIds(int32_t firstList, int32_t endList)
{
    for (int32_t list = firstList; list < endList; ++list)
    {
        for (DirectorEvaluationEntry& entry : m_JobSafeEntries[list])
            entry.graph->AdvanceFrameId();
        for (DirectorEvaluationEntry& entry : m_MainThreadEntries[list])
            entry.graph->AdvanceFrameId();
    }
}

void DirectorManager::SampleTime()
{
    m_ConnectionsPool.Refill();
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        m_FrameTime.timeScale = time->GetTimeScale();
        m_FrameTime.deltaTime = time->GetDynamicTime().deltaTime;
        m_FrameTime.unscaledDeltaTime = time->GetDynamicTime().unscaledDeltaTime;
    }
    UpdateDSPClockTime(m_FrameTime);
    if (m_AudioClockResetPending)
    {
        m_FrameTime.deltaTime = 0.0f;
        m_FrameTime.unscaledDeltaTime = 0.0f;
        m_AudioClockResetPending = false;
    }
    AdvanceFrameIds(2, kDirectorUpdateListCount);
}

void DirectorManager::FixedSampleTime()
{
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        m_FixedTime.timeScale = time->GetTimeScale();
        m_FixedTime.deltaTime = time->GetFixedDeltaTime();
        m_FixedTime.unscaledDeltaTime = time->GetDynamicTime().unscaledDeltaTime;
    }
    AdvanceFrameIds(0, 2);
}

void DirectorManager::UpdateDSPClockTime(DirectorFrameTime& time) const
{
    IAudio* audio = GetIAudio();
    if (time.sampleRate == 0 && audio != nullptr)
        time.sampleRate = uint32_t(std::max(audio->GetOutputSampleRate(), 0));
    if (time.bufferSize == 0 && audio != nullptr)
        time.bufferSize = uint32_t(std::max(audio->GetDSPBufferSize(), 0));
    // Without an output (or one without a rate) there is no audio time.
    if (audio == nullptr || time.sampleRate == 0)
    {
        time.ResetAudio();
        return;
    }
    const uint64_t clock = audio->GetDSPClock();
    if (time.lastAudioClock == 0)
        time.lastAudioClock = clock;
    const double unscaledDeltaTime = time.unscaledDeltaTime;
    double advance = double(time.sampleRate) * unscaledDeltaTime;
    AdvanceSamplePosition(time.predictedSamplePosition, time.predictedSampleFraction, advance);
    const double predictionError = std::fabs(double(clock) - double(time.predictedSamplePosition));
    if (predictionError > 2.0 * double(time.bufferSize))
    {
        time.predictedSamplePosition = clock;
        time.predictedSampleFraction = 0.0;
    }
    if (time.audioSamplePosition == 0)
    {
        time.audioSampleFraction = 0.0;
        time.drift = 0.0;
        advance = 0.0;
        time.audioSamplePosition = clock;
    }
    if (clock != time.lastAudioClock)
        time.drift = time.drift * 0.5 + 0.5 * double(int32_t(uint32_t(clock) - uint32_t(time.audioSamplePosition)));
    const double correction = std::fabs(time.drift) > double(time.bufferSize / 2) ? time.drift * unscaledDeltaTime * 0.5 : 0.0;
    advance = std::max(advance + correction, 0.0);
    AdvanceSamplePosition(time.audioSamplePosition, time.audioSampleFraction, advance);
    time.audioDeltaTime = float(advance / double(time.sampleRate));
    time.lastAudioClock = clock;
}

void DirectorManager::EvaluateList(int32_t list)
{
    const DirectorFrameTime& time = list < 2 ? m_FixedTime : m_FrameTime;
    dynamic_array<DirectorEvaluationEntry>& jobSafe = m_JobSafeEntries[list];
    if (!jobSafe.empty())
    {
        for (DirectorEvaluationEntry& entry : jobSafe)
            entry.time = time;
        if (IsJobQueueCreated())
        {
            JobGroupHandle fence;
            ScheduleJobForEach(fence, &PrepareJobSafeEntry, jobSafe.data(), uint32_t(jobSafe.size()));
            SyncJobGroupHandle(fence);
        }
        else
        {
            for (uint32_t i = 0; i < jobSafe.size(); ++i)
                PrepareJobSafeEntry(jobSafe.data(), i);
        }
    }
    for (DirectorEvaluationEntry& entry : m_MainThreadEntries[list])
        PrepareGraph(*entry.graph, time, false);
    for (const dynamic_array<DirectorEvaluationEntry>* entries : {&jobSafe, &m_MainThreadEntries[list]})
    {
        for (const DirectorEvaluationEntry& entry : *entries)
        {
            List<PlayableOutput>& outputs = entry.graph->m_Outputs;
            for (ListNode<PlayableOutput>* node = outputs.First(); node != outputs.End(); node = node->GetNext())
                node->GetData()->FlushSourceChanged();
        }
    }
}

void DirectorManager::RunListCallbacks(int32_t list)
{
    for (const DirectorListHook& hook : m_Hooks[list])
        hook.callback(hook.outputs, list);
}

void DirectorManager::UpdateList(int32_t list)
{
    ApplyPendingGraphChanges();
    EvaluateList(list);
    RunListCallbacks(list);
}

void DirectorManager::LateUpdate()
{
    UpdateList(5);
    ApplyPendingGraphChanges();
}

void DirectorManager::RenderImage()
{
    if (!IsRenderingFrame() || !GetGfxDevice()->IsValidState())
        return;
    UpdateList(6);
}

void DirectorManager::DeferredEvaluate()
{
    // Evaluations and flushes requested while these run are served in the same pass.
    for (size_t i = 0; i < m_DeferredEvaluations.size(); ++i)
    {
        PlayableGraph* graph = m_DeferredEvaluations[i].Resolve();
        if (graph == nullptr || (graph->GetFlags() & PlayableGraph::kDeferredEvaluation) == 0)
            continue;
        const uint64_t samplePosition = graph->GetTimeUpdateMode() == kTimeUpdateDSPClock ? m_FrameTime.audioSamplePosition : m_FrameTime.predictedSamplePosition;
        graph->Evaluate(samplePosition, m_FrameTime.sampleRate, 0.0);
    }
    m_DeferredEvaluations.clear();
    ApplyPendingGraphChanges();
    for (size_t i = 0; i < m_NotificationFlushes.size(); ++i)
    {
        if (PlayableGraph* graph = m_NotificationFlushes[i].Resolve())
            graph->FlushNotifications();
    }
    m_NotificationFlushes.clear();
    ApplyPendingGraphChanges();
}

void DirectorManager::QueueDeferredEvaluation(HPlayableGraph graph)
{
    PlayableGraph* resolved = graph.Resolve();
    if (resolved == nullptr)
        return;
    resolved->m_Flags |= PlayableGraph::kDeferredEvaluation;
    m_DeferredEvaluations.push_back(graph);
}

void DirectorManager::QueueNotificationFlush(HPlayableGraph graph)
{
    if (graph.IsValid())
        m_NotificationFlushes.push_back(graph);
}

void DirectorManager::SetPaused(bool paused)
{
    m_Paused = paused;
    for (ListNode<PlayableGraph>* node = m_Playing.First(); node != m_Playing.End(); node = node->GetNext())
    {
        List<Playable>& playables = node->GetData()->m_Playables;
        for (ListNode<Playable>* playable = playables.First(); playable != playables.End(); playable = playable->GetNext())
            playable->GetData()->OnDirectorPause(paused);
    }
    if (!paused)
    {
        m_FrameTime.ResetAudio();
        m_FixedTime.ResetAudio();
    }
}

const char* const kBehaviourMethodNames[kBehaviourMethodCount] = {"PrepareData", "PrepareFrame", "ProcessFrame", "OnPlayableDestroy",
    "OnPlayableCreate", "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart", "OnGraphStop"};

int32_t DirectorManager::GetBehaviourCallbacksIndex(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return 0;
    BehaviourClassMap::const_iterator found = m_BehaviourClasses.find(klass);
    if (found != m_BehaviourClasses.end())
        return found->second;

    // The methods of the managed base class are empty: the search stops before it. A class
    // outside that hierarchy is searched up to (not into) the top of its chain. The runtime
    // keeps no class flag that the lookup would have to skip over, so the class is taken as is.
    ScriptingClassPtr behaviourBase = GetCoreScriptingClasses().playableBehaviour;
    ScriptingClassPtr stop = klass;
    for (ScriptingClassPtr base = klass; base != nullptr; base = ScriptingClassGetParent(base))
    {
        stop = base;
        if (base == behaviourBase)
            break;
    }

    // 16-bit indices: (record + 1) << 2 stays positive up to this many records.
    constexpr size_t kMaxRecords = 0x7FFF >> 2;
    BehaviourCallbacks record{};
    bool any = false;
    for (int32_t method = 0; method < kBehaviourMethodCount; ++method)
    {
        record.methods[method] = klass != stop ? FindMethodInClassHierarchy(kBehaviourMethodNames[method], klass, stop) : nullptr;
        any = any || record.methods[method] != nullptr;
    }
    if (!any)
    {
        m_BehaviourClasses.emplace(klass, int16_t(-1));
        return -1;
    }
    if (m_BehaviourCallbacks.size() >= kMaxRecords)
    {
        ErrorStringMsg("Too many PlayableBehaviour classes (%d); the methods of %s are not called.", int(kMaxRecords), ScriptingClassGetName(klass));
        m_BehaviourClasses.emplace(klass, int16_t(-1));
        return -1;
    }
    m_BehaviourCallbacks.push_back(record);
    const int16_t index = int16_t(m_CacheGeneration | (m_BehaviourCallbacks.size() << 2));
    m_BehaviourClasses.emplace(klass, index);
    return index;
}

const BehaviourCallbacks& DirectorManager::GetBehaviourCallbacks(int32_t index) const
{
    if (index <= 0 || (index & 3) != m_CacheGeneration)
        return m_NoBehaviourCallbacks;
    const size_t record = size_t(index >> 2) - 1;
    return record < m_BehaviourCallbacks.size() ? m_BehaviourCallbacks[record] : m_NoBehaviourCallbacks;
}

void DirectorManager::ClearBehaviourCallbackCache()
{
    m_BehaviourClasses.clear();
    m_BehaviourCallbacks.clear();
    m_CacheGeneration = uint8_t((m_CacheGeneration + 1) % 4);
}

void DirectorManager::ResetAudioClock()
{
    m_AudioClockResetPending = true;
    m_FrameTime.ResetAudio();
    m_FixedTime.ResetAudio();
}

void DirectorSampleTime() { GetDirectorManager().SampleTime(); }
void DirectorFixedSampleTime() { GetDirectorManager().FixedSampleTime(); }
void DirectorFixedUpdate() { GetDirectorManager().UpdateList(0); }
void DirectorFixedUpdatePostPhysics() { GetDirectorManager().UpdateList(1); }
void DirectorUpdate() { GetDirectorManager().UpdateList(2); }
void DirectorUpdateAnimationBegin() { GetDirectorManager().UpdateList(3); }
void DirectorUpdateAnimationEnd() { GetDirectorManager().UpdateList(4); }
void DirectorDeferredEvaluate() { GetDirectorManager().DeferredEvaluate(); }
void DirectorLateUpdate() { GetDirectorManager().LateUpdate(); }
void DirectorRenderImage() { GetDirectorManager().RenderImage(); }
