#include "Runtime/Camera/RenderLoops/MotionVectorRenderLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/DeferredLightVolumes.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
constexpr int32_t kLightModeMotionVectors = 12;
constexpr int32_t kBuiltinMotionVectorsTexture = 15;
constexpr int32_t kColorFormatRGHalf = 13;
constexpr int32_t kDepthBuffer24 = 2;
constexpr float kMatrixTolerance = 0.00001f;

struct MotionVectorNames
{
    FastPropertyName hasLastPositionData{"_HasLastPositionData"};
    FastPropertyName forceNoMotion{"_ForceNoMotion"};
    FastPropertyName previousM{"_PreviousM"};
    FastPropertyName previousVP{"_PreviousVP"};
    FastPropertyName nonJitteredVP{"_NonJitteredVP"};
    FastPropertyName stereoPreviousVP{"_StereoPreviousVP"};
    FastPropertyName stereoNonJitteredVP{"_StereoNonJitteredVP"};
    FastPropertyName depthBias{"_MotionVectorDepthBias"};
    FastPropertyName texture{"_CameraMotionVectorsTexture"};
};

const MotionVectorNames& MotionVectorPropertyNames()
{
    static const MotionVectorNames s_Names;
    return s_Names;
}

uint32_t MotionModeOf(const RenderNode& node)
{
    return (node.rendererData.flags & BaseRendererData::kMotionVectorsMask) >> BaseRendererData::kMotionVectorsShift;
}

bool MatricesDiffer(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int32_t i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= kMatrixTolerance))
            return true;
    return false;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void SortMotionVectorJob(void* userData)
{
    MotionVectorRenderLoop& loop = *static_cast<MotionVectorRenderLoop*>(userData);
    std::sort(loop.items.begin(), loop.items.end(),
        [&loop](const MotionVectorItem& a, const MotionVectorItem& b) { return CompareMotionVectorItems(loop, a, b); });
}

// The built-in material, made once from the graphics settings' shader.
Material* GetMotionVectorMaterial(Shader* shader)
{
    static Material* s_Material = nullptr;
    static int32_t s_MaterialID = 0;
    if (s_Material != nullptr && InstanceIDMapFind(s_MaterialID) != s_Material)
        s_Material = nullptr;
    if (s_Material == nullptr)
    {
        s_Material = Material::CreateMaterial(shader, 0x3D);
        s_MaterialID = s_Material != nullptr ? s_Material->GetInstanceID() : 0;
    }
    else if (s_Material->GetShader() != shader)
        s_Material->SetShader(shader);
    return s_Material;
}
} // namespace

MotionVectorRenderLoop::MotionVectorRenderLoop(MemLabelId label, RenderLoopContext& renderContext, SharedMaterialData* material)
    : GfxThreadSharedObject(label), context(&renderContext), objects(label), items(label), builtinMaterial(material)
{
    RetainRenderLoopContext(renderContext);
    objects = renderContext.opaqueObjects;
    if (builtinMaterial != nullptr)
        builtinMaterial->AddRef();
}

MotionVectorRenderLoop::~MotionVectorRenderLoop()
{
    SyncJobGroupHandle(sortFence);
    if (builtinMaterial != nullptr)
        builtinMaterial->Release();
    ReleaseRenderLoopContextReference(context);
}

ShaderLab::Pass* FindMotionVectorsPass(const Shader* shader, int32_t& passIndex)
{
    passIndex = 0;
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader == nullptr)
        return nullptr;
    for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
        if (subShader->GetPass(i)->GetLightMode() == kLightModeMotionVectors)
        {
            passIndex = i;
            return subShader->GetPass(i);
        }
    return nullptr;
}

bool NeedsMotionVectorRedraw(const RenderNode& node, bool hasMotionPass, int32_t currentFrame)
{
    const uint32_t mode = MotionModeOf(node);
    if (mode == 0)
        return false;
    const BaseRendererData& data = node.rendererData;
    if ((data.flags & kNodeHasLastPositionData) != 0)
        return true;
    if (data.motionFrame == currentFrame && MatricesDiffer(data.worldMatrix, data.previousWorldMatrix))
        return true;
    return hasMotionPass || mode == 2;
}

