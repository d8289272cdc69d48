#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include <cmath>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassApplication.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
constexpr ShaderKeyword kScreenShadowsDepth = 5;
constexpr ShaderKeyword kScreenShadowsScreen = 6;
constexpr ShaderKeyword kScreenShadowsCube = 7;
constexpr ShaderKeyword kScreenShadowsSoft = 8;
constexpr ShaderKeyword kScreenShadowsSplitSpheres = 9;
constexpr ShaderKeyword kScreenShadowsSingleCascade = 10;
constexpr ShaderKeyword kScreenStereoCubemapRender = 31;

// The material of the screen-space shadow setting, by instance ID (null once destroyed).
int32_t s_ScreenShadowMaterialID = 0;

float CascadeColumnLength(const Matrix4x4f& m)
{
    return std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
}

void RunScreenShadowLightEvent(SharedLightData& light, int32_t event, ShaderPassContext& passContext)
{
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    const uint8_t saved = passContext.applyStencil;
    passContext.applyStencil = 1;
    ExecuteCommandBuffersForEvent(light.m_CommandBuffers, event, kShadowMapPassAll, passContext, queue);
    passContext.applyStencil = saved;
}

void ReleaseCollectedShadowMap(RenderTexture* shadowMap)
{
    if (shadowMap != nullptr && RenderBufferManagerExists())
        GetRenderBufferManager().ReleaseTempBuffer(shadowMap);
}
} // namespace

