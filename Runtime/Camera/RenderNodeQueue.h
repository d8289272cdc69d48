// The record that describes one visible renderer to the render loops (RenderNode), the queue
// that holds a camera's nodes with the block memory their variable-length data comes from, and
// the fill helpers every renderer kind builds its node with.
//
// A queue belongs to one owner; node fills write only their own node and their own page buffer.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Containers/DynamicArray.h"

class SharedMaterialData;
struct LightProbeContext;

// One material of a node, in the queue's block memory.
struct RenderNodeMaterial
{
    // One reference held; null for the default material.
    SharedMaterialData* sharedData;
    // What the material provides; -1 for the default material.
    int32_t customValue;
};

// One property block of a node that has one per material, in the queue's block memory.
struct RenderNodePerMaterialProperties
{
    ShaderPropertySheet* block; // one reference held, or null
    uint32_t hash;              // bits 1-31: the block's first hash value; bit 0 clear
    uint32_t version;           // the block's second hash value
};

struct LightProbeSample
{
    float weights[4];
    int32_t tetrahedronIndex; // -1 without light probes
    uint8_t valid;
};

class RenderNodeQueue;
// Set by the renderer kind; the cleanup callback runs when the queue is cleared.
typedef void (*RenderNodeCallback)(RenderNodeQueue& queue, uint32_t nodeIndex);

struct RenderNode
{
    static constexpr uint32_t kPerMaterialPropertiesFlag = 1;
    static constexpr int16_t kNoProbe = -1;

    // Copied from the renderer's data as one block.
    BaseRendererData rendererData;
    int32_t layer;
    int32_t materialCount;
    // 0; the mesh renderer stores a value of its mesh.
    int32_t rendererKindValue;
    float lodFade;
    uint8_t lodMask;
    // One block (ShaderPropertySheet) or, with kPerMaterialPropertiesFlag, an array of
    // RenderNodePerMaterialProperties of materialCount entries.
    void* customProperties;
    // Bit 0: customProperties is a per-material array; bits 1-31: the single block's hash value.
    uint32_t customPropertiesFlags;
    uint32_t customPropertiesVersion;
    int16_t probeVolumeIndex;
    int16_t reflectionProbeIndex;
    int16_t reflectionProbeImportance;
    AABB reflectionProbeSampleBounds;
    LightProbeSample lightProbeSample;
    RenderNodeMaterial* materials;
    void* rendererKindData;
    RenderNodeCallback drawCallback;
    RenderNodeCallback rendererKindCallback;
    RenderNodeCallback cleanupCallback;
    // The renderer component's instance ID; 0 for per-frame renderers.
    int32_t instanceID;
    BaseRenderer* renderer;

    // The data block, the layer and the renderer; the kind value, probe indices and LOD mask
    // cleared.
    static void InitFromBaseRenderer(const BaseRenderer& renderer, RenderNode& node, float lodFade);
    // count above 1: a per-material array from the buffer; else the one block (or null). Every
    // block gets one more reference.
    static void SetCustomPropertyBlocks(ShaderPropertySheet* const* blocks, int32_t count, LinearPageBuffer& buffer, RenderNode& node);
    // No light probes, no probe volume, no reflection probes.
    static void ClearProbeData(RenderNode& node);
    // One entry per material of the renderer, from the buffer; a missing material gives the
    // default material's entry.
    static void SetMaterials(const BaseRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node);
    // The fill every renderer with one property block starts with: the state's node gets the data
    // block, the block, the instance ID and the materials, the LOD mask and renderer-kind fields
    // cleared; probe data is the caller's. Null when the state names no node of the queue or has
    // no buffer.
    static RenderNode* FillFromRenderer(const BaseRenderer& renderer, ShaderPropertySheet* block, int32_t instanceID, RenderNodeQueue& queue,
        const RenderNodeFillState& state);
};

// What a fill receives for one renderer.
struct RenderNodeFillState
{
    float lodFade = 0.0f;
    // The node to fill.
    uint32_t nextIndex = 0;
    LinearPageBuffer* buffer = nullptr;
    const LightProbeContext* lightProbeContext = nullptr;
};

class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabelId label);
    // Clears, releasing the storage.
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Every node's cleanup callback runs and its property block references are released; the
    // nodes and the block memory go. (Material entries hold no reference: no material class
    // exists in this build, see RenderNode::SetMaterials.)
    void Clear(bool keepStorage);

    dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<RenderNode>& GetNodes() const { return m_Nodes; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    PageAllocator& GetBlockMemory() { return m_BlockMemory; }
    int32_t GetRendererNodeCount() const { return m_RendererNodeCount; }
    void SetRendererNodeCount(int32_t count) { m_RendererNodeCount = count; }

private:
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_BlockMemory;
    int32_t m_RendererNodeCount;
    int32_t m_ProjectorNodeCount;
    uint64_t m_Reserved;
};
