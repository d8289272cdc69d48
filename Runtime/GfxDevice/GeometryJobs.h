// Geometry jobs: renderers that build geometry every frame (sprites, canvases, trails, particles,
// dynamic batches) fill vertex and index memory on job-system workers, and the device draws it
// once their fences are consumed. The main thread maps the buffers before it schedules the jobs;
// the jobs write only into that memory; consuming the fence (PutGeometryJobGroupHandle, or the
// frame's end) waits for the job and unmaps its buffers.
//
// Fence ids are 32-bit. Ids with the top bit set are main-thread-local: they are handed out
// without a lock and become global ids when their jobs are scheduled. Global ids index the fence
// table and restart at 0 every frame. A consumed id has all 31 low bits set (kGeometryJobNoFence
// or kGeometryJobInvalidFence); both mean "no fence".
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

class GfxDevice;

// What the device writes at the start of a buffer job's argument record before the job runs:
// the mapped memory (null when mapping failed) and its size in bytes.
struct GeometryJobData
{
    void* vertices = nullptr;
    void* indices = nullptr;
    uint32_t vertexBytes = 0;
    uint32_t indexBytes = 0;
};

// One buffer job of ScheduleGeometryJobs: its fence, its argument record (handed to the job
// function) and the byte spans of the buffers it fills (a null buffer is not mapped).
struct GeometryJobInstruction
{
    GeometryJobFence fence = kGeometryJobNoFence;
    GeometryJobData* data = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexBytes = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexBytes = 0;
};
static_assert(sizeof(GeometryJobInstruction) == 48, "a geometry job record is 48 bytes");

// The argument record of a compute-buffer job: the device gives it the output memory.
struct GeometryJobComputeData
{
    void* output = nullptr;
};

// One compute-buffer job: its fence, its argument record, the compute buffer its output is
// uploaded into when the fence is consumed, and the output's size.
struct GeometryJobComputeInstruction
{
    GeometryJobFence fence = kGeometryJobNoFence;
    GeometryJobComputeData* data = nullptr;
    GfxBuffer* computeBuffer = nullptr;
    uint32_t bytes = 0;
};
static_assert(sizeof(GeometryJobComputeInstruction) == 32, "a compute-buffer job record is 32 bytes");

// One entry of a ScheduleDynamicVBOGeometryJobs job: the device writes the two output pointers
// (null without memory or without a count), the caller gives the counts and strides.
struct DynamicVBOGeometryJobEntry
{
    void* vertices = nullptr;
    void* indices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t vertexStride = 0;
    uint32_t indexStride = 0;
};

// The job data a ScheduleDynamicVBOGeometryJobs job receives begins with this pair: the entries
// (one for-each invocation each) and whatever the caller keeps beside them.
struct DynamicVBOGeometryJobHeader
{
    DynamicVBOGeometryJobEntry* entries = nullptr;
    void* userData = nullptr;
};

// One entry of the fence table.
struct GeometryJobFenceData
{
    enum Kind : int32_t
    {
        kBufferJob = 0,        // unmap the vertex and index buffers when done
        kComputeBufferJob = 1, // upload the output into the compute buffer when done
    };
    int32_t kind = kBufferJob;
    JobGroupHandle fence;
    uint8_t pending = 0;
    // Buffer job: the vertex and the index buffer; compute job: the compute buffer and the output.
    void* targetA = nullptr;
    void* targetB = nullptr;
    // Buffer job: the bytes mapped of each; compute job: the output's size.
    uint32_t sizeA = 0;
    uint32_t sizeB = 0;
};

// The process-wide registry of geometry-job fences (GetGeometryJobTasks). Scheduling runs on the
// thread that drives the device; consuming a fence may happen on any thread while the table
// grows, so every access holds the storage lock for reading and growth holds it for writing;
// the entry lock serialises finishing with collecting.
class GeometryJobTasks
{
public:
    GeometryJobTasks();
    GeometryJobTasks(const GeometryJobTasks&) = delete;
    GeometryJobTasks& operator=(const GeometryJobTasks&) = delete;

