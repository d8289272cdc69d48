#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
// Without a running runtime there is no collector: the record holds the object itself under
// this value, which the runtime never hands out.
constexpr uint64_t kUncollectedHandle = 0;
}

void ScriptingGCHandle::Acquire(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness)
{
    // A handle the record holds stays with the runtime: its owner releases the record first.
    if (object == nullptr)
    {
        m_Object.store(nullptr, std::memory_order_relaxed);
        m_Handle.store(kNoHandle, std::memory_order_relaxed);
        m_Weakness.store(weakness, std::memory_order_release);
        return;
    }
    MonoObject* monoObject = reinterpret_cast<MonoObject*>(object);
    if (!IsManagedRuntimeInitialized())
    {
        m_Handle.store(kUncollectedHandle, std::memory_order_relaxed);
        m_Object.store(object, std::memory_order_relaxed);
    }
    else if (weakness == GCHANDLE_WEAK)
    {
        m_Handle.store(mono_gchandle_new_weakref(monoObject, 0), std::memory_order_relaxed);
        m_Object.store(nullptr, std::memory_order_relaxed);
    }
    else
    {
        // Pinned: the collector moves objects, and the cached address must stay valid.
        m_Handle.store(mono_gchandle_new(monoObject, 1), std::memory_order_relaxed);
        m_Object.store(object, std::memory_order_relaxed);
    }
    m_Weakness.store(weakness, std::memory_order_release);
}

void ScriptingGCHandle::Release()
{
    const uint64_t handle = m_Handle.load(std::memory_order_relaxed);
    m_Weakness.store(GCHANDLE_INVALID, std::memory_order_release);
    m_Object.store(nullptr, std::memory_order_relaxed);
    m_Handle.store(kNoHandle, std::memory_order_release);
    // After the runtime's shutdown its handles are gone with it.
    if (handle != kNoHandle && handle != kUncollectedHandle && IsManagedRuntimeInitialized())
        mono_gchandle_free(uint32_t(handle));
}

ScriptingGCHandleValue ScriptingGCHandle::GetHandle() const
{
    const uint64_t handle = m_Handle.load(std::memory_order_acquire);
    return handle == kNoHandle ? kScriptingGCHandleNone : ScriptingGCHandleValue(handle);
}

ScriptingObjectPtr ScriptingGCHandle::GetCachedTarget() const
{
    if (m_Weakness.load(std::memory_order_acquire) != GCHANDLE_STRONG)
        return nullptr;
    return m_Object.load(std::memory_order_relaxed);
}

ScriptingObjectPtr ScriptingGCHandle::Resolve() const
{
    const int32_t weakness = m_Weakness.load(std::memory_order_acquire);
    if (weakness == GCHANDLE_STRONG)
        return m_Object.load(std::memory_order_relaxed);
    const uint64_t handle = m_Handle.load(std::memory_order_relaxed);
    if (handle == kNoHandle)
        return nullptr;
    if (handle == kUncollectedHandle)
        return m_Object.load(std::memory_order_relaxed);
    return ScriptingGCHandleGetTarget(ScriptingGCHandleValue(handle));
}

ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandleValue handle)
{
    if (handle == kScriptingGCHandleNone || !IsManagedRuntimeInitialized())
        return nullptr;
    return reinterpret_cast<ScriptingObjectPtr>(mono_gchandle_get_target(handle));
}

void ScriptingGCHandleFree(ScriptingGCHandleValue handle)
{
    if (handle != kScriptingGCHandleNone && IsManagedRuntimeInitialized())
        mono_gchandle_free(handle);
}
