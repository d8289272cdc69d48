// The GI runtime manager's systems and probe sets: loading their data for a scene, keeping the
// kit's set equal to what the scene mapping wants, the atlas textures the kit writes into, their
// upload, and their publication to the lightmap settings.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/KestuGPUTexture.h"
#include "Runtime/GI/Enlighten/KestuGPUTextureUpdater.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const EnlightenSceneMapping& EmptyMapping()
{
    static const EnlightenSceneMapping empty;
    return empty;
}

template<class Map, class Key>
typename Map::mapped_type FindOr(const Map& map, const Key& key, typename Map::mapped_type fallback)
{
    auto found = map.find(key);
    return found != map.end() ? found->second : fallback;
}
} // namespace

bool EnlightenRuntimeManager::QueueRendererAlbedoUpdate(int32_t rendererInstanceID)
{
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    if (settings == nullptr || settings->GetEnlightenSceneMapping().GetRendererInformation(rendererInstanceID) == nullptr)
        return false;
    m_AlbedoRenderQueue.push_back(settings->GetEnlightenSceneMapping().GetRendererInputSystemHash(rendererInstanceID));
    return true;
}

void EnlightenRuntimeManager::QueueAllAlbedoUpdates()
{
    for (const auto& entry : m_Systems)
        m_AlbedoRenderQueue.push_back(entry.first);
}

int32_t EnlightenRuntimeManager::LoadGIData(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping)
{
    const uint32_t request = static_cast<uint32_t>(sceneHandle);
    SortedGuidSet systems(MemLabelIdentifier::TempAlloc);
    for (const EnlightenSystemInformation& system : mapping.m_Systems)
        systems.Add(system.radiositySystemHash);
    for (const Hash128& key : systems.GetSortedKeys())
    {
        RadiosityData data;
        if (LoadRadiosityData(folder, key, data))
            m_Registry.AddPendingSystem(request, data);
    }
    for (const Hash128& key : mapping.m_Probesets)
    {
        ProbeSetData data;
        if (LoadProbeSetData(folder, key, data))
            m_Registry.AddPendingProbeSet(request, data);
    }
    ClearSuspended();
    return 1;
}

void EnlightenRuntimeManager::UpdateFromSceneMapping(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping)
{
    UpdateFromSceneMapping(sceneHandle, folder, mapping, GetActiveLightProbes());
}

void EnlightenRuntimeManager::UpdateFromSceneMapping(int32_t sceneHandle, const char*, const EnlightenSceneMapping& mapping, LightProbes* lightProbes)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    SortedGuidSet wantedSystems(MemLabelIdentifier::TempAlloc);
    for (const EnlightenSystemInformation& system : mapping.m_Systems)
        wantedSystems.Add(system.radiositySystemHash);
    SortedGuidSet wantedProbeSets(MemLabelIdentifier::TempAlloc);
    for (const Hash128& probeSet : mapping.m_Probesets)
        wantedProbeSets.Add(probeSet);
    m_Registry.CommitPending(static_cast<uint32_t>(sceneHandle));

    LightProbeIndexMap indexMap;
    ReconcileLightProbes(lightProbes, indexMap);
    // The kit's threads exist once a scene brings GI content.
    if (m_UpdateManager == nullptr && (!wantedSystems.empty() || !wantedProbeSets.empty() || !m_SystemSet.empty() || !m_ProbeSetSet.empty()))
        CreateKitUpdateManager(*this);
    SyncSystems(wantedSystems, mapping, true);
    SyncProbeSets(wantedProbeSets, indexMap, true);
    m_Registry.RemoveSystemsNotIn(wantedSystems);
    m_Registry.RemoveProbeSetsNotIn(wantedProbeSets);
    SyncSystems(m_Registry.GetLiveSystems(), mapping, true);
    SyncProbeSets(m_Registry.GetLiveProbeSets(), indexMap, true);
    // The probes take the array only when it has a record for each of them.
    if (lightProbes != nullptr)
        lightProbes->SetRealtimeCoefficients(reinterpret_cast<const SphericalHarmonicsL2*>(m_ProbeCoefficients.data()), m_ProbeCoefficients.size());
    PublishRealtimeLightmaps();
}

