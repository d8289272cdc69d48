// The noise and custom data kernels against plain code in the same run:
// - the curl of three 3D two-octave potentials from the analytic derivatives over 10,000
//   particles, against glm::perlin sampling the same three potentials and taking their curl by
//   central differences (four more samples per potential per octave: the naive way the analytic
//   derivatives avoid);
// - the same for the 1D and 2D routines;
// - NoiseModule::Update of 10,000 particles (twenty jobs) on 2 and 8 workers against 1 worker;
// - CustomDataModule::Update of a four-component two-constants vector against a scalar loop
//   drawing one ParticleRandom01 per particle and component.
#include <benchmark/benchmark.h>

// The anchors' loops are compiled here: optimise them as the engine's kernels are.
#pragma GCC optimize("O2")

#include "Benchmarks/Common/RatioReporter.h"
#include <glm/gtc/noise.hpp>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"

namespace
{
constexpr size_t kNoiseParticles = 10000;

struct NoiseData
{
    NoiseData()
    {
        for (int axis = 0; axis < 3; ++axis)
            positions[axis].resize(kNoiseParticles);
        for (size_t i = 0; i < kNoiseParticles; ++i)
        {
            positions[0][i] = 0.37f * float(i % 331) - 40.0f;
            positions[1][i] = 0.013f * float(i * 7 % 1009);
            positions[2][i] = 0.21f * float(i % 97);
        }
        for (int axis = 0; axis < 3; ++axis)
            curl[axis].assign(kNoiseParticles, 0.0f);
        particles.SetParticleCount(kNoiseParticles);
        for (size_t i = 0; i < kNoiseParticles; ++i)
        {
            particles.agePercent[i] = float(i % 100);
            particles.randomSeed[i] = uint32_t(i * 2654435761u);
        }
        particles.AddCustomData(0);
        custom.enabled = true;
        custom.modes[0] = 1;
        for (MinMaxCurve& component : custom.vectors[0])
        {
            component.Initialize(kMinMaxCurveTwoScalars, 2.0f);
            component.minScalar = -1.0f;
        }
        anchorOut.assign(4 * kNoiseParticles, 0.0f);
    }
    std::vector<float> positions[3];
    std::vector<float> curl[3];
    ParticleSystemParticles particles{MemLabelIdentifier::Particles};
    CustomDataModule custom{MemLabelIdentifier::Particles};
    std::vector<float> anchorOut;
};

NoiseData& GetNoiseData()
{
    static NoiseData data;
    return data;
}

template<int kDimensions>
void AnalyticCurl(NoiseData& d)
{
    const math::float4 f = math::Splat(0.5f), scale = math::Splat(2.0f), multiplier = math::Splat(0.5f);
    for (size_t i = 0; i < kNoiseParticles; i += 4)
    {
        const math::float4 x = _mm_loadu_ps(&d.positions[0][i]), y = _mm_loadu_ps(&d.positions[1][i]), z = _mm_loadu_ps(&d.positions[2][i]);
        const math::float4 x2 = _mm_add_ps(x, math::Splat(100.0f));
        const math::float4 p1[3] = {z, y, x}, p2[3] = {x2, z, y}, p3[3] = {y, x2, z};
        const NoiseDerivatives d1 = FractalNoiseDerivatives<kDimensions>(p1, f, 2, scale, multiplier);
        const NoiseDerivatives d2 = FractalNoiseDerivatives<kDimensions>(p2, f, 2, scale, multiplier);
        const NoiseDerivatives d3 = FractalNoiseDerivatives<kDimensions>(p3, f, 2, scale, multiplier);
        _mm_storeu_ps(&d.curl[0][i], _mm_sub_ps(d3.a, d2.b));
        _mm_storeu_ps(&d.curl[1][i], _mm_sub_ps(d1.a, d3.b));
        _mm_storeu_ps(&d.curl[2][i], _mm_sub_ps(d2.a, d1.b));
    }
}

// Two octaves of glm's noise at a point of kDimensions inputs.
template<int kDimensions>
float GlmFractal(const float* p)
{
    float sum = 0.0f, amplitude = 1.0f, f = 0.5f;
    for (int octave = 0; octave < 2; ++octave)
    {
        if constexpr (kDimensions == 1)
            sum += amplitude * glm::perlin(glm::vec2(p[0] * f, 0.0f));
        else if constexpr (kDimensions == 2)
            sum += amplitude * glm::perlin(glm::vec2(p[0] * f, p[1] * f));
        else
            sum += amplitude * glm::perlin(glm::vec3(p[0] * f, p[1] * f, p[2] * f));
        amplitude *= 0.5f;
        f *= 2.0f;
    }
    return sum / 1.5f;
}

// The derivatives along the first two inputs by central differences.
template<int kDimensions>
void CentralDifferences(float* p, float& da, float& db)
{
    const float h = 1e-3f;
    const float a = p[0];
    p[0] = a + h;
    const float ap = GlmFractal<kDimensions>(p);
    p[0] = a - h;
    const float am = GlmFractal<kDimensions>(p);
    p[0] = a;
    da = (ap - am) / (2.0f * h);
    db = 0.0f;
    if constexpr (kDimensions > 1)
    {
        const float b = p[1];
        p[1] = b + h;
        const float bp = GlmFractal<kDimensions>(p);
        p[1] = b - h;
        const float bm = GlmFractal<kDimensions>(p);
        p[1] = b;
        db = (bp - bm) / (2.0f * h);
    }
}

template<int kDimensions>
void DifferencedCurl(NoiseData& d)
{
    for (size_t i = 0; i < kNoiseParticles; ++i)
    {
        const float x = d.positions[0][i], y = d.positions[1][i], z = d.positions[2][i];
        float p1[3] = {z, y, x}, p2[3] = {x + 100.0f, z, y}, p3[3] = {y, x + 100.0f, z};
        float d1a, d1b, d2a, d2b, d3a, d3b;
        CentralDifferences<kDimensions>(p1, d1a, d1b);
        CentralDifferences<kDimensions>(p2, d2a, d2b);
        CentralDifferences<kDimensions>(p3, d3a, d3b);
        d.curl[0][i] = d3a - d2b;
        d.curl[1][i] = d1a - d3b;
        d.curl[2][i] = d2a - d1b;
    }
}

template<int kDimensions>
void BM_Kestu_CurlNoise(benchmark::State& state)
{
    NoiseData& d = GetNoiseData();
    for (auto _ : state)
    {
        AnalyticCurl<kDimensions>(d);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseParticles));
}

