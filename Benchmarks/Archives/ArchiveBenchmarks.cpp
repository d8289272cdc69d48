// The engine's decompressors against direct calls of the libraries under them, on the same
// compressed 1 MiB of mixed content (text-like runs and incompressible stretches).
// After the run: "ratio BM_Lz4Decompressor_1MiB / BM_Lz4DecompressSafe_1MiB = x" and the same for
// LZMA (above 1: slower than the library).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <lz4.h>
#include <lzma/LzmaDec.h>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

namespace
{
constexpr size_t kSize = 1 << 20;

std::vector<uint8_t> MakeContent()
{
    static const char* const words[] = {"mesh ", "texture ", "shader ", "m_GameObject ", "sharedassets ", "transform ",
        "0.000000 ", "\x01\x00\x00\x00", "material "};
    std::vector<uint8_t> bytes;
    bytes.reserve(kSize);
    uint32_t state = 12345;
    while (bytes.size() < kSize)
    {
        state = state * 1664525u + 1013904223u;
        if ((state >> 24) < 16)
        {
            // A stretch of noise, as in packed textures.
            for (int i = 0; i < 256 && bytes.size() < kSize; ++i)
            {
                state = state * 1664525u + 1013904223u;
                bytes.push_back(uint8_t(state >> 16));
            }
            continue;
        }
        for (const char* word = words[(state >> 8) % 9]; *word != 0 && bytes.size() < kSize; ++word)
            bytes.push_back(uint8_t(*word));
    }
    return bytes;
}

const std::vector<uint8_t>& Content()
{
    static const std::vector<uint8_t> content = MakeContent();
    return content;
}

std::vector<uint8_t> Compressed(int32_t type)
{
    dynamic_array<uint8_t> out;
    if (!CompressArchiveData(type, Content().data(), Content().size(), 1, false, out))
        abort();
    return std::vector<uint8_t>(out.begin(), out.end());
}

void BM_Lz4Decompressor_1MiB(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compressed(kCompressionLz4);
    std::vector<uint8_t> output(kSize);
    Lz4Decompressor decompressor;
    for (auto _ : state)
    {
        size_t sourceSize = compressed.size(), outputSize = output.size();
        if (!decompressor.DecompressMemory(compressed.data(), sourceSize, output.data(), outputSize))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Lz4DecompressSafe_1MiB(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compressed(kCompressionLz4);
    std::vector<uint8_t> output(kSize);
    for (auto _ : state)
    {
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(compressed.data()),
            reinterpret_cast<char*>(output.data()), int(compressed.size()), int(output.size()));
        if (produced != int(kSize))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_LzmaDecompressor_OneShot(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compressed(kCompressionLzma);
    std::vector<uint8_t> output(kSize);
    LzmaDecompressor decompressor;
    for (auto _ : state)
    {
        size_t sourceSize = compressed.size(), outputSize = output.size();
        if (!decompressor.DecompressMemory(compressed.data(), sourceSize, output.data(), outputSize) || outputSize != kSize)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void* PlainAlloc(void*, size_t size)
{
    return malloc(size);
}

void PlainFree(void*, void* address)
{
    free(address);
}

void BM_LzmaDecode_OneShot(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compressed(kCompressionLzma);
    std::vector<uint8_t> output(kSize);
    ISzAlloc allocator = {&PlainAlloc, &PlainFree};
    for (auto _ : state)
    {
        SizeT inputSize = compressed.size() - LZMA_PROPS_SIZE, outputSize = output.size();
        ELzmaStatus status;
        if (LzmaDecode(output.data(), &outputSize, compressed.data() + LZMA_PROPS_SIZE, &inputSize, compressed.data(),
                LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &allocator) != SZ_OK || outputSize != kSize)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

BENCHMARK(BM_Lz4Decompressor_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lz4DecompressSafe_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzmaDecompressor_OneShot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzmaDecode_OneShot)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Lz4Decompressor_1MiB", "BM_Lz4DecompressSafe_1MiB");
    reporter.PrintRatio("BM_LzmaDecompressor_OneShot", "BM_LzmaDecode_OneShot");
    RuntimeCleanup();
    benchmark::Shutdown();
    return 0;
}
