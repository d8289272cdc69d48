#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GrabPassTextures.h"
#include "Runtime/Camera/LightmapBindings.h"
#include "Runtime/Camera/PerDrawBuiltins.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
constexpr int32_t kForwardLightModeAlways = 0;
constexpr int32_t kForwardLightModeVertex = 1;
constexpr int32_t kForwardLightModeVertexLightmapped = 2;
constexpr int32_t kForwardLightModeForwardBase = 4;
constexpr int32_t kForwardLightModeForwardAdd = 5;
// The shader families of the forward and the two vertex-lit sub-shaders.
constexpr int32_t kForwardFamilyVertex = 0;
constexpr int32_t kForwardFamilyVertexLightmapped = 1;
constexpr int32_t kForwardFamilyForward = 2;
// Pass flag bit 0: the pass needs soft vegetation.
constexpr uint32_t kForwardPassNeedsSoftVegetation = 1;
constexpr int32_t kForwardVertexLitPath = 0;
constexpr int32_t kForwardTransparentQueueEnd = 5000;
// Camera events around the opaque and the transparent calls.
constexpr int32_t kForwardCameraTypeWithoutInstancing = 4;
constexpr float kForwardLightTolerance = 0.000001f;

bool IsNodeLightmapped(const RenderNode& node)
{
    return node.rendererData.lightmapIndex < 0xFFFE;
}

const ShaderPropertySheet* GetForwardObjectCustomProperties(const RenderNode& node, const RenderObjectData& object)
{
    if (node.customProperties == nullptr)
        return nullptr;
    if ((node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag) == 0)
        return static_cast<const ShaderPropertySheet*>(node.customProperties);
    const int32_t slot = int32_t(object.materialIndex / 2);
    if (slot >= RenderNode::GetPerMaterialPropertyCount(node))
        return nullptr;
    return static_cast<const RenderNodePerMaterialProperties*>(node.customProperties)[slot].block;
}

bool LightCastsForwardShadows(const ActiveLight* light)
{
    return light != nullptr && light->hasVisibleShadows != 0 && light->shadowCasterIndex >= 0;
}

int32_t LoadNodeCallbackQueue(const RenderNode& node)
{
    return std::atomic_ref<const int32_t>(node.callbackQueue).load(std::memory_order_acquire);
}

// The job that gives each draw job the callback node and queue it starts from, once the items
// are sorted. Its data lives in job memory and goes with it.
struct ForwardCallbackStartsJob
{
    const ForwardShaderRenderLoop* loop;
    dynamic_array<int32_t> callbackQueues;
    dynamic_array<ForwardShaderRenderLoopScratch*> scratches;
    uint32_t firstCallbackNode;
    uint32_t itemsPerJob;
    int32_t firstQueue;

    explicit ForwardCallbackStartsJob(MemLabelId label) : callbackQueues(label), scratches(label) {}
};

void FindForwardCallbackStartsJob(void* userData)
{
    ForwardCallbackStartsJob* job = static_cast<ForwardCallbackStartsJob*>(userData);
    const ForwardShaderRenderLoop& loop = *job->loop;
    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    dynamic_array<int32_t> itemQueues(label);
    itemQueues.resize_uninitialized(loop.passItems.size());
    for (size_t i = 0; i < loop.passItems.size(); ++i)
        itemQueues[i] = loop.objects[loop.passItems[i].objectIndex].renderQueue;
    dynamic_array<ForwardCallbackStart> starts(label);
    starts.resize_uninitialized(job->scratches.size());
    FindJobCallbackStarts(itemQueues.data(), uint32_t(itemQueues.size()), job->itemsPerJob, int32_t(job->scratches.size()), job->callbackQueues.data(),
        uint32_t(job->callbackQueues.size()), job->firstCallbackNode, job->firstQueue, starts.data());
    for (size_t k = 0; k < job->scratches.size(); ++k)
    {
        job->scratches[k]->firstCallbackNode = starts[k].nodeIndex;
        job->scratches[k]->currentQueue = starts[k].queue;
    }
    KESTU_DELETE(job, label);
}
} // namespace

ForwardShaderRenderLoop::ForwardShaderRenderLoop(MemLabelId label)
    : GfxThreadSharedObject(label), objects(label), lightBlockOffsets(label), lightBlocks(label), passItems(label), shadowedLights(label), grabPasses(label)
{
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    ReleaseShadowResources();
    if (giSettings != nullptr)
        giSettings->Release();
}

ForwardShaderRenderLoopScratch::ForwardShaderRenderLoopScratch(MemLabelId label, RenderLoopContext& renderContext, const ShaderPassContext& pass)
    : GfxAsyncCommandArgs(label), passContext(label), context(&renderContext)
{
    passContext.CopyFrom(pass);
    RetainRenderLoopContext(renderContext);
}

