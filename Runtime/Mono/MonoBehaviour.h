// The native component that runs a script instance, and the host of scriptable objects (a
// MonoBehaviour without game object). Its managed wrapper is the script instance itself, so
// wrappers are never made for it on demand.
//
// The host binds a script class and its instance, serializes the behaviour's fields, "m_Script",
// "m_Name" and then the script instance's own fields, and runs the script's life cycle: Awake and
// OnEnable when it joins its update managers, Start once before its first per-frame call or at the
// next delayed-call pass, Update/FixedUpdate/LateUpdate from the managers, OnDisable when it
// leaves them and OnDestroy when it goes. A script may destroy its own object inside any of these
// calls, so every step after a call re-checks that the object still lives.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/ManagedObjectHost.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/SerializableManagedRef.h"

class AudioCustomFilter;
class MonoScript;
class RenderTexture;
struct BehaviourGUIState;
struct Coroutine;
namespace FMOD
{
class DSP;
}
struct MonoScriptCache;

// The script reference of a behaviour: its instance is the host's own managed wrapper.
class ManagedMonoBehaviourRef : public ObjectStoredSerializableManagedRef
{
public:
    // The host's name, or "(null)".
    basic_string GetDisplayName(const Object& owner) const override;
    // Scriptable objects and shared or non-persistent state-machine behaviours are disabled.
    bool PrepareToUnload(Object& owner) override;
    // A host in its managers leaves them for the old instance and joins them with the new.
    void RebuildManagedInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existingInstance) override;
    // While playing, a host left without instance warns that its script is missing.
    void OnBindingUnchanged(Object& owner) override;
    basic_string GetScriptErrorMessage() const override;
    // Scriptable-object scripts only on hosts without game object, and behaviour scripts only
    // on the others once a script is held.
    bool CanSetScript(Object& owner, int32_t scriptInstanceID, ScriptingObjectPtr existingInstance) override;
    bool CanInstantiate(MonoScript& script, ScriptingClassPtr klass) override;
    // Behaviour and scriptable-object kinds.
    bool IsScriptTypeSupported(const Object& owner, int32_t scriptType) const override;
};

class MonoBehaviour : public Behaviour, public IManagedObjectHost
{
    REGISTER_CLASS(MonoBehaviour, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;
    // Registers the script message dispatch with the message handler.
    static void InitializeClass();
    // The render manager's "OnRenderObject" call: Start first when it has not run, then the
    // script's "OnRenderObject" while the game object is active (exceptions logged).
    void CallOnRenderObject();
    static void CallOnRenderObjectOf(Behaviour& behaviour);
    static void CleanupClass();
    // The image effect of a script with "OnRenderImage" on its game object's camera: the record
    // added (enabled) or removed; kind and LDR flag from the method's attributes.
    void AddImageFilterToCamera();
    void RemoveImageFilterFromCamera();
    // The render-image callback: Start first when it has not run, then "OnRenderImage" with the
    // managed wrappers of both textures (null for the back buffer).
    static void RenderImageFilter(Kestu::Component* component, RenderTexture* source, RenderTexture* destination);

    bool SuppressesWrapperCreation() const override { return true; }
    bool IsScriptHost() const override { return true; }
    // The game object's name, else the host's own name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    // Loaded or created: awakens a host that will not join its managers (disabled, or a
    // scriptable object), then registers as the game object's active state says.
    void PostLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    // Start call scheduled, managers joined, Awake (once), OnEnableINTERNAL, OnEnable.
    void AddToManager() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    // A loaded host keeps the script it names when that is a MonoScript, and takes its class.
    void SetHostedScript(Object* script) override;
    int32_t GetScriptExecutionOrder() const override;
    bool GetLoadedScriptFullClassName(char* buffer, size_t size) const override;
    PPtr<MonoScript> GetScript() const;
    ManagedMonoBehaviourRef& GetManagedReference() override { return m_ScriptRef; }
    const ManagedMonoBehaviourRef& GetManagedReference() const { return m_ScriptRef; }
    // Managers left, then OnDisable and OnDisableINTERNAL (when awoken) and a pending start
    // call cancelled.
    void RemoveFromManager() override;
    // Stops every coroutine, then leaves the managers.
    void Deactivate(int32_t operation) override;
    // The supported-mask messages the script has methods for; 0 without instance.
    uint32_t GetSupportedMessages() override;
    // Outside play, the script's own Reset.
    void SmartReset() override;
    // The script is of a scriptable-object kind.
    bool IsScriptableObjectHost() const;
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }

