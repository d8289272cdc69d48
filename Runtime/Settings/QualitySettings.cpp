#include "Runtime/Settings/QualitySettings.h"
#include <algorithm>
#include <new>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/PreloadManager/WorldTeardown.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/PlayerPrefs.h"

IMPLEMENT_REGISTER_CLASS(QualitySettings, 47);
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

namespace
{
// The levels' differences from the "Very Low" record, one column per default level.
struct QualityDefaultColumn
{
    const char* name;
    int32_t pixelLightCount;
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowCascades;
    float shadowDistance;
    int32_t shadowmaskMode;
    int32_t blendWeights;
    int32_t textureQuality;
    int32_t anisotropicTextures;
    int32_t antiAliasing;
    int32_t vSyncCount;
    bool softParticles;
    bool highEnd; // soft vegetation, real-time reflection probes, billboards facing the camera
    float lodBias;
    int32_t particleRaycastBudget;
};

constexpr QualityDefaultColumn kQualityDefaultColumns[QualitySettings::kDefaultLevelCount] = {
    {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
    {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
    {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, 0.7f, 64},
    {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
    {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
    {"Ultra", 4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
};
constexpr int32_t kQualityHighLevel = 3;

// The stand-in answered while no manager is loaded: in static storage, made on first use and
// never destroyed (readers may run during late shutdown).
alignas(QualitySettings) unsigned char s_QualityStandInStorage[sizeof(QualitySettings)];
QualitySettings* s_QualityStandIn = nullptr;
QualitySettings::LevelAppliedCallback s_LevelApplied = nullptr;
const QualitySettings::LODGroupManagerHooks* s_LODGroupManagerHooks = nullptr;
const QualitySettings::TextureStreamingHooks* s_TextureStreaming = nullptr;
}

QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QualitySettings(label), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0)
{
}

QualitySettings::~QualitySettings() = default;

QualitySetting QualitySettings::GetDefaultLevel(int32_t index)
{
    const QualityDefaultColumn& column = kQualityDefaultColumns[std::clamp(index, 0, kDefaultLevelCount - 1)];
    QualitySetting level;
    level.name.assign(column.name);
    level.pixelLightCount = column.pixelLightCount;
    level.shadows = column.shadows;
    level.shadowResolution = column.shadowResolution;
    level.shadowCascades = column.shadowCascades;
    level.shadowDistance = column.shadowDistance;
    level.shadowmaskMode = column.shadowmaskMode;
    level.blendWeights = column.blendWeights;
    level.textureQuality = column.textureQuality;
    level.anisotropicTextures = column.anisotropicTextures;
    level.antiAliasing = column.antiAliasing;
    level.vSyncCount = column.vSyncCount;
    level.softParticles = column.softParticles;
    level.softVegetation = column.highEnd;
    level.realtimeReflectionProbes = column.highEnd;
    level.billboardsFaceCameraPosition = column.highEnd;
    level.lodBias = column.lodBias;
    level.particleRaycastBudget = column.particleRaycastBudget;
    return level;
}

void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    m_QualitySettings.clear();
    for (int32_t i = 0; i < kDefaultLevelCount; ++i)
        m_QualitySettings.push_back(GetDefaultLevel(i));
    m_CurrentQuality = kDefaultLevelCount - 1;
}

void QualitySettings::CheckConsistency()
{
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetDefaultLevel(kQualityHighLevel));
    for (QualitySetting& level : m_QualitySettings)
    {
        level.pixelLightCount = std::max(level.pixelLightCount, 0);
        level.shadows = std::clamp(level.shadows, 0, 2);
        level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
        level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
        level.shadowCascades = std::clamp(level.shadowCascades, 1, 4);
        if (level.shadowCascades == 3)
            level.shadowCascades = 2;
        level.shadowDistance = std::max(level.shadowDistance, 0.0f);
        level.shadowNearPlaneOffset = std::max(level.shadowNearPlaneOffset, 0.0f);
        level.blendWeights = std::clamp(level.blendWeights, 1, 4);
        if (level.blendWeights == 3)
            level.blendWeights = 2;
        level.textureQuality = std::clamp(level.textureQuality, 0, 10);
        level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 2);
        if (level.antiAliasing < 2)
            level.antiAliasing = 0;
        else if (level.antiAliasing < 4)
            level.antiAliasing = 2;
        else if (level.antiAliasing < 8)
            level.antiAliasing = 4;
        else
            level.antiAliasing = 8;
        level.vSyncCount = std::clamp(level.vSyncCount, 0, 4);
        // Written so that NaN fails the test and is replaced too.
        if (!(level.lodBias > 0.01f))
            level.lodBias = 0.01f;
        level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
        level.streamingMipmapsRenderersPerFrame = std::max(level.streamingMipmapsRenderersPerFrame, 1);
        level.streamingMipmapsMaxLevelReduction = std::clamp(level.streamingMipmapsMaxLevelReduction, 1, 7);
        level.streamingMipmapsMaxFileIORequests = std::max(level.streamingMipmapsMaxFileIORequests, 1);
    }
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, int32_t(m_QualitySettings.size()) - 1);
}

void QualitySettings::PostLoad(int32_t mode)
{
    GlobalGameManager::PostLoad(mode);
    // The loader does not check loaded objects: the clamps and the non-empty list come first.
    CheckConsistency();
    const int32_t preferred = PlayerPrefs::GetInt(basic_string(kQualityPreferenceKey), m_CurrentQuality);
    m_CurrentQuality = std::clamp(preferred, 0, int32_t(m_QualitySettings.size()) - 1);
    ApplySettings();
}

