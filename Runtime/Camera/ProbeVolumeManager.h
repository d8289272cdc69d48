// Light-probe proxy volumes as the render loops see them: per frame, whether volumes may light
// renderers at all, the parameter record of each volume, and which volume a renderer samples.
// No proxy-volume component is registered in this system, so no game object carries a volume:
// the records stay empty and renderers that ask for a volume fall back to plain probes.
#pragma once
#include <cstdint>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Containers/DynamicArray.h"

class BaseRenderer;

// The record of no volume: the default 3D texture twice, value 1, zero centre, infinite
// extents, the identity matrix, both flags set.
ProbeVolumeParameters GetDefaultProbeVolumeParameters();

class ProbeVolumeManager
{
public:
    explicit ProbeVolumeManager(MemLabelId label = MemLabelIdentifier::Renderer);

    // Empties the frame's records; volumes light renderers this frame when the scene has light
    // probes, the device supports proxy volumes and the graphics tier enables them.
    void BeginFrame();
    bool IsEnabled() const { return m_Enabled != 0; }
    const dynamic_array<ProbeVolumeParameters>& GetVolumeParameters() const { return m_VolumeParameters; }

    // -1 unless volumes are enabled and the renderer's light-probe usage is the proxy volume
    // (2); then the index of the volume on its game object or on its override object, -1 when
    // neither has one.
    int16_t GetVolumeIndexForRenderer(const BaseRenderer& renderer) const;

private:
    dynamic_array<ProbeVolumeParameters> m_VolumeParameters;
    uint8_t m_Enabled = 0;
};

ProbeVolumeManager& GetProbeVolumeManager();

// The device's renderer draws proxy volumes (types 2, 13, 14, 16, 17, 18, 21, 22, 23), samples
// 3D textures and supports the 32-bit float RGBA format.
bool IsProbeVolumeSupported();
