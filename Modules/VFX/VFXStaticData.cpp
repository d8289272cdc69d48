#include "Modules/VFX/VFXStaticData.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
// Objects with static storage: empty until the module runs, destroyed at process exit (empty
// lists free nothing).
VFXCPUBufferDesc s_GlobalBufferDesc(MemLabelIdentifier::Default);
VFXSystemTables s_SystemTables;

FastPropertyName s_PlayEventName;
FastPropertyName s_StopEventName;
FastPropertyName s_UnnamedProperties[kVFXUnnamedPropertyCount];

// The names are interned once the runtime is up: the property-name table is not ready while
// static constructors run.
void InternEventNames(void*)
{
    s_PlayEventName.Init("OnPlay");
    s_StopEventName.Init("OnStop");
}

InitCleanupCallback s_EventNamesNode(&InternEventNames, nullptr, 0);
}

VFXCPUBufferDesc& GetVFXGlobalBufferDesc()
{
    return s_GlobalBufferDesc;
}

VFXSystemTables& GetVFXSystemTables()
{
    return s_SystemTables;
}

const FastPropertyName& GetVFXPlayEventName()
{
    return s_PlayEventName;
}

const FastPropertyName& GetVFXStopEventName()
{
    return s_StopEventName;
}

const FastPropertyName& GetVFXUnnamedProperty(int index)
{
    return s_UnnamedProperties[index];
}
