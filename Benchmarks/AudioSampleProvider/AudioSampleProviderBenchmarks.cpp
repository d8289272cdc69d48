// Sample providers, each against an anchor in the same run:
// - BM_ProviderQueueConsume: 1024 stereo frames queued and consumed at speed 1 (blocks stay
//   queued ahead, so no fades), against BM_LockFreeRingMemcpy, the same bytes through a
//   LockFreeRingBuffer record reserved, committed and read back.
// - BM_ProviderSpeed/1.25: a 1024-frame read at speed 1.25 (history and crossfaded splice),
//   against BM_ProviderSpeed/1, the plain read.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Threads/LockFreeRingBuffer.h"

namespace
{
constexpr uint32_t kFrames = 1024;
constexpr uint16_t kChannels = 2;

std::vector<float> Signal(size_t frames)
{
    std::vector<float> samples(frames * kChannels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::sin(double(i) * 0.01));
    return samples;
}

// A provider of its own, primed with a block so reads never run dry.
struct BenchProvider
{
    BenchProvider()
    {
        AudioSampleProvider::Lookup(AudioSampleProvider::Create(kChannels, 48000), provider);
        const std::vector<float> prime = Signal(4 * kFrames);
        provider->QueueSampleFrames(prime.data(), 4 * kFrames);
    }
    ~BenchProvider() { AudioSampleProvider::Destroy(provider->GetId()); }
    AudioSampleProvider::Reference provider;
};


void BM_LockFreeRingMemcpy(benchmark::State& state)
{
    LockFreeRingBuffer ring(256 * 1024);
    const std::vector<float> block = Signal(kFrames);
    std::vector<float> output(kFrames * kChannels);
    const uint32_t bytes = uint32_t(block.size() * sizeof(float));
    for (auto _ : state)
    {
        LockFreeRingBuffer::Record* record = ring.Reserve(bytes);
        ring.Commit(record, block.data(), 0, bytes);
        const uint32_t read = ring.GetReadOffset();
        ring.Read(read + uint32_t(sizeof(LockFreeRingBuffer::Record)), output.data(), bytes);
        ring.SetReadOffset(read + LockFreeRingBuffer::RecordSize(bytes));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_LockFreeRingMemcpy);

void ProviderAtSpeed(benchmark::State& state, float speed)
{
    BenchProvider bench;
    bench.provider->SetSpeed(speed);
    const uint32_t consumed = uint32_t(std::floor(speed * float(kFrames)));
    const std::vector<float> block = Signal(consumed);
    std::vector<float> output(kFrames * kChannels);
    for (auto _ : state)
    {
        bench.provider->QueueSampleFrames(block.data(), consumed);
        benchmark::DoNotOptimize(bench.provider->ConsumeSampleFrames(output.data(), uint32_t(output.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size() * sizeof(float)));
}
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    // At speed 1 a read is the plain queue-and-consume path.
    benchmark::RegisterBenchmark("BM_ProviderQueueConsume", [](benchmark::State& state) { ProviderAtSpeed(state, 1.0f); });
    benchmark::RegisterBenchmark("BM_ProviderSpeed/1.25", [](benchmark::State& state) { ProviderAtSpeed(state, 1.25f); });
    benchmark::RegisterBenchmark("BM_ProviderSpeed/1", [](benchmark::State& state) { ProviderAtSpeed(state, 1.0f); });
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_ProviderQueueConsume", "BM_LockFreeRingMemcpy");
        reporter.PrintRatio("BM_ProviderSpeed/1.25", "BM_ProviderSpeed/1");
    });
    return Kestu::Bench::FinishBenchmarks();
}
