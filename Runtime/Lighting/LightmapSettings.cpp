#include "Runtime/Lighting/LightmapSettings.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(LightmapSettings, 157);
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
constexpr int32_t kBakeTypeRealtime = 4;

// Zero-filled triples (label NewDelete); null for none.
LightmapTextureTriple* AllocateTriples(int32_t count)
{
    if (count <= 0)
        return nullptr;
    auto* triples = static_cast<LightmapTextureTriple*>(KESTU_MALLOC(MemLabelIdentifier::NewDelete, sizeof(LightmapTextureTriple) * size_t(count)));
    std::memset(triples, 0, sizeof(LightmapTextureTriple) * size_t(count));
    return triples;
}

LightmapTextureTriple* CopyTriples(const LightmapTextureTriple* source, int32_t count)
{
    LightmapTextureTriple* triples = AllocateTriples(count);
    if (triples != nullptr)
        std::memcpy(triples, source, sizeof(LightmapTextureTriple) * size_t(count));
    return triples;
}

LightmapSettingsSharedData* CreateSharedData()
{
    void* memory = KESTU_MALLOC(MemLabelIdentifier::Default, sizeof(LightmapSettingsSharedData));
    auto* data = new (memory) LightmapSettingsSharedData();
    data->memLabel = MemLabelIdentifier::Default;
    data->refCount.store(1, std::memory_order_relaxed);
    data->m_LightmapsMode = 1;
    data->hasShadowMask = false;
    data->lightmapTextures = nullptr;
    data->lightmapTextureCount = 0;
    data->realtimeTextures = nullptr;
    data->realtimeTextureCount = 0;
    data->giSettings = GISettings();
    return data;
}

LightmapSettingsSharedData* CopySharedData(const LightmapSettingsSharedData& source)
{
    LightmapSettingsSharedData* copy = CreateSharedData();
    copy->m_LightmapsMode = source.m_LightmapsMode;
    copy->hasShadowMask = source.hasShadowMask;
    copy->lightmapTextures = CopyTriples(source.lightmapTextures, source.lightmapTextureCount);
    copy->lightmapTextureCount = source.lightmapTextureCount;
    copy->realtimeTextures = CopyTriples(source.realtimeTextures, source.realtimeTextureCount);
    copy->realtimeTextureCount = source.realtimeTextureCount;
    copy->giSettings = source.giSettings;
    return copy;
}

TextureID ResolveTextureIDOrBlack(const PPtr<Texture2D>& reference, bool* resolved = nullptr)
{
    const Texture2D* texture = ResolveReference<Texture2D>(reference.GetInstanceID());
    if (resolved != nullptr)
        *resolved = texture != nullptr;
    return GetTextureIDOrBlack(texture);
}
} // namespace

void LightmapSettingsSharedData::Release() const
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId label = memLabel;
    if (lightmapTextures != nullptr)
        KESTU_FREE(MemLabelIdentifier::NewDelete, lightmapTextures);
    if (realtimeTextures != nullptr)
        KESTU_FREE(MemLabelIdentifier::NewDelete, realtimeTextures);
    LightmapSettingsSharedData* self = const_cast<LightmapSettingsSharedData*>(this);
    self->~LightmapSettingsSharedData();
    KESTU_FREE(label, self);
}

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(MemLabelIdentifier::DynamicArray)
    , m_Systems(MemLabelIdentifier::DynamicArray)
    , m_Probesets(MemLabelIdentifier::DynamicArray)
    , m_SceneRanges(MemLabelIdentifier::DynamicArray)
    , m_SystemAtlases(MemLabelIdentifier::DynamicArray)
    , m_TerrainChunks(MemLabelIdentifier::DynamicArray)
    , m_RendererIndex(MemLabelIdentifier::DynamicArray)
{
}