ForwardShaderRenderLoopScratch::~ForwardShaderRenderLoopScratch()
{
    ReleaseContext();
}

void ForwardShaderRenderLoopScratch::ReleaseContext()
{
    RenderLoopContext* held = context;
    context = nullptr;
    ReleaseRenderLoopContextReference(held);
}

bool IsForwardPassUsable(bool softVegetation, uint32_t passFlags, int32_t passType, bool lightmapped, bool vertexLitPath, bool hasPixelLights,
    const ShaderTagID* disabledPasses, size_t disabledCount)
{
    if ((passFlags & kForwardPassNeedsSoftVegetation) != 0 && !softVegetation)
        return false;
    bool accepted;
    if (vertexLitPath)
        accepted = passType == kForwardLightModeAlways || (passType == kForwardLightModeVertex && !lightmapped) || (passType == kForwardLightModeVertexLightmapped && lightmapped);
    else
        accepted = passType == kForwardLightModeAlways || passType == kForwardLightModeForwardBase || (passType == kForwardLightModeForwardAdd && hasPixelLights);
    if (!accepted)
        return false;
    const ShaderTagID tag = GetShaderLightModeTag(passType);
    for (size_t i = 0; i < disabledCount; ++i)
        if (disabledPasses[i] == tag)
            return false;
    return true;
}

int32_t SelectForwardSubShader(const ShaderLab::RuntimeShader& shader, int32_t recordSubShader, bool lightmapped, bool vertexLitPath, bool& vertexLit)
{
    vertexLit = false;
    if (recordSubShader >= 0)
        return recordSubShader < shader.GetSubShaderCount() ? recordSubShader : -1;
    const int32_t forward = shader.GetFamilySubShader(kForwardFamilyForward);
    if (forward >= 0 && !vertexLitPath)
        return forward;
    const int32_t vertex = shader.GetFamilySubShader(lightmapped ? kForwardFamilyVertexLightmapped : kForwardFamilyVertex);
    if (vertex < 0)
        return -1;
    vertexLit = true;
    return vertex;
}

int32_t AppendForwardPassItems(ForwardShaderRenderLoop& loop, const ShaderLab::SubShader& subShader, uint32_t objectIndex, bool softVegetation,
    bool lightmapped, bool vertexLitPath, bool hasPixelLights, const ShaderTagID* disabledPasses, size_t disabledCount)
{
    const int32_t passCount = std::min(subShader.GetPassCount(), int32_t(ForwardPassItem::kPassIndexMask) + 1);
    int32_t accepted = 0;
    for (int32_t j = 0; j < passCount && accepted < 2; ++j)
    {
        const ShaderLab::Pass* pass = subShader.GetPass(j);
        if (IsForwardPassUsable(softVegetation, pass->GetPassFlags(), pass->GetLightMode(), lightmapped, vertexLitPath, hasPixelLights, disabledPasses, disabledCount))
            ++accepted;
    }
    if (accepted == 0)
        return 0;
    bool first = true;
    for (int32_t j = 0; j < passCount; ++j)
    {
        ShaderLab::Pass* pass = subShader.GetPass(j);
        const int32_t type = pass->GetLightMode();
        if (!IsForwardPassUsable(softVegetation, pass->GetPassFlags(), type, lightmapped, vertexLitPath, hasPixelLights, disabledPasses, disabledCount))
            continue;
        // A grab pass is marked only when its texture could be prepared for the camera.
        const Camera* camera = loop.context != nullptr ? loop.context->camera : nullptr;
        const bool grab = pass->GetType() == ShaderLab::kPassGrab && camera != nullptr && PrepareGrabPass(loop.grabPasses, *pass, *camera);
        if (grab)
            loop.flags |= ForwardShaderRenderLoop::kHasGrabPass;
        loop.passItems.push_back({pass, objectIndex, ForwardPassItem::MakeWord(uint32_t(j), uint32_t(type), first, accepted > 1, grab)});
        first = false;
    }
    return accepted;
}

