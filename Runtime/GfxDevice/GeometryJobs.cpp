#include "Runtime/GfxDevice/GeometryJobs.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
constexpr uint32_t kLocalFenceBit = 0x80000000u;
constexpr uint32_t kFenceTableStep = 128;
constexpr int32_t kGeometryJobBatchSize = 64;

LazyStaticObject s_GeometryJobTasks(MemLabelIdentifier::GfxDevice, 16);

void DestroyGeometryJobTasks(void*)
{
    s_GeometryJobTasks.Destroy<GeometryJobTasks>();
}

InitCleanupCallback s_GeometryJobTasksCleanup(nullptr, &DestroyGeometryJobTasks, 0);

// Shared read access to the table's storage.
struct StorageReadScope
{
    explicit StorageReadScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~StorageReadScope() { m_Lock.ReadUnlock(); }
    ReadWriteSpinLock& m_Lock;
};

struct EntryWriteScope
{
    explicit EntryWriteScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~EntryWriteScope() { m_Lock.WriteUnlock(); }
    ReadWriteSpinLock& m_Lock;
};

uint64_t RoundUpToStride(uint64_t value, uint32_t stride)
{
    return stride > 1 ? (value + stride - 1) / stride * stride : value;
}

// Without a job system (tools, start-up) the jobs run on the calling thread.
bool CanScheduleJobs()
{
    return IsJobQueueCreated();
}
}

GeometryJobTasks& GetGeometryJobTasks()
{
    if (GeometryJobTasks* tasks = s_GeometryJobTasks.Get<GeometryJobTasks>())
        return *tasks;
    return *s_GeometryJobTasks.Create<GeometryJobTasks>();
}

GeometryJobTasks::GeometryJobTasks()
    : m_Fences(MemLabelIdentifier::GfxDevice)
    , m_LocalToGlobal(MemLabelIdentifier::GfxDevice)
{
}

GeometryJobFence GeometryJobTasks::CreateFence(bool local)
{
    if (local && Thread::CurrentThreadIsMainThread() && m_NextLocalFence < kGeometryJobNoFence)
        return kLocalFenceBit | m_NextLocalFence++;
    StorageReadScope storage(m_StorageLock);
    return m_NextGlobalFence.fetch_add(1, std::memory_order_acq_rel);
}

GeometryJobFence GeometryJobTasks::ToGlobalFenceLocked(GeometryJobFence fence) const
{
    if (IsGeometryJobFenceConsumed(fence))
        return kGeometryJobNoFence;
    if ((fence & kLocalFenceBit) == 0)
        return fence;
    const uint32_t local = fence & ~kLocalFenceBit;
    if (local >= m_LocalToGlobal.size())
        return kGeometryJobNoFence;
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_LocalToGlobal[local])).load(std::memory_order_acquire);
}

GeometryJobFence GeometryJobTasks::ToGlobalFence(GeometryJobFence fence)
{
    StorageReadScope storage(m_StorageLock);
    return ToGlobalFenceLocked(fence);
}

size_t GeometryJobTasks::GetFenceTableSize()
{
    StorageReadScope storage(m_StorageLock);
    return m_Fences.size();
}

void GeometryJobTasks::GrowFenceTable(uint32_t largestGlobal)
{
    const size_t wanted = (size_t(largestGlobal) + 1 + kFenceTableStep - 1) / kFenceTableStep * kFenceTableStep;
    m_StorageLock.ReadLock();
    const bool grow = m_Fences.size() < wanted;
    m_StorageLock.ReadUnlock();
    if (!grow)
        return;
    m_StorageLock.WriteLock();
    if (m_Fences.size() < wanted)
        m_Fences.resize_initialized(wanted, GeometryJobFenceData());
    m_StorageLock.WriteUnlock();
}

