// One call of the forward loop: the copied records, each object's light block, its accepted
// passes and the shadow records of the list, shared by reference with the draw jobs the device
// runs (ForwardShaderRenderLoopScratch, one per job). All per-call memory is TempJobAlloc.
//
// Prepared and scheduled on the main thread; the sort and the draw jobs read it after.
#pragma once
#include <cstdint>
#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/Camera/GrabPassTextures.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/ForwardPassSort.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/ShaderProperties/TextureBinding.h"

struct ActiveLight;
struct CachedShadowMap;
class CullResults;
class RenderTexture;
class ShadowMapCache;
struct LightmapSettingsSharedData;
struct SharedRenderData;
class Texture;
namespace ShaderLab
{
class RuntimeShader;
}

// The shadow of one light as the list's receivers see it: the light, the box of the receivers it
// lights (empty: +infinity minimum, -infinity maximum), the shadow texture bound for them (the
// light's map, or its screen-space shadow texture) with the first cascade's world-to-shadow
// matrix, and where that came from: the camera's shadow cache or the job planned for the box.
struct ForwardShadowLight
{
    const ActiveLight* light = nullptr;
    TexEnvData shadowTexture = {};
    // A texture the record releases after the draws (a screen-space texture under single-pass
    // stereo, the map itself when the camera has no shadow cache).
    RenderTexture* screenSpaceTexture = nullptr;
    Matrix4x4f worldToShadow = Matrix4x4f::identity;
    Vector3f receiverMin;
    Vector3f receiverMax;
    const CachedShadowMap* cachedShadow = nullptr;
    // One reference held (null: none).
    ShadowMapJobHeader* shadowJob = nullptr;
    bool ownsScreenSpaceTexture = false;

    ForwardShadowLight();
    bool HasReceivers() const { return receiverMin.x <= receiverMax.x; }
    void AddReceiver(const AABB& bounds);
    // The cache's entry for the light; without one the box grows by 0.01 on every side and the
    // light's shadow-map job is planned for it (none for an empty box).
    void Init(const ActiveLight& shadowLight, const ShadowJobContext& context, const ShadowMapCache* cache);
};

class ForwardShaderRenderLoop;

// What a draw job compares between consecutive items to know whether the pass must be applied
// again.
struct ForwardDrawState
{
    static constexpr uint32_t kSubShaderMask = 0x7FFFu;
    static constexpr uint32_t kOddNegativeScaleBit = 1u << 15;
    static constexpr uint32_t kLODFadeBit = 1u << 16;
    static constexpr uint32_t kReceiveShadowsBit = 1u << 17;

    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const ShaderLab::Pass* pass = nullptr;
    // Bits 0-14 the sub-shader, then the three bits above.
    uint32_t word = 0;
    // The static lightmap index in the low half, the real-time one in the high half.
    uint32_t lightmapIndices = 0;
    const ForwardLightsBlock* lights = nullptr;
};

// Equal main light, light counts and pointers, probe use (none in both or in neither), and
// occlusion values and last-light fades within 0.000001.
bool AreForwardLightsBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b);
// kDrawStateUnchanged when equal, else the first difference found.
DrawStateChangeReason CompareForwardDrawStates(const ForwardDrawState& current, const ForwardDrawState& previous);

// Whether a draw job has shadow keywords set, so that clearing them costs nothing otherwise.
struct ForwardShadowKeywordState
{
    ShaderPassContext* passContext = nullptr;
    const ForwardShaderRenderLoop* loop = nullptr;
    bool keywordsSet = false;

    void Clear();
};

class ForwardShaderRenderLoop : public GfxThreadSharedObject
{
public:
    enum Flags : uint8_t
    {
        kShadowsDrawn = 1u << 0,
        kDynamicBatching = 1u << 1,
        kInstancing = 1u << 2,
        kSoftShadows = 1u << 3,
        kHasGrabPass = 1u << 4,
    };

    explicit ForwardShaderRenderLoop(MemLabelId label);
    // The GI settings' reference goes.
    ~ForwardShaderRenderLoop() override;

