#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

PlayableOutput::PlayableOutput(uint32_t nameHash)
    : m_GraphLink(this)
    , m_HandleNode(nullptr)
    , m_Graph(nullptr)
    , m_Source(NullDirectorHandle<Playable>())
    , m_Weight(1.0f)
    , m_NameHash(nameHash)
    , m_SourceOutputPort(0)
    , m_SourceChanged(false)
    , m_Notifications(MemLabelIdentifier::Director)
    , m_Receivers(MemLabelIdentifier::Director)
    , m_ReceiverMethods(MemLabelIdentifier::Director)
{
}

PlayableOutput::~PlayableOutput()
{
    ClearNotifications();
    while (!m_Receivers.empty())
        RemoveReceiver(m_Receivers.size() - 1);
}

ScriptingClassPtr PlayableOutput::GetScriptClass() const
{
    return GetCoreScriptingClasses().playableOutput;
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_Source = NullDirectorHandle<Playable>();
        return true;
    }
    if (playable->GetOutputKind() != Playable::kAnyOutputKind && playable->GetOutputKind() != GetAcceptedPlayableKind())
        return false;
    m_SourceChanged = true;
    m_Source = playable->GetOrCreateNode();
    return true;
}

void PlayableOutput::PrepareFrameHook(const EvaluationFrame&, int32_t)
{
}

HPlayableOutput PlayableOutput::GetOrCreateNode()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = GetDirectorManager().GetOutputNodePool().Acquire();
    m_HandleNode->target = this;
    return HPlayableOutput{m_HandleNode, m_HandleNode->version};
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = m_Source.Resolve();
    return source != nullptr && !source->HasFlag(Playable::kDestroyed) ? source : nullptr;
}

void PlayableOutput::FlushSourceChanged()
{
    if (!m_SourceChanged)
        return;
    OnSourceChanged();
    m_SourceChanged = false;
}

void PlayableOutput::DropDestroyedSource()
{
    if (!m_Source.IsNull() && m_Source.Resolve() == nullptr)
        SetSourcePlayable(nullptr);
}

void PlayableOutput::Release()
{
    OnDestroy();
    GetDirectorManager().GetOutputNodePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
    m_UserData.Release();
    ClearNotifications();
    while (!m_Receivers.empty())
        RemoveReceiver(m_Receivers.size() - 1);
}

namespace
{
ScriptingGCHandle* NewHandle(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness)
{
    ScriptingGCHandle* handle = KESTU_NEW(ScriptingGCHandle, MemLabelIdentifier::Director);
    handle->Acquire(object, weakness);
    return handle;
}

void DeleteHandle(ScriptingGCHandle* handle)
{
    if (handle != nullptr)
        KESTU_DELETE(handle, MemLabelIdentifier::Director);
}
}

void PlayableOutput::AddNotificationReceiver(ScriptingObjectPtr receiver)
{
    if (receiver == nullptr)
        return;
    ScriptingClassPtr receiverInterface = GetCoreScriptingClasses().iNotificationReceiver;
    if (receiverInterface == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(receiver), receiverInterface))
        return;
    ScriptingMethodPtr onNotify = ScriptingClassGetMethod(receiverInterface, "OnNotify", 3);
    ScriptingMethodPtr method = onNotify != nullptr ? ScriptingObjectGetVirtualMethod(receiver, onNotify) : nullptr;
    if (method == nullptr)
        return;
    m_Receivers.push_back(NewHandle(receiver, GCHANDLE_WEAK));
    m_ReceiverMethods.push_back(method);
}

void PlayableOutput::PushNotification(HPlayable origin, ScriptingObjectPtr notification, ScriptingObjectPtr context)
{
    m_Notifications.push_back(QueuedNotification{origin, NewHandle(notification, GCHANDLE_STRONG), NewHandle(context, GCHANDLE_STRONG)});
    if (m_Graph == nullptr)
        return;
    const bool wasPending = (m_Graph->GetFlags() & PlayableGraph::kNotificationsPending) != 0;
    m_Graph->MarkNotificationsPending();
    if (!wasPending)
        GetDirectorManager().QueueNotificationFlush(m_Graph->GetOrCreateNode());
}

void PlayableOutput::RemoveReceiver(size_t index)
{
    DeleteHandle(m_Receivers[index]);
    m_Receivers.erase(m_Receivers.begin() + index);
    m_ReceiverMethods.erase(m_ReceiverMethods.begin() + index);
}

void PlayableOutput::ClearNotifications()
{
    for (QueuedNotification& queued : m_Notifications)
    {
        DeleteHandle(queued.notification);
        DeleteHandle(queued.context);
    }
    m_Notifications.clear();
}

void PlayableOutput::DeliverNotifications()
{
    ScriptingClassPtr componentClass = GetCoreScriptingClasses().component;
    // Notifications a receiver pushes meanwhile wait for the next flush.
    const size_t count = m_Notifications.size();
    for (size_t i = 0; i < m_Receivers.size();)
    {
        ScriptingObjectPtr receiver = m_Receivers[i]->Resolve();
        if (receiver == nullptr)
        {
            RemoveReceiver(i);
            continue;
        }
        if (componentClass != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(receiver), componentClass))
        {
            Kestu::Component* component = ScriptingObjectToNative<Kestu::Component>(receiver);
            if (component == nullptr)
            {
                RemoveReceiver(i);
                continue;
            }
            GameObject* gameObject = component->GetGameObjectPtr();
            if (!component->GetEnabled() || gameObject == nullptr || !gameObject->IsActive())
            {
                ++i;
                continue;
            }
        }
        const ScriptingMethodPtr method = m_ReceiverMethods[i];
        // A receiver may push from its method: the queue is read by index.
        for (size_t n = 0; n < count; ++n)
        {
            HPlayable origin = m_Notifications[n].origin;
            ScriptingInvocation invocation(receiver, method);
            invocation.Arguments().AddStruct(&origin);
            invocation.Arguments().AddObject(m_Notifications[n].notification->Resolve());
            invocation.Arguments().AddObject(m_Notifications[n].context->Resolve());
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }
        ++i;
    }
    for (size_t n = 0; n < count; ++n)
    {
        DeleteHandle(m_Notifications[n].notification);
        DeleteHandle(m_Notifications[n].context);
    }
    m_Notifications.erase(m_Notifications.begin(), m_Notifications.begin() + count);
}

void PlayableOutput::PrepareFrame(EvaluationFrame& frame, int32_t index)
{
    Playable* source = GetSourcePlayable();
    PrepareFrameHook(frame, index);
    if (source == nullptr)
        return;
    EvaluationFrame copy = frame;
    PlayableVisit root = {&copy, source, nullptr, index, frame.deltaTime, 1.0f, false};
    bool allJobSafe = true;
    PlayableGraph::PrepareTraversal(root, allJobSafe, 0);
    if (!allJobSafe && frame.onJobThread != 0)
        m_Graph->DropJobSafety();
    if (root.connectionsChanged)
        m_SourceChanged = true;
}
