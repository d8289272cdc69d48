#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Math/LightAttenuationMath.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/SystemInfo.h"

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_ProcessorCount(static_cast<uint32_t>(systeminfo::GetProcessorCount()))
{
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    Shutdown();
    if (m_FalloffTable != nullptr)
        m_FalloffTable->Release();
}

void EnlightenRuntimeManager::Shutdown()
{
    // The current scene's light probes stop reading the coefficients before they go.
    if (LightProbes* lightProbes = GetActiveLightProbes())
        lightProbes->SetRealtimeCoefficients(nullptr, 0);
    RemoveUnusedKitData();
    SortedGuidSet none;
    SyncSystems(none, EnlightenSceneMapping(), true);
    SyncProbeSets(none, LightProbeIndexMap(), true);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Update();
        m_UpdateManager->Flush();
        m_UpdateManager->ReleaseQueuedObjects();
    }
    m_AlbedoRenderQueue.clear();
    m_AlbedoApplyQueue.clear();
    for (auto& entry : m_Atlases)
        AtlasTextureSet::Release(entry.second);
    m_Atlases.clear();
    m_CurrentLights.Clear();
    m_NewLights.Clear();
    m_EnvironmentHash = Hash128();
    m_Registry.Clear();
    ReleaseKitUpdateManager(*this);
    KESTU_FREE(MemLabelIdentifier::GI, m_EnvironmentBuffer);
    m_EnvironmentBuffer = nullptr;
    m_EnvironmentBufferSize = 0;
}

KestuInputLightFalloffTable* EnlightenRuntimeManager::GetInputLightFalloffTable()
{
    if (m_FalloffTable == nullptr)
    {
        // The kit samples the falloff at these distances over the range; the ends are pinned.
        static const float kDistances[13] = {0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f, 0.2857143f, 0.25f,
            0.21821789f, 0.18898223f, 0.1611646f, 0.13363062f, 0.10482848f, 0.07142857f};
        m_FalloffTable = KESTU_NEW(KestuInputLightFalloffTable, MemLabelIdentifier::GI);
        float* table = m_FalloffTable->GetData();
        table[0] = 0.0f;
        table[1] = 0.0f;
        for (int32_t i = 0; i < 13; ++i)
            table[i + 2] = LightAttenuation(kDistances[i] * kDistances[i]);
        table[15] = 1.0f;
    }
    return m_FalloffTable;
}

void EnlightenRuntimeManager::OnSceneLoaded(int32_t sceneHandle)
{
    if (LightmapSettings* settings = GetLightmapSettingsOrNull())
        UpdateFromSceneMapping(sceneHandle, "", settings->GetEnlightenSceneMapping());
}


void EnlightenRuntimeManager::InvalidateEnvironment()
{
    m_EnvironmentHash = Hash128(~uint64_t(0), ~uint64_t(0));
}

namespace
{
Hash128 ComputeWantedEnvironmentHash()
{
    RenderSettings* renderSettings = GetRenderSettingsPtr();
    if (renderSettings == nullptr || GetLightmapSettingsOrNull() == nullptr || GetGISettings().m_EnvironmentLightingMode != 0)
        return Hash128();
    return ComputeEnvironmentHash(*renderSettings, GetCurrentGIHashInputs());
}
} // namespace

void EnlightenRuntimeManager::UpdateEnvironment()
{
    const Hash128 wanted = ComputeWantedEnvironmentHash();
    if (wanted == m_EnvironmentHash || m_UpdateManager == nullptr)
        return;
    bool sent = false;
    if (wanted != Hash128())
    {
        const int32_t size = m_EnvironmentResolution * m_EnvironmentResolution * 96;
        if (m_EnvironmentBuffer != nullptr && m_EnvironmentBufferSize != size)
        {
            KESTU_FREE(MemLabelIdentifier::GI, m_EnvironmentBuffer);
            m_EnvironmentBuffer = nullptr;
            m_EnvironmentBufferSize = 0;
        }
        if (m_EnvironmentBuffer == nullptr)
        {
            m_EnvironmentBuffer = static_cast<float*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::GI, size, 16));
            m_EnvironmentBufferSize = size;
        }
        if (ProcessSkybox(m_EnvironmentResolution, m_EnvironmentBuffer))
            sent = m_UpdateManager->UpdateEnvironment(m_EnvironmentGuid, m_EnvironmentResolution, m_EnvironmentBuffer);
    }
    // A failed capture clears the kit's environment rather than leaving a stale one.
    if (!sent)
        m_UpdateManager->ClearEnvironment(m_EnvironmentGuid);
    m_UpdateManager->InputChanged();
    m_EnvironmentHash = wanted;
}

