#include "Runtime/Transform/TransformChangeDispatch.h"
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/PermanentInterest.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
TransformChangeDispatch* s_TransformChangeDispatch = nullptr;

void CreateTransformChangeDispatch(void*)
{
    if (s_TransformChangeDispatch == nullptr)
        s_TransformChangeDispatch = KESTU_NEW(TransformChangeDispatch, MemLabelIdentifier::Default);
}

void DestroyTransformChangeDispatch(void*)
{
    KESTU_DELETE(s_TransformChangeDispatch, MemLabelIdentifier::Default);
    s_TransformChangeDispatch = nullptr;
}

// Before the modules that register systems.
InitCleanupCallback s_TransformChangeDispatchCallbacks(&CreateTransformChangeDispatch, &DestroyTransformChangeDispatch, -2);

constexpr uint32_t kMaxGatherJobs = 16;
constexpr uint32_t kGatherBatchSize = 32;

struct GatherJobData;

struct GatherJobRecord
{
    GatherJobData* data;
    uint32_t jobIndex;
};

struct GatherJobData
{
    uint64_t systems;
    TransformHierarchy** queue;
    TransformChangeDispatch::ChangedTransformsCallback callback;
    void* userData;
    TransformChangeDispatch::FinishedCallback finished;
    uint32_t jobCount;
    uint64_t hasChangedSystem;
    // Per job: its first queue position and, after the job, how many storages it kept.
    FreeRangeList::Range ranges[kMaxGatherJobs];
    GatherJobRecord records[kMaxGatherJobs];
};

void GatherChangedTransformsJob(void* userData)
{
    const GatherJobRecord& record = *static_cast<const GatherJobRecord*>(userData);
    GatherJobData& data = *record.data;
    FreeRangeList::Range& range = data.ranges[record.jobIndex];
    const uint64_t systems = data.systems;

    TransformAccess batch[kGatherBatchSize];
    uint64_t batchBits[kGatherBatchSize];
    uint32_t batched = 0;
    int64_t kept = 0;
    for (int64_t i = 0; i < range.used; ++i)
    {
        TransformHierarchy& h = *data.queue[range.first + i];
        uint64_t pending = h.combinedSystemChanged & ~data.hasChangedSystem;
        if ((pending & systems) != 0)
        {
            const uint32_t count = h.deepChildCounts[0];
            int32_t slot = 0;
            for (uint32_t n = 0; n < count && slot >= 0; ++n)
            {
                const uint64_t changed = h.systemChanged[slot] & systems;
                if (changed != 0)
                {
                    h.systemChanged[slot] &= ~systems;
                    batch[batched].hierarchy = &h;
                    batch[batched].index = static_cast<uint32_t>(slot);
                    batchBits[batched] = changed;
                    if (++batched == kGatherBatchSize)
                    {
                        data.callback(data.userData, record.jobIndex, batch, batchBits, batched);
                        batched = 0;
                    }
                }
                slot = h.nextIndices[slot];
            }
            pending &= ~systems;
            h.combinedSystemChanged = pending;
        }
        if (pending != 0)
        {
            h.changeDispatchIndex = -2;
            data.queue[range.first + kept++] = &h;
        }
        else
            h.changeDispatchIndex = -1;
    }
    if (batched != 0)
        data.callback(data.userData, record.jobIndex, batch, batchBits, batched);
    range.used = kept;
}

// Copies each batch into the arrays sized by the upper bound, at a place reserved atomically.
struct CollectChangedData
{
    TransformAccess* transforms;
    uint64_t* bits;
    uint32_t bound;
    std::atomic<uint32_t> reserved;
};

void CollectChangedTransforms(void* userData, uint32_t, const TransformAccess* transforms, const uint64_t* changedBits, uint32_t count)
{
    CollectChangedData& data = *static_cast<CollectChangedData*>(userData);
    const uint32_t at = data.reserved.fetch_add(count, std::memory_order_relaxed);
    // The bound counts every transform that can be marked; more means a storage's combined
    // interest missed bits. Never write past the arrays.
    AssertMsg(at + count <= data.bound, "Changed transforms exceed the upper bound of the gather");
    if (at >= data.bound)
        return;
    const uint32_t room = data.bound - at;
    const uint32_t copied = count < room ? count : room;
    std::memcpy(data.transforms + at, transforms, copied * sizeof(TransformAccess));
    if (data.bits != nullptr)
        std::memcpy(data.bits + at, changedBits, copied * sizeof(uint64_t));
}

void CountChangedTransforms(void* userData, uint32_t, const TransformAccess*, const uint64_t*, uint32_t count)
{
    static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(count, std::memory_order_relaxed);
}

inline void SyncDispatchFence(TransformHierarchy& hierarchy)
{
    if (hierarchy.fence.IsValid())
        SyncJobGroupHandle(hierarchy.fence);
}
} // namespace

