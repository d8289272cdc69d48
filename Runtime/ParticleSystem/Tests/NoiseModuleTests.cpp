// The noise module's step: the field's place per seed, the push against the curl assembled here
// from the field routines, the scroll, the quality error, and the split into jobs on real
// workers giving the same particles as one job.
#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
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

TEST(NoiseModule, ResetAndTheStoredFormsClampEveryKind)
{
    NoiseModule module(kNoiseLabel);
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(0.5f, module.frequency);
    EXPECT_TRUE(module.damping);
    EXPECT_EQ(1, module.octaves);
    EXPECT_EQ(0.5f, module.octaveMultiplier);
    EXPECT_EQ(2.0f, module.octaveScale);
    EXPECT_EQ(2, module.quality);
    EXPECT_EQ(1.0f, module.positionAmount.scalar);
    EXPECT_EQ(0.0f, module.rotationAmount.scalar);
    EXPECT_EQ(0.0f, module.sizeAmount.scalar);
    for (const MinMaxCurve* remap : {&module.remap, &module.remapY, &module.remapZ})
    {
        ASSERT_EQ(kMinMaxCurveCurve, remap->minMaxState);
        EXPECT_EQ(1.0f, remap->scalar);
        ASSERT_NE(nullptr, remap->FindMaxCurve());
        const AnimationCurve& line = *remap->FindMaxCurve();
        ASSERT_EQ(2, line.GetKeyCount());
        EXPECT_EQ(0.0f, line.GetKey(0).time);
        EXPECT_EQ(-1.0f, line.GetKey(0).value);
        EXPECT_EQ(2.0f, line.GetKey(0).outSlope);
        EXPECT_EQ(1.0f, line.GetKey(1).value);
        EXPECT_EQ(2.0f, line.GetKey(1).inSlope);
        for (float u : {0.0f, 0.3f, 0.75f, 1.0f})
            EXPECT_NEAR(2.0f * u - 1.0f, remap->Evaluate(u, 1.0f), 1e-6f) << u;
    }

    struct Case
    {
        float frequency;
        int32_t octaves;
        float octaveScale, octaveMultiplier;
        int32_t quality;
        float strength;
        float frequencyAfter;
        int32_t octavesAfter;
        float octaveScaleAfter, octaveMultiplierAfter;
        int32_t qualityAfter;
        float strengthAfter;
    };
    const Case cases[] = {
        {0.0f, 0, 0.5f, 2.0f, 9, 3e5f, 0.0001f, 1, 1.0f, 1.0f, 2, 100000.0f},
        {2e5f, 7, 9.0f, -1.0f, -3, -3e5f, 100000.0f, 4, 4.0f, 0.0f, 0, -100000.0f},
        {3.0f, 3, 1.5f, 0.25f, 1, 2.0f, 3.0f, 3, 1.5f, 0.25f, 1, 2.0f},
    };
    auto set = [](NoiseModule& m, const Case& c) {
        m.frequency = c.frequency;
        m.octaves = c.octaves;
        m.octaveScale = c.octaveScale;
        m.octaveMultiplier = c.octaveMultiplier;
        m.quality = c.quality;
        m.strengthZ.Initialize(kMinMaxCurveScalar, c.strength);
    };
    auto expectClamped = [](const NoiseModule& m, const Case& c, const char* kind) {
        EXPECT_EQ(c.frequencyAfter, m.frequency) << kind << " " << c.frequency;
        EXPECT_EQ(c.octavesAfter, m.octaves) << kind << " " << c.octaves;
        EXPECT_EQ(c.octaveScaleAfter, m.octaveScale) << kind << " " << c.octaveScale;
        EXPECT_EQ(c.octaveMultiplierAfter, m.octaveMultiplier) << kind << " " << c.octaveMultiplier;
        EXPECT_EQ(c.qualityAfter, m.quality) << kind << " " << c.quality;
        EXPECT_EQ(c.strengthAfter, m.strengthZ.scalar) << kind << " " << c.strength;
    };
    for (const Case& c : cases)
    {
        // The writer stores what it held, then clamps; the reader clamps what it reads.
        NoiseModule written(kNoiseLabel), read(kNoiseLabel);
        set(written, c);
        const transfertest::Bytes bytes = transfertest::Write(written);
        expectClamped(written, c, "writer");
        transfertest::ReadLayout(bytes, read);
        expectClamped(read, c, "layout reader");
        NoiseModule rewritten(kNoiseLabel);
        set(rewritten, c);
        EXPECT_EQ(bytes, transfertest::Write(rewritten)) << "the raw values are stored";

        NoiseModule described(kNoiseLabel);
        set(described, c);
        TypeTree tree(MemLabelIdentifier::TypeTree);
        transfertest::BuildTree(described, tree);
        expectClamped(described, c, "type tree builder");
        NoiseModule tolerant(kNoiseLabel);
        transfertest::ReadTolerant(tree, bytes, tolerant);
        expectClamped(tolerant, c, "type tree reader");

        NoiseModule visited(kNoiseLabel);
        set(visited, c);
        PPtrVisitTransfer visit([](void*, int32_t id, uint32_t) { return id; }, nullptr, false);
        visit.Transfer(visited, "Base");
        expectClamped(visited, c, "reference visit");
    }
}

