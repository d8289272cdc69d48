#include <gtest/gtest.h>
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"

namespace particletest
{
namespace
{
class Triggers : public ParticleUpdateTest
{
protected:
    // Four particles; the first two were inside a collider at the previous step.
    ParticleSystem& MakeTriggerSystem(int32_t inside, int32_t outside, int32_t enter, int32_t exit)
    {
        ParticleSystem& system = MakeSystem();
        TriggerModule& trigger = system.GetModules().trigger;
        trigger.enabled = true;
        trigger.inside = inside;
        trigger.outside = outside;
        trigger.enter = enter;
        trigger.exit = exit;
        GiveParticles(system, 4, Vector3f(1.0f, 0.0f, 0.0f));
        ParticleSystemParticles& particles = system.GetParticleStorage();
        for (size_t i = 0; i < 4; ++i)
            particles.agePercent[i] = 10.0f;
        if (trigger.NeedsInsideBits())
        {
            particles.SetParticleFlagsEnabled(true);
            particles.particleFlags.set(0);
            particles.particleFlags.set(1);
        }
        return system;
    }
    static void Step(ParticleSystem& system)
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
        data.Prepare();
        ParticleSystemParticles& particles = system.GetParticleStorage();
        system.GetModules().trigger.Update(data, particles, 0, particles.GetParticleCount(), math::Splat(0.02f));
    }
};

TEST_F(Triggers, WithoutCollidersOnlyTheExitRuleActsOnThoseInsideBefore)
{
    struct Case
    {
        int32_t inside, outside, enter, exit;
        bool killed;      // particles 0 and 1
        size_t exitCount; // listed as leaving
        bool bits;        // the inside bits exist afterwards
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, 0, false}, // every action off: nothing, even enabled
        {1, 0, 0, 1, true, 0, true},
        {2, 0, 0, 2, false, 2, true},
        {2, 2, 2, 0, false, 0, true},
        {1, 1, 0, 0, false, 0, false}, // no collider: nobody is inside or outside of anything
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakeTriggerSystem(c.inside, c.outside, c.enter, c.exit);
        Step(system);
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.killed && i < 2 ? 100.0f : 10.0f, particles.agePercent[i]) << c.exit << " particle " << i;
        EXPECT_EQ(c.exitCount, particles.triggerEvents[3].size()) << c.exit;
        EXPECT_EQ(c.bits, particles.AreParticleFlagsEnabled()) << c.inside << c.enter << c.exit;
        if (particles.AreParticleFlagsEnabled())
            for (size_t i = 0; i < 4; ++i)
                EXPECT_FALSE(particles.particleFlags.test(i)) << "bits cleared " << i;
        for (int list = 0; list < 3; ++list)
            EXPECT_TRUE(particles.triggerEvents[list].empty()) << list;
    }
}

TEST_F(Triggers, ResetKillsInsideByDefaultAndKeepsTheShapes)
{
    ParticleSystem& system = MakeSystem();
    TriggerModule& trigger = system.GetModules().trigger;
    Transform& gate = MakeEmpty("Gate");
    trigger.collisionShapes[2] = &gate;
    trigger.inside = 2;
    trigger.Reset();
    EXPECT_EQ(TriggerModule::kActionKill, trigger.inside);
    EXPECT_EQ(gate.GetInstanceID(), trigger.collisionShapes[2].GetInstanceID());
    // No 2D physics module in this executable: a shape without a collider is skipped.
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
    trigger.PrepareColliders(data);
    EXPECT_EQ(0, data.triggerColliderCount);
}
} // namespace
} // namespace particletest
