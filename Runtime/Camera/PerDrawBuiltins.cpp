#include "Runtime/Camera/PerDrawBuiltins.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/SHShaderConstants.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace perdrawbuiltins
{
constexpr uint16_t kLastLightmapIndex = 0xFFFD;
constexpr uint32_t kProxyVolumeUsage = 2;
// Probe occlusion moves the batch when it moves further than this.
constexpr float kProbeOcclusionEpsilon = 0.00001f;
constexpr float kLightFadeEpsilon = 0.000001f;

// A built-in name with its index in the device's table.
struct BuiltinName
{
    FastPropertyName name;
    int32_t index = -1;

    void Init(const char* text)
    {
        name.Init(text);
        index = GetBuiltinPropertyIndex(name);
    }
};

struct Names
{
    BuiltinName lightmapST, dynamicLightmapST, probesOcclusion, lightColor, lightmapMatrix, shc;

    Names()
    {
        lightmapST.Init("kestu_LightmapST");
        dynamicLightmapST.Init("kestu_DynamicLightmapST");
        probesOcclusion.Init("kestu_ProbesOcclusion");
        lightColor.Init("_LightColor0");
        lightmapMatrix.Init("kestu_LightmapMatrix");
        shc.Init("kestu_SHC");
    }
};

const Names& GetNames()
{
    static const Names s_Names;
    return s_Names;
}

void WriteDevice(BuiltinShaderParamValues& builtins, const BuiltinName& name, const Vector4f& value)
{
    if (name.index < 0 || name.index >= BuiltinShaderParamValues::kVectorCount)
        return;
    builtins.dirty = 1;
    builtins.vectors[name.index] = value;
}

bool IsLightmapped(const RenderNode& node)
{
    const BaseRendererData& data = node.rendererData;
    return (data.lightmapIndex <= kLastLightmapIndex || data.dynamicLightmapIndex <= kLastLightmapIndex) && data.staticBatchSubMeshCount == 0;
}

bool SameConstants(const SHShaderConstants& a, const SHShaderConstants& b)
{
    for (int i = 0; i < SHShaderConstants::kCount; ++i)
        if (!(a.vectors[i] == b.vectors[i]))
            return false;
    return true;
}
} // namespace perdrawbuiltins

namespace pdb = perdrawbuiltins;

void LightmapSTCache::Init(DrawBatcher& batcher)
{
    m_Batcher = &batcher;
    const Vector4f defaults(1.0f, 1.0f, 0.0f, 0.0f);
    pdb::WriteDevice(batcher.GetBuiltins(), pdb::GetNames().lightmapST, defaults);
    pdb::WriteDevice(batcher.GetBuiltins(), pdb::GetNames().dynamicLightmapST, defaults);
    m_Defaults = true;
}

void LightmapSTCache::SetForNode(const RenderNode& node)
{
    if (m_Batcher == nullptr)
        return;
    const pdb::Names& names = pdb::GetNames();
    Vector4f values[2] = {Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    const bool lightmapped = pdb::IsLightmapped(node);
    if (lightmapped)
    {
        values[0] = node.rendererData.lightmapST;
        values[1] = node.rendererData.dynamicLightmapST;
        // Equal values need no write and keep the batch.
        const BuiltinShaderParamValues& builtins = m_Batcher->GetBuiltins();
        if (!m_Defaults && builtins.vectors[names.lightmapST.index] == values[0] && builtins.vectors[names.dynamicLightmapST.index] == values[1])
            return;
    }
    else if (m_Defaults)
        return;
    m_Defaults = !lightmapped;
    // Instances carry their own scale-offsets: only the device's values change, for the record.
    if ((m_Batcher->GetInstancedBuiltinMask() & kInstancedLightmapBits) != 0)
    {
        pdb::WriteDevice(m_Batcher->GetBuiltins(), names.lightmapST, values[0]);
        pdb::WriteDevice(m_Batcher->GetBuiltins(), names.dynamicLightmapST, values[1]);
        return;
    }
    m_Batcher->Flush(kDrawStateLightmap);
    m_Batcher->SetBuiltinVector(names.lightmapST.name, names.lightmapST.index, values[0]);
    m_Batcher->SetBuiltinVector(names.dynamicLightmapST.name, names.dynamicLightmapST.index, values[1]);
}

void SetLightmapMatrixForNode(BuiltinShaderParamValues& builtins, const RenderNode& node)
{
    const int32_t index = pdb::GetNames().lightmapMatrix.index;
    if (index < 0 || index >= BuiltinShaderParamValues::kMatrixCount)
        return;
    const Vector4f st = pdb::IsLightmapped(node) ? node.rendererData.lightmapST : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 0) = st.x;
    matrix.Get(1, 1) = st.y;
    matrix.Get(0, 3) = st.z;
    matrix.Get(1, 3) = st.w;
    builtins.dirty = 1;
    builtins.matrices[index] = matrix;
}

