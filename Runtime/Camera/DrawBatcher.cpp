#include "Runtime/Camera/DrawBatcher.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassApplication.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderParamFetch.h"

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
    m_PassResult = ApplyMaterialPassWithKeywords(material, context, shader, pass, passIndex, &programs, stateOverride);
    // The instanced variant's programs say where the per-instance values go.
    m_Instanced = false;
    m_InstancedLayout.Reset();
    if (mode == kInstancingModeGPU && m_PassResult != ShaderLab::kNoDrawChannels)
    {
        const GpuProgramParameters* stages[ShaderLab::kShaderStageCount] = {};
        for (int32_t stage = 0; stage < ShaderLab::kShaderStageCount; ++stage)
            stages[stage] = programs.stages[stage] != nullptr ? &programs.stages[stage]->GetParameters() : nullptr;
        m_InstancedLayout.InitFromProgramStages(stages, ShaderLab::kShaderStageCount);
        m_InstancedLayout.SetMaterial(const_cast<SharedMaterialData*>(&material));
        m_Instanced = m_InstancedLayout.GetMaxInstances() > 0;
    }
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const uint32_t batchingMode = runtime != nullptr ? uint32_t(runtime->GetDisableBatching()) & 3u : 0u;
    m_PassFlags = uint8_t((m_PassResult != ShaderLab::kNoDrawChannels && (m_PassResult & 1u) != 0 ? kPassBatchable : 0) |
                          (severalPasses ? kPassSeveral : 0) | (batchingMode << kPassBatchingModeShift));
    m_PassInstancingFlags = nodeFlags & kNodeInstancingMask;
    return m_PassResult;
}

void DrawBatcher::ApplyShaderPass(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderLab::Pass* pass,
    int32_t passIndex, uint32_t nodeFlags, bool severalPasses, bool probeOcclusion, const RenderStateOverride* stateOverride)
{
    // Per-instance probe occlusion only matters to instanced layouts, which are never built
    // while the device draws nothing instanced.
    (void)probeOcclusion;
    ApplyPass(context, material, shader, pass, passIndex, nodeFlags, severalPasses, true, stateOverride);
}

void DrawBatcher::ApplyMirroredProperties()
{
    if (!m_Mirrored.HasPendingProperties() && m_Mirrored.IsEmpty())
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

    // Instanced: every instance takes its own values, so property blocks do not split the batch.
    if (JoinsInstancedBatch(node))
    {
        m_CustomPropertiesHash = hash;
        m_Pending.push_back(item);
        return;
    }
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
    if (!m_Instanced || m_SingleDrawsOnly || (node.runFlags & kNodeInstancing) == 0 || node.instancedPrepareCallback == nullptr)
        return false;
    if ((node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag) == 0 && node.customProperties != nullptr)
        return m_InstancedLayout.CanInstance(*static_cast<const ShaderPropertySheet*>(node.customProperties));
    return true;
}

void DrawBatcher::FlushInstanced()
{
    const RenderNode* nodes = m_Queue.GetNodes().data();
    const InstanceRecordLayout layout = GetInstanceRecordLayout(m_InstancedLayout.GetBuiltinMask());
    const uint32_t e = layout.recordsPerInstance;
    dynamic_array<InstanceRecord> records(MemLabelIdentifier::TempAlloc);
    records.resize_initialized(m_Pending.size() * e, InstanceRecord());
    const float ones[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        InstanceRecord* own = records.data() + i * e;
        const RenderNode& node = nodes[size_t(m_Pending[i].nodeIndex)];
        own[0].words[0] = uint32_t(m_Pending[i].nodeIndex);
        own[0].words[1] = uint32_t(std::max(m_Pending[i].materialIndex, 0));
        // No light-probe coefficients are captured per node: the probe block stays zero.
        if ((m_InstancedLayout.GetBuiltinMask() & 0x800u) != 0)
            std::memcpy(own[layout.occlusionOffset].words, ones, 16);
        if ((m_InstancedLayout.GetBuiltinMask() & 0x3000u) != 0)
        {
            std::memcpy(own[layout.lightmapOffset].words, &node.rendererData.lightmapST, 16);
            std::memcpy(own[layout.lightmapOffset + 1].words, &node.rendererData.dynamicLightmapST, 16);
        }
    }
    // Instanced draws change nothing of the queue but its fence list.
    RenderInstancedBatches(m_InstancedLayout, const_cast<RenderNodeQueue&>(m_Queue), records.data(), uint32_t(records.size()), m_PassResult,
        nodes[size_t(m_Pending[0].nodeIndex)].instancedPrepareCallback);
    m_Pending.clear();
}

void DrawBatcher::Flush(DrawStateChangeReason reason)
{
    if (m_Pending.empty())
        return;
    m_LastFlushReason = reason;
    const RenderNode* nodes = m_Queue.GetNodes().data();
    const RenderNode& first = nodes[size_t(m_Pending[0].nodeIndex)];
    if (JoinsInstancedBatch(first))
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
    (void)probeOcclusion;
    Flush(kDrawStateOther);
    if (!IsNodeOfQueue(m_Queue, item.nodeIndex))
        return;
    const RenderNode& node = m_Queue.GetNodes()[size_t(item.nodeIndex)];
    // Only a node that asks for instanced single draws chooses an instancing keyword here.
    ApplyPass(context, material, shader, pass, passIndex, node.runFlags, false, (node.runFlags & kNodeSingleDrawInstancing) != 0, stateOverride);
    if (m_PassResult == ShaderLab::kNoDrawChannels)
        return;
    ApplyMirroredProperties();
    DrawAlone(item);
    m_CustomPropertiesHash = GetCustomPropertiesHash(node, item.materialIndex);
}

DrawStateChangeReason DrawBatcher::CanJoin(uint32_t customPropertiesHash, uint32_t nodeFlags, int32_t nodeKind) const
{
    if ((nodeFlags & kNodeInstancingMask) != m_PassInstancingFlags)
        return kDrawStateOther;
    if (nodeKind != m_NodeKind)
        return kDrawStateNodeKind;
    if (customPropertiesHash != m_CustomPropertiesHash)
        return kDrawStateCustomProperties;
    return kDrawStateUnchanged;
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
