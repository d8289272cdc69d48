#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/LODGroupManager.h"
#include <cstring>
#include <new>
#include <type_traits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include <algorithm>
#include <atomic>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
constexpr int32_t kEntriesPerNodeJob = 128;
constexpr int32_t kMaxNodeJobs = 16;
// The lists whose visible renderers become nodes: the scene's, the per-frame renderers' and the
// first extension list.
constexpr int32_t kNodeListCount = 5;

RenderNodeFillCallbacks s_FillCallbacks[RenderNodeFillCallbacks::kEntryCount];
ProjectorNodeSource s_ProjectorNodes;

// A per-material array keeps its entry count in front of the entries: the node's material count
// may differ from the number of blocks it was given.
struct PerMaterialHeader
{
    int32_t count;
    int32_t reserved;
};

void TakeBlockReference(ShaderPropertySheet* block, uint32_t& hash, uint32_t& version)
{
    hash = 0;
    version = 0;
    if (block == nullptr)
        return;
    block->AddRef();
    hash = block->GetHash();
    version = block->GetLayoutHash();
}

void ReleaseBlock(ShaderPropertySheet* block)
{
    if (block != nullptr)
        block->Release();
}

// The job fill of the types that have none: the run is left for the main thread.
void DeferToMainThread(RenderNodeJobState& state, void*)
{
    const RendererType type = state.CurrentNode().renderer->GetRendererType();
    while (state.position < state.end)
    {
        const SceneNode& node = state.CurrentNode();
        if (node.renderer == nullptr || node.renderer->GetRendererType() != type)
            break;
        state.DeferCurrent();
    }
}

const RenderNodeFillCallbacks& FillCallbacksOf(const BaseRenderer& renderer)
{
    return s_FillCallbacks[renderer.GetRendererType() & (RenderNodeFillCallbacks::kEntryCount - 1)];
}
} // namespace

struct RenderNodePreparation
{
    RenderNodeQueue* queue = nullptr;
    const IndexList* visible = nullptr;
    const SceneNodeList* nodeLists = nullptr;
    const RendererCameraData* cameraData = nullptr;
    const LODDataArray* lodData = nullptr;
    size_t lodDataCount = 0;
    uint32_t flags = 0;
    LightProbeContext lightProbeContext;
    // Where each list starts among the concatenated entries, and the end.
    int32_t listStarts[kNodeListCount + 1] = {};
    int32_t capacity = 0;
    int32_t jobCount = 0;
    JobRange ranges[kMaxNodeJobs] = {};
    FreeRangeList::Range produced[kMaxNodeJobs] = {};
    RenderNodeJobState* jobs[kMaxNodeJobs] = {};
    RenderNodeJobFill jobFills[RenderNodeFillCallbacks::kEntryCount] = {};
    void* typeStates[RenderNodeFillCallbacks::kEntryCount] = {};
    JobGroupHandle fence;
};

