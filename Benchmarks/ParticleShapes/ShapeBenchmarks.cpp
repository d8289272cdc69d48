// The emission shapes against plain code in the same run: each kernel placing 100,000 particles
// against a scalar loop of libm calls computing the same positions from a plain xorshift, the
// fast sine and cosine against sincosf, the fast atan2 against atan2f and the shape matrix
// against glm::eulerAngleYXZ; the mesh cache of 100,000 triangles against a plain loop computing
// the same areas, and the weighted primitive choice against std::upper_bound on the cumulative
// sizes.
#include <benchmark/benchmark.h>

// The anchors' loops are compiled here: optimise them as the engine's kernels are.
#pragma GCC optimize("O2")

#include "Benchmarks/Common/BenchmarkMain.h"
#include <glm/gtx/euler_angles.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ShapeMeshCache.h"
#include "Runtime/ParticleSystem/Modules/ShapeEmission.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

using namespace shapemath;

namespace
{
constexpr size_t kParticles = 100000;
constexpr size_t kAngles = 4096;

struct ShapeData
{
    ShapeData()
    {
        particles.SetCapacity(kParticles);
        particles.SetParticleCount(kParticles);
        plain[0].resize(kParticles);
        plain[1].resize(kParticles);
        plain[2].resize(kParticles);
        for (size_t i = 0; i < kAngles; ++i)
        {
            angles[i] = -12.0f + 24.0f * float(i) / float(kAngles);
            denominators[i] = std::cos(float(i)) * 3.0f;
        }
    }
    ParticleSystemParticles particles{MemLabelIdentifier::Particles};
    ShapeModule module{MemLabelIdentifier::Particles};
    std::vector<float> plain[3];
    float angles[kAngles];
    float denominators[kAngles];
};

ShapeData& GetShapeData()
{
    static ShapeData data;
    return data;
}

void EmitKind(benchmark::State& state, int32_t type)
{
    ShapeData& d = GetShapeData();
    d.module.type = type;
    for (auto _ : state)
    {
        d.module.EmitParticles(Vector3f(1.0f, 1.0f, 1.0f), d.particles, EmissionTimeStep{0.0f, 0.0f}, Matrix4x4f::identity, 0, false, uint32_t(kParticles));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_Kestu_ShapeSphere(benchmark::State& state) { EmitKind(state, ShapeType::Sphere); }
void BM_Kestu_ShapeCone(benchmark::State& state) { EmitKind(state, ShapeType::Cone); }
void BM_Kestu_ShapeBox(benchmark::State& state) { EmitKind(state, ShapeType::Box); }

struct PlainRandom
{
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;
    float Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return float(w & 0x7FFFFF) * (1.0f / 8388607.0f);
    }
};

// The same shapes one particle at a time with libm: angle, then the kernel's draws.
void BM_Anchor_LibmSphere(benchmark::State& state)
{
    ShapeData& d = GetShapeData();
    PlainRandom random;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float phi = random.Next() * 6.2831855f;
            const float z = 2.0f * random.Next() - 1.0f;
            const float s = std::cbrt(random.Next());
            const float rho = std::sqrt(1.0f - z * z);
            d.plain[0][i] = rho * std::cos(phi) * s;
            d.plain[1][i] = rho * std::sin(phi) * s;
            d.plain[2][i] = z * s;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_Anchor_LibmCone(benchmark::State& state)
{
    ShapeData& d = GetShapeData();
    PlainRandom random;
    const float sinA = std::sin(25.0f * 0.017453292f), cosA = std::cos(25.0f * 0.017453292f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float phi = random.Next() * 6.2831855f;
            const float r = std::sqrt(random.Next());
            const float x = r * std::cos(phi), y = r * std::sin(phi);
            const float n = 1.0f / std::sqrt(sinA * sinA * (x * x + y * y) + cosA * cosA);
            d.plain[0][i] = x + sinA * x * n;
            d.plain[1][i] = y + sinA * y * n;
            d.plain[2][i] = cosA * n;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_Anchor_LibmBox(benchmark::State& state)
{
    ShapeData& d = GetShapeData();
    PlainRandom random;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
            for (int axis = 0; axis < 3; ++axis)
                d.plain[axis][i] = random.Next() - 0.5f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_Kestu_FastSinCos(benchmark::State& state)
{
    ShapeData& d = GetShapeData();
    for (auto _ : state)
    {
        math::float4 sum = math::Zero();
        for (size_t i = 0; i < kAngles; i += 4)
        {
            math::float4 c;
            const math::float4 s = FastSinCos(math::Load(d.angles + i), c);
            sum = _mm_add_ps(sum, _mm_add_ps(s, c));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kAngles));
}

void BM_Anchor_Sincosf(benchmark::State& state)
{
    ShapeData& d = GetShapeData();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < kAngles; ++i)
        {
            float s, c;
            sincosf(d.angles[i] * 6.2831855f, &s, &c);
            sum += s + c;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kAngles));
}

void BM_Kestu_FastAtan2(benchmark::State& state)
{
    ShapeData& d = GetShapeData();
    for (auto _ : state)
    {
        math::float4 sum = math::Zero();
        for (size_t i = 0; i < kAngles; i += 4)
            sum = _mm_add_ps(sum, FastAtan2(math::Load(d.angles + i), math::Load(d.denominators + i)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kAngles));
}

void BM_Anchor_Atan2f(benchmark::State& state)
{
    ShapeData& d = GetShapeData();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < kAngles; ++i)
            sum += std::atan2(d.angles[i], d.denominators[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kAngles));
}

void BM_Kestu_ShapeMatrix(benchmark::State& state)
{
    ShapeData& d = GetShapeData();
    size_t i = 0;
    for (auto _ : state)
    {
        const float* a = d.angles + (i++ & (kAngles - 4));
        benchmark::DoNotOptimize(BuildShapeMatrix(Vector3f(1, 2, 3), Vector3f(a[0] * 30.0f, a[1] * 30.0f, a[2] * 30.0f), Vector3f(1, 2, 1), Vector3f(1, 1, 1)));
    }
}

void BM_Anchor_GlmEulerAngleYXZ(benchmark::State& state)
{
    ShapeData& d = GetShapeData();
    size_t i = 0;
    for (auto _ : state)
    {
        const float* a = d.angles + (i++ & (kAngles - 4));
        glm::mat4 m = glm::eulerAngleYXZ(glm::radians(a[1] * 30.0f), glm::radians(a[0] * 30.0f), glm::radians(a[2] * 30.0f));
        m = glm::scale(m, glm::vec3(1, 2, 1));
        m[3] = glm::vec4(1, 2, 3, 1);
        benchmark::DoNotOptimize(m);
    }
}

// A grid mesh of kTriangles triangles with 32-bit indices, its cache and the cumulative sizes.
constexpr uint32_t kTriangles = 100000;
constexpr size_t kChoices = 4096;

struct MeshCacheData
{
    MeshCacheData()
    {
        const uint32_t columns = 317, vertexCount = (kTriangles / 2 / columns + 2) * (columns + 1);
        data.m_VertexData.Resize(vertexCount, ChannelBit(kShaderChannelVertex), 0, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
        uint32_t stride = 0;
        uint8_t* p = data.m_VertexData.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            const Vector3f v(float(i % (columns + 1)), float(i / (columns + 1)), std::sin(float(i)) * 0.25f);
            std::memcpy(p + size_t(i) * stride, &v, sizeof(v));
        }
        std::vector<uint32_t> indices;
        for (uint32_t t = 0; indices.size() < size_t(kTriangles) * 3; ++t)
        {
            const uint32_t cell = t / 2, row = cell / columns, column = cell % columns;
            const uint32_t a = row * (columns + 1) + column, b = a + 1, c = a + columns + 1, d = c + 1;
            const uint32_t tri[2][3] = {{a, b, c}, {b, d, c}};
            indices.insert(indices.end(), tri[t % 2], tri[t % 2] + 3);
        }
        data.GetIndexBuffer().resize_uninitialized(indices.size() * 4);
        std::memcpy(data.GetIndexBuffer().data(), indices.data(), indices.size() * 4);
        data.m_IndexFormat = 1;
        SubMesh subMesh;
        subMesh.indexCount = uint32_t(indices.size());
        subMesh.topology = 0;
        subMesh.vertexCount = vertexCount;
        data.m_SubMeshes.clear();
        data.m_SubMeshes.push_back(subMesh);
        positions = p;
        positionStride = stride;
        plainIndices = indices;
        areas.resize(kTriangles);
        module.placementMode = 2;
        BuildPrimitiveCache(module, data, 0);
        float s = 0.0f;
        for (const MeshPrimitive& primitive : module.m_MeshPrimitives)
            cumulative.push_back(s += primitive.size);
        PlainRandom random;
        for (float& r : targets)
            r = random.Next();
    }
    SharedMeshData data{MemLabelIdentifier::Particles};
    ShapeModule module{MemLabelIdentifier::Particles};
    const uint8_t* positions = nullptr;
    uint32_t positionStride = 0;
    std::vector<uint32_t> plainIndices;
    std::vector<float> areas, cumulative;
    float targets[kChoices];
};

MeshCacheData& GetMeshCacheData()
{
    static MeshCacheData data;
    return data;
}

void BM_Kestu_BuildPrimitiveCache(benchmark::State& state)
{
    MeshCacheData& d = GetMeshCacheData();
    for (auto _ : state)
    {
        BuildPrimitiveCache(d.module, d.data, 0);
        benchmark::DoNotOptimize(d.module.m_TotalPrimitiveSize);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTriangles));
}

void BM_Anchor_PlainAreaLoop(benchmark::State& state)
{
    MeshCacheData& d = GetMeshCacheData();
    auto at = [&](uint32_t i) {
        Vector3f v;
        std::memcpy(&v, d.positions + size_t(i) * d.positionStride, sizeof(v));
        return v;
    };
    for (auto _ : state)
    {
        float total = 0.0f;
        for (uint32_t t = 0; t < kTriangles; ++t)
        {
            const Vector3f a = at(d.plainIndices[3 * t]), b = at(d.plainIndices[3 * t + 1]), c = at(d.plainIndices[3 * t + 2]);
            const Vector3f n = Cross(b - a, c - a);
            total += d.areas[t] = 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        }
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTriangles));
}

void BM_Kestu_WeightedChoice(benchmark::State& state)
{
    MeshCacheData& d = GetMeshCacheData();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (float r : d.targets)
        {
            float fraction;
            sum += ChooseMeshPrimitive(d.module, r, fraction);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kChoices));
}

void BM_Anchor_UpperBound(benchmark::State& state)
{
    MeshCacheData& d = GetMeshCacheData();
    const float total = d.cumulative.back();
    for (auto _ : state)
    {
        size_t sum = 0;
        for (float r : d.targets)
            sum += size_t(std::upper_bound(d.cumulative.begin(), d.cumulative.end(), r * total) - d.cumulative.begin());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kChoices));
}

