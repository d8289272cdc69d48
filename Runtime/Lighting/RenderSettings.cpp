#include "Runtime/Lighting/RenderSettings.h"
#include <array>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/Graphics/CubemapFaceBasis.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

IMPLEMENT_REGISTER_CLASS(RenderSettings, 104, .initialize = &RenderSettings::InitializeClass,
    .postInitialize = &RenderSettings::PostInitializeClass, .cleanup = &RenderSettings::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

namespace
{
const char kSpotCookieName[] = "Soft.psd";
constexpr float kFogFarDisabledStart = 10000.0f;
constexpr float kFogFarDisabledEnd = 20000.0f;
ReflectionProbesLifetimeFunction s_InitializeReflectionProbes = nullptr;
ReflectionProbesLifetimeFunction s_CleanupReflectionProbes = nullptr;
DefaultReflectionFunction s_SetDefaultReflection = nullptr;

bool IsLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

ColorRGBAf ToActiveSpace(const ColorRGBAf& color)
{
    return IsLinear() ? GammaToLinearSpace(color) : color;
}

// The names the settings write, interned once (names and indices never change after start-up).
struct SettingsNames
{
    FastPropertyName lightTextureB0{"_LightTextureB0"}, lightTexture0{"_LightTexture0"}, shadowMapTexture{"_ShadowMapTexture"};
    FastPropertyName haloFalloff{"_HaloFalloff"}, lightAsQuad{"_LightAsQuad"}, lightPos{"_LightPos"}, lightDir{"_LightDir"};
    FastPropertyName lightColor{"_LightColor"}, lightmapHDR{"kestu_Lightmap_HDR"}, dynamicLightmapHDR{"kestu_DynamicLightmap_HDR"};
    ShaderKeyword fogKeywords[3] = {GetOrCreateShaderKeyword("FOG_LINEAR", kShaderKeywordTypeBuiltinVariantOption),
        GetOrCreateShaderKeyword("FOG_EXP", kShaderKeywordTypeBuiltinVariantOption),
        GetOrCreateShaderKeyword("FOG_EXP2", kShaderKeywordTypeBuiltinVariantOption)};
};

const SettingsNames& Names()
{
    static const SettingsNames names;
    return names;
}

// The built-in vectors the settings write, by their indices in the device's block.
enum BuiltinVectorSlot
{
    kSlotFogStart,
    kSlotFogEnd,
    kSlotFogDensity,
    kSlotFogParams,
    kSlotFogColor,
    kSlotLightModelAmbient,
    kSlotAmbientSky,
    kSlotAmbientEquator,
    kSlotAmbientGround,
    kSlotIndirectSpecColor,
    kSlotShadowColor,
    kSlotCount,
};

int32_t BuiltinVectorIndex(BuiltinVectorSlot slot)
{
    static const auto indices = [] {
        static const char* const kNames[kSlotCount] = {"kestu_FogStart", "kestu_FogEnd", "kestu_FogDensity", "kestu_FogParams", "kestu_FogColor",
            "glstate_lightmodel_ambient", "kestu_AmbientSky", "kestu_AmbientEquator", "kestu_AmbientGround", "kestu_IndirectSpecColor",
            "kestu_ShadowColor"};
        std::array<int32_t, kSlotCount> found;
        for (int i = 0; i < kSlotCount; ++i)
            if (!BuiltinPropertyNameIndex::FindVector(kNames[i], &found[i]))
                found[i] = -1;
        return found;
    }();
    return indices[slot];
}

// Nothing without a device: values reach the device only while it exists.
void SetBuiltinVector(BuiltinVectorSlot slot, const Vector4f& value)
{
    const int32_t index = BuiltinVectorIndex(slot);
    if (!IsGfxDeviceCreated() || index < 0)
        return;
    BuiltinShaderParamValues& builtins = GetGfxDevice()->GetBuiltinParamValues();
    builtins.vectors[index] = value;
    builtins.dirty = 1;
}

void SetBuiltinVector(BuiltinVectorSlot slot, const ColorRGBAf& color)
{
    SetBuiltinVector(slot, Vector4f(color.r, color.g, color.b, color.a));
}

void SetGlobalTexture(ShaderPropertySheet& sheet, FastPropertyName name, const Texture* texture, int32_t dimension)
{
    sheet.SetTextureWithID(name, texture != nullptr ? texture->GetTextureID() : TextureID(0), dimension);
}

// The colour as bytes: each channel clamped to [0, 1] (NaN to 0), times 255, plus 0.5, truncated.
uint8_t UnitToByte(float value)
{
    return uint8_t(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f + 0.5f);
}

// The trilight gradient as a cube of flat 2 x 2 faces (E, E, S, G, E, E), each face quantised to
// 8 bits and projected like a cube map's faces.
void ProjectGradientCube(SphericalHarmonicsL2& probe, const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground)
{
    const ColorRGBAf* faces[6] = {&equator, &equator, &sky, &ground, &equator, &equator};
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBAf& color = *faces[face];
        const uint8_t texel[4] = {UnitToByte(color.a), UnitToByte(color.r), UnitToByte(color.g), UnitToByte(color.b)};
        uint8_t pixels[16];
        for (int i = 0; i < 4; ++i)
            std::memcpy(pixels + i * 4, texel, 4);
        const ImageReference image(2, 2, 8, kTexFormatARGB32, pixels);
        const CubemapFaceBasis& basis = CubemapFaceBases[face];
        ProjectCubemapFaceToSH(probe, image, basis.right, basis.up, -basis.back, false);
    }
}
} // namespace

RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode)
    , m_Fog(false)
    , m_FogMode(kFogExp2)
    , m_FogDensity(0.01f)
    , m_LinearFogStart(0.0f)
    , m_LinearFogEnd(300.0f)
    , m_AmbientIntensity(1.0f)
    , m_AmbientMode(kAmbientSkybox)
    , m_HaloStrength(0.5f)
    , m_FlareStrength(1.0f)
    , m_FlareFadeSpeed(3.0f)
    , m_DefaultReflectionMode(0)
    , m_DefaultReflectionResolution(128)
    , m_ReflectionBounces(1)
    , m_ReflectionIntensity(1.0f)
    , m_UseRadianceAmbientProbe(false)
{
    m_AmbientProbe.SetZero();
    m_AmbientProbeInUse.SetZero();
}

RenderSettings::~RenderSettings() = default;

void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_SkyboxMaterial = PPtr<Material>();
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture = PPtr<Texture2D>();
    m_SpotCookie = PPtr<Texture2D>(GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<Texture2D>(), kSpotCookieName));
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = PPtr<Cubemap>();
    m_GeneratedSkyboxReflection = PPtr<Cubemap>();
    m_Sun = PPtr<Object>();
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    m_UseRadianceAmbientProbe = false;
}

void RenderSettings::CheckConsistency()
{
    m_FogDensity = std::fmin(std::fmax(m_FogDensity, 0.0f), 1.0f);
    m_HaloStrength = std::fmin(std::fmax(m_HaloStrength, 0.0f), 1.0f);

    // The nearest power of two, a tie taking the larger; in unsigned arithmetic, so that a
    // negative stored value cannot overflow (it lands on the lower limit).
    const uint32_t value = uint32_t(m_DefaultReflectionResolution);
    uint32_t upper = value - 1u;
    upper |= upper >> 16;
    upper |= upper >> 8;
    upper |= upper >> 4;
    upper |= upper >> 2;
    upper |= upper >> 1;
    upper += 1u;
    const uint32_t lower = upper / 2u;
    uint32_t nearest = value - lower < upper - value ? lower : upper;
    const uint32_t minimum = uint32_t(GetMinReflectionProbeResolution());
    const uint32_t maximum = uint32_t(GetMaxReflectionProbeResolution());
    if (int32_t(value) <= 0 || nearest < minimum)
        nearest = minimum;
    else if (nearest > maximum)
        nearest = maximum;
    m_DefaultReflectionResolution = int32_t(nearest);

    if (!(m_LinearFogEnd >= m_LinearFogStart + 0.01f))
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = m_ReflectionBounces < 1 ? 1 : (m_ReflectionBounces > 5 ? 5 : m_ReflectionBounces);
}

void RenderSettings::UpgradeIntensitiesToGamma()
{
    if (m_AmbientMode != kAmbientTrilight && IsLinear())
        m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
    m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
}

bool RenderSettings::IsActive() const
{
    return GetManagerPtrFromContext(kRenderSettings) == this;
}

void RenderSettings::PostLoad(int32_t mode)
{
    LevelGameManager::PostLoad(mode);
    if (mode == 0 && IsActive())
        ApplyRenderSettings();
}