namespace
{
static_assert(std::is_trivially_destructible_v<RenderNode>, "nodes a job never constructed may be dropped unconstructed");

void BuildRenderNodesJob(void* data, uint32_t index)
{
    RenderNodePreparation& preparation = *static_cast<RenderNodePreparation*>(data);
    RenderNodeJobState& job = *preparation.jobs[index];
    const JobRange& range = preparation.ranges[index];
    RenderNode* nodes = job.queue->GetNodes().data();
    for (int64_t i = range.first; i < range.first + range.count; ++i)
        new (static_cast<void*>(nodes + i)) RenderNode();
    job.producedCount = 0;
    // At most every entry of the range is left for the main thread.
    job.deferred.reserve(size_t(range.count));
    int32_t entry = int32_t(range.first);
    const int32_t entryEnd = int32_t(range.first + range.count);
    for (int32_t k = 0; k < kNodeListCount && entry < entryEnd; ++k)
    {
        const int32_t listStart = preparation.listStarts[k];
        const int32_t listEnd = preparation.listStarts[k + 1];
        if (entry >= listEnd)
            continue;
        job.list = k;
        job.visible = &preparation.visible[k];
        job.sceneNodes = preparation.nodeLists[k].nodes;
        job.position = entry - listStart;
        job.end = std::min(entryEnd, listEnd) - listStart;
        while (job.position < job.end)
        {
            const SceneNode& node = job.CurrentNode();
            if (node.renderer == nullptr)
            {
                ++job.position;
                continue;
            }
            const uint32_t type = node.renderer->GetRendererType() & (RenderNodeFillCallbacks::kEntryCount - 1);
            const int32_t before = job.position;
            preparation.jobFills[type](job, preparation.typeStates[type]);
            // A fill that made no progress must not stall the job.
            if (job.position <= before)
                job.position = before + 1;
        }
        entry = listStart + job.end;
    }
    preparation.produced[index].first = range.first;
    preparation.produced[index].used = job.producedCount;
}

// Each job filled a prefix of its range: the gaps are filled with the last nodes of later
// ranges, so the nodes end up contiguous from 0.
void CombineRenderNodes(void* data)
{
    RenderNodePreparation& preparation = *static_cast<RenderNodePreparation*>(data);
    RenderNode* nodes = preparation.queue->GetNodes().data();
    const int32_t jobCount = preparation.jobCount;
    for (int32_t j = 0; j < jobCount; ++j)
    {
        FreeRangeList::Range& range = preparation.produced[j];
        while (range.used < preparation.ranges[j].count)
        {
            const int32_t from = FreeRangeList::AllocateFromEnd(preparation.produced, jobCount, j);
            if (from < 0)
                break;
            nodes[range.first + range.used] = nodes[from];
            ++range.used;
        }
    }
    preparation.queue->SetRendererNodeCount(FreeRangeList::GetEnd(preparation.produced, jobCount));
}
} // namespace

// --- node fill helpers ---

void RenderNode::InitFromBaseRenderer(const BaseRenderer& renderer, RenderNode& node, float lodFade)
{
    node.rendererKindValue = 0;
    node.batchOrder = 0;
    node.instancedPrepareCallback = nullptr;
    node.probeVolumeIndex = kNoProbe;
    node.reflectionProbeIndex = kNoProbe;
    node.lodMask = 0;
    node.sortingFudge = 0.0f;
    node.rendererData = renderer.GetRendererData();
    node.lodFade = lodFade;
    node.layer = renderer.GetLayer();
    node.renderer = const_cast<BaseRenderer*>(&renderer);
}

