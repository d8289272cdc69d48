// Small lighting routines that shadows, halos and flares share: whether shadows and soft shadows
// are on, the shadow keyword selection, barycentric coordinates, the squared-exponential fog
// amount, and the shader property names the lighting code interns at start-up.
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"

// The build settings' "hasShadows", the device's shadow support and the current quality
// level's shadows setting above 0; with requireDistance also its shadow distance above 0.
bool AreShadowsEnabled(bool requireDistance);
// The three shadow-support capabilities of the device (shadow samplers, native shadow maps,
// shadow comparison) are all set.
bool DeviceSupportsShadows();
// Both build flags set, the device not disabling soft shadows, the quality shadows setting above
// 1 and the shadow distance above 0.
bool AreSoftShadowsEnabled(bool hasShadows, bool hasSoftShadows, int32_t qualityShadows, float shadowDistance);

// The shadow keywords of a light (types 0 spot, 1 directional, 2 point; shadow types 0 none,
// 1 hard, 2 soft): "SHADOWS_SOFT" (8) for soft shadows where allowed; "SHADOWS_SPLIT_SPHERES"
// (9) for shadowing directional lights with projection 1; exactly one of "SHADOWS_SCREEN" (6)
// for screen-space shadows, else "SHADOWS_CUBE" (7) for point lights, else "SHADOWS_DEPTH" (5).
void SetShadowKeywords(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, int32_t shadowProjection, bool screenSpace, bool softAllowed);
// The six shadow keywords (bits 5 to 10) cleared: those SetShadowKeywords sets and
// "SHADOWS_SINGLE_CASCADE".
void ClearShadowKeywords(ShaderKeywordSet& keywords);

// The weights of the triangle's corners for the point, from signed areas in the coordinate plane
// across the axis of the normal's largest component (ties prefer x, then y). A degenerate
// triangle gives non-finite weights.
Vector3f ComputeBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point);

// 1 - e^(-(density x distance)^2): halos and flares scale their brightness by one minus it.
float ComputeExp2FogAmount(float density, float distance);

// The lighting code's shader property names, interned at static initialisation.
namespace LightingPropertyNames
{
extern const FastPropertyName kLightmapHDR;         // "kestu_Lightmap_HDR"
extern const FastPropertyName kDynamicLightmapHDR;  // "kestu_DynamicLightmap_HDR"
extern const FastPropertyName kLightTextureB0;      // "_LightTextureB0"
extern const FastPropertyName kLightTexture0;       // "_LightTexture0"
extern const FastPropertyName kShadowMapTexture;    // "_ShadowMapTexture"
extern const FastPropertyName kHaloFalloff;         // "_HaloFalloff"
extern const FastPropertyName kLightPos;            // "_LightPos"
extern const FastPropertyName kLightDir;            // "_LightDir"
extern const FastPropertyName kLightColor;          // "_LightColor"
extern const FastPropertyName kLightAsQuad;         // "_LightAsQuad"
extern const FastPropertyName kODSWorldTexture;     // "_ODSWorldTexture"
}