bool EnlightenRuntimeManager::SetEnvironmentData(const float* texels, size_t count)
{
    if (count == 0)
    {
        m_EnvironmentHash = Hash128();
        return true;
    }
    const size_t resolution = static_cast<size_t>(m_EnvironmentResolution);
    if (texels == nullptr || count != 24 * resolution * resolution)
        return false;
    if (m_EnvironmentBuffer == nullptr)
    {
        const int32_t size = m_EnvironmentResolution * m_EnvironmentResolution * 96;
        m_EnvironmentBuffer = static_cast<float*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::GI, size, 16));
        if (m_EnvironmentBuffer == nullptr)
            return false;
        m_EnvironmentBufferSize = size;
    }
    std::memcpy(m_EnvironmentBuffer, texels, count * sizeof(float));
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->UpdateEnvironment(m_EnvironmentGuid, m_EnvironmentResolution, m_EnvironmentBuffer);
        m_UpdateManager->InputChanged();
    }
    m_EnvironmentHash = ComputeWantedEnvironmentHash();
    return true;
}

bool EnlightenRuntimeManager::RunAlbedoRenderBudget()
{
    const size_t length = m_AlbedoRenderQueue.size();
    const size_t previous = m_PreviousRenderQueueLength;
    m_PreviousRenderQueueLength = length;
    if (ProcessAlbedoRenderQueue(GetGISettings().m_UpdateBudgetMilliseconds, GetLightmapSettings().GetEnlightenSceneMapping()))
        return true;
    ++m_NotDrainedCount;
    // A shrinking queue holds the rest back; one that does not shrink lets it through every fifth
    // update.
    if (length < previous || m_NotDrainedCount < 5)
        return false;
    m_NotDrainedCount = 0;
    return true;
}

void EnlightenRuntimeManager::Update()
{
    if (GetLightmapSettingsOrNull() == nullptr || !IsRealtimeGIEnabled(GetGISettings()) || IsHeadless() || m_UpdateManager == nullptr)
        return;
    if (NeedsKitUpdateManagerRecreation(*this))
        CreateKitUpdateManager(*this);
    if (m_UpdateManager == nullptr || IsSuspended())
        return;
    if (m_UpdateManager->IsBusy() && !m_SynchronousMode)
        return;
    if (!RunAlbedoRenderBudget())
        return;
    UpdateEnvironment();
    UpdateLights();
    ApplyGISettingsParameters(*this, false);
    ProcessAlbedoApplyQueue(GetGISettings().m_UpdateBudgetMilliseconds);
    if (!m_SynchronousMode)
        m_UpdateManager->Update();
    else
        SolveUntilNoSystemWaits();
    // Removals the kit executed free their systems here, giving their atlas uses back.
    m_UpdateManager->ReleaseQueuedObjects();
    UploadOutputTextures();
}

void EnlightenRuntimeManager::GetGIDataFolder(int32_t sceneHandle, int32_t, basic_string& folder) const
{
    folder = "";
    const Scene* scene = GetRuntimeSceneManager().GetSceneByHandle(sceneHandle);
    if (scene == nullptr)
        return;
    basic_string path = scene->GetPath();
    const BuildSettings* buildSettings = GetBuildSettingsPtr();
    if (scene->GetBuildIndex() >= 0 && buildSettings != nullptr)
        path = buildSettings->GetScenePathName(scene->GetBuildIndex());
    if (!path.empty())
        folder = GetSceneGIDataFolder(path.c_str());
}
