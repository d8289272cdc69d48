// The GI runtime manager's albedo and emission: systems re-rendered through the Meta pass within
// the frame's budget, their buffers handed to the kit, and dynamic emission colours.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include <cmath>
#include <cstring>
#include <kits/enlighten/materials.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/TimeBase.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
uint64_t ElapsedMilliseconds(uint64_t startTicks)
{
    return TicksToNanoseconds(systeminfo::GetMonotonicTicks() - startTicks) / 1000000;
}

float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

const Geo::GeoGuid kAllInstances = {~uint64_t(0), ~uint64_t(0)};
} // namespace

RadiosityData* EnlightenRuntimeManager::FindSystemData(const Hash128& systemGuid)
{
    auto found = m_GuidToData.find(systemGuid);
    return m_Registry.FindSystem(found != m_GuidToData.end() ? found->second : Hash128());
}

bool EnlightenRuntimeManager::ProcessAlbedoRenderQueue(int32_t budgetMs, const EnlightenSceneMapping& mapping)
{
    const uint64_t start = systeminfo::GetMonotonicTicks();
    const bool emission = IsRealtimeGIEnabled(GetGISettings());
    for (;;)
    {
        if (m_AlbedoRenderQueue.empty())
            return true;
        const Hash128 guid = m_AlbedoRenderQueue.front();
        if (RenderSystemAlbedoAndEmission(guid, mapping, emission))
            m_AlbedoApplyQueue.push_back(guid);
        m_AlbedoRenderQueue.erase(m_AlbedoRenderQueue.begin());
        if (int64_t(ElapsedMilliseconds(start)) >= budgetMs)
            return false;
    }
}

bool EnlightenRuntimeManager::RenderSystemAlbedoAndEmission(const Hash128& systemGuid, const EnlightenSceneMapping& mapping, bool emission)
{
    RadiosityData* data = FindSystemData(systemGuid);
    if (data == nullptr)
        return false;
    uint8_t* albedoTexels = data->GetAlbedoTextureData();
    uint8_t* emissiveTexels = data->GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* albedoBuffer = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emissiveBuffer = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (albedoTexels == nullptr || emissiveTexels == nullptr || albedoBuffer == nullptr || emissiveBuffer == nullptr || workspace == nullptr ||
        data->materialData == nullptr)
        return false;
    int32_t width = 0, height = 0;
    data->GetTextureSize(width, height);
    const size_t texels = size_t(width) * size_t(height);

    const int32_t systemIndex = mapping.FindSystemIndex(systemGuid);
    const EnlightenRendererInformation* first = mapping.GetSystemFirstRenderer(systemIndex);
    const int32_t count = first != nullptr ? mapping.GetSystemRendererCount(systemIndex) : 0;
    dynamic_array<GIMetaPassEntry> entries(MemLabelIdentifier::TempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        const EnlightenRendererInformation& information = first[i];
        GIMetaPassEntry entry;
        entry.instanceID = information.renderer.GetInstanceID();
        entry.scaleOffset = information.dynamicLightmapSTInSystem;
        entries.push_back(entry);
    }

    uint8_t* albedo = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempAlloc, texels * 4, 16));
    if (albedo == nullptr)
        return false;
    const bool rendered = RenderSystemAlbedo(2 * width, 2 * height, entries.data(), int32_t(entries.size()), albedo, 1, 1, kGIMetaAlbedo, true, data->chartMap);
    if (rendered)
        std::memcpy(albedoTexels, albedo, texels * 4);
    KESTU_FREE(MemLabelIdentifier::TempAlloc, albedo);
    if (!rendered)
        return false;
    if (emission)
    {
        uint16_t* emissive = static_cast<uint16_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempAlloc, texels * 8, 16));
        if (emissive == nullptr)
            return false;
        const bool emitted =
            RenderSystemEmission(2 * width, 2 * height, entries.data(), int32_t(entries.size()), emissive, 1, 1, kGIMetaRealtimeEmission, true, data->chartMap);
        if (emitted)
            std::memcpy(emissiveTexels, emissive, texels * 8);
        KESTU_FREE(MemLabelIdentifier::TempAlloc, emissive);
        if (!emitted)
            return false;
    }
    else
        std::memset(emissiveTexels, 0, texels * 8);
    const Enlighten::InputTextureSamplerParameters albedoTexture = {albedoTexels, width, height, width * 4};
    if (!Enlighten::InitialiseAlbedoBufferFromTexture(workspace, data->materialData, albedoTexture, Enlighten::kInitialiseWholeSystem, albedoBuffer))
        return false;
    const Enlighten::InputTextureSamplerParameters emissiveTexture = {emissiveTexels, width, height, width * 8};
    return Enlighten::InitialiseEmissiveBufferFromTexture(workspace, data->materialData, emissiveTexture, Enlighten::kInitialiseWholeSystem, emissiveBuffer);
}

