// The light probes of one render, captured once (in the shared culling results, and in each
// deferred loop) so that jobs can evaluate probes without touching the lightmap settings: the
// ambient probe, the probe mesh with its baked coefficients and occlusion, and the dynamic
// coefficients. Also the small writers with which the loops' per-draw code puts an object's probe
// SH, probe-volume values, level-of-detail fade and winding sign into the built-in shader values
// of the device or of the batch being built, switching the matching keywords.
//
// The context is read-only after Init (any thread); the per-job states belong to one job.
#pragma once
#include <cstdint>
#include "Runtime/Renderer/LightProbeData.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"

class DynamicPropertySheet;
class GfxDevice;
struct BuiltinShaderParamValues;
struct LightProbeSample;

// Light-probe modes of a node: baked probes only, dynamic only, both; others give zero SH.
enum LightProbeMode : int32_t
{
    kLightProbeModeBaked = 2,
    kLightProbeModeDynamic = 3,
    kLightProbeModeBakedAndDynamic = 4,
};

struct LightProbeContext
{
    // Bit 0: the settings have light probes; bit 1: and their tetrahedra are not empty.
    static constexpr uint8_t kHasProbes = 1;
    static constexpr uint8_t kHasTetrahedra = 2;

    SphericalHarmonicsL2 ambientSH = {};
    SHShaderConstants ambientSHConstants = kDefaultSHShaderConstants;
    float dynamicProbeWeight = 1.0f;
    // The probe mesh, null without tetrahedra (then the three arrays below are null too).
    const LightProbeData* tetrahedralization = nullptr;
    const SphericalHarmonicsL2* bakedProbeSH = nullptr;
    int32_t bakedProbeCount = 0;
    const LightProbeOcclusion* probeOcclusion = nullptr;
    int32_t probeOcclusionCount = 0;
    const SphericalHarmonicsL2* dynamicProbeSH = nullptr;
    int32_t dynamicProbeCount = 0;
    uint8_t flags = 0;

    // From what the settings hold (read by the caller, above this layer): the render settings'
    // ambient probe (null: none), the GI settings' weight of the dynamic probes and the lightmap
    // settings' light-probe set (null: none).
    void Init(const SphericalHarmonicsL2* ambientProbe, float dynamicWeight, const LightProbeData* probes);
    // The probe set's arrays (null or a set without tetrahedra: no probes), with the flags.
    // dynamicSH holds dynamicCount records (null: none).
    void SetProbeData(const LightProbeData* data, const SphericalHarmonicsL2* dynamicSH, int32_t dynamicCount);
    bool HasTetrahedra() const { return tetrahedralization != nullptr && (flags & kHasTetrahedra) != 0; }

    // Runs the walk from the hint (0 for an invalid one); false, with index -1, without tetrahedra.
    bool FindProbeInterpolation(const Vector3f& position, int32_t hint, ProbeInterpolation& out) const;
    void InterpolateSH(const ProbeInterpolation& interpolation, int32_t mode, SphericalHarmonicsL2& out) const;
    void GetProbeSH(int32_t probe, int32_t mode, SphericalHarmonicsL2& out) const;
    // 1 for a negative light, without occlusion data or for an invalid index.
    float GetLightOcclusion(const ProbeInterpolation& interpolation, int32_t light) const;
    // Per shadow-mask channel; channels no probe feeds are 1.
    Vector4f GetProbeOcclusion(const ProbeInterpolation& interpolation) const;
};

// A render node's probe sample as the context interpolates it.
ProbeInterpolation InterpolationOf(const LightProbeSample& sample);

// --- per-draw built-in values ---

// What the writers need of the batch they feed (the draw batcher implements it): its pending
// draws, the device's built-in block it draws with, the per-batch copies of built-ins changed for
// it, and its instanced layout's built-in mask (bit 1 the LOD fade, bits 4-10 the SH vectors; 0
// without a layout).
class BuiltinBatchTarget
{
public:
    virtual bool HasPendingDraws() const = 0;
    virtual void FlushPendingDraws() = 0;
    virtual BuiltinShaderParamValues& GetBuiltins() = 0;
    virtual DynamicPropertySheet& GetBatchProperties() = 0;
    virtual uint32_t GetInstancedBuiltinMask() const = 0;

protected:
    ~BuiltinBatchTarget() = default;
};