void EnlightenRuntimeManager::ReconcileLightProbes(LightProbes* lightProbes, LightProbeIndexMap& indexMap)
{
    // The light probes' data names the probe sets they hold and where each starts.
    indexMap.clear();
    if (lightProbes != nullptr && lightProbes->GetData() != nullptr)
        LightProbes::GetProbeSetIndexMap(*lightProbes->GetData(), indexMap);
    const int32_t probeCount = lightProbes != nullptr ? lightProbes->GetProbeCount() : 0;
    SortedGuidSet lightProbeSets(MemLabelIdentifier::TempAlloc);
    for (const auto& entry : indexMap)
        lightProbeSets.Add(entry.first);
    dynamic_array<SortedGuidMap::Entry> removed(MemLabelIdentifier::TempAlloc);
    dynamic_array<Hash128> added(MemLabelIdentifier::TempAlloc);
    DiffSets(m_ProbeSetSet, lightProbeSets, removed, added);
    bool resize = false;
    if (!removed.empty())
    {
        SortedGuidSet none(MemLabelIdentifier::TempAlloc);
        SyncProbeSets(none, indexMap, false);
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
        resize = true;
    }
    else if (!added.empty())
        resize = m_ProbeCoefficients.empty() || m_ProbeSetSet.empty();
    else
        resize = lightProbeSets.empty();
    if (resize)
    {
        // The probes point into the array until it is handed to them again.
        if (lightProbes != nullptr)
            lightProbes->SetRealtimeCoefficients(nullptr, 0);
        m_ProbeCoefficients.resize_uninitialized(static_cast<size_t>(probeCount));
        if (probeCount > 0)
            std::memset(m_ProbeCoefficients.data(), 0, m_ProbeCoefficients.size() * sizeof(LightProbeCoefficients));
    }
}

void EnlightenRuntimeManager::SyncSystems(SortedGuidSet& wanted, const EnlightenSceneMapping& mapping, bool unload)
{
    dynamic_array<SortedGuidMap::Entry> removed(MemLabelIdentifier::TempAlloc);
    dynamic_array<Hash128> added(MemLabelIdentifier::TempAlloc);
    if (DiffSets(m_SystemSet, wanted, removed, added) == 0)
        return;
    for (const SortedGuidMap::Entry& entry : removed)
        RemoveSystem(entry);
    for (const Hash128& key : added)
        AddSystem(key, mapping);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->RefreshAll(-1);
    if (!unload)
        return;
    for (const SortedGuidMap::Entry& entry : removed)
    {
        // The kit's worker reads the data until the removal ran.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
        m_Registry.RemoveSystem(entry.key);
    }
}

void EnlightenRuntimeManager::RemoveSystem(const SortedGuidMap::Entry& entry)
{
    const Hash128 guid = entry.value;
    AtlasedSystem* system = FindOr(m_Systems, guid, nullptr);
    if (m_UpdateManager != nullptr)
    {
        Enlighten::SolutionSpace* space = system != nullptr ? system->GetSolutionSpace(0) : nullptr;
        if (space != nullptr)
            m_UpdateManager->ReleaseSolutionSpaces(&space, 1);
        m_UpdateManager->RemoveSystem(ToGeoGuid(guid), 0);
    }
    m_GuidToData.erase(guid);
    m_Systems.erase(guid);
    m_SystemSet.Remove(entry.key);
    m_AlbedoApplyQueue.erase(std::remove(m_AlbedoApplyQueue.begin(), m_AlbedoApplyQueue.end(), guid), m_AlbedoApplyQueue.end());
}