template<int kDimensions>
void BM_Anchor_GlmCurlByDifferences(benchmark::State& state)
{
    NoiseData& d = GetNoiseData();
    for (auto _ : state)
    {
        DifferencedCurl<kDimensions>(d);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseParticles));
}

void BM_Kestu_CustomDataVector(benchmark::State& state)
{
    NoiseData& d = GetNoiseData();
    for (auto _ : state)
    {
        d.custom.Update(d.particles, 0, kNoiseParticles);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseParticles));
}

void BM_Anchor_CustomDataScalarLoop(benchmark::State& state)
{
    NoiseData& d = GetNoiseData();
    const uint32_t* seeds = d.particles.randomSeed.data();
    for (auto _ : state)
    {
        for (int c = 0; c < 4; ++c)
        {
            float* out = d.anchorOut.data() + size_t(c) * kNoiseParticles;
            for (size_t i = 0; i < kNoiseParticles; ++i)
                out[i] = -1.0f + 3.0f * ParticleRandom01(seeds[i], 1940387771u + uint32_t(c));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseParticles));
}

// The job queue with exactly workers workers.
void UseNoiseWorkers(int32_t workers)
{
    if (IsJobQueueCreated() && int32_t(GetJobQueueWorkerCount()) == workers)
        return;
    if (IsJobQueueCreated())
        DestroyJobQueue();
    CreateJobQueue("Job", "Job.Worker", workers);
}

void BM_Kestu_NoiseJobs(benchmark::State& state)
{
    UseNoiseWorkers(int32_t(state.range(0)));
    static ParticleSystemParticles* particles = [] {
        NoiseData& d = GetNoiseData();
        ParticleSystemParticles* made = KESTU_NEW(ParticleSystemParticles, MemLabelIdentifier::Particles, MemLabelIdentifier::Particles);
        made->SetParticleCount(kNoiseParticles);
        for (size_t i = 0; i < kNoiseParticles; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                made->position[axis][i] = d.positions[axis][i];
                made->animatedVelocity[axis][i] = 0.0f;
            }
            made->agePercent[i] = float(i % 100);
            made->randomSeed[i] = uint32_t(i * 2654435761u);
        }
        return made;
    }();
    static ParticleSystemReadOnlyState settings(MemLabelIdentifier::Particles);
    static NoiseModule* module = [] {
        NoiseModule* made = KESTU_NEW(NoiseModule, MemLabelIdentifier::Particles, MemLabelIdentifier::Particles);
        made->enabled = true;
        made->octaves = 2;
        return made;
    }();
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (auto _ : state)
    {
        module->Update(settings, *particles, 0, kNoiseParticles, steps, false, 0.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kNoiseParticles));
}

BENCHMARK_TEMPLATE(BM_Kestu_CurlNoise, 1);
BENCHMARK_TEMPLATE(BM_Anchor_GlmCurlByDifferences, 1);
BENCHMARK_TEMPLATE(BM_Kestu_CurlNoise, 2);
BENCHMARK_TEMPLATE(BM_Anchor_GlmCurlByDifferences, 2);
BENCHMARK_TEMPLATE(BM_Kestu_CurlNoise, 3);
BENCHMARK_TEMPLATE(BM_Anchor_GlmCurlByDifferences, 3);
BENCHMARK(BM_Kestu_CustomDataVector);
BENCHMARK(BM_Anchor_CustomDataScalarLoop);
BENCHMARK(BM_Kestu_NoiseJobs)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();
} // namespace

void PrepareNoiseBenchmarks()
{
    GetNoiseData();
}

void PrintNoiseRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("3D two-octave curl, analytic vs glm::perlin central differences", "BM_Kestu_CurlNoise<3>", "BM_Anchor_GlmCurlByDifferences<3>");
    reporter.PrintLabelledRatio("2D two-octave curl, analytic vs glm::perlin central differences", "BM_Kestu_CurlNoise<2>", "BM_Anchor_GlmCurlByDifferences<2>");
    reporter.PrintLabelledRatio("1D two-octave curl, analytic vs glm::perlin central differences", "BM_Kestu_CurlNoise<1>", "BM_Anchor_GlmCurlByDifferences<1>");
    reporter.PrintLabelledRatio("custom data two-constants vector vs scalar ParticleRandom01 loop", "BM_Kestu_CustomDataVector", "BM_Anchor_CustomDataScalarLoop");
    reporter.PrintLabelledRatio("noise update of 10,000 particles, 2 workers vs 1", "BM_Kestu_NoiseJobs/2", "BM_Kestu_NoiseJobs/1");
    reporter.PrintLabelledRatio("noise update of 10,000 particles, 8 workers vs 1", "BM_Kestu_NoiseJobs/8", "BM_Kestu_NoiseJobs/1");
}
