#include "Runtime/Renderer/LightProbeContext.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/DynamicPropertySheet.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/TextureBinding.h"

namespace
{
// Where the written built-ins sit in the device's block, and their property names.
struct ProbeBuiltinSlots
{
    int32_t sh[SHShaderConstants::kCount];
    int32_t lodFade;
    int32_t worldTransformParams;
    int32_t probeVolumeMin;
    int32_t probeVolumeSizeInv;
    int32_t probeVolumeParams;
    int32_t probeVolumeWorldToObject;
    int32_t probeVolumeSH;
    FastPropertyName shNames[SHShaderConstants::kCount];
    FastPropertyName lodFadeName;
    FastPropertyName probeVolumeMinName;
    FastPropertyName probeVolumeSizeInvName;
    FastPropertyName probeVolumeParamsName;
    FastPropertyName probeVolumeWorldToObjectName;
    FastPropertyName probeVolumeSHName;
};

int32_t VectorSlot(const char* name)
{
    int32_t index = -1;
    BuiltinPropertyNameIndex::FindVector(name, &index);
    return index;
}

const ProbeBuiltinSlots& GetProbeSlots()
{
    static const ProbeBuiltinSlots slots = [] {
        static const char* const kSHNames[SHShaderConstants::kCount] = {
            "kestu_SHAr", "kestu_SHAg", "kestu_SHAb", "kestu_SHBr", "kestu_SHBg", "kestu_SHBb", "kestu_SHC"};
        ProbeBuiltinSlots s;
        for (int i = 0; i < SHShaderConstants::kCount; ++i)
        {
            s.sh[i] = VectorSlot(kSHNames[i]);
            s.shNames[i] = FastPropertyName(kSHNames[i]);
        }
        s.lodFade = VectorSlot("kestu_LODFade");
        s.worldTransformParams = VectorSlot("kestu_WorldTransformParams");
        s.probeVolumeMin = VectorSlot("kestu_ProbeVolumeMin");
        s.probeVolumeSizeInv = VectorSlot("kestu_ProbeVolumeSizeInv");
        s.probeVolumeParams = VectorSlot("kestu_ProbeVolumeParams");
        s.probeVolumeWorldToObject = -1;
        BuiltinPropertyNameIndex::FindMatrix("kestu_ProbeVolumeWorldToObject", &s.probeVolumeWorldToObject);
        s.probeVolumeSH = -1;
        BuiltinPropertyNameIndex::FindTexture("kestu_ProbeVolumeSH", &s.probeVolumeSH);
        s.lodFadeName = FastPropertyName("kestu_LODFade");
        s.probeVolumeMinName = FastPropertyName("kestu_ProbeVolumeMin");
        s.probeVolumeSizeInvName = FastPropertyName("kestu_ProbeVolumeSizeInv");
        s.probeVolumeParamsName = FastPropertyName("kestu_ProbeVolumeParams");
        s.probeVolumeWorldToObjectName = FastPropertyName("kestu_ProbeVolumeWorldToObject");
        s.probeVolumeSHName = FastPropertyName("kestu_ProbeVolumeSH");
        return s;
    }();
    return slots;
}

void WriteVector(BuiltinShaderParamValues& builtins, int32_t slot, const Vector4f& value)
{
    if (slot >= 0 && slot < BuiltinShaderParamValues::kVectorCount)
        builtins.vectors[slot] = value;
    builtins.dirty = 1;
}

void WriteMatrix(BuiltinShaderParamValues& builtins, int32_t slot, const Matrix4x4f& value)
{
    if (slot >= 0 && slot < BuiltinShaderParamValues::kMatrixCount)
        builtins.matrices[slot] = value;
    builtins.dirty = 1;
}

void WriteTexture(BuiltinShaderParamValues& builtins, int32_t slot, TextureID texture)
{
    if (slot < 0 || slot >= BuiltinShaderParamValues::kTexEnvCount)
        return;
    TextureBinding& binding = *reinterpret_cast<TextureBinding*>(builtins.texEnvs[slot].values);
    binding.textureID = texture;
    binding.dimension = kTexDim3D;
    builtins.dirty = 1;
}

// A vector for the batch: in its built-ins and as a per-batch property.
void WriteBatchVector(BuiltinBatchTarget& batch, int32_t slot, FastPropertyName name, const Vector4f& value)
{
    WriteVector(batch.GetBuiltins(), slot, value);
    batch.GetBatchProperties().SetVectorDeferred(name, value);
}

// Weight of the probe's listing of the light, or 1 when it lists none.
float ProbeLightOcclusion(const LightProbeOcclusion& record, int32_t light)
{
    for (int k = 0; k < 4; ++k)
        if (record.lightIndices[k] == light)
            return record.occlusion[k];
    return 1.0f;
}

// The tetrahedron's probes (three for an outer cell), or 0 for an index outside the mesh.
int32_t TetrahedronProbes(const LightProbeData* data, int32_t index, const int32_t*& probes)
{
    if (data == nullptr || index < 0 || size_t(index) >= data->tetrahedra.size())
        return 0;
    probes = data->tetrahedra[size_t(index)].indices;
    return probes[3] < 0 ? 3 : 4;
}
} // namespace