void MotionVectorRenderLoop::BuildItems(const MotionVectorItem& base, int32_t currentFrame)
{
    const dynamic_array<RenderNode>* nodes = context->sharedCullResults != nullptr ? &context->sharedCullResults->queue.GetNodes() : nullptr;
    if (nodes == nullptr)
        return;
    items.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectData& object = objects[i];
        if (object.nodeIndex >= nodes->size())
            continue;
        const RenderNode& node = (*nodes)[object.nodeIndex];
        int32_t ownPassIndex = 0;
        ShaderLab::Pass* ownPass = FindMotionVectorsPass(object.shader, ownPassIndex);
        if (!NeedsMotionVectorRedraw(node, ownPass != nullptr, currentFrame))
            continue;
        MotionVectorItem& item = items.push_back();
        item = base;
        item.previousLocalToWorld = node.rendererData.previousWorldMatrix;
        item.objectIndex = int32_t(i);
        if (ownPass != nullptr)
        {
            const int32_t slot = int32_t(object.materialIndex / 2);
            item.material = node.materials != nullptr && slot < node.materialCount ? node.materials[slot].sharedData : nullptr;
            item.shader = object.shader;
            item.pass = ownPass;
            item.passIndex = ownPassIndex;
        }
    }
}

bool CompareMotionVectorItems(const MotionVectorRenderLoop& loop, const MotionVectorItem& a, const MotionVectorItem& b)
{
    const RenderObjectData& x = loop.objects[size_t(a.objectIndex)];
    const RenderObjectData& y = loop.objects[size_t(b.objectIndex)];
    if (x.sortingKey != y.sortingKey)
        return x.sortingKey < y.sortingKey;
    if (x.renderQueue != y.renderQueue)
        return x.renderQueue < y.renderQueue;
    const uint32_t topX = FloatBits(x.sortDistance) >> 24;
    const uint32_t topY = FloatBits(y.sortDistance) >> 24;
    if (topX != topY)
        return topX < topY;
    if (x.instancingKey != y.instancingKey)
        return x.instancingKey > y.instancingKey;
    if (x.sortDistance != y.sortDistance)
        return x.sortDistance > y.sortDistance;
    return a.objectIndex < b.objectIndex;
}

MotionVectorJobSplit ComputeMotionVectorJobSplit(uint32_t itemCount, uint32_t workerCount)
{
    // Without worker threads the draws still run: one job.
    const uint32_t count = std::max<uint32_t>(workerCount, 1);
    const uint32_t perJob = std::max<uint32_t>(itemCount / count + 1, 128);
    const uint32_t needed = std::max<uint32_t>(1, (itemCount + perJob - 1) / perJob);
    return {int32_t(std::min(count, needed)), perJob};
}

void MotionVectorRenderLoop::ScheduleSort()
{
    // Without job workers (a bare test host, early start-up) the sort runs here.
    if (!IsJobQueueCreated())
    {
        SortMotionVectorJob(this);
        return;
    }
    const JobGroupHandle none;
    ScheduleJobDepends(sortFence, &SortMotionVectorJob, this, none);
}

void MotionVectorRenderLoop::ScheduleDrawJobs(MotionVectorRenderLoop& loop, JobGroupHandle& fence, const ShaderPassContext& passContext)
{
    GfxDevice& device = *GetGfxDevice();
    const uint32_t n = uint32_t(loop.items.size());
    const MotionVectorJobSplit split = ComputeMotionVectorJobSplit(n, GetJobQueueWorkerCount());
    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    dynamic_array<GfxAsyncCommandArgs*> arguments(label);
    arguments.resize_uninitialized(size_t(split.jobCount));
    for (int32_t k = 0; k < split.jobCount; ++k)
    {
        ForwardShaderRenderLoopScratch* scratch = KESTU_NEW(ForwardShaderRenderLoopScratch, label, label, *loop.context, passContext);
        scratch->firstItem = std::min(n, uint32_t(k) * split.itemsPerJob);
        scratch->endItem = std::min(n, scratch->firstItem + split.itemsPerJob);
        scratch->queueRangeStart = scratch->currentQueue = 0;
        scratch->queueRangeEnd = kTransparentQueueStart;
        scratch->isLastJob = k == split.jobCount - 1;
        arguments[size_t(k)] = scratch;
    }
    device.ExecuteAsync(split.jobCount, &MotionVectorRenderLoop::ExecuteDrawJob, arguments.data(), &loop, fence);
    for (GfxAsyncCommandArgs* argument : arguments)
        argument->Release();
}