ForwardShaderRenderLoop* PrepareForwardShaderRenderLoop(RenderLoopContext& context, const RenderObjectDataList& objects, const SharedRenderData& shared,
    const ForwardPreparationSettings& settings)
{
    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    ForwardShaderRenderLoop* loop = KESTU_NEW(ForwardShaderRenderLoop, label, label);
    loop->context = &context;
    if (LightmapSettings* lightmaps = GetLightmapSettingsOrNull())
        loop->giSettings = lightmaps->AcquireGISettings();
    loop->objects.assign(objects.begin(), objects.end());
    loop->lightBlockOffsets.reserve(objects.size());
    loop->lightBlocks.reserve(objects.size() * (sizeof(ForwardLightsBlock) + alignof(ForwardLightsBlock)));
    loop->passItems.reserve(objects.size());
    loop->shadowProjection = settings.shadowProjection;
    loop->shadowDistance = settings.shadowDistance;
    const RenderSettings* renderSettings = GetRenderSettingsPtr();
    const float dynamicWeight = loop->giSettings != nullptr ? loop->giSettings->giSettings.m_IndirectOutputScale : 1.0f;
    loop->lightProbeContext.Init(renderSettings != nullptr ? &renderSettings->m_AmbientProbe : nullptr, dynamicWeight, GetActiveLightProbeData());
    loop->flags &= uint8_t(~ForwardShaderRenderLoop::kHasGrabPass);

    const bool vertexLitPath = settings.renderingPath == kForwardVertexLitPath;
    const bool gather = settings.gatherShadowReceivers && !vertexLitPath;
    const int32_t pixelLightCount = vertexLitPath ? 0 : settings.pixelLightCount;
    if (vertexLitPath)
        loop->shadowDistance = 0.0f;

    const dynamic_array<RenderNode>& nodes = shared.queue.GetNodes();
    const PerObjectLists& lists = shared.perObject;
    // An object without candidate lights and without probe lighting of its own gets the block the
    // last such object with the same inputs got: everything else such a block holds is the
    // frame's (the ambient probe, the main light for the layer). Blocks are never changed once
    // built, so objects share one instead of appending copies of it.
    struct PlainBlockInputs
    {
        bool valid = false;
        uint32_t flags = 0;
        int32_t layer = 0;
        float fade = 0.0f;
        size_t offset = 0;
    } plain;
    for (size_t i = 0; i < loop->objects.size(); ++i)
    {
        RenderObjectData& object = loop->objects[i];
        // The offset first, whatever follows: offsets stay aligned with object indices.
        loop->lightBlockOffsets.push_back(int32_t(loop->lightBlocks.size()));
        if (object.nodeIndex >= nodes.size() || object.shader == nullptr || object.shader->GetShaderLabShader() == nullptr)
            continue;
        const RenderNode& node = nodes[object.nodeIndex];
        const ShaderLab::RuntimeShader& shader = *object.shader->GetShaderLabShader();
        const bool lightmapped = IsNodeLightmapped(node);
        ForwardLightSettings lighting;
        lighting.flags = lightmapped ? ForwardLightSettings::kLightmapped : 0u;
        const uint32_t probeUsage = (node.rendererData.flags & BaseRendererData::kLightProbeUsageMask) >> BaseRendererData::kLightProbeUsageShift;
        lighting.flags |= (probeUsage << ForwardLightSettings::kLightProbeUsageShift) & ForwardLightSettings::kLightProbeUsageMask;
        lighting.pixelLightCount = pixelLightCount;
        lighting.ambientProbe = loop->lightProbeContext.ambientSH;

        bool vertexLit = false;
        const int32_t subShaderIndex = SelectForwardSubShader(shader, object.subShaderIndex, lightmapped, vertexLitPath, vertexLit);
        if (subShaderIndex < 0)
            continue;
        object.subShaderIndex = int16_t(subShaderIndex);
        const ShaderLab::SubShader& subShader = *shader.GetSubShader(subShaderIndex);
        if (vertexLit)
            lighting.flags |= ForwardLightSettings::kVertexLit;
        else if (!subShader.HasForwardAdd())
            lighting.flags |= ForwardLightSettings::kNoAdditionalPixelLights;

        // The node's candidate lights.
        const PerObjectLightEntry* lights = nullptr;
        int32_t lightCount = 0;
        bool filter = false;
        if (size_t(object.nodeIndex) + 1 < lists.lightOffsets.size())
        {
            const uint32_t begin = lists.lightOffsets[object.nodeIndex];
            const uint32_t end = lists.lightOffsets[object.nodeIndex + 1] & ~PerObjectLists::kOffscreenLightBit;
            filter = (begin & PerObjectLists::kOffscreenLightBit) != 0;
            const uint32_t first = begin & ~PerObjectLists::kOffscreenLightBit;
            if (end > first && end <= lists.lightEntries.size())
            {
                lights = lists.lightEntries.data() + first;
                lightCount = int32_t(end - first);
            }
        }
        const float fade = node.probeVolumeIndex != RenderNode::kNoProbe ? 1.0f : 0.0f;
        const int32_t usage = lighting.GetLightProbeUsage();
        // Usages 0 and 1 take the frame's ambient probe; the others read the node's probes or block.
        const bool plainInputs = lightCount == 0 && (usage == 0 || usage == 1);
        size_t offset;
        if (plainInputs && plain.valid && plain.flags == lighting.flags && plain.layer == node.layer && plain.fade == fade)
            offset = plain.offset;
        else
        {
            offset = BuildForwardLightsBlock(loop->lightBlocks, lights, lightCount, shared.activeLights, node, GetForwardObjectCustomProperties(node, object),
                filter, lighting, fade, &loop->lightProbeContext);
            if (plainInputs)
                plain = PlainBlockInputs{true, lighting.flags, node.layer, fade, offset};
        }
        // The block may start after alignment padding.
        loop->lightBlockOffsets.back() = int32_t(offset);
        const ForwardLightsBlock& block = GetForwardLightsBlock(loop->lightBlocks, offset);

        if (gather && (node.rendererData.flags & BaseRendererData::kReceiveShadowsBit) != 0 && IsInShadowCullSphere(context.shadowCullData, node.rendererData.worldAABB))
        {
            const AABB& bounds = node.rendererData.worldAABB;
            if (LightCastsForwardShadows(block.mainLight))
            {
                if (loop->mainShadowLight == nullptr)
                    loop->mainShadowLight = block.mainLight;
                if (block.mainLight == loop->mainShadowLight)
                    loop->mainShadow.AddReceiver(bounds);
                else
                    loop->AddShadowReceiverBounds(bounds, *block.mainLight, context.worldToCamera, loop->shadowDistance);
            }
            if (settings.localLightShadows && subShader.HasForwardAddShadows())
                for (int32_t k = 0; k < block.pixelLightCount; ++k)
                {
                    const ActiveLight* light = block.GetLights()[k];
                    if (LightCastsForwardShadows(light) && light != loop->mainShadowLight)
                        loop->AddShadowReceiverBounds(bounds, *light, context.worldToCamera, loop->shadowDistance);
                }
        }

        const ShaderTagID* disabled = nullptr;
        size_t disabledCount = 0;
        const int32_t slot = int32_t(object.materialIndex / 2);
        if (node.materials != nullptr && slot < node.materialCount && node.materials[slot].sharedData != nullptr)
        {
            disabled = node.materials[slot].sharedData->disabledShaderPasses.data();
            disabledCount = node.materials[slot].sharedData->disabledShaderPasses.size();
        }
        AppendForwardPassItems(*loop, subShader, uint32_t(i), settings.softVegetation, lightmapped, vertexLitPath || vertexLit, block.pixelLightCount > 0,
            disabled, disabledCount);
    }
    return loop;
}

