// Graphics device benchmarks, each against its anchor in the same run:
//   BM_Gfx_SetWorldMatrix_Virtual / BM_Gfx_SetWorldMatrix_InlineAnchor: the floor of a device call
//     (a threaded client adds its recording to it).
//   BM_ScheduleEndOfFrameCallback_8threads / BM_ConcurrentQueueEnqueue_8threads.
//   BM_SaveRestoreDeviceState / BM_MemcpyDeviceState.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <concurrentqueue/concurrentqueue.h>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

namespace
{
GfxDeviceRecorder* s_Device = nullptr;

// What GfxDevice::SetWorldMatrix does, written inline and called without a virtual call.
struct InlineWorldMatrix
{
    Matrix4x4f world;
    bool worldViewDirty = false;
    void SetWorldMatrix(const Matrix4x4f& matrix)
    {
        worldViewDirty = true;
        world = matrix;
    }
};

Matrix4x4f Translation(float x)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 3) = x;
    return matrix;
}

void BM_Gfx_SetWorldMatrix_Virtual(benchmark::State& state)
{
    GfxDevice* device = s_Device;
    benchmark::DoNotOptimize(device);
    Matrix4x4f matrices[2] = {Translation(1.0f), Translation(2.0f)};
    uint32_t i = 0;
    for (auto _ : state)
    {
        device->SetWorldMatrix(matrices[++i & 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Gfx_SetWorldMatrix_InlineAnchor(benchmark::State& state)
{
    static InlineWorldMatrix target;
    InlineWorldMatrix* device = &target;
    benchmark::DoNotOptimize(device);
    Matrix4x4f matrices[2] = {Translation(1.0f), Translation(2.0f)};
    uint32_t i = 0;
    for (auto _ : state)
    {
        device->SetWorldMatrix(matrices[++i & 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// A callback that only counts; it is never freed.
class CountingCallback : public EndOfFrameCallback
{
public:
    void RunAndDispose() override { ++runs; }
    uint64_t runs = 0;
};
CountingCallback s_Callback;

void DrainEndOfFrameCallbacks(const benchmark::State&)
{
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
}

void BM_ScheduleEndOfFrameCallback_8threads(benchmark::State& state)
{
    for (auto _ : state)
        ScheduleEndOfFrameCallback(&s_Callback, false);
    state.SetItemsProcessed(state.iterations());
}

moodycamel::ConcurrentQueue<EndOfFrameCallback*> s_Queue;

void DrainConcurrentQueue(const benchmark::State&)
{
    EndOfFrameCallback* callback = nullptr;
    while (s_Queue.try_dequeue(callback))
    {
    }
}

void BM_ConcurrentQueueEnqueue_8threads(benchmark::State& state)
{
    for (auto _ : state)
        s_Queue.enqueue(&s_Callback);
    state.SetItemsProcessed(state.iterations());
}

void BM_SaveRestoreDeviceState(benchmark::State& state)
{
    GfxDevice* device = s_Device;
    static GfxDeviceState snapshot;
    for (auto _ : state)
    {
        device->SaveDeviceState(snapshot);
        device->RestoreDeviceState(snapshot);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(2 * sizeof(GfxDeviceState)));
}

void BM_MemcpyDeviceState(benchmark::State& state)
{
    static GfxDeviceState live;
    static GfxDeviceState snapshot;
    GfxDeviceState* source = &live;
    benchmark::DoNotOptimize(source);
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(&snapshot), source, sizeof(GfxDeviceState));
        std::memcpy(static_cast<void*>(source), &snapshot, sizeof(GfxDeviceState));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(2 * sizeof(GfxDeviceState)));
}
}

BENCHMARK(BM_Gfx_SetWorldMatrix_Virtual);
BENCHMARK(BM_Gfx_SetWorldMatrix_InlineAnchor);
// A fixed count per thread bounds the memory the queued callbacks hold until the drain.
BENCHMARK(BM_ScheduleEndOfFrameCallback_8threads)->Threads(8)->Iterations(200000)->UseRealTime()->Teardown(DrainEndOfFrameCallbacks);
BENCHMARK(BM_ConcurrentQueueEnqueue_8threads)->Threads(8)->Iterations(200000)->UseRealTime()->Teardown(DrainConcurrentQueue);
BENCHMARK(BM_SaveRestoreDeviceState);
BENCHMARK(BM_MemcpyDeviceState);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        GfxDeviceRecorder device;
        device.SetRecording(false);
        s_Device = &device;
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_Gfx_SetWorldMatrix_Virtual", "BM_Gfx_SetWorldMatrix_InlineAnchor");
            reporter.PrintRatio("BM_ScheduleEndOfFrameCallback_8threads/iterations:200000/real_time/threads:8",
                                "BM_ConcurrentQueueEnqueue_8threads/iterations:200000/real_time/threads:8");
            reporter.PrintRatio("BM_SaveRestoreDeviceState", "BM_MemcpyDeviceState");
        });
        s_Device = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