// For each particle, the module's push with the default remap on is its push without the remap,
// clamped to +-2f (strength 1, no damping: the push is the curl itself).
TEST(NoiseModule, TheDefaultRemapClampsTheCurlToTwiceTheFrequency)
{
    const size_t count = 400;
    for (int quality = 0; quality < 3; ++quality)
    {
        NoiseStore plain(count), remapped(count);
        ParticleSystemReadOnlyState settings(kNoiseLabel);
        NoiseModule module(kNoiseLabel);
        module.quality = quality;
        module.damping = false;
        module.frequency = 0.7f;
        const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
        module.Update(settings, plain.particles, 0, count, steps, false, 0.0f);
        module.remapEnabled = true;
        module.Update(settings, remapped.particles, 0, count, steps, false, 0.0f);
        const float bound = 2.0f * 0.7f;
        size_t clamped = 0, kept = 0;
        for (size_t i = 0; i < count; ++i)
            for (int axis = 0; axis < 3; ++axis)
            {
                const float c = plain.particles.noiseStreamB[axis][i];
                const float expected = std::min(std::max(c, -bound), bound);
                EXPECT_NEAR(expected, remapped.particles.noiseStreamB[axis][i], 1e-5f) << quality << " " << i << " " << axis;
                (std::fabs(c) > bound ? clamped : kept) += 1;
            }
        EXPECT_GT(kept, 0u) << quality;
        EXPECT_GT(clamped, 0u) << quality << ": the case needs components outside the range";
    }
}

