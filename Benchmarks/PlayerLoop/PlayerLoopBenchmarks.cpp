// The frame and the synchronous load against their plain forms, in one run:
// - BM_PlayerLoop_EmptyFrame: one frame of the default loop with all 112 slots empty (the
//   fixed phase does not run without a time manager), against a flat loop over the 112 slots;
//   its heap allocations are counted (heap_allocs, expected 0);
// - BM_PlayerLoop_NativeSystems: the same with a native callback in every slot, against a
//   direct call of the 112 functions;
// - BM_EmptyPlayerFrame: one frame of the default loop with the player core's callbacks only
//   (time, input, delayed calls, behaviours over empty managers, rendering and present on the
//   recorder device with recording off), against the 20 us frame budget and against the empty
//   loop; its heap allocations are counted (heap_allocs: only the end-of-frame callback buffers
//   may allocate);
// - BM_CompleteAllNow_SceneOf10k: PreloadManager::CompleteAllNow of a load of 10^4 objects
//   (made on the loading thread, integrated on the main thread in 16 ms slices), against the
//   same load integrated step after step without the completion loop's sleeps.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/AllocationCounter.h"
#include "Benchmarks/Common/FrameManagers.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <cstdio>
#include <vector>
#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Profiler/TimeBase.h"
#include "Runtime/Utilities/SystemInfo.h"

using Kestu::Bench::g_Allocations;
using Kestu::Bench::g_AllocationsCounted;
using Kestu::Bench::g_CountAllocations;

namespace
{
constexpr int32_t kObjectCount = 10000;

uint64_t s_Calls = 0;
void CountCall() { ++s_Calls; }

// Frames of the current loop with the heap allocations counted (heap_allocs).
void RunFramesCountingAllocations(benchmark::State& state)
{
    g_Allocations = 0;
    g_CountAllocations = true;
    for (auto _ : state)
        PlayerLoop();
    g_CountAllocations = false;
    state.counters["heap_allocs"] = static_cast<double>(g_Allocations.load());
}

void BM_PlayerLoop_EmptyFrame(benchmark::State& state)
{
    std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
    PlayerLoop(); // builds the default loop
    RunFramesCountingAllocations(state);
}
BENCHMARK(BM_PlayerLoop_EmptyFrame);

void BM_FlatLoop_EmptySlots(benchmark::State& state)
{
    std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
    PlayerLoopCallback* volatile slots = g_PlayerLoopCallbacks;
    for (auto _ : state)
    {
        for (int32_t system = 0; system < kPlayerLoopSystemCount; ++system)
            if (PlayerLoopCallback callback = slots[system])
                callback();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlatLoop_EmptySlots);

void BM_PlayerLoop_NativeSystems(benchmark::State& state)
{
    std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), &CountCall);
    PlayerLoop();
    for (auto _ : state)
        PlayerLoop();
    benchmark::DoNotOptimize(s_Calls);
    std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
}
BENCHMARK(BM_PlayerLoop_NativeSystems);

void BM_DirectCalls_NativeSystems(benchmark::State& state)
{
    // The systems that run without a time manager, called straight from an array.
    std::vector<PlayerLoopCallback> functions;
    for (int32_t system = 0; system < kPlayerLoopSystemCount; ++system)
        if (GetPlayerLoopSystemPhase(system) != kPlayerLoopPhase_FixedUpdate)
            functions.push_back(&CountCall);
    PlayerLoopCallback* volatile calls = functions.data();
    const size_t count = functions.size();
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
            calls[i]();
    benchmark::DoNotOptimize(s_Calls);
}
BENCHMARK(BM_DirectCalls_NativeSystems);

// The budget of an empty frame, the anchor of BM_EmptyPlayerFrame.
constexpr double kEmptyFrameBudgetNs = 20000.0;

void BM_EmptyPlayerFrame(benchmark::State& state)
{
    std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
    RegisterPlayerCoreCallbacks();
    PlayerLoop();
    PlayerLoop();
    RunFramesCountingAllocations(state);
    std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
}
BENCHMARK(BM_EmptyPlayerFrame);

