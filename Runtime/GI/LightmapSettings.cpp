#include "Runtime/GI/LightmapSettings.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ResolveReference.h"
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

bool IsIrradianceFormatRGB9e5()
{
    // This system has no real-time GI module; its output format would be RGB9e5.
    return true;
}
