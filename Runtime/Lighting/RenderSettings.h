// The per-scene settings of fog, ambient light, skybox, halos and flares, the default spot cookie,
// the default reflection and the sun (manager slot 21). Only the active scene's object is
// active: it pushes its values into the global pass context, the device's built-in vectors and
// the fog keywords when it loads and when its scene becomes active. Its class start-up owns the
// lighting managers' lives and the built-in textures.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/Material.h"

class Light;
class Scene;

enum FogMode : int32_t
{
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

enum AmbientMode : int32_t
{
    kAmbientSkybox = 0,
    kAmbientTrilight = 1,
    kAmbientFlat = 3,
    kAmbientCustom = 4,
};

class RenderSettings : public LevelGameManager
{
    REGISTER_CLASS(RenderSettings, LevelGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    RenderSettings(MemLabelId label, ObjectCreationMode mode);
    ~RenderSettings() override;

    // Every serialized field to its default; the spot cookie is the built-in "Soft.psd"'s
    // instance ID when the resources list it (nothing is loaded).
    void Reset() override;
    // Clamps densities, strengths, bounces and the reflection resolution; linear fog ends at
    // least 0.01 after it starts.
    void CheckConsistency() override;
    // Mode 0 applies the settings when this is the manager in slot 21.
    void PostLoad(int32_t mode) override;
    // The scene's sun: the light m_Sun names, else the light manager's brightest directional
    // light among those of the scenes in the mask, enabled or not; null when there is none. No
    // light class is registered here, so m_Sun never names one.
    Light* GetSun(uint64_t sceneMask) const;

    // Serialized version 9.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Pushes the settings into global shader state; nothing unless this is the slot-21 object.
    void ApplyRenderSettings();
    // The render loops' per-camera ambient vectors.
    void SetupAmbient() const;
    void UpdateAmbientProbe();
    void UpdateFog();
    void UpdateHaloTexture();
    // Every listed light refreshes its halo and flare (mode 0), only its halo (1) or only its
    // flare (2).
    void UpdateLightHalosAndFlares(int32_t mode);
    void UpdateReflectionProbeDefaults();
    void UpdateIndirectSpecularColor();
    void SetFogEnabled(bool enabled);

    // The sky colour (linearised in a linear project), all four components halved.
    ColorRGBAf GetFixedFunctionAmbient() const;
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const SphericalHarmonicsL2& GetAmbientProbeInUse() const { return m_AmbientProbeInUse; }
    // Null when the reference resolves to no Texture2D.
    Texture2D* GetSpotCookie() const;
    Material* GetSkyboxMaterial() const;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    bool m_Fog;
    ColorRGBAf m_FogColor;
    int32_t m_FogMode;
    float m_FogDensity;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    PPtr<Material> m_SkyboxMaterial;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    float m_ReflectionIntensity;
    PPtr<Cubemap> m_CustomReflection;
    SphericalHarmonicsL2 m_AmbientProbe;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    // A light component; no class of it is registered here, so it resolves to nothing.
    PPtr<Object> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;
    bool m_UseRadianceAmbientProbe;

private:
    bool IsActive() const;
    // Data older than version 6 stored the intensities in linear terms.
    void UpgradeIntensitiesToGamma();
    static void OnActiveSceneChanged(Scene* previous, Scene* next);

    SphericalHarmonicsL2 m_AmbientProbeInUse;
};

// The manager in slot 21; the caller knows it exists.
RenderSettings& GetRenderSettings();
// The same, or null.
RenderSettings* GetRenderSettingsPtr();

// The limits of a probe's (and the default reflection's) cube resolution.
constexpr int32_t GetMinReflectionProbeResolution()
{
    return 16;
}
constexpr int32_t GetMaxReflectionProbeResolution()
{
    return 2048;
}

// The reflection probes' manager lives with the cameras that render the probes. It installs how
// the render settings' class start-up makes it and their clean-up frees it, and how they hand it
// the scene's default reflection (a texture's instance ID, 0 for none, and the intensity; nothing
// while no manager exists). None installed: the render settings call none of them.
typedef void (*ReflectionProbesLifetimeFunction)();
typedef void (*DefaultReflectionFunction)(int32_t textureInstanceID, float intensity);
void SetReflectionProbesFunctions(ReflectionProbesLifetimeFunction initialize, ReflectionProbesLifetimeFunction cleanup,
    DefaultReflectionFunction setDefaultReflection);

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(9);
    TRANSFER(m_Fog);
    transfer.Align();
    TRANSFER(m_FogColor);
    TRANSFER(m_FogMode);
    TRANSFER(m_FogDensity);
    TRANSFER(m_LinearFogStart);
    TRANSFER(m_LinearFogEnd);
    TRANSFER(m_AmbientSkyColor);
    TRANSFER(m_AmbientEquatorColor);
    TRANSFER(m_AmbientGroundColor);
    TRANSFER(m_AmbientIntensity);
    TRANSFER(m_AmbientMode);
    transfer.Align();
    TRANSFER(m_SubtractiveShadowColor);
    TRANSFER(m_SkyboxMaterial);
    TRANSFER(m_HaloStrength);
    TRANSFER(m_FlareStrength);
    TRANSFER(m_FlareFadeSpeed);
    TRANSFER(m_HaloTexture);
    TRANSFER(m_SpotCookie);
    TRANSFER(m_DefaultReflectionMode);
    TRANSFER(m_DefaultReflectionResolution);
    TRANSFER(m_ReflectionBounces);
    TRANSFER(m_ReflectionIntensity);
    TRANSFER(m_CustomReflection);
    TRANSFER(m_AmbientProbe);
    TRANSFER(m_GeneratedSkyboxReflection);
    transfer.TransferWithTypeString(m_Sun, "m_Sun", "PPtr<Light>");
    TRANSFER(m_IndirectSpecularColor);
    TRANSFER(m_UseRadianceAmbientProbe);

    // Older data; only the tolerant reader knows stored versions.
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
            m_AmbientEquatorColor = m_AmbientGroundColor = m_AmbientSkyColor;
            m_AmbientMode = kAmbientFlat;
        }
        if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsVersionSmallerOrEqual(5))
            UpgradeIntensitiesToGamma();
        if (transfer.IsVersionSmallerOrEqual(6))
        {
            for (ColorRGBAf* color : {&m_AmbientSkyColor, &m_AmbientEquatorColor, &m_AmbientGroundColor})
            {
                color->r *= m_AmbientIntensity;
                color->g *= m_AmbientIntensity;
                color->b *= m_AmbientIntensity;
                color->a *= m_AmbientIntensity;
            }
        }
        if (transfer.IsVersionSmallerOrEqual(7))
            transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
        if (transfer.IsVersionSmallerOrEqual(8))
            m_UseRadianceAmbientProbe = false;
    }
}