// A synchronous load of a scene's objects: records made on the loading thread, each integrated
// on the main thread (a little work per object), the activation one call after the last slice.
class SceneLoadOperation : public PreloadManagerOperation
{
public:
    SceneLoadOperation() : PreloadManagerOperation(MemLabelIdentifier::Manager) {}

    void Perform() override
    {
        m_Objects.resize(kObjectCount);
        for (int32_t i = 0; i < kObjectCount; ++i)
            m_Objects[i] = uint64_t(i) * 2654435761u;
        SetProgress(0.9f);
    }
    bool IntegrateTimeSliced(int32_t budgetMs) override
    {
        const uint64_t start = systeminfo::GetMonotonicTicks();
        while (m_Integrated < m_Objects.size())
        {
            uint64_t value = m_Objects[m_Integrated++];
            for (int round = 0; round < 200; ++round)
                value = value * 6364136223846793005ull + 1442695040888963407ull;
            m_Sum += value;
            if ((m_Integrated & 63) == 0 && TicksToNanoseconds(systeminfo::GetMonotonicTicks() - start) / 1000000 >= uint64_t(budgetMs))
                return false;
        }
        if (m_Integrated < m_Objects.size() || GetState() != kPerformed)
            return false;
        // The first call that finds everything integrated waits one more call.
        return m_WaitedOnce ? true : (m_WaitedOnce = true, false);
    }
    void IntegrateMainThread() override { SetProgress(1.0f); }
    uint64_t GetSum() const { return m_Sum; }

private:
    std::vector<uint64_t> m_Objects;
    size_t m_Integrated = 0;
    uint64_t m_Sum = 0;
    bool m_WaitedOnce = false;
};

void BM_CompleteAllNow_SceneOf10k(benchmark::State& state)
{
    PreloadManager& manager = GetPreloadManager();
    for (auto _ : state)
    {
        SceneLoadOperation* operation = KESTU_NEW(SceneLoadOperation, MemLabelIdentifier::Manager);
        manager.AddToQueue(operation);
        manager.CompleteAllNow();
        benchmark::DoNotOptimize(operation->GetSum());
        operation->Release();
    }
}
BENCHMARK(BM_CompleteAllNow_SceneOf10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_IntegrateWithoutSleeps_SceneOf10k(benchmark::State& state)
{
    PreloadManager& manager = GetPreloadManager();
    for (auto _ : state)
    {
        SceneLoadOperation* operation = KESTU_NEW(SceneLoadOperation, MemLabelIdentifier::Manager);
        manager.AddToQueue(operation);
        while (manager.HasPendingOperations())
            manager.IntegrateNextOperation(PreloadManager::kCompletingNow, 16);
        benchmark::DoNotOptimize(operation->GetSum());
        operation->Release();
    }
}
BENCHMARK(BM_IntegrateWithoutSleeps_SceneOf10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        // The managers the player core's systems update, empty, and the recorder device, which
        // only answers (it records nothing).
        Kestu::Bench::FrameManagers managers;
        GfxDeviceRecorderScope recorder;
        InitializeGfxDevice();
        GfxDeviceRecorderScope::Device()->SetRecording(false);
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintLabelledRatio("BM_EmptyPlayerFrame / 20 us frame budget", reporter.Time("BM_EmptyPlayerFrame"), kEmptyFrameBudgetNs);
            reporter.PrintRatio("BM_EmptyPlayerFrame", "BM_PlayerLoop_EmptyFrame");
            reporter.PrintRatio("BM_PlayerLoop_EmptyFrame", "BM_FlatLoop_EmptySlots");
            reporter.PrintRatio("BM_PlayerLoop_NativeSystems", "BM_DirectCalls_NativeSystems");
            reporter.PrintRatio("BM_CompleteAllNow_SceneOf10k/iterations:20", "BM_IntegrateWithoutSleeps_SceneOf10k/iterations:20");
            if (g_AllocationsCounted)
                printf("heap allocations of the empty frames are reported as heap_allocs above\n");
        });
        DestroyPreloadManager();
        DestroyGfxDevice();
    }
    return Kestu::Bench::FinishBenchmarks();
}
