#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include <cstring>

void* ScriptingObjectGetCachedPtr(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    void* cachedPtr;
    std::memcpy(&cachedPtr, reinterpret_cast<const char*>(wrapper) + kScriptingObjectCachedPtrOffset, sizeof(cachedPtr));
    return cachedPtr;
}

void ScriptingObjectSetCachedPtr(ScriptingObjectPtr wrapper, void* cachedPtr)
{
    if (wrapper == nullptr)
        return;
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectCachedPtrOffset, &cachedPtr, sizeof(cachedPtr));
}
