// The per-scene record of baked and real-time lighting data (manager slot 22): the lightmaps,
// the light-probe set, the lightmaps mode, the GI settings and the scene mapping of renderers to
// GI systems and atlases. Render loops and culling take a reference-counted snapshot of the
// shared part (mode, texture handles, GI settings) that jobs read while the main thread changes
// the settings: every writer makes the shared part unique first.
//
// Main thread, except reading and releasing an acquired snapshot, which any thread may do.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/Hash128.h"


struct GISettings
{
    int32_t m_UpdateBudgetMilliseconds = 8; // not serialized
    float m_KitParameter = 1.0f;            // not serialized
    float m_BounceScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0; // 0 real-time, 1 baked
    float m_IndirectOutputScale = 1.0f;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Lightmap);
        TRANSFER(m_DirLightmap);
        TRANSFER(m_ShadowMask);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.IsVersionSmallerOrEqual(1))
                transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
        }
    }
};

// Scene handle, then (first, count) of the first kind and of the second.
struct SceneIndexRange
{
    int32_t sceneHandle = 0;
    int32_t firstIndex = 0;
    int32_t count = 0;
    int32_t secondFirstIndex = 0;
    int32_t secondCount = 0;
};

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem;
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(renderer);
        TRANSFER(dynamicLightmapSTInSystem);
        TRANSFER(systemId);
        TRANSFER(instanceHash);
    }
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(rendererIndex);
        TRANSFER(rendererSize);
        TRANSFER(atlasIndex);
        TRANSFER(atlasOffsetX);
        TRANSFER(atlasOffsetY);
        TRANSFER(inputSystemHash);
        TRANSFER(radiositySystemHash);
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(atlasSize);
        TRANSFER(atlasHash);
        TRANSFER(firstSystemId);
    }
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(firstSystemId);
        TRANSFER(numChunksInX);
        TRANSFER(numChunksInY);
    }
};

struct RendererIndexEntry
{
    int32_t instanceID;
    int32_t index;
};

// A shift of 16-bit lightmap indices: the first index affected in the low 32 bits, the signed
// amount added in the high 32 bits. Indices above kMaxLightmapIndex are markers, never shifted.
constexpr uint64_t kNoLightmapIndexShift = 0x00000000FFFFFFFFull;
constexpr uint32_t kMaxLightmapIndex = 0xFFFD;
inline uint64_t MakeLightmapIndexShift(uint32_t threshold, int32_t delta)
{
    return (uint64_t(uint32_t(delta)) << 32) | threshold;
}
inline uint32_t GetLightmapIndexShiftThreshold(uint64_t shift) { return uint32_t(shift); }
inline int32_t GetLightmapIndexShiftDelta(uint64_t shift) { return int32_t(uint32_t(shift >> 32)); }
// The index after the shift: moved when at least the threshold and not a marker.
inline uint16_t ApplyLightmapIndexShift(uint16_t index, uint64_t shift)
{
    if (index < GetLightmapIndexShiftThreshold(shift) || index > kMaxLightmapIndex)
        return index;
    return uint16_t(uint32_t(index) + uint32_t(GetLightmapIndexShiftDelta(shift)));
}

