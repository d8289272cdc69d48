#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include <cmath>
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/BuildSettings.h"

namespace LightingPropertyNames
{
const FastPropertyName kLightmapHDR("kestu_Lightmap_HDR");
const FastPropertyName kDynamicLightmapHDR("kestu_DynamicLightmap_HDR");
const FastPropertyName kLightTextureB0("_LightTextureB0");
const FastPropertyName kLightTexture0("_LightTexture0");
const FastPropertyName kShadowMapTexture("_ShadowMapTexture");
const FastPropertyName kHaloFalloff("_HaloFalloff");
const FastPropertyName kLightPos("_LightPos");
const FastPropertyName kLightDir("_LightDir");
const FastPropertyName kLightColor("_LightColor");
const FastPropertyName kLightAsQuad("_LightAsQuad");
const FastPropertyName kODSWorldTexture("_ODSWorldTexture");
}

namespace
{
constexpr ShaderKeyword kShadowsDepth = 5;
constexpr ShaderKeyword kShadowsScreen = 6;
constexpr ShaderKeyword kShadowsCube = 7;
constexpr ShaderKeyword kShadowsSoft = 8;
constexpr ShaderKeyword kShadowsSplitSpheres = 9;
constexpr ShaderKeyword kShadowsSingleCascade = 10;

// Twice the signed area of the triangle (a, b, c) in a coordinate plane.
float SignedArea(float ax, float ay, float bx, float by, float cx, float cy)
{
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
}
} // namespace

bool DeviceSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasShadowSamplers && caps.hasNativeShadowMaps && caps.hasShadowComparison;
}

bool AreShadowsEnabled(bool requireDistance)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || !build->HasShadows() || !DeviceSupportsShadows())
        return false;
    const QualitySetting& level = GetQualitySettings().GetCurrent();
    if (level.shadows == 0)
        return false;
    return !requireDistance || level.shadowDistance > 0.0f;
}

bool AreSoftShadowsEnabled(bool hasShadows, bool hasSoftShadows, int32_t qualityShadows, float shadowDistance)
{
    return hasShadows && hasSoftShadows && !GetGraphicsCaps().disableSoftShadows && qualityShadows > 1 && shadowDistance > 0.0f;
}

void SetShadowKeywords(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, int32_t shadowProjection, bool screenSpace, bool softAllowed)
{
    keywords.Set(kShadowsSoft, shadowType == 2 && softAllowed);
    keywords.Set(kShadowsSplitSpheres, shadowProjection == 1 && shadowType != 0 && lightType == 1);
    keywords.Disable(kShadowsDepth);
    keywords.Disable(kShadowsScreen);
    keywords.Disable(kShadowsCube);
    keywords.Enable(screenSpace ? kShadowsScreen : lightType == 2 ? kShadowsCube : kShadowsDepth);
}

void ClearShadowKeywords(ShaderKeywordSet& keywords)
{
    for (ShaderKeyword keyword : {kShadowsDepth, kShadowsScreen, kShadowsCube, kShadowsSoft, kShadowsSplitSpheres, kShadowsSingleCascade})
        keywords.Disable(keyword);
}

Vector3f ComputeBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point)
{
    const Vector3f normal = Abs(Cross(b - a, c - a));
    // The two axes kept: the projection drops the axis of the largest normal component.
    int32_t u = 1, v = 2;
    if (!(normal.x >= normal.y && normal.x >= normal.z))
    {
        if (normal.y >= normal.z)
            u = 0, v = 2;
        else
            u = 0, v = 1;
    }
    const float whole = SignedArea(a[u], a[v], b[u], b[v], c[u], c[v]);
    const float weightA = SignedArea(point[u], point[v], b[u], b[v], c[u], c[v]) / whole;
    const float weightB = SignedArea(a[u], a[v], point[u], point[v], c[u], c[v]) / whole;
    return Vector3f(weightA, weightB, 1.0f - weightA - weightB);
}

float ComputeExp2FogAmount(float density, float distance)
{
    const float x = density * distance;
    return 1.0f - std::exp(-(x * x));
}
