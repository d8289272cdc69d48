#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include <algorithm>
#include <atomic>
#include <climits>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
struct PluginInterfaceEntry
{
    PluginInterfaceGUID guid;
    void* pointer;
};

// Ordered by the high word, then the low word.
bool PluginGuidLess(const PluginInterfaceEntry& entry, const PluginInterfaceGUID& guid)
{
    return entry.guid.high != guid.high ? entry.guid.high < guid.high : entry.guid.low < guid.low;
}

typedef dynamic_array<PluginInterfaceEntry> PluginInterfaceMap;
LazyStaticObject s_PluginInterfaces(MemLabelIdentifier::Permanent);

void PluginInterfacesCreate(void*)
{
    s_PluginInterfaces.Create(sizeof(PluginInterfaceMap), [](void* memory, MemLabelId label) -> void* { return new (memory) PluginInterfaceMap(label); });
}
void PluginInterfacesDestroy(void*) { s_PluginInterfaces.Destroy<PluginInterfaceMap>(); }
InitCleanupCallback s_PluginInterfacesNode(&PluginInterfacesCreate, &PluginInterfacesDestroy, -10);

void* PluginGetInterfaceSplit(uint64_t high, uint64_t low)
{
    PluginInterfaceMap* map = s_PluginInterfaces.Get<PluginInterfaceMap>();
    if (map == nullptr)
        return nullptr;
    const PluginInterfaceGUID guid = {high, low};
    auto it = std::lower_bound(map->begin(), map->end(), guid, &PluginGuidLess);
    return it != map->end() && it->guid.high == high && it->guid.low == low ? it->pointer : nullptr;
}

void PluginRegisterInterfaceSplit(uint64_t high, uint64_t low, void* pointer)
{
    PluginInterfaceMap* map = s_PluginInterfaces.Get<PluginInterfaceMap>();
    if (map == nullptr)
        return;
    const PluginInterfaceGUID guid = {high, low};
    auto it = std::lower_bound(map->begin(), map->end(), guid, &PluginGuidLess);
    if (it != map->end() && it->guid.high == high && it->guid.low == low)
        return;
    const PluginInterfaceEntry entry = {guid, pointer};
    map->insert(it, &entry, &entry + 1);
}

void* PluginGetInterface(const PluginInterfaceGUID* guid)
{
    return guid != nullptr ? PluginGetInterfaceSplit(guid->high, guid->low) : nullptr;
}

void PluginRegisterInterface(const PluginInterfaceGUID* guid, void* pointer)
{
    if (guid != nullptr)
        PluginRegisterInterfaceSplit(guid->high, guid->low, pointer);
}

PluginInterfaceRegistry s_PluginInterfaceRegistry = {&PluginGetInterface, &PluginRegisterInterface, &PluginGetInterfaceSplit, &PluginRegisterInterfaceSplit};

std::atomic<int32_t> s_NextPluginEventID{0};

int32_t PluginGraphicsGetRenderer() { return GetNativePluginRendererType(); }

// A null callback is refused by the list itself.
void PluginGraphicsRegisterDeviceEventCallback(PluginGraphicsDeviceEventCallback callback)
{
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(callback);
}

void PluginGraphicsUnregisterDeviceEventCallback(PluginGraphicsDeviceEventCallback callback)
{
    if (callback != nullptr)
        GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(callback);
}

// A negative count would hand the same IDs out twice, and so would wrapping past the largest
// ID: both are refused, answering the counter unchanged.
int32_t PluginGraphicsReserveEventIDRange(int32_t count)
{
    int32_t first = s_NextPluginEventID.load(std::memory_order_relaxed);
    for (;;)
    {
        if (count < 0 || first > INT32_MAX - count)
        {
            ErrorStringMsg("Plugin event ID reservation of %d IDs refused: %s", int(count), count < 0 ? "the count is negative" : "no IDs are left");
            return first;
        }
        if (s_NextPluginEventID.compare_exchange_weak(first, first + count, std::memory_order_relaxed))
            return first;
    }
}

PluginGraphicsInterface s_PluginGraphicsInterface = {&PluginGraphicsGetRenderer, &PluginGraphicsRegisterDeviceEventCallback,
    &PluginGraphicsUnregisterDeviceEventCallback, &PluginGraphicsReserveEventIDRange};

void PluginGraphicsInterfaceRegister(void*)
{
    PluginRegisterInterfaceSplit(kPluginGraphicsInterfaceGUIDHigh, kPluginGraphicsInterfaceGUIDLow, &s_PluginGraphicsInterface);
}
InitCleanupCallback s_PluginGraphicsInterfaceNode(&PluginGraphicsInterfaceRegister, nullptr, 0);
}

PluginInterfaceRegistry& GetPluginInterfaceRegistry() { return s_PluginInterfaceRegistry; }
