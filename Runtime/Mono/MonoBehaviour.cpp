#include "Runtime/Mono/MonoBehaviour.h"
#include <cstdio>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/IMGUIInterface.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/MonoManager.h"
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
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace
{
IManagedObjectHost* GetMonoBehaviourHost(Object* object)
{
    return static_cast<MonoBehaviour*>(object);
}
const ManagedObjectHostAttribute kMonoBehaviourHostAttribute = {&GetMonoBehaviourHost};
const TypeAttribute kMonoBehaviourAttributes[] = {{&kManagedObjectHostAttribute, &kMonoBehaviourHostAttribute}};

// A camera loaded onto a game object takes the image effects of the behaviours already enabled there.
void ReregisterImageFilters(Camera& camera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject->GetComponentAtIndex(i);
        if (!component.Is<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (!behaviour.GetEnabled() || !behaviour.IsAddedToManager())
            continue;
        behaviour.RemoveImageFilterFromCamera();
        behaviour.AddImageFilterToCamera();
    }
}
}

IMPLEMENT_REGISTER_CLASS(MonoBehaviour, 114, .initialize = &MonoBehaviour::InitializeClass, .cleanup = &MonoBehaviour::CleanupClass,
    .attributes = kMonoBehaviourAttributes, .attributeCount = 1);

void MonoBehaviour::InitializeClass()
{
    GetMessageHandler().SetMessageCallbackForAllMessages(TypeOf<MonoBehaviour>(), &ScriptMessageDispatch, &ScriptHandlesMessage);
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    RegisterFieldRename("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    MonoBehaviourPropertyBinding::InitializeBinding();
    RenderManager::SetOnRenderObjectInvoker(&CallOnRenderObjectOf);
    Camera::SetImageFilterReregistration(&ReregisterImageFilters);
}

void MonoBehaviour::CleanupClass()
{
    RenderManager::SetOnRenderObjectInvoker(nullptr);
    Camera::SetImageFilterReregistration(nullptr);
    MonoBehaviourPropertyBinding::CleanupBinding();
}

MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_GUINode(this)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // Normally released by the clean-up before destruction; a host freed without it keeps no
    // count on its cache.
    m_ScriptRef.ReleaseManagedObject(*this);
    if (m_GUIState != nullptr && m_GUIState->callsInProgress > 0)
        m_GUIState->ownerGone = true;
    else if (m_GUIState != nullptr)
        KESTU_DELETE(m_GUIState, MemLabelIdentifier::EditorGui);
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
    // Object production: the loaded script's ID is stored as it is, and the instance is made (its
    // constructor run) before the fields are read, so that the reader sees the script's layout
    // and fields the data lacks keep their initialisers; a script whose class is missing binds
    // its cache, which tells why. A script not resolved yet binds when the fields are read
    // (BindScriptAfterRead).
    MonoScript* monoScript = script != nullptr && script->Is<MonoScript>() ? static_cast<MonoScript*>(script) : nullptr;
    m_ScriptRef.ReleaseManagedObject(*this);
    m_ScriptRef.SetScriptInstanceIDForProduction(monoScript != nullptr ? monoScript->GetInstanceID() : 0);
    if (monoScript != nullptr && monoScript->GetScriptCache() != nullptr)
        m_ScriptRef.RebuildInstance(*this, monoScript->GetClass(), nullptr, monoScript);
}

PPtr<MonoScript> MonoBehaviour::GetScript() const
{
    return PPtr<MonoScript>(m_ScriptRef.GetScriptInstanceID());
}

int32_t MonoBehaviour::GetScriptExecutionOrder() const
{
    // A host bound by class alone names no script: its order is its class's (the default order
    // the class declares), which the bound cache holds.
    if (m_ScriptRef.GetScriptInstanceID() == 0)
        return m_ScriptRef.GetExecutionOrder();
    const MonoScript* script = m_ScriptRef.GetLoadedScript();
    if (script == nullptr)
        return 0;
    return script->GetScriptCache() != nullptr ? script->GetScriptCache()->executionOrder : script->GetExecutionOrder();
}

bool MonoBehaviour::GetLoadedScriptFullClassName(char* buffer, size_t size) const
{
    const MonoScript* script = m_ScriptRef.GetLoadedScript();
    if (script == nullptr || size == 0)
        return false;
    std::snprintf(buffer, size, "%s", script->GetScriptFullClassName().c_str());
    return true;
}

void MonoBehaviour::RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingInstance)
{
    m_ScriptRef.RebuildManagedInstance(*this, klass, existingInstance);
}