class BaseRenderer;

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Renderers);
        transfer.Align();
        TRANSFER(m_Systems);
        transfer.Align();
        TRANSFER(m_Probesets);
        transfer.Align();
        TRANSFER(m_SystemAtlases);
        transfer.Align();
        TRANSFER(m_TerrainChunks);
        transfer.Align();
    }

    // The renderers' instance IDs with their indices, sorted, the first of equal IDs kept.
    void RebuildRendererIndex();
    // Every index of the data inside what the data holds; false otherwise.
    bool IsValid() const;
    void Clear();
    const dynamic_array<RendererIndexEntry>& GetRendererIndex() const { return m_RendererIndex; }

    // Lookups; every index the data holds is checked, out of range reads as not found.
    const EnlightenRendererInformation* GetRendererInformation(int32_t instanceID) const;
    // Zero when the renderer is not in the index.
    Hash128 GetRendererInputSystemHash(int32_t instanceID) const;
    const EnlightenRendererInformation* GetSystemFirstRenderer(int32_t systemIndex) const;
    int32_t GetSystemRendererCount(int32_t systemIndex) const;
    int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const;
    void GetProbeSetHashes(dynamic_array<Hash128>& hashes) const;
    bool FindTerrainChunksByInputSystemHash(const Hash128& inputSystemHash, int32_t* chunksX, int32_t* chunksY) const;
    bool FindTerrainChunksByRenderer(int32_t instanceID, int32_t* firstSystem, int32_t* chunksX, int32_t* chunksY) const;
    // The scale and offset of the chunk of the renderer's terrain whose system has the hash.
    bool GetTerrainChunkLightmapST(int32_t instanceID, const Hash128& inputSystemHash, Vector4f& st) const;

    // Scene ranges: one record (scene, first system, system count, first probe set, count) per
    // contributing scene, in load order.
    void ResetSceneRanges(int32_t sceneHandle);
    // The other scene's records after these, their indices moved past the records here.
    void AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Removes the range's block; the shift of the real-time lightmap (atlas) indices behind it.
    uint64_t RemoveScene(int32_t rangeIndex);
    // The first record of the scene, -1 when none.
    static int32_t FindSceneRange(const dynamic_array<SceneIndexRange>& ranges, int32_t sceneHandle);

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneIndexRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;

private:
    dynamic_array<RendererIndexEntry> m_RendererIndex;
};

// Lightmap, directional and shadow-mask texture handles of one lightmap (or one real-time atlas).
struct LightmapTextureTriple
{
    TextureID lightmap;
    TextureID directional;
    TextureID shadowMask;
};

// The part of the settings render jobs read, shared by reference count (label Default).
struct LightmapSettingsSharedData
{
    MemLabelId memLabel;
    mutable std::atomic<int32_t> refCount;
    int32_t m_LightmapsMode; // 0 "Non-Directional", 1 "Directional"
    bool hasShadowMask;
    LightmapTextureTriple* lightmapTextures; // label NewDelete
    int32_t lightmapTextureCount;
    LightmapTextureTriple* realtimeTextures; // label NewDelete
    int32_t realtimeTextureCount;
    GISettings giSettings;

    // Any thread holding a reference: drops it, freeing the record with the last one.
    void Release() const;
};

