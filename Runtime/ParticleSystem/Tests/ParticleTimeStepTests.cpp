#include <cmath>
#include <numeric>
#include <vector>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"

namespace particletest
{
namespace
{
constexpr float kQuarterPi = 0.7853982f;

class ParticleTimeStep : public ParticleUpdateTest
{
protected:
    // One particle at rest that falls with gravity (0, -9.81, 0): its velocity tells the time
    // simulated, its position the steps that time was cut into (semi-implicit steps, the velocity
    // first, so each step s_k moves it by s_k times the velocity after that step).
    ParticleSystem& StepCounter()
    {
        ParticleSystem& system = MakeSystem();
        system.GetModules().emission.enabled = false;
        system.GetModules().initial.gravityModifier.scalar = 1.0f;
        GiveParticles(system, 1, Vector3f(0.0f, 0.0f, 0.0f));
        return system;
    }
    // The fall after steps of the given lengths, in double: velocity -9.81 sum s_k, height
    // -9.81 sum_k s_k sum_{j<=k} s_j.
    static void ExpectFell(const ParticleSystem& system, const std::vector<double>& steps)
    {
        double elapsed = 0.0, height = 0.0;
        for (double s : steps)
        {
            elapsed += s;
            height += s * elapsed;
        }
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        const double velocity = particles.velocity[1][0], position = particles.position[1][0];
        EXPECT_NEAR(-9.81 * elapsed, velocity, 1e-4 * (1.0 + 9.81 * elapsed)) << steps.size() << " steps";
        EXPECT_NEAR(-9.81 * height, position, 1e-4 * (1.0 + 9.81 * height)) << steps.size() << " steps";
    }
    static std::vector<double> Repeat(size_t count, double length) { return std::vector<double>(count, length); }
};

TEST_F(ParticleTimeStep, ALargeSystemShareOfTheStepOnTheWorkersGivesTheSameParticles)
{
    // 100,003 particles (ranges of the workers and a short last group), every seventh already at
    // the end of its life, the velocity module on at 0: the step moves each by v dt, ages it and
    // removes the dead, whether its ranges run on several workers or, with the noise module on at
    // no strength, on one.
    constexpr size_t kCount = 100003;
    ASSERT_GT(GetJobQueueWorkerCount(), 0u) << "ranges on several workers";
    ParticleSystem* systems[2];
    for (int k = 0; k < 2; ++k)
    {
        ParticleSystem& system = MakeSystem();
        system.GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 0.0f);
        GiveParticles(system, kCount, Vector3f(0.0f, 2.0f, -1.0f), 10.0f);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        for (size_t i = 0; i < kCount; i += 7)
            particles.agePercent[i] = 99.99f;
        // Velocity over lifetime at 0 makes the step compute (it is shared only then).
        VelocityModule& velocity = system.GetModules().velocity;
        velocity.enabled = true;
        for (MinMaxCurve* axis : {&velocity.x, &velocity.y, &velocity.z})
            axis->Initialize(kMinMaxCurveScalar, 0.0f);
        NoiseModule& noise = system.GetModules().noise;
        noise.enabled = k == 1;
        for (MinMaxCurve* strength : {&noise.strength, &noise.strengthY, &noise.strengthZ})
            strength->Initialize(kMinMaxCurveScalar, 0.0f);
        noise.positionAmount.Initialize(kMinMaxCurveScalar, 0.0f);
        systems[k] = &system;
    }
    for (ParticleSystem* system : systems)
        Update(*system, 0.05f);
    const ParticleSystemParticles& split = systems[0]->GetParticleStorage();
    const ParticleSystemParticles& whole = systems[1]->GetParticleStorage();
    ASSERT_EQ(kCount - (kCount + 6) / 7, split.GetParticleCount());
    ASSERT_EQ(whole.GetParticleCount(), split.GetParticleCount());
    for (size_t i = 0; i < split.GetParticleCount(); ++i)
    {
        ASSERT_EQ(whole.position[0][i], split.position[0][i]) << i;
        ASSERT_EQ(0.1f, split.position[1][i]) << i;
        ASSERT_EQ(-0.05f, split.position[2][i]) << i;
        ASSERT_EQ(whole.agePercent[i], split.agePercent[i]) << i;
        ASSERT_NEAR(0.5f, split.agePercent[i], 1e-5f) << i;
    }
}

TEST_F(ParticleTimeStep, AStepLongerThanTheMaximumIsSplitIntoEqualSteps)
{
    StartClock(0.1f).SetMaximumParticleTimestep(0.03f);
    EXPECT_FLOAT_EQ(0.025f, GetStepLength(false, false, 0.1f));
    EXPECT_FLOAT_EQ(0.02f, GetStepLength(false, false, 0.02f));
    ParticleSystem& system = StepCounter();
    Update(system, 0.1f);
    // Four steps of 0.025: the height is -9.81 x (1 + 2 + 3 + 4) x 0.025 x 0.025.
    ExpectFell(system, Repeat(4, 0.025));
    EXPECT_NEAR(-9.81f * 10.0f * 0.025f * 0.025f, system.GetParticleStorage().position[1][0], 1e-6f);
    EXPECT_LT(system.GetState().timeOwed, 1e-6f);
}

TEST_F(ParticleTimeStep, AMaximumOfZeroTakesTheWholeStep)
{
    StartClock(0.1f).SetMaximumParticleTimestep(0.0f);
    EXPECT_FLOAT_EQ(0.1f, GetStepLength(false, false, 0.1f));
}

TEST_F(ParticleTimeStep, LongCatchUpsWidenTheStep)
{
    struct Case
    {
        float owed, previous, duration, expected;
    };
    const Case cases[] = {
        {12.0f, 0.02f, 5.0f, 1.0f},   // above 10 s: at least 1 second
        {11.0f, 1.0f, 5.0f, 1.0f},
        {5.5f, 1.0f, 5.0f, 1.0f},     // the widened step stays while more than 5 s are owed
        {5.0f, 1.0f, 5.0f, 0.02f},    // then nominal steps
        {8.0f, 0.02f, 5.0f, 0.2f},    // above 5 s: at least 0.2 seconds
        {6.0f, 0.2f, 5.0f, 0.2f},
        {12.0f, 0.02f, 0.5f, 0.5f},   // never longer than the duration
        {0.01f, 0.02f, 5.0f, 0.01f},  // the last piece of time owed
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, ChooseStepLength(c.owed, 0.02f, c.previous, c.duration)) << c.owed << " owed after " << c.previous;
}

TEST_F(ParticleTimeStep, ATwelveSecondCatchUpRunsSecondStepsDownToFiveSecondsOwed)
{
    ParticleSystem& system = StepCounter();
    system.GetReadOnlyState().lengthInSec = 5.0f;
    // Fixed 0.02 s steps (no time manager: the nominal fixed step).
    Update(system, 12.0f, kParticleUpdateFixedStep);
    // 7 one-second steps (12 -> 5 owed), then 250 steps of 0.02 (the last may stay owed).
    const float owed = system.GetState().timeOwed;
    EXPECT_LT(owed, 0.02f + 1e-4f);
    std::vector<double> steps = Repeat(7, 1.0);
    steps.resize(owed < 0.01f ? 257 : 256, 0.02);
    ExpectFell(system, steps);
}

TEST_F(ParticleTimeStep, FixedStepsLeaveTheRemainderOwed)
{
    ParticleSystem& system = StepCounter();
    Update(system, 0.05f, kParticleUpdateFixedStep);
    ExpectFell(system, Repeat(2, 0.02));
    EXPECT_NEAR(0.01f, system.GetState().timeOwed, 1e-6f);
    // The remainder joins the next update.
    Update(system, 0.01f, kParticleUpdateFixedStep);
    ExpectFell(system, Repeat(3, 0.02));
}

TEST_F(ParticleTimeStep, ANonLoopingSystemStopsEmittingWhenItsTimeReachesTheDuration)
{
    ParticleSystem& system = MakeSystem();
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.looping = false;
    settings.lengthInSec = 1.0f;
    system.GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 10.0f);
    system.Play(false);
    Update(system, 0.6f, kParticleUpdateFixedStep);
    EXPECT_FALSE(system.GetState().stopEmitting);
    const int32_t halfWay = system.GetParticleCount();
    EXPECT_NEAR(6, halfWay, 1);
    Update(system, 0.6f, kParticleUpdateFixedStep);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_FLOAT_EQ(1.0f, system.GetState().time);
    // Ten particles over the one second, none after it.
    EXPECT_NEAR(10, system.GetParticleCount(), 1);
    const int32_t atEnd = system.GetParticleCount();
    Update(system, 0.5f, kParticleUpdateFixedStep);
    EXPECT_EQ(atEnd, system.GetParticleCount());
}

