#include "Runtime/Camera/DrawBatcher.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassApplication.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"

namespace
{
constexpr size_t kPendingReserve = 128;
constexpr size_t kPendingReserveBelow = 256;

bool IsNodeOfQueue(const RenderNodeQueue& queue, int32_t nodeIndex)
{
    if (nodeIndex >= 0 && size_t(nodeIndex) < queue.GetNodeCount())
        return true;
    ErrorStringMsg("Draw of render node %d skipped: the queue holds %d nodes", int(nodeIndex), int(queue.GetNodeCount()));
    return false;
}
} // namespace

DrawBatcher::DrawBatcher(const RenderNodeQueue& queue, bool allowDynamicBatching, bool allowInstancing, bool singleDrawsOnly, MemLabelId label)
    : m_Device(GetGfxDevice())
    , m_Builtins(m_Device != nullptr ? &m_Device->GetBuiltinParamValues() : &m_NoDeviceBuiltins)
    , m_Mirrored(label)
    , m_Pending(label)
    , m_DynamicBatching(allowDynamicBatching)
    , m_InstancingSupported(allowInstancing && !singleDrawsOnly && IsGPUInstancingSupported())
    , m_SingleDrawsOnly(singleDrawsOnly)
    , m_Queue(queue)
    , m_InstanceRecords(label)
{
    if (m_Pending.capacity() < kPendingReserveBelow)
        m_Pending.reserve(kPendingReserve);
}

DrawBatcher::~DrawBatcher()
{
    // A job that forgot End still draws what it queued rather than losing it.
    Flush(kDrawStateUnchanged);
}

int32_t DrawBatcher::GetNodeKind(const RenderNode& node)
{
    return int32_t(node.rendererData.GetRendererType());
}

uint32_t DrawBatcher::GetCustomPropertiesHash(const RenderNode& node, int32_t materialIndex)
{
    if ((node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag) == 0)
        return node.customPropertiesFlags;
    const int32_t count = RenderNode::GetPerMaterialPropertyCount(node);
    if (materialIndex < 0 || materialIndex >= count)
        return 0;
    return static_cast<const RenderNodePerMaterialProperties*>(node.customProperties)[materialIndex].hash;
}

const ShaderPropertySheet* DrawBatcher::GetCustomProperties(const RenderNode& node, int32_t materialIndex)
{
    if ((node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag) == 0)
        return static_cast<const ShaderPropertySheet*>(node.customProperties);
    const int32_t count = RenderNode::GetPerMaterialPropertyCount(node);
    if (materialIndex < 0 || materialIndex >= count)
        return nullptr;
    return static_cast<const RenderNodePerMaterialProperties*>(node.customProperties)[materialIndex].block;
}

int32_t DrawBatcher::ChooseInstancingKeyword(ShaderPassContext& context, const SharedMaterialData& material, const ShaderLab::Pass& pass,
    uint32_t nodeFlags) const
{
    const bool instanced = material.enableInstancing && pass.HasInstancingVariant();
    const bool procedural = pass.HasProceduralInstancingVariant();
    int32_t mode = 0;
    if ((nodeFlags & kNodeInstancing) != 0 && instanced)
        mode = 1;
    else if ((nodeFlags & kNodeProceduralInstancing) != 0 && procedural)
        mode = 2;
    SetInstancingKeywords(context.keywords, mode);
    return mode;
}

uint32_t DrawBatcher::ApplyPass(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderLab::Pass* pass,
    int32_t passIndex, uint32_t nodeFlags, bool severalPasses, bool chooseInstancing, const RenderStateOverride* stateOverride)
{
    // What is pending was queued for the pass in force: it is drawn with that pass, not this one.
    Flush(kDrawStatePass);
    int32_t mode = kInstancingModeNone;
    if (chooseInstancing && m_InstancingSupported && pass != nullptr)
        mode = ChooseInstancingKeyword(context, material, *pass, nodeFlags);
    ShaderLab::SubProgramSet programs;
    m_PassResult = ApplyMaterialPassWithKeywords(material, context, shader, pass, passIndex, m_GrabPasses, &programs, stateOverride);
    UpdateInstancedLayout(mode == kInstancingModeGPU && m_PassResult != ShaderLab::kNoDrawChannels, programs, material);
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const uint32_t batchingMode = runtime != nullptr ? uint32_t(runtime->GetDisableBatching()) & 3u : 0u;
    m_PassFlags = uint8_t((m_PassResult != ShaderLab::kNoDrawChannels && (m_PassResult & 1u) != 0 ? kPassBatchable : 0) |
                          (severalPasses ? kPassSeveral : 0) | (batchingMode << kPassBatchingModeShift));
    m_PassInstancingFlags = nodeFlags & kNodeInstancingMask;
    return m_PassResult;
}

