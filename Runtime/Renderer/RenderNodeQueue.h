// The record that describes one visible renderer to the render loops (RenderNode), the queue
// that holds a camera's nodes with the block memory their variable-length data comes from, the
// fill helpers every renderer kind builds its node with, and the preparation that turns a
// camera's visible renderers into nodes: in jobs for the renderer kinds that register a job
// fill, on the main thread for the others.
//
// A queue belongs to one owner; node fills write only their own node and their own page buffer.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Renderer/BaseRenderer.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobTypes.h"

class JobBatchScheduler;
class SharedMaterialData;
struct RendererCameraData;
struct ShaderPassContext;
class RenderNodeQueue;

// One material of a node, in the queue's block memory.
struct RenderNodeMaterial
{
    // One reference held (the default material's data for a missing material).
    SharedMaterialData* sharedData;
    // The material's render queue override (-1: none, and for a missing material).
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

class GfxDevice;
class RenderNodeQueue;
struct RenderNode;
// What a callback node runs when the forward draw jobs reach its render queue: the queue, the
// node's index and the job's pass context.
typedef void (*RenderNodeQueueCallback)(RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& passContext);

// Set by the renderer kind; the cleanup callback runs when the queue is cleared.
typedef void (*RenderNodeCallback)(RenderNodeQueue& queue, uint32_t nodeIndex);
// Draws one node with one of its materials, the pass already set.
typedef void (*RenderNodeDrawCallback)(const RenderNode& node, int32_t materialIndex);
struct DrawBuffersRange;
struct MeshDrawBindings;
// Sets up the geometry an instanced draw of the node's kind binds: the bindings and draw range of
// a submesh of the node's renderer-kind data; extra starts at 0 and is the callback's own. False:
// the geometry cannot be drawn.
typedef bool (*RenderNodeInstancedPrepareCallback)(const void* customData, uint32_t channelMask, uint32_t submesh, MeshDrawBindings& bindings,
    DrawBuffersRange& range, uint32_t& extra);
// One entry of a run of nodes drawn with one material pass.
struct RenderNodeRunItem
{
    int32_t nodeIndex;
    int32_t materialIndex;
};
// Draws a run of consecutive nodes of one kind that share a pass: the shader's vertex channel
// mask, and whether the pass allows dynamic batching.
typedef void (*RenderNodeRunCallback)(const RenderNode* nodes, const RenderNodeRunItem* items, int32_t count, uint32_t shaderChannelMask, bool dynamicBatching);

// The references a job fill takes for its nodes, counted per object and added in one step when
// the fill's run of entries ends: the nodes of a run share a few meshes and materials, and one
// atomic addition per object replaces one per node, which every worker made on the same counter.
// An object stays alive meanwhile: its owner holds it, and the main thread changes nothing
// while the fills run.
class RenderNodeReferenceBatch
{
public:
    RenderNodeReferenceBatch() = default;
    RenderNodeReferenceBatch(const RenderNodeReferenceBatch&) = delete;
    RenderNodeReferenceBatch& operator=(const RenderNodeReferenceBatch&) = delete;
    ~RenderNodeReferenceBatch() { Flush(); }

    // One more reference on the object (a shared object with AddRefs), taken at the next Flush.
    template<class T>
    void Add(const T* object)
    {
        if (object != nullptr)
            AddEntry(object, [](const void* held, int32_t count) { static_cast<const T*>(held)->AddRefs(count); });
    }
    // Takes every counted reference.
    void Flush();

    // The last material resolved for a node and its data: the node holds a reference of its own,
    // and the references of the nodes after it with the same material are counted here.
    const void* lastMaterial = nullptr;
    void* lastMaterialData = nullptr;

private:
    typedef void (*AddRefsFunction)(const void* object, int32_t count);
    struct Entry
    {
        const void* object;
        AddRefsFunction addRefs;
        int32_t count;
    };
    static constexpr int32_t kEntryCount = 8;
    void AddEntry(const void* object, AddRefsFunction addRefs);

