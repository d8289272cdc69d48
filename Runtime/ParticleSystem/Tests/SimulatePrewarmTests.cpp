#include <cmath>
#include "Runtime/ParticleSystem/ParticleSystemSimulate.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace particletest
{
namespace
{
const char kPrecision[] = "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.";

class SimulatePrewarm : public ParticleUpdateTest
{
protected:
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        StartClock(0.02f).SetMaximumParticleTimestep(0.0f);
        m_Time->SetFixedDeltaTime(0.02f);
    }
    // Rate 10, no start delay; the duration, lifetime and looping as given.
    ParticleSystem& Timed(float duration, float lifetime, bool looping, bool prewarm = false)
    {
        ParticleSystem& system = MakeSystem();
        ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
        settings.lengthInSec = duration;
        settings.looping = looping;
        settings.prewarm = prewarm;
        system.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, lifetime);
        system.StopAndClear();
        return system;
    }
    static void NameSubEmitter(ParticleSystem& parent, ParticleSystem& sub)
    {
        SubModule& module = parent.GetModules().sub;
        module.enabled = true;
        SubEmitterData entry;
        entry.emitter = &sub;
        module.subEmitters.push_back(entry);
    }
};

TEST_F(SimulatePrewarm, TheSimulationStartWrapsTheSkippedLifetimeIntoTheCycle)
{
    struct Case
    {
        float duration, lifetime, x, speed;
        bool looping, prewarm;
        float simulateTime, clock;
    };
    const Case cases[] = {
        {2.0f, 5.0f, 0.0f, 1.0f, true, true, 5.0f, 1.0f},      // 5 s back in a 2 s cycle: -5 + 2 x 3
        {2.0f, 5.0f, 0.0f, 0.0f, true, true, 5000.0f, 1.0f},   // speed 0 runs as 0.001
        {5.0f, 1.0f, 3.0f, 1.0f, false, false, 1.0f, 2.0f},    // only the last lifetime of 3 s matters
        {5.0f, 5.0f, 1.0f, 1.0f, false, false, 1.0f, 0.0f},    // without prewarm never before 0
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Timed(c.duration, c.lifetime, c.looping, c.prewarm);
        system.GetReadOnlyState().simulationSpeed = c.speed;
        float simulateTime = -1.0f;
        ASSERT_TRUE(ComputeSimulationStart(system, simulateTime, c.x)) << c.lifetime;
        EXPECT_NEAR(c.simulateTime, simulateTime, 1e-3f) << c.duration << " " << c.lifetime << " " << c.x;
        EXPECT_NEAR(c.clock, system.GetState().time, 1e-4f) << c.duration << " " << c.lifetime << " " << c.x;
    }
}

TEST_F(SimulatePrewarm, APrewarmedLoopingSystemPlaysWithAFullLifetimeOfParticles)
{
    ParticleSystem& system = Timed(2.0f, 5.0f, true, true);
    system.Play(true);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(Listed(system));
    // Rate 10 over a lifetime of 5 s: 50 alive, give or take the one being born.
    EXPECT_NEAR(50, system.GetParticleCount(), 1);
}

TEST_F(SimulatePrewarm, NothingAliveAtTheRequestedTimeStopsAndClears)
{
    ParticleSystem& system = Timed(5.0f, 5.0f, false);
    system.Play(true);
    Update(system, 1.0f);
    ASSERT_GT(system.GetParticleCount(), 0);
    Simulate(system, kParticleSimulateRestart, 20.0f);
    EXPECT_EQ(kParticleSystemStopped, system.GetState().playState);
    EXPECT_EQ(0, system.GetParticleCount());
    EXPECT_FALSE(Listed(system));
}

TEST_F(SimulatePrewarm, AfterSimulateTheSystemIsPausedUnlistedAndPlayContinues)
{
    ParticleSystem& system = Timed(5.0f, 5.0f, false);
    Simulate(system, kParticleSimulateRestart | kParticleSimulateFixedStep, 1.0f);
    EXPECT_EQ(kParticleSystemPaused, system.GetState().playState);
    EXPECT_FALSE(Listed(system));
    EXPECT_NEAR(1.0f, system.GetState().time, 1e-3f);
    EXPECT_NEAR(10, system.GetParticleCount(), 1);
    const int32_t count = system.GetParticleCount();
    system.Play(true);
    EXPECT_TRUE(Listed(system));
    EXPECT_NEAR(1.0f, system.GetState().time, 1e-3f);
    EXPECT_EQ(count, system.GetParticleCount());
}

TEST_F(SimulatePrewarm, SubEmitterChainsLengthenTheWindow)
{
    ParticleSystem& parent = Timed(5.0f, 1.0f, true, true);
    ParticleSystem& child = Timed(5.0f, 2.0f, true);
    ParticleSystem& grandchild = Timed(5.0f, 3.0f, true);
    NameSubEmitter(parent, child);
    NameSubEmitter(child, grandchild);
    // A cycle back to the top adds nothing and ends.
    NameSubEmitter(grandchild, parent);
    EXPECT_NEAR(6.0f, MaxSubEmitterLifetime(parent, 1.0f), 1e-5f);
    float simulateTime = 0.0f;
    ASSERT_TRUE(ComputeSimulationStart(parent, simulateTime, 0.0f));
    EXPECT_NEAR(6.0f, simulateTime, 1e-4f);
}

TEST_F(SimulatePrewarm, TimesTooLargeToStepAreRefusedWithTheError)
{
    for (const float duration : {1e7f, 1e30f})
    {
        LogCollector log;
        ParticleSystem& system = Timed(duration, 5.0f, true, true);
        system.Play(true);
        EXPECT_EQ(1, log.Count(kPrecision)) << duration;
        EXPECT_EQ(0, system.GetParticleCount());
        EXPECT_FALSE(system.IsPlaying());
        EXPECT_FALSE(Listed(system));
    }
}
} // namespace
} // namespace particletest