void ProbeOcclusionCache::Init(DrawBatcher& batcher)
{
    m_Batcher = &batcher;
    m_Current = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    pdb::WriteDevice(batcher.GetBuiltins(), pdb::GetNames().probesOcclusion, m_Current);
}

void ProbeOcclusionCache::Set(const Vector4f& value)
{
    if (m_Batcher == nullptr)
        return;
    if ((m_Batcher->GetInstancedBuiltinMask() & kInstancedProbesOcclusionBit) != 0)
    {
        // Each instance takes the value from the device's values into its record.
        pdb::WriteDevice(m_Batcher->GetBuiltins(), pdb::GetNames().probesOcclusion, value);
        m_Current = value;
        return;
    }
    const float dx = value.x - m_Current.x, dy = value.y - m_Current.y, dz = value.z - m_Current.z, dw = value.w - m_Current.w;
    const float squared = dx * dx + dy * dy + dz * dz + dw * dw;
    if (squared <= pdb::kProbeOcclusionEpsilon * pdb::kProbeOcclusionEpsilon)
        return;
    m_Batcher->Flush(kDrawStateProbeOcclusion);
    const pdb::BuiltinName& name = pdb::GetNames().probesOcclusion;
    m_Batcher->SetBuiltinVector(name.name, name.index, value);
    m_Current = value;
}

void ProbeOcclusionCache::SetForNode(const LightProbeContext& context, bool probeOcclusion, int32_t probeMode, const RenderNode& node,
    const ShaderPropertySheet* customProperties)
{
    Vector4f value(1.0f, 1.0f, 1.0f, 1.0f);
    if (probeMode >= 2 && probeOcclusion)
    {
        const int own = probeMode == 5 && customProperties != nullptr ? customProperties->FindVectorProperty(pdb::GetNames().probesOcclusion.name) : -1;
        value = own >= 0 ? customProperties->GetVector(own) : context.GetProbeOcclusion(InterpolationOf(node.lightProbeSample));
    }
    Set(value);
}

void LightColorCache::Init(DrawBatcher& batcher)
{
    m_Batcher = &batcher;
    m_Light = nullptr;
    m_Fade = 0.0f;
}

void LightColorCache::Set(const ForwardLightsBlock& block)
{
    if (m_Batcher == nullptr)
        return;
    const SharedLightData* mainLight = block.mainLight != nullptr ? block.mainLight->light : nullptr;
    const float fade = block.mainLightOcclusion;
    if ((m_Batcher->GetInstancedBuiltinMask() & kInstancedSHBits) != 0)
    {
        // Instanced: the fade travels per instance in SHC's w, the colour stays unscaled.
        m_Fade = fade;
        WriteFadeIntoSHC();
        return;
    }
    if (mainLight == m_Light && std::fabs(fade - m_Fade) <= pdb::kLightFadeEpsilon)
        return;
    m_Batcher->Flush(kDrawStateOther);
    m_Light = mainLight;
    m_Fade = fade;
    Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
    if (mainLight != nullptr)
    {
        const ColorRGBAf& lightColor = mainLight->m_FinalColor;
        color = Vector4f(lightColor.r * fade, lightColor.g * fade, lightColor.b * fade, lightColor.a * fade);
    }
    const pdb::BuiltinName& name = pdb::GetNames().lightColor;
    m_Batcher->SetBuiltinVector(name.name, name.index, color);
}