void SetMotionVectorDrawProperties(ShaderPropertySheet& sheet, const MotionVectorItem& item, const RenderNode& node, bool dynamicBatching)
{
    const MotionVectorNames& names = MotionVectorPropertyNames();
    sheet.SetFloat(names.hasLastPositionData, (node.rendererData.flags & kNodeHasLastPositionData) != 0 ? 1.0f : 0.0f);
    sheet.SetFloat(names.forceNoMotion, MotionModeOf(node) == 2 ? 1.0f : 0.0f);
    sheet.SetFloat(names.depthBias, dynamicBatching ? -0.001f : 0.0f);
    sheet.SetMatrix(names.nonJitteredVP, item.nonJitteredViewProjection);
    sheet.SetMatrix(names.previousVP, item.previousWorldToClip);
    sheet.SetMatrix(names.previousM, item.previousLocalToWorld);
}

void MotionVectorRenderLoop::ExecuteDrawJob(GfxAsyncCommandArgs* arguments, void* userData)
{
    ForwardShaderRenderLoopScratch& scratch = *static_cast<ForwardShaderRenderLoopScratch*>(arguments);
    const MotionVectorRenderLoop& loop = *static_cast<const MotionVectorRenderLoop*>(userData);
    GfxDevice& device = arguments->device != nullptr ? *arguments->device : *GetGfxDevice();
    const SharedRenderData* shared = loop.context->sharedCullResults;
    if (shared == nullptr)
        return;
    const RenderNodeQueue& queue = shared->queue;
    const dynamic_array<RenderNode>& nodes = queue.GetNodes();
    ShaderPassContext& passContext = scratch.passContext;
    const BuildSettings* build = GetBuildSettingsPtr();
    const bool dynamicBatching = build != nullptr && build->GetEnableDynamicBatching();

    DrawBatcher batcher(queue, false, false, true);
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    const uint32_t end = std::min(scratch.endItem, uint32_t(loop.items.size()));
    for (uint32_t k = scratch.firstItem; k < end; ++k)
    {
        const MotionVectorItem& item = loop.items[k];
        const RenderObjectData& object = loop.objects[size_t(item.objectIndex)];
        if (object.nodeIndex >= nodes.size() || item.material == nullptr || item.pass == nullptr)
            continue;
        const RenderNode& node = nodes[object.nodeIndex];
        SetLODFadeOnDevice(builtins, passContext.keywords, node.lodFade);
        SetOddNegativeScaleSign(device, (node.rendererData.transformType & kOddNegativeScaleTransform) != 0);
        SetMotionVectorDrawProperties(passContext.properties, item, node, dynamicBatching);
        const DrawBatchItem draw = {int32_t(object.nodeIndex), int32_t(object.subMeshIndex)};
        batcher.RenderSingle(passContext, *item.material, item.shader, item.pass, item.passIndex, draw, false);
    }
    batcher.End();
}

bool MotionVectorsSupported()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return false;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    const Shader* shader = builtin.m_Mode != 0 ? static_cast<Shader*>(builtin.m_Shader) : nullptr;
    return shader != nullptr && shader->IsSupported() && GetGraphicsCaps().IsFormatSupported(kFormatRG16_SFloat, kFormatUsageRender, 0);
}

Matrix4x4f ComputeNonJitteredViewProjection(const Camera& camera, int32_t)
{
    // Mono only: no stereo module is installed, so every eye sees the camera's own matrices.
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    if (IsGfxDeviceCreated())
        GetGfxDevice()->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesMinusOneToOneClipDepth, false);
    Matrix4x4f result;
    MultiplyMatrices4x4f(projection, camera.GetWorldToCameraMatrix(), result);
    return result;
}