class LightmapSettings : public LevelGameManager
{
    REGISTER_CLASS(LightmapSettings, LevelGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Lightmap indices above this cannot be addressed.
    static constexpr int32_t kMaxLightmaps = 65533;

    LightmapSettings(MemLabelId label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    // Shadow masks on and the GI settings back to their defaults; lightmaps, probes and mapping stay.
    void Reset() override;
    void PostLoad(int32_t mode) override;

    // Serialized version 11.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const LightmapSettingsSharedData& GetOrCreateGISettings();
    // One more reference for the caller, who releases it (main thread; jobs are handed it).
    const LightmapSettingsSharedData* AcquireGISettings();
    // Copies the shared data when others hold it; every writer calls it first.
    void MakeSharedDataUnique();
    GISettings& GetWritableGISettings();

    void RebuildLightmapTextures();
    void SetRealtimeLightmapTextures(const LightmapTextureTriple* triples, int32_t count);
    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetRealtimeLightmapDecodeValues() const;

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    const dynamic_array<SceneIndexRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    PPtr<Object> GetLightProbes() const { return m_LightProbes; }
    void SetLightProbes(PPtr<Object> probes) { m_LightProbes = probes; }

    // The scene's own lighting alone: one range each for its lightmaps and its mapping.
    void ResetSceneRanges(int32_t sceneHandle);
    // The scene's lightmaps after these, as its range; refused whole past kMaxLightmaps.
    void AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    // Removes the scene's lightmaps; the shift of the baked indices behind them.
    uint64_t RemoveSceneLightmaps(int32_t sceneHandle);
    // The other's accumulated lighting of all loaded scenes; the mode, GI settings and shadow-mask
    // flag stay this object's own.
    void CopyFrom(const LightmapSettings& other);
    const LightmapSettingsSharedData& GetSharedData() const { return *m_SharedData; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    int32_t GetLightmapsMode() const { return m_SharedData->m_LightmapsMode; }
    // 0 non-directional, 1 directional; other values are refused.
    void SetLightmapsMode(int32_t mode);
    bool GetUseShadowmask() const { return m_UseShadowmask; }

private:
    // After every read: the mapping checked and indexed, the lightmap count bounded.
    void ValidateAfterRead();

    LightmapSettingsSharedData* m_SharedData;
    PPtr<Object> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneIndexRange> m_LightmapSceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask;
};

// The manager in slot 22; the caller knows it exists.
LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsOrNull();
// The active settings' GI settings, made unique for writing.
GISettings& GetGISettings();
// The renderer's real-time lightmap scale and offset in its system, adjusted by the renderer's
// own scale and offset when it has them.
Vector4f GetRendererDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& information);
// The pipeline answers that it bakes real-time GI (bake type 4) and real-time lightmaps are on.
bool IsRealtimeGIEnabled(const GISettings& settings);
// The texture's handle, or the built-in black texture's for null.
TextureID GetTextureIDOrBlack(const Texture* texture);
// The real-time GI output format 0 (irradiance) is RGB9e5 (texture format 22).
bool IsIrradianceFormatRGB9e5();
// The texture format of a real-time GI output (0 irradiance, 1 directionality): {22, 4} until the
// GI module's graphics start picks 4 for output 0 on a device that cannot sample RGB9E5.
TextureFormat GetGIOutputTextureFormat(int32_t output);
void SetGIOutputTextureFormat(int32_t output, TextureFormat format);

template<class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BounceScale);
    TRANSFER(m_IndirectOutputScale);
    TRANSFER(m_AlbedoBoost);
    if constexpr (TransferFunction::IsWriting())
    {
        // Baked environment lighting needs baked lightmaps; without them it is real-time.
        uint32_t mode = m_EnvironmentLightingMode == 1 && !m_EnableBakedLightmaps ? 0u : m_EnvironmentLightingMode;
        transfer.Transfer(mode, "m_EnvironmentLightingMode");
    }
    else
        TRANSFER(m_EnvironmentLightingMode);
    TRANSFER(m_EnableBakedLightmaps);
    TRANSFER(m_EnableRealtimeLightmaps);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = transfer.DidReadLastProperty() && !dynamicEnvironment ? 1u : 0u;
        }
    }
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
        MakeSharedDataUnique();
    transfer.SetVersion(11);
    TRANSFER(m_EnlightenSceneMapping);
    transfer.TransferWithTypeString(m_LightProbes, "m_LightProbes", "PPtr<LightProbes>");
    TRANSFER(m_Lightmaps);
    transfer.Align();
    transfer.Transfer(m_SharedData->m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_SharedData->giSettings, "m_GISettings");
    TRANSFER(m_UseShadowmask);
    if constexpr (TransferFunction::IsReading())
    {
        int32_t& mode = m_SharedData->m_LightmapsMode;
        GISettings& gi = m_SharedData->giSettings;
        if (transfer.IsVersionSmallerOrEqual(3))
            mode = 1;
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            gi.m_EnableBakedLightmaps = true;
            gi.m_EnableRealtimeLightmaps = false;
        }
        if (transfer.IsVersionSmallerOrEqual(8) && mode > 1)
            mode = 1;
        if (transfer.IsVersionSmallerOrEqual(9))
        {
            int32_t shadowMaskMode = 0;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            m_UseShadowmask = transfer.DidReadLastProperty() && shadowMaskMode > 0;
        }
        if (transfer.IsVersionSmallerOrEqual(10))
            transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
        ValidateAfterRead();
    }
}
