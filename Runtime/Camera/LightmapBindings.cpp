#include "Runtime/Camera/LightmapBindings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/TextureBinding.h"

namespace lightmapbindings
{
struct Names
{
    FastPropertyName lightmap, lightmapInd, shadowMask, dynamicLightmap, dynamicDirectionality;
    FastPropertyName occlusionMaskSelector, lightmapHDR, dynamicLightmapHDR;
    ShaderKeyword lightmapOn, dirLightmapCombined, dynamicLightmapOn, shadowMixing, shadowsShadowmask;

    Names()
    {
        lightmap.Init("kestu_Lightmap");
        lightmapInd.Init("kestu_LightmapInd");
        shadowMask.Init("kestu_ShadowMask");
        dynamicLightmap.Init("kestu_DynamicLightmap");
        dynamicDirectionality.Init("kestu_DynamicDirectionality");
        occlusionMaskSelector.Init("kestu_OcclusionMaskSelector");
        lightmapHDR.Init("kestu_Lightmap_HDR");
        dynamicLightmapHDR.Init("kestu_DynamicLightmap_HDR");
        lightmapOn = GetOrCreateShaderKeyword("LIGHTMAP_ON", kShaderKeywordTypeBuiltinVariantOption);
        dirLightmapCombined = GetOrCreateShaderKeyword("DIRLIGHTMAP_COMBINED", kShaderKeywordTypeBuiltinVariantOption);
        dynamicLightmapOn = GetOrCreateShaderKeyword("DYNAMICLIGHTMAP_ON", kShaderKeywordTypeBuiltinVariantOption);
        shadowMixing = GetOrCreateShaderKeyword("LIGHTMAP_SHADOW_MIXING", kShaderKeywordTypeBuiltinVariantOption);
        shadowsShadowmask = GetOrCreateShaderKeyword("SHADOWS_SHADOWMASK", kShaderKeywordTypeBuiltinVariantOption);
    }
};

const Names& GetNames()
{
    static const Names s_Names;
    return s_Names;
}

bool IsAreaLight(const SharedLightData& light)
{
    return light.m_Type == kLightRectangle || light.m_Type == kLightDisc;
}

// Bake type 1 (mixed), baked, not an area light, mixing through a shadow mask (mode 2).
bool MixesThroughShadowmask(const SharedLightData& light)
{
    return light.m_LightmapBakeType == 1 && light.m_HasBakeOutput && !IsAreaLight(light) && light.m_MixedLightingMode == 2;
}

// The record at the index; an all-zero one beyond the list.
LightmapTextureTriple RecordAt(const LightmapTextureTriple* records, int32_t count, uint16_t index)
{
    return records != nullptr && int32_t(index) < count ? records[index] : LightmapTextureTriple{0, 0, 0};
}

// A 2D texture into a device built-in texture, the built-in values marked changed first.
void BindBuiltinTexture(FastPropertyName name, TextureID texture)
{
    GfxDevice* device = GetGfxDevice();
    const int32_t index = GetBuiltinPropertyIndex(name);
    if (device == nullptr || GetBuiltinPropertyTag(name) != 3 || index >= BuiltinShaderParamValues::kTexEnvCount)
        return;
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    builtins.dirty = 1;
    TextureBinding& binding = *reinterpret_cast<TextureBinding*>(builtins.texEnvs[index].values);
    TextureBinding::SetChecked(binding, texture, kTexDim2D, 0, 0, name);
}
} // namespace lightmapbindings

namespace lmb = lightmapbindings;

LightBakingOutput GetLightBakingOutput(const SharedLightData& light)
{
    if (lmb::IsAreaLight(light))
        return LightBakingOutput{light.m_MixedLightingMode, 2};
    return LightBakingOutput{light.m_MixedLightingMode, light.m_HasBakeOutput ? light.m_LightmapBakeType : 4};
}

