// The noise module's step: the field's place per seed, the push against the curl assembled here
// from the field routines, the scroll, the quality error, and the split into jobs on real
// workers giving the same particles as one job.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

// Named: the test sources build in unity batches.
namespace noisemoduletest
{
const MemLabelId kNoiseLabel = MemLabelIdentifier::Particles;

// count particles spread over space, at rest, with their own seeds.
struct NoiseStore
{
    explicit NoiseStore(size_t count) : particles(kNoiseLabel)
    {
        particles.SetParticleCount(count);
        for (size_t i = 0; i < count; ++i)
        {
            particles.position[0][i] = 0.37f * float(i) - 40.0f;
            particles.position[1][i] = std::sin(float(i)) * 9.0f;
            particles.position[2][i] = 0.011f * float(i * i % 977);
            for (int axis = 0; axis < 3; ++axis)
                particles.animatedVelocity[axis][i] = 0.0f;
            particles.rotation[2][i] = 0.0f;
            particles.randomSeed[i] = uint32_t(5000 + 13 * i);
            particles.agePercent[i] = 0.0f;
        }
        particles.AddNoiseStreamA();
        particles.AddNoiseStreamB();
    }
    ParticleSystemParticles particles;
};

TEST(NoiseModule, TheFieldPlaceFollowsTheSystemSeed)
{
    const float expected[2][3] = {{0.5841396f, 0.5840824f, 0.6736069f}, {0.9996847f, 0.7742628f, 0.6809838f}};
    for (uint32_t seed = 0; seed < 2; ++seed)
    {
        float offset[4];
        NoiseModule::GetFieldOffset(seed, offset);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected[seed][i], offset[i], 1e-7f) << seed << " " << i;
        EXPECT_EQ(0.0f, offset[3]);
    }
}

TEST(NoiseModule, TheModuleVelocityGetsTheDampedCurl)
{
    NoiseStore store(9);
    ParticleSystemParticles& p = store.particles;
    ParticleSystemReadOnlyState settings(kNoiseLabel);
    settings.randomSeed = 3;
    NoiseModule module(kNoiseLabel);
    module.enabled = true;
    module.frequency = 0.5f;
    module.octaves = 2;
    const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    module.Update(settings, p, 0, 9, steps, true, 0.0f);

    float offset[4];
    NoiseModule::GetFieldOffset(3, offset);
    const math::float4 f = math::Splat(0.5f);
    for (size_t i = 0; i < 9; ++i)
    {
        const float x = p.position[0][i] + 100.0f * offset[0], y = p.position[1][i] + 100.0f * offset[1], z = p.position[2][i] + 100.0f * offset[2];
        const math::float4 s1[3] = {math::Splat(z), math::Splat(y), math::Splat(x)};
        const math::float4 s2[3] = {math::Splat(x + 100.0f), math::Splat(z), math::Splat(y)};
        const math::float4 s3[3] = {math::Splat(y), math::Splat(x + 100.0f), math::Splat(z)};
        const NoiseDerivatives d1 = FractalNoiseDerivatives<3>(s1, f, 2, math::Splat(2.0f), math::Splat(0.5f));
        const NoiseDerivatives d2 = FractalNoiseDerivatives<3>(s2, f, 2, math::Splat(2.0f), math::Splat(0.5f));
        const NoiseDerivatives d3 = FractalNoiseDerivatives<3>(s3, f, 2, math::Splat(2.0f), math::Splat(0.5f));
        const float curl[3] = {_mm_cvtss_f32(d3.a) - _mm_cvtss_f32(d2.b), _mm_cvtss_f32(d1.a) - _mm_cvtss_f32(d3.b), _mm_cvtss_f32(d2.a) - _mm_cvtss_f32(d1.b)};
        for (int axis = 0; axis < 3; ++axis)
        {
            // Strength 1, damping 1 / f, position amount 1.
            const float n = curl[axis] / 0.5f;
            EXPECT_NEAR(n, p.animatedVelocity[axis][i], 1e-5f) << i << " " << axis;
            EXPECT_NEAR(0.1f * n, p.noiseStreamA[axis][i], 1e-6f) << i << " " << axis;
            EXPECT_EQ(p.animatedVelocity[axis][i], p.noiseStreamB[axis][i]) << i << " " << axis;
        }
    }
}

TEST(NoiseModule, DampingCancelsTheFrequency)
{
    struct Case
    {
        bool damping;
        float ratio; // push at frequency 2f over the push at f, for a particle at the origin
    };
    const Case cases[] = {{false, 2.0f}, {true, 1.0f}};
    for (const Case& c : cases)
    {
        float push[2];
        for (int run = 0; run < 2; ++run)
        {
            NoiseStore store(1);
            ParticleSystemReadOnlyState settings(kNoiseLabel);
            NoiseModule module(kNoiseLabel);
            module.damping = c.damping;
            module.quality = 0;
            module.frequency = run == 0 ? 0.25f : 0.5f;
            // The 1D field at a lattice point is +-2f: place the samples on the lattice.
            float offset[4];
            NoiseModule::GetFieldOffset(settings.randomSeed, offset);
            store.particles.position[0][0] = -100.0f * offset[0];
            store.particles.position[1][0] = -100.0f * offset[1];
            store.particles.position[2][0] = -100.0f * offset[2];
            const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
            module.Update(settings, store.particles, 0, 1, steps, true, 0.0f);
            push[run] = std::fabs(store.particles.animatedVelocity[1][0]);
        }
        EXPECT_NEAR(c.ratio, push[1] / push[0], 1e-3f) << c.damping;
    }
}

