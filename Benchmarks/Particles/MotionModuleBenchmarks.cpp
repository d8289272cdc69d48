// The size, rotation, limit-velocity and inherit-velocity kernels against plain code in the same
// run, over 10,000 particles:
// - SizeModule::UpdateSize with the default line (its polynomial form) against a scalar loop
//   calling AnimationCurve::Evaluate per particle, and against the same kernel's general instance
//   (the curve without its polynomial form: AnimationCurve::Evaluate per particle);
// - SizeBySpeedModule::UpdateSize with the default line against a scalar std::vector<float> loop
//   taking std::sqrt of the speed and the same polynomial;
// - ClampVelocityModule::Update limiting the magnitude to a constant, limiting each axis to a
//   constant and applying a constant drag, each against a scalar loop over std::vector<float>
//   with the same arithmetic; and limiting the magnitude to the default line against the general
//   instance of the same curve;
// - RotationModule::UpdateAngularVelocity and IntegratePrewarm with a constant against scalar
//   std::vector<float> loops drawing the same direction per particle;
// - InheritVelocityModule::UpdateInheritVelocity taking a constant share of the emitter's velocity
//   against a scalar loop adding it to std::vector<float> module velocities.
#include "Benchmarks/Particles/ParticleBenchmarkFixture.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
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
        for (std::vector<float>* v : {&ages, &sizes, &currentSizes, &angular, &rotation, &inverseLifetimes})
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
            rotation[i] = particles.rotation[2][i] = 0.0f;
            inverseLifetimes[i] = particles.invStartLifetime[i] = 0.5f + 0.01f * float(i % 11);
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
    std::vector<float> ages, sizes, currentSizes, angular, rotation, inverseLifetimes;
    std::vector<float> velocity[3], moduleVelocity[3];
    std::vector<uint32_t> seeds;
};

// The limits and the drag slow the particles: each pass starts from the same speeds.
void RestartSpeeds(benchmark::State& state, float* const (&velocity)[3])
{
    state.PauseTiming();
    for (int axis = 0; axis < 3; ++axis)
        for (size_t i = 0; i < kMotionParticles; ++i)
            velocity[axis][i] = StartSpeed(i, axis);
    state.ResumeTiming();
}

// One update of the module over the particles, from the same speeds each pass.
void TimeClampVelocity(benchmark::State& state, MotionData& d, const ClampVelocityModule& module)
{
    float* const velocity[3] = {d.particles.velocity[0].data(), d.particles.velocity[1].data(), d.particles.velocity[2].data()};
    TimePasses(state, kMotionParticles, [&] {
        RestartSpeeds(state, velocity);
        module.Update(d.settings, d.state, d.particles, 0, kMotionParticles, math::Splat(1.0f / 60.0f));
    });
}

// Damping 0.5 towards a magnitude limit on the default line, with or without its polynomial form.
void TimeMagnitudeCurve(benchmark::State& state, bool optimised)
{
    ClampVelocityModule module(MemLabelIdentifier::Particles);
    module.dampen = 0.5f;
    module.magnitude.Initialize(kMinMaxCurveCurve, 2.0f);
    module.magnitude.SetOptimized(optimised);
    TimeClampVelocity(state, SharedData<MotionData>(), module);
}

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
    TimeClampVelocity(state, SharedData<MotionData>(), SharedData<MotionData>().clamp);
}

