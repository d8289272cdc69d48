// The render-loop dispatch: a culled camera's visible render nodes become two flat lists of draw
// records, one per (node, material slot), opaque (queue up to 2500) and transparent (2501 on),
// each record carrying the keys the loops sort by; then the camera's frame runs in its fixed
// order: the opaque list through the loop of the camera's rendering path, skybox, motion vectors,
// halos, opaque image effects, the transparent list through the forward loop, and the depth
// passes a deferred camera needs for its transparent objects.
//
// Everything the loops' jobs read lives in one reference-counted RenderLoopContext (TempJobAlloc,
// freed within a few frames by whoever drops the last reference), so that jobs never read the
// camera or the culling results while the main thread moves on.
//
// Main thread, except retaining and releasing a context, which any holder may do.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderTags.h"

class Camera;
class CullResults;
class Material;
class RenderNodeQueue;
class RenderTexture;
class Shader;
class SharedMaterialData;
struct RenderNode;
struct SharedRenderData;
struct ShadowMapCache;

// One draw of one node with one of its materials.
struct RenderObjectData
{
    // The replacement shader when the camera has one, else the material's shader.
    Shader* shader;
    // Material instance ID << 20 | the low 20 bits of the slot's property-block hash (no hash
    // part when the material instances).
    uint32_t materialSortKey;
    uint32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMeshIndex;
    // The replacement sub-shader; -1 without a replacement shader.
    int16_t subShaderIndex;
    int32_t rendererPriority;
    // The material slot times two.
    uint16_t materialIndex;
    // Modes 1 and 2: larger is nearer; mode 3: a smaller projection on the sort axis.
    float sortDistance;
    // Minus the view-space z of the sort centre (positive in front of the camera).
    float viewDistance;
    // Instancing: mesh identity << 16 | submesh; else 0.
    uint32_t instancingKey;
    // The node's sorting key, or its sorting group's.
    uint32_t sortingKey;
    // The node's own sorting-group word (group in bits 12-31, order in 0-11).
    uint32_t sortingGroup;
};

typedef dynamic_array<RenderObjectData> RenderObjectDataList;

// The shader a camera renders everything with and the tag that picks its sub-shaders.
struct ReplacementShaderRequest
{
    Shader* shader = nullptr;
    ShaderTagID tag;
};

enum TransparencySortMode : int32_t
{
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};

// Queues up to this one are opaque.
constexpr int32_t kOpaqueQueueEnd = 2500;
constexpr int32_t kTransparentQueueStart = 2501;

struct RenderLoopContext
{
    MemLabelId memLabel;
    std::atomic<int32_t> refCount;
    Camera* camera;
    CameraCullingParameters cullingParameters;
    ShadowCullData shadowCullData;
    ShadowMapCache* shadowCache;
    Matrix4x4f worldToCamera;
    Rectf pixelRect;
    Vector3f cameraPosition;
    Vector3f sortAxis;
    int32_t cameraType;
    // Always 1, 2 or 3 once set up.
    int32_t transparencySortMode;
    bool hasReplacementShader;
    int32_t rendererUpdateCounter;
    int32_t stackTargetKind;
    // One reference held.
    SharedRenderData* sharedCullResults;
    RenderNodeQueue* nodes;
    RenderNodeQueue* commandBufferNodes;
    RenderObjectDataList opaqueObjects;
    RenderObjectDataList transparentObjects;
    ReplacementShaderRequest noReplacement;
    // The render loop's slot that holds this context (cleared when it is released).
    RenderLoopContext** ownerSlot;
};

// One per camera (label NewDelete), created with the camera and deleted with it.
struct RenderLoop
{
    RenderLoopContext* context = nullptr;
    ImageFilters imageFilters;

    ImageFilters& GetImageFilters() { return imageFilters; }
};

RenderLoop* CreateRenderLoop();
// Null is ignored; a context still held is released first.
void DeleteRenderLoop(RenderLoop* loop);

// A new context for one render of the camera, holding a reference to the shared results, stored
// in the loop. Right before the camera runs its perform-render function.
RenderLoopContext* CreateRenderLoopContext(Camera& camera, SharedRenderData& shared, RenderLoop& loop);
// One more reference for a holder (a loop scratch, a render-thread command).
void RetainRenderLoopContext(RenderLoopContext& context);
// Drops a holder's reference; the last one frees the lists, the shared results' reference and
// the context. Any thread.
void ReleaseRenderLoopContextReference(RenderLoopContext* context);
// The end of the camera's render: the grab-pass textures go back to the pool, the loop's
// reference is dropped and its slot cleared.
void ReleaseRenderLoopContext(RenderLoop& loop);

