#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
constexpr uint32_t kShadowsOnlyBits = BaseRendererData::kCastShadowsMask;
constexpr int32_t kLightDirectionalType = 1;
constexpr int32_t kHardShadows = 1;

bool CompareDepthPassItems(const DepthPassItem& a, const DepthPassItem& b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    if (a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    // Equal keys keep one order however the items were gathered.
    return a.nodeIndex < b.nodeIndex;
}

void SortDepthPassJob(void* userData)
{
    DepthPass& pass = *static_cast<DepthPass*>(userData);
    std::sort(pass.items.begin(), pass.items.end(), &CompareDepthPassItems);
}

int32_t MaterialQueue(const RenderNodeMaterial& slot)
{
    if (slot.customValue >= 0)
        return slot.customValue;
    const SharedMaterialData* material = slot.sharedData;
    const ShaderLab::RuntimeShader* runtime = material != nullptr && material->shader != nullptr ? material->shader->GetShaderLabShader() : nullptr;
    return runtime != nullptr ? runtime->GetQueue() : 2000;
}

// Nothing in the depth pass reads light blocks: every state compares with the same empty one.
const ForwardLightsBlock& NoLights()
{
    static const ForwardLightsBlock s_Block = {};
    return s_Block;
}
} // namespace

DepthOrReplacementPassScratch::DepthOrReplacementPassScratch(MemLabelId label, const ShaderPassContext& context)
    : GfxAsyncCommandArgs(label), passContext(label)
{
    passContext.CopyFrom(context);
}

float ComputeViewDepth(const Matrix4x4f& worldToCamera, const Vector3f& p)
{
    return worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y + worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3);
}

DepthPassJobSplit ComputeDepthPassJobSplit(int32_t itemCount, int32_t deviceJobCount)
{
    const int32_t n = std::max(itemCount, 0);
    const int32_t count = std::max(1, std::min(deviceJobCount, n / 256 + 1));
    return {count, n / count};
}

void ExecuteDepthOrReplacementPass(GfxThreadSharedObject& pass, void* passData, int32_t itemCount, JobGroupHandle& sortFence, JobFunc sortJob,
    GfxAsyncCommandFunction drawJob, const ShaderPassContext& passContext)
{
    GfxDevice* device = GetGfxDevice();
    const int32_t n = itemCount;
    if (device == nullptr || n == 0)
    {
        pass.Release();
        return;
    }
    // Without job workers (a bare test host, early start-up) the sort runs here.
    if (IsJobQueueCreated())
    {
        const JobGroupHandle none;
        ScheduleJobDepends(sortFence, sortJob, passData, none);
    }
    else
        sortJob(passData);
    const DepthPassJobSplit split = ComputeDepthPassJobSplit(n, device->GetRenderJobCount(n));
    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    dynamic_array<GfxAsyncCommandArgs*> arguments(label);
    arguments.resize_uninitialized(size_t(split.jobCount));
    for (int32_t k = 0; k < split.jobCount; ++k)
    {
        DepthOrReplacementPassScratch* scratch = KESTU_NEW(DepthOrReplacementPassScratch, label, label, passContext);
        scratch->firstItem = k * split.itemsPerJob;
        scratch->itemCount = k == split.jobCount - 1 ? n - scratch->firstItem : split.itemsPerJob;
        arguments[size_t(k)] = scratch;
    }
    device->ExecuteAsync(split.jobCount, drawJob, arguments.data(), passData, sortFence);
    for (GfxAsyncCommandArgs* argument : arguments)
        argument->Release();
    device->ReleaseThreadSharedObject(&pass);
}

int32_t GetNodeSubMeshForMaterial(const RenderNode& node, int32_t slot)
{
    const int32_t count = node.rendererData.staticBatchSubMeshCount;
    return int32_t(node.rendererData.staticBatchFirstSubMesh) + (count == 0 || slot < count ? slot : count - 1);
}

uint64_t ComputeDepthPassSortKey(const RenderNode& node, int32_t materialSortIndex, float viewDepth, int32_t subShaderIndex)
{
    const BaseRendererData& data = node.rendererData;
    const bool staticBatched = data.staticBatchSubMeshCount != 0;
    const uint32_t identity = staticBatched ? uint32_t(node.rendererKindValue) & 0xFFFFu : 0u;
    const uint32_t low = identity | ((uint32_t(data.staticBatchFirstSubMesh) & 0xFFu) << 16) | ((uint32_t(materialSortIndex >> 1) & 0xFFu) << 24);
    uint32_t depthBits;
    std::memcpy(&depthBits, &viewDepth, sizeof(depthBits));
    const uint32_t high = (depthBits >> 22) | ((staticBatched ? identity & 0x3FFFu : 0x3FFFu) << 10) | ((uint32_t(subShaderIndex) & 0xFFu) << 24);
    return (uint64_t(high) << 32) | low;
}

