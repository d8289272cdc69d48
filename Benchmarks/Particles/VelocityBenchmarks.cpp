// The velocity-over-lifetime module against plain code in the same run, over 100,000 particles:
// - VelocityModule::Update with a constant, a random-between-constants and a polynomial-curve
//   linear velocity against a scalar loop adding one constant vector (the least such a stage
//   can cost);
// - the orbital stage (orbitalZ constant) against glm::rotate of each particle's offset by its
//   step's angle;
// - VelocityModule::UpdateProcedural (the ramp's closed form) against stepping the same particles
//   through 60 regular steps of the same curve, the reason the closed form exists.
#include "Benchmarks/Particles/ParticleBenchmarkFixture.h"
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace
{
using namespace Kestu::Bench;

constexpr size_t kVelocityParticles = 100000;
constexpr int kAnchorSteps = 60;

struct VelocityData
{
    VelocityData()
    {
        particles.SetParticleCount(kVelocityParticles);
        for (size_t i = 0; i < kVelocityParticles; ++i)
        {
            particles.agePercent[i] = ParticleAgePercent(i);
            particles.randomSeed[i] = ParticleSeed(i);
            particles.invStartLifetime[i] = 0.5f;
            for (int axis = 0; axis < 3; ++axis)
                particles.position[axis][i] = float((i + axis) % 17) * 0.1f + 0.5f;
        }
        velocity.enabled = true;
        x.assign(kVelocityParticles, 0.0f);
        y.assign(kVelocityParticles, 0.0f);
        z.assign(kVelocityParticles, 0.0f);
    }
    ParticleSystemParticles particles{MemLabelIdentifier::Particles};
    ParticleSystemReadOnlyState settings{MemLabelIdentifier::Particles};
    ParticleSystemState systemState;
    VelocityModule velocity{MemLabelIdentifier::Particles};
    std::vector<float> x, y, z;
};

void SetLinear(VelocityModule& module, uint16_t mode)
{
    for (MinMaxCurve* curve : {&module.x, &module.y, &module.z})
    {
        curve->Initialize(mode, 2.0f);
        curve->minScalar = -1.0f;
        curve->SetOptimized(curve->UpdateOptimizedCurves());
    }
    for (MinMaxCurve* curve : {&module.orbitalX, &module.orbitalY, &module.orbitalZ, &module.radial})
        curve->Initialize(kMinMaxCurveScalar, 0.0f);
}

void RunUpdate(benchmark::State& state, VelocityData& d)
{
    const float dt[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    TimePasses(state, kVelocityParticles, [&] { d.velocity.Update(d.settings, d.systemState, d.particles, 0, kVelocityParticles, dt); });
}

void BM_Kestu_VelocityLinearConstant(benchmark::State& state)
{
    VelocityData& d = SharedData<VelocityData>();
    SetLinear(d.velocity, kMinMaxCurveScalar);
    RunUpdate(state, d);
}

void BM_Kestu_VelocityLinearTwoConstants(benchmark::State& state)
{
    VelocityData& d = SharedData<VelocityData>();
    SetLinear(d.velocity, kMinMaxCurveTwoScalars);
    RunUpdate(state, d);
}

void BM_Kestu_VelocityLinearCurve(benchmark::State& state)
{
    VelocityData& d = SharedData<VelocityData>();
    SetLinear(d.velocity, kMinMaxCurveCurve);
    RunUpdate(state, d);
}

void BM_Anchor_AddConstantVector(benchmark::State& state)
{
    VelocityData& d = SharedData<VelocityData>();
    const float v[3] = {2.0f, 2.0f, 2.0f};
    TimePasses(state, kVelocityParticles, [&] {
        for (size_t i = 0; i < kVelocityParticles; ++i)
        {
            d.x[i] += v[0];
            d.y[i] += v[1];
            d.z[i] += v[2];
        }
    });
}

void BM_Kestu_VelocityOrbital(benchmark::State& state)
{
    VelocityData& d = SharedData<VelocityData>();
    SetLinear(d.velocity, kMinMaxCurveScalar);
    d.velocity.x.Initialize(kMinMaxCurveScalar, 0.0f);
    d.velocity.y.Initialize(kMinMaxCurveScalar, 0.0f);
    d.velocity.z.Initialize(kMinMaxCurveScalar, 0.0f);
    d.velocity.orbitalZ.Initialize(kMinMaxCurveScalar, 3.0f);
    RunUpdate(state, d);
}

void BM_Anchor_GlmRotateOffsets(benchmark::State& state)
{
    VelocityData& d = SharedData<VelocityData>();
    const float dt = 0.02f;
    TimePasses(state, kVelocityParticles, [&] {
        for (size_t i = 0; i < kVelocityParticles; ++i)
        {
            const glm::vec3 p(d.particles.position[0][i], d.particles.position[1][i], d.particles.position[2][i]);
            const glm::vec3 q = glm::vec3(glm::rotate(glm::mat4(1.0f), 3.0f * dt, glm::vec3(0.0f, 0.0f, 1.0f)) * glm::vec4(p, 1.0f));
            d.x[i] += (q.x - p.x) / dt;
            d.y[i] += (q.y - p.y) / dt;
            d.z[i] += (q.z - p.z) / dt;
        }
    });
}

void BM_Kestu_VelocityProcedural(benchmark::State& state)
{
    VelocityData& d = SharedData<VelocityData>();
    SetLinear(d.velocity, kMinMaxCurveCurve);
    TimePasses(state, kVelocityParticles, [&] { d.velocity.UpdateProcedural(d.settings, d.systemState, d.particles, 0, kVelocityParticles); });
}

void BM_Anchor_SixtyRegularSteps(benchmark::State& state)
{
    VelocityData& d = SharedData<VelocityData>();
    SetLinear(d.velocity, kMinMaxCurveCurve);
    const TwoSegmentCubic ramp = d.velocity.x.GetMaxPolynomial();
    TimePasses(state, kVelocityParticles, [&] {
        for (size_t i = 0; i < kVelocityParticles; ++i)
        {
            const float lifetime = 1.0f / d.particles.invStartLifetime[i];
            const float end = d.particles.agePercent[i] * 0.01f;
            const float dt = end / float(kAnchorSteps);
            float px = 0.0f, py = 0.0f, pz = 0.0f;
            for (int step = 0; step < kAnchorSteps; ++step)
            {
                const float v = ramp.Evaluate(float(step) * dt) * lifetime * dt;
                px += v;
                py += v;
                pz += v;
            }
            d.x[i] = px;
            d.y[i] = py;
            d.z[i] = pz;
        }
    });
}

BENCHMARK(BM_Kestu_VelocityLinearConstant);
BENCHMARK(BM_Kestu_VelocityLinearTwoConstants);
BENCHMARK(BM_Kestu_VelocityLinearCurve);
BENCHMARK(BM_Anchor_AddConstantVector);
BENCHMARK(BM_Kestu_VelocityOrbital);
BENCHMARK(BM_Anchor_GlmRotateOffsets);
BENCHMARK(BM_Kestu_VelocityProcedural);
BENCHMARK(BM_Anchor_SixtyRegularSteps);
} // namespace

void PrepareVelocityBenchmarks()
{
    SharedData<VelocityData>();
}

void PrintVelocityRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("VelocityModule::Update linear constant vs adding a constant vector", "BM_Kestu_VelocityLinearConstant", "BM_Anchor_AddConstantVector");
    reporter.PrintLabelledRatio("VelocityModule::Update linear two constants vs adding a constant vector", "BM_Kestu_VelocityLinearTwoConstants",
        "BM_Anchor_AddConstantVector");
    reporter.PrintLabelledRatio("VelocityModule::Update linear polynomial curve vs adding a constant vector", "BM_Kestu_VelocityLinearCurve",
        "BM_Anchor_AddConstantVector");
    reporter.PrintLabelledRatio("orbital stage vs glm::rotate of each offset", "BM_Kestu_VelocityOrbital", "BM_Anchor_GlmRotateOffsets");
    reporter.PrintLabelledRatio("UpdateProcedural vs 60 regular steps", "BM_Kestu_VelocityProcedural", "BM_Anchor_SixtyRegularSteps");
}
