#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The two hash values a node keeps of a property block. Sheets keep none in this build (their
// flat form writes 0 for both), so a block is told apart by its pointer alone.
void TakeBlockReference(ShaderPropertySheet* block, uint32_t& hash, uint32_t& version)
{
    hash = 0;
    version = 0;
    if (block != nullptr)
        block->AddRef();
}

void ReleaseBlock(void* block)
{
    if (block != nullptr)
        static_cast<ShaderPropertySheet*>(block)->Release();
}
} // namespace

void RenderNode::InitFromBaseRenderer(const BaseRenderer& renderer, RenderNode& node, float lodFade)
{
    node.rendererKindValue = 0;
    node.probeVolumeIndex = kNoProbe;
    node.reflectionProbeIndex = kNoProbe;
    node.lodMask = 0;
    node.rendererData = renderer.GetRendererData();
    node.lodFade = lodFade;
    node.layer = renderer.GetLayer();
    node.renderer = const_cast<BaseRenderer*>(&renderer);
}

void RenderNode::SetCustomPropertyBlocks(ShaderPropertySheet* const* blocks, int32_t count, LinearPageBuffer& buffer, RenderNode& node)
{
    if (count > 1)
    {
        auto* entries = static_cast<RenderNodePerMaterialProperties*>(buffer.Allocate(sizeof(RenderNodePerMaterialProperties) * size_t(count)));
        if (entries != nullptr)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                entries[i].block = blocks[i];
                TakeBlockReference(blocks[i], entries[i].hash, entries[i].version);
                entries[i].hash <<= 1;
            }
            node.customProperties = entries;
            node.customPropertiesFlags = kPerMaterialPropertiesFlag;
            node.customPropertiesVersion = 0;
            return;
        }
        // Without block memory the node keeps the first block for every material.
    }
    ShaderPropertySheet* block = count > 0 ? blocks[0] : nullptr;
    uint32_t hash;
    TakeBlockReference(block, hash, node.customPropertiesVersion);
    node.customProperties = block;
    node.customPropertiesFlags = (hash << 1) & ~kPerMaterialPropertiesFlag;
}

void RenderNode::ClearProbeData(RenderNode& node)
{
    node.rendererData.flags &= ~(BaseRendererData::kReflectionProbeUsageMask | BaseRendererData::kLightProbeUsageMask);
    node.probeVolumeIndex = kNoProbe;
    node.reflectionProbeIndex = kNoProbe;
}

void RenderNode::SetMaterials(const BaseRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node)
{
    const int32_t count = renderer.GetMaterialCount();
    node.materialCount = count > 0 ? count : 0;
    node.materials = nullptr;
    if (count < 1)
        return;
    node.materials = static_cast<RenderNodeMaterial*>(buffer.Allocate(sizeof(RenderNodeMaterial) * size_t(count)));
    if (node.materials == nullptr)
    {
        node.materialCount = 0;
        return;
    }
    // No material class is registered in this build: every ID names a missing material, which
    // draws as the default material.
    for (int32_t i = 0; i < count; ++i)
        node.materials[i] = RenderNodeMaterial{nullptr, -1};
}

RenderNode* RenderNode::FillFromRenderer(const BaseRenderer& renderer, ShaderPropertySheet* block, int32_t instanceID, RenderNodeQueue& queue,
    const RenderNodeFillState& state)
{
    if (state.buffer == nullptr || state.nextIndex >= queue.GetNodeCount())
        return nullptr;
    RenderNode& node = queue.GetNodes()[state.nextIndex];
    InitFromBaseRenderer(renderer, node, state.lodFade);
    SetCustomPropertyBlocks(&block, 1, *state.buffer, node);
    node.lodMask = 0;
    node.instanceID = instanceID;
    SetMaterials(renderer, *state.buffer, node);
    node.rendererKindData = nullptr;
    node.drawCallback = nullptr;
    node.rendererKindCallback = nullptr;
    node.cleanupCallback = nullptr;
    return &node;
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Nodes(label), m_BlockMemory(label, "RenderNodeQueue"), m_RendererNodeCount(0), m_ProjectorNodeCount(0), m_Reserved(0)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    Clear(false);
}

void RenderNodeQueue::Clear(bool keepStorage)
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        RenderNode& node = m_Nodes[i];
        if (node.cleanupCallback != nullptr)
            node.cleanupCallback(*this, uint32_t(i));
        if ((node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag) != 0)
        {
            auto* entries = static_cast<RenderNodePerMaterialProperties*>(node.customProperties);
            for (int32_t m = 0; m < node.materialCount; ++m)
                ReleaseBlock(entries[m].block);
        }
        else
            ReleaseBlock(node.customProperties);
        node.customProperties = nullptr;
    }
    if (keepStorage)
        m_Nodes.clear();
    else
        m_Nodes.free_storage();
    m_BlockMemory.FreeAllPages();
    m_RendererNodeCount = 0;
    m_ProjectorNodeCount = 0;
    m_Reserved = 0;
}
