// Light-probe proxy volumes: a volume gives the renderers below its game object (light-probe
// usage 2) a grid of interpolated probe lighting in two double-buffered pairs of 3D textures
// (four float4 slices side by side). The manager sizes and refills the grids once per frame and
// hands the render loops one parameter record per volume. No proxy-volume component is
// registered in this system, so the volume list stays empty at run time and renderers that ask
// for a volume fall back to plain probes; the manager's frame pass runs all the same.
//
// Main thread; the grid fills run on job workers and are waited for.
#pragma once
#include <cstdint>
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"

class BaseRenderer;
class Texture3D;
class Transform;
struct RenderNode;

struct ProbeVolume
{
    // The volume's game object (null: no renderers, identity transform).
    Transform* transform = nullptr;
    int32_t boundingBoxMode = 0; // 0 automatic local, 1 automatic world, 2 custom
    int32_t resolutionMode = 0;  // 0 automatic, 1 custom
    int32_t refreshMode = 0;     // 0 on changes, 1 every frame, other: only when marked
    int32_t quality = 0;
    int32_t customResolution[3] = {32, 32, 32};
    float probeDensity = 1.0f;
    Vector3f customSize;
    Vector3f customOrigin;
    AABB bounds;
    AABB lastBounds;
    uint32_t resolution[3] = {1, 1, 1};
    int32_t index = -1;
    int32_t bufferIndex = 0;
    // Instance IDs of the two buffers of each pair.
    int32_t combinedTextures[2] = {0, 0};
    int32_t realtimeTextures[2] = {0, 0};
    bool refresh = false;

    ProbeVolume();

    void UpdateBounds();
    void UpdateResolution();
    // False only when both textures of the pair exist at (4 x, y, z) of the resolution.
    bool TexturesNeedRecreation(const int32_t pair[2]) const;
    Matrix4x4f GetLocalToWorld() const;
    Matrix4x4f GetWorldToLocal() const;
    // The bounds grown by n / (n - 1) per axis, so the outer texel centres lie on the faces.
    AABB GetSamplingBounds() const;
    // Flips the buffer and fills the new pair from the active light probes, in jobs of 64 cells.
    void FillGrid();
    void UploadTextures();
    void DestroyTextures(int32_t pair[2]);
};

// A 3D texture for the volume's grid (hide flags 61, RGBAFloat, no mips, bilinear, clamped).
Texture3D* CreateProbeVolumeTexture(const ProbeVolume& volume, const char* name);
// Replaces a pair that does not match the resolution: the combined pair always, the realtime
// pair only under real-time GI with more than one system (else it is destroyed).
void CreateProbeVolumeTextures(ProbeVolume& volume);

// The node's lighting code for the render loops: 0 lightmapped (or dynamically lightmapped),
// 1 ambient only, 3 and 4 probe volume with and without a static lightmap, 4 probes, 5 custom.
// Bit 0 of contextFlags allows custom-probe usage (3), bit 1 probes and volumes (usage 1, 2).
int32_t GetNodeProbeLightingMode(uint32_t contextFlags, const RenderNode& node, bool volumesWanted);
// Grows box (minimum, maximum) by the world bounds, taken to local space by worldToLocal, of
// every active proxy-volume renderer below transform; an empty result becomes -0.5 ... 0.5.
void ComputeHierarchyRendererBounds(const Matrix4x4f& worldToLocal, Transform& transform, MinMaxAABB& box);

// The record of no volume: the default 3D texture twice, value 1, zero centre, infinite
// extents, the identity matrix, both flags set.
ProbeVolumeParameters GetDefaultProbeVolumeParameters();

class ProbeVolumeManager
{
public:
    explicit ProbeVolumeManager(MemLabelId label = MemLabelIdentifier::Renderer);
    ~ProbeVolumeManager();

    // The frame pass: nothing without volumes; else the records emptied, the enabled flag
    // recomputed and each volume updated and recorded in order.
    void Update();
    void UpdateVolume(ProbeVolume& volume, int32_t index);
    void AddVolume(ProbeVolume& volume);
    void RemoveVolume(ProbeVolume& volume);
    const dynamic_array<ProbeVolume*>& GetVolumes() const { return m_Volumes; }
    // Tests stand in for the frame's conditions.
    void SetEnabledForTesting(bool enabled) { m_Enabled = enabled ? 1 : 0; }

    // Empties the frame's records; volumes light renderers this frame when the scene has light
    // probes, the device supports proxy volumes and the graphics tier enables them.
    void BeginFrame();
    bool IsEnabled() const { return m_Enabled != 0; }
    const dynamic_array<ProbeVolumeParameters>& GetVolumeParameters() const { return m_VolumeParameters; }

    // -1 unless volumes are enabled and the renderer's light-probe usage is the proxy volume
    // (2); then the index of the volume on its game object or on its override object, -1 when
    // neither has one. The renderers' node fills reach it through GetProbeVolumeIndexForRenderer.
    int16_t GetVolumeIndexForRenderer(const BaseRenderer& renderer) const;

private:
    ProbeVolumeParameters MakeParameters(const ProbeVolume& volume) const;

    dynamic_array<ProbeVolume*> m_Volumes;
    dynamic_array<ProbeVolumeParameters> m_VolumeParameters;
    uint8_t m_Enabled = 0;
};

ProbeVolumeManager& GetProbeVolumeManager();
// Every volume refreshes while the world is not playing; else those of refresh mode 0.
void MarkProbeVolumesForRefresh(ProbeVolumeManager& manager);
// Real-time GI with more than one system feeds the realtime textures (none here).
bool IsRealtimeGIInUseWithSystems();

// The device's renderer draws proxy volumes (types 2, 13, 14, 16, 17, 18, 21, 22, 23), samples
// 3D textures and supports the 32-bit float RGBA format.
bool IsProbeVolumeSupported();