TEST_F(ParticleTimeStep, NewParticlesRunTheKernelsOfTheStepTheyWereBornIn)
{
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 50.0f);
    system.GetModules().rotationBySpeed.enabled = true;
    system.Play(false);
    Update(system, 0.02f, kParticleUpdateFixedStep);
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    ASSERT_EQ(1u, particles.GetParticleCount());
    ASSERT_TRUE(particles.UsesAngularVelocity());
    // Born during the one step: its kernels once, no later step.
    EXPECT_FLOAT_EQ(kQuarterPi, particles.angularVelocity[2][0]);
    // Start speed 5 along the emitter's z for the part of the step since birth.
    const float age = particles.agePercent[0] * 0.01f * 5.0f; // of its start lifetime of 5 s
    EXPECT_NEAR(5.0f * age, particles.position[2][0], 1e-5f);
    EXPECT_NEAR(kQuarterPi * age, particles.rotation[2][0], 1e-5f);
}

TEST_F(ParticleTimeStep, RingBufferPauseModeKeepsParticlesJustBelowTheirEnd)
{
    ParticleSystem& system = MakeSystem();
    system.GetModules().emission.enabled = false;
    system.GetReadOnlyState().ringBufferMode = 1;
    GiveParticles(system, 3, Vector3f(0.0f, 1.0f, 0.0f), 1.0f);
    Update(system, 2.0f, kParticleUpdateFixedStep);
    ASSERT_EQ(3, system.GetParticleCount());
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(99.99999f, system.GetParticleStorage().agePercent[i]);
}