void DrawBatcher::UpdateInstancedLayout(bool instanced, const ShaderLab::SubProgramSet& programs, const SharedMaterialData& material)
{
    if (!instanced)
    {
        m_Instanced = false;
        m_InstancedLayout.Reset();
        std::fill(std::begin(m_InstancedStages), std::end(m_InstancedStages), nullptr);
        return;
    }
    // The instanced variant's programs say where the per-instance values go; the same programs
    // give the same layout.
    const GpuProgramParameters* stages[ShaderLab::kShaderStageCount] = {};
    for (int32_t stage = 0; stage < ShaderLab::kShaderStageCount; ++stage)
        stages[stage] = programs.stages[stage] != nullptr ? &programs.stages[stage]->GetParameters() : nullptr;
    if (!std::equal(std::begin(stages), std::end(stages), std::begin(m_InstancedStages)) || !m_Instanced)
    {
        m_InstancedLayout.InitFromProgramStages(stages, ShaderLab::kShaderStageCount);
        std::copy(std::begin(stages), std::end(stages), std::begin(m_InstancedStages));
    }
    m_InstancedLayout.SetMaterial(const_cast<SharedMaterialData*>(&material));
    m_Instanced = m_InstancedLayout.GetMaxInstances() > 0;
}

void DrawBatcher::ApplyShaderPass(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderLab::Pass* pass,
    int32_t passIndex, uint32_t nodeFlags, bool severalPasses, bool probeOcclusion, const RenderStateOverride* stateOverride)
{
    ApplyPass(context, material, shader, pass, passIndex, nodeFlags, severalPasses, true, stateOverride);
    const uint32_t builtins = m_Instanced ? m_InstancedLayout.GetBuiltinMask() : 0u;
    m_ProbeOcclusionPerDraw = probeOcclusion && builtins != 0 && (builtins & kInstancedProbesOcclusionBit) == 0;
}

void DrawBatcher::ApplyMirroredProperties()
{
    if (!m_Mirrored.HasDynamicProperties() && m_Mirrored.IsEmpty())
        return;
    m_Mirrored.CommitPending();
    if (m_Device != nullptr)
        m_Device->SetShaderPropertiesCopied(m_Mirrored);
    m_Mirrored.Clear(true);
}

void DrawBatcher::TakeNodeCallbacks(const RenderNode& node)
{
    const int32_t kind = GetNodeKind(node);
    if (node.drawCallback == m_DrawCallback && node.runCallback == m_RunCallback && node.runFlags == m_NodeFlags && kind == m_NodeKind)
        return;
    const bool sameCallbacks = node.drawCallback == m_DrawCallback && node.runCallback == m_RunCallback && node.runFlags == m_NodeFlags;
    Flush(sameCallbacks ? kDrawStateNodeKind : kDrawStateOther);
    m_DrawCallback = node.drawCallback;
    m_RunCallback = node.runCallback;
    m_NodeFlags = node.runFlags;
    m_NodeKind = kind;
}

bool DrawBatcher::DisablesBatching(const RenderNode& node) const
{
    const uint32_t mode = uint32_t(m_PassFlags) >> kPassBatchingModeShift & 3u;
    return mode == 1 || (mode == 2 && node.lodFade != 0.0f);
}

