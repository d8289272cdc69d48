// Graphics device benchmarks, each against its anchor in the same run:
//   BM_Gfx_SetWorldMatrix_Virtual / BM_Gfx_SetWorldMatrix_InlineAnchor: the floor of a device call
//     (a threaded client adds its recording to it).
//   BM_ScheduleEndOfFrameCallback_8threads / BM_ConcurrentQueueEnqueue_8threads.
//   BM_SaveRestoreDeviceState / BM_MemcpyDeviceState.
//   BM_BuiltinFindVector / BM_UnorderedMapFindVector: a built-in name's lookup (binary search over
//     the 144 vector names, aliases and array names) against std::unordered_map<std::string, int>.
//   BM_IsFormatSupportedWithFallback / BM_FormatUsageBitTest: a fallback chain of 3 against a
//     direct bit test of the format's word.
//   BM_CreateFreeTextureID_2threads / BM_MutexDequeTextureID_2threads: the texture id pool against
//     std::mutex + std::deque with the same reuse rule.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <concurrentqueue/concurrentqueue.h>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/GfxDevice/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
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

// The 121 primary vector names, looked up in turn.
std::vector<std::string> VectorNames()
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < kBuiltinVectorCount; ++i)
        names.push_back(GetBuiltinVectorName(i));
    return names;
}

void BM_BuiltinFindVector(benchmark::State& state)
{
    const std::vector<std::string> names = VectorNames();
    BuiltinPropertyNameIndex::Create();
    size_t i = 0;
    int32_t index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(BuiltinPropertyNameIndex::FindVector(names[i].c_str(), &index));
        benchmark::DoNotOptimize(index);
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapFindVector(benchmark::State& state)
{
    const std::vector<std::string> names = VectorNames();
    std::unordered_map<std::string, int> map;
    for (size_t n = 0; n < names.size(); ++n)
        map.emplace(names[n], int(n));
    size_t i = 0;
    for (auto _ : state)
    {
        // Callers hold C strings, as FastPropertyName::Init does.
        auto found = map.find(std::string(names[i].c_str()));
        benchmark::DoNotOptimize(found);
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// 1 -> 2 -> 3: only the third format supports the usage.
GraphicsFormat ChainOfThree(GraphicsFormat format)
{
    return format < 3 ? format + 1 : format;
}

void BM_IsFormatSupportedWithFallback(benchmark::State& state)
{
    static GraphicsCaps caps;
    caps.formatUsages[1] = caps.formatUsages[2] = 0;
    caps.formatUsages[3] = 1u << kFormatUsageSample;
    GraphicsFormat format = 1;
    benchmark::DoNotOptimize(format);
    for (auto _ : state)
        benchmark::DoNotOptimize(caps.IsFormatSupportedWithFallback(format, kFormatUsageSample, &ChainOfThree));
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatUsageBitTest(benchmark::State& state)
{
    static GraphicsCaps caps;
    caps.formatUsages[3] = 1u << kFormatUsageSample;
    GraphicsFormat format = 3;
    int32_t usage = kFormatUsageSample;
    benchmark::DoNotOptimize(format);
    benchmark::DoNotOptimize(usage);
    for (auto _ : state)
        benchmark::DoNotOptimize((caps.formatUsages[format] & (1u << usage)) != 0);
    state.SetItemsProcessed(state.iterations());
}

void BM_CreateFreeTextureID_2threads(benchmark::State& state)
{
    for (auto _ : state)
    {
        const TextureID id = CreateTextureID();
        benchmark::DoNotOptimize(id);
        FreeTextureID(id);
    }
    state.SetItemsProcessed(state.iterations());
}

// The anchor: the same pool rule (ids wait first in, first out behind 1024 others) under a
// std::mutex with a std::deque.
struct MutexDequePool
{
    std::mutex mutex;
    std::deque<uint32_t> freed;
    uint32_t next = 0;
};
MutexDequePool s_AnchorPool;

void BM_MutexDequeTextureID_2threads(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint32_t id;
        {
            std::lock_guard<std::mutex> lock(s_AnchorPool.mutex);
            if (s_AnchorPool.freed.size() > kTextureIDReuseThreshold)
            {
                id = s_AnchorPool.freed.front();
                s_AnchorPool.freed.pop_front();
            }
            else
                id = s_AnchorPool.next++;
        }
        benchmark::DoNotOptimize(id);
        std::lock_guard<std::mutex> lock(s_AnchorPool.mutex);
        s_AnchorPool.freed.push_back(id);
    }
    state.SetItemsProcessed(state.iterations());
}
}

BENCHMARK(BM_Gfx_SetWorldMatrix_Virtual);
BENCHMARK(BM_Gfx_SetWorldMatrix_InlineAnchor);
// A fixed count per thread bounds the memory the queued callbacks hold until the drain.
BENCHMARK(BM_ScheduleEndOfFrameCallback_8threads)->Threads(8)->Iterations(200000)->UseRealTime()->Teardown(DrainEndOfFrameCallbacks);
BENCHMARK(BM_ConcurrentQueueEnqueue_8threads)->Threads(8)->Iterations(200000)->UseRealTime()->Teardown(DrainConcurrentQueue);
BENCHMARK(BM_SaveRestoreDeviceState);
BENCHMARK(BM_MemcpyDeviceState);
BENCHMARK(BM_BuiltinFindVector);
BENCHMARK(BM_UnorderedMapFindVector);
BENCHMARK(BM_IsFormatSupportedWithFallback);
BENCHMARK(BM_FormatUsageBitTest);
BENCHMARK(BM_CreateFreeTextureID_2threads)->Threads(2)->UseRealTime();
BENCHMARK(BM_MutexDequeTextureID_2threads)->Threads(2)->UseRealTime();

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
            reporter.PrintRatio("BM_BuiltinFindVector", "BM_UnorderedMapFindVector");
            reporter.PrintRatio("BM_IsFormatSupportedWithFallback", "BM_FormatUsageBitTest");
            reporter.PrintRatio("BM_CreateFreeTextureID_2threads/real_time/threads:2", "BM_MutexDequeTextureID_2threads/real_time/threads:2");
        });
        s_Device = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
