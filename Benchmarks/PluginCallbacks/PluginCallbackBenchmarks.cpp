// Marker events delivered to a native plugin's callback: the record the plugin registered
// through the published profiler-callbacks table, reached through the marker's callback chain as
// the profiler walks it on every begin and end, on one and on four threads. Anchor: the same
// callback through a plain function pointer per event.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdint>
#include <cstdio>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerNameRegistry.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Scripting/PluginProfilerCallbacks.h"

namespace
{
thread_local int64_t t_EventCount = 0;

void CountMarkerEvent(const ProfilerMarker*, int32_t eventType, void*)
{
    t_EventCount += eventType + 1;
}

ProfilerMarker s_DispatchMarker = {};

// The profiler's delivery of one event: every record of the marker's chain.
inline void DeliverMarkerEvent(ProfilerMarker& marker, int32_t eventType)
{
    for (ProfilerEventCallbackNode* node = *GetProfilerMarkerEventChain(&marker); node != nullptr; node = node->next)
        node->callback(&marker, eventType, node->userData);
}

void BM_MarkerCallbackDispatch(benchmark::State& state)
{
    for (auto _ : state)
    {
        DeliverMarkerEvent(s_DispatchMarker, 0);
        DeliverMarkerEvent(s_DispatchMarker, 1);
    }
    benchmark::DoNotOptimize(t_EventCount);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MarkerCallbackDispatch)->Threads(1)->Threads(4);

void BM_Anchor_FunctionPointerCall(benchmark::State& state)
{
    PluginProfilerMarkerEventCallback callback = &CountMarkerEvent;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(callback);
        callback(&s_DispatchMarker, 0, nullptr);
        benchmark::DoNotOptimize(callback);
        callback(&s_DispatchMarker, 1, nullptr);
    }
    benchmark::DoNotOptimize(t_EventCount);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_Anchor_FunctionPointerCall)->Threads(1)->Threads(4);
}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    // A running profiler for the plugin's registration.
    ProfilerNameRegistry names;
    ProfilerThreadRegistry threads;
    SetProfilerNameRegistry(&names);
    SetProfilerThreadRegistry(&threads);
    const PluginProfilerCallbacksInterface* table = static_cast<const PluginProfilerCallbacksInterface*>(
        GetPluginInterfaceRegistry().GetInterfaceSplit(kPluginProfilerCallbacksGUIDHigh, kPluginProfilerCallbacksGUIDLow));
    if (table == nullptr || table->RegisterMarkerEventCallback(&s_DispatchMarker, &CountMarkerEvent, nullptr) != 0)
    {
        fprintf(stderr, "the profiler-callbacks interface refused the marker event callback\n");
        return 1;
    }
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        printf("targets (engine / anchor, medians):\n");
        reporter.PrintRatios("BM_MarkerCallbackDispatch", "BM_Anchor_FunctionPointerCall");
    });
    table->UnregisterMarkerEventCallback(&s_DispatchMarker, &CountMarkerEvent, nullptr);
    names.InvokeFrameCallbacks();
    SetProfilerThreadRegistry(nullptr);
    SetProfilerNameRegistry(nullptr);
    return Kestu::Bench::FinishBenchmarks();
}