void GeometryJobTasks::ResolveFences(GeometryJobFence* fences, uint32_t count)
{
    uint32_t largestLocal = 0;
    bool anyLocal = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!IsGeometryJobFenceConsumed(fences[i]) && (fences[i] & kLocalFenceBit) != 0)
        {
            anyLocal = true;
            largestLocal = std::max(largestLocal, fences[i] & ~kLocalFenceBit);
        }
    }
    if (anyLocal && largestLocal >= m_LocalToGlobal.size())
    {
        m_StorageLock.WriteLock();
        m_LocalToGlobal.resize_initialized(size_t(largestLocal) + 1, kGeometryJobNoFence);
        m_StorageLock.WriteUnlock();
    }
    uint32_t largestGlobal = 0;
    bool anyGlobal = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        GeometryJobFence& fence = fences[i];
        if (IsGeometryJobFenceConsumed(fence))
            continue;
        if ((fence & kLocalFenceBit) != 0)
        {
            const uint32_t global = m_NextGlobalFence.fetch_add(1, std::memory_order_acq_rel);
            StorageReadScope storage(m_StorageLock);
            std::atomic_ref<uint32_t>(m_LocalToGlobal[fence & ~kLocalFenceBit]).store(global, std::memory_order_release);
            fence = global;
        }
        else if (fence >= m_NextGlobalFence.load(std::memory_order_acquire))
        {
            // An id nobody created (or one of an earlier frame) would index past the table.
            ErrorStringMsg("Geometry job fence %u was never created this frame; its job is not scheduled", fence);
            fence = kGeometryJobNoFence;
            continue;
        }
        anyGlobal = true;
        largestGlobal = std::max(largestGlobal, fence);
    }
    if (anyGlobal)
        GrowFenceTable(largestGlobal);
}

void GeometryJobTasks::SetEntry(uint32_t global, const GeometryJobFenceData& entry)
{
    EntryWriteScope entries(m_EntryLock);
    m_Fences[global] = entry;
}

template<typename Job, typename Fill>
void GeometryJobTasks::ScheduleEach(GeometryJobFunc function, GeometryJobPrepareFunc prepare, const Job* jobs, uint32_t count, Fill fill)
{
    if (jobs == nullptr || count == 0)
        return;
    dynamic_array<GeometryJobFence> fences(MemLabelIdentifier::TempAlloc);
    fences.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        fences[i] = jobs[i].fence;
    ResolveFences(fences.data(), count);

    const bool scheduled = CanScheduleJobs();
    JobBatchScheduler* scheduler = scheduled ? KESTU_NEW(JobBatchScheduler, MemLabelIdentifier::TempAlloc, 0u, kGeometryJobBatchSize) : nullptr;
    m_StorageLock.ReadLock();
    for (uint32_t i = 0; i < count; ++i)
    {
        const Job& job = jobs[i];
        if (IsGeometryJobFenceConsumed(fences[i]) || job.data == nullptr)
            continue;
        GeometryJobFenceData entry;
        fill(job, entry);
        entry.pending = 1;
        if (scheduled)
            scheduler->ScheduleJob(entry.fence, function, job.data, JobGroupHandle());
        else
            function(job.data);
        SetEntry(fences[i], entry);
        if (prepare != nullptr)
            prepare(entry.fence);
    }
    m_StorageLock.ReadUnlock();
    // Hands the last jobs to the queue.
    if (scheduler != nullptr)
        KESTU_DELETE(scheduler, MemLabelIdentifier::TempAlloc);
}

void GeometryJobTasks::ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc function, const GeometryJobInstruction* jobs, uint32_t count)
{
    ScheduleEach(function, nullptr, jobs, count, [&device](const GeometryJobInstruction& job, GeometryJobFenceData& entry) {
        entry.kind = GeometryJobFenceData::kBufferJob;
        *job.data = GeometryJobData();
        if (job.vertexBuffer != nullptr)
        {
            job.data->vertices = device.BeginBufferWrite(job.vertexBuffer, job.vertexOffset, job.vertexBytes);
            if (job.data->vertices != nullptr)
            {
                entry.targetA = job.vertexBuffer;
                entry.sizeA = job.vertexBytes;
                job.data->vertexBytes = job.vertexBytes;
            }
        }
        if (job.indexBuffer != nullptr)
        {
            job.data->indices = device.BeginBufferWrite(job.indexBuffer, job.indexOffset, job.indexBytes);
            if (job.data->indices != nullptr)
            {
                entry.targetB = job.indexBuffer;
                entry.sizeB = job.indexBytes;
                job.data->indexBytes = job.indexBytes;
            }
        }
    });
}

void GeometryJobTasks::ScheduleComputeBufferJobs(GfxDevice&, GeometryJobFunc function, GeometryJobPrepareFunc prepare, const GeometryJobComputeInstruction* jobs, uint32_t count)
{
    ScheduleEach(function, prepare, jobs, count, [](const GeometryJobComputeInstruction& job, GeometryJobFenceData& entry) {
        entry.kind = GeometryJobFenceData::kComputeBufferJob;
        void* output = job.bytes != 0 ? KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, job.bytes, 16) : nullptr;
        entry.targetA = job.computeBuffer;
        entry.targetB = output;
        entry.sizeA = job.bytes;
        job.data->output = output;
    });
}

