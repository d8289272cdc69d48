// Host controls of the runtime reflection system tests: the engine's tick of the instance it
// holds, and the built-in system installed again, as the engine does when scripts load.
#include "Runtime/Camera/RuntimeReflectionSystem.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

namespace
{
bool ReflectionSystemHost_Tick()
{
    return TickRealtimeReflectionProbes(GetRuntimeReflectionSystemInstance());
}

void ReflectionSystemHost_InstallBuiltin()
{
    CreateBuiltinRuntimeReflectionSystem();
}

void RegisterReflectionSystemHostCalls()
{
    ScriptingAddInternalCall("KestuTest.ReflectionSystemHost::Tick", reinterpret_cast<const void*>(&ReflectionSystemHost_Tick));
    ScriptingAddInternalCall("KestuTest.ReflectionSystemHost::InstallBuiltin", reinterpret_cast<const void*>(&ReflectionSystemHost_InstallBuiltin));
}

[[maybe_unused]] const bool s_ReflectionSystemHostExtended = AddManagedTestHostExtension({&RegisterReflectionSystemHostCalls, nullptr});
} // namespace