bool EnlightenRuntimeManager::AddSystem(const Hash128& dataHash, const EnlightenSceneMapping& mapping)
{
    const basic_string name = Hash128ToString(dataHash);
    RadiosityData* data = m_Registry.FindSystem(dataHash);
    if (data == nullptr || data->systemCore == nullptr)
    {
        ErrorStringMsg("Error adding Enlighten system data: %s. RadiosityData is missing.", name.c_str());
        return false;
    }
    if (m_UpdateManager == nullptr)
        return false;
    Hash128 guid;
    std::memcpy(guid.hashData.u8, &data->systemCore->header.systemGuid, sizeof(guid.hashData.u8));
    const Geo::GeoGuid kitGuid = ToGeoGuid(guid);

    Enlighten::CpuSystem* allocated = m_UpdateManager->AllocateSystem(data->inputWorkspace, data->visibilityData, 1);
    if (allocated == nullptr)
    {
        ErrorStringMsg("Error adding Enlighten system %s: Failed to allocate system.", name.c_str());
        return false;
    }
    if (!m_UpdateManager->AddSystem(allocated))
    {
        // Not in the manager: it is ours to free. A system the kit holds under that GUID is left
        // alone.
        allocated->DestroySelf();
        ErrorStringMsg("Error adding Enlighten system %s: Failed to add system to manager.", name.c_str());
        return false;
    }
    AtlasedSystem* system = static_cast<AtlasedSystem*>(allocated);

    Enlighten::IGpuTexture* textures[4] = {};
    bool incomplete = false;
    for (int32_t output = 0; output < 2; ++output)
    {
        const int32_t rowPitch = GetAtlasRowPitch(guid, output, mapping);
        uint8_t* address = GetSystemOutputPointer(guid, *system, output, mapping);
        if (address == nullptr)
        {
            incomplete = true;
            continue;
        }
        KestuGPUTextureUpdater* updater = KestuGPUTextureUpdater::Create(
            KestuGPUTextureUpdater::FormatCodeForOutput(output, GetGIOutputTextureFormat(0)), rowPitch, address);
        textures[output] = KestuGPUTexture::CreateGPUTexture(updater);
        incomplete = incomplete || textures[output] == nullptr;
    }
    Enlighten::SolutionSpace* space = nullptr;
    if (incomplete)
        ErrorStringMsg("Error adding Enlighten system %s: Failed to get the system texture pointer.", name.c_str());
    else
    {
        const int32_t outputFormat = GetGIOutputTextureFormat(0) == kTexFormatRGB9E5Float ? Enlighten::kIrradianceOutputRGB9E5 : Enlighten::kIrradianceOutputRGBM;
        space = Enlighten::BaseUpdateManager::AllocateSystemSolutionSpace(data->systemCore, textures, outputFormat);
        if (space == nullptr)
            ErrorStringMsg("Error adding Enlighten system %s: Failed to allocate system solution space.", name.c_str());
    }
    if (space == nullptr)
    {
        // Nothing took the wrappers, and a system the manager does not track must not stay in
        // the kit: it gives its atlas uses back when the kit frees it.
        for (Enlighten::IGpuTexture* texture : textures)
            if (texture != nullptr)
                texture->DestroySelf();
        m_UpdateManager->RemoveSystem(kitGuid, 0);
        return false;
    }
    system->SetSolutionSpaces(&space, 1);
    system->m_GPUTextures[0] = static_cast<KestuGPUTexture*>(textures[0]);
    system->m_GPUTextures[1] = static_cast<KestuGPUTexture*>(textures[1]);
    EnqueueSystemGuidParameter(m_UpdateManager, kitGuid, &Enlighten::BaseSystem::SetEnvironmentGuid, m_EnvironmentGuid);

    m_SystemSet.Add(dataHash, guid);
    m_Systems[guid] = system;
    m_GuidToData[guid] = dataHash;
    m_AlbedoRenderQueue.push_back(guid);
    return true;
}

int32_t EnlightenRuntimeManager::GetAtlasRowPitch(const Hash128& systemGuid, int32_t output, const EnlightenSceneMapping& mapping) const
{
    const EnlightenSystemAtlasInformation* atlas = mapping.FindSystemAtlas(systemGuid);
    if (atlas == nullptr)
        return 0;
    return GetRowBytesFromWidthAndFormat(atlas->atlasSize, GetGIOutputTextureFormat(output == 1 ? 1 : 0));
}

