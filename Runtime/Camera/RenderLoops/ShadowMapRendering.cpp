#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BillboardParams.h"
#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/IntroSort.h"

namespace
{
constexpr int32_t kPartsPerRenderJob = 128;
// Draw items live on the stack up to this many bytes.
constexpr size_t kStackItemBytes = 1999;
constexpr uint32_t kCastShadowsTwoSided = 2;
constexpr uint64_t kStateBits = ~((uint64_t(1) << 39) - 1);

struct ShadowCasterItem
{
    uint64_t key;
    int32_t nodeIndex;
    int32_t passIndex;
};
static_assert(sizeof(ShadowCasterItem) == 16, "a shadow caster item is 16 bytes");

// The device types whose shadow maps take the header's depth precision.
bool ShadowMapTakesDepthPrecision(GfxDeviceRenderer renderer)
{
    const int32_t type = int32_t(renderer);
    return type == 2 || type == 13 || type == 18 || type == 22 || type == 23;
}

void SetShadowMapVector(BuiltinShaderParamValues& builtins, int32_t slot, const Vector4f& value)
{
    if (slot < 0)
        return;
    builtins.dirty = 1;
    builtins.vectors[slot] = value;
}

void RunShadowMapLightEvent(ShadowMapJobHeader& header, int32_t event, int32_t mask, ShaderPassContext& passContext)
{
    const uint8_t saved = passContext.applyStencil;
    passContext.applyStencil = 1;
    ExecuteCommandBuffersForEvent(header.light->m_CommandBuffers, event, mask, passContext, header.nodes);
    passContext.applyStencil = saved;
}

void DrawShadowMapSplit(GfxDevice& device, ShadowMapJobHeader& header, dynamic_array<GfxAsyncCommandArgs*>& scratches, int32_t first, int32_t count,
    const ShaderPassContext& passContext)
{
    if (count <= 0)
        return;
    static const ShaderKeyword stereoInstancing = GetOrCreateShaderKeyword("STEREO_INSTANCING_ON", kShaderKeywordTypeBuiltinVariantOption);
    static const ShaderKeyword multiview = GetOrCreateShaderKeyword("STEREO_MULTIVIEW_ON", kShaderKeywordTypeBuiltinVariantOption);
    for (int32_t j = 0; j < count; ++j)
    {
        ShadowMapJobHeaderScratch& scratch = *static_cast<ShadowMapJobHeaderScratch*>(scratches[size_t(first + j)]);
        scratch.passContext.CopyFrom(passContext);
        scratch.passContext.keywords.Disable(stereoInstancing);
        scratch.passContext.keywords.Disable(multiview);
        scratch.passContext.applyStencil = 0;
    }
    device.ExecuteAsync(count, &RenderShadowCasterScratch, scratches.data() + first, &header, header.fence);
}

void SetShadowCasterBias(GfxDevice& device, const Vector4f& bias)
{
    SetShadowMapVector(device.GetBuiltinParamValues(), GetShadowBuiltinSlots().lightShadowBias, bias);
}
} // namespace

ShadowMapJobHeaderScratch::ShadowMapJobHeaderScratch(MemLabelId label, const ShaderPassContext& context) : GfxAsyncCommandArgs(label), passContext(label)
{
    passContext.CopyFrom(context);
}

ShadowCasterJobSplit ComputeShadowCasterJobSplit(int32_t partCount, int32_t deviceJobCount)
{
    if (partCount <= 0)
        return {0, 0};
    const int32_t jobs = std::max(1, std::min(deviceJobCount, (partCount + kPartsPerRenderJob - 1) / kPartsPerRenderJob));
    return {jobs, partCount / jobs};
}