// The camera's matrices, position and rectangle into the context, with the sort mode in effect:
// the graphics settings' while the camera follows them, else its own; the default mode becomes
// orthographic for an orthographic camera and perspective otherwise; unknown modes sort as
// perspective.
void SetupRenderLoopCameraParameters(RenderLoop& loop, bool hasReplacementShader);
void ComputeSortDistance(const RenderLoopContext& context, const Vector3f& centre, float& sortDistance, float& viewZ, float fudge);

// The sub-shader of the replacement shader that draws a material (its data: the tag overrides)
// of the shader: the shader's active one without a replacement, the first without a tag, else
// the first whose tag value is the material's own (or, failing that, the shader's); -1 when none
// (not drawn).
int32_t SelectReplacementSubShader(const SharedMaterialData* material, const Shader* shader, const ReplacementShaderRequest& replacement);

// The two lists from the context's nodes, in node order (appended to what they hold).
void BuildRenderObjectLists(RenderLoopContext& context, const ReplacementShaderRequest& replacement);

// The camera's frame, from the context its render created: nothing without a context, a camera
// or culling results.
void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullResults* cullResults, ShadowMapCache* shadowCache);

// Image effects of the opaque list (events 12 and 13) or the final list (18 and 19).
void RenderCameraImageEffects(RenderLoop& loop, bool opaque);
void RenderHalosForCamera(CullResults& cullResults, Camera& camera);
// The camera's projection (regular) or its non-jittered one, then its view.
void SetCameraViewProjection(Camera& camera, bool regular);
void RenderDeferredLeftovers(int32_t renderingPath, RenderLoopContext& context, CullResults& cullResults, bool resolvedDepth, RenderTexture* depthTarget,
    RenderTexture* depthNormalsTarget, RenderObjectDataList& leftovers);
void RenderForwardObjectsIntoDepthTextures(RenderLoopContext& context, RenderTexture* depthTarget, RenderTexture* depthNormalsTarget,
    RenderObjectDataList& objects, bool resolvedDepth, int32_t a, bool keepTarget);

// --- the loops and camera steps the dispatch runs ---

// The forward loop's entry (ForwardRenderLoop.h).
typedef void (*ForwardRenderLoopFunction)(RenderLoopContext& context, RenderObjectDataList& objects, CullResults& cullResults, bool opaque,
    bool disableDynamicBatching, bool mainOpaquePass, uint32_t flags);
// A deferred loop: fills the leftover list with what it cannot draw and hands back its depth and
// depth-normals targets and whether the depth was resolved into a texture of its own.
typedef void (*DeferredRenderLoopFunction)(RenderLoopContext& context, RenderObjectDataList& objects, RenderObjectDataList& leftovers,
    CullResults& cullResults, RenderTexture*& depthTarget, RenderTexture*& depthNormalsTarget, bool& resolvedDepth);
// Runs the command buffers of one camera event.
typedef void (*CameraEventFunction)(Camera& camera, int32_t event);
// Draws the skybox material for the camera.
typedef void (*SkyboxFunction)(Camera& camera, Material& skybox);
typedef void (*CameraStepFunction)(RenderLoopContext& context, CullResults& cullResults);
// Draws the scene's halos for the camera.
typedef void (*HaloFunction)(CullResults& cullResults, Camera& camera);
// Sets the camera's render target up again with the set-up flags.
typedef void (*CameraTargetFunction)(Camera& camera, int32_t setupFlags);
// The depth pass or the replacement pass over a list.
typedef void (*ObjectPassFunction)(RenderLoopContext& context, RenderObjectDataList& objects, const ReplacementShaderRequest& replacement);

// What the dispatch calls; a null entry is a step not built (skipped). The engine's loops and
// steps install themselves at start-up; tests put recording ones in for a while.
struct RenderLoopSteps
{
    ForwardRenderLoopFunction forward;
    DeferredRenderLoopFunction deferredShading;
    DeferredRenderLoopFunction legacyDeferred;
    CameraEventFunction cameraEvent;
    SkyboxFunction skybox;
    CameraStepFunction motionVectors;
    HaloFunction halos;
    CameraTargetFunction setupCameraTarget;
    ObjectPassFunction depthPass;
    ObjectPassFunction replacementPass;
};
RenderLoopSteps& GetRenderLoopSteps();
// The forward loop, the command-buffer events, the skybox, the halos, and the depth, replacement and
// motion-vector passes.
RenderLoopSteps GetDefaultRenderLoopSteps();

// The camera's step of the event (its render callbacks, then its command buffers), run with an
// empty node queue of its own.
void ExecuteCameraEventCommandBuffers(Camera& camera, int32_t event);

// A development trace: with it on, the dispatch prints one line per transparent record
// ("RLD <sorting key hex> <queue> <sort distance>").
void SetRenderLoopTrace(bool enabled);
bool IsRenderLoopTraceEnabled();