uint8_t* EnlightenRuntimeManager::GetSystemOutputPointer(const Hash128& systemGuid, AtlasedSystem& system, int32_t output, const EnlightenSceneMapping& mapping)
{
    const EnlightenSystemInformation* information = mapping.FindSystem(systemGuid);
    const EnlightenSystemAtlasInformation* atlas = mapping.GetSystemAtlas(information);
    const RadiosityData* data = m_Registry.FindSystem(FindOr(m_GuidToData, systemGuid, Hash128()));
    if (data == nullptr)
        data = m_Registry.FindSystem(information != nullptr ? information->radiositySystemHash : Hash128());
    int32_t width = 0, height = 0;
    if (data != nullptr)
        data->GetTextureSize(width, height);
    // The kit writes the system's whole rectangle from the returned address: it must lie inside.
    if (information == nullptr || atlas == nullptr || information->atlasOffsetX < 0 || information->atlasOffsetY < 0 ||
        int64_t(information->atlasOffsetX) + width > atlas->atlasSize || int64_t(information->atlasOffsetY) + height > atlas->atlasSize)
    {
        system.m_Atlas = nullptr;
        return nullptr;
    }
    AtlasTextureSet*& set = m_Atlases[atlas->atlasHash];
    if (set == nullptr)
        set = AtlasTextureSet::Create();
    else
        set->userCount.fetch_add(1);

    const int32_t index = output == 1 ? 1 : 0;
    if (set->GetTexture(index) == nullptr)
    {
        Texture2D* texture = BuildSystemTexture(atlas->atlasSize, atlas->atlasSize, index == 0 ? kGITextureTypeIrradiance : kGITextureTypeDirectionality, std::nullopt);
        set->textures[index] = texture != nullptr ? texture->GetInstanceID() : 0;
        set->dirty[index].store(1);
        set->filled[index].store(0);
    }
    if (index == 1)
    {
        Texture2D* systemTexture = set->GetTexture(2);
        if (systemTexture == nullptr)
        {
            systemTexture = BuildSystemTexture(atlas->atlasSize, atlas->atlasSize, kGITextureTypeDirectionality, std::nullopt);
            set->textures[2] = systemTexture != nullptr ? systemTexture->GetInstanceID() : 0;
        }
        ImageReference destination;
        const Geo::GeoRGBXTexture* rgb = data != nullptr ? data->rgbTexture : nullptr;
        if (systemTexture != nullptr && rgb != nullptr && rgb->Texels() != nullptr && systemTexture->GetWriteImageReference(destination, 0, 0) &&
            information->atlasOffsetX + rgb->Width() <= atlas->atlasSize && information->atlasOffsetY + rgb->Height() <= atlas->atlasSize)
        {
            const TextureFormat format = systemTexture->GetTextureFormat();
            const ImageReference source(rgb->Width(), rgb->Height(), GetRowBytesFromWidthAndFormat(rgb->Width(), format), format,
                const_cast<uint8_t*>(rgb->Texels()));
            BlitImageAt(destination, information->atlasOffsetX, information->atlasOffsetY, source);
        }
        set->dirty[2].store(1);
        set->filled[2].store(1);
    }
    system.m_Atlas = set;

    Texture2D* texture = set->GetTexture(index);
    if (texture == nullptr)
        return nullptr;
    texture->UnshareTextureData();
    SharedTextureData* image = texture->GetImageData();
    uint8_t* base = image != nullptr ? image->GetImageData(0, 0) : nullptr;
    if (base == nullptr)
        return nullptr;
    return KestuGPUTextureUpdater::TexelAddress(base, atlas->atlasSize, texture->GetTextureFormat(), information->atlasOffsetX, information->atlasOffsetY);
}

void EnlightenRuntimeManager::SyncProbeSets(SortedGuidSet& wanted, const LightProbeIndexMap& indexMap, bool unload)
{
    dynamic_array<SortedGuidMap::Entry> removed(MemLabelIdentifier::TempAlloc);
    dynamic_array<Hash128> added(MemLabelIdentifier::TempAlloc);
    if (DiffSets(m_ProbeSetSet, wanted, removed, added) == 0)
        return;
    for (const SortedGuidMap::Entry& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveProbeSet(ToGeoGuid(entry.value), 0);
        m_GuidToData.erase(entry.value);
        m_ProbeSets.erase(entry.value);
        m_ProbeSetSet.Remove(entry.key);
    }
    for (const Hash128& key : added)
    {
        ProbeSetData* data = m_Registry.FindProbeSet(key);
        if (data != nullptr && data->probeSet != nullptr)
        {
            if (AddProbeSet(key, *data, indexMap))
                m_ProbeSetSet.Add(key, key);
        }
        else
            ErrorStringMsg("Error adding Enlighten probeset %s: Data not available.", Hash128ToString(key).c_str());
    }
    if (m_UpdateManager != nullptr)
        m_UpdateManager->RefreshAll(-1);
    if (!unload)
        return;
    for (const SortedGuidMap::Entry& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
        m_Registry.RemoveProbeSet(entry.key);
    }
}