void ForwardShaderRenderLoop::PerformRendering(ForwardShaderRenderLoop* loop, JobGroupHandle& sortFence, bool disableDynamicBatching, bool mainOpaquePass,
    bool opaque, uint32_t flags)
{
    RenderLoopContext& context = *loop->context;
    GfxDevice& device = *GetGfxDevice();
    Camera* camera = context.camera;
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (passContext != nullptr)
        loop->RenderShadowMaps(flags, *passContext);
    if (const LightmapSettings* lightmaps = GetLightmapSettingsOrNull(); lightmaps != nullptr && passContext != nullptr)
        SetLightmapDecodeValues(lightmaps->GetLightmapDecodeValues(), lightmaps->GetRealtimeLightmapDecodeValues(), *passContext);
    device.SetViewMatrix(context.worldToCamera);
    // The main opaque pass clears the camera target once the shadow maps are drawn.
    if (mainOpaquePass && camera != nullptr)
        camera->ClearBackground(false);
    if (const RenderSettings* renderSettings = GetRenderSettingsPtr())
        renderSettings->SetupAmbient();
    const RenderLoopSteps& steps = GetRenderLoopSteps();
    if (camera != nullptr && steps.cameraEvent != nullptr)
        steps.cameraEvent(*camera, opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha);

    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && build->GetEnableDynamicBatching() && !disableDynamicBatching)
        loop->flags |= kDynamicBatching;
    if (context.cameraType != kForwardCameraTypeWithoutInstancing)
        loop->flags |= kInstancing;
    if (const RenderSettings* renderSettings = GetRenderSettingsPtr())
        loop->spotCookie = renderSettings->GetSpotCookie();
    loop->attenuationTexture = GetBuiltinAttenuationTexture();

    bool shadowmaskMode = true;
    if (QualitySettings* quality = GetQualitySettingsPtr())
        shadowmaskMode = quality->GetCurrent().shadowmaskMode == 0;
    if (passContext != nullptr)
        ScheduleDrawJobs(*loop, sortFence, opaque, shadowmaskMode, *passContext);
    else
        SyncJobGroupHandle(sortFence);

    device.SetViewMatrix(context.worldToCamera);
    if (camera != nullptr && steps.cameraEvent != nullptr)
        steps.cameraEvent(*camera, opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha);
    loop->ReleaseShadowResources();
    device.ReleaseThreadSharedObject(loop);
}

