// The geometry-job registry: fences, their tables and the jobs' buffers, over the recorder
// device (its buffers are real memory). Each test keeps a registry of its own, so table sizes
// and ids start from nothing.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/Tests/GeometryTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCollector.h"

using geometrytest::BytesOf;
using geometrytest::JobQueueScope;

namespace
{
// The argument record of the test jobs: the device's four fields, then what to write.
struct FillJob
{
    GeometryJobData data;
    uint8_t value = 0;
};

void FillMappedMemory(void* argument)
{
    FillJob& job = *static_cast<FillJob*>(argument);
    if (job.data.vertices != nullptr)
        std::memset(job.data.vertices, job.value, job.data.vertexBytes);
    if (job.data.indices != nullptr)
        std::memset(job.data.indices, job.value ^ 0xFF, job.data.indexBytes);
}

GfxBuffer* MakeBuffer(GfxDevice& device, uint64_t size)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    return device.CreateBuffer(desc);
}

// Counts the unmaps of every buffer, from any thread (with recording off the recorder keeps no
// log that threads would share).
class UnmapCountingRecorder : public GfxDeviceRecorder
{
public:
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            ++unmaps[buffer];
        }
        GfxDeviceRecorder::EndBufferWrite(buffer, bytesWritten);
    }
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override
    {
        uploaded.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        GfxDeviceRecorder::SetComputeBufferData(buffer, data, size, offset);
    }
    std::map<GfxBuffer*, int> unmaps;
    std::vector<uint8_t> uploaded;

private:
    std::mutex m_Mutex;
};
}

TEST(GeometryJobs, ConsumedFencesDoNothingAndAPutConsumesItsFence)
{
    JobQueueScope queue(2);
    GeometryJobTasks tasks;
    UnmapCountingRecorder device;
    GeometryJobFence none = kGeometryJobInvalidFence;
    tasks.PutGeometryJobGroupHandle(device, none);
    EXPECT_EQ(kGeometryJobInvalidFence, none);
    EXPECT_TRUE(device.unmaps.empty());

    GfxBuffer* vertices = MakeBuffer(device, 64);
    GfxBuffer* indices = MakeBuffer(device, 32);
    const GeometryJobFence fences[2] = {tasks.CreateFence(true), tasks.CreateFence(false)};
    EXPECT_NE(0u, fences[0] & 0x80000000u) << "a main-thread local id";
    EXPECT_EQ(0u, fences[1] & 0x80000000u);
    FillJob jobs[2];
    for (int i = 0; i < 2; ++i)
    {
        jobs[i].value = uint8_t(0x10 + i);
        GeometryJobInstruction instruction;
        instruction.fence = fences[i];
        instruction.data = &jobs[i].data;
        instruction.vertexBuffer = vertices;
        instruction.vertexOffset = uint32_t(i * 32);
        instruction.vertexBytes = 32;
        instruction.indexBuffer = i == 0 ? indices : nullptr;
        instruction.indexBytes = 32;
        tasks.ScheduleGeometryJobs(device, &FillMappedMemory, &instruction, 1);
        EXPECT_EQ(BytesOf(vertices).data() + i * 32, jobs[i].data.vertices) << "the device wrote the mapped memory into the record";
        EXPECT_EQ(32u, jobs[i].data.vertexBytes);
        EXPECT_EQ(i == 0 ? 32u : 0u, jobs[i].data.indexBytes);
    }
    for (int i = 0; i < 2; ++i)
    {
        GeometryJobFence fence = fences[i];
        tasks.PutGeometryJobGroupHandle(device, fence);
        EXPECT_EQ(0x7FFFFFFFu, fence & 0x7FFFFFFFu) << "consumed";
        tasks.PutGeometryJobGroupHandle(device, fence);
    }
    EXPECT_EQ(2, device.unmaps[vertices]) << "once per job, a second put does nothing";
    EXPECT_EQ(1, device.unmaps[indices]);
    EXPECT_EQ(std::vector<uint8_t>(32, 0x10), std::vector<uint8_t>(BytesOf(vertices).begin(), BytesOf(vertices).begin() + 32));
    EXPECT_EQ(std::vector<uint8_t>(32, 0x11), std::vector<uint8_t>(BytesOf(vertices).begin() + 32, BytesOf(vertices).end()));
    EXPECT_EQ(std::vector<uint8_t>(32, 0xEF), BytesOf(indices));
}

