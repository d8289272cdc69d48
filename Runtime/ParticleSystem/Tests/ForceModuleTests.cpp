#include <cmath>
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"

namespace particletest
{
namespace
{
class ForceModule : public ParticleUpdateTest
{
protected:
    // A system with no emission whose force module is on, and its update context.
    ParticleSystem& ForceSystem(int32_t space = kSimulationSpaceLocal)
    {
        ParticleSystem& system = MakeSystem();
        system.GetModules().emission.enabled = false;
        system.GetModules().force.enabled = true;
        system.GetReadOnlyState().moveWithTransform = space;
        return system;
    }
    static void SetX(::ForceModule& force, uint16_t mode, float low, float high)
    {
        force.x.Initialize(mode, high);
        force.x.minScalar = low;
    }
    static Vector3f Velocity(const ParticleSystem& system, size_t i)
    {
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]);
    }
};

TEST_F(ForceModule, AConstantLocalForceAddsForceTimesStepEachStep)
{
    StartClock(0.5f).SetMaximumParticleTimestep(0.0f);
    ParticleSystem& system = ForceSystem();
    SetX(system.GetModules().force, kMinMaxCurveScalar, 2.0f, 2.0f);
    GiveParticles(system, 1, Vector3f(0.0f, 0.0f, 0.0f));
    for (int step = 1; step <= 3; ++step)
    {
        Update(system, 0.5f);
        EXPECT_NEAR(float(step), Velocity(system, 0).x, 1e-5f) << step;
        EXPECT_EQ(0.0f, Velocity(system, 0).y);
    }
    // Positions integrate the grown velocity: 0.5 x (1 + 2 + 3).
    EXPECT_NEAR(3.0f, system.GetParticleStorage().position[0][0], 1e-4f);
}

TEST_F(ForceModule, TwoConstantsChooseOncePerParticleUnlessRandomisedPerFrame)
{
    StartClock(0.5f).SetMaximumParticleTimestep(0.0f);
    for (const bool perFrame : {false, true})
    {
        ParticleSystem& system = ForceSystem();
        ::ForceModule& force = system.GetModules().force;
        SetX(force, kMinMaxCurveTwoScalars, 0.0f, 10.0f);
        force.randomizePerFrame = perFrame;
        force.SeedRandom(77);
        GiveParticles(system, 2, Vector3f(0.0f, 0.0f, 0.0f));
        float increments[3][2];
        float previous[2] = {0.0f, 0.0f};
        for (int step = 0; step < 3; ++step)
        {
            Update(system, 0.5f);
            for (size_t i = 0; i < 2; ++i)
            {
                increments[step][i] = Velocity(system, i).x - previous[i];
                previous[i] = Velocity(system, i).x;
                EXPECT_GE(increments[step][i], 0.0f);
                EXPECT_LE(increments[step][i], 5.0f + 1e-4f);
            }
        }
        if (!perFrame)
        {
            // The per-particle stream: the first output of the generator at seed + offset.
            Rand expected(1000u + 306581307u);
            EXPECT_NEAR(10.0f * ParticleRandomFloat(expected.Get()) * 0.5f, increments[0][0], 1e-4f);
            for (size_t i = 0; i < 2; ++i)
                for (int step = 1; step < 3; ++step)
                    EXPECT_NEAR(increments[0][i], increments[step][i], 1e-4f);
            EXPECT_NE(increments[0][0], increments[0][1]);
        }
        else
        {
            EXPECT_NE(increments[0][0], increments[1][0]);
            EXPECT_NE(increments[1][0], increments[2][0]);
        }
    }
}

