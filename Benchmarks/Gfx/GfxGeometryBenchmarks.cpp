// Geometry jobs, dynamic batching and the immediate mode on the recorder device (recording off,
// real buffer memory), each against its anchor in the same run:
//   BM_DynamicBatch_1000Meshes_24v: 1000 meshes of 24 vertices (position and normal) transformed
//     by the geometry jobs into the shared buffers and drawn in one call, against
//     BM_TransformVertexRun_1000Meshes_24v (the vertex transform over the same vertices, one
//     thread) and BM_DrawSingly_1000Meshes_24v (one world matrix and one draw per mesh); the
//     draws per iteration are reported as the "draws" counter.
//   BM_ImmediateMode_100kVertices: 100000 immediate-mode vertices of 88 bytes (8.8 MB) written
//     and drawn through the dynamic VBO, against BM_Memcpy_8800KB.
//   BM_ScheduleGeometryJobs_256: 256 jobs that map a buffer each, scheduled through the fence
//     registry and finished at the frame's end, against BM_JobBatchScheduler_256EmptyJobs.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Geometry/TransformVertexRun.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobSystem.h"

void SetUpGfxGeometryBenchmarks();
void TearDownGfxGeometryBenchmarks();
void PrintGfxGeometryRatios(Kestu::Bench::RatioReporter& reporter);

namespace
{
// The recorder with a bound pass, counting its draws.
class GeometryBenchDevice : public GfxDeviceRecorder
{
public:
    GeometryBenchDevice()
    {
        SetRecording(false);
        shaderActive = true;
    }
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration) override
    {
        ++draws;
        GfxDeviceRecorder::DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
    }
    uint64_t draws = 0;
};

GeometryBenchDevice* s_GeometryDevice = nullptr;
bool s_OwnJobQueue = false;
constexpr uint32_t kMeshes = 1000;
constexpr uint32_t kMeshVertices = 24;
constexpr uint32_t kVertexStride = 24;

// One mesh of 24 vertices (position and normal) and 36 indices, shared by every batched mesh.
SharedMeshDataBase& BenchMesh()
{
    static SharedMeshDataBase* mesh = [] {
        SharedMeshDataBase* made = KESTU_NEW(SharedMeshDataBase, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
        for (uint32_t v = 0; v < kMeshVertices; ++v)
        {
            const float vertex[6] = {float(v), float(v % 4), 1.0f, 0.0f, 0.0f, 1.0f};
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(vertex);
            for (size_t b = 0; b < sizeof(vertex); ++b)
                made->vertexData.push_back(bytes[b]);
        }
        for (uint32_t i = 0; i < 36; ++i)
        {
            const uint16_t index = uint16_t(i % kMeshVertices);
            made->indexData.push_back(uint8_t(index & 0xFF));
            made->indexData.push_back(uint8_t(index >> 8));
        }
        SharedMeshDataBase::SubMesh subMesh;
        subMesh.indexCount = 36;
        subMesh.vertexCount = kMeshVertices;
        made->subMeshes.push_back(subMesh);
        return made;
    }();
    return *mesh;
}

std::vector<DynamicBatchSource>& BenchSources()
{
    static std::vector<DynamicBatchSource> sources = [] {
        std::vector<DynamicBatchSource> made(kMeshes);
        for (uint32_t i = 0; i < kMeshes; ++i)
        {
            made[i].mesh = &BenchMesh();
            made[i].worldMatrix = Matrix4x4f::identity;
            made[i].worldMatrix.Get(0, 3) = float(i);
            made[i].streamInfo = MakeDynamicBatchStreamInfo(0, 0, 0, kVertexStride);
            made[i].transformFlags = kDynamicBatchNormals;
        }
        return made;
    }();
    return sources;
}

void BM_DynamicBatch_1000Meshes_24v(benchmark::State& state)
{
    GeometryBenchDevice& device = *s_GeometryDevice;
    std::vector<DynamicBatchSource>& sources = BenchSources();
    const uint32_t workers = GetJobQueueWorkerCount();
    const uint64_t before = device.draws;
    for (auto _ : state)
    {
        DrawDynamicBatch(device, sources.data(), kMeshes, 3, kVertexStride, nullptr, kPrimitiveTriangles, workers);
        EndOfFrameGfxDeviceCleanup(device);
    }
    state.counters["draws"] = benchmark::Counter(double(device.draws - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kMeshes * kMeshVertices);
}

void BM_TransformVertexRun_1000Meshes_24v(benchmark::State& state)
{
    std::vector<DynamicBatchSource>& sources = BenchSources();
    std::vector<uint8_t> output(size_t(kMeshes) * kMeshVertices * kVertexStride);
    const uint8_t* vertices = BenchMesh().vertexData.data();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kMeshes; ++i)
            TransformVertexRun(output.data() + size_t(i) * kMeshVertices * kVertexStride, sources[i].worldMatrix, kMeshVertices, vertices, kVertexStride, nullptr, 0, 0, kVertexSourceNormal);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kMeshVertices);
}

