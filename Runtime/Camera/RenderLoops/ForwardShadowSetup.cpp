// The forward loop's shadows: the records of the lights whose shadows the list's receivers take,
// their maps planned, drawn (or taken from the camera's shadow cache) before the draws, the
// shader values of one light's shadow, and the release after the draws.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"

namespace
{
constexpr float kForwardShadowInfinity = std::numeric_limits<float>::infinity();
// The screen-space pass activates its target with these flags.
constexpr uint32_t kScreenSpaceActivationFlags = 32;

int32_t ForwardShadowFadeCenterSlot()
{
    static const int32_t s_Slot = [] {
        int32_t slot = -1;
        BuiltinPropertyNameIndex::FindVector("kestu_ShadowFadeCenterAndType", &slot);
        return slot;
    }();
    return s_Slot;
}

void BindForwardShadowTexture(ForwardShadowLight& record, const Texture* texture)
{
    record.shadowTexture = TexEnvData();
    BuildTexEnvData(record.shadowTexture, texture, true);
}

} // namespace

ForwardShadowLight::ForwardShadowLight()
    : receiverMin(kForwardShadowInfinity, kForwardShadowInfinity, kForwardShadowInfinity)
    , receiverMax(-kForwardShadowInfinity, -kForwardShadowInfinity, -kForwardShadowInfinity)
{
}

void ForwardShadowLight::AddReceiver(const AABB& bounds)
{
    const Vector3f low = bounds.m_Center - bounds.m_Extent;
    const Vector3f high = bounds.m_Center + bounds.m_Extent;
    receiverMin = Vector3f(std::min(receiverMin.x, low.x), std::min(receiverMin.y, low.y), std::min(receiverMin.z, low.z));
    receiverMax = Vector3f(std::max(receiverMax.x, high.x), std::max(receiverMax.y, high.y), std::max(receiverMax.z, high.z));
}

void ForwardShadowLight::Init(const ActiveLight& shadowLight, const ShadowJobContext& context, const ShadowMapCache* cache)
{
    light = &shadowLight;
    cachedShadow = shadowLight.light != nullptr ? ShadowMapCache::Find(cache, shadowLight.light->m_LightInstanceID) : nullptr;
    if (cachedShadow != nullptr || !HasReceivers())
        return;
    const Vector3f margin(0.01f, 0.01f, 0.01f);
    receiverMin = receiverMin - margin;
    receiverMax = receiverMax + margin;
    shadowJob = ScheduleShadowMapJob(context, shadowLight, MinMaxAABB(receiverMin, receiverMax));
}

void ForwardShaderRenderLoop::AddShadowReceiverBounds(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToCamera, float distance)
{
    for (ForwardShadowLight& record : shadowedLights)
        if (record.light == &light)
        {
            record.AddReceiver(bounds);
            return;
        }
    if (light.type != kLightDirectional && light.light != nullptr)
    {
        const Vector3f& p = light.light->GetPosition();
        const float viewDepth = -(worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y + worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3));
        if (distance < viewDepth - light.light->GetEffectiveRange())
            return;
    }
    ForwardShadowLight record;
    record.light = &light;
    record.AddReceiver(bounds);
    shadowedLights.push_back(record);
}

const ActiveLight* ForwardShaderRenderLoop::SetupShadowLights(CullResults* results)
{
    cullResults = results;
    ShadowJobContext jobContext;
    jobContext.cullResults = results;
    jobContext.cullData = context != nullptr ? &context->shadowCullData : nullptr;
    const ShadowMapCache* cache = context != nullptr ? context->shadowCache : nullptr;
    if (mainShadowLight != nullptr)
    {
        mainShadow.Init(*mainShadowLight, jobContext, cache);
        if (mainShadow.cachedShadow != nullptr)
            BindForwardShadowTexture(mainShadow, mainShadow.cachedShadow->shadowMap);
        else if (mainShadow.shadowJob == nullptr)
            mainShadowLight = nullptr;
    }
    for (ForwardShadowLight& record : shadowedLights)
    {
        if (record.light == nullptr || record.light == mainShadowLight)
            continue;
        record.Init(*record.light, jobContext, cache);
        if (record.cachedShadow != nullptr)
        {
            BindForwardShadowTexture(record, record.cachedShadow->shadowMap);
            record.worldToShadow = record.cachedShadow->cascadeMatrices[0];
        }
    }
    return mainShadowLight;
}