TransformChangeDispatch* GetTransformChangeDispatchPtr()
{
    return s_TransformChangeDispatch;
}

TransformChangeDispatch& GetTransformChangeDispatch()
{
    return *s_TransformChangeDispatch;
}

TransformChangeDispatch::TransformChangeDispatch()
    : m_ChangedSystems(0),
      m_QueuedHierarchies(MemLabelIdentifier::DynamicArray),
      m_KindSystems{},
      m_RegisteredSystems(0),
      m_PermanentInterestSystems(0),
      m_PermanentInterestByType(MemLabelIdentifier::HashMap),
      m_HasChangedSystem(0)
{
}

TransformChangeDispatch::~TransformChangeDispatch()
{
}

int32_t TransformChangeDispatch::RegisterSystem(const char* name, uint32_t kinds)
{
    if (m_RegisteredSystems == ~uint64_t(0))
    {
        ErrorStringMsg("Only up to %d systems are supported in TransformChangeDispatch", kMaxSystems);
        return -1;
    }
    const int32_t handle = __builtin_ctzll(~m_RegisteredSystems);
    const uint64_t bit = uint64_t(1) << handle;
    m_SystemNames[handle] = name != nullptr ? name : "";
    m_RegisteredSystems |= bit;
    for (uint32_t kind = 0; kind < kInterestKindCount; ++kind)
        if ((kinds & (1u << kind)) != 0)
            m_KindSystems[kind] |= bit;
    return handle;
}

