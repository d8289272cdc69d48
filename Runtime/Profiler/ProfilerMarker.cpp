#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Profiler/ProfilerNameRegistry.h"

namespace
{
// Constant-initialised: markers register from static initialisers of any unit.
ProfilerMarker* s_MarkerList = nullptr;
ProfilerNameRegistry* s_NameRegistry = nullptr;
}

void RegisterProfilerMarker(ProfilerMarker& marker, uint16_t category, const char* name, uint16_t flags)
{
    marker.reserved0 = nullptr;
    marker.id = -1;
    marker.flags = flags;
    marker.categoryId = category;
    marker.name = name;
    marker.reserved1 = nullptr;
    marker.next = s_MarkerList;
    s_MarkerList = &marker;
    if (s_NameRegistry != nullptr)
        s_NameRegistry->RegisterMarker(&marker, true, true);
}

ProfilerMarker* GetProfilerMarkerList()
{
    return s_MarkerList;
}

ProfilerNameRegistry* GetProfilerNameRegistry()
{
    return s_NameRegistry;
}

void SetProfilerNameRegistry(ProfilerNameRegistry* registry)
{
    s_NameRegistry = registry;
    if (registry == nullptr)
    {
        // The ids were the registry's.
        for (ProfilerMarker* marker = s_MarkerList; marker != nullptr; marker = marker->next)
            marker->id = -1;
        return;
    }
    dynamic_array<ProfilerMarker*> markers(MemLabelIdentifier::Profiler);
    for (ProfilerMarker* marker = s_MarkerList; marker != nullptr; marker = marker->next)
        markers.push_back(marker);
    for (size_t i = markers.size(); i-- > 0;)
        registry->RegisterMarker(markers[i], true, true);
}
