// The culling output of one camera for one frame: constructed empty by whoever culls, filled by
// the camera's cull (its culling record, then CullScene), read by its render and destroyed at
// the end of that render (DeleteCullResults for results allocated with TempJobAlloc). Every
// array in it is sized per frame from TempJobAlloc and goes with the destructor, which first
// waits for every culling job still writing into it.
//
// Main thread; culling jobs write the visible and per-type lists until their fences complete.
#pragma once
#include <cstdint>
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/NonCopyable.h"

class ExtraRenderNodeProvider;
class Shader;
struct ShadowCasterRecord;
struct SharedRenderData;
struct ShadowCullData;

class CullResults : public NonCopyable
{
public:
    // Empty lists with their labels, no visible-list storage, empty fences, not culled.
    CullResults();
    // WaitForCullingJobs, then every per-frame array is freed and every provider released.
    ~CullResults();

    SceneCullingParameters& GetSceneCullingParameters() { return cullingParameters.base; }
    const SceneCullingParameters& GetSceneCullingParameters() const { return cullingParameters.base; }

    JobGroupHandle occlusionFence;
    JobGroupHandle rendererCullingFence;
    JobGroupHandle lightCullingFinishFence;
    JobGroupHandle lightCullingFence;
    // Entry k holds ascending positions in scene node list k.
    IndexList visibleLists[kSceneNodeListCount];
    bool occlusionInUse;
    void* occlusionVisibility;
    JobGroupHandle rendererTypeFilterFence;
    // The visible renderers whose game object handles "OnWillRenderObject".
    dynamic_array<BaseRenderer*> willRenderRenderers;
    // The visible renderers of each type that has renderer-type callbacks.
    dynamic_array<BaseRenderer*> rendererTypeLists[kRendererTypeCount];
    JobGroupHandle reflectionProbeCullingFence;
    JobGroupHandle reflectionProbeFinishFence;
    // Every candidate probe with its visible flag, written by the probe finish job.
    dynamic_array<VisibleReflectionProbeRecord> visibleReflectionProbes;
    dynamic_array<int32_t> reflectionProbeCandidates;
    // The camera's level-of-detail results, one per LOD data set (the parameters point here).
    dynamic_array<LODDataArray> lodData;
    dynamic_array<ExtraRenderNodeProvider*> extraRenderNodeProviders;
    // Written by the light-culling finish job: read after lightCullingFinishFence.
    ActiveLights activeLights;
    dynamic_array<ShadowCasterRecord> shadowCasterRecords;
    // The extra lights' positions in the active lights.
    dynamic_array<int32_t> lightIndices;
    // Per candidate spot or point light: 1 when it casts full-strength shadows.
    dynamic_array<uint8_t> lightShadowFlags;
    // Null unless lights are culled; freed with TempJobAlloc.
    ShadowCullData* shadowCullingData;
    // The camera's culling record; its base is the scene culling parameters.
    CameraCullingParameters cullingParameters;
    // Set once CullScene returned (the results are valid).
    bool culled;
    // The rendering path the camera resolved when it culled.
    int32_t renderingPath = 1;
    // Made on the render's first request (GetOrCreateSharedRenderData); one reference held.
    SharedRenderData* sharedRenderData;
    // The shader the camera renders everything with (null: none) and the tag choosing its
    // sub-shaders.
    Shader* replacementShader;
    ShaderTagID replacementTag;
    // The frame the results were made in: culling memory must go within it (checked where
    // assertions are on).
    uint64_t frame;
};
