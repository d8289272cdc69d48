// Per-object built-in shader values the render jobs write between draws: lightmap scale-offsets
// and the lightmap matrix, probe occlusion, the main light's colour, the SH constants and the
// probe-volume record of a node. Each cache compares with what it wrote last and writes the
// device's built-in values only on a change, drawing the batcher's pending draws first and
// mirroring the new value for the next batch, so runs of objects with equal values keep
// batching.
//
// All of it belongs to one render job, like the batcher it feeds.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Camera/ProbeVolumeManager.h"
#include "Runtime/Math/Vector4.h"

class DrawBatcher;
class ShaderPropertySheet;
class SharedLightData;
struct ForwardLightsBlock;
struct BuiltinShaderParamValues;
struct RenderNode;

// "kestu_LightmapST" and "kestu_DynamicLightmapST".
class LightmapSTCache
{
public:
    // Writes the defaults (1, 1, 0, 0) into the device's values.
    void Init(DrawBatcher& batcher);
    // A lightmapped node (static or real-time index up to 0xFFFD) that is not statically batched
    // gets its two scale-offsets; every other node the defaults, written once until a
    // lightmapped node comes.
    void SetForNode(const RenderNode& node);

private:
    DrawBatcher* m_Batcher = nullptr;
    bool m_Defaults = false;
};

// "kestu_LightmapMatrix" for vertex-lit lightmapped passes: the scale-offset's scale on the
// first two diagonal entries and its offset as translation (scale 1, offset 0 for nodes that are
// not lightmapped or are statically batched). Written without drawing what is pending.
void SetLightmapMatrixForNode(BuiltinShaderParamValues& builtins, const RenderNode& node);

// "kestu_ProbesOcclusion".
class ProbeOcclusionCache
{
public:
    // Writes (0, 0, 0, 0).
    void Init(DrawBatcher& batcher);
    // A value further than 0.00001 from the current one draws what is pending and is written.
    void Set(const Vector4f& value);
    // (1, 1, 1, 1) for probe modes below 2 or without probe occlusion; for mode 5 the block's
    // own "kestu_ProbesOcclusion" when it has one; else the light probes' value for the node.
    void SetForNode(const LightProbeContext& context, bool probeOcclusion, int32_t probeMode, const RenderNode& node,
        const ShaderPropertySheet* customProperties);
    const Vector4f& GetCurrent() const { return m_Current; }

private:
    DrawBatcher* m_Batcher = nullptr;
    Vector4f m_Current = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
};

// "_LightColor0": the main light's colour times its fade.
class LightColorCache
{
public:
    // The fade 0, no light.
    void Init(DrawBatcher& batcher);
    // The main light of an object's light block and its fade (the main light's occlusion): when
    // the fade moves by more than 0.000001, or the light is another one, what is pending is drawn
    // and the colour written (zero without a main light).
    // Under an instanced layout with per-instance SH the fade goes into "kestu_SHC".w instead.
    void Set(const ForwardLightsBlock& block);
    // For an instanced layout with per-instance SH: the main light's colour unscaled and the fade
    // in "kestu_SHC".w (after the pass applied). Nothing under another layout.
    void ApplyInstanced(const ForwardLightsBlock& block);
    float GetFade() const { return m_Fade; }

private:
    void WriteFadeIntoSHC();

    DrawBatcher* m_Batcher = nullptr;
    const SharedLightData* m_Light = nullptr;
    float m_Fade = 0.0f;
};

// The node's probe-volume record by its index into the frame's records; the default record for
// -1 or an index outside them.
void GetNodeProbeVolumeData(const ProbeVolumeParameters* records, size_t recordCount, int32_t probeVolumeIndex, ProbeVolumeParameters& out);

// The constants and LIGHTPROBE_SH, unless both are what the state wrote last: into the batch
// (its pending draws drawn first) or, without one, into the device.
void SetSHConstants(SHConstantsState& state, const SHShaderConstants& constants, bool enabled);

// The node's SH constants and LIGHTPROBE_SH: zero constants with the keyword on for a node lit
// by a proxy volume whose quality flag is clear; else by probe mode: 2-4 the node's interpolated
// probes, 5 the block's own constants, 1 the ambient constants, all with the keyword on; any
// other mode zero constants with it off. Unchanged constants and keyword are not written again;
// a change draws the batch's pending draws first.
void SetNodeSH(SHConstantsState& state, const LightProbeContext& context, const ProbeVolumeParameters* records, size_t recordCount, int32_t probeMode,
    const RenderNode& node, const ShaderPropertySheet* customProperties);