BENCHMARK(BM_Kestu_ShapeSphere);
BENCHMARK(BM_Anchor_LibmSphere);
BENCHMARK(BM_Kestu_ShapeCone);
BENCHMARK(BM_Anchor_LibmCone);
BENCHMARK(BM_Kestu_ShapeBox);
BENCHMARK(BM_Anchor_LibmBox);
BENCHMARK(BM_Kestu_FastSinCos);
BENCHMARK(BM_Anchor_Sincosf);
BENCHMARK(BM_Kestu_FastAtan2);
BENCHMARK(BM_Anchor_Atan2f);
BENCHMARK(BM_Kestu_ShapeMatrix);
BENCHMARK(BM_Anchor_GlmEulerAngleYXZ);
BENCHMARK(BM_Kestu_BuildPrimitiveCache);
BENCHMARK(BM_Anchor_PlainAreaLoop);
BENCHMARK(BM_Kestu_WeightedChoice);
BENCHMARK(BM_Anchor_UpperBound);
} // namespace

int main(int argc, char** argv)
{
    GetShapeData();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("sphere kernel, 100,000 particles vs scalar libm loop", "BM_Kestu_ShapeSphere", "BM_Anchor_LibmSphere");
        reporter.PrintLabelledRatio("cone kernel, 100,000 particles vs scalar libm loop", "BM_Kestu_ShapeCone", "BM_Anchor_LibmCone");
        reporter.PrintLabelledRatio("box kernel, 100,000 particles vs scalar loop", "BM_Kestu_ShapeBox", "BM_Anchor_LibmBox");
        reporter.PrintLabelledRatio("FastSinCos vs sincosf", "BM_Kestu_FastSinCos", "BM_Anchor_Sincosf");
        reporter.PrintLabelledRatio("FastAtan2 vs atan2f", "BM_Kestu_FastAtan2", "BM_Anchor_Atan2f");
        reporter.PrintLabelledRatio("shape matrix vs glm::eulerAngleYXZ", "BM_Kestu_ShapeMatrix", "BM_Anchor_GlmEulerAngleYXZ");
        reporter.PrintLabelledRatio("mesh cache, 100,000 triangles vs plain area loop", "BM_Kestu_BuildPrimitiveCache", "BM_Anchor_PlainAreaLoop");
        reporter.PrintLabelledRatio("weighted primitive choice vs std::upper_bound", "BM_Kestu_WeightedChoice", "BM_Anchor_UpperBound");
    });
    return Kestu::Bench::FinishBenchmarks();
}