void LightColorCache::WriteFadeIntoSHC()
{
    const int32_t index = pdb::GetNames().shc.index;
    if (index < 0 || index >= BuiltinShaderParamValues::kVectorCount)
        return;
    BuiltinShaderParamValues& builtins = m_Batcher->GetBuiltins();
    builtins.dirty = 1;
    builtins.vectors[index].w = m_Fade;
}

void LightColorCache::ApplyInstanced(const ForwardLightsBlock& block)
{
    if (m_Batcher == nullptr || (m_Batcher->GetInstancedBuiltinMask() & kInstancedSHBits) == 0)
        return;
    m_Light = block.mainLight != nullptr ? block.mainLight->light : nullptr;
    m_Fade = block.mainLightOcclusion;
    Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_Light != nullptr)
    {
        const ColorRGBAf& lightColor = m_Light->m_FinalColor;
        color = Vector4f(lightColor.r, lightColor.g, lightColor.b, lightColor.a);
    }
    const pdb::BuiltinName& name = pdb::GetNames().lightColor;
    m_Batcher->SetBuiltinVector(name.name, name.index, color);
    WriteFadeIntoSHC();
}

void GetNodeProbeVolumeData(const ProbeVolumeParameters* records, size_t recordCount, int32_t probeVolumeIndex, ProbeVolumeParameters& out)
{
    if (records != nullptr && probeVolumeIndex >= 0 && size_t(probeVolumeIndex) < recordCount)
        out = records[probeVolumeIndex];
    else
        out = GetDefaultProbeVolumeParameters();
}

void SetNodeSH(SHConstantsState& state, const LightProbeContext& context, const ProbeVolumeParameters* records, size_t recordCount, int32_t probeMode,
    const RenderNode& node, const ShaderPropertySheet* customProperties)
{
    if (state.keywords == nullptr || (state.batch == nullptr && state.builtins == nullptr))
        return;
    SHShaderConstants constants = kDefaultSHShaderConstants;
    bool enabled = true;
    const uint32_t usage = (node.rendererData.flags & BaseRendererData::kLightProbeUsageMask) >> BaseRendererData::kLightProbeUsageShift;
    ProbeVolumeParameters volume;
    if (usage == pdb::kProxyVolumeUsage)
        GetNodeProbeVolumeData(records, recordCount, node.probeVolumeIndex, volume);
    if (usage == pdb::kProxyVolumeUsage && !volume.quality)
    {
        // The volume lights the object: no probe SH on top.
    }
    else if (probeMode >= kLightProbeModeBaked && probeMode <= kLightProbeModeBakedAndDynamic)
    {
        SphericalHarmonicsL2 sh;
        context.InterpolateSH(InterpolationOf(node.lightProbeSample), probeMode, sh);
        sh.GetShaderConstants(constants);
    }
    else if (probeMode == 5)
        constants = GetSHShaderConstantsFromSheet(customProperties);
    else if (probeMode == 1)
        constants = context.ambientSHConstants;
    else
        enabled = false;
    SetSHConstants(state, constants, enabled);
}

void SetSHConstants(SHConstantsState& state, const SHShaderConstants& constants, bool enabled)
{
    if (state.keywords == nullptr || (state.batch == nullptr && state.builtins == nullptr))
        return;
    // Instances carry their own constants: the device's values take them for the instance's
    // record, every time and without drawing what is pending.
    if (state.batch != nullptr && (state.batch->GetInstancedBuiltinMask() & kInstancedSHBits) != 0)
    {
        state.last = constants;
        state.defaultsLoaded = true;
        SetSHConstantsOnDevice(state.builtins != nullptr ? *state.builtins : state.batch->GetBuiltins(), *state.keywords, constants.vectors, enabled);
        return;
    }
    // Without an instanced layout equal values are not written again.
    if (state.defaultsLoaded && enabled == state.keywords->IsEnabled(kLightProbeSHKeyword) && pdb::SameConstants(constants, state.last))
        return;
    state.last = constants;
    state.defaultsLoaded = true;
    if (state.batch == nullptr)
    {
        SetSHConstantsOnDevice(*state.builtins, *state.keywords, constants.vectors, enabled);
        return;
    }
    // The pending draws were queued with the old values.
    if (state.batch->HasPendingDraws())
        state.batch->FlushPendingDraws();
    SetSHConstantsForBatch(*state.batch, *state.keywords, constants.vectors, enabled);
}
