// Profiler markers: static records that name an instrumented region, with a category and
// flags. Every marker is linked into one process-wide list when its unit's static initialiser
// registers it; when a profiler has installed a name registry, the marker is also entered
// there and numbered.
//
//     static ProfilerMarker s_Marker;                                            // zero-filled
//     static StaticProfilerMarkerRegistration s_Register(s_Marker, kProfilerCategoryRender, "Camera.Render");
#pragma once
#include <cstdint>

class ProfilerNameRegistry;

struct ProfilerMarker
{
    void* reserved0;      // the profiler's; cleared at registration
    int32_t id;           // -1 until a registry numbers it
    uint16_t flags;
    uint16_t categoryId;  // ProfilerCategoryId
    const char* name;
    void* reserved1;      // the profiler's; cleared at registration
    ProfilerMarker* next; // the process-wide list, most recent first
};

// Fills the marker, pushes it at the head of the process-wide list and, when a registry is
// installed, registers it there (static, merged by name and category). Static registration
// runs before other threads exist and takes no lock.
void RegisterProfilerMarker(ProfilerMarker& marker, uint16_t category, const char* name, uint16_t flags);

// The most recently registered marker; the list runs back to the first one.
ProfilerMarker* GetProfilerMarkerList();

// Null unless a profiler installed a registry: no part of the engine creates one.
ProfilerNameRegistry* GetProfilerNameRegistry();
// What a profiler calls once it has created its registry: installs it and registers there
// every marker of the static list, first registered first. Null uninstalls it and sets the
// static markers' ids back to -1.
void SetProfilerNameRegistry(ProfilerNameRegistry* registry);

// Registers a marker from a unit's static initialiser.
struct StaticProfilerMarkerRegistration
{
    StaticProfilerMarkerRegistration(ProfilerMarker& marker, uint16_t category, const char* name, uint16_t flags = 0)
    {
        RegisterProfilerMarker(marker, category, name, flags);
    }
};