void LightProbeContext::Init(const SphericalHarmonicsL2* ambientProbe, float dynamicWeight, const LightProbeData* probes)
{
    if (ambientProbe != nullptr)
        ambientSH = *ambientProbe;
    else
        ambientSH.SetZero();
    ambientSH.GetShaderConstants(ambientSHConstants);
    dynamicProbeWeight = dynamicWeight;
    // The dynamic probes are the real-time GI's coefficients that the probes' owner installed.
    SetProbeData(probes, probes != nullptr ? probes->realtimeSH : nullptr, probes != nullptr ? probes->GetProbeCount() : 0);
}

void LightProbeContext::SetProbeData(const LightProbeData* data, const SphericalHarmonicsL2* dynamicSH, int32_t dynamicCount)
{
    flags = 0;
    tetrahedralization = nullptr;
    bakedProbeSH = nullptr;
    bakedProbeCount = 0;
    probeOcclusion = nullptr;
    probeOcclusionCount = 0;
    dynamicProbeSH = nullptr;
    dynamicProbeCount = 0;
    if (data == nullptr || data->GetProbeCount() == 0)
        return;
    flags = kHasProbes;
    if (data->tetrahedra.empty())
        return;
    flags |= kHasTetrahedra;
    tetrahedralization = data;
    bakedProbeSH = data->bakedSH.data();
    bakedProbeCount = int32_t(data->bakedSH.size());
    probeOcclusion = data->occlusion.data();
    probeOcclusionCount = int32_t(data->occlusion.size());
    if (dynamicSH != nullptr && dynamicCount > 0)
    {
        dynamicProbeSH = dynamicSH;
        dynamicProbeCount = dynamicCount;
    }
}

bool LightProbeContext::FindProbeInterpolation(const Vector3f& position, int32_t hint, ProbeInterpolation& out) const
{
    if (tetrahedralization == nullptr || tetrahedralization->tetrahedra.empty())
    {
        ProbeInterpolation::SetProbeIndex(-1, out);
        return false;
    }
    int32_t tetrahedron = hint;
    tetrahedralization->GetWeights(position, tetrahedron, out);
    out.index = tetrahedron;
    out.interpolated = true;
    return true;
}

void LightProbeContext::GetProbeSH(int32_t probe, int32_t mode, SphericalHarmonicsL2& out) const
{
    out.SetZero();
    if (probe < 0)
        return;
    if ((mode == kLightProbeModeBaked || mode == kLightProbeModeBakedAndDynamic) && bakedProbeSH != nullptr && probe < bakedProbeCount)
        out = bakedProbeSH[probe];
    if ((mode == kLightProbeModeDynamic || mode == kLightProbeModeBakedAndDynamic) && dynamicProbeSH != nullptr && probe < dynamicProbeCount)
        out.AddWeighted(dynamicProbeSH[probe], dynamicProbeWeight);
}

void LightProbeContext::InterpolateSH(const ProbeInterpolation& interpolation, int32_t mode, SphericalHarmonicsL2& out) const
{
    if (!interpolation.interpolated)
    {
        GetProbeSH(interpolation.index, mode, out);
        return;
    }
    out.SetZero();
    const int32_t* probes = nullptr;
    const int32_t count = TetrahedronProbes(tetrahedralization, interpolation.index, probes);
    for (int32_t k = 0; k < count; ++k)
    {
        SphericalHarmonicsL2 sh;
        GetProbeSH(probes[k], mode, sh);
        out.AddWeighted(sh, interpolation.weights[k]);
    }
}

ProbeInterpolation InterpolationOf(const LightProbeSample& sample)
{
    ProbeInterpolation interpolation;
    std::copy(sample.weights, sample.weights + 4, interpolation.weights);
    interpolation.index = sample.tetrahedronIndex;
    interpolation.interpolated = sample.valid != 0;
    return interpolation;
}

