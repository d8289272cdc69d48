// Sprite outline benchmarks, each against its anchor in the same run:
//   BM_TraceOutlines_256 / BM_NaiveMarchingSquares_256: the outlines of a 256 x 256 sprite (a disc
//     with a hole and a separate blob) traced with the physics-outline settings (alpha 200, holes
//     kept, widening 1, vertex removal, tolerance 0.75, normal offset 1) against a naive
//     marching-squares walk of the same pixels' boundaries (no widening, no simplification).
//   BM_SimplifyContourMode1 / BM_SimplifyContourMode0: the disc's traced outer contour simplified
//     again by vertex removal against farthest-point refinement, at the same tolerance.
//   BM_TiledPolygonJob/1, /4: a 64-point path over the nine cells of a sliced sprite cut and
//     stretched by the tiled polygon job on 1 and 4 workers (the scaling: 4 workers against 1).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cmath>
#include <cstdint>
#include <vector>
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/2D/SpriteOutlineTracer.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
constexpr int32_t kSide = 256;

// A disc of radius 100 around (128, 128) with a hole of radius 30 at (140, 120), and a blob of
// radius 12 at (30, 220); alpha 255 inside, 0 outside.
std::vector<ColorRGBA32> MakeSpriteImage()
{
    std::vector<ColorRGBA32> pixels(size_t(kSide) * kSide);
    for (int32_t y = 0; y < kSide; ++y)
    {
        for (int32_t x = 0; x < kSide; ++x)
        {
            auto inside = [x, y](float cx, float cy, float r) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                return dx * dx + dy * dy < r * r;
            };
            const bool solid = (inside(128, 128, 100) && !inside(140, 120, 30)) || inside(30, 220, 12);
            pixels[size_t(y) * kSide + size_t(x)] = ColorRGBA32(200, 100, 50, solid ? 255 : 0);
        }
    }
    return pixels;
}

const std::vector<ColorRGBA32>& SpriteImage()
{
    static const std::vector<ColorRGBA32> image = MakeSpriteImage();
    return image;
}

void BM_TraceOutlines_256(benchmark::State& state)
{
    const std::vector<ColorRGBA32>& image = SpriteImage();
    dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
    for (auto _ : state)
    {
        TraceOutlines(contours, image.data(), kSide, kSide, 200, true, 1, 1, 0.75f, 1.0f);
        benchmark::DoNotOptimize(contours.data());
    }
    if (contours.size() != 3)
        state.SkipWithError("expected an outer contour, a hole and a blob");
}
BENCHMARK(BM_TraceOutlines_256)->Unit(benchmark::kMicrosecond);

// The textbook marching-squares walk: cells of 2 x 2 pixel samples (outside the image empty),
// the cell's corner case choosing the next step; a walk starts at every boundary cell not yet
// passed that is no saddle, and ends back at its start.
struct NaiveOutlines
{
    std::vector<uint8_t> solid;
    std::vector<uint8_t> visited;
    std::vector<std::vector<int32_t>> contours;
};

void NaiveMarchingSquares(const std::vector<ColorRGBA32>& image, NaiveOutlines& out)
{
    const int32_t cells = kSide + 1;
    out.solid.assign(size_t(kSide) * kSide, 0);
    for (size_t i = 0; i < out.solid.size(); ++i)
        out.solid[i] = image[i].a > 200 ? 1 : 0;
    out.visited.assign(size_t(cells) * cells, 0);
    out.contours.clear();
    auto sample = [&out](int32_t x, int32_t y) -> int32_t {
        return x >= 0 && y >= 0 && x < kSide && y < kSide ? out.solid[size_t(y) * kSide + size_t(x)] : 0;
    };
    // Cell (x, y) has the samples (x - 1, y - 1) 1, (x, y - 1) 2, (x - 1, y) 4, (x, y) 8.
    auto state = [&sample](int32_t x, int32_t y) {
        return sample(x - 1, y - 1) | (sample(x, y - 1) << 1) | (sample(x - 1, y) << 2) | (sample(x, y) << 3);
    };
    const int64_t limit = 4 * int64_t(cells) * cells;
    for (int32_t sy = 0; sy < cells; ++sy)
    {
        for (int32_t sx = 0; sx < cells; ++sx)
        {
            const int32_t first = state(sx, sy);
            if (first == 0 || first == 15 || first == 6 || first == 9 || out.visited[size_t(sy) * cells + size_t(sx)] != 0)
                continue;
            std::vector<int32_t> points;
            int32_t x = sx, y = sy, dx = 0, dy = 0;
            for (int64_t step = 0; step < limit; ++step)
            {
                out.visited[size_t(y) * cells + size_t(x)] = 1;
                const int32_t previousX = dx, previousY = dy;
                switch (state(x, y))
                {
                case 1: case 5: case 13: dx = 0; dy = -1; break;
                case 2: case 3: case 7: dx = 1; dy = 0; break;
                case 4: case 12: case 14: dx = -1; dy = 0; break;
                case 8: case 10: case 11: dx = 0; dy = 1; break;
                case 6: dx = previousY == -1 ? -1 : 1; dy = 0; break;
                case 9: dx = 0; dy = previousX == 1 ? -1 : 1; break;
                default: dx = 0; dy = 0; break;
                }
                if (dx == 0 && dy == 0)
                    break;
                points.push_back(x);
                points.push_back(y);
                x += dx;
                y += dy;
                if (x == sx && y == sy)
                    break;
            }
            out.contours.push_back(std::move(points));
        }
    }
}

