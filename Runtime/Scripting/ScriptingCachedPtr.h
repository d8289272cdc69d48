// The native pointer that a managed engine object keeps in its m_CachedPtr field. Destroying
// the native object clears it, so the wrapper compares equal to null from then on.
#pragma once
#include <cstddef>
#include "Runtime/Scripting/ScriptingTypes.h"

// The managed engine Object class is laid out sequentially with m_CachedPtr as its first
// field, right behind the runtime's object header (class pointer and monitor); the scripting
// start-up checks this offset against the loaded class.
constexpr size_t kScriptingObjectCachedPtrOffset = 2 * sizeof(void*);

// Null for a null wrapper.
void* ScriptingObjectGetCachedPtr(ScriptingObjectPtr wrapper);
void ScriptingObjectSetCachedPtr(ScriptingObjectPtr wrapper, void* cachedPtr);

// The receiver check of internal-call bodies on engine objects: the native object behind the
// wrapper, null for a null wrapper and for one whose native object is gone (the body then
// raises NullReferenceException with an empty message).
template<class T>
T* ScriptingObjectToNative(ScriptingObjectPtr wrapper)
{
    return static_cast<T*>(ScriptingObjectGetCachedPtr(wrapper));
}