    Entry m_Entries[kEntryCount] = {};
    int32_t m_Used = 0;
};

// What a fill receives for one renderer.
struct RenderNodeFillState
{
    float lodFade = 0.0f;
    // The node to fill.
    uint32_t nextIndex = 0;
    LinearPageBuffer* buffer = nullptr;
    const LightProbeContext* lightProbeContext = nullptr;
    // Set for job fills: materials are taken as they are, never loaded or built.
    bool withoutLoading = false;
    // Where a job fill counts the references of its nodes (null: each is taken at once).
    RenderNodeReferenceBatch* references = nullptr;
};

struct RenderNode
{
    static constexpr uint32_t kPerMaterialPropertiesFlag = 1;
    static constexpr int16_t kNoProbe = -1;
    static constexpr uint8_t kCallbackNodeKind = 2;

    // Copied from the renderer's data as one block.
    BaseRendererData rendererData;
    int32_t layer;
    // Moves the node's sort distance (0 unless its renderer sets one).
    float sortingFudge;
    int32_t materialCount;
    // 0; the mesh renderer stores a value of its mesh.
    int32_t rendererKindValue;
    // A canvas batch's sequence within its canvas (its draw order); 0 for other renderers.
    uint16_t batchOrder;
    float lodFade;
    uint8_t lodMask;
    // One block (ShaderPropertySheet) or, with kPerMaterialPropertiesFlag, an array of
    // RenderNodePerMaterialProperties (GetPerMaterialPropertyCount entries).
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
    RenderNodeDrawCallback drawCallback;
    // With runFlags not 0, runs of such nodes may be drawn by runCallback instead of one
    // drawCallback each.
    RenderNodeRunCallback runCallback;
    uint32_t runFlags;
    // Set by kinds whose runs may be drawn instanced (run flag 2): what the instanced batches call
    // when the geometry changes. Cleared by InitFromBaseRenderer.
    RenderNodeInstancedPrepareCallback instancedPrepareCallback;
    RenderNodeCallback rendererKindCallback;
    RenderNodeCallback cleanupCallback;
    // The renderer component's instance ID; 0 for per-frame renderers.
    int32_t instanceID;
    BaseRenderer* renderer;
    // Set on callback nodes only (RenderNodeQueue::AddCallbackNode): kCallbackNodeKind, the
    // render queue the draw jobs run it at (read with acquire loads) and what they run.
    uint8_t nodeKind;
    int32_t callbackQueue;
    RenderNodeQueueCallback queueCallback;