int32_t MonoBehaviour::GetScriptType() const
{
    return m_ScriptRef.GetScriptType();
}

ScriptingMethodPtr MonoBehaviour::GetMethod(int32_t slot) const
{
    const MonoScriptCache* cache = m_ScriptRef.GetScriptCache();
    return cache != nullptr ? cache->GetMethod(slot) : nullptr;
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
    // An exception of the internal awake is logged and Awake still runs; only Awake's own
    // exception disables the behaviour.
    CallMethod(GetMethod(kSlotInternalAwake));
    if (!IsAliveWithInstance(this, instanceID))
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
    const MonoScriptCache* cache = m_ScriptRef.GetScriptCache();
    if (cache == nullptr || cache->isStateMachineBehaviour != 0)
        return;
    CallMethodAfterStart(slot);
}

void MonoBehaviour::CallMethodAfterStart(int32_t slot)
{
    const MonoScriptCache* cache = m_ScriptRef.GetScriptCache();
    ScriptingObjectPtr instance = GetInstance();
    if (cache == nullptr || instance == nullptr)
        return;
    if (m_DidStart == 0)
    {
        // Start may destroy the host or replace its instance.
        const int32_t instanceID = GetInstanceID();
        EnsureStartCalled();
        if (!IsAliveWithInstance(this, instanceID))
            return;
        cache = m_ScriptRef.GetScriptCache();
        instance = GetInstance();
        if (cache == nullptr || instance == nullptr)
            return;
    }
    ScriptingMethodPtr method = cache->GetMethod(slot);
    if (method == nullptr || !IsBehaviourGameObjectActive(*this))
        return;
    ScriptingInvocation invocation(instance, method);
    invocation.SetLogInstanceID(GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void MonoBehaviour::CallOnRenderObjectOf(Behaviour& behaviour)
{
    if (behaviour.Is<MonoBehaviour>())
        static_cast<MonoBehaviour&>(behaviour).CallOnRenderObject();
}

void MonoBehaviour::CallOnRenderObject()
{
    CallMethodAfterStart(kSlotOnRenderObject);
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
    if (GetInstance() == nullptr || GetScriptCache() == nullptr || IsStateMachineBehaviour())
        return;
    const int32_t instanceID = GetInstanceID();
    if (HasStartMethod())
        CallDelayed(&MonoBehaviourDelayedStart, instanceID, nullptr, nullptr, kMonoBehaviourStartCallMode, kMonoBehaviourStartCallDelay, 0.0f);
    SetAudioCustomFilterBypass(false);

    const int32_t order = m_ScriptRef.GetExecutionOrder();
    if (GetMethod(kSlotUpdate) != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kSlotFixedUpdate) != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kSlotLateUpdate) != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kSlotOnRenderObject) != nullptr)
        GetRenderManager().AddOnRenderObject(*this);
    if (GetMethod(kSlotOnGUI) != nullptr)
    {
        if (IIMGUIModule* gui = GetIIMGUI())
        {
            m_GUIDisplayMask = gui->GetDisplayMask(GetScriptClass());
            gui->AddBehaviourNode(m_GUINode);
        }
        else
        {
            PrintConsoleLog("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
        }
    }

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
    AddImageFilterToCamera();
}

namespace
{
ImageFilter MakeImageFilter(MonoBehaviour& behaviour, ScriptingMethodPtr method)
{
    ImageFilter filter;
    filter.component = &behaviour;
    filter.callback = &MonoBehaviour::RenderImageFilter;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    filter.transformsToLDR = classes.imageEffectTransformsToLDR != nullptr && ScriptingMethodHasAttribute(method, classes.imageEffectTransformsToLDR);
    if (classes.imageEffectOpaque != nullptr && ScriptingMethodHasAttribute(method, classes.imageEffectOpaque))
        filter.kind = kImageFilterOpaque;
    else if (classes.imageEffectAfterScale != nullptr && ScriptingMethodHasAttribute(method, classes.imageEffectAfterScale))
        filter.kind = kImageFilterAfterScale;
    else
        filter.kind = kImageFilterFinal;
    return filter;
}
} // namespace

void MonoBehaviour::AddImageFilterToCamera()
{
    ScriptingMethodPtr method = GetMethod(kSlotOnRenderImage);
    GameObject* gameObject = GetGameObjectPtr();
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (method != nullptr && camera != nullptr && GetInstance() != nullptr)
        camera->AddImageFilter(MakeImageFilter(*this, method));
}