TEST_F(ParticleTimeStep, KillsKeepTheBufferDense)
{
    ParticleSystem& system = MakeSystem();
    GiveParticles(system, 5, Vector3f(0.0f, 0.0f, 0.0f));
    ParticleSystemParticles& particles = system.GetParticleStorage();
    particles.agePercent[1] = 100.5f;
    particles.agePercent[2] = 101.0f;
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.0f);
    size_t newCount = 2;
    IntegrateAndAge(data, 0, 0.0f, &newCount);
    ASSERT_EQ(3u, particles.GetParticleCount());
    EXPECT_EQ(0u, newCount);
    // a, d, e remain (positions 0, 3, 4), in the order the swaps leave them.
    EXPECT_EQ(0.0f, particles.position[0][0]);
    EXPECT_EQ(3.0f, particles.position[0][1]);
    EXPECT_EQ(4.0f, particles.position[0][2]);
}

TEST_F(ParticleTimeStep, ADeadParticleWhoseTrailHoldsPointsIsKept)
{
    ParticleSystem& system = MakeSystem();
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    trail.mode = kTrailModePerParticle;
    trail.dieWithParticles = false;
    GiveParticles(system, 2, Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
    EnsureParticleStreams(system);
    ParticleSystemParticles& particles = system.GetParticleStorage();
    ASSERT_TRUE(particles.UsesTrailHistory());
    particles.agePercent[0] = particles.agePercent[1] = 100.5f;
    particles.trailCount[0] = 1;
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.0f);
    IntegrateAndAge(data, 0, 0.1f, nullptr);
    ASSERT_EQ(1u, particles.GetParticleCount());
    // Kept for its trail, stopped where it died.
    EXPECT_EQ(1, particles.trailCount[0]);
    EXPECT_EQ(0.0f, particles.velocity[0][0]);
    EXPECT_EQ(0.0f, particles.position[0][0]);
}

TEST_F(ParticleTimeStep, SpeedZeroSkipsTheStepsButRefreshesStreamsAndEmitterVelocity)
{
    ParticleSystem& system = MakeSystem();
    system.GetReadOnlyState().simulationSpeed = 0.0f;
    system.GetModules().rotationBySpeed.enabled = true;
    GiveParticles(system, 1, Vector3f(1.0f, 0.0f, 0.0f));
    ParticleSystemState& state = system.GetState();
    state.resetEmitterPosition = false;
    state.previousEmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    state.emitterMatrix.SetTranslate(Vector3f(0.0f, 0.5f, 0.0f));
    Update(system, 0.5f);
    EXPECT_TRUE(system.GetParticleStorage().UsesAngularVelocity());
    EXPECT_FLOAT_EQ(1.0f, state.emitterVelocity.y);
    EXPECT_EQ(0.0f, system.GetParticleStorage().position[0][0]);
    EXPECT_EQ(0.0f, system.GetParticleStorage().angularVelocity[2][0]);
    EXPECT_EQ(0.0f, state.time);
}

TEST_F(ParticleTimeStep, ANonFiniteStepSimulatesNothing)
{
    ParticleSystem& system = StepCounter();
    Update(system, INFINITY);
    Update(system, NAN);
    ExpectFell(system, {});
    EXPECT_EQ(0.0f, system.GetState().timeOwed);
}
} // namespace
} // namespace particletest
