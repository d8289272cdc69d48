// TransformVertexRun over 100,000 20-byte sprite vertices (position and texture coordinate) into
// the sprite layout with a constant normal (position, normal, colour, texture coordinate: 36
// bytes), once through the sprite path and once through the general loop, against glm: mat4 x
// vec4 per vertex writing the same 36 bytes.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#include <glm/glm.hpp>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Geometry/TransformVertexRun.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"

namespace
{
constexpr int32_t kVertexCount = 100000;
constexpr int32_t kSourceStride = 20;
constexpr int32_t kOutputStride = 36;
constexpr uint32_t kColor = 0xFF8040C0u;
constexpr uint64_t kSpriteOptions =
    kVertexNegativeConstants | kVertexConstantNormal | kVertexConstantColor | kVertexMirrorX | TransformVertexColorOption(kColor);

struct Data
{
    std::vector<float> source;
    std::vector<uint8_t> output;
    Matrix4x4f matrix;
    Data() : source(size_t(kVertexCount) * 5), output(size_t(kVertexCount) * kOutputStride)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-10.0f, 10.0f);
        for (float& f : source)
            f = value(random);
        matrix.SetTRS(Vector3f(3, -2, 1), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.9f), kOrderZXY), Vector3f(2, 1.5f, 1));
    }
};

Data& Shared()
{
    static Data data;
    return data;
}

void BM_SpritePath(benchmark::State& state)
{
    Data& d = Shared();
    for (auto _ : state)
    {
        TransformVertexRun(d.output.data(), d.matrix, kVertexCount, d.source.data(), kSourceStride, nullptr, 0, 8, kSpriteOptions);
        benchmark::DoNotOptimize(d.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_SpritePath);

void BM_GeneralPath(benchmark::State& state)
{
    Data& d = Shared();
    const uint8_t* uv = reinterpret_cast<const uint8_t*>(d.source.data()) + 12;
    for (auto _ : state)
    {
        TransformVertexRunGeneric(d.output.data(), d.matrix, kVertexCount, d.source.data(), kSourceStride, uv, kSourceStride, 8, kSpriteOptions);
        benchmark::DoNotOptimize(d.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_GeneralPath);

// The anchor: the mirrored matrix as a glm mat4, one mat4 x vec4 per vertex, the constant normal,
// the colour and the texture coordinate stored behind it.
void BM_GlmAnchor(benchmark::State& state)
{
    Data& d = Shared();
    glm::mat4 m;
    std::memcpy(&m[0][0], d.matrix.GetPtr(), 64);
    m[0] = -m[0];
    const glm::vec3 normal = -glm::vec3(m[2]);
    for (auto _ : state)
    {
        const float* in = d.source.data();
        uint8_t* out = d.output.data();
        for (int32_t v = 0; v < kVertexCount; ++v, in += 5, out += kOutputStride)
        {
            const glm::vec4 p = m * glm::vec4(in[0], in[1], in[2], 1.0f);
            std::memcpy(out, &p, 12);
            std::memcpy(out + 12, &normal, 12);
            std::memcpy(out + 24, &kColor, 4);
            std::memcpy(out + 28, in + 3, 8);
        }
        benchmark::DoNotOptimize(d.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_GlmAnchor);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_SpritePath", "BM_GlmAnchor");
        reporter.PrintRatio("BM_GeneralPath", "BM_GlmAnchor");
    });
    return Kestu::Bench::FinishBenchmarks();
}