void BM_NaiveMarchingSquares_256(benchmark::State& state)
{
    const std::vector<ColorRGBA32>& image = SpriteImage();
    NaiveOutlines outlines;
    for (auto _ : state)
    {
        NaiveMarchingSquares(image, outlines);
        benchmark::DoNotOptimize(outlines.contours.data());
    }
    if (outlines.contours.size() != 3)
        state.SkipWithError("expected an outer boundary, a hole and a blob");
}
BENCHMARK(BM_NaiveMarchingSquares_256)->Unit(benchmark::kMicrosecond);

// The disc's outer contour as traced (its saved points are the simplifications' start).
OutlineContour& DiscContour()
{
    static dynamic_array<OutlineContour> contours(MemLabelIdentifier::Default);
    if (contours.empty())
    {
        TraceOutlines(contours, SpriteImage().data(), kSide, kSide, 200, true, 1, 1, 0.75f, 1.0f);
        size_t largest = 0;
        for (size_t i = 0; i < contours.size(); ++i)
            if (contours[i].kind == OutlineContour::kOuter && contours[i].area > contours[largest].area)
                largest = i;
        if (largest != 0)
            std::swap(contours[0], contours[largest]);
    }
    return contours[0];
}

void SimplifyTheDisc(benchmark::State& state, int32_t mode)
{
    OutlineContour& contour = DiscContour();
    for (auto _ : state)
    {
        SimplifyContour(contour, mode, 0.75f);
        benchmark::DoNotOptimize(contour.points.data());
    }
    state.counters["points"] = double(contour.points.size());
    state.counters["saved"] = double(contour.savedPoints.size());
}

void BM_SimplifyContourMode1(benchmark::State& state)
{
    SimplifyTheDisc(state, 1);
}
BENCHMARK(BM_SimplifyContourMode1)->Unit(benchmark::kMicrosecond);

void BM_SimplifyContourMode0(benchmark::State& state)
{
    SimplifyTheDisc(state, 0);
}
BENCHMARK(BM_SimplifyContourMode0)->Unit(benchmark::kMicrosecond);

// A 3 x 3 unit sprite with 1-unit borders and a centred pivot, drawn sliced at 6 x 6: nine
// cells. The path: 64 points on a circle of radius 1.4 around the pivot, reaching every region.
void BM_TiledPolygonJob(benchmark::State& state)
{
    TilingParams params;
    params.border = Vector4f(1, 1, 1, 1);
    params.pivot = Vector2f(0.5f, 0.5f);
    params.oldSize = Vector2f(3, 3);
    params.newSize = Vector2f(6, 6);
    params.drawMode = 1;
    Polygon2D source;
    source.SetPathCount(1);
    for (int32_t i = 0; i < 64; ++i)
    {
        const float angle = float(i) * 6.2831855f / 64.0f;
        source.GetPath(0).push_back(Vector2f(1.4f * std::cos(angle), 1.4f * std::sin(angle)));
    }
    CreateJobQueue("Job", "Worker", int(state.range(0)));
    size_t paths = 0;
    for (auto _ : state)
    {
        Polygon2D output;
        JobGroupHandle handle;
        ScheduleTiledPolygonJob(handle, params, 3, source, output, 0.0025f);
        SyncJobGroupHandle(handle);
        paths = output.GetPathCount();
        benchmark::DoNotOptimize(output.m_Paths.data());
    }
    DestroyJobQueue();
    if (paths != 9)
        state.SkipWithError("expected one path a cell");
}
BENCHMARK(BM_TiledPolygonJob)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_TraceOutlines_256", "BM_NaiveMarchingSquares_256");
        reporter.PrintRatio("BM_SimplifyContourMode1", "BM_SimplifyContourMode0");
        reporter.PrintRatio("BM_TiledPolygonJob/4/real_time", "BM_TiledPolygonJob/1/real_time");
    });
    return Kestu::Bench::FinishBenchmarks();
}