TEST(GeometryJobs, LocalIdsOfTwoBatchesGetConsecutiveGlobalIdsUntilTheFrameEnds)
{
    JobQueueScope queue(2);
    GeometryJobTasks tasks;
    UnmapCountingRecorder device;
    GfxBuffer* buffer = MakeBuffer(device, 96);
    tasks.CreateFence(false);
    const GeometryJobFence local[3] = {tasks.CreateFence(true), tasks.CreateFence(true), tasks.CreateFence(true)};
    FillJob jobs[3];
    GeometryJobInstruction instructions[3];
    for (int i = 0; i < 3; ++i)
    {
        instructions[i].fence = local[i];
        instructions[i].data = &jobs[i].data;
        instructions[i].vertexBuffer = buffer;
        instructions[i].vertexOffset = uint32_t(i * 32);
        instructions[i].vertexBytes = 32;
    }
    tasks.ScheduleGeometryJobs(device, &FillMappedMemory, instructions, 2);
    tasks.ScheduleGeometryJobs(device, &FillMappedMemory, instructions + 2, 1);
    EXPECT_EQ((std::vector<GeometryJobFence>{1, 2, 3}), (std::vector<GeometryJobFence>{tasks.ToGlobalFence(local[0]), tasks.ToGlobalFence(local[1]), tasks.ToGlobalFence(local[2])}));
    EXPECT_EQ(4u, tasks.GetNextGlobalFence());

    tasks.EndGeometryJobFrame(device);
    EXPECT_EQ(0u, tasks.GetNextGlobalFence());
    EXPECT_EQ(3, device.unmaps[buffer]) << "the frame's end finishes every pending job";
    tasks.ResetLocalFences();
    EXPECT_EQ(kGeometryJobNoFence, tasks.ToGlobalFence(local[1])) << "last frame's local ids name nothing";
    EXPECT_EQ(0x80000000u, tasks.CreateFence(true));
}

TEST(GeometryJobs, FenceTableGrowsInStepsOf128)
{
    JobQueueScope queue(2);
    const struct
    {
        uint32_t fence;
        size_t tableSize;
    } cases[] = {{0, 128}, {127, 128}, {128, 256}, {130, 256}, {300, 384}};
    for (const auto& c : cases)
    {
        GeometryJobTasks tasks;
        UnmapCountingRecorder device;
        for (uint32_t i = 0; i <= c.fence; ++i)
            tasks.CreateFence(false);
        FillJob job;
        GeometryJobInstruction instruction;
        instruction.fence = c.fence;
        instruction.data = &job.data;
        tasks.ScheduleGeometryJobs(device, &FillMappedMemory, &instruction, 1);
        EXPECT_EQ(c.tableSize, tasks.GetFenceTableSize()) << "fence " << c.fence;
        tasks.EndGeometryJobFrame(device);
    }
}

TEST(GeometryJobs, AFenceNobodyCreatedSchedulesNothing)
{
    GeometryJobTasks tasks;
    UnmapCountingRecorder device;
    GfxBuffer* buffer = MakeBuffer(device, 16);
    FillJob job;
    job.value = 0x55;
    GeometryJobInstruction instruction;
    instruction.fence = 5000;
    instruction.data = &job.data;
    instruction.vertexBuffer = buffer;
    instruction.vertexBytes = 16;
    LogCollector log(LogCollector::kQuietConsole);
    tasks.ScheduleGeometryJobs(device, &FillMappedMemory, &instruction, 1);
    EXPECT_EQ((std::vector<std::string>{"Geometry job fence 5000 was never created this frame; its job is not scheduled"}), log.Messages());
    EXPECT_EQ(0u, tasks.GetFenceTableSize());
    EXPECT_EQ(0u, device.CountCalls("BeginBufferWrite"));
    EXPECT_EQ(std::vector<uint8_t>(16, 0), BytesOf(buffer));
}

TEST(GeometryJobs, EightWorkersFillBuffersWhileTheTableGrowsAndEveryBufferIsUnmappedOnce)
{
    JobQueueScope queue(8);
    GeometryJobTasks tasks;
    UnmapCountingRecorder device;
    device.SetRecording(false);
    constexpr uint32_t kJobs = 600;
    constexpr uint32_t kPerBatch = 20;
    std::vector<GfxBuffer*> buffers(kJobs);
    std::vector<FillJob> jobs(kJobs);
    std::vector<GeometryJobFence> fences(kJobs);
    for (uint32_t i = 0; i < kJobs; ++i)
    {
        buffers[i] = MakeBuffer(device, 256);
        jobs[i].value = uint8_t(i);
    }
    // Another thread consumes fences as they are scheduled, while the main thread keeps growing
    // the table.
    std::atomic<uint32_t> scheduled{0};
    std::thread consumer([&]() {
        for (uint32_t next = 0; next < kJobs / 2;)
        {
            if (next >= scheduled.load(std::memory_order_acquire))
            {
                std::this_thread::yield();
                continue;
            }
            GeometryJobFence fence = fences[next];
            tasks.PutGeometryJobGroupHandle(device, fence);
            next += 2;
        }
    });
    for (uint32_t first = 0; first < kJobs; first += kPerBatch)
    {
        GeometryJobInstruction instructions[kPerBatch];
        for (uint32_t i = 0; i < kPerBatch; ++i)
        {
            fences[first + i] = tasks.CreateFence(false);
            instructions[i].fence = fences[first + i];
            instructions[i].data = &jobs[first + i].data;
            instructions[i].vertexBuffer = buffers[first + i];
            instructions[i].vertexBytes = 256;
        }
        tasks.ScheduleGeometryJobs(device, &FillMappedMemory, instructions, kPerBatch);
        scheduled.store(first + kPerBatch, std::memory_order_release);
    }
    consumer.join();
    tasks.EndGeometryJobFrame(device);
    EXPECT_EQ(640u, tasks.GetFenceTableSize());
    for (uint32_t i = 0; i < kJobs; ++i)
    {
        ASSERT_EQ(1, device.unmaps[buffers[i]]) << "buffer " << i;
        ASSERT_EQ(std::vector<uint8_t>(256, uint8_t(i)), BytesOf(buffers[i])) << "buffer " << i;
    }
}

