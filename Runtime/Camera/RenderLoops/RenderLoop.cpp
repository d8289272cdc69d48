#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GrabPassTextures.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/MotionVectorRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementPass.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
// The kind of target of a camera that draws straight into the back buffer.
constexpr int32_t kStackTargetBackBuffer = 2;
// The keyword of cubemap stereo rendering, cleared around image effects.
constexpr ShaderKeyword kStereoCubemapRenderKeyword = 31;
// Camera set-up flags that re-bind the camera's target (and, with 32, its viewport too).
constexpr int32_t kSetupTargetOnly = 4;
constexpr int32_t kSetupTargetAndViewport = 36;
// A render node's cast-shadows mode 3: the renderer only casts shadows.
constexpr uint32_t kShadowsOnly = 3;
constexpr uint32_t kNoSortingGroup = 0xFFFFF;
// Flags of the forward loop's deferred-leftover call.
constexpr uint32_t kForwardDeferredLeftovers = 128;

RenderLoopSteps s_Steps = GetDefaultRenderLoopSteps();
bool s_Trace = false;

// The material's own value of the tag, or 0.
ShaderTagID FindMaterialTag(const SharedMaterialData& material, ShaderTagID tag)
{
    return material.GetTag(tag);
}

const ShaderLab::RuntimeShader* RuntimeOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetShaderLabShader() : nullptr;
}

} // namespace

int32_t SelectReplacementSubShader(const SharedMaterialData* material, const Shader* shader, const ReplacementShaderRequest& replacement)
{
    const ShaderLab::RuntimeShader* own = RuntimeOf(shader);
    if (replacement.shader == nullptr)
        return own != nullptr ? own->GetActiveSubShaderIndex() : -1;
    if (!replacement.tag.IsValid())
        return 0;
    ShaderTagID value = material != nullptr ? FindMaterialTag(*material, replacement.tag) : ShaderTagID();
    if (!value.IsValid() && own != nullptr)
        value = own->GetTag(replacement.tag, false);
    if (!value.IsValid())
        return -1;
    const ShaderLab::RuntimeShader* runtime = RuntimeOf(replacement.shader);
    return runtime != nullptr ? runtime->FindSubShaderWithTag(replacement.tag, value) : -1;
}

namespace
{

// The low 20 bits of the slot's property-block hash: bits 1-31 of its hash word.
uint32_t PropertyBlockHashBits(const RenderNode& node, int32_t slot)
{
    uint32_t word = node.customPropertiesFlags;
    if ((node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag) != 0)
    {
        word = 0;
        if (slot < RenderNode::GetPerMaterialPropertyCount(node))
            word = static_cast<const RenderNodePerMaterialProperties*>(node.customProperties)[slot].hash;
    }
    return (word >> 1) & 0xFFFFF;
}

void DestroyContext(RenderLoopContext* context)
{
    if (context->sharedCullResults != nullptr)
        ReleaseSharedRenderData(context->sharedCullResults);
    context->sharedCullResults = nullptr;
    context->transparentObjects.free_storage();
    context->opaqueObjects.free_storage();
    const MemLabelId label = context->memLabel;
    KESTU_DELETE(context, label);
}

void RunCameraEvent(Camera& camera, int32_t event)
{
    if (s_Steps.cameraEvent != nullptr)
        s_Steps.cameraEvent(camera, event);
}

// Restores the device's wireframe flag however the render is left.
class WireframeScope
{
public:
    explicit WireframeScope(GfxDevice* device) : m_Device(device), m_Wireframe(device != nullptr && device->GetWireframe()) {}
    ~WireframeScope()
    {
        if (m_Device != nullptr)
            m_Device->SetWireframe(m_Wireframe);
    }
    WireframeScope(const WireframeScope&) = delete;
    WireframeScope& operator=(const WireframeScope&) = delete;

private:
    GfxDevice* m_Device;
    bool m_Wireframe;
};

void RunForward(RenderLoopContext& context, RenderObjectDataList& objects, CullResults& cullResults, bool opaque, bool disableDynamicBatching,
    bool mainOpaquePass, uint32_t flags)
{
    if (s_Steps.forward != nullptr)
        s_Steps.forward(context, objects, cullResults, opaque, disableDynamicBatching, mainOpaquePass, flags);
}
} // namespace

namespace
{
void DrawCameraSkybox(Camera& camera, Material& skybox)
{
    RenderSkybox(&skybox, camera);
}
} // namespace