int32_t TransformChangeDispatch::RegisterSystemForType(const char* name, const TypeRecord* type, uint32_t kinds)
{
    const int32_t handle = RegisterSystem(name, kinds);
    if (handle < 0 || type == nullptr)
        return handle;
    const uint64_t bit = uint64_t(1) << handle;
    m_PermanentInterestSystems |= bit;
    dynamic_array<const TypeRecord*, 0> classes(MemLabelIdentifier::TempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(type, classes, true);
    for (const TypeRecord* derived : classes)
        m_PermanentInterestByType[derived->typeIndex] |= bit;
    return handle;
}

void TransformChangeDispatch::UnregisterSystem(int32_t& handle)
{
    if (handle < 0 || handle >= kMaxSystems)
    {
        handle = -1;
        return;
    }
    const uint64_t bit = uint64_t(1) << handle;
    m_SystemNames[handle].assign("", 0);
    m_RegisteredSystems &= ~bit;
    m_ChangedSystems &= ~bit;
    handle = -1;
    if ((m_PermanentInterestSystems & bit) != 0)
    {
        for (auto& entry : m_PermanentInterestByType)
            entry.value &= ~bit;
        m_PermanentInterestSystems &= ~bit;
    }
    for (uint64_t& systems : m_KindSystems)
        systems &= ~bit;
    if (m_HasChangedSystem == bit)
        m_HasChangedSystem = 0;
}

uint64_t TransformChangeDispatch::GetSystemsInterestedIn(uint32_t kinds) const
{
    uint64_t systems = 0;
    for (uint32_t kind = 0; kind < kInterestKindCount; ++kind)
        if ((kinds & (1u << kind)) != 0)
            systems |= m_KindSystems[kind];
    return systems;
}

const char* TransformChangeDispatch::GetSystemName(int32_t system) const
{
    return system >= 0 && system < kMaxSystems ? m_SystemNames[system].c_str() : "";
}

void TransformChangeDispatch::CopyCachedSystemMasks(TransformHierarchy& hierarchy) const
{
    hierarchy.localChangeSystems = m_KindSystems[kInterestedInLocalChange];
    hierarchy.translationSystems = m_KindSystems[kInterestedInGlobalTranslation];
    hierarchy.rotationSystems = m_KindSystems[kInterestedInGlobalRotation];
    hierarchy.scaleSystems = m_KindSystems[kInterestedInGlobalScale];
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, uint32_t index, int32_t system, bool interested) const
{
    if (system < 0 || system >= kMaxSystems)
        return;
    CopyCachedSystemMasks(hierarchy);
    const uint64_t bit = uint64_t(1) << system;
    if (interested)
    {
        hierarchy.systemInterested[index] |= bit;
        hierarchy.combinedSystemInterest |= bit;
    }
    else
    {
        hierarchy.systemChanged[index] &= ~bit;
        hierarchy.systemInterested[index] &= ~bit;
    }
}

bool TransformChangeDispatch::GetSystemInterested(const TransformHierarchy& hierarchy, uint32_t index, int32_t system) const
{
    if (system < 0 || system >= kMaxSystems)
        return false;
    return (hierarchy.systemInterested[index] & (uint64_t(1) << system)) != 0;
}

uint64_t TransformChangeDispatch::PermanentInterestOf(uint32_t typeIndex) const
{
    HashMap<uint32_t, uint64_t>::const_iterator found = m_PermanentInterestByType.Find(typeIndex);
    return found != m_PermanentInterestByType.end() ? found->value : 0;
}

void TransformChangeDispatch::AddPermanentInterest(TransformHierarchy& hierarchy, uint32_t index, const TypeRecord* componentClass) const
{
    if (componentClass == nullptr)
        return;
    const uint64_t systems = PermanentInterestOf(componentClass->typeIndex);
    hierarchy.systemInterested[index] |= systems;
    hierarchy.combinedSystemInterest |= systems;
}

void TransformChangeDispatch::RemovePermanentInterest(TransformHierarchy& hierarchy, uint32_t index, const TypeRecord* componentClass) const
{
    if (componentClass != nullptr && m_PermanentInterestByType.Find(componentClass->typeIndex) != m_PermanentInterestByType.end())
        RecalculatePermanentInterest(hierarchy, index);
}

void TransformChangeDispatch::RecalculatePermanentInterest(TransformHierarchy& hierarchy, uint32_t index) const
{
    const uint64_t interest = (hierarchy.systemInterested[index] & ~m_PermanentInterestSystems)
        | CollectPermanentInterest<uint64_t>(hierarchy.transforms[index], [this](uint32_t typeIndex) { return PermanentInterestOf(typeIndex); });
    hierarchy.systemInterested[index] = interest;
    hierarchy.systemChanged[index] &= interest;
    hierarchy.combinedSystemInterest |= interest;
}

void TransformChangeDispatch::QueueHierarchyChanges(TransformHierarchy& hierarchy)
{
    m_ChangedSystems |= hierarchy.combinedSystemChanged;
    if (hierarchy.changeDispatchIndex == -1 && (hierarchy.combinedSystemChanged & ~m_HasChangedSystem) != 0)
    {
        hierarchy.changeDispatchIndex = static_cast<int32_t>(m_QueuedHierarchies.size());
        m_QueuedHierarchies.push_back(&hierarchy);
    }
}

void TransformChangeDispatch::QueueTransformAccessChanges(const TransformAccess& access)
{
    QueueHierarchyChanges(*access.hierarchy);
}

void TransformChangeDispatch::DequeueHierarchy(TransformHierarchy& hierarchy)
{
    const int32_t index = hierarchy.changeDispatchIndex;
    if (index < 0 || static_cast<size_t>(index) >= m_QueuedHierarchies.size() || m_QueuedHierarchies[index] != &hierarchy)
    {
        hierarchy.changeDispatchIndex = -1;
        return;
    }
    TransformHierarchy* last = m_QueuedHierarchies.back();
    m_QueuedHierarchies[index] = last;
    last->changeDispatchIndex = index;
    m_QueuedHierarchies.pop_back();
    hierarchy.changeDispatchIndex = -1;
}

void TransformChangeDispatch::ForEachChangedTransform(uint64_t systems, ChangedTransformsCallback callback, void* userData, FinishedCallback finished)
{
    const int32_t queued = static_cast<int32_t>(m_QueuedHierarchies.size());
    if ((m_ChangedSystems & systems) == 0 || queued == 0)
    {
        if (finished != nullptr)
            finished(userData);
        return;
    }

    JobRange jobRanges[kMaxGatherJobs];
    const uint32_t jobCount = static_cast<uint32_t>(ConfigureJobRanges(jobRanges, queued, 1));

    GatherJobData* data = static_cast<GatherJobData*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, sizeof(GatherJobData)));
    data->systems = systems;
    data->queue = m_QueuedHierarchies.data();
    data->callback = callback;
    data->userData = userData;
    data->finished = finished;
    data->jobCount = jobCount;
    data->hasChangedSystem = m_HasChangedSystem;
    for (uint32_t j = 0; j < jobCount; ++j)
    {
        data->ranges[j].first = jobRanges[j].first;
        data->ranges[j].used = jobRanges[j].count;
        data->ranges[j].reserved = jobRanges[j].rangeCount;
        data->records[j].data = data;
        data->records[j].jobIndex = j;
    }

    if (IsJobQueueCreated())
    {
        // The pending job work of each storage becomes a dependency of the job that reads it.
        KESTU_ALLOC_TEMP(fences, JobGroupHandle, queued);
        JobGroupHandle jobs[kMaxGatherJobs];
        JobBatchScheduler scheduler(0, JobBatchScheduler::kUnlimitedBatch);
        for (uint32_t j = 0; j < jobCount; ++j)
        {
            uint32_t fenceCount = 0;
            const FreeRangeList::Range& range = data->ranges[j];
            for (int64_t i = range.first; i < range.first + range.used; ++i)
            {
                JobGroupHandle& fence = m_QueuedHierarchies[static_cast<size_t>(i)]->fence;
                if (fence.IsValid() && (fenceCount == 0 || !(fences[fenceCount - 1] == fence)))
                    fences[fenceCount++] = fence;
                fence.Clear();
            }
            const JobGroupHandle dependency = scheduler.CombineDependencies(fences, fenceCount);
            scheduler.ScheduleJob(jobs[j], &GatherChangedTransformsJob, &data->records[j], dependency);
        }
        scheduler.KickJobs();
        m_ChangedSystems &= ~systems;
        SyncJobGroupHandles(jobs, jobCount);
    }
    else
    {
        // Without workers there is nothing to wait for: the jobs run here, one after the other.
        for (uint32_t j = 0; j < jobCount; ++j)
            GatherChangedTransformsJob(&data->records[j]);
        m_ChangedSystems &= ~systems;
    }

    // Close the gaps the jobs left: the last kept storages of later ranges move forward.
    for (uint32_t j = 0; j + 1 < jobCount; ++j)
    {
        FreeRangeList::Range& range = data->ranges[j];
        bool exhausted = false;
        while (range.first + range.used < data->ranges[j + 1].first)
        {
            const int32_t from = FreeRangeList::AllocateFromEnd(data->ranges, static_cast<int32_t>(jobCount), static_cast<int32_t>(j));
            if (from < 0)
            {
                exhausted = true;
                break;
            }
            m_QueuedHierarchies[static_cast<size_t>(range.first + range.used)] = m_QueuedHierarchies[static_cast<size_t>(from)];
            ++range.used;
        }
        if (exhausted)
            break;
    }
    const int32_t length = FreeRangeList::GetEnd(data->ranges, static_cast<int32_t>(jobCount));
    m_QueuedHierarchies.resize_uninitialized(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
        m_QueuedHierarchies[static_cast<size_t>(i)]->changeDispatchIndex = i;

    if (finished != nullptr)
        finished(userData);
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, data);
}

