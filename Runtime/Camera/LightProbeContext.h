// The light probes of one render as the node fills see them, captured once so that jobs can
// interpolate probes without touching the settings. No light-probe set is loaded in this build:
// the context never holds tetrahedra, and probe lookups find none.
#pragma once
#include <cstdint>
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"

struct LightProbeSample;

struct LightProbeContext
{
    // Bit 0: the settings have light probes; bit 1: and their tetrahedra are not empty.
    static constexpr uint8_t kHasProbes = 1;
    static constexpr uint8_t kHasTetrahedra = 2;

    // The ambient probe's shader constants (kestu_SHAr ... kestu_SHC).
    SHShaderConstants ambientSHConstants = kDefaultSHShaderConstants;
    // The probe set's tetrahedra, null when there are none.
    const void* tetrahedralization = nullptr;
    uint8_t flags = 0;

    // From the lightmap and render settings of the loaded scenes.
    void Init();
    bool HasTetrahedra() const { return tetrahedralization != nullptr && (flags & kHasTetrahedra) != 0; }
    // The SH a node's probe sample gives for a light-probe mode (2 baked, 3 dynamic, 4 both);
    // zero without probe data.
    void InterpolateSH(const LightProbeSample& sample, int32_t mode, SphericalHarmonicsL2& out) const;
    // The baked occlusion of the four shadow-mask channels; 1 for each without occlusion data.
    Vector4f GetProbeOcclusion(const LightProbeSample& sample) const;
};
