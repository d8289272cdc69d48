#include "Runtime/Mono/MonoBehaviour.h"
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

IMPLEMENT_REGISTER_CLASS(MonoBehaviour, 114, .initialize = &MonoBehaviour::InitializeClass, .cleanup = &MonoBehaviour::CleanupClass);

void MonoBehaviour::InitializeClass()
{
    GetMessageHandler().SetMessageCallbackForAllMessages(TypeOf<MonoBehaviour>(), &ScriptMessageDispatch, &ScriptHandlesMessage);
}

void MonoBehaviour::CleanupClass()
{
}


MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_ScriptClass(nullptr)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
{
}

MonoBehaviour::~MonoBehaviour()
{
    ReleaseScriptCache();
}

const char* MonoBehaviour::GetName() const
{
    if (GetGameObjectPtr() != nullptr)
        return Behaviour::GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
        Behaviour::SetName(name);
    else
        m_Name.assign(name != nullptr ? name : "", MemLabelIdentifier::String);
}

void MonoBehaviour::SetHostedScript(Object* script)
{
    MonoScript* monoScript = script != nullptr && script->Is<MonoScript>() ? static_cast<MonoScript*>(script) : nullptr;
    m_Script = monoScript;
    m_ScriptClass = monoScript != nullptr ? monoScript->GetClass() : nullptr;
    UpdateScriptCache();
}

namespace
{
// The hosted script when it is loaded; never loads it. Also called on the loading thread.
const MonoScript* FindLoadedHostedScript(const PPtr<MonoScript>& reference)
{
    if (reference.GetInstanceID() == 0)
        return nullptr;
    LockObjectCreation();
    Object* object = InstanceIDMapFind(reference.GetInstanceID());
    UnlockObjectCreation();
    return object != nullptr && object->Is<MonoScript>() ? static_cast<const MonoScript*>(object) : nullptr;
}
}

int32_t MonoBehaviour::GetScriptExecutionOrder() const
{
    const MonoScript* script = FindLoadedHostedScript(m_Script);
    if (script == nullptr)
        return 0;
    return script->GetScriptCache() != nullptr ? script->GetScriptCache()->executionOrder : script->GetExecutionOrder();
}

bool MonoBehaviour::GetLoadedScriptFullClassName(char* buffer, size_t size) const
{
    const MonoScript* script = FindLoadedHostedScript(m_Script);
    if (script == nullptr || size == 0)
        return false;
    std::snprintf(buffer, size, "%s", script->GetScriptFullClassName().c_str());
    return true;
}

void MonoBehaviour::RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingInstance)
{
    // A behaviour in its managers leaves them for the old instance and joins them with the new.
    const bool added = IsAddedToManager();
    const int32_t instanceID = GetInstanceID();
    if (added)
    {
        RemoveFromManager();
        if (InstanceIDMapFind(instanceID) == nullptr)
            return;
    }
    BindInstance(klass, existingInstance);
    if (added && InstanceIDMapFind(instanceID) != nullptr && IsAddedToManager())
        AddToManager();
}

void MonoBehaviour::BindInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingInstance)
{
    if (GetScriptingHandle().HasTarget())
        SetCachedScriptingObject(nullptr);
    m_ScriptClass = klass;
    UpdateScriptCache();
    if (klass == nullptr)
        return;
    if (existingInstance != nullptr)
    {
        BindScriptingWrapperToObject(existingInstance, this);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr instance = ScriptingObjectNewForNativeAndConstruct(klass, this, &exception);
    if (instance != nullptr && exception != nullptr)
        LogScriptingException(exception, GetInstanceID(), nullptr, true);
    if (instance == nullptr && IsWorldPlaying())
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "The script '%s%s%s' could not be instantiated!",
            ScriptingClassGetNamespace(klass), ScriptingClassGetNamespace(klass)[0] != '\0' ? "." : "", ScriptingClassGetName(klass));
}

int32_t MonoBehaviour::GetScriptType() const
{
    return m_ScriptClass != nullptr ? ClassifyScriptClass(m_ScriptClass) : kScriptTypeNotInitialized;
}

void MonoBehaviour::UpdateScriptCache()
{
    if (m_ScriptCache != nullptr && m_ScriptCache->klass == m_ScriptClass)
        return;
    ReleaseScriptCache();
    if (m_ScriptClass == nullptr)
        return;
    const MonoScript* script = FindLoadedHostedScript(m_Script);
    MonoScriptCache* cache = script != nullptr && script->GetClass() == m_ScriptClass ? script->GetScriptCache() : nullptr;
    if (cache == nullptr)
        cache = GetOrCreateScriptCache(m_ScriptClass, this, 0);
    if (cache == nullptr)
        return;
    cache->Retain();
    m_ScriptCache = cache;
}