void MonoBehaviour::RemoveImageFilterFromCamera()
{
    GameObject* gameObject = GetGameObjectPtr();
    Camera* camera = gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr || GetInstance() == nullptr || GetMethod(kSlotOnRenderImage) == nullptr)
        return;
    ImageFilter filter;
    filter.component = this;
    filter.callback = &MonoBehaviour::RenderImageFilter;
    camera->RemoveImageFilter(filter);
}

void MonoBehaviour::RenderImageFilter(Kestu::Component* component, RenderTexture* source, RenderTexture* destination)
{
    if (component == nullptr || !component->Is<MonoBehaviour>())
        return;
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
    const MonoScriptCache* cache = behaviour.GetScriptCache();
    if (cache == nullptr || cache->isStateMachineBehaviour != 0 || behaviour.GetInstance() == nullptr)
        return;
    const int32_t instanceID = behaviour.GetInstanceID();
    behaviour.EnsureStartCalled();
    // Start may destroy the host or replace its instance.
    if (!IsAliveWithInstance(&behaviour, instanceID) || behaviour.GetInstance() == nullptr)
        return;
    ScriptingMethodPtr method = behaviour.GetMethod(kSlotOnRenderImage);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(behaviour.GetInstance(), method);
    invocation.Arguments().AddObject(GetOrCreateScriptingWrapper(source));
    invocation.Arguments().AddObject(GetOrCreateScriptingWrapper(destination));
    invocation.SetLogInstanceID(instanceID);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

BehaviourGUIState& MonoBehaviour::GetGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = KESTU_NEW(BehaviourGUIState, MemLabelIdentifier::EditorGui, MemLabelIdentifier::EditorGui);
    return *m_GUIState;
}

bool MonoBehaviour::DoGUI(int32_t layoutType, int32_t skinMode, int32_t displayIndex)
{
    IIMGUIModule* gui = GetIIMGUI();
    ScriptingMethodPtr onGUI = GetMethod(kSlotOnGUI);
    if (gui == nullptr || GetInstance() == nullptr || onGUI == nullptr)
        return false;
    return gui->DoOnGUI(displayIndex, GetGUIState(), layoutType, skinMode, onGUI, GetInstanceID());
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
    m_GUINode.Unlink();
    if (GetMethod(kSlotOnRenderObject) != nullptr)
        GetRenderManager().RemoveOnRenderObject(*this);
    RemoveImageFilterFromCamera();
    SetAudioCustomFilterBypass(true);
    if (IsStateMachineBehaviour() || GetInstance() == nullptr)
        return;
    const int32_t instanceID = GetInstanceID();
    if (m_DidAwake != 0 && !CallOnDisable(instanceID))
        return;
    if (HasStartMethod())
        GetDelayedCallManager().CancelCallDelayed(instanceID, &MonoBehaviourDelayedStart, nullptr, nullptr);
}

uint32_t MonoBehaviour::GetSupportedMessages()
{
    const MessageIdentifierList* messages = GetMessageIdentifierRegistry();
    if (GetInstance() == nullptr || messages == nullptr)
        return 0;
    uint32_t mask = 0;
    for (size_t i = 0; i < messages->size(); ++i)
    {
        const MessageIdentifier& message = *(*messages)[i];
        const int32_t wanted = kMessageSendToScripts | kMessageInSupportedMask;
        if ((message.options & wanted) == wanted && message.messageIndex >= 0 && GetMessageMethod(message.messageIndex) != nullptr)
            mask |= 1u << (message.messageIndex % 32);
    }
    return mask;
}

void MonoBehaviour::SmartReset()
{
    Behaviour::SmartReset();
    if (GetInstance() != nullptr && !IsWorldPlaying())
        CallMethodByName("Reset");
}

bool MonoBehaviour::IsScriptableObjectHost() const
{
    const MonoScriptCache* cache = GetScriptCache();
    return cache != nullptr && IsScriptableObjectKind(*cache);
}

void MonoBehaviour::Deactivate(int32_t operation)
{
    StopAllCoroutines(*this);
    Behaviour::Deactivate(operation);
}

