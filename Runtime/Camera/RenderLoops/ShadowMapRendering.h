// Drawing a planned shadow map (ShadowMaps.h): RenderShadowMap waits for the planning job, takes a
// "Shadowmap" texture from the temporary pool, sets the light's shadow constants and draws the
// casters' "SHADOWCASTER" passes into each cascade tile, cube face or the spot map, with the
// light's command buffers at its light events around the whole map and around each pass. Each
// split's casters are drawn by render jobs (one ShadowMapJobHeaderScratch each, at least 128
// parts a job) that sort their items by a 64-bit key and draw through the draw batcher.
//
// Main thread; the scratch bodies run where the device runs its render jobs and read only the
// header, its node queue and their own pass context.
#pragma once
#include <cstdint>
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"

class RenderTexture;
struct ReplacementShaderRequest;

// One render job's share of a split's parts: the shared parts (with their split masks) first,
// then the split's own parts, both borrowed from the header.
class ShadowMapJobHeaderScratch : public GfxAsyncCommandArgs
{
public:
    ShadowMapJobHeaderScratch(MemLabelId label, const ShaderPassContext& context);

    ShaderPassContext passContext;
    const ShadowCasterPart* sharedParts = nullptr;
    const uint8_t* sharedMasks = nullptr;
    int32_t sharedCount = 0;
    const ShadowCasterPart* ownParts = nullptr;
    int32_t ownCount = 0;
    bool dynamicBatching = false;
    int32_t split = 0;
};

// How a split's parts are shared among render jobs: min(device jobs, ceil(parts / 128)) jobs of
// parts / jobs parts, the last one taking the rest; no job without parts.
struct ShadowCasterJobSplit
{
    int32_t jobCount;
    int32_t partsPerJob;
};
ShadowCasterJobSplit ComputeShadowCasterJobSplit(int32_t partCount, int32_t deviceJobCount);

// The light's shadow map drawn (a temporary the caller releases), or null: no temporary, or its
// surfaces could not be made. activationFlags are the caller's render-target flags.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& passContext, uint32_t activationFlags);

// What the lighting passes sample of a drawn map: the texture, the job's four world-to-shadow
// matrices, split distances and spheres, and its cascade count.
CachedShadowMap ShadowDataFromJob(const ShadowMapJobHeader& job, RenderTexture* texture);
// The current graphics tier collects directional shadows into the screen-space texture.
bool TierUsesCascadedShadowMaps();

// Appends a pass per material slot of the node whose sub-shader (SelectReplacementSubShader) has a
// shadow-caster pass, and then the node's part; false (nothing appended) without any.
bool CollectShadowCasterPasses(dynamic_array<ShadowCasterPart>& parts, dynamic_array<ShadowCasterPass>& passes, const RenderNode& node, int32_t nodeIndex,
    const ReplacementShaderRequest& replacement);

// The 64-bit order of a caster pass: two-sided shadows (bit 63), dynamic batching (62), 22 bits
// of the pass identity (40-61), odd negative scale (39), 15 bits of the mesh identity (24-38),
// 8 bits of the submesh (16-23) and the depth in the light's view (0..1 in 14 bits).
uint64_t ComputeShadowCasterSortKey(const RenderNode& node, const ShadowCasterPass& pass, bool dynamicBatching, float lightDepth);

// The render-job body (userData: the header): wireframe off around RenderShadowCasters.
void RenderShadowCasterScratch(GfxAsyncCommandArgs* scratch, void* userData);
// Draws the split's casters: the shared parts whose mask has the split's bit, then the split's
// own parts, one item per pass in key order through a draw batcher, with the global depth bias
// (1, 1) and the normal bias left out for trails, lines and particles (renderer types 5 to 7).
void RenderShadowCasters(GfxDevice& device, int32_t split, ShaderPassContext& passContext, const ShadowCasterPart* sharedParts, const uint8_t* sharedMasks,
    int32_t sharedCount, const ShadowCasterPart* ownParts, int32_t ownCount, const dynamic_array<ShadowCasterPass>& passes, const RenderNodeQueue& nodes,
    bool dynamicBatching);
