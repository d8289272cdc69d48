#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
// Changes whenever the environment hash's inputs change meaning.
constexpr uint32_t kGIEnvironmentHashVersion = 0x0C02D526;
constexpr int32_t kGIBakeTypeMixed = 1;
constexpr int32_t kGIBakeTypeBaked = 2;
constexpr int32_t kGIBakeTypeRealtime = 4;

void FeedHash(Hash128& hash, const void* bytes, size_t length)
{
    SpookyHash128(bytes, length, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

template<class T>
void FeedHashValue(Hash128& hash, const T& value)
{
    FeedHash(hash, &value, sizeof(value));
}

void FeedHashText(Hash128& hash, const char* text)
{
    FeedHash(hash, text, std::strlen(text));
}

void FeedHashColor(Hash128& hash, const ColorRGBAf& color)
{
    const float values[4] = {color.r, color.g, color.b, color.a};
    FeedHash(hash, values, sizeof(values));
}

// The linear form of a colour whatever the project's colour space; alpha kept.
ColorRGBAf LinearisedForHash(const ColorRGBAf& color)
{
    return GammaToLinearSpace(color);
}

bool IsGIAreaLight(int32_t type)
{
    return type == kLightRectangle || type == kLightDisc;
}

int32_t GIEffectiveBakeType(const SharedLightData& light)
{
    return light.m_HasBakeOutput ? light.m_LightmapBakeType : kGIBakeTypeRealtime;
}

Texture* ResolveHashedTexture(const PPtr<Object>& reference)
{
    Object* object = reference;
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}
} // namespace

GIHashInputs GetCurrentGIHashInputs()
{
    GIHashInputs inputs;
    inputs.activeColorSpace = GetActiveColorSpace();
    if (const LightmapSettings* lightmaps = GetLightmapSettingsOrNull())
        inputs.albedoBoost = lightmaps->GetSharedData().giSettings.m_AlbedoBoost;
    if (Object* manager = GetManagerPtrFromContext(kGraphicsSettings); manager != nullptr && manager->Is<GraphicsSettings>())
    {
        const GraphicsSettings& graphics = *static_cast<GraphicsSettings*>(manager);
        inputs.lightsUseLinearIntensity = graphics.m_LightsUseLinearIntensity;
        inputs.lightsUseColorTemperature = graphics.m_LightsUseColorTemperature;
    }
    return inputs;
}

int32_t QuantizeForHash(float value)
{
    // Outside the integer range (and for NaN) the conversion would be undefined.
    const float scaled = value * 1000.0f + 0.5f;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    if (scaled <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(scaled);
}

Hash128 HashMatrixQuantized(const Matrix4x4f& matrix)
{
    int32_t quantised[16];
    for (int i = 0; i < 16; ++i)
        quantised[i] = QuantizeForHash(matrix.m_Data[i]);
    Hash128 hash;
    FeedHash(hash, quantised, sizeof(quantised));
    return hash;
}

Hash128 HashVector3Quantized(const Vector3f& vector)
{
    const int32_t quantised[3] = {QuantizeForHash(vector.x), QuantizeForHash(vector.y), QuantizeForHash(vector.z)};
    Hash128 hash;
    FeedHash(hash, quantised, sizeof(quantised));
    return hash;
}

Hash128 ComputeEnvironmentHash(const RenderSettings& settings, const GIHashInputs& inputs)
{
    const int32_t mode = settings.m_AmbientMode;
    Hash128 hash;
    if (mode == kAmbientSkybox && settings.GetSkyboxMaterial() != nullptr)
        hash = ComputeSkyboxEnvironmentHash(settings, inputs);
    else if (mode == kAmbientTrilight)
    {
        FeedHashColor(hash, LinearisedForHash(settings.m_AmbientSkyColor));
        FeedHashColor(hash, LinearisedForHash(settings.m_AmbientEquatorColor));
        FeedHashColor(hash, LinearisedForHash(settings.m_AmbientGroundColor));
    }
    else
    {
        const ColorRGBAf& sky = settings.m_AmbientSkyColor;
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            FeedHashColor(hash, LinearisedForHash(sky));
    }
    FeedHashValue(hash, mode);
    FeedHashValue(hash, kGIEnvironmentHashVersion);
    return hash;
}

Hash128 ComputeSkyboxHash(const Material* material, const RenderSettings& settings, const GIHashInputs& inputs)
{
    Vector3f sunDirection(0.0f, 0.0f, -1.0f);
    if (const Light* sun = settings.GetSun(SceneCullingParameters::kDefaultSceneCullingMask); sun != nullptr && sun->GetTransform() != nullptr)
        sunDirection = sun->GetTransform()->TransformDirection(sunDirection);
    Hash128 hash = ComputeMaterialHash(material, inputs);
    const Hash128 direction = HashVector3Quantized(sunDirection);
    FeedHashValue(hash, direction);
    return hash;
}

Hash128 ComputeSkyboxEnvironmentHash(const RenderSettings& settings, const GIHashInputs& inputs)
{
    Hash128 hash = ComputeSkyboxHash(settings.GetSkyboxMaterial(), settings, inputs);
    FeedHashValue(hash, settings.m_AmbientIntensity);
    return hash;
}

Hash128 ComputeMaterialHash(const Material* material, const GIHashInputs& inputs)
{
    if (material == nullptr)
        return Hash128();
    const KestuPropertySheet& saved = material->GetSavedProperties();
    dynamic_array<Hash128> properties(MemLabelIdentifier::TempAlloc);
    properties.reserve(saved.m_TexEnvs.size() + saved.m_Floats.size() + saved.m_Colors.size());
    for (const auto& entry : saved.m_TexEnvs)
    {
        Hash128 hash;
        FeedHashText(hash, entry.first.GetName());
        FeedHashValue(hash, entry.second.m_Scale);
        FeedHashValue(hash, entry.second.m_Offset);
        if (const Texture* texture = ResolveHashedTexture(entry.second.m_Texture))
        {
            const TextureSettings& sampling = texture->GetSettings();
            const int32_t modes[4] = {sampling.m_WrapU, sampling.m_WrapV, sampling.m_WrapW, sampling.m_FilterMode};
            FeedHash(hash, modes, sizeof(modes));
        }
        properties.push_back(hash);
    }
    for (const auto& entry : saved.m_Floats)
    {
        Hash128 hash;
        FeedHashText(hash, entry.first.GetName());
        FeedHashValue(hash, entry.second);
        properties.push_back(hash);
    }
    for (const auto& entry : saved.m_Colors)
    {
        Hash128 hash;
        FeedHashText(hash, entry.first.GetName());
        FeedHashColor(hash, entry.second);
        properties.push_back(hash);
    }
    std::sort(properties.begin(), properties.end(), [](const Hash128& a, const Hash128& b) {
        return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0] : a.hashData.u64[1] < b.hashData.u64[1];
    });
    Hash128 hash;
    FeedHash(hash, properties.data(), properties.size() * sizeof(Hash128));
    FeedHashValue(hash, material->GetLightmapFlags());
    FeedHashText(hash, material->GetKeywordText().c_str());
    FeedHashValue(hash, int32_t(inputs.activeColorSpace));
    FeedHashValue(hash, inputs.albedoBoost);
    return hash;
}

Hash128 ComputeLightContentHash(const SharedLightData& light, const GIHashInputs& inputs)
{
    Hash128 hash;
    FeedHashValue(hash, light.m_Type);
    Matrix4x4f matrix = light.m_LocalToWorld;
    if (light.m_Type == kLightDirectional)
    {
        matrix.Get(0, 3) = 0.0f;
        matrix.Get(1, 3) = 0.0f;
        matrix.Get(2, 3) = 0.0f;
        matrix.Get(3, 3) = 1.0f;
    }
    FeedHashValue(hash, HashMatrixQuantized(matrix));
    FeedHashValue(hash, light.GetEffectiveRange());
    FeedHashValue(hash, light.m_SpotAngle);
    FeedHashColor(hash, light.m_LightRecord.color);
    FeedHashValue(hash, light.m_BounceIntensity);
    // What a light lights in the GI besides its colour and shape.
    const uint32_t words[2] = {light.m_CullingMask, uint32_t(light.m_ShadowType)};
    FeedHash(hash, words, sizeof(words));
    const uint8_t flags[2] = {uint8_t(inputs.lightsUseLinearIntensity), uint8_t(inputs.lightsUseColorTemperature)};
    FeedHash(hash, flags, sizeof(flags));
    return hash;
}

int32_t GetLightBakeTypeForGI(const SharedLightData& light)
{
    if (IsGIAreaLight(light.m_Type))
        return kGIBakeTypeBaked;
    const int32_t bakeType = GIEffectiveBakeType(light);
    if (bakeType != kGIBakeTypeMixed)
        return bakeType;
    uint8_t supported = 0;
    ScriptingExceptionPtr exception = nullptr;
    InvokeIsLightmapBakeTypeSupported(kGIBakeTypeMixed, &supported, &exception);
    return exception == nullptr && supported != 0 ? kGIBakeTypeMixed : kGIBakeTypeRealtime;
}

int32_t CollectRealtimeGILights(const LightManager& manager, dynamic_array<Light*>& lights)
{
    int32_t count = 0;
    for (Light* light : manager.GetLights())
    {
        const GameObject* gameObject = light->GetGameObject();
        const SharedLightData& data = light->GetLightData();
        if (gameObject == nullptr || gameObject->IsPersistent() || !light->GetEnabled() || !gameObject->IsActive() || !(data.m_Intensity > 0.0f) ||
            GIEffectiveBakeType(data) != kGIBakeTypeRealtime)
            continue;
        lights.push_back(light);
        ++count;
    }
    return count;
}
