#include <gtest/gtest.h>
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace particletest
{
namespace
{
class TrailPoints : public ParticleUpdateTest
{
protected:
    // The system's trail module on (per-particle points, world space simulation) and n particles
    // at x = i moving with velocity, each step of dt moving them by hand.
    ParticleSystem& Trailed(size_t n, float minVertexDistance, float ratio = 1.0f)
    {
        ParticleSystem& system = MakeSystem();
        system.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        TrailModule& trail = system.GetModules().trail;
        trail.enabled = true;
        trail.ratio = ratio;
        trail.minVertexDistance = minVertexDistance;
        GiveParticles(system, n, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
        system.GetParticleStorage().AddTrailHistory();
        return system;
    }
    static void Step(ParticleSystem& system, float dt, const Vector3f& move)
    {
        ParticleSystemParticles& particles = system.GetParticleStorage();
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), dt);
        system.GetModules().trail.UpdateTrails(data, particles, 0, particles.GetParticleCount(), dt);
        for (size_t i = 0; i < particles.GetParticleCount(); ++i)
            for (int axis = 0; axis < 3; ++axis)
                particles.position[axis][i] += move[axis];
    }
    static const ParticleTrailPoint& Point(const ParticleSystemParticles& particles, size_t i, int64_t k) // k from the oldest
    {
        const int64_t entries = particles.trailEntriesPerParticle;
        return particles.trailPoints[i * size_t(entries) + size_t((particles.trailStart[i] + k) % entries)];
    }
};

TEST_F(TrailPoints, PointsAreRecordedPastTheMinimumDistanceByTheChosenParticles)
{
    struct Case
    {
        const char* what;
        float minVertexDistance;
        Vector3f move; // per step
        int steps;
        int64_t points;
    };
    const Case cases[] = {
        {"standing still: one point, then none", 0.2f, Vector3f(0, 0, 0), 5, 1},
        {"a distance of 0: a moving particle records every step", 0.0f, Vector3f(0, 0.01f, 0), 5, 5},
        {"moving 0.1 a step past 0.15: every second step", 0.15f, Vector3f(0, 0.1f, 0), 6, 3},
        {"past the first ring of four the ring doubles", 0.0f, Vector3f(0, 1, 0), 9, 9},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Trailed(1, c.minVertexDistance);
        for (int s = 0; s < c.steps; ++s)
            Step(system, 0.01f, c.move);
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        ASSERT_EQ(c.points, particles.trailCount[0]) << c.what;
        for (int64_t k = 1; k < c.points; ++k)
        {
            // In order, oldest first.
            EXPECT_LT(Point(particles, 0, k - 1).time, Point(particles, 0, k).time) << c.what;
            EXPECT_LT(Point(particles, 0, k - 1).position.y, Point(particles, 0, k).position.y) << c.what;
        }
    }
}

TEST_F(TrailPoints, TheRatioChoosesByTheSeedAlone)
{
    ParticleSystem& system = Trailed(8, 0.0f, 0.5f);
    for (int s = 0; s < 3; ++s)
        Step(system, 0.01f, Vector3f(0, 1, 0));
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    size_t chosen = 0;
    for (size_t i = 0; i < 8; ++i)
    {
        const bool trailed = ParticleRandom01(particles.randomSeed[i], kTrailRatioStream) <= 0.5f;
        chosen += trailed ? 1 : 0;
        EXPECT_EQ(trailed ? 3 : 0, particles.trailCount[i]) << i;
    }
    EXPECT_GT(chosen, 0u);
    EXPECT_LT(chosen, 8u);
}

TEST_F(TrailPoints, TheOldestExpiredPointWaitsForTheSecondOldest)
{
    struct Case
    {
        const char* what;
        bool sizeAffectsLifetime;
        float size;
        int64_t left; // at a trail time of 0.26 after points at 0.1, 0.2 (and one at 0 before them)
    };
    const Case cases[] = {
        {"lifetime 0.15: the point of 0 goes, 0.1 stays until 0.2 expires", false, 1.0f, 2},
        {"size 2 doubles the lifetime: all stay", true, 2.0f, 3},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Trailed(1, 0.0f);
        TrailModule& trail = system.GetModules().trail;
        trail.lifetime.Initialize(kMinMaxCurveScalar, 0.015f); // of a start lifetime of 10 s: 0.15 s
        trail.sizeAffectsLifetime = c.sizeAffectsLifetime;
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.size[0][0] = c.size;
        trail.trailTime = -0.1f;
        Step(system, 0.1f, Vector3f(0, 1, 0)); // a point at 0
        Step(system, 0.1f, Vector3f(0, 1, 0)); // 0.1
        Step(system, 0.1f, Vector3f(0, 1, 0)); // 0.2
        particles.agePercent[0] = 100.0f;      // dead: records nothing more, but ages
        Step(system, 0.06f, Vector3f(0, 1, 0));
        EXPECT_EQ(c.left, particles.trailCount[0]) << c.what;
        EXPECT_NEAR(0.2f, Point(particles, 0, c.left - 1).time, 1e-6f) << c.what;
        EXPECT_NEAR(0.15f * c.size, trail.GetTrailLifetime(particles, 0), 1e-5f) << c.what;
    }
}

TEST_F(TrailPoints, ReadingAnotherSpaceClearsTheTrailsAtTheNextStep)
{
    for (const bool changed : {true, false})
    {
        ParticleSystem& system = Trailed(2, 0.0f);
        for (int s = 0; s < 3; ++s)
            Step(system, 0.01f, Vector3f(0, 1, 0));
        TrailModule& trail = system.GetModules().trail;
        TrailModule stored(MemLabelIdentifier::Particles);
        stored.enabled = true;
        stored.minVertexDistance = 0.0f;
        stored.worldSpace = changed ? !trail.worldSpace : trail.worldSpace;
        transfertest::ReadLayout(transfertest::Write(stored), trail);
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        EXPECT_EQ(3, particles.trailCount[1]) << "kept until the step";
        Step(system, 0.01f, Vector3f(0, 1, 0));
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(changed ? 1 : 4, particles.trailCount[i]) << changed << " " << i;
    }
}

TEST_F(TrailPoints, AtTheBoundTheOldestPointGivesWayWithOneWarning)
{
    LogCollector log(LogCollector::kQuietConsole);
    ParticleSystem& system = Trailed(2, 0.0f);
    const int steps = kMaxTrailPointsPerParticle + 3;
    for (int s = 0; s < steps; ++s)
        Step(system, 0.0001f, Vector3f(0, 1, 0)); // well inside the 10 s the points live
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    EXPECT_EQ(kMaxTrailPointsPerParticle, particles.trailEntriesPerParticle);
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_EQ(kMaxTrailPointsPerParticle, particles.trailCount[i]) << i;
        // The first three positions (0, 1, 2) gave way; the rest in order.
        EXPECT_EQ(3.0f, Point(particles, i, 0).position.y) << i;
        EXPECT_EQ(float(steps - 1), Point(particles, i, kMaxTrailPointsPerParticle - 1).position.y) << i;
    }
    EXPECT_EQ(1, log.Count(kTrailPointBoundWarning));
}