bool EnlightenRuntimeManager::AddProbeSet(const Hash128& dataHash, ProbeSetData& data, const LightProbeIndexMap& indexMap)
{
    const int32_t first = LightProbes::GetFirstProbeIndex(indexMap, dataHash);
    if (indexMap.find(dataHash) == indexMap.end() || m_UpdateManager == nullptr || data.probeSet == nullptr)
        return false;
    Hash128 guid;
    std::memcpy(guid.hashData.u8, &data.probeSet->header.probeSetGuid, sizeof(guid.hashData.u8));
    const uint32_t count = data.probeSet->header.probeCount;
    const basic_string name = Hash128ToString(dataHash);
    // The kit writes count records from the first probe's: they must be the light probes' own.
    Enlighten::BaseProbeSet* probeSet = nullptr;
    if (first >= 0 && uint64_t(first) + count <= m_ProbeCoefficients.size() && data.positions != nullptr)
        probeSet = m_UpdateManager->AllocateProbeSet(data.probeSet, 0, reinterpret_cast<const float*>(data.positions->positions.data()),
            uint32_t(data.positions->positions.size()), Enlighten::kProbeOutputFloat27,
            reinterpret_cast<float*>(m_ProbeCoefficients.data()) + size_t(first) * 27, size_t(count) * sizeof(LightProbeCoefficients));
    if (probeSet == nullptr)
    {
        ErrorStringMsg("Error adding Enlighten probe set: Failed to allocate probe set %s.", name.c_str());
        return false;
    }
    if (!m_UpdateManager->AddProbeSet(probeSet))
    {
        probeSet->DestroySelf();
        ErrorStringMsg("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", name.c_str());
        return false;
    }
    EnqueueProbeSetGuidParameter(m_UpdateManager, ToGeoGuid(guid), &Enlighten::BaseProbeSet::SetEnvironmentGuid, m_EnvironmentGuid);
    ProbeSetEntry& entry = m_ProbeSets[guid];
    entry.probeSet = probeSet;
    m_GuidToData[guid] = dataHash;
    return true;
}

void EnlightenRuntimeManager::PublishRealtimeLightmaps()
{
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    dynamic_array<LightmapTextureTriple> triples(MemLabelIdentifier::TempAlloc);
    triples.resize_uninitialized(mapping.m_SystemAtlases.size());
    for (size_t i = 0; i < mapping.m_SystemAtlases.size(); ++i)
    {
        Texture2D* textures[3] = {};
        const int32_t first = mapping.m_SystemAtlases[i].firstSystemId;
        if (first >= 0 && size_t(first) < mapping.m_Systems.size())
        {
            const EnlightenSystemInformation& system = mapping.m_Systems[size_t(first)];
            for (int32_t t = 0; t < 3; ++t)
                textures[t] = GetSystemOutputTexture(system.radiositySystemHash, t);
            if (textures[0] == nullptr)
                WarningStringMsg("GI output for inputsystem: %s (%s) is missing.", Hash128ToString(system.inputSystemHash).c_str(),
                    Hash128ToString(system.radiositySystemHash).c_str());
        }
        triples[i] = {GetTextureIDOrBlack(textures[0]), GetTextureIDOrBlack(textures[1]), GetTextureIDOrBlack(textures[2])};
    }
    settings->SetRealtimeLightmapTextures(triples.data(), int32_t(triples.size()));
}

Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& dataHash, int32_t output)
{
    const Hash128* guid = m_SystemSet.Find(dataHash);
    AtlasedSystem* system = guid != nullptr ? FindOr(m_Systems, *guid, nullptr) : nullptr;
    return system != nullptr && system->m_Atlas != nullptr ? system->m_Atlas->GetTexture(output) : nullptr;
}

bool EnlightenRuntimeManager::IsSystemInKit(const Hash128& dataHash) const
{
    const Hash128* guid = m_SystemSet.Find(dataHash);
    return guid != nullptr && m_UpdateManager != nullptr && m_UpdateManager->FindSystem(ToGeoGuid(*guid)) != nullptr;
}

bool EnlightenRuntimeManager::IsProbeSetInKit(const Hash128& dataHash) const
{
    const Hash128* guid = m_ProbeSetSet.Find(dataHash);
    return guid != nullptr && m_UpdateManager != nullptr && m_UpdateManager->FindProbeSet(ToGeoGuid(*guid)) != nullptr;
}