DepthPass::DepthPass(MemLabelId label, SharedRenderData& sharedResults)
    : GfxThreadSharedObject(label), shared(&sharedResults), items(label), worldToCamera(Matrix4x4f::identity)
{
    sharedResults.refCount.fetch_add(1, std::memory_order_relaxed);
}

DepthPass::~DepthPass()
{
    SyncJobGroupHandle(sortFence);
    ReleaseSharedRenderData(shared);
}

void DepthPass::Prepare(const Matrix4x4f& view, bool disableBatching)
{
    worldToCamera = view;
    shadowProjection = GetQualitySettings().GetCurrent().shadowProjection;
    const BuildSettings* build = GetBuildSettingsPtr();
    dynamicBatching = build != nullptr && build->GetEnableDynamicBatching() && !disableBatching;
    instancingAllowed = true;
}

void DepthPass::PrepareFromNodes(const ReplacementShaderRequest& replacement)
{
    const dynamic_array<RenderNode>& nodes = shared->queue.GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const RenderNode& node = nodes[i];
        if ((node.rendererData.flags & kShadowsOnlyBits) == kShadowsOnlyBits || node.materials == nullptr)
            continue;
        const float depth = ComputeViewDepth(worldToCamera, node.rendererData.worldAABB.m_Center);
        for (int32_t j = 0; j < node.materialCount; ++j)
            AddItem(uint32_t(i), node, j, replacement, depth);
    }
}

void DepthPass::PrepareFromObjects(const RenderObjectDataList& objects, const ReplacementShaderRequest& replacement)
{
    const dynamic_array<RenderNode>& nodes = shared->queue.GetNodes();
    for (const RenderObjectData& object : objects)
        if (object.nodeIndex < nodes.size())
            AddItem(object.nodeIndex, nodes[object.nodeIndex], int32_t(object.materialIndex / 2), replacement, object.sortDistance);
}

void DepthPass::AddItem(uint32_t nodeIndex, const RenderNode& node, int32_t materialIndex, const ReplacementShaderRequest& replacement, float viewDepth)
{
    if (node.materials == nullptr || materialIndex < 0 || materialIndex >= node.materialCount)
        return;
    const RenderNodeMaterial& slot = node.materials[materialIndex];
    const SharedMaterialData* material = slot.sharedData;
    if (material == nullptr || MaterialQueue(slot) > kOpaqueQueueEnd)
        return;
    Shader* shader = replacement.shader != nullptr ? replacement.shader : material->shader;
    const int32_t subShader = SelectReplacementSubShader(material, material->shader, replacement);
    if (shader == nullptr || subShader < 0)
        return;
    int32_t passIndex = 0;
    if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
        return;
    DepthPassItem& item = items.push_back();
    item.sortKey = ComputeDepthPassSortKey(node, material->materialInstanceID, viewDepth, subShader);
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = uint32_t(subShader);
    item.shader = shader;
    item.materialIndex = uint32_t(materialIndex);
}

void DepthPass::Execute(const ShaderPassContext& passContext)
{
    ExecuteDepthOrReplacementPass(*this, this, int32_t(items.size()), sortFence, &SortDepthPassJob, &DepthPass::ExecuteJob, passContext);
}

void DepthPass::ExecuteJob(GfxAsyncCommandArgs* arguments, void* userData)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(arguments);
    const DepthPass& pass = *static_cast<const DepthPass*>(userData);
    GfxDevice& device = arguments->device != nullptr ? *arguments->device : *GetGfxDevice();
    ShaderPassContext& passContext = scratch.passContext;
    const RenderNodeQueue& queue = pass.shared->queue;
    const dynamic_array<RenderNode>& nodes = queue.GetNodes();

    DrawBatcher batcher(queue, pass.dynamicBatching, pass.instancingAllowed, false);
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    LODFadeState lodFade;
    lodFade.Init(&batcher, builtins);
    device.SetViewMatrix(pass.worldToCamera);
    static const FastPropertyName shadowBias("kestu_LightShadowBias");
    if (shadowBias.IsBuiltin())
    {
        builtins.vectors[GetBuiltinPropertyIndex(shadowBias)] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        builtins.dirty = 1;
    }
    SetShadowKeywords(passContext.keywords, kLightDirectionalType, kHardShadows, pass.shadowProjection, false, false);

    ForwardDrawState previous;
    const int32_t end = std::min(scratch.firstItem + scratch.itemCount, int32_t(pass.items.size()));
    for (int32_t k = std::max(scratch.firstItem, 0); k < end; ++k)
    {
        const DepthPassItem& item = pass.items[size_t(k)];
        if (item.nodeIndex >= nodes.size())
            continue;
        const RenderNode& node = nodes[item.nodeIndex];
        const int32_t slot = int32_t(item.materialIndex);
        const SharedMaterialData* material = node.materials != nullptr && slot < node.materialCount ? node.materials[slot].sharedData : nullptr;
        int32_t passIndex = 0;
        ShaderLab::Pass* caster = item.shader != nullptr ? item.shader->GetShadowCasterPass(int32_t(item.subShaderIndex), passIndex) : nullptr;
        if (material == nullptr || caster == nullptr)
            continue;
        ForwardDrawState current;
        current.material = material;
        current.shader = item.shader;
        current.pass = caster;
        current.word = item.subShaderIndex & ForwardDrawState::kSubShaderMask;
        if ((node.rendererData.transformType & kOddNegativeScaleTransform) != 0)
            current.word |= ForwardDrawState::kOddNegativeScaleBit;
        if (node.lodFade > 0.0f)
            current.word |= ForwardDrawState::kLODFadeBit;
        current.lights = &NoLights();
        lodFade.Set(node.lodFade);
        const bool changed = previous.material == nullptr || CompareForwardDrawStates(current, previous) != kDrawStateUnchanged ||
                             batcher.CanJoin(DrawBatcher::GetCustomPropertiesHash(node, slot), node.runFlags, DrawBatcher::GetNodeKind(node),
                                 DrawBatcher::GetCustomProperties(node, slot)) != kDrawStateUnchanged;
        if (changed)
        {
            batcher.Flush(kDrawStatePass);
            previous = current;
            SetLODFadeKeyword(passContext.keywords, (current.word & ForwardDrawState::kLODFadeBit) != 0);
            SetOddNegativeScaleSign(device, (current.word & ForwardDrawState::kOddNegativeScaleBit) != 0);
            batcher.ApplyShaderPass(passContext, *material, item.shader, caster, passIndex, node.runFlags, false, false);
        }
        batcher.Add(DrawBatchItem{int32_t(item.nodeIndex), GetNodeSubMeshForMaterial(node, slot)});
    }
    batcher.End();
    SetInstancingKeywords(passContext.keywords, 0);
}