TEST_F(TrailPoints, StoredValuesAreBroughtIntoRangeAndTheLifetimeDrawsItsOwnStream)
{
    TrailModule stored(MemLabelIdentifier::Particles);
    stored.ribbonCount = 0;
    stored.textureMode = 9;
    stored.lifetime.Initialize(kMinMaxCurveScalar, 3.0f);
    TrailModule read(MemLabelIdentifier::Particles);
    transfertest::ReadLayout(transfertest::Write(stored), read);
    EXPECT_EQ(1, read.ribbonCount);
    EXPECT_EQ(3, read.textureMode);
    EXPECT_EQ(1.0f, read.lifetime.scalar);

    // Between two constants, by the particle's draw of stream 884714267, times its start lifetime.
    ParticleSystem& system = Trailed(4, 0.0f);
    TrailModule& trail = system.GetModules().trail;
    trail.lifetime.Initialize(kMinMaxCurveTwoScalars, 1.0f);
    trail.lifetime.minScalar = 0.0f;
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(10.0f * ParticleRandom01(particles.randomSeed[i], 884714267u), trail.GetTrailLifetime(particles, i), 1e-5f) << i;
}

TEST_F(TrailPoints, TheUpdateRecordsAPointEachStepOfAMovingParticle)
{
    StartClock(0.025f);
    ParticleSystem& system = MakeSystem();
    system.GetReadOnlyState().cullingMode = kCullingAlwaysSimulate;
    system.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
    system.GetModules().emission.enabled = false;
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    trail.minVertexDistance = 0.0f;
    system.Play(false);
    GiveParticles(system, 1, Vector3f(0.0f, 2.0f, 0.0f), 10.0f);
    for (int frame = 0; frame < 4; ++frame)
    {
        NextFrame();
        ParticleSystemUpdateAllNow();
    }
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    ASSERT_EQ(1u, particles.GetParticleCount());
    ASSERT_EQ(4, particles.trailCount[0]);
    // The newest point is where the particle is after the last step.
    EXPECT_NEAR(particles.position[1][0], Point(particles, 0, 3).position.y, 1e-5f);
    EXPECT_NEAR(0.1f, trail.trailTime, 1e-5f);
}
} // namespace
} // namespace particletest