float LightProbeContext::GetLightOcclusion(const ProbeInterpolation& interpolation, int32_t light) const
{
    if (light < 0 || probeOcclusion == nullptr || probeOcclusionCount == 0)
        return 1.0f;
    if (!interpolation.interpolated)
    {
        if (interpolation.index < 0 || interpolation.index >= probeOcclusionCount)
            return 1.0f;
        return ProbeLightOcclusion(probeOcclusion[interpolation.index], light);
    }
    const int32_t* probes = nullptr;
    const int32_t count = TetrahedronProbes(tetrahedralization, interpolation.index, probes);
    if (count == 0)
        return 1.0f;
    float sum = 0.0f;
    for (int32_t k = 0; k < count; ++k)
    {
        const float value = probes[k] >= 0 && probes[k] < probeOcclusionCount ? ProbeLightOcclusion(probeOcclusion[probes[k]], light) : 1.0f;
        sum += interpolation.weights[k] * value;
    }
    return sum;
}

Vector4f LightProbeContext::GetProbeOcclusion(const ProbeInterpolation& interpolation) const
{
    Vector4f result(1.0f, 1.0f, 1.0f, 1.0f);
    if (probeOcclusion == nullptr || probeOcclusionCount == 0)
        return result;
    int32_t single[1] = {interpolation.index};
    const int32_t* probes = single;
    float oneWeight[1] = {1.0f};
    const float* weights = oneWeight;
    int32_t count = 1;
    if (interpolation.interpolated)
    {
        count = TetrahedronProbes(tetrahedralization, interpolation.index, probes);
        weights = interpolation.weights;
    }
    if (count == 0 || (!interpolation.interpolated && (interpolation.index < 0 || interpolation.index >= probeOcclusionCount)))
        return result;
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool marked[4] = {false, false, false, false};
    for (int32_t k = 0; k < count; ++k)
    {
        if (probes[k] < 0 || probes[k] >= probeOcclusionCount)
            continue;
        const LightProbeOcclusion& record = probeOcclusion[probes[k]];
        for (int slot = 0; slot < 4; ++slot)
        {
            const int channel = record.channels[slot];
            if (channel < 0 || channel > 3)
                continue;
            sums[channel] += weights[k] * record.occlusion[slot];
            marked[channel] = true;
        }
    }
    return Vector4f(marked[0] ? sums[0] : 1.0f, marked[1] ? sums[1] : 1.0f, marked[2] ? sums[2] : 1.0f, marked[3] ? sums[3] : 1.0f);
}

void SetSHConstantsOnDevice(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, const Vector4f* vectors, bool enabled)
{
    keywords.Set(kLightProbeSHKeyword, enabled);
    const ProbeBuiltinSlots& slots = GetProbeSlots();
    for (int i = 0; i < SHShaderConstants::kCount; ++i)
        WriteVector(builtins, slots.sh[i], vectors[i]);
}

void SetSHConstantsForBatch(BuiltinBatchTarget& batch, ShaderKeywordSet& keywords, const Vector4f* vectors, bool enabled)
{
    const ProbeBuiltinSlots& slots = GetProbeSlots();
    DynamicPropertySheet& properties = batch.GetBatchProperties();
    properties.ReserveProperties(SHShaderConstants::kCount);
    keywords.Set(kLightProbeSHKeyword, enabled);
    for (int i = 0; i < SHShaderConstants::kCount; ++i)
        WriteBatchVector(batch, slots.sh[i], slots.shNames[i], vectors[i]);
}

void SHConstantsState::Init(BuiltinBatchTarget* batchTarget, BuiltinShaderParamValues& deviceBuiltins, ShaderKeywordSet& keywordSet, void* user)
{
    batch = batchTarget;
    builtins = &deviceBuiltins;
    keywords = &keywordSet;
    userData = user;
    last = kDefaultSHShaderConstants;
    SetSHConstantsOnDevice(deviceBuiltins, keywordSet, last.vectors, false);
    defaultsLoaded = true;
}

Vector4f LODFadeValue(float fade)
{
    const float magnitude = std::fabs(fade);
    const float sixteenth = std::min(std::floor(16.0f * magnitude), 15.0f) / 16.0f;
    return Vector4f(magnitude, sixteenth, 0.0f, 0.0f);
}

void LODFadeState::Init(BuiltinBatchTarget* batchTarget, BuiltinShaderParamValues& deviceBuiltins)
{
    batch = batchTarget;
    builtins = &deviceBuiltins;
    last = 0.0f;
    WriteVector(deviceBuiltins, GetProbeSlots().lodFade, LODFadeValue(0.0f));
}