void EnlightenSceneMapping::RebuildRendererIndex()
{
    m_RendererIndex.clear();
    m_RendererIndex.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererIndex.push_back(RendererIndexEntry{m_Renderers[i].renderer.GetInstanceID(), int32_t(i)});
    // Stable, so that of equal IDs the first renderer stays first and is the one kept.
    std::stable_sort(m_RendererIndex.begin(), m_RendererIndex.end(),
        [](const RendererIndexEntry& a, const RendererIndexEntry& b) { return a.instanceID < b.instanceID; });
    auto end = std::unique(m_RendererIndex.begin(), m_RendererIndex.end(),
        [](const RendererIndexEntry& a, const RendererIndexEntry& b) { return a.instanceID == b.instanceID; });
    m_RendererIndex.resize_uninitialized(size_t(end - m_RendererIndex.begin()));
}

bool EnlightenSceneMapping::IsValid() const
{
    const uint64_t rendererCount = m_Renderers.size();
    const int64_t systemCount = int64_t(m_Systems.size());
    const int64_t atlasCount = int64_t(m_SystemAtlases.size());
    for (const EnlightenRendererInformation& renderer : m_Renderers)
        if (renderer.systemId < 0 || renderer.systemId >= systemCount)
            return false;
    for (const EnlightenSystemInformation& system : m_Systems)
        if (uint64_t(system.rendererIndex) + uint64_t(system.rendererSize) > rendererCount || system.atlasIndex < 0 || system.atlasIndex >= atlasCount)
            return false;
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        if (atlas.firstSystemId < 0 || atlas.firstSystemId >= systemCount)
            return false;
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
        if (terrain.firstSystemId < 0 || terrain.numChunksInX < 0 || terrain.numChunksInY < 0 ||
            int64_t(terrain.firstSystemId) + int64_t(terrain.numChunksInX) * int64_t(terrain.numChunksInY) > systemCount)
            return false;
    return true;
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererIndex.clear();
}

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode)
    , m_SharedData(CreateSharedData())
    , m_Lightmaps(MemLabelIdentifier::DynamicArray)
    , m_LightmapSceneRanges(MemLabelIdentifier::DynamicArray)
    , m_UseShadowmask(true)
{
}

LightmapSettings::~LightmapSettings()
{
    m_SharedData->Release();
}

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_UseShadowmask = true;
    MakeSharedDataUnique();
    m_SharedData->giSettings = GISettings();
}

void LightmapSettings::PostLoad(int32_t mode)
{
    LevelGameManager::PostLoad(mode);
    RebuildLightmapTextures();
}

const LightmapSettingsSharedData& LightmapSettings::GetOrCreateGISettings()
{
    if (m_SharedData == nullptr)
        m_SharedData = CreateSharedData();
    return *m_SharedData;
}

const LightmapSettingsSharedData* LightmapSettings::AcquireGISettings()
{
    const LightmapSettingsSharedData& data = GetOrCreateGISettings();
    data.refCount.fetch_add(1, std::memory_order_relaxed);
    return &data;
}