TEST(NoiseModule, RotationFollowsOnlyTheZComponentWithout3DRotation)
{
    struct Case
    {
        uint16_t mode;
        float scalar, minScalar;
        bool turns;
    };
    // Two constants 0 and 5: the kernel looks at the scalar only and leaves the rotation.
    const Case cases[] = {{kMinMaxCurveScalar, 4.0f, 4.0f, true}, {kMinMaxCurveTwoScalars, 0.0f, 5.0f, false}};
    for (const Case& c : cases)
    {
        NoiseStore store(6);
        ParticleSystemParticles& p = store.particles;
        for (size_t i = 0; i < 6; ++i)
            p.rotation[2][i] = 0.25f;
        ParticleSystemReadOnlyState settings(kNoiseLabel);
        NoiseModule module(kNoiseLabel);
        module.rotationAmount.Initialize(c.mode, c.scalar);
        module.rotationAmount.minScalar = c.minScalar;
        const float steps[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        module.Update(settings, p, 0, 6, steps, false, 0.0f);
        for (size_t i = 0; i < 6; ++i)
        {
            const float k = c.turns ? c.scalar * (steps[i % 4] * 0.008726646f) : 0.0f;
            EXPECT_FLOAT_EQ(0.25f + k * p.noiseStreamB[2][i], p.rotation[2][i]) << c.mode << " " << i;
        }
    }
}

TEST(NoiseModule, TheSizeStepScalesBySample)
{
    struct Case
    {
        uint16_t mode;
        float scalar, minScalar;
        bool sizeWritten;
        float sample;
        float expected[3]; // from size (2, 3, 4) or, when written, the step's size (5, 6, 7)
    };
    const Case cases[] = {
        {kMinMaxCurveScalar, 1.0f, 1.0f, false, 0.4f, {2.0f * 1.2f, 3.0f * 1.2f, 4.0f * 1.2f}},
        {kMinMaxCurveScalar, 1.0f, 1.0f, true, -0.4f, {5.0f * 0.8f, 6.0f * 0.8f, 7.0f * 0.8f}},
        {kMinMaxCurveScalar, 4.0f, 4.0f, false, -1.0f, {0.0f, 0.0f, 0.0f}}, // factor -1 counts as 0
        {kMinMaxCurveTwoScalars, 0.0f, 5.0f, false, 0.4f, {5.0f, 6.0f, 7.0f}}, // scalar 0: untouched
    };
    for (bool threeD : {false, true})
        for (const Case& c : cases)
        {
            ParticleSystemParticles p(kNoiseLabel);
            p.SetParticleCount(5);
            if (threeD)
                p.Add3DSize();
            p.AddNoiseSize();
            p.AddNoiseStreamB();
            const int axes = threeD ? 3 : 1;
            for (size_t i = 0; i < 5; ++i)
            {
                p.randomSeed[i] = uint32_t(i);
                p.agePercent[i] = 10.0f * float(i);
                for (int axis = 0; axis < axes; ++axis)
                {
                    p.size[axis][i] = 2.0f + float(axis);
                    p.noiseSize[axis][i] = 5.0f + float(axis);
                    p.noiseStreamB[axis][i] = c.sample * float(axis + 1);
                }
            }
            NoiseModule module(kNoiseLabel);
            module.sizeAmount.Initialize(c.mode, c.scalar);
            module.sizeAmount.minScalar = c.minScalar;
            module.UpdateSize(p, 0, 5, c.sizeWritten);
            for (size_t i = 0; i < 5; ++i)
                for (int axis = 0; axis < axes; ++axis)
                {
                    // Each axis reads its own sample (the case's sample times axis + 1).
                    const float source = c.sizeWritten || c.mode == kMinMaxCurveTwoScalars ? 5.0f + float(axis) : 2.0f + float(axis);
                    const float factor = c.mode == kMinMaxCurveTwoScalars ? 1.0f : std::max(0.5f * c.scalar * c.sample * float(axis + 1) + 1.0f, 0.0f);
                    EXPECT_FLOAT_EQ(source * factor, p.noiseSize[axis][i]) << threeD << " " << c.mode << " " << c.scalar << " " << i << " " << axis;
                    if (axis == 0)
                        EXPECT_FLOAT_EQ(c.expected[0], p.noiseSize[0][i]);
                }
        }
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
    size_t pushed = 0, moved = 0;
    for (size_t i = 0; i < 600; ++i)
    {
        pushed += particles.animatedVelocity[0][i] != 0.0f ? 1 : 0;
        moved += particles.position[0][i] != before[i] ? 1 : 0;
    }
    EXPECT_EQ(600u, pushed) << "every particle is pushed sideways";
    // A push too small for the float spacing far out leaves a rare particle in place.
    EXPECT_GE(moved, 595u);
}
TEST_F(NoiseJobs, TheRangeSplitsIntoJobsOfAboutFiveHundredOnFourParticleBounds)
{
    struct Case
    {
        uint32_t count;
        uint32_t jobs;
        size_t perJob;
        size_t last;
    };
    const Case cases[] = {{0, 0, 0, 0}, {3, 1, 4, 3}, {500, 1, 500, 500}, {501, 2, 252, 249}, {1001, 3, 336, 329}, {2000, 4, 500, 500}, {10000, 20, 500, 500}};
    for (const Case& c : cases)
    {
        size_t perJob = 99;
        EXPECT_EQ(c.jobs, NoiseModule::GetJobSplit(c.count, perJob)) << c.count;
        if (c.jobs == 0)
            continue;
        EXPECT_EQ(c.perJob, perJob) << c.count;
        EXPECT_EQ(0u, perJob % 4) << c.count;
        EXPECT_EQ(c.last, c.count - (c.jobs - 1) * perJob) << c.count;
    }

    // One job runs inline: nothing reaches the job queue; above that every job is queued.
    ParticleSystemReadOnlyState settings(MemLabelIdentifier::Particles);
    NoiseModule module(MemLabelIdentifier::Particles);
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (const Case& c : cases)
    {
        noisemoduletest::NoiseStore store(c.count);
        const uint32_t before = GetJobQueue().GetScheduledJobCount();
        module.Update(settings, store.particles, 0, c.count, steps, false, 0.0f);
        EXPECT_EQ(c.jobs > 1 ? c.jobs : 0u, GetJobQueue().GetScheduledJobCount() - before) << c.count;
    }
}

// The same particles whatever the number of workers, also when the update itself runs as a job
// on the only worker (its wait then runs the noise jobs).
TEST_F(NoiseJobs, AnyWorkerCountGivesTheSameParticles)
{
    const size_t count = 10000;
    ParticleSystemReadOnlyState settings(MemLabelIdentifier::Particles);
    settings.randomSeed = 11;
    NoiseModule module(MemLabelIdentifier::Particles);
    module.octaves = 2;
    module.rotationAmount.Initialize(kMinMaxCurveScalar, 3.0f);
    const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    noisemoduletest::NoiseStore reference(count);
    module.Update(settings, reference.particles, 0, count, steps, false, 0.0f);

    struct Run
    {
        NoiseModule* module;
        const ParticleSystemReadOnlyState* settings;
        ParticleSystemParticles* particles;
        const float* steps;
        static void Job(void* data)
        {
            Run& run = *static_cast<Run*>(data);
            run.module->Update(*run.settings, *run.particles, 0, count, run.steps, false, 0.0f);
        }
    };
    struct Case
    {
        int32_t workers;
        bool fromAJob;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {8, false}, {1, true}};
    for (const Case& c : cases)
    {
        DestroyJobQueue();
        CreateJobQueue("Job", "Job.Worker", c.workers);
        noisemoduletest::NoiseStore store(count);
        Run run{&module, &settings, &store.particles, steps};
        if (c.fromAJob)
        {
            JobGroupHandle handle;
            ScheduleJob(handle, &Run::Job, &run);
            SyncJobGroupHandle(handle);
        }
        else
            Run::Job(&run);
        const ParticleSystemParticles& a = store.particles;
        const ParticleSystemParticles& b = reference.particles;
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_EQ(0, std::memcmp(a.animatedVelocity[axis].data(), b.animatedVelocity[axis].data(), count * sizeof(float))) << c.workers << " " << axis;
            EXPECT_EQ(0, std::memcmp(a.noiseStreamA[axis].data(), b.noiseStreamA[axis].data(), count * sizeof(float))) << c.workers << " " << axis;
            EXPECT_EQ(0, std::memcmp(a.noiseStreamB[axis].data(), b.noiseStreamB[axis].data(), count * sizeof(float))) << c.workers << " " << axis;
        }
        EXPECT_EQ(0, std::memcmp(a.rotation[2].data(), b.rotation[2].data(), count * sizeof(float))) << c.workers;
    }
    DestroyJobQueue();
    CreateJobQueue("Job", "Job.Worker", kWorkers);
}
// The size pass of a system's update ends with the noise size step, after size over lifetime.
TEST_F(NoiseJobs, TheSizePassScalesBySampleAfterTheSizeModule)
{
    StartClock(0.1f).SetMaximumParticleTimestep(0.0f);
    ParticleSystem& system = MakeSystem();
    ParticleSystemModules& modules = system.GetModules();
    modules.emission.enabled = false;
    GiveParticles(system, 40, Vector3f(0.0f, 0.0f, 1.0f));
    modules.noise.enabled = true;
    modules.noise.sizeAmount.Initialize(kMinMaxCurveScalar, 1.5f);
    modules.size.enabled = true;
    modules.size.curve.Initialize(kMinMaxCurveScalar, 2.0f);
    Update(system, 0.1f);
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    ASSERT_TRUE(particles.UsesNoiseSize());
    ASSERT_TRUE(particles.UsesNoiseStreamB());
    size_t changed = 0;
    for (size_t i = 0; i < 40; ++i)
    {
        const float factor = std::max(0.5f * 1.5f * particles.noiseStreamB[0][i] + 1.0f, 0.0f);
        EXPECT_FLOAT_EQ(particles.size[0][i] * 2.0f * factor, particles.noiseSize[0][i]) << i;
        changed += factor != 1.0f ? 1 : 0;
    }
    EXPECT_GT(changed, 30u);
}

// A stored NaN or a frequency below the smallest counts as the smallest: the pushes stay finite.
TEST(NoiseModuleFrequency, FrequenciesBelowTheSmallestGiveFinitePushes)
{
    for (float frequency : {std::numeric_limits<float>::quiet_NaN(), 0.0f, -5.0f})
    {
        noisemoduletest::NoiseStore store(8);
        ParticleSystemReadOnlyState settings(MemLabelIdentifier::Particles);
        NoiseModule module(MemLabelIdentifier::Particles);
        module.frequency = frequency;
        module.damping = false;
        const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
        module.Update(settings, store.particles, 0, 8, steps, false, 0.0f);
        for (size_t i = 0; i < 8; ++i)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_TRUE(std::isfinite(store.particles.animatedVelocity[axis][i])) << frequency << " " << i;
    }
}
} // namespace
} // namespace particletest
