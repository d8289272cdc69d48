#include "Runtime/Camera/RenderLoops/ForwardPassSort.h"
#include <algorithm>
#include <atomic>
#include <bit>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/IntroSort.h"

namespace
{
// Sorting-group words from this one on mean "no group".
constexpr uint32_t kForwardNoSortingGroup = 0xFFFFF000u;

// -1: a first, 1: b first, 0: equal so far.
template<class T>
int32_t ForwardKeyOrder(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

uint32_t ForwardDistanceBand(float distance)
{
    return std::bit_cast<uint32_t>(distance) >> 24;
}

uint32_t ForwardLightmapWord(const RenderNode& node)
{
    return uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.dynamicLightmapIndex) << 16);
}

int32_t ForwardShaderID(const RenderObjectData& object)
{
    return object.shader != nullptr ? object.shader->GetInstanceID() : 0;
}

// Static batching: both batched compare, for one material, their static batch (the combined
// mesh a statically batched renderer draws) and then its first submesh, else material keys;
// batched draws before unbatched. 2: neither is batched.
int32_t CompareForwardStaticBatching(const RenderObjectData& oa, const RenderNode& na, const RenderObjectData& ob, const RenderNode& nb)
{
    const bool batchedA = na.rendererData.staticBatchSubMeshCount != 0;
    const bool batchedB = nb.rendererData.staticBatchSubMeshCount != 0;
    if (batchedA && batchedB)
    {
        if (oa.materialSortKey != ob.materialSortKey)
            return ForwardKeyOrder(oa.materialSortKey, ob.materialSortKey);
        if (int32_t o = ForwardKeyOrder(uint32_t(na.rendererKindValue), uint32_t(nb.rendererKindValue)))
            return o;
        return ForwardKeyOrder(na.rendererData.staticBatchFirstSubMesh, nb.rendererData.staticBatchFirstSubMesh);
    }
    if (batchedA != batchedB)
        return batchedA ? -1 : 1;
    return 2;
}

// What every order ends with: object index, then pass index.
bool ForwardFinalOrder(const ForwardPassItem& a, const ForwardPassItem& b)
{
    if (a.objectIndex != b.objectIndex)
        return a.objectIndex < b.objectIndex;
    return a.GetPassIndex() < b.GetPassIndex();
}

// The keys both orders end with, for items of one key, queue and pass rank: static batching,
// then for unbatched items the distance band, lightmaps, shader, material and pass index. 0 when
// they agree on all of them (two statically batched items of one batch position: the final order).
int32_t CompareForwardDrawState(const ForwardPassSortData& data, const RenderObjectData& oa, const RenderObjectData& ob, const ForwardPassItem& a,
    const ForwardPassItem& b)
{
    const RenderNode& na = data.nodes[oa.nodeIndex];
    const RenderNode& nb = data.nodes[ob.nodeIndex];
    const int32_t batching = CompareForwardStaticBatching(oa, na, ob, nb);
    if (batching != 2)
        return batching != 0 ? batching : (ForwardFinalOrder(a, b) ? -1 : 1);
    if (data.sortByDistance)
        if (int32_t o = ForwardKeyOrder(ForwardDistanceBand(oa.sortDistance), ForwardDistanceBand(ob.sortDistance)))
            return o;
    if (int32_t o = ForwardKeyOrder(ForwardLightmapWord(na), ForwardLightmapWord(nb)))
        return o;
    if (int32_t o = ForwardKeyOrder(ForwardShaderID(oa), ForwardShaderID(ob)))
        return o;
    if (int32_t o = ForwardKeyOrder(oa.materialSortKey, ob.materialSortKey))
        return o;
    return ForwardKeyOrder(a.GetPassIndex(), b.GetPassIndex());
}

struct ForwardSortJobData
{
    ForwardPassItem* items;
    size_t count;
    ForwardPassSortData data;
    ForwardPassCompare compare;
};

void ForwardSortJob(void* userData)
{
    ForwardSortJobData* job = static_cast<ForwardSortJobData*>(userData);
    SortForwardPassItems(job->items, job->count, job->data, job->compare);
    KESTU_DELETE(job, MemLabelIdentifier::TempJobAlloc);
}

void ScheduleForwardSort(JobGroupHandle& fence, ForwardPassItem* items, size_t count, const ForwardPassSortData& data, ForwardPassCompare compare,
    const JobGroupHandle& dependency)
{
    // Without job workers (a bare test host, early start-up) the sort runs here.
    if (!IsJobQueueCreated())
    {
        SyncJobGroupHandle(fence);
        SortForwardPassItems(items, count, data, compare);
        return;
    }
    ForwardSortJobData* job = KESTU_NEW(ForwardSortJobData, MemLabelIdentifier::TempJobAlloc);
    job->items = items;
    job->count = count;
    job->data = data;
    job->compare = compare;
    ScheduleJobDepends(fence, &ForwardSortJob, job, dependency);
}

int32_t LoadCallbackQueue(const int32_t& queue)
{
    return std::atomic_ref<const int32_t>(queue).load(std::memory_order_acquire);
}
} // namespace