    // ---- OnGUI, run by the immediate-mode GUI module. A host whose script has an OnGUI method
    // joins the GUI's behaviour list while it is in its managers.
    // One OnGUI call (layout type 0 or 1, skin mode, display); false without instance or OnGUI
    // method, otherwise whether the call used the current event.
    virtual bool DoGUI(int32_t layoutType, int32_t skinMode, int32_t displayIndex);
    // The displays its OnGUI draws on (bit n: display n), as the GUI module answered when the
    // host joined its managers.
    int32_t GetGUIDisplayMask() const { return m_GUIDisplayMask; }
    // Its control IDs, made on first use.
    BehaviourGUIState& GetGUIState();

    // The script's instance method of that name (base classes searched); null without instance.
    ScriptingMethodPtr FindInstanceMethod(const char* name) const;
    // Calls the method of that name without arguments; false when the script has none.
    bool CallMethodByName(const char* name);
    // The method of a registered message, or null.
    ScriptingMethodPtr GetMessageMethod(int32_t messageIndex) const;
    bool IsStateMachineBehaviour() const;

    // The running coroutines, oldest first.
    Coroutine* GetFirstCoroutine() const { return m_FirstCoroutine; }
    void AppendCoroutine(Coroutine& coroutine);
    void UnlinkCoroutine(Coroutine& coroutine);

    // Invokes a method without arguments on the instance; exceptions are logged with the host's
    // instance ID. False after an exception.
    bool CallMethod(ScriptingMethodPtr method);
    void CallAwake();
    // Main then Start, once.
    void EnsureStartCalled();
    // Start first, then the slot's method while the game object is active.
    void CallUpdateMethod(int32_t slot);
    // Start first when it has not run, then the slot's method while the game object is active.
    void CallMethodAfterStart(int32_t slot);
    MonoScriptCache* GetScriptCache() const { return m_ScriptRef.GetScriptCache(); }
    bool DidAwake() const { return m_DidAwake != 0; }
    bool DidStart() const { return m_DidStart != 0; }

    // Releases the current instance, then binds the class (the hosted script's cache when it
    // names one): the existing instance when one is given (no constructor runs), else a new
    // instance that is bound before its parameterless constructor runs (a constructor exception
    // is logged with the host's instance ID).
    void RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr existingInstance);
    ScriptingClassPtr GetScriptClass() const { return m_ScriptRef.GetClass(); }
    ScriptingClassPtr GetHostedScriptClass() const override { return m_ScriptRef.GetClass(); }
    bool IsHostBeingDestroyed() const override { return m_IsBeingDestroyed != 0; }
    // OnDestroy for an awoken host (OnDisable first for a scriptable object); a second call while
    // the first runs only logs an error.
    void WillDestroyComponent() override;
    // The script kind of the bound cache; -1 without cache.
    int32_t GetScriptType() const;
    // The host's managed instance, or null.
    ScriptingObjectPtr GetInstance() const { return GetScriptingHandle().Resolve(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- The script's audio filter (OnAudioFilterRead), made through the audio module.
    // Created when the script has the method and the game object is active; its DSP passes
    // blocks through the script only while the behaviour is in its managers.
    AudioCustomFilter* GetOrCreateAudioCustomFilter();
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }
    FMOD::DSP* GetOrCreateCustomFilterDSP();
    FMOD::DSP* GetCustomFilterDSP() const;

private:
    // Bypass off on joining the managers, on on leaving them.
    void SetAudioCustomFilterBypass(bool bypass);
    void DestroyAudioCustomFilter();
    AudioCustomFilter* m_AudioCustomFilter = nullptr;

    // After "m_Script" was read: a changed script rebinds the class; a host without instance
    // gets one of its script's class, so that the script fields that follow have a target.
    void BindScriptAfterRead(const PPtr<MonoScript>& script);
    ScriptingMethodPtr GetMethod(int32_t slot) const;
    // The host still exists under its instance ID and has its instance; self is not touched
    // when it is gone.
    static bool IsAliveWithInstance(const MonoBehaviour* self, int32_t instanceID);
    bool HasStartMethod() const;
    // OnDisable, then OnDisableINTERNAL while alive; false when the host died.
    bool CallOnDisable(int32_t instanceID);

    ConstantString m_Name;
    ManagedMonoBehaviourRef m_ScriptRef;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    Coroutine* m_FirstCoroutine = nullptr;
    Coroutine* m_LastCoroutine = nullptr;
    uint8_t m_DidAwake = 0;
    uint8_t m_DidStart = 0;
    uint8_t m_IsBeingDestroyed = 0;
    uint8_t m_UseGUILayout = 1;
    ListNode<MonoBehaviour> m_GUINode;
    int32_t m_GUIDisplayMask = 1;
    BehaviourGUIState* m_GUIState = nullptr;
    // A read left the script unbound: the missing-script warning waits for the post-load, when
    // the game object (read around its components) has its name.
    uint8_t m_MissingScriptPending = 0;
};

