#include "Runtime/UI/UIBindings.h"
#include <cstdint>
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace
{
// The canvas UI brackets its work and adds markers for the profiler; the player keeps none.
void UISystemProfilerApi_BeginSample(int32_t)
{
}

void UISystemProfilerApi_EndSample(int32_t)
{
}

void UISystemProfilerApi_AddMarker(ScriptingStringPtr, ScriptingObjectPtr)
{
}
}

void RegisterUIBindings()
{
    ScriptingAddInternalCall("KestuEngine.UISystemProfilerApi::BeginSample", reinterpret_cast<const void*>(&UISystemProfilerApi_BeginSample));
    ScriptingAddInternalCall("KestuEngine.UISystemProfilerApi::EndSample", reinterpret_cast<const void*>(&UISystemProfilerApi_EndSample));
    ScriptingAddInternalCall("KestuEngine.UISystemProfilerApi::AddMarker", reinterpret_cast<const void*>(&UISystemProfilerApi_AddMarker));
}