void ForwardShaderRenderLoop::ScheduleDrawJobs(ForwardShaderRenderLoop& loop, JobGroupHandle& fence, bool opaque, bool shadowmaskMode,
    const ShaderPassContext& passContext)
{
    GfxDevice& device = *GetGfxDevice();
    const uint32_t itemCount = uint32_t(loop.passItems.size());
    const bool grab = (loop.flags & kHasGrabPass) != 0;
    const ForwardJobSplit split = ComputeForwardJobSplit(itemCount, grab ? 1 : device.GetRenderJobCount(int32_t(itemCount)), device.GetRenderJobMinItemCount(), grab);
    const int32_t rangeStart = opaque ? 0 : kTransparentQueueStart;
    const int32_t rangeEnd = opaque ? kTransparentQueueStart : kForwardTransparentQueueEnd;
    int32_t width = 0;
    int32_t height = 0;
    if (RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(0))
    {
        width = surface->width;
        height = surface->height;
    }
    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    const RenderNodeQueue* nodeQueue = loop.context->sharedCullResults != nullptr ? &loop.context->sharedCullResults->queue : nullptr;
    const uint32_t callbackStart = nodeQueue != nullptr ? nodeQueue->GetCallbackNodeStart() : 0;
    const uint32_t callbackCount = nodeQueue != nullptr ? nodeQueue->GetCallbackNodeCount() : 0;
    dynamic_array<GfxAsyncCommandArgs*> arguments(label);
    arguments.resize_uninitialized(size_t(split.jobCount));
    for (int32_t k = 0; k < split.jobCount; ++k)
    {
        ForwardShaderRenderLoopScratch* scratch = KESTU_NEW(ForwardShaderRenderLoopScratch, label, label, *loop.context, passContext);
        scratch->firstItem = std::min(itemCount, uint32_t(k) * split.itemsPerJob);
        scratch->endItem = std::min(itemCount, scratch->firstItem + split.itemsPerJob);
        scratch->firstCallbackNode = callbackStart;
        scratch->currentQueue = rangeStart;
        scratch->queueRangeStart = rangeStart;
        scratch->queueRangeEnd = rangeEnd;
        scratch->targetWidth = width;
        scratch->targetHeight = height;
        scratch->isLastJob = k == split.jobCount - 1;
        scratch->shadowmaskMode = shadowmaskMode;
        arguments[size_t(k)] = scratch;
    }
    // With one job every callback node is its own; with several, a job after the sort tells each
    // where it starts, and the draw jobs wait for that job instead.
    JobGroupHandle startsFence;
    if (split.jobCount > 1 && callbackCount > 0)
    {
        ForwardCallbackStartsJob* job = KESTU_NEW(ForwardCallbackStartsJob, label, label);
        job->loop = &loop;
        job->callbackQueues.resize_uninitialized(callbackCount);
        for (uint32_t i = 0; i < callbackCount; ++i)
            job->callbackQueues[i] = LoadNodeCallbackQueue(nodeQueue->GetNodes()[callbackStart + i]);
        for (GfxAsyncCommandArgs* argument : arguments)
            job->scratches.push_back(static_cast<ForwardShaderRenderLoopScratch*>(argument));
        job->firstCallbackNode = callbackStart;
        job->itemsPerJob = split.itemsPerJob;
        job->firstQueue = rangeStart;
        ScheduleJobDepends(startsFence, &FindForwardCallbackStartsJob, job, fence);
    }
    device.ExecuteAsync(split.jobCount, &ExecuteDrawJob, arguments.data(), &loop, startsFence.IsValid() ? startsFence : fence);
    for (GfxAsyncCommandArgs* argument : arguments)
        argument->Release();
}

bool AreForwardLightsBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    // Objects without lights of their own share their block.
    if (&a == &b)
        return true;
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount || a.vertexLightCount != b.vertexLightCount)
        return false;
    if ((a.lightProbeUsage == 0) != (b.lightProbeUsage == 0))
        return false;
    if (std::fabs(a.lastPixelLightFade - b.lastPixelLightFade) > kForwardLightTolerance ||
        std::fabs(a.lastVertexLightFade - b.lastVertexLightFade) > kForwardLightTolerance)
        return false;
    const int32_t count = a.GetLightCount();
    const ActiveLight* const* lightsA = a.GetLights();
    const ActiveLight* const* lightsB = b.GetLights();
    const float* occlusionA = a.GetOcclusionFactors();
    const float* occlusionB = b.GetOcclusionFactors();
    for (int32_t i = 0; i < count; ++i)
        if (lightsA[i] != lightsB[i] || std::fabs(occlusionA[i] - occlusionB[i]) > kForwardLightTolerance)
            return false;
    return true;
}

