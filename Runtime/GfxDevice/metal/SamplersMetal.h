// Samplers and texture bindings of the Metal device: the texture and sampler tables of three
// stages (0 compute, 1 vertex, 2 fragment) with the ranges changed since the encoder last got
// them, the cache that shares one sampler state among every texture with the same six sampler
// bytes, and the 4 x 4 transparent-black texture bound for IDs without a texture. Flushing issues
// at most one range call per stage and kind of resource. The device's owning thread only.
#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"

// The six sampler bytes of an entry, in order: filterMode, wrapU, wrapV, wrapW, anisoLevel,
// samplerFlags. Ordered as three 16-bit halves, the last half first.
struct SamplerKeyMetal
{
    uint8_t bytes[6] = {};

    static SamplerKeyMetal Of(const TextureIdEntryMetal& entry);
    bool operator==(const SamplerKeyMetal& other) const;
    bool operator<(const SamplerKeyMetal& other) const;
};

// A stage's changed slots: the full range (everything bound since the stage was reset) and the
// pending range (since the encoder last got them); a low of -1 is empty.
struct BindingRangeMetal
{
    int32_t fullLow = -1;
    int32_t pendingLow = -1;
    int32_t fullHigh = 0;
    int32_t pendingHigh = 0;

    // Widens the pending range to the slot, and the full range to the pending one; negative
    // slots mark nothing.
    void Mark(int32_t slot);
    void ResetPending() { pendingLow = -1, pendingHigh = 0; }
};

struct TextureBindingsMetal
{
    static constexpr int32_t kStages = 3;
    static constexpr int32_t kTextureSlots = 64;
    static constexpr int32_t kSamplerSlots = 32;

    TextureBindingsMetal();
    // Releases every cached sampler, the tables, the default entry and texture, and the pending
    // copies.
    ~TextureBindingsMetal();
    TextureBindingsMetal(const TextureBindingsMetal&) = delete;
    TextureBindingsMetal& operator=(const TextureBindingsMetal&) = delete;

    std::map<SamplerKeyMetal, void*, std::less<SamplerKeyMetal>, StlLabelAllocator<std::pair<const SamplerKeyMetal, void*>, MemLabelIdentifier::GfxDevice>> samplerCache;
    void* textures[kStages][kTextureSlots] = {};
    BindingRangeMetal textureRanges[kStages];
    void* samplers[kStages][kSamplerSlots] = {};
    SamplerKeyMetal samplerKeys[kStages][kSamplerSlots];
    BindingRangeMetal samplerRanges[kStages];
    void* defaultTexture = nullptr;
    TextureIdEntryMetal defaultEntry{nullptr};

    // Re-uploads of handed-out textures: the new texture (strong) and the ID, copied into the
    // handed-out texture when a render encoder ends.
    struct PendingCopy
    {
        void* texture;
        TextureID id;
    };
    std::vector<PendingCopy, StlLabelAllocator<PendingCopy, MemLabelIdentifier::GfxDevice>> pendingCopies;
};

// Records one texture and its sampler for a stage; a negative texture slot, sampler slot or mip
// level means none. An ID without entry binds the default entry, except 0, which binds nothing
// and answers false. A mip level on a shader-writable texture binds a view of that level.
bool SetTextureBindingMetal(TextureBindingsMetal& bindings, int32_t stage, int32_t textureSlot, int32_t samplerSlot, int32_t mipLevel, TextureID texture);
// Issues one stage's bindings with the methods of the encoder kind (0 compute, 1 vertex, 2
// fragment), the full or the pending ranges; pending ranges are emptied when the stage is the
// kind's.
void FlushTextureBindingsMetal(TextureBindingsMetal& bindings, int32_t stage, int32_t kind, void* encoder, bool full);
// A new render encoder gets the full vertex and fragment tables.
void RebindRenderTexturesMetal(TextureBindingsMetal& bindings, void* renderEncoder);
void BindStageTexturesToComputeMetal(TextureBindingsMetal& bindings, void* computeEncoder, int32_t stage);
// Releases the stages' textures and samplers and resets their ranges (the keys stay).
void ResetTextureBindingsMetal(TextureBindingsMetal& bindings, int32_t firstStage, int32_t lastStage);
// The cached sampler of the key, made on first use (labelled "Sampler_flt%i_wrap%i%i%i").
void* GetSamplerStateMetal(TextureBindingsMetal& bindings, const SamplerKeyMetal& key);
// The default texture made on first call; the default entry set to it with point filtering and
// clamping.
TextureIdEntryMetal& GetDefaultTextureEntryMetal(TextureBindingsMetal& bindings);
// The pending copies into handed-out textures, on one blit encoder of the current command buffer.
void RunPendingTextureCopiesMetal(GfxDeviceMetalBase& device, TextureBindingsMetal& bindings);
