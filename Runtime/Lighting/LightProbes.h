// The owner of a probe mesh the renderers sample (LightProbeData). New data replaces the old
// only when it is the data the owner expects and it holds together; the light-probes-changed
// hooks then run (the probe volumes refresh). The real-time GI feeds its probe sets' coefficients
// to the probes they belong to (the data's probe sets), which then sample them beside the baked
// ones. The known classes name no light-probe asset, so no stored scene carries one and the
// lightmap settings' reference never resolves to probes: the active probes are none, and
// renderers are lit by the ambient probe.
//
// Main thread only; render jobs read the data, so a replacement waits for the device's jobs.
#pragma once
#include <cstdint>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/Renderer/LightProbeData.h"
#include "Runtime/Utilities/CallbackArray.h"

// Probe set hash to the index of its first probe among the light probes.
typedef std::map<Hash128, int32_t, Hash128KeyLess, StlLabelAllocator<std::pair<const Hash128, int32_t>, MemLabelIdentifier::GI>> LightProbeIndexMap;

class LightProbes
{
public:
    LightProbes() = default;
    ~LightProbes();
    LightProbes(const LightProbes&) = delete;
    LightProbes& operator=(const LightProbes&) = delete;

    // Null before data was set.
    const LightProbeData* GetData() const { return m_Data; }
    int32_t GetProbeCount() const { return m_Data != nullptr ? m_Data->GetProbeCount() : 0; }
    size_t GetTetrahedronCount() const { return m_Data != nullptr ? m_Data->tetrahedra.size() : 0; }
    // The identifier of the data this asset takes (0: it also takes none).
    uint32_t GetExpectedDataIdentifier() const { return m_ExpectedDataIdentifier; }
    void SetExpectedDataIdentifier(uint32_t identifier) { m_ExpectedDataIdentifier = identifier; }

    // The data's probe sets: each hash to its first probe.
    static void GetProbeSetIndexMap(const LightProbeData& data, LightProbeIndexMap& out);
    // The set's first probe; -1 when the map has no such set.
    static int32_t GetFirstProbeIndex(const LightProbeIndexMap& map, const Hash128& hash);
    // Makes the records (one a probe, not owned; the GI writes them) the probes' real-time
    // coefficients and runs the changed hooks; null clears them. A count other than the probe
    // count changes nothing (false). New data of the same probe count keeps them.
    bool SetRealtimeCoefficients(const SphericalHarmonicsL2* records, size_t count);
    const SphericalHarmonicsL2* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

private:
    friend bool SetLightProbesData(LightProbes& owner, LightProbeData* data);
    LightProbeData* m_Data = nullptr;
    uint32_t m_ExpectedDataIdentifier = 0;
    const SphericalHarmonicsL2* m_RealtimeCoefficients = nullptr;
    size_t m_RealtimeCount = 0;
};

// Hands data (null: none) to the owner, which then owns it, and runs the changed hooks: only
// when the data is null and the owner expects none, or its identifier is the expected one. Data
// whose indices point outside its arrays, whose hull rays do not match its probes or whose
// values are not finite is refused with "Light probe data is damaged (%s); it is not used." and
// the owner keeps what it had. False when refused: the caller still owns data.
bool SetLightProbesData(LightProbes& owner, LightProbeData* data);

// Hooks run after light-probe data was replaced (the probe volume manager's refresh).
CallbackArray<>& GetLightProbesChangedCallbacks();

// The current lightmap settings' light probes when they hold probes, else null (always null
// here, see above).
LightProbes* GetActiveLightProbes();
// Their data, or null.
const LightProbeData* GetActiveLightProbeData();