RenderLoopSteps GetDefaultRenderLoopSteps()
{
    RenderLoopSteps steps = {};
    steps.forward = &RunForwardShaderRenderLoop;
    steps.cameraEvent = &ExecuteCameraEventCommandBuffers;
    steps.skybox = &DrawCameraSkybox;
    steps.halos = &RenderSceneHalos;
    steps.deferredShading = &RenderDeferredShading;
    steps.legacyDeferred = &RenderLegacyDeferredLighting;
    steps.depthPass = &RunDepthPassStep;
    steps.replacementPass = &RunReplacementPassStep;
    steps.motionVectors = &RenderCameraMotionVectors;
    return steps;
}

RenderLoopSteps& GetRenderLoopSteps()
{
    return s_Steps;
}

void SetRenderLoopTrace(bool enabled)
{
    s_Trace = enabled;
}

bool IsRenderLoopTraceEnabled()
{
    return s_Trace;
}

RenderLoop* CreateRenderLoop()
{
    return KESTU_NEW(RenderLoop, MemLabelIdentifier::NewDelete);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    ReleaseRenderLoopContext(*loop);
    loop->imageFilters.Clear();
    KESTU_DELETE(loop, MemLabelIdentifier::NewDelete);
}

RenderLoopContext* CreateRenderLoopContext(Camera& camera, SharedRenderData& shared, RenderLoop& loop)
{
    // A context the previous render left behind goes first: its slot is reused.
    ReleaseRenderLoopContext(loop);
    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    RenderLoopContext* context = KESTU_NEW(RenderLoopContext, label);
    context->memLabel = label;
    context->refCount.store(1, std::memory_order_relaxed);
    context->camera = &camera;
    context->shadowCache = nullptr;
    context->worldToCamera = Matrix4x4f::identity;
    context->pixelRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    context->cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    context->sortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    context->cameraType = 0;
    context->transparencySortMode = kTransparencySortPerspective;
    context->hasReplacementShader = false;
    context->rendererUpdateCounter = 0;
    context->opaqueObjects = RenderObjectDataList(label);
    context->transparentObjects = RenderObjectDataList(label);
    loop.context = context;
    context->ownerSlot = &loop.context;
    shared.refCount.fetch_add(1, std::memory_order_relaxed);
    context->sharedCullResults = &shared;
    context->nodes = &shared.queue;
    context->commandBufferNodes = &shared.secondQueue;
    // The kind of target the camera stack being rendered draws into (the back buffer outside one).
    const CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    context->stackTargetKind = stack != nullptr ? stack->targetType : kStackTargetBackBuffer;
    return context;
}

