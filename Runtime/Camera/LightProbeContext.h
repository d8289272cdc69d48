// The light probes of one render as the node fills see them, captured once so that jobs can
// interpolate probes without touching the settings. No light-probe set is loaded in this build:
// the context never holds tetrahedra, and probe lookups find none.
#pragma once
#include <cstdint>

struct LightProbeContext
{
    // Bit 0: the settings have light probes; bit 1: and their tetrahedra are not empty.
    static constexpr uint8_t kHasProbes = 1;
    static constexpr uint8_t kHasTetrahedra = 2;

    // The probe set's tetrahedra, null when there are none.
    const void* tetrahedralization = nullptr;
    uint8_t flags = 0;

    // From the lightmap and render settings of the loaded scenes.
    void Init();
    bool HasTetrahedra() const { return tetrahedralization != nullptr && (flags & kHasTetrahedra) != 0; }
};
