// What every particle benchmark file shares: the optimisation level of the anchors' loops, the
// particles' seeds and ages, one instance of each file's data, the timing loop of a kernel and the
// layout-read pair (read back in 4 KiB blocks against a memcpy of the same bytes).
// Include it first, so that the pragma reaches the engine's inline code the files call.
#pragma once

#include <benchmark/benchmark.h>

// The anchors' loops are compiled in the benchmark files: optimise them as the engine's kernels are.
#pragma GCC optimize("O2")

#include "Benchmarks/Common/RatioReporter.h"
#include <cstdint>
#include <cstring>
#include <vector>
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Containers/DynamicArray.h"

namespace Kestu::Bench
{
// Seeds spread over the whole 32-bit range, the same in every file.
inline uint32_t ParticleSeed(size_t i)
{
    return uint32_t(i * 2654435761u);
}

// Ages from 0 to 99.9 percent of the life, repeating every 1,000 particles.
inline float ParticleAgePercent(size_t i)
{
    return float(i % 1000) * 0.1f;
}

// One instance of a file's data, built by its Prepare function before anything is timed.
template<class Data>
Data& SharedData()
{
    static Data data;
    return data;
}

// Times one pass of `pass` over `items` items per iteration.
template<class Pass>
void TimePasses(benchmark::State& state, size_t items, Pass&& pass)
{
    for (auto _ : state)
    {
        pass();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(items));
}

// Bytes written once and read back in blocks, as files are.
struct StoredLayout
{
    static constexpr size_t kBlockSize = 4096;

    void Keep(const dynamic_array<uint8_t>& written)
    {
        bytes.assign(written.begin(), written.end());
        blocks.clear();
        for (size_t at = 0; at < bytes.size(); at += kBlockSize)
            blocks.push_back(bytes.data() + at);
    }

    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
};

// Times `read(reader)` over the stored bytes.
template<class Read>
void TimeLayoutRead(benchmark::State& state, StoredLayout& stored, Read&& read)
{
    MemoryCacherReadBlocks cacher(stored.blocks.data(), stored.bytes.size(), StoredLayout::kBlockSize);
    for (auto _ : state)
    {
        LayoutBinaryReader reader(kNoTransferFlags);
        reader.BeginReading(cacher, 0, stored.bytes.size());
        read(reader);
        benchmark::DoNotOptimize(reader.EndReading());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}

// The anchor of a layout read: copying the same bytes.
inline void TimeMemcpy(benchmark::State& state, const StoredLayout& stored)
{
    std::vector<uint8_t> copy(stored.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), stored.bytes.data(), stored.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}
} // namespace Kestu::Bench
