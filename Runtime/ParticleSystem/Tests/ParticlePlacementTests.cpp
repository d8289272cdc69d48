#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystemBatches.h"
#include "Runtime/ParticleSystem/ParticleSystemEmission.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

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
        // Born at the emitter's origin: no shape.
        system.GetModules().shape.enabled = false;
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
// Rate 10, lifetime 2, start speed 5, no gravity, looping over 5 s.
ParticleSystem& Steady(ParticleSystem& system)
{
    system.GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 10.0f);
    system.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, 2.0f);
    system.GetModules().initial.startSpeed.Initialize(kMinMaxCurveScalar, 5.0f);
    system.GetReadOnlyState().lengthInSec = 5.0f;
    system.GetReadOnlyState().looping = true;
    system.Play(false);
    return system;
}

std::vector<float> SortedZ(const ParticleSystem& system)
{
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    std::vector<float> z(particles.position[2].begin(), particles.position[2].begin() + particles.GetParticleCount());
    std::sort(z.begin(), z.end());
    return z;
}

TEST_F(ParticlePlacement, AFastForwardPlacesItsBatchesWhereTheStepsWouldHaveMovedThem)
{
    ParticleSystem& batched = Steady(Quiet(1000));
    ParticleSystem& stepped = Steady(Quiet(1000));
    Update(batched, 3.0f, kParticleUpdateFixedStep | kParticleUpdateBatchedEmission);
    Update(stepped, 3.0f, kParticleUpdateFixedStep);
    EXPECT_TRUE(batched.GetState().batches.empty());
    // Rate 10 over a lifetime of 2 s, give or take the one being born.
    EXPECT_NEAR(20, batched.GetParticleCount(), 1);
    EXPECT_EQ(stepped.GetParticleCount(), batched.GetParticleCount());
    const std::vector<float> fast = SortedZ(batched), slow = SortedZ(stepped);
    for (size_t i = 0; i < std::min(fast.size(), slow.size()); ++i)
        EXPECT_NEAR(slow[i], fast[i], 1e-3f) << i;
    // Each at start speed times its age.
    const ParticleSystemParticles& particles = batched.GetParticleStorage();
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
        EXPECT_NEAR(5.0f * 2.0f * particles.agePercent[i] * 0.01f, particles.position[2][i], 1e-3f) << i;
}

TEST_F(ParticlePlacement, AFastForwardPlacesItsBatchesOnTheShape)
{
    // A flat box 10 wide and high aims every particle along +z: placed on it, the batches spread
    // over x and y and keep heading along z at start speed; the same seed places them alike.
    ParticleSystem* systems[2];
    for (ParticleSystem*& system : systems)
    {
        system = &Quiet(1000);
        ShapeModule& shape = system->GetModules().shape;
        shape.enabled = true;
        shape.type = ShapeType::Box;
        shape.m_Scale = Vector3f(10.0f, 10.0f, 0.0f);
        system->GetReadOnlyState().autoRandomSeed = false;
        system->GetReadOnlyState().randomSeed = 77;
        Steady(*system);
        Update(*system, 3.0f, kParticleUpdateFixedStep | kParticleUpdateBatchedEmission);
    }
    const ParticleSystemParticles& particles = systems[0]->GetParticleStorage();
    ASSERT_NEAR(20, particles.GetParticleCount(), 1);
    float spread = 0.0f;
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
    {
        EXPECT_LE(std::fabs(particles.position[0][i]), 5.0f) << i;
        EXPECT_LE(std::fabs(particles.position[1][i]), 5.0f) << i;
        spread = std::max({spread, std::fabs(particles.position[0][i]), std::fabs(particles.position[1][i])});
        EXPECT_NEAR(5.0f, particles.velocity[2][i], 1e-5f) << i;
        EXPECT_NEAR(0.0f, particles.velocity[0][i], 1e-5f) << i;
        EXPECT_EQ(particles.position[0][i], systems[1]->GetParticleStorage().position[0][i]) << i;
    }
    EXPECT_GT(spread, 1.0f) << "placed on the box, not all at its centre";
}

