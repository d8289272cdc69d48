// Sprite bounds against glm, per box, in thread processor time: TransformAABB of a sprite box by
// its world matrix against the hull of the eight corners glm transforms.
#include <benchmark/benchmark.h>
#include <cmath>
#include <limits>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
const char* const kEngine = "kestu";
const char* const kGlm = "glm";
constexpr int64_t kBoxes = 1024;

const AABB kSpriteBox(Vector3f(0.0f, 0.25f, 0.0f), Vector3f(1.0f, 0.5f, 0.1f));

std::vector<Matrix4x4f> MakeMatrices()
{
    std::vector<Matrix4x4f> matrices(kBoxes);
    for (int64_t i = 0; i < kBoxes; ++i)
    {
        const float angle = float(i) * 0.01f;
        matrices[size_t(i)].SetTRS(Vector3f(float(i & 31), float(i >> 5), 0.0f), Quaternionf(0.0f, 0.0f, std::sin(angle), std::cos(angle)),
            Vector3f(1.0f + float(i & 3), 1.0f, 1.0f));
    }
    return matrices;
}

void Record(benchmark::State& state, const char* side, double start)
{
    Kestu::Bench::RecordMeasuredTime(state, "TransformAABB", side, Kestu::Bench::ThreadCpuNanoseconds() - start, kBoxes);
}

void BM_TransformAABB_Kestu(benchmark::State& state)
{
    const std::vector<Matrix4x4f> matrices = MakeMatrices();
    std::vector<AABB> out(kBoxes);
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kBoxes; ++i)
            TransformAABB(kSpriteBox, matrices[size_t(i)], out[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Record(state, kEngine, start);
}
BENCHMARK(BM_TransformAABB_Kestu);

// The anchor: eight corners through the glm matrix, their minimum and maximum.
void BM_TransformAABB_Glm(benchmark::State& state)
{
    std::vector<glm::mat4> matrices;
    for (const Matrix4x4f& m : MakeMatrices())
        matrices.push_back(glm::make_mat4(m.GetPtr()));
    const glm::vec3 c(kSpriteBox.m_Center.x, kSpriteBox.m_Center.y, kSpriteBox.m_Center.z);
    const glm::vec3 e(kSpriteBox.m_Extent.x, kSpriteBox.m_Extent.y, kSpriteBox.m_Extent.z);
    std::vector<glm::vec3> centres(kBoxes), extents(kBoxes);
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kBoxes; ++i)
        {
            const glm::mat4& m = matrices[size_t(i)];
            glm::vec3 min(std::numeric_limits<float>::infinity()), max(-std::numeric_limits<float>::infinity());
            for (int k = 0; k < 8; ++k)
            {
                const glm::vec3 sign((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f);
                const glm::vec3 p = glm::vec3(m * glm::vec4(c + sign * e, 1.0f));
                min = glm::min(min, p);
                max = glm::max(max, p);
            }
            centres[size_t(i)] = (min + max) * 0.5f;
            extents[size_t(i)] = (max - min) * 0.5f;
        }
        benchmark::DoNotOptimize(centres.data());
        benchmark::DoNotOptimize(extents.data());
        benchmark::ClobberMemory();
    }
    Record(state, kGlm, start);
}
BENCHMARK(BM_TransformAABB_Glm);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) { reporter.PrintMeasuredRatios(kEngine); });
    return Kestu::Bench::FinishBenchmarks();
}
