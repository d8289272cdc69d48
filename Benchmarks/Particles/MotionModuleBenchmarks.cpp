// The size, rotation and limit-velocity kernels against plain code in the same run, over 10,000
// particles:
// - SizeModule::UpdateSize with the default line (its polynomial form) against a scalar loop
//   calling AnimationCurve::Evaluate per particle;
// - ClampVelocityModule::Update limiting the magnitude to a constant against a scalar loop over
//   std::vector<float> with the same arithmetic;
// - RotationModule::UpdateAngularVelocity with a constant against a scalar std::vector<float>
//   loop drawing the same direction per particle.
#include "Benchmarks/Particles/ParticleBenchmarkFixture.h"
#include <cmath>
#include <vector>
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace
{
using namespace Kestu::Bench;

constexpr size_t kMotionParticles = 10000;

float StartSpeed(size_t i, int axis)
{
    return float((i + size_t(axis)) % 5);
}

struct MotionData
{
    MotionData()
    {
        particles.AddNoiseSize();
        particles.AddAngularVelocity();
        particles.SetParticleCount(kMotionParticles);
        for (std::vector<float>* v : {&ages, &sizes, &currentSizes, &angular})
            v->resize(kMotionParticles);
        for (int axis = 0; axis < 3; ++axis)
        {
            velocity[axis].resize(kMotionParticles);
            moduleVelocity[axis].assign(kMotionParticles, 0.25f);
        }
        seeds.resize(kMotionParticles);
        for (size_t i = 0; i < kMotionParticles; ++i)
        {
            ages[i] = particles.agePercent[i] = ParticleAgePercent(i);
            seeds[i] = particles.randomSeed[i] = ParticleSeed(i);
            sizes[i] = particles.size[0][i] = 1.0f + float(i % 7);
            angular[i] = particles.angularVelocity[2][i] = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                particles.animatedVelocity[axis][i] = 0.25f;
                particles.velocity[axis][i] = velocity[axis][i] = StartSpeed(i, axis);
            }
        }
        clamp.magnitude.Initialize(kMinMaxCurveScalar, 2.0f);
        clamp.dampen = 0.5f;
        settings.moveWithTransform = kSimulationSpaceWorld;
    }

    ParticleSystemParticles particles{MemLabelIdentifier::Particles};
    SizeModule sizeModule{MemLabelIdentifier::Particles};
    RotationModule rotationModule{MemLabelIdentifier::Particles};
    ClampVelocityModule clamp{MemLabelIdentifier::Particles};
    ParticleSystemReadOnlyState settings{MemLabelIdentifier::Particles};
    ParticleSystemState state;
    std::vector<float> ages, sizes, currentSizes, angular;
    std::vector<float> velocity[3], moduleVelocity[3];
    std::vector<uint32_t> seeds;
};

void BM_Kestu_SizeOverLifetime(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    TimePasses(state, kMotionParticles, [&] { d.sizeModule.UpdateSize(d.particles, 0, kMotionParticles); });
}

void BM_Anchor_SizeCurveEvaluatePerParticle(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    const AnimationCurve& curve = *d.sizeModule.curve.FindMaxCurve();
    const float scalar = d.sizeModule.curve.scalar;
    TimePasses(state, kMotionParticles, [&] {
        for (size_t i = 0; i < kMotionParticles; ++i)
        {
            const float v = curve.EvaluateWithoutCache(d.ages[i] * 0.01f) * scalar;
            d.currentSizes[i] = d.sizes[i] * (v > 0.0f ? v : 0.0f);
        }
    });
}

void BM_Kestu_LimitMagnitude(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    const math::float4 dt = math::Splat(1.0f / 60.0f);
    TimePasses(state, kMotionParticles, [&] {
        // The limit pulls the speeds down: start each pass from the same ones.
        state.PauseTiming();
        for (int axis = 0; axis < 3; ++axis)
            for (size_t i = 0; i < kMotionParticles; ++i)
                d.particles.velocity[axis][i] = StartSpeed(i, axis);
        state.ResumeTiming();
        d.clamp.Update(d.settings, d.state, d.particles, 0, kMotionParticles, dt);
    });
}

void BM_Anchor_VectorLimitMagnitude(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    const float k = 1.0f - std::pow(0.5f, 0.5f);
    const float limit = 2.0f;
    TimePasses(state, kMotionParticles, [&] {
        state.PauseTiming();
        for (int axis = 0; axis < 3; ++axis)
            for (size_t i = 0; i < kMotionParticles; ++i)
                d.velocity[axis][i] = StartSpeed(i, axis);
        state.ResumeTiming();
        for (size_t i = 0; i < kMotionParticles; ++i)
        {
            const float x = d.velocity[0][i] + d.moduleVelocity[0][i];
            const float y = d.velocity[1][i] + d.moduleVelocity[1][i];
            const float z = d.velocity[2][i] + d.moduleVelocity[2][i];
            const float q = x * x + y * y + z * z;
            const float length = std::sqrt(q);
            const float speed = length > limit ? length + k * (limit - length) : length;
            const float scale = q > 1e-30f ? speed / length : 0.0f;
            d.velocity[0][i] = x * scale - d.moduleVelocity[0][i];
            d.velocity[1][i] = y * scale - d.moduleVelocity[1][i];
            d.velocity[2][i] = z * scale - d.moduleVelocity[2][i];
        }
    });
}

void BM_Kestu_RotationOverLifetime(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    TimePasses(state, kMotionParticles, [&] { d.rotationModule.UpdateAngularVelocity(d.particles, 0.5f, 0, kMotionParticles); });
}

void BM_Anchor_VectorRotationConstant(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    const float speed = d.rotationModule.curve.scalar;
    TimePasses(state, kMotionParticles, [&] {
        for (size_t i = 0; i < kMotionParticles; ++i)
            d.angular[i] += (ParticleRandom01(d.seeds[i], RotationModule::kDirectionStream) > 0.5f ? 1.0f : -1.0f) * speed;
    });
}

BENCHMARK(BM_Kestu_SizeOverLifetime);
BENCHMARK(BM_Anchor_SizeCurveEvaluatePerParticle);
BENCHMARK(BM_Kestu_LimitMagnitude);
BENCHMARK(BM_Anchor_VectorLimitMagnitude);
BENCHMARK(BM_Kestu_RotationOverLifetime);
BENCHMARK(BM_Anchor_VectorRotationConstant);
} // namespace

void PrepareMotionModuleBenchmarks()
{
    SharedData<MotionData>();
}

void PrintMotionModuleRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("SizeModule::UpdateSize, polynomial line vs AnimationCurve::Evaluate per particle", "BM_Kestu_SizeOverLifetime",
        "BM_Anchor_SizeCurveEvaluatePerParticle");
    reporter.PrintLabelledRatio("ClampVelocityModule::Update, constant magnitude vs std::vector<float> loop", "BM_Kestu_LimitMagnitude", "BM_Anchor_VectorLimitMagnitude");
    reporter.PrintLabelledRatio("RotationModule::UpdateAngularVelocity, constant vs std::vector<float> loop", "BM_Kestu_RotationOverLifetime",
        "BM_Anchor_VectorRotationConstant");
}