void EnlightenRuntimeManager::RemoveUnusedKitData()
{
    m_Registry.RemoveUnusedSystems(*this);
    m_Registry.RemoveUnusedProbeSets(*this);
}

void EnlightenRuntimeManager::RemoveKitContents()
{
    // A first kit update manager gets its systems from the scene reconciliation that made it.
    m_ReAddAfterRecreation = m_UpdateManager != nullptr;
    SortedGuidSet none(MemLabelIdentifier::TempAlloc);
    SyncSystems(none, EmptyMapping(), false);
    SyncProbeSets(none, LightProbeIndexMap(), false);
}

void EnlightenRuntimeManager::AddKitContents()
{
    if (!m_ReAddAfterRecreation)
        return;
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    const EnlightenSceneMapping& mapping = settings != nullptr ? settings->GetEnlightenSceneMapping() : EmptyMapping();
    LightProbes* lightProbes = GetActiveLightProbes();
    LightProbeIndexMap indexMap;
    if (lightProbes != nullptr && lightProbes->GetData() != nullptr)
        LightProbes::GetProbeSetIndexMap(*lightProbes->GetData(), indexMap);
    SyncSystems(m_Registry.GetLiveSystems(), mapping, true);
    SyncProbeSets(m_Registry.GetLiveProbeSets(), indexMap, true);
}

bool EnlightenRuntimeManager::IsConverged() const
{
    for (const auto& entry : m_Systems)
    {
        const AtlasedSystem* system = entry.second;
        const Enlighten::SolutionSpace* space = system->GetSolutionSpace(0);
        if (space != nullptr && (m_UpdateManager == nullptr || !m_UpdateManager->IsConverged(space)))
            return false;
        const AtlasTextureSet* set = system->m_Atlas;
        if (set == nullptr)
            continue;
        for (int32_t t = 0; t < AtlasTextureSet::kTextureCount; ++t)
        {
            if (t == 1 && m_LightmapsModeAtCreation == 0)
                continue;
            if (set->GetTexture(t) != nullptr && (set->dirty[t].load() != 0 || set->filled[t].load() == 0))
                return false;
        }
    }
    return true;
}

void EnlightenRuntimeManager::SolveUntilNoSystemWaits()
{
    for (const auto& entry : m_Systems)
        entry.second->SetPendingUpdateCount(1);
    auto anyWaits = [this] {
        for (const auto& entry : m_Systems)
            if (entry.second->GetSolutionSpace(0) != nullptr && entry.second->GetPendingUpdateCount() > 0)
                return true;
        return false;
    };
    // The kit lowers every solved system's count: a system with a solution space waits one solve.
    do
    {
        m_UpdateManager->Update();
        m_UpdateManager->Flush();
    } while (!m_Systems.empty() && anyWaits());
}

void EnlightenRuntimeManager::UploadOutputTextures()
{
    bool outputsChanged = false;
    for (auto& entry : m_Atlases)
    {
        AtlasTextureSet& set = *entry.second;
        for (int32_t t = 0; t < AtlasTextureSet::kTextureCount; ++t)
        {
            if (set.dirty[t].exchange(0) == 0)
                continue;
            if (Texture2D* texture = set.GetTexture(t))
                texture->Apply(false, false);
            outputsChanged = true;
        }
    }
    bool probesChanged = false;
    for (auto& entry : m_ProbeSets)
    {
        const int32_t version = entry.second.probeSet != nullptr ? entry.second.probeSet->GetOutputVersion() : 0;
        if (version != entry.second.outputVersion)
        {
            entry.second.outputVersion = version;
            probesChanged = true;
        }
    }
    dynamic_array<Hash128> unused(MemLabelIdentifier::TempAlloc);
    for (const auto& entry : m_Atlases)
        if (entry.second->userCount.load() == 0 && entry.second->pendingCount == 0)
            unused.push_back(entry.first);
    for (const Hash128& atlas : unused)
    {
        if (AtlasTextureSet::Release(m_Atlases[atlas]))
            m_Atlases.erase(atlas);
    }
    // No GI output listener is installed in this engine; the probe volumes re-read the probes.
    (void)outputsChanged;
    if (probesChanged)
        GetLightProbesChangedCallbacks().Invoke();
}
