// A native plugin of the tests, loaded from its own shared library: it finds the graphics
// interface through the registry it is handed and records the device events it receives, with
// the renderer the interface reports at each.
#include <cstdint>
#include "Runtime/Scripting/PluginInterfaceRegistry.h"

namespace
{
const PluginGraphicsInterface* s_Graphics = nullptr;
int32_t s_Events[16];
int32_t s_Renderers[16];
int32_t s_EventCount = 0;
int32_t s_FirstEventID = -1;

void OnDeviceEvent(int32_t eventType)
{
    if (s_EventCount < 16)
    {
        s_Events[s_EventCount] = eventType;
        s_Renderers[s_EventCount] = s_Graphics->GetRenderer();
        ++s_EventCount;
    }
}
}

extern "C" __attribute__((visibility("default"))) int32_t TestPluginLoad(PluginInterfaceRegistry* registry)
{
    s_Graphics = static_cast<const PluginGraphicsInterface*>(registry->GetInterfaceSplit(kPluginGraphicsInterfaceGUIDHigh, kPluginGraphicsInterfaceGUIDLow));
    if (s_Graphics == nullptr)
        return 0;
    s_Graphics->RegisterDeviceEventCallback(&OnDeviceEvent);
    s_FirstEventID = s_Graphics->ReserveEventIDRange(4);
    return 1;
}

extern "C" __attribute__((visibility("default"))) void TestPluginUnload()
{
    if (s_Graphics != nullptr)
        s_Graphics->UnregisterDeviceEventCallback(&OnDeviceEvent);
}

// The recorded events and renderers; answers their count.
extern "C" __attribute__((visibility("default"))) int32_t TestPluginEvents(int32_t* events, int32_t* renderers, int32_t capacity)
{
    for (int32_t i = 0; i < s_EventCount && i < capacity; ++i)
    {
        events[i] = s_Events[i];
        renderers[i] = s_Renderers[i];
    }
    return s_EventCount;
}

extern "C" __attribute__((visibility("default"))) int32_t TestPluginFirstEventID() { return s_FirstEventID; }