void GeometryJobTasks::ScheduleDynamicVBOGeometryJobs(GfxDevice& device, GeometryJobFence fence, GeometryJobForEachFunc function, GeometryJobFunc combine, GeometryJobPrepareFunc prepare, void* jobData, uint32_t count, const GeometryBufferReference& vertexChunk, const GeometryBufferReference& indexChunk)
{
    DynamicVBOGeometryJobHeader* header = static_cast<DynamicVBOGeometryJobHeader*>(jobData);
    if (header == nullptr || (count != 0 && header->entries == nullptr))
    {
        ErrorString("ScheduleDynamicVBOGeometryJobs: the job data names no entries");
        return;
    }
    // The entries' offsets: each running total rounded up to the entry's stride. A stride of 0
    // contributes nothing.
    uint64_t vertexTotal = 0;
    uint64_t indexTotal = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const DynamicVBOGeometryJobEntry& entry = header->entries[i];
        if (entry.vertexStride != 0)
            vertexTotal = RoundUpToStride(vertexTotal, entry.vertexStride) + uint64_t(entry.vertexCount) * entry.vertexStride;
        if (entry.indexStride != 0)
            indexTotal = RoundUpToStride(indexTotal, entry.indexStride) + uint64_t(entry.indexCount) * entry.indexStride;
    }
    if (vertexTotal > 0xFFFFFFFFu || indexTotal > 0xFFFFFFFFu)
    {
        ErrorStringMsg("ScheduleDynamicVBOGeometryJobs: %llu vertex bytes and %llu index bytes do not fit one chunk", (unsigned long long)vertexTotal, (unsigned long long)indexTotal);
        vertexTotal = indexTotal = 0;
    }

    // The chunks' memory: mapped already, or mapped here (and unmapped when the fence goes).
    GfxBuffer* mappedVertexBuffer = nullptr;
    GfxBuffer* mappedIndexBuffer = nullptr;
    auto map = [&device](const GeometryBufferReference& given, uint64_t bytes, GfxBuffer*& mapped) -> uint8_t* {
        if (given.writePointer != nullptr)
            return static_cast<uint8_t*>(given.writePointer);
        const GeometryBufferReference reference = ResolveGeometryBufferReference(given);
        if (reference.buffer == nullptr || bytes == 0)
            return nullptr;
        const uint64_t offset = given.IsShared() ? GetSharedGeometryBufferOffset(given.sharedKind) : 0;
        uint8_t* memory = static_cast<uint8_t*>(device.BeginBufferWrite(reference.buffer, offset, bytes));
        if (memory != nullptr)
            mapped = reference.buffer;
        return memory;
    };
    uint8_t* vertices = map(vertexChunk, vertexTotal, mappedVertexBuffer);
    uint8_t* indices = map(indexChunk, indexTotal, mappedIndexBuffer);
    uint64_t vertexOffset = 0;
    uint64_t indexOffset = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        DynamicVBOGeometryJobEntry& entry = header->entries[i];
        entry.vertices = nullptr;
        entry.indices = nullptr;
        if (entry.vertexStride != 0)
        {
            vertexOffset = RoundUpToStride(vertexOffset, entry.vertexStride);
            if (vertices != nullptr && entry.vertexCount != 0)
                entry.vertices = vertices + vertexOffset;
            vertexOffset += uint64_t(entry.vertexCount) * entry.vertexStride;
        }
        if (entry.indexStride != 0)
        {
            indexOffset = RoundUpToStride(indexOffset, entry.indexStride);
            if (indices != nullptr && entry.indexCount != 0)
                entry.indices = indices + indexOffset;
            indexOffset += uint64_t(entry.indexCount) * entry.indexStride;
        }
    }

    ResolveFences(&fence, 1);
    GeometryJobFenceData record;
    record.kind = GeometryJobFenceData::kBufferJob;
    record.targetA = mappedVertexBuffer;
    record.targetB = mappedIndexBuffer;
    record.sizeA = mappedVertexBuffer != nullptr ? uint32_t(vertexTotal) : 0;
    record.sizeB = mappedIndexBuffer != nullptr ? uint32_t(indexTotal) : 0;
    record.pending = 1;
    if (count != 0 && CanScheduleJobs())
    {
        ScheduleJobForEach(record.fence, function, jobData, count, combine);
    }
    else
    {
        // A loop of no jobs never runs its last step: run everything here.
        for (uint32_t i = 0; i < count; ++i)
            function(jobData, i);
        if (combine != nullptr)
            combine(jobData);
    }
    if (IsGeometryJobFenceConsumed(fence))
    {
        // Nobody can consume the job: finish it once it is done.
        SyncJobGroupHandle(record.fence);
        Finish(device, record);
        return;
    }
    m_StorageLock.ReadLock();
    SetEntry(fence, record);
    m_StorageLock.ReadUnlock();
    if (prepare != nullptr)
        prepare(record.fence);
}

