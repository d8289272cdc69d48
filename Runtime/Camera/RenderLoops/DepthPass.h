// The depth pass: the "SHADOWCASTER" passes of opaque objects drawn into the active depth target
// (the camera's depth texture, the depth of a deferred camera's forward objects). The items are
// gathered on the main thread, sorted in a job and drawn by one or more render jobs through the
// draw batcher. The pass is reference counted (TempJobAlloc) and holds a reference to the shared
// culling results until the last job has run.
//
// The replacement pass shares its per-job scratch.
#pragma once
#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"

class RenderTexture;
struct RenderNode;
struct SharedRenderData;

// One job's share of a depth or replacement pass, with its own copy of the pass context.
class DepthOrReplacementPassScratch : public GfxAsyncCommandArgs
{
public:
    DepthOrReplacementPassScratch(MemLabelId label, const ShaderPassContext& context);

    ShaderPassContext passContext;
    int32_t firstItem = 0;
    int32_t itemCount = 0;
};

// How n items are shared: min(device jobs, n / 256 + 1) jobs (at least one) of n / count items,
// the last taking the rest.
struct DepthPassJobSplit
{
    int32_t jobCount;
    int32_t itemsPerJob;
};
DepthPassJobSplit ComputeDepthPassJobSplit(int32_t itemCount, int32_t deviceJobCount);

// A depth or replacement pass's execution: its sort job (run here without job workers), then its
// items in the split's runs on the device's render jobs, each with its own scratch, passData
// their user data; the pass's creation reference goes to the device (at once without a device
// or items).
void ExecuteDepthOrReplacementPass(GfxThreadSharedObject& pass, void* passData, int32_t itemCount, JobGroupHandle& sortFence, JobFunc sortJob,
    GfxAsyncCommandFunction drawJob, const ShaderPassContext& passContext);

// The z row of the world-to-camera matrix at the point.
float ComputeViewDepth(const Matrix4x4f& worldToCamera, const Vector3f& point);

// The first static submesh of the node plus the material slot, clamped to its last static
// submesh when it is statically batched.
int32_t GetNodeSubMeshForMaterial(const RenderNode& node, int32_t slot);

// Low half: static batch identity (bits 0-15), first static submesh (16-23), the material's sort
// index >> 1 (24-31); high half: bits 22-31 of the view depth's bit pattern (0-9), the static
// batch identity or all ones (10-23), the sub-shader (24-31).
uint64_t ComputeDepthPassSortKey(const RenderNode& node, int32_t materialSortIndex, float viewDepth, int32_t subShaderIndex);

struct DepthPassItem
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    uint32_t subShaderIndex;
    Shader* shader;
    // The node's material slot.
    uint32_t materialIndex;
};

class DepthPass : public GfxThreadSharedObject
{
public:
    // One reference to the shared results.
    DepthPass(MemLabelId label, SharedRenderData& shared);
    ~DepthPass() override;

    // The view matrix, the shadow projection and the batching flags.
    void Prepare(const Matrix4x4f& worldToCamera, bool disableBatching);
    // Every material of every node but shadows-only ones, at the view depth of its bounds centre.
    void PrepareFromNodes(const ReplacementShaderRequest& replacement);
    void PrepareFromObjects(const RenderObjectDataList& objects, const ReplacementShaderRequest& replacement);
    // Kept when the material's queue is opaque and its sub-shader has a "SHADOWCASTER" pass.
    void AddItem(uint32_t nodeIndex, const RenderNode& node, int32_t materialIndex, const ReplacementShaderRequest& replacement, float viewDepth);
    // The sort job, the draw jobs, then this pass's creation reference goes (it may be gone on
    // return).
    void Execute(const ShaderPassContext& passContext);
    static void ExecuteJob(GfxAsyncCommandArgs* scratch, void* pass);

    SharedRenderData* shared;
    dynamic_array<DepthPassItem> items;
    JobGroupHandle sortFence;
    Matrix4x4f worldToCamera;
    int32_t shadowProjection = 1;
    bool dynamicBatching = false;
    bool instancingAllowed = true;
};

// The shared results' visible nodes into the active target; nothing for an empty queue. The
// device's view matrix is the camera's.
void RenderDepthPassForCullResults(SharedRenderData& shared, const ReplacementShaderRequest& replacement, bool disableBatching,
    const ShaderPassContext& passContext);
void RenderDepthPassForObjects(const RenderObjectDataList& objects, SharedRenderData& shared, const ReplacementShaderRequest& replacement,
    bool disableBatching, const ShaderPassContext& passContext, const Matrix4x4f& worldToCamera);

// The render-loop step: the objects of the context through the depth pass.
void RunDepthPassStep(RenderLoopContext& context, RenderObjectDataList& objects, const ReplacementShaderRequest& replacement);

// A deferred camera's depth-normals texture made from its G-buffer by the shader
// "Hidden/Internal-CombineDepthNormals" (its material made on first use and kept): the stack's
// built-in depth-normals temporary, camera-sized, point filtered, named "Camera DepthNormals",
// published as "_CameraDepthNormalsTexture" and "_LastCameraDepthNormalsTexture". Null without
// the shader or a temporary (the objects are the loop's; the texture covers them all).
RenderTexture* CombineDeferredDepthNormals(RenderLoopContext& context, const RenderObjectDataList& objects);
