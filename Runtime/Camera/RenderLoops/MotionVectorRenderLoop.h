// The motion-vector pass of a camera that asks for depth and motion vectors: the camera's own
// motion into "_CameraMotionVectorsTexture" (one full-screen quad of the built-in motion-vector
// shader), then the opaque objects that moved, or that must write their own motion, drawn again
// with their "MOTIONVECTORS" pass or the built-in one, as render jobs like the forward loop's.
//
// Main thread, except the sort and the draw jobs, which read the loop until it is released.
#pragma once
#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class ShaderPropertySheet;
struct RenderNode;
namespace ShaderLab
{
class Pass;
class SubShader;
}

struct MotionVectorItem
{
    const SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    ShaderLab::Pass* pass = nullptr;
    int32_t passIndex = 0;
    // Into the loop's copy of the opaque list.
    int32_t objectIndex = 0;
    Matrix4x4f previousWorldToClip;
    Matrix4x4f previousLocalToWorld;
    Matrix4x4f nonJitteredViewProjection;
};

// Render-node flag bit 9: the renderer has last-frame position data; bits 10-11 the mode (0
// camera motion only, 1 per-object motion, 2 force no motion).
constexpr uint32_t kNodeHasLastPositionData = 1u << 9;

class MotionVectorRenderLoop : public GfxThreadSharedObject
{
public:
    // Takes a reference to the context and to the built-in material's data.
    MotionVectorRenderLoop(MemLabelId label, RenderLoopContext& context, SharedMaterialData* builtinMaterial);
    ~MotionVectorRenderLoop() override;

    // One item per opaque object to draw again, from the template (the built-in material,
    // shader, pass and the camera's matrices); currentFrame is the renderer update frame.
    void BuildItems(const MotionVectorItem& base, int32_t currentFrame);
    // The sort job (CompareMotionVectorItems) after nothing.
    void ScheduleSort();
    static void ScheduleDrawJobs(MotionVectorRenderLoop& loop, JobGroupHandle& fence, const ShaderPassContext& passContext);
    static void ExecuteDrawJob(GfxAsyncCommandArgs* arguments, void* userData);

    RenderLoopContext* context;
    RenderObjectDataList objects;
    dynamic_array<MotionVectorItem> items;
    SharedMaterialData* builtinMaterial;
    JobGroupHandle sortFence;
};

// The first "MOTIONVECTORS" pass of the shader's active sub-shader and its index; null when none.
ShaderLab::Pass* FindMotionVectorsPass(const Shader* shader, int32_t& passIndex);

// Whether an object is drawn again: never in mode 0; with last-position data, or moved in this
// transform frame (any element of the matrix apart by more than 0.00001); else only with a
// "MOTIONVECTORS" pass of its own or in mode 2.
bool NeedsMotionVectorRedraw(const RenderNode& node, bool hasMotionPass, int32_t currentFrame);

// First difference wins: sorting key, render queue, top byte of the sort distance's bits
// ascending; instancing key, sort distance, descending; object index ascending.
bool CompareMotionVectorItems(const MotionVectorRenderLoop& loop, const MotionVectorItem& a, const MotionVectorItem& b);

// Items per draw job: the job system's workers (at least one job), n / count + 1, at least 128.
struct MotionVectorJobSplit
{
    int32_t jobCount;
    uint32_t itemsPerJob;
};
MotionVectorJobSplit ComputeMotionVectorJobSplit(uint32_t itemCount, uint32_t workerCount);

// The per-draw values of one item: "_HasLastPositionData", "_ForceNoMotion",
// "_MotionVectorDepthBias", "_NonJitteredVP", "_PreviousVP", "_PreviousM".
void SetMotionVectorDrawProperties(ShaderPropertySheet& sheet, const MotionVectorItem& item, const RenderNode& node, bool dynamicBatching);

// The built-in motion-vector shader is set, supported, and the device renders two half floats.
bool MotionVectorsSupported();
// The device projection of the camera's non-jittered projection times its view (mono: eye 2).
Matrix4x4f ComputeNonJitteredViewProjection(const Camera& camera, int32_t eye);
void ComputeMotionVectorMatrices(const Camera& camera, MotionVectorItem& item);
// This frame's non-jittered view-projection becomes the camera's current world-to-clip, the
// previous one at the next frame.
void StoreCameraMotionMatrices(Camera& camera, const MotionVectorItem& item);

// The whole pass (the dispatch's motion-vector step).
void RenderCameraMotionVectors(RenderLoopContext& context, CullResults& cullResults);