void SetupShadowmaskKeywords(bool lightmapped, const SharedLightData& light, ShaderPassContext& context)
{
    const lmb::Names& names = lmb::GetNames();
    if (GfxDevice* device = GetGfxDevice())
    {
        const int32_t channel = light.m_OcclusionMaskChannel;
        // A channel outside the four of a shadow mask selects none, as no channel does.
        float selector[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        if (channel >= 0 && channel < 4)
        {
            selector[0] = 0.0f;
            selector[channel] = 1.0f;
        }
        const int32_t index = GetBuiltinPropertyIndex(names.occlusionMaskSelector);
        if (GetBuiltinPropertyTag(names.occlusionMaskSelector) == 1 && index < BuiltinShaderParamValues::kVectorCount)
        {
            BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
            builtins.dirty = 1;
            builtins.vectors[index] = Vector4f(selector[0], selector[1], selector[2], selector[3]);
        }
    }
    if (lmb::MixesThroughShadowmask(light))
    {
        context.keywords.Enable(names.shadowsShadowmask);
        context.keywords.Set(names.shadowMixing, lightmapped);
        return;
    }
    const LightBakingOutput output = GetLightBakingOutput(light);
    context.keywords.Disable(names.shadowsShadowmask);
    context.keywords.Set(names.shadowMixing, output.bakeType == 2 || (output.bakeType == 1 && output.mixedLightingMode == 1));
}

void SetupLightShadowmask(bool lightmapped, const SharedLightData& light, const LightmapSettingsSharedData* lightmaps, LightmapIndices indices,
    ShaderPassContext& context)
{
    SetupShadowmaskKeywords(lightmapped, light, context);
    SetShadowMaskTexture(lmb::MixesThroughShadowmask(light) && indices.HasStatic(), lightmaps, indices, context, false);
}

void SetShadowMaskTexture(bool useShadowmask, const LightmapSettingsSharedData* lightmaps, LightmapIndices indices, ShaderPassContext& context,
    bool setKeyword)
{
    TextureID texture = 0;
    if (useShadowmask && lightmaps != nullptr && indices.HasStatic())
        texture = lmb::RecordAt(lightmaps->lightmapTextures, lightmaps->lightmapTextureCount, indices.staticIndex).shadowMask;
    if (texture == 0)
    {
        const Texture2D* white = GetBuiltinWhiteTexture();
        texture = white != nullptr ? white->GetTextureID() : 0;
    }
    lmb::BindBuiltinTexture(lmb::GetNames().shadowMask, texture);
    if (setKeyword)
        context.keywords.Set(lmb::GetNames().shadowsShadowmask, useShadowmask);
}

void SetLightmapTextures(const LightmapSettingsSharedData* lightmaps, LightmapIndices indices, ShaderPassContext& context, bool alreadyBound)
{
    const lmb::Names& names = lmb::GetNames();
    const bool hasStatic = indices.HasStatic();
    const bool hasRealtime = indices.HasRealtime();
    // Directional lightmaps are the settings' mode 1.
    const bool directional = lightmaps != nullptr && lightmaps->m_LightmapsMode == 1;
    context.keywords.Set(names.dirLightmapCombined, (hasStatic || hasRealtime) && directional);

    context.keywords.Set(names.lightmapOn, hasStatic);
    if (hasStatic && !alreadyBound)
    {
        const LightmapTextureTriple record =
            lightmaps != nullptr ? lmb::RecordAt(lightmaps->lightmapTextures, lightmaps->lightmapTextureCount, indices.staticIndex) : LightmapTextureTriple{0, 0, 0};
        lmb::BindBuiltinTexture(names.lightmap, record.lightmap);
        lmb::BindBuiltinTexture(names.lightmapInd, record.directional);
    }

    context.keywords.Set(names.dynamicLightmapOn, hasRealtime);
    if (hasRealtime && !alreadyBound)
    {
        const LightmapTextureTriple record =
            lightmaps != nullptr ? lmb::RecordAt(lightmaps->realtimeTextures, lightmaps->realtimeTextureCount, indices.realtimeIndex) : LightmapTextureTriple{0, 0, 0};
        lmb::BindBuiltinTexture(names.dynamicLightmap, record.lightmap);
        if (directional)
            lmb::BindBuiltinTexture(names.dynamicDirectionality, record.directional);
    }
}

void SetLightmapDecodeValues(const Vector4f& lightmapDecode, const Vector4f& realtimeLightmapDecode, ShaderPassContext& context)
{
    context.properties.SetVector(lmb::GetNames().lightmapHDR, lightmapDecode);
    context.properties.SetVector(lmb::GetNames().dynamicLightmapHDR, realtimeLightmapDecode);
}

void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrixAndType(matrix, transformType);
}

bool GetSoftVegetation()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}
