#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include <algorithm>
#include "Runtime/Containers/DynamicArray.h"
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
}

PluginInterfaceRegistry& GetPluginInterfaceRegistry() { return s_PluginInterfaceRegistry; }