void RetainRenderLoopContext(RenderLoopContext& context)
{
    context.refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseRenderLoopContextReference(RenderLoopContext* context)
{
    if (context == nullptr)
        return;
    if (context->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    DestroyContext(context);
}

void ReleaseRenderLoopContext(RenderLoop& loop)
{
    // The camera's grab textures are done with once its loop ends.
    ReleaseGrabTextures();
    RenderLoopContext* context = loop.context;
    loop.context = nullptr;
    if (context == nullptr)
        return;
    context->ownerSlot = nullptr;
    ReleaseRenderLoopContextReference(context);
}

void SetupRenderLoopCameraParameters(RenderLoop& loop, bool hasReplacementShader)
{
    RenderLoopContext& context = *loop.context;
    const Camera& camera = *context.camera;
    context.worldToCamera = camera.GetWorldToCameraMatrix();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    context.cameraPosition = Vector3f(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    context.pixelRect = camera.GetPixelRect();
    context.cameraType = context.cullingParameters.cameraType;

    int32_t mode = camera.m_TransparencySortMode;
    Vector3f axis = camera.m_TransparencySortAxis;
    if (camera.m_ImplicitTransparencySortSettings)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        mode = settings != nullptr ? settings->m_TransparencySortMode : kTransparencySortDefault;
        axis = settings != nullptr ? settings->m_TransparencySortAxis : Vector3f(0.0f, 0.0f, 1.0f);
    }
    if (mode == kTransparencySortDefault)
        mode = camera.GetOrthographic() ? kTransparencySortOrthographic : kTransparencySortPerspective;
    else if (mode != kTransparencySortOrthographic && mode != kTransparencySortCustomAxis)
        mode = kTransparencySortPerspective; // any other stored value
    context.transparencySortMode = mode;
    context.sortAxis = axis;
    context.hasReplacementShader = hasReplacementShader;
}

void ComputeSortDistance(const RenderLoopContext& context, const Vector3f& centre, float& sortDistance, float& viewZ, float fudge)
{
    const Matrix4x4f& view = context.worldToCamera;
    viewZ = view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
    switch (context.transparencySortMode)
    {
        case kTransparencySortOrthographic:
            sortDistance = viewZ - fudge;
            return;
        case kTransparencySortCustomAxis:
            sortDistance = -(Dot(centre, context.sortAxis) + fudge);
            return;
        default:
        {
            const Vector3f d = centre - context.cameraPosition;
            const float d2 = Dot(d, d);
            if (fudge == 0.0f)
            {
                sortDistance = -d2;
                return;
            }
            const float l = std::sqrt(d2) + fudge;
            sortDistance = l >= 0.0f ? -(l * l) : l * l;
            return;
        }
    }
}

void BuildRenderObjectLists(RenderLoopContext& context, const ReplacementShaderRequest& replacement)
{
    if (context.nodes == nullptr)
        return;
    const dynamic_array<RenderNode>& nodes = context.nodes->GetNodes();
    const dynamic_array<SortingGroupSortRecord>* groups = context.sharedCullResults != nullptr ? &context.sharedCullResults->sortingGroups : nullptr;
    const ShaderLab::RuntimeShader* replacementRuntime = RuntimeOf(replacement.shader);
    // Most nodes give one record; the lists are freed with the context every frame.
    context.transparentObjects.reserve(context.transparentObjects.size() + nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const RenderNode& node = nodes[i];
        const BaseRendererData& data = node.rendererData;
        if (data.GetCastShadows() == kShadowsOnly || node.materialCount <= 0 || node.materials == nullptr)
            continue;

        Vector3f centre = data.worldAABB.m_Center;
        uint32_t sortingKey = data.sortKey;
        const uint32_t group = data.sortingGroupWord >> BaseRendererData::kSortingGroupShift;
        if (group != kNoSortingGroup && groups != nullptr && group < groups->size())
        {
            centre = (*groups)[group].position;
            sortingKey = (*groups)[group].sortingKey;
        }
        float sortDistance = 0.0f;
        float viewZ = 0.0f;
        ComputeSortDistance(context, centre, sortDistance, viewZ, node.sortingFudge);

        const int32_t subMeshCount = data.staticBatchSubMeshCount;
        for (int32_t j = 0; j < node.materialCount; ++j)
        {
            const RenderNodeMaterial& slot = node.materials[j];
            const SharedMaterialData* material = slot.sharedData;
            Shader* materialShader = material != nullptr ? material->shader : nullptr;
            const int32_t subShader = SelectReplacementSubShader(material, materialShader, replacement);
            if (replacement.shader != nullptr && subShader < 0)
                continue;

            int32_t queue = slot.customValue;
            if (queue < 0)
            {
                if (replacement.shader != nullptr)
                    queue = replacementRuntime != nullptr ? replacementRuntime->GetSubShaderQueue(subShader) : 2000;
                else if (const ShaderLab::RuntimeShader* runtime = RuntimeOf(materialShader))
                    queue = runtime->GetQueue();
                else
                    queue = 2000;
            }
            RenderObjectDataList& list = queue <= kOpaqueQueueEnd ? context.opaqueObjects : context.transparentObjects;
            RenderObjectData& record = list.push_back();
            const bool instancing = material != nullptr && material->enableInstancing;
            record.shader = replacement.shader != nullptr ? replacement.shader : materialShader;
            const uint32_t instanceID = material != nullptr ? uint32_t(material->materialInstanceID) : 0u;
            record.materialSortKey = (instanceID << 20) | (instancing ? 0u : PropertyBlockHashBits(node, j));
            record.nodeIndex = uint32_t(i);
            record.renderQueue = int16_t(std::clamp(queue, -32768, 32767));
            record.subMeshIndex = uint16_t(data.staticBatchFirstSubMesh + (subMeshCount == 0 || j < subMeshCount ? j : subMeshCount - 1));
            record.subShaderIndex = int16_t(replacement.shader != nullptr ? subShader : -1);
            record.rendererPriority = data.rendererPriority;
            record.materialIndex = uint16_t(j * 2);
            record.sortDistance = sortDistance;
            record.viewDistance = -viewZ;
            record.instancingKey = instancing ? (uint32_t(node.rendererKindValue) << 16) | record.subMeshIndex : 0u;
            record.sortingKey = sortingKey;
            record.sortingGroup = data.sortingGroupWord;
        }
    }
}

void SetCameraViewProjection(Camera& camera, bool regular)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(regular ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjectionMatrix());
    device->SetViewMatrix(camera.GetWorldToCameraMatrix());
}

void RenderHalosForCamera(CullResults& cullResults, Camera& camera)
{
    // A replacement render draws no halos.
    if (cullResults.replacementShader != nullptr || s_Steps.halos == nullptr)
        return;
    s_Steps.halos(cullResults, camera);
}

void ExecuteCameraEventCommandBuffers(Camera& camera, int32_t event)
{
    // The camera's own step: the render callbacks of the event's code, then its command buffers.
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    camera.ExecuteCommandBuffers(event, nullptr, queue);
}

void RenderCameraImageEffects(RenderLoop& loop, bool opaque)
{
    if (loop.context == nullptr)
        return;
    Camera& camera = *loop.context->camera;
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    bool stereoCubemap = false;
    if (passContext != nullptr)
    {
        stereoCubemap = passContext->keywords.IsEnabled(kStereoCubemapRenderKeyword);
        passContext->keywords.Disable(kStereoCubemapRenderKeyword);
    }
    RunCameraEvent(camera, opaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    const ImageFilters& filters = loop.imageFilters;
    camera.SetCurrentTarget(opaque ? RenderImageFiltersOpaque(filters.GetOpaqueFilters()) : RenderImageFiltersFinal(filters.GetFinalFilters()));
    if (s_Steps.setupCameraTarget != nullptr)
        s_Steps.setupCameraTarget(camera, kSetupTargetOnly);
    RunCameraEvent(camera, opaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
    if (passContext != nullptr)
        passContext->keywords.Set(kStereoCubemapRenderKeyword, stereoCubemap);
}

void RenderForwardObjectsIntoDepthTextures(RenderLoopContext& context, RenderTexture* depthTarget, RenderTexture* depthNormalsTarget,
    RenderObjectDataList& objects, bool resolvedDepth, int32_t a, bool keepTarget)
{
    if (depthTarget == nullptr || objects.empty())
        return;
    Camera& camera = *context.camera;
    GfxDevice* device = GetGfxDevice();
    RenderTexture* cameraTarget = camera.GetCurrentTarget();
    RenderSurfaceBase* cameraDepth = cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : nullptr;
    const int32_t setupFlags = keepTarget ? kSetupTargetOnly : kSetupTargetAndViewport;
    auto bind = [&](RenderSurfaceBase* color, RenderSurfaceBase* depth) {
        if (device == nullptr || color == nullptr)
            return;
        RenderTargetSetup setup;
        setup.InitSingle(color, depth);
        device->SetRenderTargets(setup);
    };
    if (a == 0 && GetGraphicsCaps().hasDeferredDepthTexture && (camera.m_DepthTextureMode & 1) != 0)
    {
        if (resolvedDepth)
            bind(depthTarget->GetDepthSurface(), depthTarget->GetDepthSurface());
        else
            bind(depthTarget->GetColorSurface(), cameraDepth);
        if (s_Steps.depthPass != nullptr)
            s_Steps.depthPass(context, objects, context.noReplacement);
        if (s_Steps.setupCameraTarget != nullptr)
            s_Steps.setupCameraTarget(camera, setupFlags);
    }
    if (depthNormalsTarget != nullptr && (camera.m_DepthTextureMode & 2) != 0)
    {
        const GraphicsSettings* graphicsSettings = GetGraphicsSettingsPtr();
        if (graphicsSettings == nullptr)
            return;
        const BuiltinShaderSettings& settings = graphicsSettings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
        Shader* shader = settings.m_Shader;
        if (settings.m_Mode == 0 || shader == nullptr)
            return;
        bind(depthNormalsTarget->GetColorSurface(), cameraDepth);
        ReplacementShaderRequest request;
        request.shader = shader;
        request.tag = GetBuiltinShaderTags().renderType;
        if (s_Steps.replacementPass != nullptr)
            s_Steps.replacementPass(context, objects, request);
        if (s_Steps.setupCameraTarget != nullptr)
            s_Steps.setupCameraTarget(camera, setupFlags);
    }
}

void RenderDeferredLeftovers(int32_t renderingPath, RenderLoopContext& context, CullResults& cullResults, bool resolvedDepth, RenderTexture* depthTarget,
    RenderTexture* depthNormalsTarget, RenderObjectDataList& leftovers)
{
    if (leftovers.empty())
        return;
    // Deferred shading draws its leftovers without fog.
    RenderSettings* settings = renderingPath == 3 ? GetRenderSettingsPtr() : nullptr;
    const bool fog = settings != nullptr && settings->m_Fog;
    if (settings != nullptr)
        settings->SetFogEnabled(false);
    RunForward(context, leftovers, cullResults, true, true, false, kForwardDeferredLeftovers);
    RenderForwardObjectsIntoDepthTextures(context, depthTarget, depthNormalsTarget, leftovers, resolvedDepth, 1, true);
    if (settings != nullptr)
        settings->SetFogEnabled(fog);
}

void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullResults* cullResults, ShadowMapCache* shadowCache)
{
    RenderLoopContext* context = loop.context;
    if (context == nullptr || context->camera == nullptr || cullResults == nullptr)
        return;
    Camera& camera = *context->camera;

    // 1-2: what the jobs read, copied once.
    context->cullingParameters = cullResults->cullingParameters;
    if (cullResults->shadowCullingData != nullptr)
        context->shadowCullData = *cullResults->shadowCullingData;
    context->shadowCache = shadowCache;
    const RendererUpdateManager* updates = GetRendererUpdateManagerPtr();
    context->rendererUpdateCounter = updates != nullptr ? int32_t(updates->GetFrameNumber()) : 0;
    // 3 and 17.
    WireframeScope wireframe(GetGfxDevice());

    ReplacementShaderRequest replacement;
    replacement.shader = cullResults->replacementShader;
    replacement.tag = cullResults->replacementTag;
    SetupRenderLoopCameraParameters(loop, replacement.shader != nullptr);
    BuildRenderObjectLists(*context, replacement);
    if (s_Trace)
        for (const RenderObjectData& record : context->transparentObjects)
            LogStringMsg("RLD %08x %d %g", record.sortingKey, int32_t(record.renderQueue), double(record.sortDistance));

    // 6: the opaque list by rendering path. A deferred path without its loop draws forward.
    RenderTexture* depthTarget = nullptr;
    RenderTexture* depthNormalsTarget = nullptr;
    bool resolvedDepth = false;
    DeferredRenderLoopFunction deferred = renderingPath == 3 ? s_Steps.deferredShading : renderingPath == 2 ? s_Steps.legacyDeferred : nullptr;
    if (deferred != nullptr)
    {
        RenderObjectDataList leftovers(renderingPath == 3 ? MemLabelIdentifier::TempJobAlloc : MemLabelIdentifier::TempAlloc);
        deferred(*context, context->opaqueObjects, leftovers, *cullResults, depthTarget, depthNormalsTarget, resolvedDepth);
        RenderDeferredLeftovers(renderingPath, *context, *cullResults, resolvedDepth, depthTarget, depthNormalsTarget, leftovers);
    }
    else
        RunForward(*context, context->opaqueObjects, *cullResults, true, false, true, 0);

    // 7: the skybox between its events.
    if (camera.m_ClearFlags == 1 && s_Steps.skybox != nullptr)
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        if (Material* skybox = settings != nullptr ? settings->GetSkyboxMaterial() : nullptr)
        {
            RunCameraEvent(camera, kCameraEventBeforeSkybox);
            s_Steps.skybox(camera, *skybox);
            RunCameraEvent(camera, kCameraEventAfterSkybox);
        }
    }
    // 8-9.
    if ((camera.m_DepthTextureMode & 5) == 5 && s_Steps.motionVectors != nullptr)
        s_Steps.motionVectors(*context, *cullResults);
    RenderHalosForCamera(*cullResults, camera);
    // 10-12 (no stereo rendering here: the pool's stereo mode stays 0).
    RenderCameraImageEffects(loop, true);
    // 13-16.
    SetCameraViewProjection(camera, camera.GetJitteredProjectionForTransparent());
    RunForward(*context, context->transparentObjects, *cullResults, false, false, false, 0);
    RenderForwardObjectsIntoDepthTextures(*context, depthTarget, depthNormalsTarget, context->transparentObjects, resolvedDepth, 0, false);
    SetCameraViewProjection(camera, true);
    // The device's frame counters once the camera has drawn (the player's frame statistics).
    if (s_Trace)
        if (GfxDevice* device = GetGfxDevice())
        {
            const GfxDeviceStats::Counters& counters = device->GetFrameStats().counters;
            LogStringMsg("RLS draws %u batches %u triangles %llu vertices %llu dynamic batches %u meshes %u", counters.drawCalls, counters.batches,
                (unsigned long long)counters.primitives, (unsigned long long)counters.vertices, counters.dynamicBatches, counters.dynamicBatchedMeshes);
        }
}