void GeometryJobTasks::Finish(GfxDevice& device, GeometryJobFenceData& entry)
{
    if (entry.kind == GeometryJobFenceData::kBufferJob)
    {
        if (entry.targetA != nullptr)
            device.EndBufferWrite(static_cast<GfxBuffer*>(entry.targetA), entry.sizeA);
        if (entry.targetB != nullptr)
            device.EndBufferWrite(static_cast<GfxBuffer*>(entry.targetB), entry.sizeB);
    }
    else if (entry.kind == GeometryJobFenceData::kComputeBufferJob)
    {
        GfxBuffer* buffer = static_cast<GfxBuffer*>(entry.targetA);
        if (entry.targetB != nullptr && entry.sizeA != 0 && buffer != nullptr && buffer->GetComputeBufferID() != 0)
            device.SetComputeBufferData(buffer, entry.targetB, entry.sizeA, 0);
        if (entry.targetB != nullptr)
            KESTU_FREE(MemLabelIdentifier::TempJobAlloc, entry.targetB);
    }
    entry.targetA = nullptr;
    entry.targetB = nullptr;
    entry.pending = 0;
}

void GeometryJobTasks::PutGeometryJobGroupHandle(GfxDevice& device, GeometryJobFence& fence)
{
    if (IsGeometryJobFenceConsumed(fence))
        return;
    uint32_t global = kGeometryJobNoFence;
    GeometryJobFenceData entry;
    {
        StorageReadScope storage(m_StorageLock);
        global = ToGlobalFenceLocked(fence);
        if (global < m_Fences.size())
        {
            EntryWriteScope entries(m_EntryLock);
            entry = m_Fences[global];
        }
    }
    if (entry.pending != 0)
    {
        WaitForJobGroupHandle(entry.fence);
        bool claimed = false;
        {
            StorageReadScope storage(m_StorageLock);
            EntryWriteScope entries(m_EntryLock);
            // Still the job waited for (the slot may belong to a later frame's job by now). The
            // entry is taken here and finished outside the locks, once.
            GeometryJobFenceData& current = m_Fences[global];
            if (current.pending != 0 && current.fence.group == entry.fence.group && current.fence.version == entry.fence.version)
            {
                entry = current;
                current.targetA = nullptr;
                current.targetB = nullptr;
                current.pending = 0;
                claimed = true;
            }
        }
        if (claimed)
            Finish(device, entry);
    }
    fence |= 0x7FFFFFFFu;
}

void GeometryJobTasks::EndGeometryJobFrame(GfxDevice& device)
{
    dynamic_array<GeometryJobFenceData> collected(MemLabelIdentifier::TempAlloc);
    {
        StorageReadScope storage(m_StorageLock);
        EntryWriteScope entries(m_EntryLock);
        const size_t used = std::min<size_t>(m_NextGlobalFence.exchange(0, std::memory_order_acq_rel), m_Fences.size());
        for (size_t i = 0; i < used; ++i)
        {
            if (m_Fences[i].pending != 0)
                collected.push_back(m_Fences[i]);
            m_Fences[i] = GeometryJobFenceData();
        }
        m_Frame.fetch_add(1, std::memory_order_acq_rel);
    }
    for (GeometryJobFenceData& entry : collected)
    {
        SyncJobGroupHandle(entry.fence);
        Finish(device, entry);
    }
}

void GeometryJobTasks::ResetLocalFences()
{
    m_NextLocalFence = 0;
    StorageReadScope storage(m_StorageLock);
    for (uint32_t& global : m_LocalToGlobal)
        std::atomic_ref<uint32_t>(global).store(kGeometryJobNoFence, std::memory_order_release);
}