void LightmapSettings::MakeSharedDataUnique()
{
    GetOrCreateGISettings();
    if (m_SharedData->refCount.load(std::memory_order_acquire) == 1)
        return;
    LightmapSettingsSharedData* copy = CopySharedData(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

GISettings& LightmapSettings::GetWritableGISettings()
{
    MakeSharedDataUnique();
    return m_SharedData->giSettings;
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return;
    MakeSharedDataUnique();
    m_SharedData->m_LightmapsMode = mode;
}

void LightmapSettings::RebuildLightmapTextures()
{
    MakeSharedDataUnique();
    LightmapSettingsSharedData& data = *m_SharedData;
    if (data.lightmapTextures != nullptr)
        KESTU_FREE(MemLabelIdentifier::NewDelete, data.lightmapTextures);
    const int32_t count = int32_t(m_Lightmaps.size());
    data.lightmapTextures = AllocateTriples(count);
    data.lightmapTextureCount = count;
    bool hasShadowMask = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const LightmapData& entry = m_Lightmaps[i];
        bool shadowMaskResolved = false;
        data.lightmapTextures[i].lightmap = ResolveTextureIDOrBlack(entry.m_Lightmap);
        data.lightmapTextures[i].directional = ResolveTextureIDOrBlack(entry.m_DirLightmap);
        data.lightmapTextures[i].shadowMask = ResolveTextureIDOrBlack(entry.m_ShadowMask, &shadowMaskResolved);
        hasShadowMask = hasShadowMask || shadowMaskResolved;
    }
    data.hasShadowMask = hasShadowMask;
}

void LightmapSettings::SetRealtimeLightmapTextures(const LightmapTextureTriple* triples, int32_t count)
{
    MakeSharedDataUnique();
    LightmapSettingsSharedData& data = *m_SharedData;
    if (data.realtimeTextures != nullptr)
        KESTU_FREE(MemLabelIdentifier::NewDelete, data.realtimeTextures);
    data.realtimeTextures = triples != nullptr ? CopyTriples(triples, count) : nullptr;
    data.realtimeTextureCount = data.realtimeTextures != nullptr ? count : 0;
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildLightmapTextures();
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture2D* lightmap = m_Lightmaps.empty() ? nullptr : ResolveReference<Texture2D>(m_Lightmaps[0].m_Lightmap.GetInstanceID());
    if (lightmap == nullptr)
        return ComputeLightmapDecodeValues(0, 0);
    const int32_t colorSpace = GetActiveColorSpace() == kLinearColorSpace ? lightmap->GetStoredColorSpace() : 0;
    return ComputeLightmapDecodeValues(lightmap->GetLightmapFormat(), colorSpace);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    const float multiplier = IsIrradianceFormatRGB9e5() ? 1.0f : 5.0f;
    const float exponent = GetActiveColorSpace() == kGammaColorSpace ? 0.4545454f : 1.0f;
    return Vector4f(multiplier, exponent, 0.0f, 0.0f);
}

void LightmapSettings::ValidateAfterRead()
{
    if (int32_t(m_Lightmaps.size()) > kMaxLightmaps)
    {
        ErrorStringMsg("Scene lighting data holds %d lightmaps; only the first %d can be addressed.", int32_t(m_Lightmaps.size()), kMaxLightmaps);
        m_Lightmaps.resize_uninitialized(size_t(kMaxLightmaps));
    }
    if (!m_EnlightenSceneMapping.IsValid())
    {
        ErrorStringMsg("The real-time GI scene mapping of '%s' refers outside its data; the scene has no real-time GI.", GetName());
        m_EnlightenSceneMapping.Clear();
    }
    m_EnlightenSceneMapping.RebuildRendererIndex();
}

LightmapSettings& GetLightmapSettings()
{
    return *GetLightmapSettingsOrNull();
}

LightmapSettings* GetLightmapSettingsOrNull()
{
    Object* manager = GetManagerPtrFromContext(kLightmapSettings);
    return manager != nullptr && manager->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(manager) : nullptr;
}

GISettings& GetGISettings()
{
    return GetLightmapSettings().GetWritableGISettings();
}

bool IsRealtimeGIEnabled(const GISettings& settings)
{
    uint8_t supported = 0;
    ScriptingExceptionPtr exception = nullptr;
    InvokeIsLightmapBakeTypeSupported(kBakeTypeRealtime, &supported, &exception);
    // Baked environment lighting beside baked lightmaps leaves real-time GI nothing to do.
    return exception == nullptr && supported != 0 && settings.m_EnableRealtimeLightmaps &&
           (settings.m_EnvironmentLightingMode == 0 || !settings.m_EnableBakedLightmaps);
}

TextureID GetTextureIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
}

namespace
{
TextureFormat s_GIOutputFormats[2] = {kTexFormatRGB9E5Float, kTexFormatRGBA32};
} // namespace

bool IsIrradianceFormatRGB9e5()
{
    return s_GIOutputFormats[0] == kTexFormatRGB9E5Float;
}

TextureFormat GetGIOutputTextureFormat(int32_t output)
{
    return output == 0 || output == 1 ? s_GIOutputFormats[output] : kTexFormatNone;
}

void SetGIOutputTextureFormat(int32_t output, TextureFormat format)
{
    if (output == 0 || output == 1)
        s_GIOutputFormats[output] = format;
}