constexpr uint32_t kInstancedLODFadeBit = 1u << 1;
// Probe occlusion and the two lightmap scale-offsets.
constexpr uint32_t kInstancedProbesOcclusionBit = 1u << 11;
constexpr uint32_t kInstancedLightmapBits = 0x3000u;
constexpr uint32_t kInstancedSHBits = 0x7Fu << 4;

// Keyword bits of a pass context's set.
constexpr ShaderKeyword kLightProbeSHKeyword = 16;
constexpr ShaderKeyword kLODFadeCrossfadeKeyword = 24;

// Writes the seven vectors into the device block's SH built-ins (marking it changed) and sets or
// clears LIGHTPROBE_SH.
void SetSHConstantsOnDevice(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, const Vector4f* vectors, bool enabled);
// The same into the batch: its built-ins and seven per-batch properties "kestu_SHAr" on.
void SetSHConstantsForBatch(BuiltinBatchTarget& batch, ShaderKeywordSet& keywords, const Vector4f* vectors, bool enabled);

struct SHConstantsState
{
    SHShaderConstants last;
    bool defaultsLoaded = false;
    BuiltinBatchTarget* batch = nullptr;
    BuiltinShaderParamValues* builtins = nullptr;
    ShaderKeywordSet* keywords = nullptr;
    void* userData = nullptr;

    // The default constants into the state and the device, LIGHTPROBE_SH cleared.
    void Init(BuiltinBatchTarget* batch, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, void* userData);
};

// kestu_LODFade = (|x|, min(floor(16 |x|), 15) / 16, 0, 0).
Vector4f LODFadeValue(float fade);

struct LODFadeState
{
    BuiltinBatchTarget* batch = nullptr;
    BuiltinShaderParamValues* builtins = nullptr;
    float last = 0.0f;

    // Remembers both and writes fade 0 on the device.
    void Init(BuiltinBatchTarget* batch, BuiltinShaderParamValues& builtins);
    // Into the device when the instanced layout carries the fade; else, unless equivalent to the
    // last value (same sign; negatives within 1e-6, positives in the same sixteenth), the batch
    // is flushed and the value set for it.
    void Set(float fade);
};

// Writes the fade on the device and sets LOD_FADE_CROSSFADE for a positive one, else clears it.
void SetLODFadeOnDevice(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, float fade);
void SetLODFadeKeyword(ShaderKeywordSet& keywords, bool enabled);

// One probe volume's values for the loops.
struct ProbeVolumeParameters
{
    TextureID combinedTexture = 0;
    TextureID realtimeTexture = 0;
    float texelSize = 1.0f;
    Vector3f centre;
    Vector3f extents;
    Matrix4x4f worldToVolume = Matrix4x4f::identity;
    bool localSpace = true;
    bool quality = true;
};

// A job's probe-volume state.
struct ProbeVolumeState
{
    int32_t currentVolume = -1;
    int32_t currentMode = 4;
    void* userData[2] = {nullptr, nullptr};
};

// Resets the state and writes the default volume's values on the device: min (-inf, -inf, -inf,
// 0), size inverse (1, 1, 1, 0), params (0, 1, 1, 0), identity world-to-object, the default 3D
// texture.
void SetDefaultProbeVolumeParameters(ProbeVolumeState& state, BuiltinShaderParamValues& builtins, void* userData0, void* userData1);
// The volume's values for the batch (flushed first when it holds draws); a volume of (nearly)
// zero extents, or a disabled one, keeps size inverse (1, 1, 1, 0). Mode 3 binds the real-time
// texture.
void SetProbeVolumeParameters(BuiltinBatchTarget& batch, const ProbeVolumeParameters& volume, int32_t mode, bool enabled);

// The w of kestu_WorldTransformParams: -1 for a transform with odd negative scale, else 1.
void SetOddNegativeScaleSign(GfxDevice& device, bool odd);
