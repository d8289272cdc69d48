#include "Runtime/Camera/RuntimeReflectionSystem.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
// The instance is held by a strong handle: a managed pointer may not live in native memory.
struct RuntimeReflectionSystemState
{
    ScriptingGCHandle instance;
    uint8_t dirty = 1;
};

LazyStaticObject s_State(MemLabelIdentifier::Camera);

RuntimeReflectionSystemState& GetState()
{
    return *s_State.Create<RuntimeReflectionSystemState>();
}

ScriptingObjectPtr ReadManagedInstance()
{
    if (GetScriptingManagerIfExists() == nullptr)
        return nullptr;
    return InvokeGetScriptableRuntimeReflectionSystemInstance(); // an exception is logged
}

void ScriptableRuntimeReflectionSystemSettings_ScriptingDirtyReflectionSystemInstance()
{
    MarkRuntimeReflectionSystemDirty();
}
} // namespace

void CreateBuiltinRuntimeReflectionSystem()
{
    if (GetScriptingManagerIfExists() == nullptr)
        return;
    ScriptingObjectPtr system = InvokeBuiltinRuntimeReflectionSystemNew();
    InvokeSetScriptableRuntimeReflectionSystem(system);
}

void RefreshRuntimeReflectionSystemInstance()
{
    RuntimeReflectionSystemState& state = GetState();
    ScriptingObjectPtr instance = ReadManagedInstance();
    // Reading may run scripts that mark the system dirty again: read once more.
    if (state.dirty != 0)
    {
        state.dirty = 0;
        instance = ReadManagedInstance();
    }
    state.instance.Release();
    if (instance != nullptr)
        state.instance.AcquireStrong(instance);
}

ScriptingObjectPtr GetRuntimeReflectionSystemInstance()
{
    RuntimeReflectionSystemState& state = GetState();
    if (state.dirty != 0)
    {
        state.dirty = 0;
        RefreshRuntimeReflectionSystemInstance();
    }
    return state.instance.Resolve();
}

void MarkRuntimeReflectionSystemDirty()
{
    GetState().dirty = 1;
}

bool TickRealtimeReflectionProbes(ScriptingObjectPtr instance)
{
    if (instance == nullptr)
        return false;
    uint8_t result = 0;
    InvokeTickRealtimeProbes(instance, &result); // an exception is logged and leaves it false
    return result != 0;
}

bool TickRuntimeReflectionSystem()
{
    return TickRealtimeReflectionProbes(GetRuntimeReflectionSystemInstance());
}

void RegisterRuntimeReflectionSystemCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterScriptingManagerLoaded.RegisterOnce(&CreateBuiltinRuntimeReflectionSystem);
    callbacks.afterDomainReload.RegisterOnce(&CreateBuiltinRuntimeReflectionSystem);
    callbacks.afterPlayerGraphicsInitialized.RegisterOnce(&RefreshRuntimeReflectionSystemInstance);
}

void UnregisterRuntimeReflectionSystemCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterScriptingManagerLoaded.Unregister(&CreateBuiltinRuntimeReflectionSystem);
    callbacks.afterDomainReload.Unregister(&CreateBuiltinRuntimeReflectionSystem);
    callbacks.afterPlayerGraphicsInitialized.Unregister(&RefreshRuntimeReflectionSystemInstance);
    if (s_State.Get() != nullptr)
        s_State.Destroy<RuntimeReflectionSystemState>();
}

void RegisterRuntimeReflectionSystemBindings()
{
    AddCoreBinding("KestuEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance",
        &ScriptableRuntimeReflectionSystemSettings_ScriptingDirtyReflectionSystemInstance);
}