TEST(GeometryJobs, ComputeBufferJobUploadsItsOutputWhenItsFenceIsConsumed)
{
    JobQueueScope queue(2);
    GeometryJobTasks tasks;
    UnmapCountingRecorder device;
    GfxBufferDesc desc;
    desc.size = 16;
    desc.target = 0x10;
    desc.computeBufferID = device.AllocateComputeBufferID();
    GfxBuffer* compute = device.CreateBuffer(desc);
    static JobGroupHandle s_Prepared;
    s_Prepared = JobGroupHandle();
    GeometryJobComputeData data;
    GeometryJobComputeInstruction instruction;
    instruction.fence = tasks.CreateFence(true);
    instruction.data = &data;
    instruction.computeBuffer = compute;
    instruction.bytes = 16;
    tasks.ScheduleComputeBufferJobs(
        device, [](void* argument) { std::memset(static_cast<GeometryJobComputeData*>(argument)->output, 0x3C, 16); },
        [](const JobGroupHandle& fence) { s_Prepared = fence; }, &instruction, 1);
    EXPECT_TRUE(s_Prepared.IsValid()) << "the prepare step is told the job's fence";
    EXPECT_TRUE(device.uploaded.empty());
    GeometryJobFence fence = instruction.fence;
    tasks.PutGeometryJobGroupHandle(device, fence);
    EXPECT_EQ(std::vector<uint8_t>(16, 0x3C), device.uploaded);
    device.FreeComputeBufferID(desc.computeBufferID);
}

TEST(GeometryJobs, DynamicVBOJobEntriesStartAtTheirStrideAndTheCombineStepRunsLast)
{
    JobQueueScope queue(2);
    GeometryJobTasks tasks;
    UnmapCountingRecorder device;
    GfxBuffer* vertices = MakeBuffer(device, 256);
    GfxBuffer* indices = MakeBuffer(device, 64);
    DynamicVBOGeometryJobEntry entries[3];
    entries[0] = {nullptr, nullptr, 3, 3, 12, 2};
    entries[1] = {nullptr, nullptr, 2, 0, 8, 2};
    // Stride 0: nothing of its own, and no memory.
    entries[2] = {nullptr, nullptr, 4, 4, 0, 0};
    static std::atomic<int> s_Combined{0};
    s_Combined = 0;
    DynamicVBOGeometryJobHeader header;
    header.entries = entries;
    GeometryBufferReference vertexChunk;
    vertexChunk.buffer = vertices;
    vertexChunk.owned = true;
    GeometryBufferReference indexChunk;
    indexChunk.buffer = indices;
    indexChunk.owned = true;
    GeometryJobFence fence = tasks.CreateFence(true);
    tasks.ScheduleDynamicVBOGeometryJobs(
        device, fence,
        [](void* data, uint32_t index) {
            const DynamicVBOGeometryJobEntry& entry = static_cast<DynamicVBOGeometryJobHeader*>(data)->entries[index];
            if (entry.vertices != nullptr)
                std::memset(entry.vertices, int(0xA0 + index), size_t(entry.vertexCount) * entry.vertexStride);
        },
        [](void*) { ++s_Combined; }, nullptr, &header, 3, vertexChunk, indexChunk);
    const uint8_t* base = BytesOf(vertices).data();
    EXPECT_EQ(base, entries[0].vertices);
    EXPECT_EQ(base + 40, entries[1].vertices) << "36 rounded up to a multiple of 8";
    EXPECT_EQ(nullptr, entries[1].indices) << "no indices";
    EXPECT_EQ(nullptr, entries[2].vertices);
    EXPECT_EQ(BytesOf(indices).data(), entries[0].indices);
    tasks.PutGeometryJobGroupHandle(device, fence);
    EXPECT_EQ(1, s_Combined.load());
    EXPECT_EQ(1, device.unmaps[vertices]);
    EXPECT_EQ(1, device.unmaps[indices]);
    EXPECT_EQ(0xA1, BytesOf(vertices)[40]);
    EXPECT_EQ(0xA0, BytesOf(vertices)[35]);
    EXPECT_EQ(0, BytesOf(vertices)[36]) << "the gap before the rounded offset is not written";
}