void ForwardShaderRenderLoop::RenderShadowMaps(uint32_t renderFlags, ShaderPassContext& passContext)
{
    ClearShadowKeywords(passContext.keywords);
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySetting* level = GetQualitySettingsPtr() != nullptr ? &GetQualitySettingsPtr()->GetCurrent() : nullptr;
    const bool soft = build != nullptr && level != nullptr && AreSoftShadowsEnabled(build->HasShadows(), build->HasSoftShadows(), level->shadows, level->shadowDistance);
    if (soft)
        flags |= kSoftShadows;
    if (mainShadowLight != nullptr || !shadowedLights.empty())
        flags |= kShadowsDrawn;
    Vector4f sphere;
    GetShadowCullingSphere(context->shadowCullData, sphere, shadowDistance, shadowRange);
    if (GfxDevice* device = GetGfxDevice(); device != nullptr && ForwardShadowFadeCenterSlot() >= 0)
    {
        BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
        builtins.dirty = 1;
        builtins.vectors[ForwardShadowFadeCenterSlot()] = sphere;
    }
    if (mainShadowLight != nullptr && (mainShadow.cachedShadow != nullptr || mainShadow.shadowJob != nullptr))
        RenderLightShadowMap(mainShadow, soft, passContext);
    for (ForwardShadowLight& record : shadowedLights)
        if (record.light != mainShadowLight && (record.cachedShadow != nullptr || record.shadowJob != nullptr))
            RenderLightShadowMap(record, soft, passContext);
    if ((flags & kShadowsDrawn) != 0)
    {
        if (context->camera != nullptr)
            context->camera->SetupRender(context, renderFlags | Camera::kRenderFlagSetViewport);
        ClearShadowKeywords(passContext.keywords);
    }
}

void ForwardShaderRenderLoop::RenderLightShadowMap(ForwardShadowLight& record, bool softAllowed, ShaderPassContext& passContext)
{
    const ActiveLight& light = *record.light;
    const SharedLightData& data = *light.light;
    const bool screenSpace = TierUsesCascadedShadowMaps();
    const bool directional = data.m_Type == kLightDirectional;
    SetShadowKeywords(passContext.keywords, data.m_Type, data.m_ShadowType, shadowProjection, directional, softAllowed);
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(context->worldToCamera);

    const bool cached = record.cachedShadow != nullptr;
    CachedShadowMap shadowData;
    if (cached)
        shadowData = *record.cachedShadow;
    else
        shadowData = ShadowDataFromJob(*record.shadowJob, RenderShadowMap(*record.shadowJob, passContext, 0));
    BindForwardShadowTexture(record, shadowData.shadowMap);
    record.worldToShadow = shadowData.cascadeMatrices[0];
    record.ownsScreenSpaceTexture = false;
    record.screenSpaceTexture = nullptr;

    if (!screenSpace || shadowData.shadowMap == nullptr || !directional)
        ClearShadowKeywords(passContext.keywords);
    else if (!cached)
    {
        // Mono: the screen-space texture takes the map's place (the map went back to the pool).
        SetShadowKeywords(passContext.keywords, data.m_Type, data.m_ShadowType, shadowProjection, true, softAllowed);
        RenderTexture* screenShadows = RenderMainLightScreenShadows(shadowData, light, passContext);
        BindForwardShadowTexture(record, screenShadows);
        shadowData.shadowMap = screenShadows;
    }
    if (!cached && shadowData.shadowMap != nullptr && context->shadowCache != nullptr)
    {
        ShadowMapCache::Insert(context->shadowCache, shadowData, data.m_LightInstanceID);
        record.cachedShadow = ShadowMapCache::Find(context->shadowCache, data.m_LightInstanceID);
    }
    else if (!cached && shadowData.shadowMap != nullptr)
    {
        // Without a cache the record keeps the texture until the list's draws are recorded.
        record.screenSpaceTexture = shadowData.shadowMap;
        record.ownsScreenSpaceTexture = true;
    }
}

RenderTexture* ForwardShaderRenderLoop::RenderMainLightScreenShadows(const CachedShadowMap& shadowData, const ActiveLight& light, ShaderPassContext& passContext)
{
    Camera* camera = context->camera;
    if (camera == nullptr)
        return nullptr;
    camera->SetupRender(context, 0);
    TexEnvData binding = {};
    BuildTexEnvData(binding, shadowData.shadowMap, true);
    SetLightShadowParams(light, binding, shadowData.cascadeMatrices[0], context->shadowCullData.farClip, shadowDistance, shadowRange, passContext);
    SetupShadowCascadeConstants(shadowData.cascadeMatrices, shadowData.cascadeValue, shadowData.splitDistances, shadowData.splitSpheres, passContext);
    SetupForwardAddLight(light, passContext, light.cookie, spotCookie, attenuationTexture, 1.0f);
    return CollectScreenSpaceShadows(*camera, *light.light, shadowData.shadowMap, light.light->m_ShadowType, shadowProjection, passContext,
        kScreenSpaceActivationFlags);
}

