// Draw submission and sprite outline benchmarks, each against its anchor in the same run:
//   BM_DrawProcedural_1000 / BM_DrawNullGeometryDirect_1000: 1000 procedural triangle draws
//     through the helper (capability checks, statistics) into the recorder device with recording
//     off, against the same 1000 DrawNullGeometry calls made on the device directly.
//   BM_OutlineFromMeshBoundary_1000Triangles / BM_UnorderedMapEdgeCount_1000Triangles: the
//     boundary outline of a 25 x 20 grid of quads (1000 triangles) on the engine hash map, against
//     counting the same edges in a std::unordered_map and collecting the single-use ones.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"

void SetUpDrawSubmissionBenchmarks();
void TearDownDrawSubmissionBenchmarks();
void PrintDrawSubmissionRatios(Kestu::Bench::RatioReporter& reporter);

// Both sides of a pair are compiled with -O2 whatever the build's level for test code.
#define KESTU_BENCH_KERNEL __attribute__((optimize("O2")))

namespace
{
constexpr int kDraws = 1000;
constexpr uint32_t kGridX = 25;
constexpr uint32_t kGridY = 20;

GfxDeviceRecorder* s_Recorder = nullptr;

struct Grid
{
    std::vector<float> positions; // x, y, z per vertex
    std::vector<uint16_t> indices;
    Grid()
    {
        for (uint32_t y = 0; y <= kGridY; ++y)
            for (uint32_t x = 0; x <= kGridX; ++x)
                positions.insert(positions.end(), {float(x), float(y), 0.0f});
        for (uint32_t y = 0; y < kGridY; ++y)
            for (uint32_t x = 0; x < kGridX; ++x)
            {
                const uint16_t a = uint16_t(y * (kGridX + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kGridX + 1), d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
    }
    uint32_t VertexCount() const { return uint32_t(positions.size() / 3); }
};

const Grid& TheGrid()
{
    static const Grid grid;
    return grid;
}

KESTU_BENCH_KERNEL void BM_DrawProcedural_1000(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kDraws; ++i)
            DrawProcedural(kPrimitiveTriangles, 3, 1);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

KESTU_BENCH_KERNEL void BM_DrawNullGeometryDirect_1000(benchmark::State& state)
{
    GfxDevice* device = s_Recorder;
    for (auto _ : state)
        for (int i = 0; i < kDraws; ++i)
        {
            benchmark::DoNotOptimize(device);
            device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

KESTU_BENCH_KERNEL void BM_OutlineFromMeshBoundary_1000Triangles(benchmark::State& state)
{
    const Grid& grid = TheGrid();
    Polygon2D::TPaths paths(MemLabelIdentifier::TempAlloc);
    for (auto _ : state)
    {
        GenerateOutlineFromMeshBoundary(grid.indices.data(), uint32_t(grid.indices.size()), reinterpret_cast<const uint8_t*>(grid.positions.data()), 12,
            grid.VertexCount(), paths);
        benchmark::DoNotOptimize(paths.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.indices.size() / 3));
}

KESTU_BENCH_KERNEL void BM_UnorderedMapEdgeCount_1000Triangles(benchmark::State& state)
{
    const Grid& grid = TheGrid();
    std::vector<uint32_t> boundary;
    for (auto _ : state)
    {
        std::unordered_map<uint32_t, int> counts;
        for (size_t i = 0; i + 3 <= grid.indices.size(); i += 3)
            for (int e = 0; e < 3; ++e)
            {
                const uint16_t a = grid.indices[i + size_t(e)], b = grid.indices[i + size_t((e + 1) % 3)];
                ++counts[(uint32_t(std::min(a, b)) << 16) | std::max(a, b)];
            }
        boundary.clear();
        for (const auto& entry : counts)
            if (entry.second == 1)
                boundary.push_back(entry.first);
        benchmark::DoNotOptimize(boundary.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.indices.size() / 3));
}
} // namespace

BENCHMARK(BM_DrawProcedural_1000);
BENCHMARK(BM_DrawNullGeometryDirect_1000);
BENCHMARK(BM_OutlineFromMeshBoundary_1000Triangles);
BENCHMARK(BM_UnorderedMapEdgeCount_1000Triangles);

void SetUpDrawSubmissionBenchmarks()
{
    RuntimeInitialize();
    s_Recorder = KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice);
    s_Recorder->SetRecording(false);
    SetGfxDevice(s_Recorder);
    TheGrid();
}

void TearDownDrawSubmissionBenchmarks()
{
    SetGfxDevice(nullptr);
    KESTU_DELETE(s_Recorder, MemLabelIdentifier::GfxDevice);
    s_Recorder = nullptr;
}

void PrintDrawSubmissionRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_DrawProcedural_1000", "BM_DrawNullGeometryDirect_1000");
    reporter.PrintRatio("BM_OutlineFromMeshBoundary_1000Triangles", "BM_UnorderedMapEdgeCount_1000Triangles");
}