TEST_F(ParticlePlacement, ABatchMovesUnderGravityInClosedForm)
{
    ParticleSystem& system = Quiet(1000);
    system.GetReadOnlyState().lengthInSec = 5.0f;
    InitialModule& initial = system.GetModules().initial;
    initial.startLifetime.Initialize(kMinMaxCurveScalar, 10.0f);
    initial.startSpeed.Initialize(kMinMaxCurveScalar, 2.0f);
    initial.gravityModifier.Initialize(kMinMaxCurveScalar, 0.5f);
    const Vector3f g = initial.GetGravity() * 0.5f;
    // Four rate particles a quarter second apart, from a carry of 0.5, then a burst particle;
    // the batch then ages 1 s.
    system.GetState().emission.carry = 0.5f;
    system.GetState().emission.reciprocal = 0.25f;
    RecordBatch(system, 4, 5, 1.0f, 1.0f);
    AgeBatches(system.GetState(), 1.0f);
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.0f);
    PlaceBatches(data, system.GetParticleStorage());
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    ASSERT_EQ(5u, particles.GetParticleCount());
    const float ages[] = {1.125f, 1.375f, 1.625f, 1.875f, 1.0f};
    for (size_t i = 0; i < 5; ++i)
    {
        const float t = ages[i];
        EXPECT_NEAR(10.0f * t, particles.agePercent[i], 1e-4f) << i;
        EXPECT_NEAR(2.0f * t, particles.position[2][i], 1e-4f) << i;
        EXPECT_NEAR(0.5f * g.y * t * t, particles.position[1][i], 1e-4f) << i;
        EXPECT_NEAR(g.y * t, particles.velocity[1][i], 1e-4f) << i;
        EXPECT_NEAR(2.0f, particles.velocity[2][i], 1e-5f) << i;
    }
}

TEST_F(ParticlePlacement, ATriggeredEmissionSkipsParticlesDeadBeforeTheyAreSeen)
{
    struct Case
    {
        float simulateAfter;
        size_t placed;
        float agePercent; // of a lifetime of 2 s
        int32_t space;
        float x;          // where the particles are born: the parent's world x 4, the emitter at x 10
    };
    const Case cases[] = {
        {3.0f, 0, 0.0f, kSimulationSpaceLocal, 0.0f},   // longer than the lifetime: nothing
        {0.0f, 3, 0.0f, kSimulationSpaceLocal, -6.0f},  // turned into the emitter's space
        {0.0f, 3, 0.0f, kSimulationSpaceWorld, 4.0f},
        {1.0f, 3, 50.0f, kSimulationSpaceLocal, -6.0f}, // simulated on in fixed steps of 0.02 s
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Quiet(100);
        system.GetReadOnlyState().moveWithTransform = c.space;
        system.GetState().localToWorld.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
        system.GetState().worldToLocal.SetTranslate(Vector3f(-10.0f, 0.0f, 0.0f));
        system.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, 2.0f);
        system.GetModules().initial.startSpeed.Initialize(kMinMaxCurveScalar, 1.0f);
        ParticleSystemEmissionState emission;
        ParticleEmissionRequest request = {};
        request.emission = &emission;
        request.position = Vector3f(4.0f, 0.0f, 0.0f);
        request.velocity = Vector3f(0.0f, 3.0f, 0.0f);
        request.count = 3;
        request.simulateAfter = c.simulateAfter;
        TriggeredEmit(system, request);
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        ASSERT_EQ(c.placed, particles.GetParticleCount()) << c.simulateAfter;
        for (size_t i = 0; i < particles.GetParticleCount(); ++i)
        {
            EXPECT_NEAR(c.agePercent, particles.agePercent[i], 1e-3f) << c.simulateAfter;
            // Along the velocity at start speed 1 from where the parent was.
            EXPECT_NEAR(c.x, particles.position[0][i], 1e-5f) << c.simulateAfter << " " << c.space;
            EXPECT_NEAR(c.agePercent * 0.02f, particles.position[1][i], 1e-3f) << c.simulateAfter;
        }
    }
}

