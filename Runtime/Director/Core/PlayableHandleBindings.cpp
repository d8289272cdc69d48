// The handle arrives by reference ("_Injected"): the managed PlayableHandle is {node, version}
// as HPlayable is.
#include "Runtime/Director/Core/PlayableHandleBindings.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"

bool CheckPlayableHandle(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    if (handle.IsValid() || handle.IsNull())
        return true;
    *exception = CreateArgumentException("The Playable is invalid. It has either been Disposed or was never created.");
    return false;
}

bool CheckPlayableHandleNotNull(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    if (!CheckPlayableHandle(handle, exception))
        return false;
    if (!handle.IsNull())
        return true;
    *exception = CreateArgumentNullException("The Playable is null.");
    return false;
}

ScriptingObjectPtr GetPlayableTypeOfHandle(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    if (!CheckPlayableHandleNotNull(handle, exception))
        return nullptr;
    Playable* playable = handle.Resolve();
    return playable != nullptr ? ScriptingClassGetSystemType(playable->GetScriptClass()) : nullptr;
}

namespace
{
ScriptingBool PlayableHandle_IsValid_Injected(const HPlayable* self)
{
    return self->IsValid();
}

ScriptingObjectPtr PlayableHandle_GetPlayableType_Injected(const HPlayable* self)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr type = GetPlayableTypeOfHandle(*self, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return type;
}
}

void RegisterPlayableHandleBindings()
{
    AddCoreBinding("KestuEngine.Playables.PlayableHandle::IsValid_Injected", &PlayableHandle_IsValid_Injected);
    AddCoreBinding("KestuEngine.Playables.PlayableHandle::GetPlayableType_Injected", &PlayableHandle_GetPlayableType_Injected);
}
