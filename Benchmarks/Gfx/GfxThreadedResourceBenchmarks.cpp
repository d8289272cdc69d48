// Textures, buffers and the dynamic vertex buffer through the threaded client:
//   BM_UploadTexture2D_1MB_Copy and _Pointer: a 1 MB upload copied into the stream or passed by
//     address (the render thread runs it), against a memcpy of 1 MB (BM_Memcpy_1MB).
//   BM_UpdateBufferRanges_16Ranges: 16 ranges of 256 bytes packed into the stream, against a
//     memcpy of the same 4 KB (BM_Memcpy_16Ranges).
//   BM_ThreadedDynamicVBO_1000Quads: 1000 quads in batches of 100 (get, fill, commit and draw per
//     batch) through the client's dynamic vertex buffer, against the recorder's own dynamic
//     vertex buffer called directly (BM_RecorderDynamicVBO_1000Quads).
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxResourceCommands.h"

void PrintGfxThreadedResourceRatios(Kestu::Bench::RatioReporter& reporter);
void SetGfxThreadedResourceDevices(GfxDevice* client, GfxDevice* direct);

namespace
{
GfxDevice* s_ResourceClient = nullptr;
GfxDevice* s_ResourceDirect = nullptr;
constexpr size_t kOneMegabyte = 1 << 20;

std::vector<uint8_t>& Megabyte()
{
    static std::vector<uint8_t> bytes(kOneMegabyte, 0x5A);
    return bytes;
}

template<uint32_t Flags>
void UploadTexture2D1MB(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Megabyte();
    for (auto _ : state)
        s_ResourceClient->UploadTexture2D(1, kTexDim2D, bytes.data(), int32_t(bytes.size()), 512, 512, GraphicsFormat(4), 1, Flags, 0);
    s_ResourceClient->Finish();
}

void BM_UploadTexture2D_1MB_Copy(benchmark::State& state)
{
    UploadTexture2D1MB<0>(state);
}

void BM_UploadTexture2D_1MB_Pointer(benchmark::State& state)
{
    UploadTexture2D1MB<kGfxUploadDataByPointer>(state);
}

void BM_Memcpy_1MB(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Megabyte();
    std::vector<uint8_t> target(kOneMegabyte);
    for (auto _ : state)
    {
        std::memcpy(target.data(), bytes.data(), kOneMegabyte);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

constexpr int kRanges = 16;
constexpr uint32_t kRangeSize = 256;

void BM_UpdateBufferRanges_16Ranges(benchmark::State& state)
{
    GfxBufferDesc desc;
    desc.size = kRanges * kRangeSize;
    desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    GfxBuffer* buffer = s_ResourceClient->CreateBuffer(desc);
    const std::vector<uint8_t>& bytes = Megabyte();
    GfxBufferUpdateRange ranges[kRanges];
    for (int i = 0; i < kRanges; ++i)
        ranges[i] = {uint32_t(i) * kRangeSize, kRangeSize, bytes.data() + i * kRangeSize};
    for (auto _ : state)
        s_ResourceClient->UpdateBufferRanges(buffer, ranges, kRanges, 0, kRanges * kRangeSize);
    s_ResourceClient->DeleteBuffer(buffer);
    s_ResourceClient->Finish();
}

void BM_Memcpy_16Ranges(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Megabyte();
    std::vector<uint8_t> target(kRanges * kRangeSize);
    for (auto _ : state)
    {
        std::memcpy(target.data(), bytes.data(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// 1000 quads of four 24-byte vertices and six 16-bit indices, 100 quads per chunk.
void DrawQuads(GfxDevice& device)
{
    DynamicVBO& vbo = *GetDynamicVBO(device);
    for (int batch = 0; batch < 10; ++batch)
    {
        DynamicVBOChunk chunk;
        if (!vbo.GetChunkWithIndexStride(24, 400, 2, 600, kPrimitiveTriangles, chunk))
            continue;
        float* vertices = static_cast<float*>(chunk.vertices);
        for (int v = 0; v < 400 * 6; ++v)
            vertices[v] = float(v & 63);
        uint16_t* indices = static_cast<uint16_t*>(chunk.indices);
        for (int q = 0; q < 100; ++q)
        {
            const uint16_t base = uint16_t(q * 4);
            const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
            std::memcpy(indices + q * 6, quad, sizeof(quad));
        }
        vbo.ReleaseChunk(400, 600);
        vbo.DrawChunk(nullptr);
    }
}

void BM_ThreadedDynamicVBO_1000Quads(benchmark::State& state)
{
    for (auto _ : state)
        DrawQuads(*s_ResourceClient);
    s_ResourceClient->Finish();
}

void BM_RecorderDynamicVBO_1000Quads(benchmark::State& state)
{
    for (auto _ : state)
        DrawQuads(*s_ResourceDirect);
}
}

BENCHMARK(BM_UploadTexture2D_1MB_Copy);
BENCHMARK(BM_UploadTexture2D_1MB_Pointer);
BENCHMARK(BM_Memcpy_1MB);
BENCHMARK(BM_UpdateBufferRanges_16Ranges);
BENCHMARK(BM_Memcpy_16Ranges);
BENCHMARK(BM_ThreadedDynamicVBO_1000Quads);
BENCHMARK(BM_RecorderDynamicVBO_1000Quads);

void SetGfxThreadedResourceDevices(GfxDevice* client, GfxDevice* direct)
{
    s_ResourceClient = client;
    s_ResourceDirect = direct;
}

void PrintGfxThreadedResourceRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_UploadTexture2D_1MB_Copy", "BM_Memcpy_1MB");
    reporter.PrintRatio("BM_UploadTexture2D_1MB_Pointer", "BM_Memcpy_1MB");
    reporter.PrintRatio("BM_UpdateBufferRanges_16Ranges", "BM_Memcpy_16Ranges");
    reporter.PrintRatio("BM_ThreadedDynamicVBO_1000Quads", "BM_RecorderDynamicVBO_1000Quads");
}