void RenderSettings::ApplyRenderSettings()
{
    // The values go into the global pass context, which exists from graphics start-up on.
    ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    if (!IsActive() || sheet == nullptr)
        return;
    {
        const SettingsNames& names = Names();
        SetGlobalTexture(*sheet, names.lightTextureB0, GetBuiltinAttenuationTexture(), kTexDim2D);
        SetGlobalTexture(*sheet, names.lightTexture0, GetBuiltinWhiteTexture(), kTexDim2D);
        SetGlobalTexture(*sheet, names.shadowMapTexture, GetBuiltinWhiteTexture(), kTexDim2D);
        sheet->SetFloat(names.lightAsQuad, 0.0f);
        sheet->SetVector(names.lightPos, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
        sheet->SetVector(names.lightDir, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        sheet->SetVector(names.lightColor, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        sheet->SetVector(names.lightmapHDR, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        sheet->SetVector(names.dynamicLightmapHDR, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
    if (GetSpotCookie() == nullptr)
    {
        Object* cookie = GetBuiltinResourceManager().GetResource(TypeOf<Texture2D>(), kSpotCookieName);
        m_SpotCookie = PPtr<Texture2D>(cookie != nullptr ? cookie->GetInstanceID() : 0);
    }
    UpdateAmbientProbe();
    UpdateFog();
    UpdateHaloTexture();
    UpdateLightHalosAndFlares(0);
    UpdateReflectionProbeDefaults();
    UpdateIndirectSpecularColor();
}

void RenderSettings::UpdateAmbientProbe()
{
    SphericalHarmonicsL2& probe = m_AmbientProbeInUse;
    if (m_AmbientMode == kAmbientSkybox && GetSkyboxMaterial() != nullptr)
    {
        probe.SetZero();
        probe.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientCustom)
    {
        probe = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = GammaToLinearSpace(m_AmbientSkyColor);
    const ColorRGBAf equator = GammaToLinearSpace(m_AmbientEquatorColor);
    const ColorRGBAf ground = GammaToLinearSpace(m_AmbientGroundColor);
    probe.SetZero();
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
    {
        probe.AddAmbient(sky);
        return;
    }
    if (m_UseRadianceAmbientProbe)
    {
        probe.AddAmbient(equator);
        probe.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f),
            ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, sky.a - equator.a));
        probe.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f),
            ColorRGBAf(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, ground.a - equator.a));
        return;
    }
    ProjectGradientCube(probe, sky, equator, ground);
}

void RenderSettings::UpdateFog()
{
    const int32_t mode = m_Fog ? m_FogMode : kFogDisabled;
    float start = kFogFarDisabledStart, end = kFogFarDisabledEnd, density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != kFogDisabled)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        float k = mode == kFogLinear ? end - start : 0.0f;
        k = std::fabs(k) > 0.0001f ? 1.0f / k : 0.0f;
        params.x = density * 1.2011224f;
        params.y = density * 1.442695f;
        if (mode == kFogLinear)
        {
            params.z = -k;
            params.w = end * k;
        }
    }
    SetBuiltinVector(kSlotFogStart, Vector4f(start, start, start, start));
    SetBuiltinVector(kSlotFogEnd, Vector4f(end, end, end, end));
    SetBuiltinVector(kSlotFogDensity, Vector4f(density, density, density, density));
    SetBuiltinVector(kSlotFogParams, params);
    SetBuiltinVector(kSlotFogColor, ToActiveSpace(m_FogColor));

    if (ShaderPassContext* context = GetGlobalShaderPassContext())
    {
        for (int i = 0; i < 3; ++i)
            context->keywords.Set(Names().fogKeywords[i], mode == i + 1);
    }
}

void RenderSettings::UpdateLightHalosAndFlares(int32_t mode)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    for (Light* light : manager->GetLights())
    {
        if (mode == 0 || mode == 1)
            light->UpdateHalo();
        if (mode == 0 || mode == 2)
            light->UpdateFlare();
    }
}

void RenderSettings::UpdateHaloTexture()
{
    ShaderPropertySheet* sheet = GetGlobalShaderPropertySheet();
    if (sheet == nullptr)
        return;
    const Texture2D* halo = ResolveReference<Texture2D>(m_HaloTexture.GetInstanceID());
    SetGlobalTexture(*sheet, Names().haloFalloff, halo != nullptr ? halo : GetBuiltinHaloTexture(), kTexDim2D);
}