void LODFadeState::Set(float fade)
{
    const ProbeBuiltinSlots& slots = GetProbeSlots();
    if (batch != nullptr && (batch->GetInstancedBuiltinMask() & kInstancedLODFadeBit) != 0)
    {
        if (builtins != nullptr)
            WriteVector(*builtins, slots.lodFade, LODFadeValue(fade));
        last = fade;
        return;
    }
    bool equivalent = false;
    if ((fade < 0.0f) == (last < 0.0f) && (fade > 0.0f) == (last > 0.0f))
    {
        if (fade < 0.0f)
            equivalent = std::fabs(fade - last) <= 1e-6f;
        else if (fade == 0.0f)
            equivalent = last == 0.0f;
        else
            equivalent = std::floor(16.0f * fade) == std::floor(16.0f * last);
    }
    if (!equivalent && batch != nullptr)
    {
        if (batch->HasPendingDraws())
            batch->FlushPendingDraws();
        WriteBatchVector(*batch, slots.lodFade, slots.lodFadeName, LODFadeValue(fade));
    }
    last = fade;
}

void SetLODFadeOnDevice(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, float fade)
{
    WriteVector(builtins, GetProbeSlots().lodFade, LODFadeValue(fade));
    keywords.Set(kLODFadeCrossfadeKeyword, fade > 0.0f);
}

void SetLODFadeKeyword(ShaderKeywordSet& keywords, bool enabled)
{
    keywords.Set(kLODFadeCrossfadeKeyword, enabled);
}

void SetDefaultProbeVolumeParameters(ProbeVolumeState& state, BuiltinShaderParamValues& builtins, void* userData0, void* userData1)
{
    state.currentVolume = -1;
    state.currentMode = 4;
    state.userData[0] = userData0;
    state.userData[1] = userData1;
    const ProbeBuiltinSlots& slots = GetProbeSlots();
    const float infinity = std::numeric_limits<float>::infinity();
    WriteVector(builtins, slots.probeVolumeMin, Vector4f(-infinity, -infinity, -infinity, 0.0f));
    WriteVector(builtins, slots.probeVolumeSizeInv, Vector4f(1.0f, 1.0f, 1.0f, 0.0f));
    WriteVector(builtins, slots.probeVolumeParams, Vector4f(0.0f, 1.0f, 1.0f, 0.0f));
    WriteMatrix(builtins, slots.probeVolumeWorldToObject, Matrix4x4f::identity);
    WriteTexture(builtins, slots.probeVolumeSH, 0);
}

void SetProbeVolumeParameters(BuiltinBatchTarget& batch, const ProbeVolumeParameters& volume, int32_t mode, bool enabled)
{
    if (batch.HasPendingDraws())
        batch.FlushPendingDraws();
    const ProbeBuiltinSlots& slots = GetProbeSlots();
    const Vector3f& e = volume.extents;
    const Vector4f min(volume.centre.x - e.x, volume.centre.y - e.y, volume.centre.z - e.z, 0.0f);
    Vector4f sizeInv(1.0f, 1.0f, 1.0f, 0.0f);
    if (enabled && Dot(e, e) > 9.9999994e-11f)
        sizeInv = Vector4f(0.5f / e.x, 0.5f / e.y, 0.5f / e.z, 0.0f);
    const Vector4f params(enabled ? 1.0f : 0.0f, volume.localSpace ? 1.0f : 0.0f, volume.texelSize, 0.0f);
    WriteBatchVector(batch, slots.probeVolumeMin, slots.probeVolumeMinName, min);
    WriteBatchVector(batch, slots.probeVolumeSizeInv, slots.probeVolumeSizeInvName, sizeInv);
    WriteBatchVector(batch, slots.probeVolumeParams, slots.probeVolumeParamsName, params);
    BuiltinShaderParamValues& builtins = batch.GetBuiltins();
    WriteMatrix(builtins, slots.probeVolumeWorldToObject, volume.worldToVolume);
    batch.GetBatchProperties().SetMatrix(slots.probeVolumeWorldToObjectName, volume.worldToVolume);
    WriteTexture(builtins, slots.probeVolumeSH, mode == kLightProbeModeDynamic ? volume.realtimeTexture : volume.combinedTexture);
}

void SetOddNegativeScaleSign(GfxDevice& device, bool odd)
{
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const int32_t slot = GetProbeSlots().worldTransformParams;
    if (slot < 0)
        return;
    builtins.vectors[slot].w = odd ? -1.0f : 1.0f;
    builtins.dirty = 1;
}