uint64_t TransformChangeDispatch::CountChangedTransformsUpperBound(uint64_t systems)
{
    if ((m_ChangedSystems & systems) == 0 || m_QueuedHierarchies.empty())
        return 0;
    uint64_t bound = 0;
    for (TransformHierarchy* hierarchy : m_QueuedHierarchies)
    {
        if ((hierarchy->combinedSystemInterest & systems) == 0)
            continue;
        SyncDispatchFence(*hierarchy);
        if ((hierarchy->combinedSystemChanged & systems) != 0)
            bound += hierarchy->deepChildCounts[0];
    }
    return bound;
}

uint32_t TransformChangeDispatch::GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& out)
{
    if (system < 0 || system >= kMaxSystems)
    {
        out.resize_uninitialized(0);
        return 0;
    }
    const uint64_t bit = uint64_t(1) << system;
    const uint64_t bound = CountChangedTransformsUpperBound(bit);
    out.resize_uninitialized(static_cast<size_t>(bound));
    if (bound == 0)
        return 0;
    CollectChangedData data;
    data.transforms = out.data();
    data.bits = nullptr;
    data.bound = static_cast<uint32_t>(bound);
    data.reserved.store(0, std::memory_order_relaxed);
    ForEachChangedTransform(bit, &CollectChangedTransforms, &data, nullptr);
    const uint32_t reserved = data.reserved.load(std::memory_order_relaxed);
    const uint32_t count = reserved < data.bound ? reserved : data.bound;
    out.resize_uninitialized(count);
    return count;
}

uint32_t TransformChangeDispatch::GetAndClearChangedTransformsWithMasks(uint64_t systems, dynamic_array<TransformAccess>& out, dynamic_array<uint64_t>& outBits)
{
    const uint64_t bound = CountChangedTransformsUpperBound(systems);
    out.resize_uninitialized(static_cast<size_t>(bound));
    outBits.resize_uninitialized(static_cast<size_t>(bound));
    if (bound == 0)
        return 0;
    CollectChangedData data;
    data.transforms = out.data();
    data.bits = outBits.data();
    data.bound = static_cast<uint32_t>(bound);
    data.reserved.store(0, std::memory_order_relaxed);
    ForEachChangedTransform(systems, &CollectChangedTransforms, &data, nullptr);
    const uint32_t reserved = data.reserved.load(std::memory_order_relaxed);
    const uint32_t count = reserved < data.bound ? reserved : data.bound;
    out.resize_uninitialized(count);
    outBits.resize_uninitialized(count);
    return count;
}

bool TransformChangeDispatch::HasChanges(uint64_t systems)
{
    std::atomic<uint32_t> count(0);
    ForEachChangedTransform(systems, &CountChangedTransforms, &count, nullptr);
    return count.load(std::memory_order_relaxed) != 0;
}