void BM_DrawSingly_1000Meshes_24v(benchmark::State& state)
{
    GeometryBenchDevice& device = *s_GeometryDevice;
    std::vector<DynamicBatchSource>& sources = BenchSources();
    const uint64_t before = device.draws;
    VertexStreamSource stream;
    DrawBuffersRange range;
    range.indexCount = 36;
    range.vertexCount = kMeshVertices;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kMeshes; ++i)
        {
            device.SetWorldMatrixAndType(sources[i].worldMatrix, 0);
            device.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, nullptr);
        }
        benchmark::ClobberMemory();
    }
    state.counters["draws"] = benchmark::Counter(double(device.draws - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kMeshes * kMeshVertices);
}

constexpr uint32_t kImmediateVertices = 100000;

void BM_ImmediateMode_100kVertices(benchmark::State& state)
{
    GfxDevice& device = *s_GeometryDevice;
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveTriangles, 0);
        for (uint32_t i = 0; i < kImmediateVertices; ++i)
            device.ImmediateVertex(float(i), 1.0f, 2.0f);
        device.ImmediateEnd();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kImmediateVertices * 88);
}

void BM_Memcpy_8800KB(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kImmediateVertices) * 88, 0x3C);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

constexpr uint32_t kGeometryJobs = 256;

void EmptyGeometryJob(void*)
{
}

void BM_ScheduleGeometryJobs_256(benchmark::State& state)
{
    GfxDevice& device = *s_GeometryDevice;
    std::vector<GfxBuffer*> buffers(kGeometryJobs);
    for (GfxBuffer*& buffer : buffers)
    {
        GfxBufferDesc desc;
        desc.size = 256;
        desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
        buffer = device.CreateBuffer(desc);
    }
    std::vector<GeometryJobData> data(kGeometryJobs);
    std::vector<GeometryJobInstruction> jobs(kGeometryJobs);
    GeometryJobTasks& tasks = GetGeometryJobTasks();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kGeometryJobs; ++i)
        {
            jobs[i].fence = tasks.CreateFence(true);
            jobs[i].data = &data[i];
            jobs[i].vertexBuffer = buffers[i];
            jobs[i].vertexBytes = 256;
        }
        device.ScheduleGeometryJobs(&EmptyGeometryJob, jobs.data(), kGeometryJobs);
        device.EndGeometryJobFrame();
        tasks.ResetLocalFences();
    }
    for (GfxBuffer* buffer : buffers)
        device.DeleteBuffer(buffer);
    state.SetItemsProcessed(state.iterations() * kGeometryJobs);
}

void BM_JobBatchScheduler_256EmptyJobs(benchmark::State& state)
{
    std::vector<JobGroupHandle> handles(kGeometryJobs);
    for (auto _ : state)
    {
        {
            JobBatchScheduler scheduler(0, 64);
            for (JobGroupHandle& handle : handles)
                scheduler.ScheduleJob(handle, &EmptyGeometryJob, nullptr, JobGroupHandle());
        }
        for (JobGroupHandle& handle : handles)
            SyncJobGroupHandle(handle);
    }
    state.SetItemsProcessed(state.iterations() * kGeometryJobs);
}
}

BENCHMARK(BM_DynamicBatch_1000Meshes_24v)->UseRealTime();
BENCHMARK(BM_TransformVertexRun_1000Meshes_24v);
BENCHMARK(BM_DrawSingly_1000Meshes_24v);
BENCHMARK(BM_ImmediateMode_100kVertices);
BENCHMARK(BM_Memcpy_8800KB);
BENCHMARK(BM_ScheduleGeometryJobs_256)->UseRealTime();
BENCHMARK(BM_JobBatchScheduler_256EmptyJobs)->UseRealTime();

void SetUpGfxGeometryBenchmarks()
{
    s_OwnJobQueue = !IsJobQueueCreated();
    if (s_OwnJobQueue)
        CreateJobQueue("Job", "Worker", -1);
    s_GeometryDevice = KESTU_NEW(GeometryBenchDevice, MemLabelIdentifier::GfxDevice);
}

void TearDownGfxGeometryBenchmarks()
{
    EndOfFrameGfxDeviceCleanup(*s_GeometryDevice);
    ReleaseSharedGeometryBuffers(*s_GeometryDevice);
    KESTU_DELETE(s_GeometryDevice, MemLabelIdentifier::GfxDevice);
    s_GeometryDevice = nullptr;
    BenchMesh().Release();
    if (s_OwnJobQueue)
        DestroyJobQueue();
}

void PrintGfxGeometryRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_DynamicBatch_1000Meshes_24v/real_time", "BM_TransformVertexRun_1000Meshes_24v");
    reporter.PrintRatio("BM_DynamicBatch_1000Meshes_24v/real_time", "BM_DrawSingly_1000Meshes_24v");
    reporter.PrintRatio("BM_ImmediateMode_100kVertices", "BM_Memcpy_8800KB");
    reporter.PrintRatio("BM_ScheduleGeometryJobs_256/real_time", "BM_JobBatchScheduler_256EmptyJobs/real_time");
}
