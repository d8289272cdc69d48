#pragma once
// A C# loop int32 M(int32 count) run once per benchmark iteration through its unmanaged thunk;
// items are the loop's count. With countAllocations, the managed objects allocated per item.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"

namespace Kestu::Bench
{
inline void RunManagedLoop(benchmark::State& state, ManagedInt32Thunk loop, int32_t count, bool countAllocations = false)
{
    if (loop == nullptr)
    {
        state.SkipWithError("no such managed loop");
        return;
    }
    void* exception = nullptr;
    const int64_t allocationsBefore = ManagedAllocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(loop(count, &exception));
    if (exception != nullptr)
        state.SkipWithError("the managed loop raised");
    state.SetItemsProcessed(state.iterations() * count);
    if (countAllocations)
        state.counters["allocs/call"] = double(ManagedAllocationCount() - allocationsBefore) / double(state.iterations() * count);
}

// Runs a loops class's int32 Prepare(int32 argument) once; false when it is missing, fails or
// raises.
inline bool PrepareManagedLoops(ManagedInt32Thunk prepare, int32_t argument = 0)
{
    void* exception = nullptr;
    return prepare != nullptr && prepare(argument, &exception) == 0 && exception == nullptr;
}
}