void DrawBatcher::Add(const DrawBatchItem& item)
{
    if (m_PassResult == ShaderLab::kNoDrawChannels)
    {
        // Nothing is drawn with a pass that did not apply: what was mirrored for it goes too.
        m_Mirrored.CommitPending();
        m_Mirrored.Clear(true);
        return;
    }
    ApplyMirroredProperties();
    if (!IsNodeOfQueue(m_Queue, item.nodeIndex))
        return;
    const RenderNode& node = m_Queue.GetNodes()[size_t(item.nodeIndex)];
    const uint32_t hash = GetCustomPropertiesHash(node, item.materialIndex);
    TakeNodeCallbacks(node);

    if (JoinsInstancedBatch(node))
    {
        AddInstanced(item, node, hash);
        return;
    }
    if (!m_InstanceRecords.empty())
        Flush(kDrawStateOther);
    if (m_SingleDrawsOnly || (m_PassFlags & kPassBatchable) == 0 || (node.runFlags & kNodeDynamicBatching) == 0 || DisablesBatching(node))
    {
        Flush(kDrawStateOther);
        DrawAlone(item);
        m_CustomPropertiesHash = hash;
        return;
    }
    // Dynamic batching: nodes with another property block cannot share the batch.
    if (!m_Pending.empty() && hash != m_CustomPropertiesHash)
        Flush(kDrawStateCustomProperties);
    m_CustomPropertiesHash = hash;
    m_Pending.push_back(item);
}

void DrawBatcher::DrawAlone(const DrawBatchItem& item)
{
    const RenderNode& node = m_Queue.GetNodes()[size_t(item.nodeIndex)];
    if (m_Device != nullptr)
        m_Device->SetWorldMatrixAndType(node.rendererData.worldMatrix, node.rendererData.transformType);
    if (node.drawCallback != nullptr)
        node.drawCallback(node, item.materialIndex);
}

bool DrawBatcher::JoinsInstancedBatch(const RenderNode& node) const
{
    return m_Instanced && !m_SingleDrawsOnly && (node.runFlags & kNodeInstancing) != 0 && node.instancedPrepareCallback != nullptr;
}

void DrawBatcher::AddInstanced(const DrawBatchItem& item, const RenderNode& node, uint32_t hash)
{
    // Every instance takes its own values from its block, so blocks that can be instanced share
    // the batch; a block that cannot is set on the device and keeps the batch to the nodes that
    // share it.
    const ShaderPropertySheet* block = GetCustomProperties(node, item.materialIndex);
    const bool instanceable = block == nullptr || m_InstancedLayout.CanInstance(*block);
    if (!m_Pending.empty() && hash != m_CustomPropertiesHash && (!instanceable || !m_BatchBlockInstanceable))
        Flush(kDrawStateNotInstanceable);
    if (m_Pending.empty())
    {
        m_BatchBlockInstanceable = instanceable;
        if (!instanceable && m_Device != nullptr)
            m_Device->SetShaderPropertiesShared(*block);
    }
    m_CustomPropertiesHash = hash;
    m_Pending.push_back(item);

    // The built-ins the layout takes per instance, as the caches wrote them for this node.
    const uint32_t mask = m_InstancedLayout.GetBuiltinMask();
    const InstanceRecordLayout layout = GetInstanceRecordLayout(mask);
    const size_t at = m_InstanceRecords.size();
    m_InstanceRecords.resize_initialized(at + layout.recordsPerInstance, InstanceRecord());
    InstanceRecord* own = m_InstanceRecords.data() + at;
    own[0].words[0] = uint32_t(item.nodeIndex);
    own[0].words[1] = uint32_t(std::max(item.materialIndex, 0));
    const BuiltinShaderParamValues& values = *m_Builtins;
    const auto capture = [&](InstanceRecord& record, const char* name) {
        static_assert(sizeof(record.words) == sizeof(Vector4f), "one record holds one vector");
        const int32_t index = GetBuiltinPropertyIndex(FastPropertyName(name));
        if (index >= 0 && index < BuiltinShaderParamValues::kVectorCount)
            std::memcpy(record.words, &values.vectors[index], sizeof(record.words));
    };
    if ((mask & kInstancedSHBits) != 0)
    {
        static const char* const kSHNames[7] = {"kestu_SHAr", "kestu_SHAg", "kestu_SHAb", "kestu_SHBr", "kestu_SHBg", "kestu_SHBb", "kestu_SHC"};
        for (uint32_t i = 0; i < 7; ++i)
            capture(own[layout.lightProbeOffset + i], kSHNames[i]);
    }
    if ((mask & kInstancedProbesOcclusionBit) != 0)
        capture(own[layout.occlusionOffset], "kestu_ProbesOcclusion");
    if ((mask & kInstancedLightmapBits) != 0)
    {
        capture(own[layout.lightmapOffset], "kestu_LightmapST");
        capture(own[layout.lightmapOffset + 1], "kestu_DynamicLightmapST");
    }
}