bool CollectShadowCasterPasses(dynamic_array<ShadowCasterPart>& parts, dynamic_array<ShadowCasterPass>& passes, const RenderNode& node, int32_t nodeIndex,
    const ReplacementShaderRequest& replacement)
{
    if (node.materials == nullptr)
        return false;
    const int32_t first = int32_t(passes.size());
    const int32_t submeshCount = node.rendererData.staticBatchSubMeshCount;
    for (int32_t slot = 0; slot < node.materialCount; ++slot)
    {
        const SharedMaterialData* material = node.materials[slot].sharedData;
        if (material == nullptr || material->shader == nullptr)
            continue;
        const int32_t subShader = SelectReplacementSubShader(material, material->shader, replacement);
        Shader* shader = replacement.shader != nullptr ? replacement.shader : material->shader;
        int32_t passIndex = 0;
        if (subShader < 0 || shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
            continue;
        const int32_t offset = submeshCount != 0 && slot > submeshCount - 1 ? submeshCount - 1 : slot;
        passes.push_back({int32_t(node.rendererData.staticBatchFirstSubMesh) + offset, subShader, shader, material});
    }
    const int32_t end = int32_t(passes.size());
    if (end == first)
        return false;
    parts.push_back({nodeIndex, first, end});
    return true;
}

uint64_t ComputeShadowCasterSortKey(const RenderNode& node, const ShadowCasterPass& pass, bool dynamicBatching, float lightDepth)
{
    const BaseRendererData& data = node.rendererData;
    uint64_t key = 0;
    if (data.GetCastShadows() == kCastShadowsTwoSided)
        key |= uint64_t(1) << 63;
    if (dynamicBatching && (node.runFlags & kNodeDynamicBatching) != 0)
        key |= uint64_t(1) << 62;
    // The pass identity: its shader and sub-shader, and the material whose values it draws with.
    uint32_t identity = uint32_t(pass.shader != nullptr ? pass.shader->GetInstanceID() : 0) * 8u + uint32_t(pass.subShaderIndex & 7);
    identity = identity * 131u + uint32_t(pass.material != nullptr ? pass.material->materialInstanceID : 0);
    key |= uint64_t(identity & 0x3FFFFFu) << 40;
    if ((data.transformType & kOddNegativeScaleTransform) != 0)
        key |= uint64_t(1) << 39;
    key |= uint64_t(uint32_t(node.rendererKindValue) & 0x7FFFu) << 24;
    key |= uint64_t(uint32_t(pass.subMeshIndex) & 0xFFu) << 16;
    const float depth = std::isfinite(lightDepth) ? std::clamp(lightDepth, 0.0f, 1.0f) : 0.0f;
    key |= uint64_t(uint32_t(depth * 16383.0f));
    return key;
}

RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& passContext, uint32_t activationFlags)
{
    if (!RenderBufferManagerExists() || !IsGfxDeviceCreated())
    {
        SyncJobGroupHandle(header.fence);
        return nullptr;
    }
    GfxDevice& device = *GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t depthFormat = ShadowMapTakesDepthPrecision(device.GetRenderer()) ? header.depthPrecision : 1;
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* texture = pool.GetTempBuffer(header.width, header.height, depthFormat, header.colorFormat, 1,
        header.cube ? RenderBufferManager::kRequestCube : 0u, 1);
    if (texture == nullptr)
    {
        SyncJobGroupHandle(header.fence);
        return nullptr;
    }
    const bool bilinear = header.colorFormat == kRTFormatShadowmap && (caps.hasBilinearShadowFiltering || header.useCascadedShadowMaps || header.light->m_ShadowType >= 2);
    texture->SetFilterMode(bilinear ? kTexFilterBilinear : kTexFilterNearest);
    texture->SetName("Shadowmap");
    texture->ApplySettings();
    if (!texture->IsCreated() && !texture->Create())
    {
        pool.ReleaseTempBuffer(texture);
        SyncJobGroupHandle(header.fence);
        return nullptr;
    }
    SyncJobGroupHandle(header.fence);

    // The light's constants.
    const ShadowBuiltinSlots& slots = GetShadowBuiltinSlots();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const bool openGLDepth = caps.usesMinusOneToOneClipDepth;
    if (header.lightType == kLightDirectional)
        SetShadowMapVector(builtins, slots.worldSpaceLightPos0, Vector4f(-header.direction.x, -header.direction.y, -header.direction.z, 0.0f));
    else if (header.lightType == kLightPoint)
    {
        SetPointLightShadowVectors(builtins, header.position, header.range, header.shadowNearPlane, header.shadowBias);
        SetShadowMapVector(builtins, slots.worldSpaceLightPos0, Vector4f(header.position.x, header.position.y, header.position.z, 1.0f));
        SetShadowMapVector(builtins, slots.lightShadowBias, Vector4f(openGLDepth ? header.shadowBias * 2.0f : header.shadowBias, 0.0f, 0.0f, 0.0f));
    }
    else
        SetShadowMapVector(builtins, slots.worldSpaceLightPos0, Vector4f(header.position.x, header.position.y, header.position.z, 1.0f));

    // The splits and their render jobs.
    const int32_t splitCount = header.lightType == kLightPoint ? 6 : header.lightType == kLightDirectional ? header.cascadesLaidOut : 1;
    const BuildSettings* build = GetBuildSettingsPtr();
    const bool dynamicBatching = build != nullptr && build->GetEnableDynamicBatching();
    const MemLabelId label = MemLabelIdentifier::TempJobAlloc;
    dynamic_array<GfxAsyncCommandArgs*> scratches(label);
    int32_t firstScratch[kMaxShadowSplits + 1] = {};
    for (int32_t s = 0; s < splitCount; ++s)
    {
        firstScratch[s] = int32_t(scratches.size());
        const dynamic_array<ShadowCasterPart>& own = header.splitParts[s];
        const int32_t shared = int32_t(header.parts.size());
        const int32_t total = shared + int32_t(own.size());
        const ShadowCasterJobSplit split = ComputeShadowCasterJobSplit(total, device.GetRenderJobCount(total));
        for (int32_t j = 0; j < split.jobCount; ++j)
        {
            const int32_t begin = j * split.partsPerJob;
            const int32_t end = j == split.jobCount - 1 ? total : begin + split.partsPerJob;
            ShadowMapJobHeaderScratch* scratch = KESTU_NEW(ShadowMapJobHeaderScratch, label, label, passContext);
            scratch->dynamicBatching = dynamicBatching;
            scratch->split = s;
            const int32_t sharedBegin = std::min(begin, shared);
            const int32_t sharedEnd = std::min(end, shared);
            scratch->sharedParts = header.parts.data() + sharedBegin;
            scratch->sharedMasks = header.partMasks.data() + sharedBegin;
            scratch->sharedCount = sharedEnd - sharedBegin;
            const int32_t ownBegin = std::max(begin, shared) - shared;
            const int32_t ownEnd = std::max(end, shared) - shared;
            scratch->ownParts = own.data() + ownBegin;
            scratch->ownCount = ownEnd - ownBegin;
            scratches.push_back(scratch);
        }
    }
    firstScratch[splitCount] = int32_t(scratches.size());
    const auto drawSplit = [&](int32_t s) { DrawShadowMapSplit(device, header, scratches, firstScratch[s], firstScratch[s + 1] - firstScratch[s], passContext); };

    // No single-pass stereo while the map is drawn.
    const int32_t stereoMode = device.GetSinglePassStereo();
    const ShaderKeyword stereoKeyword = GetSinglePassStereoKeyword(stereoMode);
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(0);
        passContext.keywords.Disable(stereoKeyword);
    }
    const bool backface = device.GetUserBackfaceMode();
    if (header.lightType == kLightPoint)
        device.SetUserBackfaceMode(true);

    const uint32_t flags = activationFlags | RenderTexture::kFlagColorDontCare | RenderTexture::kFlagDepthDontCare;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const int32_t lightMask = header.lightType == kLightPoint ? kShadowMapPassPointAll
                              : header.lightType == kLightDirectional ? kShadowMapPassDirectionalAll
                                                                      : kShadowMapPassSpot;
    {
        BillboardParamsScope billboards(passContext.keywords, builtins);
        if (header.lightType == kLightDirectional)
        {
            RenderTexture::SetActive(texture, 0, -1, 0, flags);
            device.Clear(kGfxClearAll, white, 1.0f, 0);
            RunShadowMapLightEvent(header, kLightEventBeforeShadowMap, kShadowMapPassDirectionalAll, passContext);
            const bool softNormalBias = header.light->m_ShadowType >= 2 && caps.hasSoftShadowSampling && !caps.disableSoftShadows && header.useCascadedShadowMaps &&
                                        header.hasShadows && header.hasSoftShadows && header.qualityShadows >= 2 && header.shadowDistance > 0.0f;
            for (int32_t row = 0; row < header.rows; ++row)
                for (int32_t column = 0; column < header.columns; ++column)
                {
                    const int32_t k = row * header.columns + column;
                    if (k >= header.cascadesLaidOut || !header.cascades[k].enabled)
                        continue;
                    const ShadowCascadeInfo& cascade = header.cascades[k];
                    device.SetProjectionMatrix(cascade.projection);
                    device.SetViewMatrix(cascade.view);
                    billboards.Set(false, cascade.view, Vector3f(0.0f, 0.0f, 0.0f));
                    const float normalBias = header.shadowNormalBias * (softNormalBias ? 3.65f : 1.0f);
                    const float depthScale = device.GetDeviceProjectionMatrix().Get(2, 2);
                    SetShadowMapVector(builtins, slots.lightShadowBias,
                        Vector4f(-(header.shadowBias * depthScale), 1.0f, normalBias * std::max(cascade.texelSizeX, cascade.texelSizeY), 0.0f));
                    const RectInt tile(column * header.tileWidth, row * header.tileHeight, header.tileWidth, header.tileHeight);
                    device.SetViewport(tile);
                    if (header.cascadeCount == 1)
                        device.SetScissorRect(RectInt(tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2));
                    const int32_t mask = kShadowMapPassDirectionalCascade0 << k;
                    RunShadowMapLightEvent(header, kLightEventBeforeShadowMapPass, mask, passContext);
                    drawSplit(k);
                    RunShadowMapLightEvent(header, kLightEventAfterShadowMapPass, mask, passContext);
                    device.DisableScissor();
                }
        }
        else if (header.lightType == kLightPoint)
        {
            for (int32_t f = 0; f < 6; ++f)
            {
                RenderTexture::SetActive(texture, 0, f, 0, flags);
                device.Clear(kGfxClearAll, white, 1.0f, 0);
                if (f == 0)
                    RunShadowMapLightEvent(header, kLightEventBeforeShadowMap, kShadowMapPassPointAll, passContext);
                billboards.Set(true, Matrix4x4f::identity, header.position);
                device.SetProjectionMatrix(header.faceProjections[f]);
                device.SetViewMatrix(header.faceViews[f]);
                RunShadowMapLightEvent(header, kLightEventBeforeShadowMapPass, 1 << f, passContext);
                drawSplit(f);
                RunShadowMapLightEvent(header, kLightEventAfterShadowMapPass, 1 << f, passContext);
            }
        }
        else
        {
            RenderTexture::SetActive(texture, 0, -1, 0, flags);
            device.Clear(kGfxClearAll, white, 1.0f, 0);
            RunShadowMapLightEvent(header, kLightEventBeforeShadowMap, kShadowMapPassSpot, passContext);
            device.SetProjectionMatrix(header.spotProjection);
            device.SetViewMatrix(header.spotView);
            billboards.Set(false, header.spotView, Vector3f(0.0f, 0.0f, 0.0f));
            float bias = openGLDepth ? header.shadowBias * 2.0f : header.shadowBias;
            if (caps.usesReverseZ)
                bias = -bias;
            SetShadowMapVector(builtins, slots.lightShadowBias, Vector4f(bias, 0.0f, 0.0f, 0.0f));
            RunShadowMapLightEvent(header, kLightEventBeforeShadowMapPass, kShadowMapPassSpot, passContext);
            drawSplit(0);
            RunShadowMapLightEvent(header, kLightEventAfterShadowMapPass, kShadowMapPassSpot, passContext);
        }
    }

    device.SetUserBackfaceMode(backface);
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(stereoMode);
        passContext.keywords.Enable(stereoKeyword);
    }
    RunShadowMapLightEvent(header, kLightEventAfterShadowMap, lightMask, passContext);
    for (GfxAsyncCommandArgs* scratch : scratches)
        scratch->Release();
    return texture;
}

