// CPU decoding of block formats against named anchors, ratios printed after the table.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <astcenc.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/BlockDecompression.h"
#include "Runtime/Graphics/ImagePixels.h"
#include "Runtime/Graphics/TextureDecompression.h"

namespace
{
constexpr int32_t kSide = 1024;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

std::vector<uint8_t> Noise(size_t count)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = 2463534242u;
    for (uint8_t& b : bytes)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state >> 24);
    }
    return bytes;
}

// Random 4x4 ASTC data: the encoder makes it once from noise.
const std::vector<uint8_t>& AstcBlocks()
{
    static std::vector<uint8_t> blocks = [] {
        const std::vector<uint8_t> pixels = Noise(size_t(kPixels) * 4);
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, 0, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        void* slices[1] = {const_cast<uint8_t*>(pixels.data())};
        astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        std::vector<uint8_t> out(static_cast<size_t>(kPixels));
        astcenc_compress_image(context, &image, &identity, out.data(), out.size(), 0);
        astcenc_context_free(context);
        return out;
    }();
    return blocks;
}

void BM_DecodeETC2_1024(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = Noise(size_t(kPixels) / 2);
    std::vector<uint8_t> pixels(size_t(kPixels) * 4);
    for (auto _ : state)
    {
        DecompressImageData(kTexFormatETC2_RGB, kTexFormatRGBA32, kSide, kSide, blocks.data(), blocks.size(), kSide, kSide, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Memcpy_Decoded_1024(benchmark::State& state)
{
    const std::vector<uint8_t> source = Noise(size_t(kPixels) * 4);
    std::vector<uint8_t> pixels(source.size());
    for (auto _ : state)
    {
        std::memcpy(pixels.data(), source.data(), source.size());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_DecodeASTC4x4_1024(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = AstcBlocks();
    std::vector<uint8_t> pixels(size_t(kPixels) * 4);
    for (auto _ : state)
    {
        DecompressImageData(kTexFormatASTC_RGBA_4X4, kTexFormatRGBA32, kSide, kSide, blocks.data(), blocks.size(), kSide, kSide, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_AstcencDirect4x4_1024(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = AstcBlocks();
    std::vector<uint8_t> pixels(size_t(kPixels) * 4);
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    void* slices[1] = {pixels.data()};
    astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &identity, 0);
        astcenc_decompress_reset(context);
        benchmark::DoNotOptimize(pixels.data());
    }
    astcenc_context_free(context);
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_DecodePVRTC4_1024(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = Noise(size_t(kPixels) / 2);
    std::vector<uint8_t> pixels(size_t(kPixels) * 4);
    for (auto _ : state)
    {
        DecompressImageData(kTexFormatPVRTC_RGBA_4BPP, kTexFormatRGBA32, kSide, kSide, blocks.data(), blocks.size(), kSide, kSide, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_DecompressImageRect_1x1_ETC2(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = Noise(size_t(kPixels) / 2);
    int32_t x = 0;
    for (auto _ : state)
    {
        DecompressedImageRect rect;
        DecompressImageRect(blocks.data(), kSide, kSide, kTexFormatETC2_RGB, x, 517, 1, 1, rect);
        benchmark::DoNotOptimize(rect.pixels.data());
        x = (x + 37) & (kSide - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeOneBlock_ETC2(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = Noise(size_t(kPixels) / 2);
    uint8_t pixels[64];
    int32_t x = 0;
    for (auto _ : state)
    {
        DecompressImageData(kTexFormatETC2_RGB, kTexFormatRGBA32, 4, 4, blocks.data() + 8 * (129 * 256 + x / 4), 8, 4, 4, pixels);
        benchmark::DoNotOptimize(pixels);
        x = (x + 37) & (kSide - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_DecodeETC2_1024);
BENCHMARK(BM_Memcpy_Decoded_1024);
BENCHMARK(BM_DecodeASTC4x4_1024);
BENCHMARK(BM_AstcencDirect4x4_1024);
BENCHMARK(BM_DecodePVRTC4_1024);
BENCHMARK(BM_DecompressImageRect_1x1_ETC2);
BENCHMARK(BM_DecodeOneBlock_ETC2);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_DecodeETC2_1024", "BM_Memcpy_Decoded_1024");
        reporter.PrintRatio("BM_DecodeASTC4x4_1024", "BM_AstcencDirect4x4_1024");
        reporter.PrintRatio("BM_DecodePVRTC4_1024", "BM_DecodeETC2_1024");
        reporter.PrintRatio("BM_DecompressImageRect_1x1_ETC2", "BM_DecodeOneBlock_ETC2");
    });
    return Kestu::Bench::FinishBenchmarks();
}