void DrawBatcher::FlushInstanced()
{
    const RenderNode* nodes = m_Queue.GetNodes().data();
    // Instanced draws change nothing of the queue but its fence list.
    RenderInstancedBatches(m_InstancedLayout, const_cast<RenderNodeQueue&>(m_Queue), m_InstanceRecords.data(), uint32_t(m_InstanceRecords.size()),
        m_PassResult, nodes[size_t(m_Pending[0].nodeIndex)].instancedPrepareCallback);
    m_Pending.clear();
    m_InstanceRecords.clear();
    m_BatchBlockInstanceable = true;
}

void DrawBatcher::Flush(DrawStateChangeReason reason)
{
    if (m_Pending.empty())
        return;
    m_LastFlushReason = reason;
    const RenderNode* nodes = m_Queue.GetNodes().data();
    const RenderNode& first = nodes[size_t(m_Pending[0].nodeIndex)];
    if (!m_InstanceRecords.empty())
    {
        FlushInstanced();
        return;
    }
    if (m_Pending.size() == 1 || first.runCallback == nullptr)
    {
        for (const DrawBatchItem& item : m_Pending)
            DrawAlone(item);
    }
    else
    {
        const bool dynamicBatching = m_DynamicBatching && (m_PassFlags & kPassSeveral) == 0;
        first.runCallback(nodes, m_Pending.data(), int32_t(m_Pending.size()), m_PassResult, dynamicBatching);
    }
    m_Pending.clear();
}

void DrawBatcher::RenderSingle(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderLab::Pass* pass,
    int32_t passIndex, const DrawBatchItem& item, bool probeOcclusion, const RenderStateOverride* stateOverride)
{
    Flush(kDrawStateOther);
    if (!IsNodeOfQueue(m_Queue, item.nodeIndex))
        return;
    const RenderNode& node = m_Queue.GetNodes()[size_t(item.nodeIndex)];
    // Only a node that asks for instanced single draws chooses an instancing keyword here.
    ApplyPass(context, material, shader, pass, passIndex, node.runFlags, false, (node.runFlags & kNodeSingleDrawInstancing) != 0, stateOverride);
    const uint32_t builtins = m_Instanced ? m_InstancedLayout.GetBuiltinMask() : 0u;
    m_ProbeOcclusionPerDraw = probeOcclusion && builtins != 0 && (builtins & kInstancedProbesOcclusionBit) == 0;
    if (m_PassResult == ShaderLab::kNoDrawChannels)
        return;
    ApplyMirroredProperties();
    DrawAlone(item);
    m_CustomPropertiesHash = GetCustomPropertiesHash(node, item.materialIndex);
}

DrawStateChangeReason DrawBatcher::CanJoin(uint32_t customPropertiesHash, uint32_t nodeFlags, int32_t nodeKind,
    const ShaderPropertySheet* customProperties) const
{
    if ((nodeFlags & kNodeInstancingMask) != m_PassInstancingFlags)
        return kDrawStateOther;
    if (nodeKind != m_NodeKind)
        return kDrawStateNodeKind;
    if (customPropertiesHash == m_CustomPropertiesHash)
        return kDrawStateUnchanged;
    if (!m_Instanced)
        return kDrawStateCustomProperties;
    // Instances carry their own block values, as long as the blocks can be instanced.
    const bool instanceable = customProperties == nullptr || m_InstancedLayout.CanInstance(*customProperties);
    return instanceable && m_BatchBlockInstanceable ? kDrawStateUnchanged : kDrawStateNotInstanceable;
}

void DrawBatcher::SetBuiltinVector(FastPropertyName name, int32_t builtinIndex, const Vector4f& value)
{
    if (builtinIndex >= 0 && builtinIndex < BuiltinShaderParamValues::kVectorCount)
    {
        m_Builtins->dirty = 1;
        m_Builtins->vectors[builtinIndex] = value;
    }
    m_Mirrored.SetVectorDeferred(name, value);
}
