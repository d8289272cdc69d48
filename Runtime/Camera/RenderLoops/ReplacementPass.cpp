#include "Runtime/Camera/RenderLoops/ReplacementPass.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
void SortReplacementPassJob(void* userData)
{
    ReplacementPass& pass = *static_cast<ReplacementPass*>(userData);
    std::sort(pass.items.begin(), pass.items.end(), &CompareReplacementPassItems);
}

} // namespace

bool CompareReplacementPassItems(const ReplacementPassItem& a, const ReplacementPassItem& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    if (a.nodeIndex != b.nodeIndex)
        return a.nodeIndex < b.nodeIndex;
    return a.materialIndex < b.materialIndex;
}

ReplacementPass::ReplacementPass(MemLabelId label, SharedRenderData& sharedResults)
    : GfxThreadSharedObject(label), shared(&sharedResults), items(label), worldToCamera(Matrix4x4f::identity)
{
    sharedResults.refCount.fetch_add(1, std::memory_order_relaxed);
}

ReplacementPass::~ReplacementPass()
{
    SyncJobGroupHandle(sortFence);
    ReleaseSharedRenderData(shared);
}

void ReplacementPass::Prepare(const Matrix4x4f& view)
{
    worldToCamera = view;
    const BuildSettings* build = GetBuildSettingsPtr();
    dynamicBatching = build != nullptr && build->GetEnableDynamicBatching();
}

void ReplacementPass::PrepareFromNodes(const ReplacementShaderRequest& replacement)
{
    const dynamic_array<RenderNode>& nodes = shared->queue.GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const RenderNode& node = nodes[i];
        const float depth = ComputeViewDepth(worldToCamera, node.rendererData.worldAABB.m_Center);
        for (int32_t j = 0; j < node.materialCount; ++j)
            AddItem(uint32_t(i), node, j, replacement, depth);
    }
}

void ReplacementPass::PrepareFromObjects(const RenderObjectDataList& objects, const ReplacementShaderRequest& replacement)
{
    const dynamic_array<RenderNode>& nodes = shared->queue.GetNodes();
    for (const RenderObjectData& object : objects)
        if (object.nodeIndex < nodes.size())
            AddItem(object.nodeIndex, nodes[object.nodeIndex], int32_t(object.materialIndex / 2), replacement, object.sortDistance);
}

void ReplacementPass::AddItem(uint32_t nodeIndex, const RenderNode& node, int32_t materialIndex, const ReplacementShaderRequest& replacement, float viewDepth)
{
    if (replacement.shader == nullptr || node.materials == nullptr || materialIndex < 0 || materialIndex >= node.materialCount)
        return;
    const SharedMaterialData* material = node.materials[materialIndex].sharedData;
    if (material == nullptr)
        return;
    const int32_t subShader = SelectReplacementSubShader(material, material->shader, replacement);
    if (subShader < 0)
        return;
    ReplacementPassItem& item = items.push_back();
    item.sortKey = (ComputeDepthPassSortKey(node, material->materialInstanceID, viewDepth, 0) & ~(uint64_t(0xFF) << 56)) | (uint64_t(subShader & 0xFF) << 56);
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = uint32_t(subShader);
    item.shader = replacement.shader;
    item.materialIndex = uint32_t(materialIndex);
    item.lodFade = node.lodFade;
    item.sortingKey = node.rendererData.sortKey;
    item.sortingGroup = node.rendererData.sortingGroupWord;
}

void ReplacementPass::Execute(const ShaderPassContext& passContext)
{
    ExecuteDepthOrReplacementPass(*this, this, int32_t(items.size()), sortFence, &SortReplacementPassJob, &ReplacementPass::ExecuteJob, passContext);
}

void ReplacementPass::ExecuteJob(GfxAsyncCommandArgs* arguments, void* userData)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(arguments);
    const ReplacementPass& pass = *static_cast<const ReplacementPass*>(userData);
    GfxDevice& device = arguments->device != nullptr ? *arguments->device : *GetGfxDevice();
    ShaderPassContext& passContext = scratch.passContext;
    const RenderNodeQueue& queue = pass.shared->queue;
    const dynamic_array<RenderNode>& nodes = queue.GetNodes();

    DrawBatcher batcher(queue, pass.dynamicBatching, true, false);
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    device.SetViewMatrix(pass.worldToCamera);
    const int32_t end = std::min(scratch.firstItem + scratch.itemCount, int32_t(pass.items.size()));
    for (int32_t k = std::max(scratch.firstItem, 0); k < end; ++k)
    {
        const ReplacementPassItem& item = pass.items[size_t(k)];
        if (item.nodeIndex >= nodes.size())
            continue;
        const RenderNode& node = nodes[item.nodeIndex];
        const int32_t slot = int32_t(item.materialIndex);
        const SharedMaterialData* material = node.materials != nullptr && slot < node.materialCount ? node.materials[slot].sharedData : nullptr;
        const ShaderLab::RuntimeShader* runtime = item.shader != nullptr ? item.shader->GetShaderLabShader() : nullptr;
        if (material == nullptr || runtime == nullptr || int32_t(item.subShaderIndex) >= runtime->GetSubShaderCount())
            continue;
        SetLODFadeOnDevice(builtins, passContext.keywords, item.lodFade);
        SetOddNegativeScaleSign(device, (node.rendererData.transformType & kOddNegativeScaleTransform) != 0);
        const ShaderLab::SubShader& subShader = *runtime->GetSubShader(int32_t(item.subShaderIndex));
        const DrawBatchItem draw = {int32_t(item.nodeIndex), GetNodeSubMeshForMaterial(node, slot)};
        for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
            batcher.RenderSingle(passContext, *material, item.shader, subShader.GetPass(i), i, draw, false);
    }
    batcher.End();
    SetInstancingKeywords(passContext.keywords, 0);
}

void RenderReplacementPassForCullResults(SharedRenderData& shared, Shader* shader, const char* tag, const ShaderPassContext& passContext)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || shader == nullptr || shared.queue.GetNodes().empty())
        return;
    ReplacementShaderRequest replacement;
    replacement.shader = shader;
    replacement.tag = GetShaderTagID(tag != nullptr ? tag : "");
    ReplacementPass* pass = KESTU_NEW(ReplacementPass, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc, shared);
    pass->Prepare(device->GetViewMatrix());
    pass->PrepareFromNodes(replacement);
    pass->Execute(passContext);
}

void RenderReplacementPassForObjects(const RenderObjectDataList& objects, SharedRenderData& shared, const ReplacementShaderRequest& replacement,
    const ShaderPassContext& passContext, const Matrix4x4f& worldToCamera)
{
    if (objects.empty() || replacement.shader == nullptr || GetGfxDevice() == nullptr)
        return;
    ReplacementPass* pass = KESTU_NEW(ReplacementPass, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc, shared);
    pass->Prepare(worldToCamera);
    pass->PrepareFromObjects(objects, replacement);
    pass->Execute(passContext);
}

void RunReplacementPassStep(RenderLoopContext& context, RenderObjectDataList& objects, const ReplacementShaderRequest& replacement)
{
    const ShaderPassContext* passContext = GetGlobalShaderPassContext();
    if (context.sharedCullResults == nullptr || passContext == nullptr)
        return;
    RenderReplacementPassForObjects(objects, *context.sharedCullResults, replacement, *passContext, context.worldToCamera);
}