namespace
{
bool InRange(int64_t index, size_t count)
{
    return index >= 0 && uint64_t(index) < count;
}

// The renderer the system lists first, or null.
const EnlightenRendererInformation* FirstRendererOf(const EnlightenSceneMapping& mapping, int64_t systemIndex)
{
    if (!InRange(systemIndex, mapping.m_Systems.size()))
        return nullptr;
    const uint32_t rendererIndex = mapping.m_Systems[size_t(systemIndex)].rendererIndex;
    return rendererIndex < mapping.m_Renderers.size() ? &mapping.m_Renderers[rendererIndex] : nullptr;
}

bool FirstRendererIs(const EnlightenSceneMapping& mapping, int64_t systemIndex, int32_t instanceID)
{
    const EnlightenRendererInformation* first = FirstRendererOf(mapping, systemIndex);
    return first != nullptr && first->renderer.GetInstanceID() == instanceID;
}

// [first, first + count) inside [0, size).
template<class T>
void EraseClamped(dynamic_array<T>& array, int64_t first, int64_t count)
{
    const int64_t size = int64_t(array.size());
    first = std::clamp<int64_t>(first, 0, size);
    const int64_t last = std::clamp<int64_t>(first + std::max<int64_t>(count, 0), first, size);
    array.erase(array.begin() + first, array.begin() + last);
}

template<class T>
void AppendAll(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    to.insert(to.end(), from.data(), from.data() + from.size());
}
} // namespace

const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int32_t instanceID) const
{
    auto it = std::lower_bound(m_RendererIndex.begin(), m_RendererIndex.end(), instanceID,
        [](const RendererIndexEntry& entry, int32_t id) { return entry.instanceID < id; });
    if (it == m_RendererIndex.end() || it->instanceID != instanceID || !InRange(it->index, m_Renderers.size()))
        return nullptr;
    return &m_Renderers[size_t(it->index)];
}

