// The deferred shading loop of a camera whose rendering path is 3: the opaque records' deferred
// passes into a geometry buffer (up to five targets, plus stencil facts for the lighting passes),
// the screen-space reflections of the probes, one light at a time into the light buffer, then the
// final pass into the camera's target. What the G-buffer cannot hold goes back as leftovers,
// which the dispatch draws forward.
//
// Stencil bits the G-buffer pass writes: 7 every drawn pixel, 6 objects lit dynamically (probe
// mode below 2 and no baked lightmap), 0-3 the light-culling channel of the object's layer;
// bits 4 and 5 belong to the lighting passes' volume marks.
//
// Main thread, except the sort, classification and G-buffer jobs, which write only what the
// loop gives each of them.
#pragma once
#include <cstdint>
#include <limits>
#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/Camera/ReflectionProbeBlending.h"
#include "Runtime/Camera/RenderLoops/DeferredLightVolumes.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/GfxDevice/SharedMeshData.h"

class CullResults;
class GfxDevice;
class Material;
class RenderTexture;
class Shader;
class SharedMaterialData;
class Texture;
struct LightmapSettingsSharedData;
struct RenderNode;
struct SharedRenderData;

// Stencil bits of the G-buffer and the lighting passes.
constexpr uint32_t kDeferredStencilGeometry = 128;
constexpr uint32_t kDeferredStencilDynamicLit = 64;
constexpr uint32_t kDeferredStencilVolumeMark = 16;
constexpr uint8_t kDeferredGBufferStencilWriteMask = 0xCF;

// The G-buffer targets: built-in temporary types of the camera stack.
constexpr int32_t kGBufferTargetCount = 5;
constexpr int32_t kGBufferBuiltinTypes[kGBufferTargetCount] = {10, 11, 12, 13, 16};

// How the mixed-lighting shadow mask is kept: not at all, in a fifth target, or (fewer than five
// targets) by drawing lightmapped objects forward.
enum DeferredShadowmaskMode : int32_t
{
    kDeferredShadowmaskNone = 0,
    kDeferredShadowmaskTarget = 1,
    kDeferredShadowmaskForward = 2,
};
int32_t ComputeDeferredShadowmaskMode(bool mixedLighting, uint32_t maxColorRenderTargets);

// What the opaque order compares besides the records: the nodes and whether nearer objects sort
// first in coarse distance bands.
struct DeferredSortContext
{
    const RenderNode* nodes = nullptr;
    size_t nodeCount = 0;
    bool coarseDistanceSort = false;
};
bool CompareDeferredObjects(const DeferredSortContext& context, const RenderObjectData& a, const RenderObjectData& b);
// The light-prepass order: the same keys, then at equal sort distance the larger canvas batch
// order first.
bool CompareLegacyDeferredObjects(const DeferredSortContext& context, const RenderObjectData& a, const RenderObjectData& b);
// Coarse distance bands are on for sort mode 1, and for mode 0 without hidden-surface removal.
bool DeferredSortsByDistance(int32_t opaqueSortMode, bool hiddenSurfaceRemoval);

// One draw's state in the G-buffer pass.
struct GBufferDrawState
{
    static constexpr uint32_t kSubShaderMask = 0x7FFF;
    static constexpr uint32_t kOddNegativeScaleBit = 1u << 15;
    static constexpr uint32_t kLODFadeBit = 1u << 16;

    const void* material = nullptr;
    const void* shader = nullptr;
    const void* pass = nullptr;
    uint32_t word = 0;
    uint32_t lightmapIndices = 0;
    uint32_t stencilRef = 0;
};
DrawStateChangeReason CompareDrawStates(const GBufferDrawState& a, const GBufferDrawState& b);
DrawStateChangeReason CompareGBufferDrawStates(const GBufferDrawState& a, const GBufferDrawState& b);

// The G-buffer stencil reference of an object: 128, 64 more when lit dynamically, and its
// layer's channel bit.
uint32_t ComputeGBufferStencilRef(int32_t lightProbeMode, bool lightmapped, int32_t layerChannel);

// "kestu_Ambient": the ambient colour, linear in linear colour space (alpha as it is).
Vector4f ComputeDeferredAmbient(const ColorRGBAf& ambient, bool linearColorSpace);

// How a light's volume is drawn, from its type, bake state and its volume's reach in front of the
// near plane and beyond the far plane.
enum DeferredLightDraw : int32_t
{
    kDeferredLightQuad = 0,
    kDeferredLightMarkedVolume = 1,
    kDeferredLightInsideVolume = 2,
    kDeferredLightOutsideVolume = 3,
};
DeferredLightDraw ChooseDeferredLightDraw(int32_t lightType, int32_t bakeState, bool reachesNear, bool reachesFar);

// The stencil test of a light's pass: read mask, write mask, reference and whether every outcome
// zeroes (a marked volume clears its mark).
struct DeferredLightStencil
{
    uint8_t readMask = 0;
    uint8_t writeMask = 0xFF;
    uint32_t reference = 0;
    bool zeroes = false;
};
DeferredLightStencil ComputeDeferredLightStencil(uint32_t layerBits, int32_t bakeState, bool marked);

// "_SrcBlend" and "_DstBlend" of the light and reflection passes: additive (1, 1) into an HDR
// target, multiplicative (2, 0) into the logarithmically encoded one of a non-HDR target.
Vector2f ComputeDeferredLightBlend(bool hdr);

// "kestu_LightmapFade" and the z, w of "_LightShadowData" from the loop's shadow-fade vector: a
// light with a bake state keeps the fade for the lightmaps, one without keeps it for its shadow.
void ComputeDeferredLightFades(const Vector4f& fade, int32_t bakeState, float shadowStrength, Vector4f& lightmapFade, Vector4f& lightShadowData);