void SetupShadowCascadeConstants(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5], const Vector4f splitSpheres[4],
    ShaderPassContext& passContext)
{
    passContext.keywords.Set(kScreenShadowsSingleCascade, cascadeCount < 2);
    if (!IsGfxDeviceCreated())
        return;
    BuiltinShaderParamValues& builtins = GetGfxDevice()->GetBuiltinParamValues();
    const ShadowBuiltinSlots& slots = GetShadowBuiltinSlots();
    builtins.dirty = 1;
    for (int32_t k = 1; k < 4; ++k)
        if (slots.worldToShadow[k] >= 0)
            builtins.matrices[slots.worldToShadow[k]] = worldToShadow[k];
    const auto set = [&](int32_t slot, const Vector4f& value) {
        if (slot >= 0)
            builtins.vectors[slot] = value;
    };
    set(slots.lightSplitsNear, Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    set(slots.lightSplitsFar, Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    for (int32_t k = 0; k < 4; ++k)
        set(slots.shadowSplitSpheres[k], splitSpheres[k]);
    set(slots.shadowSplitSqRadii, Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    const float first = CascadeColumnLength(worldToShadow[0]) + 0.000001f;
    float scales[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int32_t k = 1; k < 4; ++k)
        scales[k] = first / (CascadeColumnLength(worldToShadow[k]) + 0.000001f);
    set(slots.shadowCascadeScales, Vector4f(scales[0], scales[1], scales[2], scales[3]));
}

int32_t SelectScreenSpaceShadowSubShader(const Shader& shader, bool softFiltering, bool inverseProjection)
{
    const ShaderLab::RuntimeShader* runtime = shader.GetShaderLabShader();
    if (runtime == nullptr)
        return 0;
    static const ShaderTagID filterTag = GetShaderTagID("ShadowmapFilter");
    const auto find = [&](const char* value) { return runtime->FindSubShaderWithTag(filterTag, GetShaderTagID(value)); };
    int32_t found = -1;
    if (softFiltering)
    {
        if (inverseProjection)
            found = find("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS");
        if (found < 0)
            found = find("PCF_SOFT");
    }
    else if (inverseProjection)
        found = find("HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return found >= 0 ? found : 0;
}

void ForgetScreenSpaceShadowMaterial()
{
    s_ScreenShadowMaterialID = 0;
}

RenderTexture* CollectScreenSpaceShadows(Camera& camera, SharedLightData& light, RenderTexture* shadowMap, int32_t shadowType, int32_t shadowProjection,
    ShaderPassContext& passContext, uint32_t activationFlags)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Material* material = PPtr<Material>(s_ScreenShadowMaterialID);
    if (settings != nullptr)
    {
        const BuiltinShaderSettings& screenSpace = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
        if (screenSpace.m_Mode != 0)
            GraphicsSettings::CreateBuiltinShaderMaterial(screenSpace, material, 1);
        else
            material = nullptr;
    }
    s_ScreenShadowMaterialID = material != nullptr ? material->GetInstanceID() : s_ScreenShadowMaterialID;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (settings == nullptr || material == nullptr || shader == nullptr || shader->GetShaderLabShader() == nullptr || !IsGfxDeviceCreated() ||
        !RenderBufferManagerExists())
    {
        LogMessageOnce(basic_string("Screenspace cascaded shadow map support is disabled in graphics settings"), kLogModeScriptingWarning, 0);
        ReleaseCollectedShadowMap(shadowMap);
        return nullptr;
    }
    GfxDevice& device = *GetGfxDevice();
    ShaderKeywordSet& keywords = passContext.keywords;
    for (ShaderKeyword keyword : {kScreenShadowsDepth, kScreenShadowsScreen, kScreenShadowsCube, kScreenShadowsSoft, kScreenShadowsSplitSpheres})
        keywords.Disable(keyword);
    keywords.Enable(kScreenShadowsDepth);
    const bool splitSpheres = shadowType != 0 && shadowProjection == 1;
    keywords.Set(kScreenShadowsSplitSpheres, splitSpheres);

    const uint32_t flags = camera.IsTargetDynamicallyScaled() ? uint32_t(RenderBufferManager::kRequestDynamicallyScalable) : 0u;
    RenderTexture* target = GetRenderBufferManager().GetTempBufferFromSettings(-1, -1, 1, 0, kRTFormatRGBA32, 1, flags, 1, 0);
    if (target == nullptr)
    {
        ReleaseCollectedShadowMap(shadowMap);
        return nullptr;
    }
    target->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(target, 0, -1, 0, activationFlags);
    const float magenta[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    device.Clear(kGfxClearColor, magenta, 1.0f, 0);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    static const FastPropertyName shadowMapName("_ShadowMapTexture");
    material->SetTexture(shadowMapName, shadowMap);
    if (keywords.IsEnabled(kScreenStereoCubemapRender))
    {
        static const FastPropertyName odsName("_ODSWorldTexture");
        material->SetTexture(odsName, camera.GetODSWorldTexture());
    }
    RunScreenShadowLightEvent(light, kLightEventBeforeScreenSpaceMask, passContext);

    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySetting& quality = GetQualitySettings().GetCurrent();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool soft = build != nullptr && build->HasShadows() && build->HasSoftShadows() && shadowType == 2 && quality.shadows >= 2 &&
                      quality.shadowDistance > 0.0f && !caps.disableSoftShadows && caps.hasSoftShadowSampling;
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    const bool inverseProjection = camera.m_projectionMatrixMode == kProjectionExplicit &&
                                   (projection.Get(3, 0) != 0.0f || projection.Get(3, 1) != 0.0f || projection.Get(3, 2) != 0.0f || projection.Get(3, 3) != 1.0f);
    const int32_t subShaderIndex = SelectScreenSpaceShadowSubShader(*shader, soft, inverseProjection);
    const ShaderLab::SubShader* subShader = shader->GetShaderLabShader()->GetSubShader(subShaderIndex);
    ShaderLab::Pass* pass = subShader != nullptr && subShader->GetPassCount() > 0 ? subShader->GetPass(0) : nullptr;
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    const uint32_t channels = pass != nullptr && data != nullptr ? ApplyMaterialPassWithKeywords(*data, passContext, shader, pass, 0) : ShaderLab::kNoDrawChannels;
    if (data != nullptr)
        data->Release();

    // The view rays through the far corners of the viewport, in view space looking down +z.
    Vector3f rays[4];
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corners[i].x, corners[i].y, camera.GetFar()));
        Vector3f view;
        for (int r = 0; r < 3; ++r)
            (&view.x)[r] = worldToCamera.Get(r, 0) * world.x + worldToCamera.Get(r, 1) * world.y + worldToCamera.Get(r, 2) * world.z + worldToCamera.Get(r, 3);
        rays[i] = Vector3f(view.x, view.y, -view.z);
    }
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (channels != ShaderLab::kNoDrawChannels)
    {
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (int32_t i = 0; i < 4; ++i)
        {
            device.ImmediateTexCoord(0, corners[i].x, corners[i].y, 0.0f);
            device.ImmediateTexCoord(1, rays[i].x, rays[i].y, rays[i].z);
            device.ImmediateVertex(corners[i].x, corners[i].y, 0.1f);
        }
        device.ImmediateEnd();
    }
    ReleaseCollectedShadowMap(shadowMap);

    keywords.Set(kScreenShadowsSoft, shadowType == 2);
    keywords.Set(kScreenShadowsSplitSpheres, splitSpheres);
    keywords.Disable(kScreenShadowsDepth);
    keywords.Disable(kScreenShadowsCube);
    keywords.Enable(kScreenShadowsScreen);
    RunScreenShadowLightEvent(light, kLightEventAfterScreenSpaceMask, passContext);
    return target;
}
