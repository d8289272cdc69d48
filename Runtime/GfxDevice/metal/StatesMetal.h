// The device's render-state objects: one constant copy per distinct description (every byte
// counts, spare ones included), shared by all threads, kept until the device goes; and the
// tables from the descriptions' codes to Metal's.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"

template<typename Key, typename Value>
using MetalStateCache = GfxDoubleCache<Key, Value, GfxDoubleCacheDefaultEmptyDeletedGenerator<Key>, GfxDoubleCacheConcurrencyPolicy::ReadLockedGet>;

// What a draw's MTLDepthStencilState is made from; zero-filled before it is set (hashed and
// compared as whole bytes).
struct DepthStencilKeyMetal
{
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    uint8_t invertProjection;
    uint8_t hasDepthTexture;
    uint8_t hasStencilTexture;
    uint8_t spare[5];
};
static_assert(sizeof(DepthStencilKeyMetal) == 24, "a depth-stencil key has no padding");
struct DepthStencilEntryMetal
{
    void* state = nullptr;
};

struct MetalStateCaches
{
    // Read without locks by draws; each state made under the cache's mutex (owned).
    GfxDoubleCache<DepthStencilKeyMetal, DepthStencilEntryMetal> depthStencil;
    MetalStateCache<GfxBlendState, DeviceBlendState> blend;
    MetalStateCache<GfxDepthState, DeviceDepthState> depth;
    MetalStateCache<GfxStencilState, DeviceStencilState> stencil;
    MetalStateCache<GfxRasterState, DeviceRasterState> raster;
};
MetalStateCaches* CreateStateCachesMetal();
// Frees every state object and the caches.
void DestroyStateCachesMetal(MetalStateCaches* caches);

// Compare codes (0 disabled ... 8 always) as Metal compare functions: the depth test runs on a
// reversed depth range, so its order comparisons turn round; the stencil test's do not.
uint32_t GetDepthCompareFunctionMetal(int32_t code);
uint32_t GetStencilCompareFunctionMetal(int32_t code);
// Blend factor codes 0-10 as Metal blend factors (out of range: one).
uint32_t GetBlendFactorMetal(uint32_t code);
// Cull modes 0 off, 1 front, 2 back as Metal cull modes (out of range: none).
uint32_t GetCullModeMetal(int32_t cullMode);
// The key's depth-stencil state (borrowed from the cache), made on its first request: depth
// compare through the reversed table and depth write only with a depth texture; stencil faces
// only for an enabled stencil state with a stencil texture, exchanged under the invert-projection
// flag where the GPU needs it (needsStencilFaceSwap); label "DepthState".
void* GetDepthStencilStateMetal(MetalStateCaches& caches, const DepthStencilKeyMetal& key);
// A colour target's record blends unless it is (one, zero, one, zero, add, add) with every
// channel written; a record that only masks channels blends one/zero so that the mask applies.
bool IsBlendingRecordMetal(const GfxRenderTargetBlendState& record);
