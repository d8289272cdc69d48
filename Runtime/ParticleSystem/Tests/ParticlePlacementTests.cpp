#include <cmath>
#include "Runtime/ParticleSystem/ParticleSystemEmission.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"

namespace particletest
{
namespace
{
class ParticlePlacement : public ParticleUpdateTest
{
protected:
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        StartClock(0.02f);
    }
    ParticleSystem& Quiet(int32_t maxParticles, int32_t ringMode = 0)
    {
        ParticleSystem& system = MakeSystem();
        system.StopAndClear();
        system.GetModules().initial.maxNumParticles = maxParticles;
        system.GetReadOnlyState().ringBufferMode = ringMode;
        return system;
    }
    // Particles whose x position is their number.
    static void Number(ParticleSystem& system, size_t first, size_t end, float from)
    {
        for (size_t i = first; i < end; ++i)
            system.GetParticleStorage().position[0][i] = from + float(i - first);
    }
};

TEST_F(ParticlePlacement, NewParticlesFillGroupsOfFourAndMoveDownIntoTheGap)
{
    ParticleSystem& system = Quiet(100);
    GiveParticles(system, 5, Vector3f(0.0f, 0.0f, 0.0f));
    ParticleSystemParticles& particles = system.GetParticleStorage();
    size_t count = 3, oldCount = 0;
    const size_t first = AcquireSlots(system, particles, count, oldCount);
    EXPECT_EQ(8u, first);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(5u, oldCount);
    Number(system, first, first + count, 100.0f);
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.0f);
    FinishEmission(data, particles, first, oldCount, count, 100);
    ASSERT_EQ(8u, particles.GetParticleCount());
    for (size_t i = 5; i < 8; ++i)
        EXPECT_EQ(100.0f + float(i - 5), particles.position[0][i]) << i;
}

TEST_F(ParticlePlacement, GrantsStopAtTheLimitOfTheMode)
{
    struct Case
    {
        int32_t maxParticles, ringMode;
        size_t alive, asked, granted;
    };
    const Case cases[] = {
        {10, 0, 10, 5, 0},          // full without ring buffer: nothing
        {10, 0, 8, 5, 2},           // the room left
        {4, 1, 4, 6, 4},            // a ring buffer takes at most maxNumParticles per emission
        {0, 2, 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Quiet(c.maxParticles, c.ringMode);
        GiveParticles(system, c.alive, Vector3f(0.0f, 0.0f, 0.0f));
        size_t count = c.asked, oldCount = 0;
        AcquireSlots(system, system.GetParticleStorage(), count, oldCount);
        EXPECT_EQ(c.granted, count) << c.maxParticles << " " << c.ringMode << " " << c.asked;
        EXPECT_EQ(c.alive, oldCount);
        system.GetParticleStorage().SetParticleCount(0);
    }
}

TEST_F(ParticlePlacement, RingBuffersReplaceTheOldest)
{
    for (const int32_t mode : {1, 2})
    {
        ParticleSystem& system = Quiet(4, mode);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        GiveParticles(system, 4, Vector3f(0.0f, 0.0f, 0.0f));
        system.GetState().ringBufferIndex = 1;
        size_t count = 2, oldCount = 0;
        const size_t first = AcquireSlots(system, particles, count, oldCount);
        Number(system, first, first + count, 10.0f);
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.0f);
        FinishEmission(data, particles, first, oldCount, count, 4);
        // The two newest at the ring index and the next.
        EXPECT_EQ(10.0f, particles.position[0][1]) << mode;
        EXPECT_EQ(11.0f, particles.position[0][2]) << mode;
        EXPECT_EQ(0.0f, particles.position[0][0]);
        EXPECT_EQ(3.0f, particles.position[0][3]);
        EXPECT_EQ(3, system.GetState().ringBufferIndex);
        if (mode == 1)
            EXPECT_EQ(4u, particles.GetParticleCount());
        else
        {
            // The displaced ones sit above the ring, where they die by age.
            ASSERT_EQ(6u, particles.GetParticleCount());
            EXPECT_EQ(1.0f, particles.position[0][4]);
            EXPECT_EQ(2.0f, particles.position[0][5]);
        }
    }
}