    RenderLoopContext* context = nullptr;
    // The camera's culling results the shadow jobs are planned from (null: no shadow maps).
    CullResults* cullResults = nullptr;
    // One reference held (null without lightmap settings).
    const LightmapSettingsSharedData* giSettings = nullptr;
    const ActiveLight* mainShadowLight = nullptr;
    Texture* spotCookie = nullptr;
    Texture* attenuationTexture = nullptr;
    RenderObjectDataList objects;
    // Per object, in list order (skipped objects included), its block's offset in lightBlocks.
    dynamic_array<int32_t> lightBlockOffsets;
    dynamic_array<uint8_t> lightBlocks;
    dynamic_array<ForwardPassItem> passItems;
    ForwardShadowLight mainShadow;
    dynamic_array<ForwardShadowLight> shadowedLights;
    // The fade distance of the shadows (the culling sphere's radius with one) and the shadow
    // distance.
    float shadowRange = 0.0f;
    float shadowDistance = 0.0f;
    int32_t shadowProjection = 0;
    LightProbeContext lightProbeContext;
    // The grabs prepared for the list's grab passes, which its draw jobs grab through.
    GrabPassTextures grabPasses;
    uint8_t flags = 0;

    const ForwardLightsBlock& GetLightsBlock(uint32_t objectIndex) const
    {
        return GetForwardLightsBlock(lightBlocks, size_t(lightBlockOffsets[objectIndex]));
    }

    // A receiver lit by a shadow-casting light that is not the main shadow light: grows that
    // light's record (made on first use). A new spot or point light whose range ends before the
    // shadow distance (in view depth) gets no record.
    void AddShadowReceiverBounds(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToCamera, float shadowDistance);
    // The shadow records ready for drawing (cache entries bound, jobs planned); the main shadow
    // light, null when it has neither a cached map nor a job.
    const ActiveLight* SetupShadowLights(CullResults* cullResults);

    // Before the draws: the shadow keywords cleared, the soft-shadow and shadows-drawn flags,
    // "kestu_ShadowFadeCenterAndType", every record's shadow map (or screen-space texture); with
    // shadows the camera's target and matrices are set up again (renderFlags | 4) and the
    // keywords cleared once more.
    void RenderShadowMaps(uint32_t renderFlags, ShaderPassContext& passContext);
    // One record's shadow: from the cache, else drawn from its job (and stored in the cache); a
    // directional light's map collected into screen space when the tier uses cascades.
    void RenderLightShadowMap(ForwardShadowLight& record, bool softAllowed, ShaderPassContext& passContext);
    // The screen-space shadow texture of a directional light's map (null when disabled).
    RenderTexture* RenderMainLightScreenShadows(const CachedShadowMap& shadowData, const ActiveLight& light, ShaderPassContext& passContext);
    // After the draws: owned screen-space textures back to the pool, the job headers dropped.
    void ReleaseShadowResources();
    // Shadows, the target, the events, the draw jobs, then the loop's reference goes (the loop
    // may be gone on return).
    static void PerformRendering(ForwardShaderRenderLoop* loop, JobGroupHandle& sortFence, bool disableDynamicBatching, bool mainOpaquePass, bool opaque,
        uint32_t flags);
    // The draw jobs: the split, one scratch per job, the callback starts, then the device runs
    // ExecuteDrawJob per scratch after the fence.
    static void ScheduleDrawJobs(ForwardShaderRenderLoop& loop, JobGroupHandle& fence, bool opaque, bool shadowmaskMode, const ShaderPassContext& passContext);
    // The body of one draw job (the device's async function; userData is the loop).
    static void ExecuteDrawJob(GfxAsyncCommandArgs* arguments, void* userData);
    // Binds one light's shadow and sets the shadow keywords for it; without a shadow map the
    // shadow keywords are cleared.
    static void SetLightShadowState(ForwardShadowKeywordState& state, const ActiveLight& light, const ForwardShadowLight& shadow, bool directional);
    // The record of a shadowed light (the main record when it holds it), or null.
    const ForwardShadowLight* FindShadowLight(const ActiveLight* light) const;
};