TEST_F(ParticlePlacement, BatchesStayWithinTheLimitUnlessTheBufferIsARing)
{
    struct Case
    {
        int32_t ringMode;
        uint64_t first, second, third;
    };
    // Three batches of 5 against maxNumParticles 7.
    const Case cases[] = {{0, 5, 2, 0}, {1, 5, 5, 5}};
    for (const Case& c : cases)
    {
        ParticleSystem& system = Quiet(7, c.ringMode);
        for (int b = 0; b < 3; ++b)
            RecordBatch(system, 5, 5, 0.5f, 0.1f);
        const dynamic_array<ParticleEmissionBatch>& batches = system.GetState().batches;
        const uint64_t expected[] = {c.first, c.second, c.third};
        size_t k = 0;
        for (uint64_t count : expected)
            if (count != 0)
            {
                ASSERT_LT(k, batches.size()) << c.ringMode;
                EXPECT_EQ(count, batches[k++].count) << c.ringMode;
            }
        EXPECT_EQ(k, batches.size()) << c.ringMode;
    }
}

TEST_F(ParticlePlacement, NoSystemHoldsMoreThanTheLimitAndTheLimitIsSaidOnce)
{
    LogCollector log;
    const char* kSaid = "holds the most particles a system may (1000000)";
    struct Case
    {
        int32_t maxParticles, ringMode;
        size_t alive, asked, granted;
        int warnings;
    };
    const Case cases[] = {
        {INT32_MAX, 0, 0, 3000000, kMaxParticlesPerSystem, 1},
        {INT32_MAX, 0, kMaxParticlesPerSystem - 4, 10, 4, 1},
        {INT32_MAX, 1, 0, 2000000, kMaxParticlesPerSystem, 1}, // a ring buffer too
        {int32_t(kMaxParticlesPerSystem), 0, 0, 2000000, kMaxParticlesPerSystem, 0}, // its own maximum: not said
    };
    for (const Case& c : cases)
    {
        const int before = log.Count(kSaid);
        ParticleSystem& system = Quiet(c.maxParticles, c.ringMode);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.SetParticleCount(c.alive);
        for (int round = 0; round < 2; ++round)
        {
            size_t count = c.asked, oldCount = 0;
            const size_t first = AcquireSlots(system, particles, count, oldCount);
            if (round == 0)
                EXPECT_EQ(c.granted, count) << c.maxParticles << " " << c.ringMode << " " << c.alive;
            ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.0f);
            FinishEmission(data, particles, first, oldCount, count, GetMaxParticles(system));
        }
        EXPECT_LE(particles.GetParticleCount(), kMaxParticlesPerSystem);
        EXPECT_EQ(c.warnings, log.Count(kSaid) - before) << c.maxParticles << " " << c.alive;
        particles.SetParticleCount(0);
    }
}

TEST_F(ParticlePlacement, ARoomTheMemoryCannotGiveIsRefusedWithoutChange)
{
    ParticleSystem& system = Quiet(100);
    ParticleSystemParticles& particles = system.GetParticleStorage();
    particles.SetParticleCount(5);
    const size_t capacity = particles.GetCapacity();
    EXPECT_FALSE(particles.TrySetCapacity(size_t(1) << 60));
    EXPECT_EQ(capacity, particles.GetCapacity());
    EXPECT_EQ(5u, particles.GetParticleCount());
    EXPECT_TRUE(particles.TrySetCapacity(64));
    EXPECT_LE(64u, particles.GetCapacity());
    particles.SetParticleCount(0);
}

} // namespace
} // namespace particletest