void ForwardShaderRenderLoop::ReleaseShadowResources()
{
    const auto release = [](ForwardShadowLight& record) {
        if (record.ownsScreenSpaceTexture && record.screenSpaceTexture != nullptr && RenderBufferManagerExists())
            GetRenderBufferManager().ReleaseTempBuffer(record.screenSpaceTexture);
        record.screenSpaceTexture = nullptr;
        record.ownsScreenSpaceTexture = false;
        if (record.shadowJob != nullptr)
            record.shadowJob->Release();
        record.shadowJob = nullptr;
    };
    release(mainShadow);
    for (ForwardShadowLight& record : shadowedLights)
        release(record);
}

const ForwardShadowLight* ForwardShaderRenderLoop::FindShadowLight(const ActiveLight* light) const
{
    if (light == nullptr)
        return nullptr;
    if (mainShadow.light == light)
        return &mainShadow;
    for (const ForwardShadowLight& record : shadowedLights)
        if (record.light == light)
            return &record;
    return nullptr;
}

void ForwardShaderRenderLoop::SetLightShadowState(ForwardShadowKeywordState& state, const ActiveLight& light, const ForwardShadowLight& shadow, bool directional)
{
    const ForwardShaderRenderLoop& loop = *state.loop;
    const float far = loop.context != nullptr ? loop.context->shadowCullData.farClip : 0.0f;
    if (state.passContext == nullptr ||
        !SetLightShadowParams(light, shadow.shadowTexture, shadow.worldToShadow, far, loop.shadowDistance, loop.shadowRange, *state.passContext))
    {
        if (state.passContext != nullptr)
            ClearShadowKeywords(state.passContext->keywords);
        state.keywordsSet = false;
        return;
    }
    const int32_t shadowType = light.light != nullptr ? light.light->m_ShadowType : 0;
    SetShadowKeywords(state.passContext->keywords, light.type, shadowType, loop.shadowProjection, directional, (loop.flags & kSoftShadows) != 0);
    state.keywordsSet = true;
}

bool SetLightShadowParams(const ActiveLight& light, const TexEnvData& shadowTexture, const Matrix4x4f& worldToShadow, float cameraFar, float shadowDistance,
    float fadeDistance, ShaderPassContext& passContext)
{
    if (shadowTexture.textureID == 0 || light.light == nullptr || !IsGfxDeviceCreated())
        return false;
    const SharedLightData& data = *light.light;
    const ShadowBuiltinSlots& slots = GetShadowBuiltinSlots();
    BuiltinShaderParamValues& builtins = GetGfxDevice()->GetBuiltinParamValues();
    builtins.dirty = 1;
    if (slots.worldToShadow[0] >= 0)
        builtins.matrices[slots.worldToShadow[0]] = worldToShadow;
    static const TexturePropertyName shadowMapName(FastPropertyName("_ShadowMapTexture"));
    passContext.properties.SetTextureFromTexEnvData(shadowMapName, &shadowTexture);
    if (data.m_Type == kLightPoint)
        SetPointLightShadowVectors(builtins, data.GetPosition(), data.GetEffectiveRange(), data.m_ShadowNearPlane, data.m_ShadowBias);
    Vector4f fade;
    ComputeShadowFadeParameters(cameraFar, fade, data.m_ShadowStrength, fadeDistance > 0.0f ? shadowDistance : 0.0f, fadeDistance);
    if (slots.lightShadowData >= 0)
        builtins.vectors[slots.lightShadowData] = fade;
    if (slots.lightmapFade >= 0)
        builtins.vectors[slots.lightmapFade] = fade;
    const float w = shadowTexture.width > 0.0f ? shadowTexture.width : 1.0f;
    const float h = shadowTexture.height > 0.0f ? shadowTexture.height : 1.0f;
    const float offsets[4][2] = {{-0.5f / w, -0.5f / h}, {0.5f / w, -0.5f / h}, {-0.5f / w, 0.5f / h}, {0.5f / w, 0.5f / h}};
    for (int32_t i = 0; i < 4; ++i)
        if (slots.shadowOffsets[i] >= 0)
        {
            Vector4f& offset = builtins.vectors[slots.shadowOffsets[i]];
            offset = Vector4f(offsets[i][0], offsets[i][1], 0.0f, offset.w);
        }
    return true;
}
