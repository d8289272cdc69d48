// CRC-32, the content hashes and the half-float conversion against library anchors:
//   CRC32Update (byte at a time)      vs zlib crc32
//   SpookyHash128, CityHash64, XXH32  vs XXH64 and XXH3
//   FloatToHalf over 10^6 floats      vs F16C _mm256_cvtps_ph
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <immintrin.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <xxhash.h>
#include <zlib.h>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/FloatToHalf.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
std::vector<uint8_t> MakeBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 131 + 7) & 0xFF);
    return bytes;
}

void BM_CRC32_Engine(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32End(CRC32Update(CRC32Begin(), bytes.data(), bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_CRC32_Zlib(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, bytes.data(), uInt(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Hash_Spooky128(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeBytes(size_t(state.range(0)));
    for (auto _ : state)
    {
        uint64_t a = 0, b = 0;
        SpookyHash128(bytes.data(), bytes.size(), &a, &b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Hash_City64(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CityHash64(bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Hash_XXH32(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH32(bytes.data(), bytes.size(), 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Hash_XXH64(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH64(bytes.data(), bytes.size(), 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Hash_XXH3(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeBytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH3_64bits(bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

const size_t kHalfCount = 1000000;

std::vector<float> MakeFloats()
{
    std::vector<float> values(kHalfCount);
    for (size_t i = 0; i < kHalfCount; ++i)
        values[i] = std::ldexp(float(i % 1000) - 500.0f, int(i % 40) - 20);
    return values;
}

void BM_Half_Table(benchmark::State& state)
{
    const std::vector<float> values = MakeFloats();
    std::vector<uint16_t> halves(kHalfCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kHalfCount; ++i)
            halves[i] = FloatToHalf(values[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kHalfCount));
}

__attribute__((target("avx,f16c"))) void ConvertF16C(const float* in, uint16_t* out, size_t count)
{
    for (size_t i = 0; i + 8 <= count; i += 8)
    {
        const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), h);
    }
}

void BM_Half_F16C(benchmark::State& state)
{
    if (!__builtin_cpu_supports("f16c"))
    {
        state.SkipWithError("no F16C on this processor");
        return;
    }
    const std::vector<float> values = MakeFloats();
    std::vector<uint16_t> halves(kHalfCount);
    for (auto _ : state)
    {
        ConvertF16C(values.data(), halves.data(), kHalfCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kHalfCount));
}

BENCHMARK(BM_CRC32_Engine)->Arg(64)->Arg(65536);
BENCHMARK(BM_CRC32_Zlib)->Arg(64)->Arg(65536);
BENCHMARK(BM_Hash_Spooky128)->Arg(12)->Arg(64)->Arg(4096);
BENCHMARK(BM_Hash_City64)->Arg(12)->Arg(64)->Arg(4096);
BENCHMARK(BM_Hash_XXH32)->Arg(12)->Arg(64)->Arg(4096);
BENCHMARK(BM_Hash_XXH64)->Arg(12)->Arg(64)->Arg(4096);
BENCHMARK(BM_Hash_XXH3)->Arg(12)->Arg(64)->Arg(4096);
BENCHMARK(BM_Half_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Half_F16C)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    InitializeFloatToHalfTable(); // already built by start-up; explicit so the measured loop sees real entries
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        for (const char* size : {"64", "65536"})
            reporter.PrintRatio(std::string("BM_CRC32_Engine/") + size, std::string("BM_CRC32_Zlib/") + size);
        for (const char* size : {"12", "64", "4096"})
        {
            for (const char* hash : {"BM_Hash_Spooky128", "BM_Hash_City64", "BM_Hash_XXH32"})
            {
                reporter.PrintRatio(std::string(hash) + "/" + size, std::string("BM_Hash_XXH64/") + size);
                reporter.PrintRatio(std::string(hash) + "/" + size, std::string("BM_Hash_XXH3/") + size);
            }
        }
        reporter.PrintRatio("BM_Half_Table", "BM_Half_F16C");
    });
    return Kestu::Bench::FinishBenchmarks();
}