TEST_F(ForceModule, TheSpaceTransformFollowsBothSpaces)
{
    struct Case
    {
        int32_t space;
        bool forceInWorld;
        Vector3f expected; // velocity after one step of 1 s with x force 1
    };
    // Emitter turned 90 degrees about z and scaled 2 on x: local x points along world y.
    const Case cases[] = {
        {kSimulationSpaceLocal, false, Vector3f(1.0f, 0.0f, 0.0f)},  // identity
        {kSimulationSpaceWorld, true, Vector3f(2.0f, 0.0f, 0.0f)},   // particle scale (2, 1, 1) doubles x
        {kSimulationSpaceWorld, false, Vector3f(0.0f, 1.0f, 0.0f)},  // rotated into the world
        {kSimulationSpaceLocal, true, Vector3f(0.0f, -1.0f, 0.0f)},  // world x seen from the emitter
    };
    StartClock(1.0f).SetMaximumParticleTimestep(0.0f);
    for (const Case& c : cases)
    {
        ParticleSystem& system = ForceSystem(c.space);
        system.GetReadOnlyState().scalingMode = 0;
        ::ForceModule& force = system.GetModules().force;
        SetX(force, kMinMaxCurveScalar, 1.0f, 1.0f);
        force.inWorldSpace = c.forceInWorld;
        ParticleSystemState& state = system.GetState();
        state.rotation = Matrix3x3f(0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        state.worldToLocal = Matrix4x4f::identity;
        state.worldToLocal.Get(0, 0) = 0.0f;
        state.worldToLocal.Get(0, 1) = 1.0f;
        state.worldToLocal.Get(1, 0) = -1.0f;
        state.worldToLocal.Get(1, 1) = 0.0f;
        state.particleScale = c.space == kSimulationSpaceWorld ? Vector3f(2.0f, 1.0f, 1.0f) : Vector3f(1.0f, 1.0f, 1.0f);
        GiveParticles(system, 1, Vector3f(0.0f, 0.0f, 0.0f));
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), state, 1.0f);
        force.Update(data, system.GetParticleStorage(), 0, 1, 1.0f);
        const Vector3f v = Velocity(system, 0);
        EXPECT_NEAR(c.expected.x, v.x, 1e-5f) << c.space << " " << c.forceInWorld;
        EXPECT_NEAR(c.expected.y, v.y, 1e-5f) << c.space << " " << c.forceInWorld;
        EXPECT_NEAR(c.expected.z, v.z, 1e-5f);
    }
}

TEST_F(ForceModule, PlacedParticlesGainTheIntegratedForce)
{
    StartClock(0.02f);
    struct Case
    {
        uint16_t mode;
        float agePercent;
    };
    // A ramp curve 0..2 optimised integrates like its polynomial; constants in closed form.
    const Case cases[] = {{kMinMaxCurveScalar, 25.0f}, {kMinMaxCurveScalar, 100.0f}, {kMinMaxCurveCurve, 50.0f}};
    for (const Case& c : cases)
    {
        ParticleSystem& system = ForceSystem();
        ::ForceModule& force = system.GetModules().force;
        SetX(force, c.mode, 2.0f, 2.0f);
        force.x.SetOptimized(force.x.UpdateOptimizedCurves());
        GiveParticles(system, 1, Vector3f(0.0f, 0.0f, 0.0f), 4.0f);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.agePercent[0] = c.agePercent;
        const float t = c.agePercent * 0.01f;
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.0f);
        force.IntegrateForNewParticles(data, particles, 0, 1);
        // Constant 2: 2 t^2 / 2 x 16 and 2 t x 4; the ramp 2 t: 2 t^3 / 6 x 16 and t^2 x 4.
        const bool ramp = c.mode == kMinMaxCurveCurve;
        const float position = ramp ? 2.0f * t * t * t / 6.0f * 16.0f : 2.0f * t * t / 2.0f * 16.0f;
        const float velocity = ramp ? t * t * 4.0f : 2.0f * t * 4.0f;
        EXPECT_NEAR(position, particles.position[0][0], 1e-4f) << c.mode << " " << c.agePercent;
        EXPECT_NEAR(velocity, particles.velocity[0][0], 1e-4f) << c.mode << " " << c.agePercent;
        EXPECT_EQ(0.0f, particles.velocity[1][0]);
    }
}

TEST_F(ForceModule, TheBoundsOffsetCoversTheDoubleIntegralOverTheLifetime)
{
    ::ForceModule force(MemLabelIdentifier::Particles);
    SetX(force, kMinMaxCurveScalar, 2.0f, 2.0f);
    force.y.Initialize(kMinMaxCurveScalar, -1.0f);
    Vector3f low, high;
    force.GetBoundsOffset(3.0f, Matrix4x4f::identity, low, high);
    EXPECT_NEAR(0.0f, low.x, 1e-4f);
    EXPECT_NEAR(9.0f, high.x, 1e-4f);
    EXPECT_NEAR(-4.5f, low.y, 1e-4f);
    EXPECT_NEAR(0.0f, high.y, 1e-4f);
    // In world space the box turns with the matrix: x becomes y.
    force.inWorldSpace = true;
    Matrix4x4f turn = Matrix4x4f::identity;
    turn.Get(0, 0) = 0.0f;
    turn.Get(0, 1) = -1.0f;
    turn.Get(1, 0) = 1.0f;
    turn.Get(1, 1) = 0.0f;
    force.GetBoundsOffset(3.0f, turn, low, high);
    EXPECT_NEAR(0.0f, low.y, 1e-4f);
    EXPECT_NEAR(9.0f, high.y, 1e-4f);
    EXPECT_NEAR(0.0f, low.x, 1e-4f);
    EXPECT_NEAR(4.5f, high.x, 1e-4f);
}
} // namespace
} // namespace particletest