void MonoBehaviour::ReleaseScriptCache()
{
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    if (cache != nullptr)
        cache->Release();
}

ScriptingMethodPtr MonoBehaviour::GetMethod(int32_t slot) const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(slot) : nullptr;
}

bool MonoBehaviour::IsAliveWithInstance(const MonoBehaviour* self, int32_t instanceID)
{
    // Checked through the registry before anything touches self: a script that destroyed its
    // host leaves it dangling.
    const Object* found = InstanceIDMapFind(instanceID);
    return found != nullptr && found == self && self->GetInstance() != nullptr;
}

bool MonoBehaviour::HasStartMethod() const
{
    return GetMethod(kSlotCoroutineStart) != nullptr || GetMethod(kSlotCoroutineMain) != nullptr;
}

namespace
{
bool IsBehaviourGameObjectActive(const MonoBehaviour& behaviour)
{
    const GameObject* owner = behaviour.GetGameObjectPtr();
    return owner != nullptr && owner->IsActive();
}

bool IsScriptableObjectKind(const MonoScriptCache& cache)
{
    return cache.scriptType == kScriptTypeScriptableObject || cache.scriptType == kScriptTypeScriptableObject2;
}

// The delayed start of a behaviour that joined its managers.
int32_t MonoBehaviourDelayedStart(Object* object, void*)
{
    if (object != nullptr && object->Is<MonoBehaviour>())
        static_cast<MonoBehaviour*>(object)->EnsureStartCalled();
    return 0;
}

// Runs at the first later pass of the start-up, fixed or frame delayed calls.
constexpr int32_t kMonoBehaviourStartCallMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate |
                                                DelayedCallManager::kRunStartupFrame;
constexpr float kMonoBehaviourStartCallDelay = -10.0f;
// Post-load mode bit: an animation has just written the object's properties.
constexpr int32_t kMonoBehaviourAnimationAppliedMode = 0x10;
}