void RenderSettings::UpdateReflectionProbeDefaults()
{
    if (!IsActive())
        return;
    if (s_SetDefaultReflection == nullptr)
        return;
    const PPtr<Cubemap>& reflection = m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection : m_CustomReflection;
    s_SetDefaultReflection(reflection.GetInstanceID(), m_ReflectionIntensity);
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    float rgb[3];
    for (int channel = 0; channel < 3; ++channel)
    {
        rgb[channel] = m_AmbientProbe.GetCoefficient(channel, 0) * m_ReflectionIntensity;
        if (GetActiveColorSpace() == kGammaColorSpace)
            rgb[channel] = LinearToGammaSpace(rgb[channel]);
    }
    m_IndirectSpecularColor = ColorRGBAf(rgb[0], rgb[1], rgb[2], m_ReflectionIntensity);
}

void RenderSettings::SetFogEnabled(bool enabled)
{
    m_Fog = enabled;
    UpdateFog();
}

void RenderSettings::SetupAmbient() const
{
    SetBuiltinVector(kSlotLightModelAmbient, GetFixedFunctionAmbient());
    SetBuiltinVector(kSlotAmbientSky, ToActiveSpace(m_AmbientSkyColor));
    SetBuiltinVector(kSlotAmbientEquator, ToActiveSpace(m_AmbientEquatorColor));
    SetBuiltinVector(kSlotAmbientGround, ToActiveSpace(m_AmbientGroundColor));
    SetBuiltinVector(kSlotIndirectSpecColor, m_IndirectSpecularColor);
    SetBuiltinVector(kSlotShadowColor, ToActiveSpace(m_SubtractiveShadowColor));
}

ColorRGBAf RenderSettings::GetFixedFunctionAmbient() const
{
    const ColorRGBAf sky = ToActiveSpace(m_AmbientSkyColor);
    return ColorRGBAf(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f);
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return ResolveReference<Texture2D>(m_SpotCookie.GetInstanceID());
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return ResolveReference<Material>(m_SkyboxMaterial.GetInstanceID());
}

void RenderSettings::OnActiveSceneChanged(Scene*, Scene*)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplyRenderSettings();
}

void RenderSettings::InitializeClass()
{
    // The former names are in the registry's built-in table; a registry built without it gets them here.
    static const char* const kRenames[2][2] = {{"m_Ambient", "m_AmbientLight"}, {"m_AmbientSkyboxAmount", "m_AmbientIntensity"}};
    for (const auto& rename : kRenames)
    {
        const FieldRenameRegistry::OldNames* names = FieldRenameRegistry::Find(&GetFieldRenameRegistry(), "RenderSettings", rename[1]);
        if (!FieldRenameRegistry::Contains(names, rename[0]))
            RegisterFieldRename("RenderSettings", rename[0], rename[1]);
    }
    if (s_InitializeReflectionProbes != nullptr)
        s_InitializeReflectionProbes();
    CreateAsyncReadbackManager();
    GlobalCallbacks::Get().activeSceneChanged.RegisterOnce(&RenderSettings::OnActiveSceneChanged);
}

void RenderSettings::PostInitializeClass()
{
    InitBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&RenderSettings::OnActiveSceneChanged);
    if (s_CleanupReflectionProbes != nullptr)
        s_CleanupReflectionProbes();
    DestroyAsyncReadbackManager();
    ClearBuiltinTextures();
}

Light* RenderSettings::GetSun(uint64_t sceneMask) const
{
    return FindMainDirectionalLight(false, sceneMask);
}

void SetReflectionProbesFunctions(ReflectionProbesLifetimeFunction initialize, ReflectionProbesLifetimeFunction cleanup,
    DefaultReflectionFunction setDefaultReflection)
{
    s_InitializeReflectionProbes = initialize;
    s_CleanupReflectionProbes = cleanup;
    s_SetDefaultReflection = setDefaultReflection;
}

RenderSettings& GetRenderSettings()
{
    return *GetRenderSettingsPtr();
}

RenderSettings* GetRenderSettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(kRenderSettings);
    return manager != nullptr && manager->Is<RenderSettings>() ? static_cast<RenderSettings*>(manager) : nullptr;
}