void RenderNode::SetCustomPropertyBlocks(ShaderPropertySheet* const* blocks, int32_t count, LinearPageBuffer& buffer, RenderNode& node)
{
    if (count > 1)
    {
        void* memory = buffer.Allocate(sizeof(PerMaterialHeader) + sizeof(RenderNodePerMaterialProperties) * size_t(count));
        if (memory != nullptr)
        {
            static_cast<PerMaterialHeader*>(memory)->count = count;
            auto* entries = reinterpret_cast<RenderNodePerMaterialProperties*>(static_cast<PerMaterialHeader*>(memory) + 1);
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

int32_t RenderNode::GetPerMaterialPropertyCount(const RenderNode& node)
{
    if ((node.customPropertiesFlags & kPerMaterialPropertiesFlag) == 0 || node.customProperties == nullptr)
        return 0;
    return (static_cast<const PerMaterialHeader*>(node.customProperties) - 1)->count;
}

void RenderNode::SetProbeData(int32_t, int32_t* cachedTetrahedron, int16_t probeVolumeIndex, const LightProbeContext* context, RenderNode& node)
{
    // No reflection probes are registered here: the renderer's own bounds choose none. (The
    // anchor would only move the point probes are sampled at.)
    node.reflectionProbeSampleBounds = node.rendererData.worldAABB;
    node.reflectionProbeIndex = kNoProbe;
    node.reflectionProbeImportance = kNoProbe;
    node.probeVolumeIndex = probeVolumeIndex;

    LightProbeSample& sample = node.lightProbeSample;
    uint32_t& flags = node.rendererData.flags;
    const uint32_t usage = (flags & BaseRendererData::kLightProbeUsageMask) >> BaseRendererData::kLightProbeUsageShift;
    switch (usage)
    {
        case 1:
        case 4:
            break;
        case 2:
            // A proxy volume the renderer does not have: plain probes.
            if (probeVolumeIndex == kNoProbe)
                flags = (flags & ~BaseRendererData::kLightProbeUsageMask) | (1u << BaseRendererData::kLightProbeUsageShift);
            break;
        case 3:
            // Probe values the renderer sets itself: only its cached index is kept.
            std::fill(sample.weights, sample.weights + 4, 0.0f);
            sample.tetrahedronIndex = cachedTetrahedron != nullptr ? *cachedTetrahedron : -1;
            sample.valid = 0;
            return;
        default:
            return;
    }
    std::fill(sample.weights, sample.weights + 4, 0.0f);
    sample.tetrahedronIndex = -1;
    sample.valid = 0;
    if (context == nullptr || !context->HasTetrahedra())
        return;
    // The walk starts where it ended for this renderer last time.
    ProbeInterpolation interpolation;
    if (!context->FindProbeInterpolation(node.rendererData.worldAABB.m_Center, cachedTetrahedron != nullptr ? *cachedTetrahedron : 0, interpolation))
        return;
    std::copy(interpolation.weights, interpolation.weights + 4, sample.weights);
    sample.tetrahedronIndex = interpolation.index;
    sample.valid = 1;
    if (cachedTetrahedron != nullptr)
        *cachedTetrahedron = interpolation.index;
}

void RenderNode::ClearProbeData(RenderNode& node)
{
    node.rendererData.flags &= ~(BaseRendererData::kReflectionProbeUsageMask | BaseRendererData::kLightProbeUsageMask);
    node.probeVolumeIndex = kNoProbe;
    node.reflectionProbeIndex = kNoProbe;
}

void RenderNode::ApplyCustomProperties(const RenderNode& node, int32_t materialIndex, GfxDevice& device)
{
    const ShaderPropertySheet* block = nullptr;
    if ((node.customPropertiesFlags & kPerMaterialPropertiesFlag) != 0)
    {
        // A statically batched renderer's subsets start at its first submesh in the batch.
        const int32_t index = materialIndex - int32_t(node.rendererData.staticBatchFirstSubMesh);
        if (index >= 0 && index < GetPerMaterialPropertyCount(node))
            block = static_cast<const RenderNodePerMaterialProperties*>(node.customProperties)[index].block;
    }
    else
        block = static_cast<const ShaderPropertySheet*>(node.customProperties);
    // The node holds a reference to the block for the frame: the device may keep it shared.
    if (block != nullptr)
        device.SetShaderPropertiesShared(*block);
}

namespace
{
// The node's material count and its entries from the buffer (none below 1); the count made.
int32_t AllocateMaterialEntries(const BaseRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node)
{
    const int32_t count = renderer.GetMaterialCount();
    node.materialCount = 0;
    node.materials = count > 0 ? static_cast<RenderNodeMaterial*>(buffer.Allocate(sizeof(RenderNodeMaterial) * size_t(count))) : nullptr;
    if (node.materials != nullptr)
        node.materialCount = count;
    return node.materialCount;
}
} // namespace

void RenderNode::SetMaterials(const BaseRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node)
{
    const int32_t count = AllocateMaterialEntries(renderer, buffer, node);
    // A material is loaded when needed (main thread); a missing one draws as the default material.
    for (int32_t i = 0; i < count; ++i)
    {
        Object* object = PPtr<Object>(renderer.GetMaterialID(i));
        if (object != nullptr && object->Is<Material>())
        {
            Material& material = *static_cast<Material*>(object);
            node.materials[i] = RenderNodeMaterial{material.AcquireSharedMaterialData(), material.GetCustomRenderQueue()};
        }
        else
            node.materials[i] = RenderNodeMaterial{AcquireDefaultMaterialSharedData(), -1};
    }
}

void RenderNode::SetMaterialsResolved(const BaseRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node, RenderNodeReferenceBatch* references)
{
    const int32_t count = AllocateMaterialEntries(renderer, buffer, node);
    for (int32_t i = 0; i < count; ++i)
    {
        Material* material = ResolveMaterialNoLoad(renderer.GetMaterialID(i));
        if (material == nullptr)
        {
            node.materials[i] = RenderNodeMaterial{AcquireDefaultMaterialSharedData(), -1};
            continue;
        }
        SharedMaterialData* data = nullptr;
        if (references == nullptr)
            data = material->AcquireSharedMaterialDataIfReady();
        else if (references->lastMaterial == material)
        {
            // The batch holds a reference to it already: the data is the same and ready.
            data = static_cast<SharedMaterialData*>(references->lastMaterialData);
            references->Add(data);
        }
        else
        {
            data = material->AcquireSharedMaterialDataIfReady();
            references->lastMaterial = data != nullptr ? material : nullptr;
            references->lastMaterialData = data;
        }
        node.materials[i] = RenderNodeMaterial{data, material->GetCustomRenderQueue()};
    }
}

void RenderNodeReferenceBatch::AddEntry(const void* object, AddRefsFunction addRefs)
{
    for (int32_t i = m_Used - 1; i >= 0; --i)
        if (m_Entries[i].object == object)
        {
            ++m_Entries[i].count;
            return;
        }
    if (m_Used == kEntryCount)
    {
        // The oldest entry goes first.
        m_Entries[0].addRefs(m_Entries[0].object, m_Entries[0].count);
        std::memmove(m_Entries, m_Entries + 1, sizeof(Entry) * size_t(kEntryCount - 1));
        --m_Used;
    }
    m_Entries[m_Used++] = Entry{object, addRefs, 1};
}

void RenderNodeReferenceBatch::Flush()
{
    for (int32_t i = 0; i < m_Used; ++i)
        m_Entries[i].addRefs(m_Entries[i].object, m_Entries[i].count);
    m_Used = 0;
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
    if (state.withoutLoading)
        SetMaterialsResolved(renderer, *state.buffer, node, state.references);
    else
        SetMaterials(renderer, *state.buffer, node);
    node.rendererKindData = nullptr;
    node.drawCallback = nullptr;
    node.runCallback = nullptr;
    node.runFlags = 0;
    node.rendererKindCallback = nullptr;
    node.cleanupCallback = nullptr;
    return &node;
}

// --- the queue ---

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Nodes(label)
    , m_BlockMemory(label, "RenderNodeQueue")
    , m_RendererNodeCount(0)
    , m_ProjectorNodeCount(0)
    , m_Reserved(0)
    , m_PendingFences(MemLabelIdentifier::DynamicArray)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    Clear(false);
    m_PendingFences.free_storage();
}

void RenderNodeQueue::Clear(bool keepStorage)
{
    // Nothing is released under a job that still reads the nodes.
    SyncFences();
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        RenderNode& node = m_Nodes[i];
        if (node.cleanupCallback != nullptr)
            node.cleanupCallback(*this, uint32_t(i));
        if ((node.customPropertiesFlags & RenderNode::kPerMaterialPropertiesFlag) != 0)
        {
            auto* entries = static_cast<RenderNodePerMaterialProperties*>(node.customProperties);
            const int32_t count = RenderNode::GetPerMaterialPropertyCount(node);
            for (int32_t m = 0; m < count; ++m)
                ReleaseBlock(entries[m].block);
        }
        else
            ReleaseBlock(static_cast<ShaderPropertySheet*>(node.customProperties));
        node.customProperties = nullptr;
        if (node.materials != nullptr)
            for (int32_t m = 0; m < node.materialCount; ++m)
                if (node.materials[m].sharedData != nullptr)
                    node.materials[m].sharedData->Release();
        node.materials = nullptr;
    }
    if (keepStorage)
        m_Nodes.clear();
    else
        m_Nodes.free_storage();
    m_BlockMemory.FreeAllPages();
    m_RendererNodeCount = 0;
    m_ProjectorNodeCount = 0;
    m_Reserved = 0;
    m_CallbackNodeCount = 0;
}

uint32_t RenderNodeQueue::AddCallbackNode(int32_t renderQueue, RenderNodeQueueCallback callback, void* userData)
{
    const uint32_t start = GetCallbackNodeStart();
    uint32_t index = uint32_t(m_Nodes.size());
    RenderNode& added = m_Nodes.push_back();
    std::memset(static_cast<void*>(&added), 0, sizeof(RenderNode));
    // Later queues move up one place.
    while (index > start && m_Nodes[index - 1].callbackQueue > renderQueue)
    {
        m_Nodes[index] = m_Nodes[index - 1];
        --index;
    }
    RenderNode& node = m_Nodes[index];
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    node.probeVolumeIndex = RenderNode::kNoProbe;
    node.reflectionProbeIndex = RenderNode::kNoProbe;
    node.nodeKind = RenderNode::kCallbackNodeKind;
    node.callbackQueue = renderQueue;
    node.queueCallback = callback;
    node.rendererKindData = userData;
    ++m_CallbackNodeCount;
    return index;
}

void RenderNodeQueue::AddFence(const JobGroupHandle& fence)
{
    m_PendingFences.push_back(fence);
}

void RenderNodeQueue::SyncFences()
{
    for (JobGroupHandle& fence : m_PendingFences)
        if (fence.IsValid())
            SyncJobGroupHandle(fence);
    m_PendingFences.clear();
}

// --- preparing nodes ---

RenderNodeFillState RenderNodeJobState::NextFillState()
{
    RenderNodeFillState state;
    state.lodFade = GetNodeLODFade(CurrentNode(), preparation->lodData, preparation->lodDataCount);
    state.nextIndex = uint32_t(outputStart + producedCount);
    state.buffer = &buffer;
    state.lightProbeContext = &preparation->lightProbeContext;
    state.withoutLoading = true;
    return state;
}

void RenderNodeJobState::DeferCurrent()
{
    if ((CurrentNode().flags & SceneNode::kRemovalPendingBit) == 0)
        deferred.push_back(RenderNodeDeferredEntry{list, position});
    ++position;
}

namespace
{
std::atomic<ProbeVolumeIndexFunction> s_ProbeVolumeIndex{nullptr};
} // namespace

ProbeVolumeIndexFunction SetProbeVolumeIndexFunction(ProbeVolumeIndexFunction function)
{
    return s_ProbeVolumeIndex.exchange(function, std::memory_order_acq_rel);
}

int16_t GetProbeVolumeIndexForRenderer(const BaseRenderer& renderer)
{
    const ProbeVolumeIndexFunction function = s_ProbeVolumeIndex.load(std::memory_order_acquire);
    return function != nullptr ? function(renderer) : int16_t(-1);
}

void RegisterRendererTypeCallbacks(RendererType type, RenderNodeMainThreadFill mainThreadFill, RenderNodeJobFill jobFill,
    RenderNodeStateCreator createState, RenderNodeStateDestroyer destroyState)
{
    if (uint32_t(type) >= uint32_t(RenderNodeFillCallbacks::kEntryCount))
        return;
    RenderNodeFillCallbacks& entry = s_FillCallbacks[type];
    entry.mainThreadFill = mainThreadFill;
    entry.jobFill = jobFill;
    entry.createState = createState;
    entry.destroyState = destroyState;
}

const RenderNodeFillCallbacks& GetRendererTypeFillCallbacks(RendererType type)
{
    return s_FillCallbacks[uint32_t(type) & (RenderNodeFillCallbacks::kEntryCount - 1)];
}

float GetNodeLODFade(const SceneNode& node, const LODDataArray* lodData, size_t lodDataCount)
{
    const uint32_t group = node.flags & SceneNode::kLODGroupMask;
    if (group == 0 || node.lodMask == 0 || lodData == nullptr || node.lodSetIndex >= lodDataCount)
        return 0.0f;
    const LODDataArray& data = lodData[node.lodSetIndex];
    if (data.masks == nullptr || data.fadeValues == nullptr || group >= data.count)
        return 0.0f;
    return ComputeLODFadeValue(node.lodMask, data.masks[group], data.fadeValues[group]);
}

void DefaultMainThreadRenderNodeFill(RenderNodeQueue& queue, const SceneNode& node, RenderNodeFillState& state, void*)
{
    const int32_t made = node.renderer->AddAsRenderNode(queue, state);
    if (made != -1)
        state.nextIndex = uint32_t(made) + 1;
}

void SetProjectorNodeSource(const ProjectorNodeSource& source)
{
    s_ProjectorNodes = source;
}

RenderNodePreparation* PrepareRenderNodes(RenderNodeQueue& queue, const IndexList* visibleLists, const SceneNodeList* nodeLists, const RendererCameraData* cameraData,
    const LODDataArray* lodData, size_t lodDataCount, int32_t extraNodeCount, uint32_t flags, const LightProbeData* lightProbes, JobBatchScheduler* batch)
{
    // Nodes of an earlier use would lose their references under the resize.
    if (queue.GetNodeCount() != 0)
        queue.Clear(true);
    queue.SetRendererNodeCount(0);
    int64_t total = 0;
    for (int32_t k = 0; k < kNodeListCount; ++k)
        total += std::max(visibleLists[k].size, 0);
    extraNodeCount = std::max(extraNodeCount, 0);
    if (total == 0 && extraNodeCount == 0)
        return nullptr;
    if (total + extraNodeCount > INT32_MAX)
    {
        ErrorString("Too many render nodes for one queue");
        return nullptr;
    }

    RenderNodePreparation* preparation = KESTU_NEW(RenderNodePreparation, MemLabelIdentifier::TempJobAlloc);
    preparation->queue = &queue;
    preparation->visible = visibleLists;
    preparation->nodeLists = nodeLists;
    preparation->cameraData = cameraData;
    preparation->lodData = lodData;
    preparation->lodDataCount = lodDataCount;
    preparation->flags = flags;
    for (int32_t k = 0; k < kNodeListCount; ++k)
        preparation->listStarts[k + 1] = preparation->listStarts[k] + std::max(visibleLists[k].size, 0);
    for (int32_t type = 0; type < RenderNodeFillCallbacks::kEntryCount; ++type)
    {
        const RenderNodeFillCallbacks& entry = s_FillCallbacks[type];
        preparation->typeStates[type] = entry.createState != nullptr ? entry.createState() : nullptr;
        preparation->jobFills[type] = entry.mainThreadFill != nullptr && entry.jobFill != nullptr ? entry.jobFill : &DeferToMainThread;
    }

    const int64_t projectors = (flags & kRenderNodesAddProjectors) != 0 && s_ProjectorNodes.count != nullptr ? std::max(s_ProjectorNodes.count(), 0) : 0;
    preparation->capacity = int32_t(std::min<int64_t>(total + extraNodeCount + projectors, INT32_MAX));
    // Each job constructs the nodes of its own range before it fills them (ten thousand nodes
    // are megabytes written); the nodes past the visible entries are constructed here.
    dynamic_array<RenderNode>& nodes = queue.GetNodes();
    nodes.resize_for_overwrite(size_t(preparation->capacity));
    for (size_t i = size_t(total); i < size_t(preparation->capacity); ++i)
        new (static_cast<void*>(nodes.data() + i)) RenderNode();
    if (total == 0)
        return preparation;

    preparation->jobCount = ConfigureJobRanges(preparation->ranges, int32_t(total), kEntriesPerNodeJob);
    // Only the probe mesh is wanted here; the render loops capture the ambient probe themselves.
    preparation->lightProbeContext.Init(nullptr, 1.0f, lightProbes);
    for (int32_t j = 0; j < preparation->jobCount; ++j)
    {
        RenderNodeJobState* job = KESTU_NEW(RenderNodeJobState, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc);
        job->queue = &queue;
        job->buffer = LinearPageBuffer(&queue.GetBlockMemory());
        job->outputStart = int32_t(preparation->ranges[j].first);
        job->preparation = preparation;
        preparation->jobs[j] = job;
    }
    const uint32_t jobCount = uint32_t(preparation->jobCount);
    if (!IsJobQueueCreated())
    {
        for (uint32_t j = 0; j < jobCount; ++j)
            BuildRenderNodesJob(preparation, j);
        CombineRenderNodes(preparation);
    }
    else if (batch != nullptr)
        batch->ScheduleJobForEach(preparation->fence, &BuildRenderNodesJob, preparation, jobCount, &CombineRenderNodes, JobGroupHandle());
    else
        ScheduleJobForEach(preparation->fence, &BuildRenderNodesJob, preparation, jobCount, &CombineRenderNodes);
    return preparation;
}

void FinishRenderNodes(RenderNodePreparation* preparation, ExtraRenderNodeProvider* const* providers, size_t providerCount)
{
    if (preparation == nullptr)
        return;
    if (preparation->fence.IsValid())
        SyncJobGroupHandle(preparation->fence);
    RenderNodeQueue& queue = *preparation->queue;
    const uint32_t capacity = uint32_t(preparation->capacity);
    uint32_t next = uint32_t(queue.GetRendererNodeCount());

    for (int32_t j = 0; j < preparation->jobCount; ++j)
    {
        RenderNodeJobState& job = *preparation->jobs[j];
        for (const RenderNodeDeferredEntry& entry : job.deferred)
        {
            const SceneNode& node = preparation->nodeLists[entry.list].nodes[preparation->visible[entry.list].indices[entry.position]];
            if (node.renderer == nullptr || next >= capacity)
                continue;
            RenderNodeFillState state;
            state.lodFade = GetNodeLODFade(node, preparation->lodData, preparation->lodDataCount);
            state.nextIndex = next;
            state.buffer = &job.buffer;
            state.lightProbeContext = &preparation->lightProbeContext;
            const RenderNodeFillCallbacks& callbacks = FillCallbacksOf(*node.renderer);
            RenderNodeMainThreadFill fill = callbacks.mainThreadFill != nullptr ? callbacks.mainThreadFill : &DefaultMainThreadRenderNodeFill;
            fill(queue, node, state, preparation->typeStates[node.renderer->GetRendererType() & (RenderNodeFillCallbacks::kEntryCount - 1)]);
            next = std::clamp(state.nextIndex, next, capacity);
        }
    }

    const LightProbeContext* extraProbes = (preparation->flags & kRenderNodesExtraLightProbes) != 0 ? &preparation->lightProbeContext : nullptr;
    for (size_t i = 0; i < providerCount; ++i)
    {
        if (providers[i] == nullptr || next >= capacity)
            continue;
        const int32_t made = providers[i]->AddRenderNodes(queue, int32_t(next), extraProbes);
        next += uint32_t(std::clamp<int64_t>(made, 0, int64_t(capacity - next)));
    }

    queue.SetRendererNodeCount(int32_t(next));
    queue.GetNodes().resize_uninitialized(next);
    // Projector nodes follow the renderers' own as callback nodes.
    if ((preparation->flags & kRenderNodesAddProjectors) != 0 && s_ProjectorNodes.append != nullptr)
        queue.SetProjectorNodeCount(s_ProjectorNodes.append(queue));
    for (int32_t type = 0; type < RenderNodeFillCallbacks::kEntryCount; ++type)
        if (preparation->typeStates[type] != nullptr && s_FillCallbacks[type].destroyState != nullptr)
            s_FillCallbacks[type].destroyState(preparation->typeStates[type]);
    for (int32_t j = 0; j < preparation->jobCount; ++j)
        KESTU_DELETE(preparation->jobs[j], MemLabelIdentifier::TempJobAlloc);
    KESTU_DELETE(preparation, MemLabelIdentifier::TempJobAlloc);
}