void RenderDepthPassForCullResults(SharedRenderData& shared, const ReplacementShaderRequest& replacement, bool disableBatching,
    const ShaderPassContext& passContext)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || shared.queue.GetNodes().empty())
        return;
    DepthPass* pass = KESTU_NEW(DepthPass, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc, shared);
    pass->Prepare(device->GetViewMatrix(), disableBatching);
    pass->PrepareFromNodes(replacement);
    pass->Execute(passContext);
}

void RenderDepthPassForObjects(const RenderObjectDataList& objects, SharedRenderData& shared, const ReplacementShaderRequest& replacement,
    bool disableBatching, const ShaderPassContext& passContext, const Matrix4x4f& worldToCamera)
{
    if (objects.empty() || GetGfxDevice() == nullptr)
        return;
    DepthPass* pass = KESTU_NEW(DepthPass, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc, shared);
    pass->Prepare(worldToCamera, disableBatching);
    pass->PrepareFromObjects(objects, replacement);
    pass->Execute(passContext);
}

void RunDepthPassStep(RenderLoopContext& context, RenderObjectDataList& objects, const ReplacementShaderRequest& replacement)
{
    const ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (context.sharedCullResults == nullptr || passContext == nullptr)
        return;
    RenderDepthPassForObjects(objects, *context.sharedCullResults, replacement, false, *passContext, context.worldToCamera);
}

namespace
{
constexpr int32_t kCombineDepthNormalsBuiltinType = 4;
constexpr int32_t kCombineDepthNormalsColorFormat = 0; // ARGB32
constexpr int32_t kCombineDepthNormalsLinear = 1;
// An instance ID, so that a material destroyed with the other engine objects is never used.
int32_t s_CombineDepthNormalsMaterialID = 0;

Material* CombineDepthNormalsMaterial()
{
    return GetOrCreateHiddenShaderMaterial(s_CombineDepthNormalsMaterialID, "Hidden/Internal-CombineDepthNormals");
}

struct CombinedDepthNormalsNames
{
    FastPropertyName depthNormals{"_CameraDepthNormalsTexture"};
    FastPropertyName lastDepthNormals{"_LastCameraDepthNormalsTexture"};
};
} // namespace

RenderTexture* CombineDeferredDepthNormals(RenderLoopContext&, const RenderObjectDataList&)
{
    // A kept material whose shader has gone draws nothing.
    Material* material = CombineDepthNormalsMaterial();
    if (material == nullptr || material->GetShader() == nullptr)
        return nullptr;
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (stack == nullptr || passContext == nullptr || !IsGfxDeviceCreated())
        return nullptr;
    RenderTexture* texture =
        stack->GetTemporaryBuiltinRT(kCombineDepthNormalsBuiltinType, -1, -1, 0, kCombineDepthNormalsColorFormat, kCombineDepthNormalsLinear, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetName("Camera DepthNormals");
    RenderTexture::SetActive(texture);
    const float background[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GetGfxDevice()->Clear(kGfxClearColor, background, 1.0f, 0);
    BlitWithMaterial(*passContext, nullptr, texture, 0, *material, -1, 0, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    static const CombinedDepthNormalsNames s_Names;
    passContext->properties.SetTexture(TexturePropertyName(s_Names.depthNormals), texture);
    passContext->properties.SetTexture(TexturePropertyName(s_Names.lastDepthNormals), texture);
    return texture;
}