Hash128 EnlightenSceneMapping::GetRendererInputSystemHash(int32_t instanceID) const
{
    const EnlightenRendererInformation* renderer = GetRendererInformation(instanceID);
    if (renderer == nullptr || !InRange(renderer->systemId, m_Systems.size()))
        return Hash128();
    return m_Systems[size_t(renderer->systemId)].inputSystemHash;
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemFirstRenderer(int32_t systemIndex) const
{
    return FirstRendererOf(*this, systemIndex);
}

int32_t EnlightenSceneMapping::GetSystemRendererCount(int32_t systemIndex) const
{
    return InRange(systemIndex, m_Systems.size()) ? int32_t(m_Systems[size_t(systemIndex)].rendererSize) : 0;
}

int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int32_t(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int32_t index = FindSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[size_t(index)] : nullptr;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || !InRange(system->atlasIndex, m_SystemAtlases.size()))
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const
{
    hashes.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        hashes[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbeSetHashes(dynamic_array<Hash128>& hashes) const
{
    hashes = m_Probesets;
}

bool EnlightenSceneMapping::FindTerrainChunksByInputSystemHash(const Hash128& inputSystemHash, int32_t* chunksX, int32_t* chunksY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (!InRange(chunks.firstSystemId, m_Systems.size()) || !(m_Systems[size_t(chunks.firstSystemId)].inputSystemHash == inputSystemHash))
            continue;
        if (chunksX != nullptr)
            *chunksX = chunks.numChunksInX;
        if (chunksY != nullptr)
            *chunksY = chunks.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::FindTerrainChunksByRenderer(int32_t instanceID, int32_t* firstSystem, int32_t* chunksX, int32_t* chunksY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (!FirstRendererIs(*this, chunks.firstSystemId, instanceID))
            continue;
        if (firstSystem != nullptr)
            *firstSystem = chunks.firstSystemId;
        if (chunksX != nullptr)
            *chunksX = chunks.numChunksInX;
        if (chunksY != nullptr)
            *chunksY = chunks.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkLightmapST(int32_t instanceID, const Hash128& inputSystemHash, Vector4f& st) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const int64_t x = chunks.numChunksInX, y = chunks.numChunksInY;
        if (x <= 0 || y <= 0 || !FirstRendererIs(*this, chunks.firstSystemId, instanceID))
            continue;
        // Chunks past the systems are not there to match.
        const int64_t count = std::min<int64_t>(x * y, int64_t(m_Systems.size()) - chunks.firstSystemId);
        for (int64_t j = 0; j < count; ++j)
        {
            if (!(m_Systems[size_t(chunks.firstSystemId + j)].inputSystemHash == inputSystemHash))
                continue;
            st = Vector4f(1.0f / float(x), 1.0f / float(y), float(j % x) / float(x), float(j / x) / float(y));
            return true;
        }
    }
    return false;
}

void EnlightenSceneMapping::ResetSceneRanges(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (!m_Systems.empty() || !m_Probesets.empty())
        m_SceneRanges.push_back(SceneIndexRange{sceneHandle, 0, int32_t(m_Systems.size()), 0, int32_t(m_Probesets.size())});
}

void EnlightenSceneMapping::AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    const int32_t rendererBase = int32_t(m_Renderers.size());
    const int32_t systemBase = int32_t(m_Systems.size());
    const int32_t atlasBase = int32_t(m_SystemAtlases.size());
    const size_t terrainBase = m_TerrainChunks.size();
    m_SceneRanges.push_back(SceneIndexRange{sceneHandle, systemBase, int32_t(other.m_Systems.size()), int32_t(m_Probesets.size()),
        int32_t(other.m_Probesets.size())});
    AppendAll(m_Renderers, other.m_Renderers);
    AppendAll(m_Systems, other.m_Systems);
    AppendAll(m_SystemAtlases, other.m_SystemAtlases);
    AppendAll(m_TerrainChunks, other.m_TerrainChunks);
    AppendAll(m_Probesets, other.m_Probesets);
    for (size_t i = size_t(rendererBase); i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += systemBase;
    for (size_t i = size_t(systemBase); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(rendererBase);
        m_Systems[i].atlasIndex += atlasBase;
    }
    for (size_t i = size_t(atlasBase); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += systemBase;
    for (size_t i = terrainBase; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += systemBase;
    RebuildRendererIndex();
}

uint64_t EnlightenSceneMapping::RemoveScene(int32_t rangeIndex)
{
    if (!InRange(rangeIndex, m_SceneRanges.size()))
        return kNoLightmapIndexShift;
    const SceneIndexRange range = m_SceneRanges[size_t(rangeIndex)];
    const bool wasLast = size_t(rangeIndex) + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);

    // The record comes from loaded data: what it names is clamped to what is there.
    const int64_t systemCount = int64_t(m_Systems.size());
    const int64_t b = std::clamp<int64_t>(range.firstIndex, 0, systemCount);
    const int64_t c = std::clamp<int64_t>(range.count, 0, systemCount - b);
    uint64_t shift = kNoLightmapIndexShift;
    if (c > 0)
    {
        const int64_t rendererCount = int64_t(m_Renderers.size());
        const EnlightenSystemInformation& last = m_Systems[size_t(b + c - 1)];
        const int64_t h = std::min<int64_t>(m_Systems[size_t(b)].rendererIndex, rendererCount);
        const int64_t rendererEnd = std::clamp<int64_t>(int64_t(last.rendererIndex) + int64_t(last.rendererSize), h, rendererCount);
        const int64_t v = rendererEnd - h;
        const int64_t atlasCount = int64_t(m_SystemAtlases.size());
        int64_t lo = atlasCount, hi = 0;
        for (int64_t i = b; i < b + c; ++i)
        {
            const int64_t atlas = std::clamp<int64_t>(m_Systems[size_t(i)].atlasIndex, 0, std::max<int64_t>(atlasCount - 1, 0));
            lo = std::min(lo, atlas);
            hi = std::max(hi, atlas);
        }
        const int64_t k = atlasCount > 0 && lo <= hi ? hi - lo + 1 : 0;
        EraseClamped(m_Renderers, h, v);
        EraseClamped(m_Systems, b, c);
        EraseClamped(m_SystemAtlases, lo, k);
        for (size_t i = size_t(h); i < m_Renderers.size(); ++i)
            m_Renderers[i].systemId -= int32_t(c);
        for (size_t i = size_t(b); i < m_Systems.size(); ++i)
        {
            m_Systems[i].rendererIndex -= uint32_t(v);
            m_Systems[i].atlasIndex -= int32_t(k);
        }
        for (size_t i = size_t(std::min(lo, int64_t(m_SystemAtlases.size()))); i < m_SystemAtlases.size(); ++i)
            m_SystemAtlases[i].firstSystemId -= int32_t(c);
        size_t kept = 0;
        for (size_t i = 0; i < m_TerrainChunks.size(); ++i)
        {
            EnlightenTerrainChunksInformation chunks = m_TerrainChunks[i];
            if (chunks.firstSystemId >= b && chunks.firstSystemId < b + c)
                continue;
            if (chunks.firstSystemId >= b + c)
                chunks.firstSystemId -= int32_t(c);
            m_TerrainChunks[kept++] = chunks;
        }
        m_TerrainChunks.resize_uninitialized(kept);
        if (!wasLast)
            shift = MakeLightmapIndexShift(uint32_t(hi + 1), -int32_t(k));
    }
    const int64_t probeCount = int64_t(m_Probesets.size());
    const int64_t d = std::clamp<int64_t>(range.secondFirstIndex, 0, probeCount);
    const int64_t e = std::clamp<int64_t>(range.secondCount, 0, probeCount - d);
    if (e > 0)
        EraseClamped(m_Probesets, d, e);
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].count > 0)
            m_SceneRanges[i].firstIndex -= int32_t(c);
        if (m_SceneRanges[i].secondCount > 0)
            m_SceneRanges[i].secondFirstIndex -= int32_t(e);
    }
    RebuildRendererIndex();
    return shift;
}

int32_t EnlightenSceneMapping::FindSceneRange(const dynamic_array<SceneIndexRange>& ranges, int32_t sceneHandle)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].sceneHandle == sceneHandle)
            return int32_t(i);
    return -1;
}