void BM_Anchor_VectorLimitMagnitude(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    const float k = 1.0f - std::pow(0.5f, 0.5f);
    const float limit = 2.0f;
    float* const velocity[3] = {d.velocity[0].data(), d.velocity[1].data(), d.velocity[2].data()};
    TimePasses(state, kMotionParticles, [&] {
        RestartSpeeds(state, velocity);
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

void BM_Anchor_SizeOverLifetimeGeneralCurve(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    SizeModule general(MemLabelIdentifier::Particles);
    general.curve.SetOptimized(false);
    TimePasses(state, kMotionParticles, [&] { general.UpdateSize(d.particles, 0, kMotionParticles); });
}

void BM_Kestu_SizeBySpeed(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    SizeBySpeedModule module(MemLabelIdentifier::Particles);
    module.range = Vector2f(0.0f, 8.0f);
    TimePasses(state, kMotionParticles, [&] { module.UpdateSize(d.particles, 0, kMotionParticles, false); });
}

void BM_Anchor_VectorSizeBySpeed(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    SizeBySpeedModule module(MemLabelIdentifier::Particles);
    const TwoSegmentCubic line = module.curve.GetMaxPolynomial();
    const ParticleSpeedRange mapping(Vector2f(0.0f, 8.0f));
    TimePasses(state, kMotionParticles, [&] {
        for (size_t i = 0; i < kMotionParticles; ++i)
        {
            const float x = d.velocity[0][i] + d.moduleVelocity[0][i];
            const float y = d.velocity[1][i] + d.moduleVelocity[1][i];
            const float z = d.velocity[2][i] + d.moduleVelocity[2][i];
            const float v = line.Evaluate(mapping.Map(std::sqrt(x * x + y * y + z * z)));
            d.currentSizes[i] = d.sizes[i] * (v > 0.0f ? v : 0.0f);
        }
    });
}

void BM_Kestu_LimitPerAxis(benchmark::State& state)
{
    ClampVelocityModule module(MemLabelIdentifier::Particles);
    module.separateAxis = true;
    module.inWorldSpace = true;
    module.dampen = 0.5f;
    for (MinMaxCurve* axis : {&module.x, &module.y, &module.z})
        axis->Initialize(kMinMaxCurveScalar, 2.0f);
    TimeClampVelocity(state, SharedData<MotionData>(), module);
}

void BM_Anchor_VectorLimitPerAxis(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    const float k = 1.0f - std::pow(0.5f, 0.5f);
    const float limit = 2.0f;
    float* const velocity[3] = {d.velocity[0].data(), d.velocity[1].data(), d.velocity[2].data()};
    TimePasses(state, kMotionParticles, [&] {
        RestartSpeeds(state, velocity);
        for (int axis = 0; axis < 3; ++axis)
            for (size_t i = 0; i < kMotionParticles; ++i)
            {
                const float u = velocity[axis][i] + d.moduleVelocity[axis][i];
                const float s = std::fabs(u) > limit ? std::fabs(u) + k * (limit - std::fabs(u)) : std::fabs(u);
                velocity[axis][i] = (u > 0.0f ? s : (u < 0.0f ? -s : 0.0f)) - d.moduleVelocity[axis][i];
            }
    });
}

void BM_Kestu_Drag(benchmark::State& state)
{
    ClampVelocityModule module(MemLabelIdentifier::Particles);
    module.drag.Initialize(kMinMaxCurveScalar, 0.1f);
    TimeClampVelocity(state, SharedData<MotionData>(), module);
}

void BM_Anchor_VectorDrag(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    const float dt = 1.0f / 60.0f, drag = 0.1f;
    float* const velocity[3] = {d.velocity[0].data(), d.velocity[1].data(), d.velocity[2].data()};
    TimePasses(state, kMotionParticles, [&] {
        RestartSpeeds(state, velocity);
        for (size_t i = 0; i < kMotionParticles; ++i)
        {
            const float x = velocity[0][i] + d.moduleVelocity[0][i];
            const float y = velocity[1][i] + d.moduleVelocity[1][i];
            const float z = velocity[2][i] + d.moduleVelocity[2][i];
            const float speed = std::sqrt(x * x + y * y + z * z);
            const float radius = d.currentSizes[i] * 0.5f;
            const float slowed = std::max(0.0f, speed - dt * drag * (3.14159265f * radius * radius) * (speed * speed));
            const float scale = speed > 1e-15f ? slowed / speed : 0.0f;
            velocity[0][i] = x * scale - d.moduleVelocity[0][i];
            velocity[1][i] = y * scale - d.moduleVelocity[1][i];
            velocity[2][i] = z * scale - d.moduleVelocity[2][i];
        }
    });
}

void BM_Kestu_LimitMagnitudeCurve(benchmark::State& state)
{
    TimeMagnitudeCurve(state, true);
}

void BM_Anchor_LimitMagnitudeGeneralCurve(benchmark::State& state)
{
    TimeMagnitudeCurve(state, false);
}

void BM_Kestu_RotationPrewarm(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    TimePasses(state, kMotionParticles, [&] { d.rotationModule.IntegratePrewarm(d.particles, 0.5f, 0, kMotionParticles); });
}

void BM_Anchor_VectorRotationPrewarm(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    const float speed = d.rotationModule.curve.scalar;
    TimePasses(state, kMotionParticles, [&] {
        for (size_t i = 0; i < kMotionParticles; ++i)
        {
            const float direction = ParticleRandom01(d.seeds[i], RotationModule::kDirectionStream) > 0.5f ? 1.0f : -1.0f;
            d.rotation[i] += (1.0f / d.inverseLifetimes[i]) * direction * (d.ages[i] * 0.01f * speed);
        }
    });
}

void BM_Kestu_InheritCurrentVelocity(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    InheritVelocityModule module(MemLabelIdentifier::Particles);
    module.mode = kInheritVelocityCurrent;
    module.curve.Initialize(kMinMaxCurveScalar, 0.5f);
    ParticleSystemState moving;
    moving.emitterVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    TimePasses(state, kMotionParticles, [&] { module.UpdateInheritVelocity(d.settings, moving, d.particles, 0, kMotionParticles); });
}

void BM_Anchor_VectorInheritCurrentVelocity(benchmark::State& state)
{
    MotionData& d = SharedData<MotionData>();
    const float add[3] = {0.5f, 1.0f, 1.5f};
    TimePasses(state, kMotionParticles, [&] {
        for (int axis = 0; axis < 3; ++axis)
        {
            float* module = d.moduleVelocity[axis].data();
            for (size_t i = 0; i < kMotionParticles; ++i)
                module[i] += add[axis];
        }
    });
}

BENCHMARK(BM_Kestu_SizeOverLifetime);
BENCHMARK(BM_Anchor_SizeCurveEvaluatePerParticle);
BENCHMARK(BM_Kestu_LimitMagnitude);
BENCHMARK(BM_Anchor_VectorLimitMagnitude);
BENCHMARK(BM_Kestu_RotationOverLifetime);
BENCHMARK(BM_Anchor_VectorRotationConstant);
BENCHMARK(BM_Anchor_SizeOverLifetimeGeneralCurve);
BENCHMARK(BM_Kestu_SizeBySpeed);
BENCHMARK(BM_Anchor_VectorSizeBySpeed);
BENCHMARK(BM_Kestu_LimitPerAxis);
BENCHMARK(BM_Anchor_VectorLimitPerAxis);
BENCHMARK(BM_Kestu_Drag);
BENCHMARK(BM_Anchor_VectorDrag);
BENCHMARK(BM_Kestu_LimitMagnitudeCurve);
BENCHMARK(BM_Anchor_LimitMagnitudeGeneralCurve);
BENCHMARK(BM_Kestu_RotationPrewarm);
BENCHMARK(BM_Anchor_VectorRotationPrewarm);
BENCHMARK(BM_Kestu_InheritCurrentVelocity);
BENCHMARK(BM_Anchor_VectorInheritCurrentVelocity);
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
    reporter.PrintLabelledRatio("SizeModule::UpdateSize, polynomial line vs the general instance", "BM_Kestu_SizeOverLifetime", "BM_Anchor_SizeOverLifetimeGeneralCurve");
    reporter.PrintLabelledRatio("SizeBySpeedModule::UpdateSize, polynomial line vs std::vector<float> loop with std::sqrt", "BM_Kestu_SizeBySpeed",
        "BM_Anchor_VectorSizeBySpeed");
    reporter.PrintLabelledRatio("ClampVelocityModule::Update, constant per-axis limits vs std::vector<float> loop", "BM_Kestu_LimitPerAxis",
        "BM_Anchor_VectorLimitPerAxis");
    reporter.PrintLabelledRatio("ClampVelocityModule::Update, constant drag vs std::vector<float> loop", "BM_Kestu_Drag", "BM_Anchor_VectorDrag");
    reporter.PrintLabelledRatio("ClampVelocityModule::Update, magnitude polynomial line vs the general instance", "BM_Kestu_LimitMagnitudeCurve",
        "BM_Anchor_LimitMagnitudeGeneralCurve");
    reporter.PrintLabelledRatio("RotationModule::IntegratePrewarm, constant vs std::vector<float> loop", "BM_Kestu_RotationPrewarm", "BM_Anchor_VectorRotationPrewarm");
    reporter.PrintLabelledRatio("InheritVelocityModule, current velocity constant vs std::vector<float> loop", "BM_Kestu_InheritCurrentVelocity",
        "BM_Anchor_VectorInheritCurrentVelocity");
}