    // With the flag on the main thread, the next local id (no lock); otherwise the next global id.
    GeometryJobFence CreateFence(bool local);

    // Maps each job's buffers, writes the pointers into its argument record and schedules the
    // job, 64 to a hand-over. A job whose fence was never created is not scheduled.
    void ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc function, const GeometryJobInstruction* jobs, uint32_t count);
    // Gives each job output memory (TempJobAlloc, 16-byte aligned) and schedules it; the prepare
    // function is told each job's fence.
    void ScheduleComputeBufferJobs(GfxDevice& device, GeometryJobFunc function, GeometryJobPrepareFunc prepare, const GeometryJobComputeInstruction* jobs, uint32_t count);
    // One for-each job over the entries of the header the job data begins with, the combine
    // function its last step; each entry gets its part of the chunks' memory.
    void ScheduleDynamicVBOGeometryJobs(GfxDevice& device, GeometryJobFence fence, GeometryJobForEachFunc function, GeometryJobFunc combine, GeometryJobPrepareFunc prepare, void* jobData, uint32_t count, const GeometryBufferReference& vertexChunk, const GeometryBufferReference& indexChunk);
    // Waits for the fence's job and finishes it (once); then marks the caller's id consumed.
    void PutGeometryJobGroupHandle(GfxDevice& device, GeometryJobFence& fence);
    // Waits for and finishes every job still pending; global ids restart at 0.
    void EndGeometryJobFrame(GfxDevice& device);
    // The frame's end on the main thread: local ids restart at 0.
    void ResetLocalFences();
    // Waits for and finishes every pending job that maps the buffer (before its memory is
    // handed out again).
    void FinishJobsWritingTo(GfxDevice& device, const GfxBuffer* buffer);

    // The fence table's size and the next global id.
    size_t GetFenceTableSize();
    uint32_t GetNextGlobalFence() const { return m_NextGlobalFence.load(std::memory_order_acquire); }
    // Moves at every EndGeometryJobFrame: a fence kept from an earlier frame was finished there
    // (its id may name another job now).
    uint32_t GetFrame() const { return m_Frame.load(std::memory_order_acquire); }
    // The global id a fence stands for (a local one through the map), or kGeometryJobNoFence.
    GeometryJobFence ToGlobalFence(GeometryJobFence fence);

private:
    // Gives every local id of the batch a fresh global id (in batch order, written back into the
    // ids) and grows the fence table for the largest one. Main thread.
    void ResolveFences(GeometryJobFence* fences, uint32_t count);
    // Resolves the jobs' fences, fills each entry (fill also writes the job's argument record)
    // and schedules the job with its record; the prepare function is told each job's fence.
    template<typename Job, typename Fill>
    void ScheduleEach(GeometryJobFunc function, GeometryJobPrepareFunc prepare, const Job* jobs, uint32_t count, Fill fill);
    void GrowFenceTable(uint32_t largestGlobal);
    // Under the storage lock.
    GeometryJobFence ToGlobalFenceLocked(GeometryJobFence fence) const;
    // Stores a scheduled job's entry (storage lock held for reading).
    void SetEntry(uint32_t global, const GeometryJobFenceData& entry);
    static void Finish(GfxDevice& device, GeometryJobFenceData& entry);

    dynamic_array<GeometryJobFenceData> m_Fences;
    // Local id (without its top bit) to global id; kGeometryJobNoFence where none was given.
    dynamic_array<uint32_t> m_LocalToGlobal;
    uint32_t m_NextLocalFence = 0;
    std::atomic<uint32_t> m_NextGlobalFence{0};
    std::atomic<uint32_t> m_Frame{0};
    ReadWriteSpinLock m_StorageLock;
    ReadWriteSpinLock m_EntryLock;
};

// The registry, made on first use (label GfxDevice) and destroyed at engine shutdown.
GeometryJobTasks& GetGeometryJobTasks();

// True for the two ids that mean "no fence".
inline bool IsGeometryJobFenceConsumed(GeometryJobFence fence)
{
    return (fence & 0x7FFFFFFFu) == 0x7FFFFFFFu;
}