TEST(NoiseModule, AnUnknownQualityIsReportedAndLeavesTheParticles)
{
    NoiseStore store(5);
    ParticleSystemReadOnlyState settings(kNoiseLabel);
    settings.lengthInSec = 5.0f;
    NoiseModule module(kNoiseLabel);
    module.quality = 7;
    module.scrollSpeed.Initialize(kMinMaxCurveScalar, 3.0f);
    const float steps[4] = {0.5f, 0.25f, 0.25f, 0.25f};
    LogCollector log(LogCollector::kQuietConsole);
    module.Update(settings, store.particles, 0, 5, steps, true, 1.0f);
    EXPECT_EQ(1, log.Count("Unexpected number of dimensions passed to particle noise"));
    EXPECT_EQ(1.5f, module.scrollOffset) << "lane 0's step scrolls, before the check";
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(0.0f, store.particles.animatedVelocity[0][i]);
    // New particles do not scroll the field.
    module.quality = 2;
    module.Update(settings, store.particles, 0, 5, steps, false, 1.0f);
    EXPECT_EQ(1.5f, module.scrollOffset);
    EXPECT_NE(0.0f, store.particles.animatedVelocity[0][0]);
}

TEST(NoiseModule, SeparateAxesDrawTheirStrengthsFromOneSequence)
{
    NoiseStore store(1);
    store.particles.randomSeed[0] = 692788716u;
    ParticleSystemReadOnlyState settings(kNoiseLabel);
    NoiseModule shared(kNoiseLabel), separate(kNoiseLabel);
    for (NoiseModule* module : {&shared, &separate})
        for (MinMaxCurve* curve : {&module->strength, &module->strengthY, &module->strengthZ})
        {
            curve->Initialize(kMinMaxCurveTwoScalars, 1.0f);
            curve->minScalar = 0.0f;
        }
    separate.separateAxes = true;
    const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    float pushes[2][3];
    for (int run = 0; run < 2; ++run)
    {
        NoiseModule& module = run == 0 ? shared : separate;
        for (int axis = 0; axis < 3; ++axis)
            store.particles.animatedVelocity[axis][0] = 0.0f;
        module.Update(settings, store.particles, 0, 1, steps, true, 0.0f);
        for (int axis = 0; axis < 3; ++axis)
            pushes[run][axis] = store.particles.animatedVelocity[axis][0];
    }
    // The first three outputs for this seed: 0.2908293, 0.1602271, 0.9067969; shared uses the first.
    const float draws[3] = {0.2908293f, 0.1602271f, 0.9067969f};
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(draws[axis] / draws[0], pushes[1][axis] / pushes[0][axis], 1e-4f) << axis;
}
} // namespace noisemoduletest

namespace particletest
{
namespace
{
class NoiseJobs : public ParticleUpdateTest
{
};

TEST_F(NoiseJobs, JobsOnWorkersGiveTheParticlesOfOneJobAtATime)
{
    const size_t count = 10000;
    noisemoduletest::NoiseStore split(count), inline_(count);
    ParticleSystemReadOnlyState settings(MemLabelIdentifier::Particles);
    NoiseModule module(MemLabelIdentifier::Particles);
    module.octaves = 3;
    module.separateAxes = true;
    module.rotationAmount.Initialize(kMinMaxCurveScalar, 2.0f);
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    module.Update(settings, split.particles, 0, count, steps, false, 0.0f);
    for (size_t begin = 0; begin < count; begin += 500)
        module.Update(settings, inline_.particles, begin, begin + 500, steps, false, 0.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(0, std::memcmp(split.particles.animatedVelocity[axis].data(), inline_.particles.animatedVelocity[axis].data(), count * sizeof(float))) << axis;
        EXPECT_EQ(0, std::memcmp(split.particles.noiseStreamA[axis].data(), inline_.particles.noiseStreamA[axis].data(), count * sizeof(float))) << axis;
    }
    EXPECT_EQ(0, std::memcmp(split.particles.rotation[2].data(), inline_.particles.rotation[2].data(), count * sizeof(float)));
    EXPECT_NE(0.0f, split.particles.rotation[2][count - 1]);
}

TEST_F(NoiseJobs, TheSystemUpdatePushesParticlesThroughTheField)
{
    StartClock(0.1f).SetMaximumParticleTimestep(0.0f);
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.enabled = false;
    GiveParticles(system, 600, Vector3f(0.0f, 0.0f, 1.0f));
    system.GetModules().noise.enabled = true;
    ParticleSystemParticles& particles = system.GetParticleStorage();
    std::vector<float> before(particles.position[0].begin(), particles.position[0].begin() + 600);
    Update(system, 0.1f);
    size_t moved = 0;
    for (size_t i = 0; i < 600; ++i)
        moved += particles.position[0][i] != before[i] ? 1 : 0;
    EXPECT_EQ(600u, moved) << "every particle drifts sideways";
}
} // namespace
} // namespace particletest