void ComputeMotionVectorMatrices(const Camera& camera, MotionVectorItem& item)
{
    item.previousWorldToClip = camera.GetPreviousWorldToClip();
    item.nonJitteredViewProjection = ComputeNonJitteredViewProjection(camera, kCameraEyeMono);
}

void StoreCameraMotionMatrices(Camera& camera, const MotionVectorItem& item)
{
    camera.SetCurrentWorldToClip(item.nonJitteredViewProjection);
}

void RenderCameraMotionVectors(RenderLoopContext& context, CullResults&)
{
    Camera& camera = *context.camera;
    if ((camera.m_DepthTextureMode & 5) != 5 || !MotionVectorsSupported() || !IsGfxDeviceCreated())
        return;
    Shader* shader = GetGraphicsSettingsPtr()->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader;
    const ShaderLab::RuntimeShader* runtime = shader->GetShaderLabShader();
    const ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader == nullptr || subShader->GetPassCount() < 3)
        return;
    Material* material = GetMotionVectorMaterial(shader);
    SharedMaterialData* materialData = material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
    if (materialData == nullptr)
        return;
    int32_t builtinPassIndex = 0;
    ShaderLab::Pass* builtinPass = FindMotionVectorsPass(shader, builtinPassIndex);
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (builtinPass == nullptr || stack == nullptr || passContext == nullptr)
    {
        materialData->Release();
        return;
    }

    // 3: the texture, with its own depth where the camera's cannot be shared.
    RenderTexture* currentTarget = camera.GetCurrentTarget();
    const bool ownDepth = currentTarget == nullptr || currentTarget->GetRenderTextureDesc().antiAliasing > 1;
    RenderTexture* texture = stack->GetTemporaryBuiltinRT(kBuiltinMotionVectorsTexture, -1, -1, ownDepth ? kDepthBuffer24 : 0, kColorFormatRGHalf, 1, 0, 1);
    if (texture == nullptr)
    {
        materialData->Release();
        return;
    }
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderSurfaceBase* depth = camera.m_TargetColorBufferCount > 0 ? camera.m_TargetDepthBuffer
                               : ownDepth                         ? texture->GetDepthSurface()
                                                                  : currentTarget->GetDepthSurface();
    RenderTexture::SetActiveMRT(1, &color, depth, texture);

    // 4-5: the camera's motion, one quad over the whole view.
    MotionVectorItem base;
    base.material = materialData;
    base.shader = shader;
    base.pass = builtinPass;
    base.passIndex = builtinPassIndex;
    ComputeMotionVectorMatrices(camera, base);
    GfxDevice& device = *GetGfxDevice();
    {
        const Matrix4x4f world = device.GetWorldMatrix();
        const Matrix4x4f view = device.GetViewMatrix();
        const Matrix4x4f projection = device.GetProjectionMatrix();
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, camera.GetProjectionFar());
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);
        passContext->properties.SetMatrix(MotionVectorPropertyNames().previousVP, base.previousWorldToClip);
        passContext->properties.SetMatrix(MotionVectorPropertyNames().nonJitteredVP, base.nonJitteredViewProjection);
        const uint32_t channels = material->SetPass(ownDepth ? 2 : 1, *passContext);
        if (channels != 0xFFFFFFFFu)
            DrawLightQuad(device, camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetProjectionNear());
        device.SetWorldMatrix(world);
        device.SetViewMatrix(view);
        device.SetProjectionMatrix(projection);
    }

    // 6-7: the objects.
    MotionVectorRenderLoop* loop = KESTU_NEW(MotionVectorRenderLoop, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc, context, materialData);
    materialData->Release();
    loop->BuildItems(base, context.rendererUpdateCounter);
    if (!loop->items.empty())
    {
        loop->ScheduleSort();
        MotionVectorRenderLoop::ScheduleDrawJobs(*loop, loop->sortFence, *passContext);
    }
    device.ReleaseThreadSharedObject(loop);

    // 8-9.
    camera.SetRenderTarget();
    passContext->properties.SetTexture(TexturePropertyName(MotionVectorPropertyNames().texture), texture);
    StoreCameraMotionMatrices(camera, base);
}
