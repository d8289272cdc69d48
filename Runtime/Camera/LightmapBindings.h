// What the render loops bind per object and per light for baked lighting: the lightmap and
// shadow-mask textures of an object's lightmap records with the keywords that select the
// matching variants, a light's shadow-mask channel, the lightmap decode values; and two services
// the loops share: the world matrix with its transform type, and the quality level's
// soft-vegetation switch. Built-in textures are assigned through TextureBinding::SetChecked,
// which reports a dimension mismatch.
#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class SharedLightData;
struct LightmapSettingsSharedData;
struct ShaderPassContext;

// An object's static and real-time lightmap indices; 0xFFFE and 0xFFFF mean none.
struct LightmapIndices
{
    uint16_t staticIndex = 0xFFFF;
    uint16_t realtimeIndex = 0xFFFF;

    bool HasStatic() const { return staticIndex < 0xFFFE; }
    bool HasRealtime() const { return realtimeIndex < 0xFFFE; }
};

// What a light's baked output gives: its mixed lighting mode and its bake type (2 for area
// lights, the light's own when it was baked, else 4, real-time).
struct LightBakingOutput
{
    int32_t mixedLightingMode;
    int32_t bakeType;
};
LightBakingOutput GetLightBakingOutput(const SharedLightData& light);

// "kestu_OcclusionMaskSelector" picks the light's shadow-mask channel ((1, 0, 0, 0) without
// one); SHADOWS_SHADOWMASK and LIGHTMAP_SHADOW_MIXING as the light's baking asks.
void SetupShadowmaskKeywords(bool lightmapped, const SharedLightData& light, ShaderPassContext& context);
// The keywords, then the shadow-mask texture (the object's own when the light mixes through a
// shadow mask and the object has a static lightmap).
void SetupLightShadowmask(bool lightmapped, const SharedLightData& light, const LightmapSettingsSharedData* lightmaps, LightmapIndices indices,
    ShaderPassContext& context);
// "kestu_ShadowMask": the object's lightmap record's shadow mask when used and present, else the
// built-in white texture; with setKeyword SHADOWS_SHADOWMASK follows useShadowmask.
void SetShadowMaskTexture(bool useShadowmask, const LightmapSettingsSharedData* lightmaps, LightmapIndices indices, ShaderPassContext& context,
    bool setKeyword);
// LIGHTMAP_ON, DYNAMICLIGHTMAP_ON and DIRLIGHTMAP_COMBINED for the object, and (unless already
// bound) its lightmap textures. An object without a lightmap keeps the textures bound before.
void SetLightmapTextures(const LightmapSettingsSharedData* lightmaps, LightmapIndices indices, ShaderPassContext& context, bool alreadyBound);
// "kestu_Lightmap_HDR" and "kestu_DynamicLightmap_HDR" in the context's sheet.
void SetLightmapDecodeValues(const Vector4f& lightmapDecode, const Vector4f& realtimeLightmapDecode, ShaderPassContext& context);

// The current device's world matrix and transform type.
void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType);
// The current quality level's soft-vegetation switch (false without quality settings).
bool GetSoftVegetation();