ScriptingMethodPtr MonoBehaviour::FindInstanceMethod(const char* name) const
{
    return m_ScriptRef.FindMethod(*this, name);
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingClassPtr klass = m_ScriptRef.GetClass();
    if (GetInstance() == nullptr || klass == nullptr)
        return false;
    ScriptingMethodPtr method = ScriptingClassFindMethod(klass, name, kScriptingMethodNoParameters);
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
    const MonoScriptCache* cache = m_ScriptRef.GetScriptCache();
    return cache != nullptr && cache->isStateMachineBehaviour != 0;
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
    if (m_MissingScriptPending != 0)
    {
        m_MissingScriptPending = 0;
        m_ScriptRef.OnBindingUnchanged(*this);
    }
    if (GetInstance() == nullptr || GetScriptCache() == nullptr)
    {
        Behaviour::PostLoad(mode);
        return;
    }
    const int32_t instanceID = GetInstanceID();
    const MonoScriptCache& cache = *GetScriptCache();
    const bool stateMachine = cache.isStateMachineBehaviour != 0;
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
    const bool scriptable = !stateMachine && m_DidAwake == 0 && IsScriptableObjectKind(cache);
    const bool stateMachineAwake =
        stateMachine && m_DidAwake == 0 && (cache.isSharedBetweenAnimators != 0 || !IsPersistent()) && GetEnabled();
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
    m_GUINode.Unlink();
    Behaviour::CleanupBeforeDestroy();
    DestroyAudioCustomFilter();
    m_ScriptRef.ReleaseManagedObject(*this);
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
    if (GetInstance() == nullptr || GetScriptCache() == nullptr || m_DidAwake == 0)
        return;
    const int32_t instanceID = GetInstanceID();
    // A scriptable-object host has no managers to leave, so it is disabled here.
    if (IsScriptableObjectKind(*GetScriptCache()) && !CallOnDisable(instanceID))
        return;
    CallMethod(GetMethod(kSlotOnDestroy));
}

basic_string ManagedMonoBehaviourRef::GetDisplayName(const Object& owner) const
{
    const char* name = owner.GetName();
    return basic_string(name != nullptr ? name : "(null)", MemLabelIdentifier::String);
}

bool ManagedMonoBehaviourRef::PrepareToUnload(Object& owner)
{
    if (!HasInstance(owner))
        return true;
    const MonoScriptCache* cache = GetScriptCache();
    if (cache != nullptr && owner.Is<MonoBehaviour>())
    {
        const bool stateMachine = cache->isStateMachineBehaviour != 0;
        if ((!stateMachine && IsScriptableObjectKind(*cache)) || (stateMachine && (cache->isSharedBetweenAnimators != 0 || !owner.IsPersistent())))
        {
            MonoBehaviour& host = static_cast<MonoBehaviour&>(owner);
            const int32_t instanceID = host.GetInstanceID();
            host.CallMethod(host.GetScriptCache()->GetMethod(kSlotOnDisable));
            if (InstanceIDMapFind(instanceID) != &owner || !HasInstance(owner))
                return false;
            host.CallMethod(host.GetScriptCache()->GetMethod(kSlotOnDisableInternal));
            return InstanceIDMapFind(instanceID) == &owner && HasInstance(owner);
        }
    }
    return HasInstance(owner);
}

void ManagedMonoBehaviourRef::RebuildManagedInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existingInstance)
{
    if (!owner.Is<MonoBehaviour>())
    {
        ObjectStoredSerializableManagedRef::RebuildManagedInstance(owner, klass, existingInstance);
        return;
    }
    MonoBehaviour& host = static_cast<MonoBehaviour&>(owner);
    const bool added = host.IsAddedToManager();
    const int32_t instanceID = host.GetInstanceID();
    if (added)
    {
        host.RemoveFromManager();
        if (InstanceIDMapFind(instanceID) == nullptr)
            return;
    }
    ObjectStoredSerializableManagedRef::RebuildManagedInstance(owner, klass, existingInstance);
    if (added && InstanceIDMapFind(instanceID) != nullptr && host.IsAddedToManager())
        host.AddToManager();
}

void ManagedMonoBehaviourRef::OnBindingUnchanged(Object& owner)
{
    if (!IsWorldPlaying() || HasInstance(owner))
        return;
    const GameObject* gameObject = owner.Is<MonoBehaviour>() ? static_cast<MonoBehaviour&>(owner).GetGameObjectPtr() : nullptr;
    DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, owner.GetInstanceID(),
        "The referenced script on this Behaviour (Game Object '%s') is missing!", gameObject != nullptr ? gameObject->GetName() : "<null>");
}

basic_string ManagedMonoBehaviourRef::GetScriptErrorMessage() const
{
    return GetScriptTypeErrorMessage(GetScriptType(), GetScriptFullClassName().c_str());
}