bool MonoBehaviour::CallMethod(ScriptingMethodPtr method)
{
    ScriptingObjectPtr instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return true;
    ScriptingInvocation invocation(instance, method);
    invocation.SetLogInstanceID(GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

void MonoBehaviour::CallAwake()
{
    const int32_t instanceID = GetInstanceID();
    m_DidAwake = 1;
    if (!CallMethod(GetMethod(kSlotInternalAwake)) || !IsAliveWithInstance(this, instanceID))
        return;
    if (!CallMethod(GetMethod(kSlotAwake)) && IsAliveWithInstance(this, instanceID))
        SetEnabled(false);
}

void MonoBehaviour::EnsureStartCalled()
{
    if (m_DidStart != 0)
        return;
    m_DidStart = 1;
    const int32_t instanceID = GetInstanceID();
    // Either may be a coroutine.
    if (ScriptingMethodPtr main = GetMethod(kSlotCoroutineMain))
        CallMethodAndStartCoroutine(*this, main, nullptr);
    if (!IsAliveWithInstance(this, instanceID))
        return;
    if (ScriptingMethodPtr start = GetMethod(kSlotCoroutineStart))
        CallMethodAndStartCoroutine(*this, start, nullptr);
}

void MonoBehaviour::CallUpdateMethod(int32_t slot)
{
    if (m_ScriptCache == nullptr || m_ScriptCache->isStateMachineBehaviour != 0 || GetInstance() == nullptr)
        return;
    const int32_t instanceID = GetInstanceID();
    EnsureStartCalled();
    if (!IsAliveWithInstance(this, instanceID))
        return;
    ScriptingMethodPtr method = GetMethod(slot);
    if (method != nullptr && IsBehaviourGameObjectActive(*this))
        CallMethod(method);
}

void MonoBehaviour::Update()
{
    CallUpdateMethod(kSlotUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(kSlotFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(kSlotLateUpdate);
}

void MonoBehaviour::AddToManager()
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr || m_ScriptCache->isStateMachineBehaviour != 0)
        return;
    const int32_t instanceID = GetInstanceID();
    if (HasStartMethod())
        CallDelayed(&MonoBehaviourDelayedStart, instanceID, nullptr, nullptr, kMonoBehaviourStartCallMode, kMonoBehaviourStartCallDelay, 0.0f);

    const int32_t order = m_ScriptCache->executionOrder;
    if (GetMethod(kSlotUpdate) != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kSlotFixedUpdate) != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kSlotLateUpdate) != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    // The immediate-mode GUI module is not part of this player.
    if (GetMethod(kSlotOnGUI) != nullptr && GetIIMGUI() == nullptr)
        PrintConsoleLog("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");

    // Awake and OnEnable may disable or destroy the host.
    if (m_DidAwake == 0)
    {
        CallAwake();
        if (!IsAliveWithInstance(this, instanceID) || !GetEnabled())
            return;
    }
    for (int32_t slot : {int32_t(kSlotOnEnableInternal), int32_t(kSlotOnEnable)})
    {
        ScriptingMethodPtr method = GetMethod(slot);
        if (method == nullptr || !IsBehaviourGameObjectActive(*this))
            continue;
        CallMethod(method);
        if (!IsAliveWithInstance(this, instanceID) || !GetEnabled())
            return;
    }
}

bool MonoBehaviour::CallOnDisable(int32_t instanceID)
{
    CallMethod(GetMethod(kSlotOnDisable));
    if (!IsAliveWithInstance(this, instanceID))
        return false;
    CallMethod(GetMethod(kSlotOnDisableInternal));
    return IsAliveWithInstance(this, instanceID);
}

void MonoBehaviour::RemoveFromManager()
{
    BaseBehaviourManager::RemoveBehaviour(m_UpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_FixedUpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_LateUpdateNode);
    if (m_ScriptCache == nullptr || m_ScriptCache->isStateMachineBehaviour != 0 || GetInstance() == nullptr)
        return;
    const int32_t instanceID = GetInstanceID();
    if (m_DidAwake != 0 && !CallOnDisable(instanceID))
        return;
    if (HasStartMethod())
        GetDelayedCallManager().CancelCallDelayed(instanceID, &MonoBehaviourDelayedStart, nullptr, nullptr);
}

void MonoBehaviour::Deactivate(int32_t operation)
{
    StopAllCoroutines(*this);
    Behaviour::Deactivate(operation);
}

ScriptingMethodPtr MonoBehaviour::FindInstanceMethod(const char* name) const
{
    if (GetInstance() == nullptr || m_ScriptClass == nullptr)
        return nullptr;
    return ScriptingClassFindMethod(m_ScriptClass, name, kScriptingMethodInstanceOnly);
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    if (GetInstance() == nullptr || m_ScriptClass == nullptr)
        return false;
    ScriptingMethodPtr method = ScriptingClassFindMethod(m_ScriptClass, name, kScriptingMethodNoParameters);
    if (method == nullptr)
        return false;
    CallMethod(method);
    return true;
}

ScriptingMethodPtr MonoBehaviour::GetMessageMethod(int32_t messageIndex) const
{
    return messageIndex >= 0 ? GetMethod(kScriptMethodSlotCount + messageIndex) : nullptr;
}

bool MonoBehaviour::IsStateMachineBehaviour() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour != 0;
}

void MonoBehaviour::AppendCoroutine(Coroutine& coroutine)
{
    coroutine.previous = m_LastCoroutine;
    coroutine.next = nullptr;
    if (m_LastCoroutine != nullptr)
        m_LastCoroutine->next = &coroutine;
    else
        m_FirstCoroutine = &coroutine;
    m_LastCoroutine = &coroutine;
    coroutine.inList = 1;
}

void MonoBehaviour::UnlinkCoroutine(Coroutine& coroutine)
{
    if (coroutine.inList == 0)
        return;
    (coroutine.previous != nullptr ? coroutine.previous->next : m_FirstCoroutine) = coroutine.next;
    (coroutine.next != nullptr ? coroutine.next->previous : m_LastCoroutine) = coroutine.previous;
    coroutine.previous = coroutine.next = nullptr;
    coroutine.inList = 0;
}

