#include "Runtime/GI/Enlighten/HLRTManager.h"
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/KestuGPUTexture.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"

namespace
{
constexpr int32_t kAppliedMode = 2;
constexpr float kAppliedFifthValue = 0.2f;
constexpr uint8_t kUnappliedFlag = 1u << 6;
} // namespace

AtlasedSystem::~AtlasedSystem()
{
    if (m_Atlas != nullptr)
        m_Atlas->userCount.fetch_sub(2);
}

void AtlasedSystem::OnOutputWritten()
{
    Enlighten::SolutionSpace* space = GetSolvedSolutionSpace();
    if (space == nullptr || !space->HasNewOutput())
        return;
    space->AcknowledgeOutput();
    if (m_Atlas == nullptr)
        return;
    for (int32_t output = 0; output < 2; ++output)
    {
        m_Atlas->dirty[output].store(1);
        m_Atlas->filled[output].store(space->IsOutputValid(output == 1) ? 1 : 0);
    }
}

void AtlasedSystem::DestroySelf()
{
    this->~AtlasedSystem();
    Geo::Free(this, "AtlasedSystem this");
}

void HLRTManager::DestroySelf()
{
    this->~HLRTManager();
    Geo::Free(this, "HLRTManager this");
}

void HLRTManager::Update()
{
    Enlighten::MultithreadCpuUpdateManager::Update();
}

Enlighten::CpuSystem* HLRTManager::CreateCpuSystem()
{
    void* memory = Geo::Allocate(sizeof(AtlasedSystem), alignof(AtlasedSystem), "AtlasedSystem");
    return memory != nullptr ? new (memory) AtlasedSystem() : nullptr;
}

Enlighten::UpdateManagerProperties MakeKitUpdateManagerProperties(TextureFormat irradianceFormat, int32_t lightmapsMode, Enlighten::IThreadGroup* threadGroup)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_Reserved = 0;
    properties.m_IrradianceOutputFormat = irradianceFormat == kTexFormatRGB9E5Float ? Enlighten::kIrradianceOutputRGB9E5 : Enlighten::kIrradianceOutputRGBM;
    properties.m_CubemapOutputFormat = 0;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = lightmapsMode == 1 ? Enlighten::kSolveDirectional : Enlighten::kSolveIrradiance;
    properties.m_Reserved24 = 4;
    properties.m_Reserved28 = 0;
    properties.m_StatsProfile = nullptr;
    properties.m_ThreadGroup = threadGroup;
    properties.m_Limiter = nullptr;
    properties.m_ThreadCreationCommand = nullptr;
    properties.m_WorkerThreadAffinity = -1;
    properties.m_InputLightingPrecisionHint = 0;
    properties.m_UseEntireProbeSetSolver = 0;
    properties.m_UseProbeSetLod = 0;
    return properties;
}

int32_t ComputeGIWorkerThreadCount(const EnlightenRuntimeManager& manager)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const int32_t usage = settings != nullptr ? settings->GetTierSettings(GetGraphicsCaps().activeTier).realtimeGICPUUsage : 0;
    return HLRTThreadGroup::ComputeThreadCount(static_cast<int32_t>(manager.m_ProcessorCount), usage);
}

int32_t GetCurrentLightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettingsOrNull();
    return settings != nullptr ? settings->GetLightmapsMode() : 0;
}

void ReleaseKitUpdateManager(EnlightenRuntimeManager& manager)
{
    if (manager.m_UpdateManager == nullptr)
        return;
    manager.m_UpdateManager->Flush();
    manager.m_UpdateManager->ReleaseQueuedObjects();
    manager.m_UpdateManager->DestroySelf();
    manager.m_UpdateManager = nullptr;
}

void CreateKitUpdateManager(EnlightenRuntimeManager& manager)
{
    manager.RemoveKitContents();
    ReleaseKitUpdateManager(manager);
    manager.m_CurrentLights.Clear();
    manager.m_NewLights.Clear();
    manager.m_EnvironmentHash = Hash128();

    const TextureFormat irradianceFormat = GetGIOutputTextureFormat(0);
    manager.m_IrradianceFormatAtCreation = irradianceFormat;
    manager.m_LightmapsModeAtCreation = GetCurrentLightmapsMode();
    manager.m_WorkerThreadCount = ComputeGIWorkerThreadCount(manager);
    HLRTThreadGroup* group = KESTU_NEW(HLRTThreadGroup, MemLabelIdentifier::GI, manager.m_WorkerThreadCount);
    const Enlighten::UpdateManagerProperties properties = MakeKitUpdateManagerProperties(irradianceFormat, manager.m_LightmapsModeAtCreation, group);

    void* memory = Geo::Allocate(sizeof(HLRTManager), alignof(HLRTManager), "HLRTManager (properties)");
    if (memory == nullptr)
    {
        ErrorString("The GI kit's update manager could not be allocated.");
        group->DestroySelf();
        return;
    }
    manager.m_UpdateManager = new (memory) HLRTManager(properties);

    ApplyGISettingsParameters(manager, true);
    manager.AddKitContents();
}

bool NeedsKitUpdateManagerRecreation(const EnlightenRuntimeManager& manager)
{
    return ComputeGIWorkerThreadCount(manager) != manager.m_WorkerThreadCount || GetGIOutputTextureFormat(0) != manager.m_IrradianceFormatAtCreation ||
           GetCurrentLightmapsMode() != manager.m_LightmapsModeAtCreation;
}

bool ApplyGISettingsParameters(EnlightenRuntimeManager& manager, bool force)
{
    float bounceScale = 1.0f, indirectOutputScale = 1.0f, kitParameter = 1.0f;
    if (GetLightmapSettingsOrNull() != nullptr)
    {
        const GISettings& settings = GetGISettings();
        bounceScale = settings.m_BounceScale;
        indirectOutputScale = settings.m_IndirectOutputScale;
        kitParameter = settings.m_KitParameter;
    }
    Enlighten::IndirectLightingParameters& parameters = manager.m_IndirectLightingParameters;
    const bool unchanged = parameters.m_BounceScale == bounceScale && parameters.m_IndirectOutputScale == indirectOutputScale &&
                           parameters.m_KitParameter == kitParameter && (parameters.m_Flags & kUnappliedFlag) == 0 && parameters.m_Mode == kAppliedMode;
    if (!force && unchanged)
        return false;
    parameters.m_Reserved16 = kAppliedFifthValue;
    parameters.m_Flags = static_cast<uint8_t>(parameters.m_Flags & ~kUnappliedFlag);
    parameters.m_BounceScale = bounceScale;
    parameters.m_IndirectOutputScale = indirectOutputScale;
    parameters.m_KitParameter = kitParameter;
    parameters.m_Mode = kAppliedMode;
    if (manager.m_UpdateManager != nullptr)
    {
        manager.m_UpdateManager->SetParameters(parameters);
        manager.m_UpdateManager->RefreshAll(-1);
    }
    return true;
}