void GeometryJobTasks::FinishJobsWritingTo(GfxDevice& device, const GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    dynamic_array<uint32_t> writers(MemLabelIdentifier::TempAlloc);
    {
        StorageReadScope storage(m_StorageLock);
        EntryWriteScope entries(m_EntryLock);
        const size_t used = std::min<size_t>(m_NextGlobalFence.load(std::memory_order_acquire), m_Fences.size());
        for (size_t i = 0; i < used; ++i)
        {
            const GeometryJobFenceData& entry = m_Fences[i];
            if (entry.pending != 0 && entry.kind == GeometryJobFenceData::kBufferJob && (entry.targetA == buffer || entry.targetB == buffer))
                writers.push_back(uint32_t(i));
        }
    }
    for (uint32_t global : writers)
    {
        GeometryJobFence fence = global;
        PutGeometryJobGroupHandle(device, fence);
    }
}

// ---------------------------------------------------------------------------------------------
// The device's operations

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc jobFunction, const GeometryJobInstruction* instructions, uint32_t count)
{
    GetGeometryJobTasks().ScheduleGeometryJobs(*this, jobFunction, instructions, count);
}

bool GfxDevice::ScheduleDynamicVBOGeometryJobs(GeometryJobFence fence, GeometryJobForEachFunc jobFunction, GeometryJobFunc combineFunction, GeometryJobPrepareFunc prepareFunction, void* jobData, uint32_t jobCount, const GeometryBufferReference& vertexChunk, const GeometryBufferReference& indexChunk)
{
    GetGeometryJobTasks().ScheduleDynamicVBOGeometryJobs(*this, fence, jobFunction, combineFunction, prepareFunction, jobData, jobCount, vertexChunk, indexChunk);
    return false;
}

void GfxDevice::PutGeometryJobGroupHandle(GeometryJobFence& fence)
{
    GetGeometryJobTasks().PutGeometryJobGroupHandle(*this, fence);
}

void GfxDevice::EndGeometryJobFrame()
{
    GetGeometryJobTasks().EndGeometryJobFrame(*this);
}

void GfxDevice::DrawBuffersFromGeometryJob(const GeometryBufferReference& vertices, uint32_t vertexStride, const GeometryBufferReference& indices, uint32_t indexStride, GeometryJobFence fence, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
{
    PutGeometryJobGroupHandle(fence);
    if (ranges == nullptr || rangeCount <= 0)
        return;
    const GeometryBufferReference vertexReference = ResolveGeometryBufferReference(vertices);
    const GeometryBufferReference indexReference = ResolveGeometryBufferReference(indices);

    // The shared buffers' current reservations start further in: the ranges move with them.
    constexpr size_t kStackRanges = 2000 / sizeof(DrawBuffersRange);
    DrawBuffersRange stackRanges[kStackRanges];
    DrawBuffersRange* moved = nullptr;
    const DrawBuffersRange* drawn = ranges;
    if (vertices.IsShared() || indices.IsShared())
    {
        const uint64_t vertexStart = vertices.IsShared() && vertexStride != 0 ? GetSharedGeometryBufferOffset(vertices.sharedKind) / vertexStride : 0;
        const uint64_t indexStart = indices.IsShared() ? GetSharedGeometryBufferOffset(indices.sharedKind) : 0;
        moved = size_t(rangeCount) <= kStackRanges ? stackRanges : static_cast<DrawBuffersRange*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, sizeof(DrawBuffersRange) * size_t(rangeCount)));
        for (int32_t i = 0; i < rangeCount; ++i)
        {
            moved[i] = ranges[i];
            if (indexReference.buffer != nullptr)
                moved[i].baseVertex += uint32_t(vertexStart);
            else
                moved[i].firstVertex += uint32_t(vertexStart);
            moved[i].firstIndexByte += uint32_t(indexStart);
        }
        drawn = moved;
    }

    VertexStreamSource streams[2];
    streams[0].buffer = vertexReference.buffer;
    streams[0].stride = vertexStride;
    int32_t streamCount = 1;
    if (declaration != nullptr && declaration->streamUsed[1] != 0)
    {
        // Default data for every vertex the draws read, where they read it.
        uint64_t largest = 0;
        for (int32_t i = 0; i < rangeCount; ++i)
            largest = std::max<uint64_t>(largest, uint64_t(drawn[i].baseVertex) + drawn[i].firstVertex + drawn[i].vertexCount);
        uint32_t elementSize = 0;
        streams[1].buffer = GetChunkBuffer(0, uint32_t(std::min<uint64_t>(largest, 0xFFFFFFFFu)), elementSize);
        streams[1].stride = elementSize;
        streamCount = 2;
    }
    DrawBuffers(indexReference.buffer, indexStride, streams, streamCount, drawn, rangeCount, declaration);
    if (moved != nullptr && moved != stackRanges)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, moved);
}