bool CompareForwardOpaquePasses(const ForwardPassSortData& data, const ForwardPassItem& a, const ForwardPassItem& b)
{
    const RenderObjectData& oa = data.objects[a.objectIndex];
    const RenderObjectData& ob = data.objects[b.objectIndex];
    if (int32_t o = ForwardKeyOrder(oa.sortingKey, ob.sortingKey))
        return o < 0;
    if (int32_t o = ForwardKeyOrder(oa.renderQueue, ob.renderQueue))
        return o < 0;
    if (a.IsFirstPass() != b.IsFirstPass())
        return a.IsFirstPass();
    if (int32_t o = CompareForwardDrawState(data, oa, ob, a, b))
        return o < 0;
    if (int32_t o = ForwardKeyOrder(oa.instancingKey, ob.instancingKey))
        return o > 0;
    if (int32_t o = ForwardKeyOrder(oa.sortDistance, ob.sortDistance))
        return o > 0;
    if (int32_t o = ForwardKeyOrder(data.nodes[oa.nodeIndex].batchOrder, data.nodes[ob.nodeIndex].batchOrder))
        return o > 0;
    return ForwardFinalOrder(a, b);
}

bool CompareForwardTransparentPasses(const ForwardPassSortData& data, const ForwardPassItem& a, const ForwardPassItem& b)
{
    const RenderObjectData& oa = data.objects[a.objectIndex];
    const RenderObjectData& ob = data.objects[b.objectIndex];
    if (int32_t o = ForwardKeyOrder(oa.sortingKey, ob.sortingKey))
        return o < 0;
    if (int32_t o = ForwardKeyOrder(oa.renderQueue, ob.renderQueue))
        return o < 0;
    if (int32_t o = ForwardKeyOrder(oa.sortDistance, ob.sortDistance))
        return o < 0;
    if (oa.sortingGroup < kForwardNoSortingGroup || ob.sortingGroup < kForwardNoSortingGroup)
        if (int32_t o = ForwardKeyOrder(oa.sortingGroup, ob.sortingGroup))
            return o < 0;
    // A canvas's batches in the order the canvas lays them over each other.
    if (int32_t o = ForwardKeyOrder(data.nodes[oa.nodeIndex].batchOrder, data.nodes[ob.nodeIndex].batchOrder))
        return o < 0;
    if (oa.nodeIndex == ob.nodeIndex && oa.materialSortKey != ob.materialSortKey)
        return oa.materialIndex < ob.materialIndex;
    if (a.IsFirstPass() != b.IsFirstPass())
        return a.IsFirstPass();
    if (int32_t o = CompareForwardDrawState(data, oa, ob, a, b))
        return o < 0;
    return ForwardFinalOrder(a, b);
}

bool ForwardOpaqueSortsByDistance(int32_t opaqueSortMode, bool hiddenSurfaceRemoval)
{
    if (opaqueSortMode == 1)
        return true;
    if (opaqueSortMode == 2)
        return false;
    return !hiddenSurfaceRemoval;
}

void SortForwardPassItems(ForwardPassItem* items, size_t count, const ForwardPassSortData& data, ForwardPassCompare compare)
{
    IntroSort(items, count, [&](const ForwardPassItem& a, const ForwardPassItem& b) { return compare(data, a, b); });
}

void ScheduleForwardOpaqueSort(JobGroupHandle& fence, ForwardPassItem* items, size_t count, const ForwardPassSortData& data, const JobGroupHandle& dependency)
{
    ScheduleForwardSort(fence, items, count, data, &CompareForwardOpaquePasses, dependency);
}

void ScheduleForwardTransparentSort(JobGroupHandle& fence, ForwardPassItem* items, size_t count, const ForwardPassSortData& data, const JobGroupHandle& dependency)
{
    ScheduleForwardSort(fence, items, count, data, &CompareForwardTransparentPasses, dependency);
}

ForwardJobSplit ComputeForwardJobSplit(uint32_t itemCount, int32_t deviceJobCount, int32_t minItemsPerJob, bool hasGrabPass)
{
    int32_t jobs = hasGrabPass ? 1 : std::max(deviceJobCount, 1);
    const uint32_t minimum = uint32_t(std::max(minItemsPerJob, 1));
    const uint32_t perJob = std::max(minimum, itemCount / uint32_t(jobs) + 1);
    // No job without items beyond the first.
    const uint32_t needed = std::max<uint32_t>(1, (itemCount + perJob - 1) / perJob);
    jobs = std::min(jobs, int32_t(needed));
    return {jobs, perJob};
}

void FindJobCallbackStarts(const int32_t* itemQueues, uint32_t itemCount, uint32_t itemsPerJob, int32_t jobCount, const int32_t* callbackQueues,
    uint32_t callbackCount, uint32_t firstCallbackNode, int32_t firstQueue, ForwardCallbackStart* starts)
{
    uint32_t running = 0;
    int32_t queue = firstQueue;
    for (int32_t job = 0; job < jobCount; ++job)
    {
        const uint32_t begin = std::min(itemCount, uint32_t(job) * itemsPerJob);
        const uint32_t end = std::min(itemCount, begin + itemsPerJob);
        starts[job] = {firstCallbackNode + running, queue};
        for (uint32_t i = begin; i < end; ++i)
        {
            const int32_t itemQueue = itemQueues[i];
            if (itemQueue <= queue)
                continue;
            while (running < callbackCount && LoadCallbackQueue(callbackQueues[running]) <= itemQueue)
                ++running;
            queue = itemQueue;
        }
    }
}