// Reflection probes in drawing order: importance ascending (a missing one counts 1), then the
// larger box (squared size) first.
struct DeferredReflectionProbe
{
    int16_t importance = 1;
    Vector3f centre;
    Vector3f extents;
    float blendDistance = 0.0f;
    bool boxProjection = false;
    Vector3f position;
    TextureID textureID = 0;
    Vector4f decode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
};
bool CompareReflectionProbes(const DeferredReflectionProbe& a, const DeferredReflectionProbe& b);
// "kestu_SpecCube1_ProbePosition" of a probe's box: (0, 0, 0, max(blend distance, 0.001)).
Vector4f ComputeReflectionProbeBlendPosition(float blendDistance);

// The pixels whose depth lies inside a closed volume drawn next get stencil bit 4: the
// stencil-write material's pass with colour writes off, no culling, depth tested without
// writing, and the mark inverted on every depth failure. The pass's vertex channels.
uint32_t SetupStencilVolumeMark(GfxDevice& device, ShaderPassContext& passContext, bool notEqual, uint32_t reference);
// Every colour channel written on the first target again.
void RestoreColorWrites(GfxDevice& device);

// Flushes the batch (reason 17) and writes the renderer's two probes and their weight (w of
// probe 0's box minimum) into its built-ins and per-batch properties.
void SetReflectionProbeBlendData(DrawBatcher& batcher, const ReflectionProbeBlendInfo& data);
// The probe blend a draw loop bound last: a node's blend is written (SetReflectionProbeBlendData)
// only when it differs from that one.
struct BoundReflectionProbeBlend
{
    ReflectionProbeBlendInfo last;
    bool bound = false;
    void BindForNode(DrawBatcher& batcher, const SharedRenderData& shared, const RenderNode& node, uint32_t nodeIndex);
};
// A zeroed record into the built-ins, both cubes bound.
void InitReflectionProbeBlendData(BuiltinShaderParamValues& builtins);

class DeferredRenderLoop : public GfxThreadSharedObject
{
public:
    enum Flags : uint8_t
    {
        kReflectionsPass = 1u << 0,
        kDynamicBatching = 1u << 1,
        // The lights go through the light-prepass material.
        kLegacyLights = 1u << 2,
    };

    explicit DeferredRenderLoop(MemLabelId label);
    ~DeferredRenderLoop() override;

    RenderLoopContext* context = nullptr;
    // One reference held (null without lightmap settings).
    const LightmapSettingsSharedData* giSettings = nullptr;
    RenderObjectDataList objects;
    // Bit 0: the object went to the leftovers.
    dynamic_array<uint8_t> forwardMarks;
    // Empty until a receiver grows it.
    MinMaxAABB receiverBounds{Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()),
        Vector3f(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity())};
    bool leftoverReceivers = false;
    RenderObjectDataList* leftovers = nullptr;
    dynamic_array<int32_t> order;
    LightLayerChannelMap layerChannels;
    Vector4f lightmapDecode;
    Vector4f dynamicLightmapDecode;
    LightProbeContext lightProbes;
    uint8_t flags = 0;

    // What the jobs read, set before they are scheduled.
    DeferredSortContext sortContext;
    uint32_t excludedLayers = 0;
    bool mainLightBaked = false;
    int32_t shadowmaskMode = kDeferredShadowmaskNone;
    float shadowDistance = 0.0f;
    Matrix4x4f worldToCamera;
    JobGroupHandle sortFence;
    JobGroupHandle classifyFence;
    // Materials whose sub-shader has no deferred pass, found by the classification (each once):
    // the G-buffer draws nothing of them, which the main thread says once per material.
    struct MaterialWithoutPass
    {
        const SharedMaterialData* material;
        const Shader* shader;
    };
    dynamic_array<MaterialWithoutPass> materialsWithoutPass;

    static void SortJob(void* userData);
    static void ClassifyJob(void* userData);
    // The body of one G-buffer job (the device's async function; userData is the loop).
    static void GBufferJob(GfxAsyncCommandArgs* arguments, void* userData);
};

// One G-buffer job's share of the order, with its own copy of the pass context.
class DeferredRenderLoopScratch : public GfxAsyncCommandArgs
{
public:
    // Takes a reference to the context.
    DeferredRenderLoopScratch(MemLabelId label, RenderLoopContext& context, const ShaderPassContext& passContext);
    ~DeferredRenderLoopScratch() override;
    void ReleaseContext();

    ShaderPassContext passContext;
    RenderLoopContext* context;
    const DeviceStencilState* stencilState = nullptr;
    int32_t shadowmaskMode = kDeferredShadowmaskNone;
    bool mainLightBaked = false;
    uint32_t first = 0;
    uint32_t end = 0;
};

// The loop's entry for the dispatch (DeferredRenderLoopFunction).
void RenderDeferredShading(RenderLoopContext& context, RenderObjectDataList& objects, RenderObjectDataList& leftovers, CullResults& cullResults,
    RenderTexture*& depthTarget, RenderTexture*& depthNormalsTarget, bool& resolvedDepth);

// The light-prepass loop's entry for the dispatch (rendering path 2), on this thread: the base
// passes into "Deferred NormalsSpec", the light buffer, then the final passes into the camera
// target.
void RenderLegacyDeferredLighting(RenderLoopContext& context, RenderObjectDataList& objects, RenderObjectDataList& leftovers, CullResults& cullResults,
    RenderTexture*& depthTarget, RenderTexture*& depthNormalsTarget, bool& resolvedDepth);

// The names of the loop's properties, registered once.
void RegisterDeferredPropertyNames();