bool ManagedMonoBehaviourRef::CanSetScript(Object& owner, int32_t scriptInstanceID, ScriptingObjectPtr)
{
    if (scriptInstanceID == 0)
        return true;
    Object* script = PPtr<Object>(scriptInstanceID);
    const MonoScriptCache* cache = script != nullptr && script->Is<MonoScript>() ? static_cast<MonoScript*>(script)->GetScriptCache() : nullptr;
    const int32_t kind = cache != nullptr ? cache->scriptType : kScriptTypeNotInitialized;
    const bool scriptableKind = kind == kScriptTypeScriptableObject || kind == kScriptTypeScriptableObject2;
    const MonoBehaviour* host = owner.Is<MonoBehaviour>() ? static_cast<const MonoBehaviour*>(&owner) : nullptr;
    if (host != nullptr && host->GetGameObjectPtr() != nullptr)
        return !scriptableKind;
    if (GetScriptInstanceID() != 0)
    {
        const MonoScriptCache* held = GetScriptCache();
        const bool scriptableHost = held != nullptr && IsScriptableObjectKind(*held);
        return scriptableHost ? kind != kScriptTypeMonoBehaviour : !scriptableKind;
    }
    return true;
}

bool ManagedMonoBehaviourRef::CanInstantiate(MonoScript& script, ScriptingClassPtr klass)
{
    const int32_t kind = script.GetScriptType();
    if (kind == kScriptTypeAbstract)
    {
        ErrorStringMsg("Can not create instance of abstract class '%s'.", ScriptingClassGetName(klass));
        return false;
    }
    if (kind >= kScriptTypeMonoBehaviour && kind <= kScriptTypeScriptableObject2)
        return true;
    ErrorStringMsg("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", ScriptingClassGetName(klass));
    return false;
}

bool ManagedMonoBehaviourRef::IsScriptTypeSupported(const Object&, int32_t scriptType) const
{
    return scriptType >= kScriptTypeMonoBehaviour && scriptType <= kScriptTypeScriptableObject2;
}

void BindScriptToBehaviour(Object& behaviour, Object* script, ScriptingClassPtr klass)
{
    if (!behaviour.Is<MonoBehaviour>())
        return;
    MonoBehaviour& host = static_cast<MonoBehaviour&>(behaviour);
    if (script != nullptr && script->Is<MonoScript>())
        host.GetManagedReference().SetScript(host, script->GetInstanceID(), nullptr);
    else
        host.GetManagedReference().SetClass(host, klass, nullptr);
}

Kestu::Component* AddComponentForScriptClass(GameObject& gameObject, ScriptingClassPtr klass, basic_string* error)
{
    FindOrCreateMonoScriptForClass(klass);
    return AddComponent(gameObject, TypeOf<MonoBehaviour>(), klass, error);
}

void MonoBehaviour::BindScriptAfterRead(const PPtr<MonoScript>& script)
{
    if (script.GetInstanceID() != m_ScriptRef.GetScriptInstanceID())
    {
        m_ScriptRef.SetScript(*this, script.GetInstanceID(), nullptr);
        return;
    }
    // The binding stays. A produced host whose script resolved only after production has its
    // cache but no instance yet: the fields read next need one.
    if (GetScriptingHandle().HasTarget())
        return;
    if (m_ScriptRef.GetClass() != nullptr)
        RebuildInstance(m_ScriptRef.GetClass(), nullptr);
    else
        m_MissingScriptPending = 1;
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
    PPtr<MonoScript> script = GetScript();
    transfer.Transfer(script, "m_Script");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.DidReadLastProperty())
            BindScriptAfterRead(script);
    }
    else if (script.GetInstanceID() != m_ScriptRef.GetScriptInstanceID())
        m_ScriptRef.SetScript(*this, script.GetInstanceID(), nullptr);
    basic_string name(m_Name.c_str() != nullptr ? m_Name.c_str() : "", MemLabelIdentifier::TempAlloc);
    transfer.Transfer(name, "m_Name", kMonoBehaviourNameMetaFlags);
    transfer.Align();
    if (TransferFunction::IsReading() && transfer.DidReadLastProperty())
        m_Name.assign(name.c_str(), MemLabelIdentifier::String);
    ScriptingClassPtr klass = m_ScriptRef.GetClass();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (klass != nullptr)
            transfer.SetRenameLookupType(ScriptingClassGetName(klass));
    }
    TransferManagedObjectFields(transfer, GetInstance(), klass, m_ScriptRef.GetScriptCache());
}

IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)