bool EnlightenRuntimeManager::ApplyAlbedo(const Hash128& systemGuid)
{
    auto found = m_GuidToData.find(systemGuid);
    const Hash128 dataHash = found != m_GuidToData.end() ? found->second : Hash128();
    RadiosityData* data = m_Registry.FindSystem(dataHash);
    if (data == nullptr)
    {
        ErrorStringMsg("Failed to apply albedo. SystemCoreData %s not found.", Hash128ToString(dataHash).c_str());
        return false;
    }
    Enlighten::AlbedoBuffer* albedo = data->albedoBuffer;
    Enlighten::EmissiveBuffer* emissive = data->emissiveBuffer;
    Enlighten::DynamicMaterialWorkspace* workspace = data->dynamicMaterialWorkspace;
    if (albedo == nullptr || emissive == nullptr || workspace == nullptr || data->materialData == nullptr)
    {
        ErrorStringMsg("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.", static_cast<void*>(albedo),
            static_cast<void*>(emissive), static_cast<void*>(workspace), static_cast<void*>(data->materialData));
        return false;
    }
    Enlighten::UpdateAlbedoBuffer(workspace, data->materialData, albedo);
    Enlighten::UpdateEmissiveBuffer(workspace, data->materialData, emissive);
    if (m_UpdateManager == nullptr)
        return false;
    Enlighten::SystemAlbedoData record = {};
    record.m_AlbedoBuffer = albedo;
    record.m_EmissiveBuffer = emissive;
    record.m_Valid = 1;
    EnqueueSystemAlbedoData(m_UpdateManager, ToGeoGuid(systemGuid), &Enlighten::BaseSystem::SetAlbedoData, record);
    return true;
}

void EnlightenRuntimeManager::ProcessAlbedoApplyQueue(int32_t budgetMs)
{
    if (m_AlbedoApplyQueue.empty())
        return;
    const uint64_t start = systeminfo::GetMonotonicTicks();
    while (!m_AlbedoApplyQueue.empty() && int64_t(budgetMs) > int64_t(ElapsedMilliseconds(start)))
    {
        if (ApplyAlbedo(m_AlbedoApplyQueue.front()))
            m_AlbedoApplyQueue.erase(m_AlbedoApplyQueue.begin());
        else
            ErrorString("Failed to issue albedo update.");
    }
    if (m_AlbedoApplyQueue.empty() && m_UpdateManager != nullptr)
        m_UpdateManager->InputChanged();
}

bool EnlightenRuntimeManager::UpdateEmissiveColor(Renderer* renderer, const ColorRGBAf& colour)
{
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* information = mapping.GetRendererInformation(renderer != nullptr ? renderer->GetInstanceID() : 0);
    if (information == nullptr || information->systemId < 0 || size_t(information->systemId) >= mapping.m_Systems.size())
        return false;
    const EnlightenSystemInformation& system = mapping.m_Systems[size_t(information->systemId)];
    if (!SetEmissiveColor(information->instanceHash, m_Registry.FindSystem(system.radiositySystemHash), colour))
        return false;
    m_AlbedoApplyQueue.push_back(system.inputSystemHash);
    return true;
}

bool EnlightenRuntimeManager::SetEmissiveColor(const Hash128& materialGuid, RadiosityData* data, const ColorRGBAf& colour)
{
    if (data == nullptr || data->dynamicMaterialWorkspace == nullptr || data->emissiveTextureData == nullptr || data->emissiveBuffer == nullptr ||
        data->materialData == nullptr || data->systemCore == nullptr)
        return false;
    const float linear[4] = {GammaToLinear(colour.r), GammaToLinear(colour.g), GammaToLinear(colour.b), colour.a};
    const size_t lookupSize = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->materialData);
    void* lookup = lookupSize > 0 ? Geo::Allocate(lookupSize, 16, "MaterialGuidsLookupWorkspace") : nullptr;
    const Geo::GeoGuid material = ToGeoGuid(materialGuid);
    const bool set = Enlighten::InitialiseMaterialEmissiveAsDynamic(data->dynamicMaterialWorkspace, data->materialData, material, kAllInstances,
                         kAllInstances, lookup) &&
                     Enlighten::SetMaterialEmissiveColour(data->dynamicMaterialWorkspace, data->materialData, material, kAllInstances, kAllInstances,
                         linear, lookup);
    Geo::Free(lookup, "MaterialGuidsLookupWorkspace");
    if (!set)
        return false;
    int32_t width = 0, height = 0;
    data->GetTextureSize(width, height);
    const Enlighten::InputTextureSamplerParameters texture = {data->emissiveTextureData, width, height, width * 8};
    return Enlighten::InitialiseEmissiveBufferFromTexture(data->dynamicMaterialWorkspace, data->materialData, texture, Enlighten::kInitialiseWholeSystem,
        data->emissiveBuffer);
}