void RenderShadowCasterScratch(GfxAsyncCommandArgs* arguments, void* userData)
{
    ShadowMapJobHeaderScratch& scratch = *static_cast<ShadowMapJobHeaderScratch*>(arguments);
    const ShadowMapJobHeader& header = *static_cast<const ShadowMapJobHeader*>(userData);
    GfxDevice& device = arguments->device != nullptr ? *arguments->device : *GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    RenderShadowCasters(device, scratch.split, scratch.passContext, scratch.sharedParts, scratch.sharedMasks, scratch.sharedCount, scratch.ownParts,
        scratch.ownCount, header.passes, header.nodes, scratch.dynamicBatching);
    device.SetWireframe(wireframe);
}

void RenderShadowCasters(GfxDevice& device, int32_t split, ShaderPassContext& passContext, const ShadowCasterPart* sharedParts, const uint8_t* sharedMasks,
    int32_t sharedCount, const ShadowCasterPart* ownParts, int32_t ownCount, const dynamic_array<ShadowCasterPass>& passes, const RenderNodeQueue& queue,
    bool dynamicBatching)
{
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const dynamic_array<RenderNode>& nodes = queue.GetNodes();
    const auto validPart = [&](const ShadowCasterPart& part) {
        return part.nodeIndex >= 0 && size_t(part.nodeIndex) < nodes.size() && part.firstPass >= 0 && part.firstPass <= part.endPass &&
               size_t(part.endPass) <= passes.size();
    };
    size_t passCount = 0;
    for (int32_t i = 0; i < sharedCount; ++i)
        if (validPart(sharedParts[i]))
            passCount += size_t(sharedParts[i].endPass - sharedParts[i].firstPass);
    for (int32_t i = 0; i < ownCount; ++i)
        if (validPart(ownParts[i]))
            passCount += size_t(ownParts[i].endPass - ownParts[i].firstPass);

    // Room for every pass: on the stack when small, else in temporary memory.
    ShadowCasterItem stackItems[kStackItemBytes / sizeof(ShadowCasterItem)];
    dynamic_array<ShadowCasterItem> heapItems(MemLabelIdentifier::TempAlloc);
    ShadowCasterItem* items = stackItems;
    if (passCount * sizeof(ShadowCasterItem) > kStackItemBytes)
    {
        heapItems.resize_uninitialized(passCount);
        items = heapItems.data();
    }
    Matrix4x4f lightViewProjection;
    MultiplyMatrices4x4f(device.GetProjectionMatrix(), device.GetViewMatrix(), lightViewProjection);
    size_t count = 0;
    const auto addPart = [&](const ShadowCasterPart& part) {
        const RenderNode& node = nodes[size_t(part.nodeIndex)];
        Vector3f clip;
        float depth = 0.0f;
        if (PerspectiveMultiplyPoint3(lightViewProjection, node.rendererData.worldAABB.m_Center, clip))
            depth = clip.z * 0.5f + 0.5f;
        for (int32_t p = part.firstPass; p < part.endPass; ++p)
            items[count++] = {ComputeShadowCasterSortKey(node, passes[size_t(p)], dynamicBatching, depth), part.nodeIndex, p};
    };
    const uint8_t splitBit = split >= 0 && split < 8 ? uint8_t(1u << split) : 0;
    for (int32_t i = 0; i < sharedCount; ++i)
        if (validPart(sharedParts[i]) && (sharedMasks == nullptr || (sharedMasks[i] & splitBit) != 0))
            addPart(sharedParts[i]);
    for (int32_t i = 0; i < ownCount; ++i)
        if (validPart(ownParts[i]))
            addPart(ownParts[i]);
    // Equal keys keep one order: by node, then pass.
    IntroSort(items, count, [](const ShadowCasterItem& a, const ShadowCasterItem& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.nodeIndex != b.nodeIndex)
            return a.nodeIndex < b.nodeIndex;
        return a.passIndex < b.passIndex;
    });
    device.GetFrameStats().counters.shadowCasters += uint32_t(count);
    if (count == 0)
        return;

    device.SetGlobalDepthBias(1.0f, 1.0f);
    SetLODFadeKeyword(passContext.keywords, false);
    {
        DrawBatcher batcher(queue, dynamicBatching, true, false);
        const int32_t biasSlot = GetShadowBuiltinSlots().lightShadowBias;
        const Vector4f fullBias = biasSlot >= 0 ? device.GetBuiltinParamValues().vectors[biasSlot] : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        const Vector4f noNormalBias(fullBias.x, fullBias.y, 0.0f, fullBias.w);
        bool normalBiasSet = true;
        int32_t cullMode = -2;
        bool lodFade = false;
        const ShadowCasterPass* previousPass = nullptr;
        uint64_t previousKey = 0;
        bool first = true;
        for (size_t k = 0; k < count; ++k)
        {
            const ShadowCasterItem& item = items[k];
            const RenderNode& node = nodes[size_t(item.nodeIndex)];
            const ShadowCasterPass& pass = passes[size_t(item.passIndex)];
            const uint32_t type = uint32_t(node.rendererData.GetRendererType());
            const bool wantsNormalBias = type < 5 || type > 7;
            const bool wantsFade = node.lodFade > 0.0f;
            const bool samePass = previousPass != nullptr && previousPass->shader == pass.shader && previousPass->subShaderIndex == pass.subShaderIndex &&
                                  previousPass->material == pass.material;
            const int32_t slot = int32_t(pass.subMeshIndex - node.rendererData.staticBatchFirstSubMesh);
            if (!first && (item.key & kStateBits) == (previousKey & kStateBits) && samePass && wantsFade == lodFade && wantsNormalBias == normalBiasSet)
            {
                const DrawStateChangeReason join = batcher.CanJoin(DrawBatcher::GetCustomPropertiesHash(node, slot), node.runFlags, DrawBatcher::GetNodeKind(node),
                    DrawBatcher::GetCustomProperties(node, slot));
                if (join == kDrawStateUnchanged)
                {
                    batcher.Add({item.nodeIndex, pass.subMeshIndex});
                    continue;
                }
            }
            DrawStateChangeReason reason = kDrawStateOther;
            if (!first && (item.key & kStateBits) != (previousKey & kStateBits))
            {
                const uint64_t changed = item.key ^ previousKey;
                reason = (changed >> 63) != 0                                     ? DrawStateChangeReason(9)
                         : ((changed >> 40) & 0x3FFFFFu) != 0 || !samePass ? DrawStateChangeReason(10)
                         : ((changed >> 39) & 1u) != 0                             ? kDrawStateOddNegativeScale
                                                                                    : kDrawStateOther;
            }
            batcher.Flush(reason);
            if (wantsNormalBias != normalBiasSet && biasSlot >= 0)
            {
                SetShadowCasterBias(device, wantsNormalBias ? fullBias : noNormalBias);
                normalBiasSet = wantsNormalBias;
            }
            SetLODFadeKeyword(passContext.keywords, wantsFade);
            lodFade = wantsFade;
            SetOddNegativeScaleSign(device, (node.rendererData.transformType & kOddNegativeScaleTransform) != 0);
            const int32_t wantedCull = node.rendererData.GetCastShadows() == kCastShadowsTwoSided ? 0 : -1;
            if (wantedCull != cullMode)
            {
                device.SetForceCullMode(wantedCull);
                cullMode = wantedCull;
            }
            if (first || !samePass)
            {
                int32_t passIndex = 0;
                ShaderLab::Pass* caster = pass.shader->GetShadowCasterPass(pass.subShaderIndex, passIndex);
                if (caster != nullptr && pass.material != nullptr)
                    batcher.ApplyShaderPass(passContext, *pass.material, pass.shader, caster, passIndex, node.runFlags, false, false);
                previousPass = &pass;
            }
            previousKey = item.key;
            first = false;
            batcher.Add({item.nodeIndex, pass.subMeshIndex});
        }
        batcher.End();
        if (!normalBiasSet && biasSlot >= 0)
            SetShadowCasterBias(device, fullBias);
    }
    SetInstancingKeywords(passContext.keywords, 0);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(-1);
}

CachedShadowMap ShadowDataFromJob(const ShadowMapJobHeader& job, RenderTexture* texture)
{
    CachedShadowMap data;
    data.shadowMap = texture;
    std::copy(std::begin(job.worldToShadow), std::end(job.worldToShadow), data.cascadeMatrices);
    std::copy(std::begin(job.splitDistances), std::end(job.splitDistances), data.splitDistances);
    std::copy(std::begin(job.splitSpheres), std::end(job.splitSpheres), data.splitSpheres);
    data.cascadeValue = job.cascadeCount;
    return data;
}

bool TierUsesCascadedShadowMaps()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
}