TEST_F(ParticlePlacement, RateParticlesAreSpreadOverTheStepAndBurstsBornAtItsEnd)
{
    for (const int32_t space : {kSimulationSpaceLocal, kSimulationSpaceWorld})
    {
        ParticleSystem& system = Quiet(100);
        system.GetReadOnlyState().moveWithTransform = space;
        system.GetModules().initial.startSpeed.Initialize(kMinMaxCurveScalar, 0.0f);
        system.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, 10.0f);
        ParticleSystemState& state = system.GetState();
        state.emission.reciprocal = 0.25f;
        state.emission.carry = 0.5f;
        state.emitterVelocity = Vector3f(1.0f, 0.0f, 0.0f);
        state.emitterMatrix = Matrix4x4f::identity;
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), state, 1.0f);
        EmitParticles(data, system.GetParticleStorage(), 4, 5, 1.0f, 1.0f, 0.0f);
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        ASSERT_EQ(5u, particles.GetParticleCount());
        const float fractions[] = {0.125f, 0.375f, 0.625f, 0.875f, 1e-6f};
        for (size_t i = 0; i < 5; ++i)
        {
            // Aged by the part of the step since birth: 100 x fraction x 1 s / 10 s.
            EXPECT_NEAR(10.0f * fractions[i], particles.agePercent[i], 1e-4f) << i;
            // In world space placed back along the emitter's path; locally not at all.
            const float back = space == kSimulationSpaceWorld ? fractions[i] : 0.0f;
            EXPECT_NEAR(-back, particles.position[0][i], 1e-5f) << space << " " << i;
        }
    }
}

TEST_F(ParticlePlacement, BirthInheritsTheEmitterVelocityInWorldSpaceOnly)
{
    struct Case
    {
        int32_t space;
        int32_t mode;
        uint16_t curveMode;
        float expectedVelocityX; // with start speed 0 and an emitter moving at 4 along x
        bool stored;             // kept in the emitter-velocity-at-birth stream instead
    };
    const Case cases[] = {
        {kSimulationSpaceWorld, kInheritVelocityInitial, kMinMaxCurveScalar, 2.0f, false},
        {kSimulationSpaceLocal, kInheritVelocityInitial, kMinMaxCurveScalar, 0.0f, false},
        {kSimulationSpaceWorld, kInheritVelocityCurrent, kMinMaxCurveScalar, 0.0f, false},
        {kSimulationSpaceWorld, kInheritVelocityInitial, kMinMaxCurveCurve, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Quiet(100);
        system.GetReadOnlyState().moveWithTransform = c.space;
        system.GetModules().initial.startSpeed.Initialize(kMinMaxCurveScalar, 0.0f);
        system.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, 10.0f);
        InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
        inherit.enabled = true;
        inherit.mode = c.mode;
        inherit.curve.Initialize(c.curveMode, 0.5f);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        if (c.stored)
            particles.AddEmitterVelocityAtBirth();
        ParticleSystemState& state = system.GetState();
        state.emitterVelocity = Vector3f(4.0f, 0.0f, 0.0f);
        state.emitterMatrix = Matrix4x4f::identity;
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), state, 0.0f);
        EmitParticles(data, particles, 0, 1, 1.0f, 0.0f, 0.0f);
        ASSERT_EQ(1u, particles.GetParticleCount());
        EXPECT_NEAR(c.expectedVelocityX, particles.velocity[0][0], 1e-5f) << c.space << " " << c.mode << " " << c.curveMode;
        if (c.stored)
            EXPECT_EQ(4.0f, particles.emitterVelocity[0][0]);
    }
}

TEST_F(ParticlePlacement, TheCapacityEstimateCoversALifetimeOfRateAndBursts)
{
    struct Case
    {
        float lifetime, rate;
        int32_t maxParticles, ringMode;
        size_t expected;
    };
    const Case cases[] = {
        {5.0f, 10.0f, 1000, 0, 50 + 30},      // rate x lifetime plus the bursts within one lifetime
        {5.0f, 10.0f, 60, 0, 60},             // at most maxNumParticles
        {INFINITY, 10.0f, 1000, 1, 50000},    // an endless lifetime: the cap
        {1e30f, 1e7f, 1000, 2, 50000},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Quiet(c.maxParticles, c.ringMode);
        system.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, c.lifetime);
        ParticleSystemEmissionData& emission = system.GetModules().emission.GetData();
        emission.rateOverTime.Initialize(kMinMaxCurveScalar, c.rate);
        emission.burstCount = 3;
        const float times[] = {0.0f, 4.0f, 9.0f};
        for (int b = 0; b < 3; ++b)
        {
            emission.bursts[b].time = times[b];
            emission.bursts[b].countCurve.Initialize(kMinMaxCurveScalar, 15.0f);
        }
        EXPECT_EQ(c.expected, EstimateCapacity(system)) << c.lifetime << " " << c.rate;
    }
}
} // namespace
} // namespace particletest