DrawStateChangeReason CompareForwardDrawStates(const ForwardDrawState& current, const ForwardDrawState& previous)
{
    if (current.material != previous.material)
        return kDrawStateMaterial;
    if (current.shader != previous.shader || current.pass != previous.pass)
        return kDrawStatePass;
    const uint32_t word = current.word ^ previous.word;
    if ((word & ForwardDrawState::kOddNegativeScaleBit) != 0)
        return kDrawStateOddNegativeScale;
    if ((word & ForwardDrawState::kReceiveShadowsBit) != 0)
        return kDrawStateReceiveShadows;
    if (word != 0)
        return kDrawStateOther;
    if (current.lightmapIndices != previous.lightmapIndices)
        return kDrawStateLightmap;
    if (current.lights == nullptr || previous.lights == nullptr || !AreForwardLightsBlocksEqual(*current.lights, *previous.lights))
        return kDrawStateLights;
    return kDrawStateUnchanged;
}

void ForwardShadowKeywordState::Clear()
{
    if (!keywordsSet || passContext == nullptr)
        return;
    ClearShadowKeywords(passContext->keywords);
    keywordsSet = false;
}

void ForwardShaderRenderLoop::ExecuteDrawJob(GfxAsyncCommandArgs* arguments, void* userData)
{
    ForwardShaderRenderLoopScratch& scratch = *static_cast<ForwardShaderRenderLoopScratch*>(arguments);
    ForwardShaderRenderLoop& loop = *static_cast<ForwardShaderRenderLoop*>(userData);
    GfxDevice& device = arguments->device != nullptr ? *arguments->device : *GetGfxDevice();
    ShaderPassContext& passContext = scratch.passContext;
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    const auto restoreScissor = [&] {
        if (scissor)
            device.SetScissorRect(scissorRect);
        else
            device.DisableScissor();
    };

    ForwardShadowKeywordState shadowState;
    shadowState.passContext = &passContext;
    shadowState.loop = &loop;
    SharedRenderData* shared = scratch.context != nullptr ? scratch.context->sharedCullResults : nullptr;
    // Callback nodes run between the items by render queue; the last job also runs those after
    // the last item, so an empty range still runs them.
    RenderNodeQueue* callbackQueue = shared != nullptr ? &shared->queue : nullptr;
    const uint32_t callbackEnd = callbackQueue != nullptr ? callbackQueue->GetCallbackNodeStart() + callbackQueue->GetCallbackNodeCount() : 0;
    uint32_t nextCallback = callbackQueue != nullptr ? std::max(scratch.firstCallbackNode, callbackQueue->GetCallbackNodeStart()) : 0;
    int32_t currentQueue = scratch.currentQueue;
    const auto skipCallbacksBelow = [&](int32_t renderQueue) {
        while (nextCallback < callbackEnd && LoadNodeCallbackQueue(callbackQueue->GetNodes()[nextCallback]) < renderQueue)
            ++nextCallback;
    };
    // Runs the callback nodes from the next one while their queue passes the test.
    const auto runCallbacks = [&](auto&& reached, auto&& beforeEach) {
        for (; nextCallback < callbackEnd; ++nextCallback)
        {
            const RenderNode& node = callbackQueue->GetNodes()[nextCallback];
            if (!reached(LoadNodeCallbackQueue(node)))
                break;
            if (node.nodeKind != RenderNode::kCallbackNodeKind || node.queueCallback == nullptr)
                continue;
            beforeEach();
            SetInstancingKeywords(passContext.keywords, 0);
            node.queueCallback(*callbackQueue, nextCallback, passContext);
        }
    };
    skipCallbacksBelow(currentQueue);
    if (shared != nullptr && scratch.firstItem < scratch.endItem)
    {
        const RenderNodeQueue& queue = shared->queue;
        const dynamic_array<RenderNode>& nodes = queue.GetNodes();
        DrawBatcher batcher(queue, (loop.flags & kDynamicBatching) != 0, (loop.flags & kInstancing) != 0, false);
        batcher.SetGrabPassTextures(&loop.grabPasses);
        BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
        LightmapSTCache lightmapST;
        lightmapST.Init(batcher);
        LightColorCache lightColor;
        lightColor.Init(batcher);
        SHConstantsState sh;
        sh.Init(&batcher, builtins, passContext.keywords, nullptr);
        LODFadeState lodFade;
        lodFade.Init(&batcher, builtins);
        InitReflectionProbeBlendData(builtins);
        BoundReflectionProbeBlend probeBlend;
        // Whether the last blend was the frame's default one, which every node without
        // reflection probes takes.
        bool lastBlendDefault = false;
        // The SH constants last handed over: blocks and the defaults never change, so the same
        // source with the same keyword gives the same values.
        const SHShaderConstants* lastSH = nullptr;
        bool lastSHEnabled = false;

        ForwardDrawState previous;
        bool afterAdditive = false;
        const uint32_t endItem = std::min(scratch.endItem, uint32_t(loop.passItems.size()));
        for (uint32_t k = scratch.firstItem; k < endItem; ++k)
        {
            const ForwardPassItem& item = loop.passItems[k];
            const RenderObjectData& object = loop.objects[item.objectIndex];
            if (object.nodeIndex >= nodes.size())
                continue;
            const RenderNode& node = nodes[object.nodeIndex];
            const int32_t itemQueue = object.renderQueue;
            if (itemQueue > currentQueue)
            {
                batcher.Flush(kDrawStatePass);
                runCallbacks([&](int32_t q) { return q <= itemQueue; }, [&] { previous = ForwardDrawState(); });
                currentQueue = itemQueue;
            }
            const ForwardLightsBlock& block = loop.GetLightsBlock(item.objectIndex);
            const int32_t slot = int32_t(object.materialIndex / 2);
            const SharedMaterialData* material =
                node.materials != nullptr && slot < node.materialCount ? node.materials[slot].sharedData : nullptr;
            if (material == nullptr || object.shader == nullptr || item.pass == nullptr)
                continue;

            ForwardDrawState current;
            current.material = material;
            current.shader = object.shader;
            current.pass = item.pass;
            current.word = uint32_t(object.subShaderIndex) & ForwardDrawState::kSubShaderMask;
            if ((node.rendererData.transformType & kOddNegativeScaleTransform) != 0)
                current.word |= ForwardDrawState::kOddNegativeScaleBit;
            if (node.lodFade > 0.0f)
                current.word |= ForwardDrawState::kLODFadeBit;
            if ((loop.flags & kShadowsDrawn) != 0 && (node.rendererData.flags & BaseRendererData::kReceiveShadowsBit) != 0 &&
                IsInShadowCullSphere(loop.context->shadowCullData, node.rendererData.worldAABB))
                current.word |= ForwardDrawState::kReceiveShadowsBit;
            const bool receivesShadows = (current.word & ForwardDrawState::kReceiveShadowsBit) != 0;
            current.lightmapIndices = uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.dynamicLightmapIndex) << 16);
            current.lights = &block;

            const int32_t type = int32_t(item.GetPassType());
            const bool additive = type == kForwardLightModeForwardAdd;
            bool apply = additive || afterAdditive;
            if (!apply)
            {
                const DrawStateChangeReason reason = CompareForwardDrawStates(current, previous);
                apply = reason != kDrawStateUnchanged ||
                    batcher.CanJoin(DrawBatcher::GetCustomPropertiesHash(node, slot), node.runFlags, DrawBatcher::GetNodeKind(node),
                        DrawBatcher::GetCustomProperties(node, slot)) != kDrawStateUnchanged;
            }
            afterAdditive = additive;
            if (apply)
            {
                batcher.Flush(kDrawStatePass);
                previous = current;
                SetLODFadeKeyword(passContext.keywords, (current.word & ForwardDrawState::kLODFadeBit) != 0);
                SetOddNegativeScaleSign(device, (current.word & ForwardDrawState::kOddNegativeScaleBit) != 0);
            }

            lightmapST.SetForNode(node);
            if (type == kForwardLightModeVertexLightmapped)
                SetLightmapMatrixForNode(builtins, node);
            lodFade.Set(node.lodFade);

            const SHShaderConstants& shSource = type == kForwardLightModeForwardBase ? block.sh : kDefaultSHShaderConstants;
            const bool shEnabled = type == kForwardLightModeForwardBase && block.lightProbeUsage != 0;
            if (&shSource != lastSH || shEnabled != lastSHEnabled || passContext.keywords.IsEnabled(kLightProbeSHKeyword) != shEnabled ||
                (batcher.GetInstancedBuiltinMask() & kInstancedSHBits) != 0)
            {
                SetSHConstants(sh, shSource, shEnabled);
                lastSH = &shSource;
                lastSHEnabled = shEnabled;
            }
            if (type == kForwardLightModeForwardBase)
                lightColor.Set(block);

            // The renderer's two reflection probes, as the shared results blend them.
            const bool defaultBlend = (node.rendererData.flags & BaseRendererData::kReflectionProbeUsageMask) == 0;
            if (!(defaultBlend && lastBlendDefault && probeBlend.bound))
            {
                probeBlend.BindForNode(batcher, *shared, node, object.nodeIndex);
                lastBlendDefault = defaultBlend;
            }

            LightmapIndices indices;
            indices.staticIndex = node.rendererData.lightmapIndex;
            indices.realtimeIndex = node.rendererData.dynamicLightmapIndex;
            const int32_t passIndex = int32_t(item.GetPassIndex());
            Shader* shader = object.shader;
            const DrawBatchItem draw = {int32_t(object.nodeIndex), int32_t(object.subMeshIndex)};
            if (additive)
            {
                const ActiveLight* const* lights = block.GetLights();
                const float* occlusion = block.GetOcclusionFactors();
                for (int32_t i = 0; i < block.pixelLightCount; ++i)
                {
                    const ActiveLight* light = lights[i];
                    if (light == nullptr || light->light == nullptr)
                        continue;
                    const float fade = occlusion[i] * (i == block.pixelLightCount - 1 ? block.lastPixelLightFade : 1.0f);
                    SetupForwardAddLight(*light, passContext, nullptr, loop.spotCookie, loop.attenuationTexture, fade);
                    SetupLightShadowmask(indices.HasStatic(), *light->light, loop.giSettings, indices, passContext);
                    const bool directional = light->type == kLightDirectional;
                    if (!directional)
                    {
                        const RectInt lit = SetLightScissorRect(light->screenRects, 0, 0, scratch.context->pixelRect, false, 0, device);
                        if (scratch.targetWidth > 0 && scratch.targetHeight > 0)
                        {
                            RectInt clipped;
                            clipped.x = std::clamp(lit.x, 0, scratch.targetWidth);
                            clipped.y = std::clamp(lit.y, 0, scratch.targetHeight);
                            clipped.width = std::clamp(lit.x + lit.width, clipped.x, scratch.targetWidth) - clipped.x;
                            clipped.height = std::clamp(lit.y + lit.height, clipped.y, scratch.targetHeight) - clipped.y;
                            if (clipped.x != lit.x || clipped.y != lit.y || clipped.width != lit.width || clipped.height != lit.height)
                                device.SetScissorRect(clipped);
                        }
                    }
                    const ForwardShadowLight* shadow = receivesShadows && LightCastsForwardShadows(light) ? loop.FindShadowLight(light) : nullptr;
                    if (shadow != nullptr && shadow->shadowTexture.textureID != 0)
                        SetLightShadowState(shadowState, *light, *shadow, directional);
                    else
                        shadowState.Clear();
                    batcher.RenderSingle(passContext, *material, shader, item.pass, passIndex, draw, false);
                    if (!directional)
                        restoreScissor();
                }
                continue;
            }

            if (apply)
            {
                if (type == kForwardLightModeVertex || type == kForwardLightModeVertexLightmapped)
                {
                    device.SetWorldMatrix(Matrix4x4f::identity);
                    SetupVertexLitLights(block, passContext);
                }
                else if (type == kForwardLightModeForwardBase)
                {
                    SetupForwardBaseLights(block, passContext, loop.spotCookie, loop.attenuationTexture);
                    if (block.mainLight != nullptr && block.mainLight->light != nullptr)
                        SetupLightShadowmask(indices.HasStatic(), *block.mainLight->light, loop.giSettings, indices, passContext);
                    else
                        {
                        static const ShaderKeyword shadowmask = GetOrCreateShaderKeyword("SHADOWS_SHADOWMASK", kShaderKeywordTypeBuiltinVariantOption);
                        passContext.keywords.Disable(shadowmask);
                    }
                    const ActiveLight* mainLight = block.mainLight;
                    const ForwardShadowLight* shadow = nullptr;
                    if (receivesShadows && mainLight != nullptr && mainLight == loop.mainShadowLight)
                        shadow = &loop.mainShadow;
                    else if (receivesShadows && LightCastsForwardShadows(mainLight) && !loop.shadowedLights.empty())
                        shadow = loop.FindShadowLight(mainLight);
                    if (shadow != nullptr && shadow->shadowTexture.textureID != 0)
                        SetLightShadowState(shadowState, *mainLight, *shadow, mainLight->type == kLightDirectional);
                    else
                        shadowState.Clear();
                }
                else if (type == kForwardLightModeAlways)
                    SetVertexLitLightConstants(0, nullptr, passContext);
                SetLightmapTextures(loop.giSettings, indices, passContext, false);
                batcher.ApplyShaderPass(passContext, *material, shader, item.pass, passIndex, node.runFlags, (item.word & ForwardPassItem::kMultiPassBit) != 0, false);
                if (type == kForwardLightModeForwardBase)
                    lightColor.ApplyInstanced(block);
            }
            batcher.Add(draw);
        }
        batcher.End();
    }
    SetInstancingKeywords(passContext.keywords, 0);
    device.SetNormalizationBackface(false);
    shadowState.Clear();
    restoreScissor();
    if (scratch.isLastJob)
    {
        skipCallbacksBelow(currentQueue);
        const int32_t rangeEnd = scratch.queueRangeEnd;
        runCallbacks([&](int32_t q) { return q < rangeEnd; }, [] {});
    }
}