void LightmapSettings::ResetSceneRanges(int32_t sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
    if (m_Lightmaps.empty())
        return;
    m_LightmapSceneRanges.clear();
    m_LightmapSceneRanges.push_back(SceneIndexRange{sceneHandle, 0, int32_t(m_Lightmaps.size()), 0, 0});
}

void LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const int64_t n = int64_t(lightmaps.size());
    const int64_t m = int64_t(m_Lightmaps.size());
    if (n < 1)
        return;
    if (n + m >= int64_t(kMaxLightmaps) + 1)
    {
        ErrorStringMsg("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", int32_t(n), kMaxLightmaps);
        return;
    }
    AppendAll(m_Lightmaps, lightmaps);
    m_LightmapSceneRanges.push_back(SceneIndexRange{sceneHandle, int32_t(m), int32_t(n), 0, 0});
    RebuildLightmapTextures();
}

uint64_t LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    const int32_t index = EnlightenSceneMapping::FindSceneRange(m_LightmapSceneRanges, sceneHandle);
    if (index < 0)
        return kNoLightmapIndexShift;
    const SceneIndexRange range = m_LightmapSceneRanges[size_t(index)];
    const bool wasLast = size_t(index) + 1 == m_LightmapSceneRanges.size();
    const int64_t count = int64_t(m_Lightmaps.size());
    const int64_t f = std::clamp<int64_t>(range.firstIndex, 0, count);
    const int64_t c = std::clamp<int64_t>(range.count, 0, count - f);
    EraseClamped(m_Lightmaps, f, c);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + index);
    for (size_t i = size_t(index); i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].firstIndex -= int32_t(c);
    RebuildLightmapTextures();
    return wasLast ? kNoLightmapIndexShift : MakeLightmapIndexShift(uint32_t(f + c), -int32_t(c));
}

void LightmapSettings::CopyFrom(const LightmapSettings& other)
{
    if (&other == this)
        return;
    m_LightProbes = other.m_LightProbes;
    m_Lightmaps = other.m_Lightmaps;
    m_LightmapSceneRanges = other.m_LightmapSceneRanges;
    m_EnlightenSceneMapping = other.m_EnlightenSceneMapping;
    RebuildLightmapTextures();
    SetRealtimeLightmapTextures(other.m_SharedData->realtimeTextures, other.m_SharedData->realtimeTextureCount);
}

Vector4f GetRendererDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& information)
{
    const Vector4f& st = information.dynamicLightmapSTInSystem;
    Vector4f own;
    if (renderer == nullptr || !renderer->GetDynamicLightmapScaleOffset(own))
        return st;
    return Vector4f(st.x / own.x, st.y / own.y, st.z - st.x * own.z / own.x, st.w - st.y * own.w / own.y);
}
