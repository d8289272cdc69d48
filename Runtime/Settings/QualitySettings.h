// The quality settings (global manager of table slot 11): a list of named quality levels and the
// index of the current one. Read once from the global managers file; the player preference
// "KestuGraphicsQuality" may pick another level at load. Cameras, shadows, the display surfaces
// and scripts read the current level's fields.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"

// One quality level. A new record holds the "Very Low" level.
struct QualitySetting
{
    basic_string name = basic_string("Very Low");
    int32_t pixelLightCount = 0;
    int32_t shadows = 0; // 0 off, 1 hard only, 2 hard and soft
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    int32_t shadowmaskMode = 0;
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0; // multisample count 0, 2, 4 or 8
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    bool streamingMipmapsActive = false;
    bool streamingMipmapsAddAllCameras = true;
    float streamingMipmapsMemoryBudget = 512.0f;
    int32_t streamingMipmapsRenderersPerFrame = 512;
    int32_t streamingMipmapsMaxLevelReduction = 2;
    int32_t streamingMipmapsMaxFileIORequests = 1024;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 16;
    bool asyncUploadPersistentBuffer = true;
    float resolutionScalingFixedDPIFactor = 1.0f;

    static const char* GetTypeString() { return "QualitySetting"; }
    // Version 2; version 1 stored the bool "syncToVBL" in place of vSyncCount.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class QualitySettings : public GlobalGameManager
{
    REGISTER_CLASS(QualitySettings, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kDefaultLevelCount = 6;
    static constexpr const char* kQualityPreferenceKey = "KestuGraphicsQuality";

    // An empty list: reading or Reset gives the levels.
    QualitySettings(MemLabelId label, ObjectCreationMode mode);
    ~QualitySettings() override;

    // Checks the loaded values, takes the current level from the player preference (default:
    // the stored index), clamped to the list, and applies it.
    void PostLoad(int32_t mode) override;
    // Clamps every level's values into their ranges; an empty list gets the default "High".
    void CheckConsistency() override;
    // The six default levels, "Ultra" current.
    void Reset() override;

    // Serialized version 5.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The current level. A list that is still empty (a manager never read, never checked)
    // answers a default "High" level of its own.
    const QualitySetting& GetCurrent() const;
    QualitySetting& GetCurrent();
    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    const dynamic_array<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    dynamic_array<QualitySetting>& GetLevels() { return m_QualitySettings; }
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    // Negative values store 0.
    void SetShadowDistance(float distance);
    // A changed value is stored, checked and the screen settings refreshed; an equal one does
    // nothing.
    void SetVSyncCount(int32_t count);
    // The screen manager applies the requested resolution again.
    void RefreshScreenSettings();
    // Applies the current level, in this order: the textures' anisotropic filtering mode and
    // master mip limit (reloading what it changes); the LOD group manager's bias and maximum LOD
    // level (raised to m_StrippedMaximumLODLevel while the world plays); texture streaming's
    // active flag, budget and, when it differs, renderers per frame. Runs at PostLoad and after
    // every scene load.
    void ApplySettings();

    // The services an applied level drives sit above the settings and install their entry
    // points (null: no such service).
    // The textures take the level's anisotropic mode and texture quality.
    typedef void (*LevelAppliedCallback)(const QualitySetting& level);
    static void SetLevelAppliedCallback(LevelAppliedCallback callback);
    struct LODGroupManagerHooks
    {
        void (*setLODBias)(float bias);
        void (*setMaximumLODLevel)(int32_t level);
    };
    static void SetLODGroupManagerHooks(const LODGroupManagerHooks* hooks);
    struct TextureStreamingHooks
    {
        void (*setActive)(bool active);
        void (*setMemoryBudget)(float megabytes);
        int32_t (*getRenderersPerFrame)();
        void (*setRenderersPerFrame)(int32_t count);
    };
    static void SetTextureStreamingHooks(const TextureStreamingHooks* hooks);

    // Default level index (0 "Very Low" .. 5 "Ultra").
    static QualitySetting GetDefaultLevel(int32_t index);

private:
    // Reading of data older than version 5.
    template<class TransferFunction>
    void TransferOlderVersions(TransferFunction& transfer);

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;
};

// The quality settings. Without a loaded manager: a process-wide stand-in holding the default
// "High" level, so that code running before (or without) content reads sane values.
QualitySettings& GetQualitySettings();
// The loaded quality settings, or null.
QualitySettings* GetQualitySettingsPtr();
// Applies the current quality level again when the quality settings exist: the last step of
// the maintenance after a scene load (installed there at start-up).
void ApplyQualitySettingsAfterSceneLoad();

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(name);
    transfer.Align();
    TRANSFER(pixelLightCount);
    TRANSFER(shadows);
    TRANSFER(shadowResolution);
    TRANSFER(shadowProjection);
    TRANSFER(shadowCascades);
    TRANSFER(shadowDistance);
    TRANSFER(shadowNearPlaneOffset);
    TRANSFER(shadowCascade2Split);
    TRANSFER(shadowCascade4Split);
    TRANSFER(shadowmaskMode);
    TRANSFER(blendWeights);
    TRANSFER(textureQuality);
    TRANSFER(anisotropicTextures);
    TRANSFER(antiAliasing);
    TRANSFER(softParticles);
    transfer.Transfer(softVegetation, "softVegetation", MetaHiddenField);
    TRANSFER(realtimeReflectionProbes);
    TRANSFER(billboardsFaceCameraPosition);
    transfer.Align();
    TRANSFER(vSyncCount);
    TRANSFER(lodBias);
    TRANSFER(maximumLODLevel);
    TRANSFER(streamingMipmapsActive);
    TRANSFER(streamingMipmapsAddAllCameras);
    transfer.Align();
    TRANSFER(streamingMipmapsMemoryBudget);
    TRANSFER(streamingMipmapsRenderersPerFrame);
    TRANSFER(streamingMipmapsMaxLevelReduction);
    TRANSFER(streamingMipmapsMaxFileIORequests);
    TRANSFER(particleRaycastBudget);
    TRANSFER(asyncUploadTimeSlice);
    TRANSFER(asyncUploadBufferSize);
    TRANSFER(asyncUploadPersistentBuffer);
    transfer.Align();
    TRANSFER(resolutionScalingFixedDPIFactor);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    TRANSFER(m_CurrentQuality);
    TRANSFER(m_QualitySettings);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        TransferOlderVersions(transfer);
    TRANSFER(m_StrippedMaximumLODLevel);
}

template<class TransferFunction>
void QualitySettings::TransferOlderVersions(TransferFunction& transfer)
{
    if (transfer.IsVersionSmallerOrEqual(4))
    {
        int32_t standaloneQuality = 3;
        int32_t mobileQuality = 2;
        transfer.Transfer(standaloneQuality, "m_DefaultStandaloneQuality");
        transfer.Transfer(mobileQuality, "m_DefaultMobileQuality");
        transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
        m_CurrentQuality = mobileQuality;
        if (m_QualitySettings.size() == size_t(kDefaultLevelCount))
        {
            for (int32_t i = 0; i < kDefaultLevelCount; ++i)
                m_QualitySettings[size_t(i)].name = GetDefaultLevel(i).name;
        }
    }
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        static const char* const kOldLevelNames[kDefaultLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        dynamic_array<QualitySetting> levels(m_QualitySettings.get_label());
        for (int32_t i = 0; i < kDefaultLevelCount; ++i)
        {
            levels.push_back(GetDefaultLevel(i));
            transfer.Transfer(levels.back(), kOldLevelNames[i]);
            if (transfer.IsVersionSmallerOrEqual(2))
                levels.back().shadowProjection = 0;
        }
        m_QualitySettings.swap(levels);
    }
}
