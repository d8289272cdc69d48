// Trail benchmarks, each against its anchor in the same run:
//   BM_BuildLineGeometry_1000 / BM_NaiveStrip_1000: a strip of 1,000 positions on a wave, with 4
//     corner vertices at each join and lighting data off, against a strip builder that writes one
//     pair of 24-byte vertices a position from the segment's normalised side vector (no joins,
//     no colour gradient, no width curve).
//   BM_TransformLinePoints_1000 / BM_GlmNormalize_1000: the point pass of the same strip (strip
//     space, lengths, side directions, joins) against glm::normalize of its 1,000 segment
//     directions.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cmath>
#include <cstring>
#include <vector>
#include <glm/glm.hpp>
#include "Runtime/2D/LineGeometry.h"
#include "Runtime/2D/LineParameters.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
constexpr int32_t kPositions = 1000;

std::vector<Vector3f> WavePositions()
{
    std::vector<Vector3f> positions(kPositions);
    for (int32_t i = 0; i < kPositions; ++i)
        positions[size_t(i)] = Vector3f(float(i) * 0.1f, std::sin(float(i) * 0.05f) * 2.0f, 0.0f);
    return positions;
}

void BM_BuildLineGeometry_1000(benchmark::State& state)
{
    LineParameters parameters(MemLabelIdentifier::Sprites);
    parameters.numCornerVertices = 4;
    parameters.alignment = 1;
    parameters.widthMultiplier = 0.2f;
    const std::vector<Vector3f> positions = WavePositions();
    std::vector<uint8_t> vertices(GetLineVertexCount(kPositions, 4, 0) * 24);
    for (auto _ : state)
    {
        BuildLineGeometry(vertices.data(), parameters, Matrix4x4f::identity, Matrix4x4f::identity, positions.data(), nullptr, kPositions, 0.0f);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildLineGeometry_1000);

void BM_NaiveStrip_1000(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WavePositions();
    std::vector<uint8_t> vertices(size_t(kPositions) * 2 * 24);
    const uint32_t white = 0xFFFFFFFFu;
    for (auto _ : state)
    {
        uint8_t* cursor = vertices.data();
        for (int32_t i = 0; i < kPositions; ++i)
        {
            const int32_t j = i > 0 ? i : 1;
            const glm::vec2 d(positions[size_t(j - 1)].x - positions[size_t(j)].x, positions[size_t(j - 1)].y - positions[size_t(j)].y);
            const glm::vec2 side = glm::normalize(glm::vec2(d.y, -d.x)) * 0.1f;
            const float u = float(i) / float(kPositions - 1);
            for (float s : {-1.0f, 1.0f})
            {
                const float vertex[3] = {positions[size_t(i)].x + side.x * s, positions[size_t(i)].y + side.y * s, 0.0f};
                const float uv[2] = {u, s < 0 ? 1.0f : 0.0f};
                std::memcpy(cursor, vertex, 12);
                std::memcpy(cursor + 12, &white, 4);
                std::memcpy(cursor + 16, uv, 8);
                cursor += 24;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NaiveStrip_1000);

void BM_TransformLinePoints_1000(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WavePositions();
    std::vector<float> strip(size_t(kPositions) * 4), lengths(kPositions), ratios(kPositions);
    std::vector<Vector2f> sides(kPositions), joins(kPositions);
    LineGeometryWorkspace workspace;
    workspace.positionCount = kPositions;
    workspace.alignment = 1;
    workspace.stripPositions = strip.data();
    workspace.segmentLengths = lengths.data();
    workspace.widthRatios = ratios.data();
    workspace.sides = sides.data();
    workspace.joinOffsets = joins.data();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TransformLinePoints(workspace, Matrix4x4f::identity, positions.data(), 0.2f));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformLinePoints_1000);

void BM_GlmNormalize_1000(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WavePositions();
    std::vector<glm::vec3> directions(kPositions);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kPositions; ++i)
        {
            const int32_t j = i > 0 ? i : 1;
            directions[size_t(i)] = glm::normalize(glm::vec3(positions[size_t(j - 1)].x - positions[size_t(j)].x,
                positions[size_t(j - 1)].y - positions[size_t(j)].y, positions[size_t(j - 1)].z - positions[size_t(j)].z));
        }
        benchmark::DoNotOptimize(directions.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlmNormalize_1000);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_BuildLineGeometry_1000", "BM_NaiveStrip_1000");
        reporter.PrintRatio("BM_TransformLinePoints_1000", "BM_GlmNormalize_1000");
    });
    return Kestu::Bench::FinishBenchmarks();
}