// One light's shadow values on the device and the pass context: "kestu_WorldToShadow0",
// "_ShadowMapTexture", a point light's position, range and projection terms, the fade vector
// (1 - strength, far / distance, fade scale, fade offset) as "_LightShadowData" and
// "kestu_LightmapFade", and the half-texel "_ShadowOffsets0" to 3 (their w left). False, nothing
// set, when the binding holds no texture. fadeDistance and shadowDistance: the loop's.
bool SetLightShadowParams(const ActiveLight& light, const TexEnvData& shadowTexture, const Matrix4x4f& worldToShadow, float cameraFar, float shadowDistance,
    float fadeDistance, ShaderPassContext& passContext);

// One draw job's share of the items, with its own copy of the pass context.
class ForwardShaderRenderLoopScratch : public GfxAsyncCommandArgs
{
public:
    // Takes a reference to the context.
    ForwardShaderRenderLoopScratch(MemLabelId label, RenderLoopContext& context, const ShaderPassContext& passContext);
    ~ForwardShaderRenderLoopScratch() override;
    // Drops the context reference (once).
    void ReleaseContext();

    ShaderPassContext passContext;
    RenderLoopContext* context;
    uint32_t firstItem = 0;
    uint32_t endItem = 0;
    uint32_t firstCallbackNode = 0;
    int32_t currentQueue = 0;
    int32_t queueRangeStart = 0;
    int32_t queueRangeEnd = 0;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    bool isLastJob = false;
    bool shadowmaskMode = false;
};

// What the preparation takes from the settings (read by the entry from the quality level, the
// build settings and the culling results).
struct ForwardPreparationSettings
{
    bool opaque = false;
    // 0 is the vertex-lit path.
    int32_t renderingPath = 1;
    int32_t pixelLightCount = 0;
    bool softVegetation = false;
    bool gatherShadowReceivers = false;
    bool localLightShadows = false;
    int32_t shadowProjection = 1;
    float shadowDistance = 0.0f;
};

// The pass filter: soft-vegetation passes need soft vegetation; the vertex-lit path takes
// "ALWAYS", "VERTEX" for unlightmapped and "VERTEXLM" for lightmapped objects; the others
// "ALWAYS", "FORWARDBASE" and, with a pixel light, "FORWARDADD"; a light mode in the material's
// disabled list is refused.
bool IsForwardPassUsable(bool softVegetation, uint32_t passFlags, int32_t passType, bool lightmapped, bool vertexLitPath, bool hasPixelLights,
    const ShaderTagID* disabledPasses, size_t disabledCount);

// The sub-shader an object draws with: the record's own (a replacement's), else the shader's
// forward one, else (and always on the vertex-lit path) the vertex-lit one for lightmapped or
// unlightmapped objects (vertexLit set). -1: the object is not drawn.
int32_t SelectForwardSubShader(const ShaderLab::RuntimeShader& shader, int32_t recordSubShader, bool lightmapped, bool vertexLitPath, bool& vertexLit);

// Appends the accepted passes (at most two) of the sub-shader for one object; returns how many.
// A grab pass sets the loop's grab flag.
int32_t AppendForwardPassItems(ForwardShaderRenderLoop& loop, const ShaderLab::SubShader& subShader, uint32_t objectIndex, bool softVegetation,
    bool lightmapped, bool vertexLitPath, bool hasPixelLights, const ShaderTagID* disabledPasses, size_t disabledCount);

// Steps up to the pass items: a new loop (one reference, the caller's) over a copy of the objects,
// every object's light block and passes, receivers gathered when asked. The shared results' list
// jobs must be done.
ForwardShaderRenderLoop* PrepareForwardShaderRenderLoop(RenderLoopContext& context, const RenderObjectDataList& objects, const SharedRenderData& shared,
    const ForwardPreparationSettings& settings);