    // The data block, the layer and the renderer; the kind value, probe indices and LOD mask
    // cleared.
    static void InitFromBaseRenderer(const BaseRenderer& renderer, RenderNode& node, float lodFade);
    // count above 1: a per-material array from the buffer; else the one block (or null). Every
    // block gets one more reference and its hash values are copied.
    static void SetCustomPropertyBlocks(ShaderPropertySheet* const* blocks, int32_t count, LinearPageBuffer& buffer, RenderNode& node);
    // How many entries a per-material array holds; 0 for a single block.
    static int32_t GetPerMaterialPropertyCount(const RenderNode& node);
    // Reflection-probe choice, probe volume and light-probe sample by the node's light-probe
    // usage. anchorInstanceID names the probe anchor's transform (0: none; only a loaded one
    // counts); cachedTetrahedron is the renderer's cached walk start, written back.
    static void SetProbeData(int32_t anchorInstanceID, int32_t* cachedTetrahedron, int16_t probeVolumeIndex, const LightProbeContext* context,
        RenderNode& node);
    // No light probes, no probe volume, no reflection probes.
    static void ClearProbeData(RenderNode& node);
    // Sets the node's property block for the subset (its per-material entry at the subset minus
    // the node's first static-batch submesh, else its single block) on the device, shared;
    // nothing without one.
    static void ApplyCustomProperties(const RenderNode& node, int32_t materialIndex, GfxDevice& device);
    // One entry per material of the renderer, from the buffer, loading a material when needed
    // (main thread: job fills must not load); a missing material gives the default material's
    // data.
    static void SetMaterials(const BaseRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node);
    // The same without loading or building (job fills): a loaded material gives its data only
    // when it is ready (else null) and its render queue; a missing one the default material's.
    // With a batch the materials' data references are counted there.
    static void SetMaterialsResolved(const BaseRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node, RenderNodeReferenceBatch* references = nullptr);
    // The fill every renderer with one property block starts with: the state's node gets the data
    // block, the block, the instance ID and the materials (resolved without loading when the
    // state says so), the LOD mask and renderer-kind fields cleared; probe data is the caller's.
    // Null when the state names no node of the queue or has no buffer.
    static RenderNode* FillFromRenderer(const BaseRenderer& renderer, ShaderPropertySheet* block, int32_t instanceID, RenderNodeQueue& queue,
        const RenderNodeFillState& state);
};

class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabelId label);
    // Clears, releasing the storage, after the jobs that read the nodes.
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Every node's cleanup callback runs and its property-block and material references are
    // released; the nodes (or only their count) and the block memory go.
    void Clear(bool keepStorage);
    // A job that still reads the nodes.
    void AddFence(const JobGroupHandle& fence);
    // Waits for every such job and forgets them.
    void SyncFences();

    dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<RenderNode>& GetNodes() const { return m_Nodes; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    PageAllocator& GetBlockMemory() { return m_BlockMemory; }
    int32_t GetRendererNodeCount() const { return m_RendererNodeCount; }
    void SetRendererNodeCount(int32_t count) { m_RendererNodeCount = count; }
    int32_t GetProjectorNodeCount() const { return m_ProjectorNodeCount; }
    void SetProjectorNodeCount(int32_t count) { m_ProjectorNodeCount = count; }
    size_t GetPendingFenceCount() const { return m_PendingFences.size(); }

    // A node that draws nothing itself but runs the callback (userData in rendererKindData) when
    // a forward draw job reaches the render queue. Callback nodes follow every other node, in
    // ascending queue order (after those of an equal queue): add them once the queue's other
    // nodes are built. Returns the node's index (indices of later callback nodes may move).
    uint32_t AddCallbackNode(int32_t renderQueue, RenderNodeQueueCallback callback, void* userData);
    uint32_t GetCallbackNodeStart() const { return uint32_t(m_Nodes.size()) - m_CallbackNodeCount; }
    uint32_t GetCallbackNodeCount() const { return m_CallbackNodeCount; }

private:
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_BlockMemory;
    int32_t m_RendererNodeCount;
    int32_t m_ProjectorNodeCount;
    uint64_t m_Reserved;
    uint32_t m_CallbackNodeCount = 0;
    dynamic_array<JobGroupHandle> m_PendingFences;
};

// --- building the nodes of a camera's visible renderers ---

// A source of render nodes beside the visible renderers (filled only by an optional render
// module, none of which exists here); the render-node queue asks it for its nodes.
class ExtraRenderNodeProvider
{
public:
    // How many nodes AddRenderNodes will write at most.
    virtual int32_t GetRenderNodeCount() const = 0;
    // Writes nodes from firstIndex on; returns how many it wrote.
    virtual int32_t AddRenderNodes(RenderNodeQueue& queue, int32_t firstIndex, const LightProbeContext* lightProbes) = 0;
    // The results are done with the provider.
    virtual void Release() = 0;

protected:
    virtual ~ExtraRenderNodeProvider() {}
};

struct RenderNodePreparation;

// A visible entry left for the main thread.
struct RenderNodeDeferredEntry
{
    int32_t list;
    int32_t position;
};

// One node-building job: its node range, its page buffer and where it walks. A job fill handles
// the run of consecutive entries of its renderer type from position on (within end), writes one
// node per renderer at NextFillState's index (counting it in producedCount) and advances position
// past the run.
struct RenderNodeJobState
{
    explicit RenderNodeJobState(MemLabelId label) : deferred(label) {}

    RenderNodeQueue* queue = nullptr;
    LinearPageBuffer buffer;
    int32_t outputStart = 0;
    int32_t producedCount = 0;
    // The list being walked, its visible positions and nodes, the entry and the end of the
    // job's share of the list.
    int32_t list = 0;
    const IndexList* visible = nullptr;
    const SceneNode* sceneNodes = nullptr;
    int32_t position = 0;
    int32_t end = 0;
    const RenderNodePreparation* preparation = nullptr;
    dynamic_array<RenderNodeDeferredEntry> deferred;

    const SceneNode& CurrentNode() const { return sceneNodes[visible->indices[position]]; }
    // The state a fill of the current entry gets: the next node of the job's range, the
    // node's LOD fade, materials resolved without loading.
    RenderNodeFillState NextFillState();
    // Leaves the current entry for the main thread (unless its node is pending removal) and
    // moves past it: for a renderer whose materials are not ready
    // (BaseRenderer::AreMaterialsReady), which only the main thread may load or build.
    void DeferCurrent();
};

