// The shadow maps one camera rendered in its current render, by light: while the camera renders,
// the forward base and additional passes, deferred lighting and screen-space shadows that need a
// light's shadows look here first, so that a light's shadow map is rendered at most once per
// camera render. The cache owns the temporary render textures it holds and gives them back to
// the pool when the camera has finished rendering (Clear).
//
// Each camera creates one at construction, clears it after every render and at clean-up, and
// destroys it with itself. Main thread.
#pragma once
#include <cstdint>
#include <map>
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;

// A shadow pass's result, in the layout the pass hands over; the cache does not interpret it.
struct CachedShadowMap
{
    static constexpr int kMaxCascades = 4;

    RenderTexture* shadowMap = nullptr;
    Matrix4x4f cascadeMatrices[kMaxCascades];
    float splitDistances[kMaxCascades + 1] = {};
    Vector4f splitSpheres[kMaxCascades];
    int32_t cascadeValue = 0;
};

class ShadowMapCache
{
public:
    // An empty cache; the map and its nodes carry the label Shadow.
    static ShadowMapCache* Create();
    // Frees the nodes and the cache without releasing the textures; null frees nothing.
    static void Destroy(ShadowMapCache* cache);
    // Every stored shadow map, in light order, back to the temporary render-texture pool once
    // (nothing is handed back once the pool is gone: its clean-up destroyed them); then empty.
    static void Clear(ShadowMapCache* cache);
    // The entry of the light, or null.
    static const CachedShadowMap* Find(const ShadowMapCache* cache, int32_t lightInstanceID);
    // Stores a copy of the result under the light and returns true. A light already present
    // keeps its entry: the new result's shadow map goes back to the pool (the cache would own
    // it and lose it) and false is returned.
    static bool Insert(ShadowMapCache* cache, const CachedShadowMap& result, int32_t lightInstanceID);

    size_t GetCount() const { return m_Entries.size(); }

private:
    typedef std::map<int32_t, CachedShadowMap, std::less<int32_t>, StlLabelAllocator<std::pair<const int32_t, CachedShadowMap>, MemLabelIdentifier::Shadow>>
        EntryMap;
    EntryMap m_Entries;
};