void MonoBehaviour::PostLoad(int32_t mode)
{
    if (GameObject* owner = GetGameObjectPtr())
        owner->UpdateSupportedMessagesRecursively();
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
    {
        Behaviour::PostLoad(mode);
        return;
    }
    const int32_t instanceID = GetInstanceID();
    const bool stateMachine = m_ScriptCache->isStateMachineBehaviour != 0;
    const bool active = IsBehaviourGameObjectActive(*this);
    if ((mode & kMonoBehaviourAnimationAppliedMode) != 0 && active && !stateMachine)
    {
        CallMethod(GetMethod(kSlotOnDidApplyAnimationProperties));
        if (!IsAliveWithInstance(this, instanceID))
            return;
    }
    if (!stateMachine && GetEnabled() && active)
    {
        Behaviour::PostLoad(mode);
        return;
    }
    const bool awakeOnly = !stateMachine && m_DidAwake == 0 && active;
    const bool scriptable = !stateMachine && m_DidAwake == 0 && IsScriptableObjectKind(*m_ScriptCache);
    const bool stateMachineAwake =
        stateMachine && m_DidAwake == 0 && (m_ScriptCache->isSharedBetweenAnimators != 0 || !IsPersistent()) && GetEnabled();
    if (awakeOnly || scriptable || stateMachineAwake)
    {
        CallAwake();
        if (!IsAliveWithInstance(this, instanceID))
            return;
        if (scriptable || stateMachineAwake)
        {
            for (int32_t slot : {int32_t(kSlotOnEnableInternal), int32_t(kSlotOnEnable)})
            {
                CallMethod(GetMethod(slot));
                if (!IsAliveWithInstance(this, instanceID))
                    return;
            }
        }
    }
    Behaviour::PostLoad(mode);
}

void MonoBehaviour::CleanupBeforeDestroy()
{
    // Continuations of a disabled behaviour's coroutines name this object.
    StopAllCoroutines(*this);
    BaseBehaviourManager::RemoveBehaviour(m_UpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_FixedUpdateNode);
    BaseBehaviourManager::RemoveBehaviour(m_LateUpdateNode);
    Behaviour::CleanupBeforeDestroy();
    ReleaseScriptCache();
}

void MonoBehaviour::WillDestroyComponent()
{
    if (m_IsBeingDestroyed != 0)
    {
        DebugStringToFile("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", kLogModeError, __FILE__,
            __LINE__, GetInstanceID());
        return;
    }
    m_IsBeingDestroyed = 1;
    Behaviour::WillDestroyComponent();
    if (GetInstance() == nullptr || m_ScriptCache == nullptr || m_DidAwake == 0)
        return;
    const int32_t instanceID = GetInstanceID();
    // A scriptable-object host has no managers to leave, so it is disabled here.
    if (IsScriptableObjectKind(*m_ScriptCache) && !CallOnDisable(instanceID))
        return;
    CallMethod(GetMethod(kSlotOnDestroy));
}

void BindScriptToBehaviour(Object& behaviour, Object* script, ScriptingClassPtr klass)
{
    if (!behaviour.Is<MonoBehaviour>())
        return;
    MonoBehaviour& host = static_cast<MonoBehaviour&>(behaviour);
    if (script != nullptr && script->Is<MonoScript>())
    {
        host.SetHostedScript(script);
        host.RebuildInstance(host.GetScriptClass(), nullptr);
    }
    else
        host.RebuildInstance(klass, nullptr);
}

void MonoBehaviour::BindScriptAfterRead(const PPtr<MonoScript>& script)
{
    if (script != m_Script)
    {
        m_Script = script;
        const MonoScript* loaded = FindLoadedHostedScript(script);
        RebuildInstance(loaded != nullptr ? loaded->GetClass() : nullptr, nullptr);
        return;
    }
    if (m_ScriptClass != nullptr && !GetScriptingHandle().HasTarget())
        RebuildInstance(m_ScriptClass, nullptr);
}

namespace
{
// "m_Name" of a host: kept out of text forms that omit optional fields.
constexpr uint32_t kMonoBehaviourNameMetaFlags = 0x80001;
}

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.DidReadLastProperty())
            BindScriptAfterRead(script);
    }
    else
        m_Script = script;
    basic_string name(m_Name.c_str() != nullptr ? m_Name.c_str() : "", MemLabelIdentifier::TempAlloc);
    transfer.Transfer(name, "m_Name", kMonoBehaviourNameMetaFlags);
    transfer.Align();
    if (TransferFunction::IsReading() && transfer.DidReadLastProperty())
        m_Name.assign(name.c_str(), MemLabelIdentifier::String);
    const MonoScript* hosted = FindLoadedHostedScript(m_Script);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (m_ScriptClass != nullptr)
            transfer.SetRenameLookupType(ScriptingClassGetName(m_ScriptClass));
    }
    TransferManagedObjectFields(transfer, GetInstance(), m_ScriptClass, hosted != nullptr ? hosted->GetScriptCache() : nullptr);
}

IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)