// Per renderer type, per preparation: a state the type's fills share.
typedef void* (*RenderNodeStateCreator)();
typedef void (*RenderNodeStateDestroyer)(void* typeState);
typedef void (*RenderNodeJobFill)(RenderNodeJobState& state, void* typeState);
// One deferred entry on the main thread (state.lodFade is the node's): fills the node at
// state.nextIndex and advances it past what it made.
typedef void (*RenderNodeMainThreadFill)(RenderNodeQueue& queue, const SceneNode& node, RenderNodeFillState& state, void* typeState);

struct RenderNodeFillCallbacks
{
    static constexpr int32_t kEntryCount = 16;

    RenderNodeStateCreator createState = nullptr;
    RenderNodeStateDestroyer destroyState = nullptr;
    RenderNodeMainThreadFill mainThreadFill = nullptr;
    RenderNodeJobFill jobFill = nullptr;
};

// The probe-volume index a renderer's node takes (-1: none). The probe-volume manager, above this
// layer, installs its answer at start-up and removes it at shutdown (none installed: -1). Read by
// node fills on job workers, so it is changed only outside rendering. Returns the former one.
using ProbeVolumeIndexFunction = int16_t (*)(const BaseRenderer& renderer);
ProbeVolumeIndexFunction SetProbeVolumeIndexFunction(ProbeVolumeIndexFunction function);
int16_t GetProbeVolumeIndexForRenderer(const BaseRenderer& renderer);

// The type's fills; a type without a main-thread fill uses the default one (AddAsRenderNode on
// the main thread). Main thread, outside node building. A type outside the table does nothing.
void RegisterRendererTypeCallbacks(RendererType type, RenderNodeMainThreadFill mainThreadFill, RenderNodeJobFill jobFill,
    RenderNodeStateCreator createState, RenderNodeStateDestroyer destroyState);
const RenderNodeFillCallbacks& GetRendererTypeFillCallbacks(RendererType type);

// Flags of a preparation.
enum RenderNodePreparationFlags : uint32_t
{
    kRenderNodesAddProjectors = 1,
    kRenderNodesExtraLightProbes = 2,
};

// Where projector nodes come from (the render manager's projectors, installed by the camera
// layer): how many there are at most, and the appending of them after the renderers' nodes
// (answers how many were added). Without them a build adds no projector nodes.
struct ProjectorNodeSource
{
    int32_t (*count)() = nullptr;
    int32_t (*append)(RenderNodeQueue& queue) = nullptr;
};
void SetProjectorNodeSource(const ProjectorNodeSource& source);

// Starts building the nodes of visible lists 0 to 4 (of nodeLists): sizes the queue, then one
// job per range of at least 128 entries (at most 16) and a combine, added to batch when given.
// The fills sample lightProbes, the caller's active probe set (null: none). Null, and the queue
// left empty, when there is nothing to build.
RenderNodePreparation* PrepareRenderNodes(RenderNodeQueue& queue, const IndexList* visibleLists, const SceneNodeList* nodeLists, const RendererCameraData* cameraData,
    const LODDataArray* lodData, size_t lodDataCount, int32_t extraNodeCount, uint32_t flags, const LightProbeData* lightProbes = nullptr,
    JobBatchScheduler* batch = nullptr);
// Waits for the jobs, fills the deferred entries on the main thread, lets the providers add
// their nodes, trims the node array and frees the preparation. Null does nothing.
void FinishRenderNodes(RenderNodePreparation* preparation, ExtraRenderNodeProvider* const* providers, size_t providerCount);

// What the default main-thread fill runs: the renderer's own AddAsRenderNode.
void DefaultMainThreadRenderNodeFill(RenderNodeQueue& queue, const SceneNode& node, RenderNodeFillState& state, void* typeState);
// 0 unless the node is in a LOD group with a LOD mask: then ComputeLODFadeValue of its mask and
// the camera's active mask and fade of the group.
float GetNodeLODFade(const SceneNode& node, const LODDataArray* lodData, size_t lodDataCount);