const QualitySetting& QualitySettings::GetCurrent() const
{
    if (m_CurrentQuality >= 0 && size_t(m_CurrentQuality) < m_QualitySettings.size())
        return m_QualitySettings[size_t(m_CurrentQuality)];
    static const QualitySetting s_HighLevel = GetDefaultLevel(kQualityHighLevel);
    return s_HighLevel;
}

QualitySetting& QualitySettings::GetCurrent()
{
    if (m_CurrentQuality < 0 || size_t(m_CurrentQuality) >= m_QualitySettings.size())
        CheckConsistency();
    return m_QualitySettings[size_t(m_CurrentQuality)];
}

void QualitySettings::SetShadowDistance(float distance)
{
    GetCurrent().shadowDistance = std::max(distance, 0.0f);
}

void QualitySettings::SetVSyncCount(int32_t count)
{
    if (GetCurrent().vSyncCount == count)
        return;
    GetCurrent().vSyncCount = count;
    CheckConsistency();
    RefreshScreenSettings();
}

void QualitySettings::RefreshScreenSettings()
{
    // No VR module exists in this build to tell of the change.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->ApplyRequestedResolution();
}

void QualitySettings::SetLevelAppliedCallback(LevelAppliedCallback callback)
{
    s_LevelApplied = callback;
}

void QualitySettings::SetLODGroupManagerHooks(const LODGroupManagerHooks* hooks)
{
    s_LODGroupManagerHooks = hooks;
}

void QualitySettings::SetTextureStreamingHooks(const TextureStreamingHooks* hooks)
{
    s_TextureStreaming = hooks;
}

void QualitySettings::ApplySettings()
{
    const QualitySetting& level = GetCurrent();
    if (s_LevelApplied != nullptr)
        s_LevelApplied(level);
    int32_t maximumLODLevel = level.maximumLODLevel;
    if (IsWorldPlaying() && m_StrippedMaximumLODLevel > maximumLODLevel)
        maximumLODLevel = m_StrippedMaximumLODLevel;
    if (s_LODGroupManagerHooks != nullptr)
    {
        s_LODGroupManagerHooks->setLODBias(level.lodBias);
        s_LODGroupManagerHooks->setMaximumLODLevel(maximumLODLevel);
    }
    if (s_TextureStreaming != nullptr)
    {
        s_TextureStreaming->setActive(level.streamingMipmapsActive);
        s_TextureStreaming->setMemoryBudget(level.streamingMipmapsMemoryBudget);
        if (s_TextureStreaming->getRenderersPerFrame() != level.streamingMipmapsRenderersPerFrame)
            s_TextureStreaming->setRenderersPerFrame(level.streamingMipmapsRenderersPerFrame);
    }
}

QualitySettings* GetQualitySettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(kQualitySettings);
    return manager != nullptr && manager->Is<QualitySettings>() ? static_cast<QualitySettings*>(manager) : nullptr;
}

QualitySettings& GetQualitySettings()
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        return *settings;
    if (s_QualityStandIn == nullptr)
    {
        // Never registered as an object: no instance ID, no slot, not destroyed with the objects.
        s_QualityStandIn = new (s_QualityStandInStorage) QualitySettings(MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
        s_QualityStandIn->CheckConsistency();
    }
    return *s_QualityStandIn;
}

void ApplyQualitySettingsAfterSceneLoad()
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->ApplySettings();
}

namespace
{
void InstallAfterSceneLoadQualityStep(void*)
{
    SetAfterSceneLoadQualityStep(&ApplyQualitySettingsAfterSceneLoad);
}

void RemoveAfterSceneLoadQualityStep(void*)
{
    SetAfterSceneLoadQualityStep(nullptr);
}

InitCleanupCallback s_AfterSceneLoadQualityStepNode(&InstallAfterSceneLoadQualityStep, &RemoveAfterSceneLoadQualityStep, 0);

bool CurrentAsyncUploadSettings(int32_t& timeSliceMs, AsyncUploadBufferSettings& settings)
{
    const QualitySetting& level = GetQualitySettings().GetCurrent();
    // With no time a frame nothing is ever uploaded, and a load waiting for its uploads never
    // ends: such a level uploads for the least slice instead.
    timeSliceMs = level.asyncUploadTimeSlice;
    if (timeSliceMs < 1)
    {
        LogMessageOnce(FormatString("Quality level '%s' gives asynchronous uploads a time slice of %d ms; they take 1 ms a frame so that loads can finish.", level.name.c_str(), int(timeSliceMs)), kLogModeWarning, 0);
        timeSliceMs = 1;
    }
    settings.bufferSizeMB = std::max(level.asyncUploadBufferSize, 0);
    settings.persistentBuffer = level.asyncUploadPersistentBuffer ? 1 : 0;
    return true;
}

void InstallAsyncUploadSettingsSource(void*)
{
    SetAsyncUploadSettingsSource(&CurrentAsyncUploadSettings);
}

void RemoveAsyncUploadSettingsSource(void*)
{
    SetAsyncUploadSettingsSource(nullptr);
}

InitCleanupCallback s_AsyncUploadSettingsNode(&InstallAsyncUploadSettingsSource, &RemoveAsyncUploadSettingsSource, 0);
}
