#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <algorithm>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/Tests/CurveTestSupport.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using curvetest::Key;
using transfertest::ByteLayout;

namespace particletest
{
namespace
{
const char* const kMixedModes = "Particle Velocity curves must all be in the same mode";
const MemLabelId kLabel = MemLabelIdentifier::Particles;

void SetCurve(MinMaxCurve& curve, uint16_t mode, float scalar, float minScalar)
{
    curve.Initialize(mode, scalar);
    curve.minScalar = minScalar;
    curve.SetOptimized(curve.UpdateOptimizedCurves());
}

// A curve mode on four linear keys from 0 to 1: too many keys for the fast form.
void SetGeneralRamp(MinMaxCurve& curve, uint16_t mode, float scalar)
{
    curve.Initialize(mode, scalar);
    const Keyframe keys[] = {Key(0.0f, 0.0f, 1.0f, 1.0f), Key(0.25f, 0.25f, 1.0f, 1.0f), Key(0.75f, 0.75f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)};
    curve.GetOrCreateMaxCurve().SetKeys(keys, 4);
    if (mode == kMinMaxCurveTwoCurves)
    {
        const Keyframe low[] = {Key(0.0f, -0.5f), Key(0.25f, -0.5f), Key(0.75f, -0.5f), Key(1.0f, -0.5f)};
        curve.GetOrCreateMinCurve().SetKeys(low, 4);
    }
    curve.SetOptimized(curve.UpdateOptimizedCurves());
}

// Mode 2 in the fast form: the ramp above the flat line -0.5, both times scalar.
void SetTwoRamps(MinMaxCurve& curve, float scalar)
{
    curve.Initialize(kMinMaxCurveTwoCurves, scalar);
    const Keyframe high[] = {Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)};
    const Keyframe low[] = {Key(0.0f, -0.5f), Key(1.0f, -0.5f)};
    curve.GetOrCreateMaxCurve().SetKeys(high, 2);
    curve.GetOrCreateMinCurve().SetKeys(low, 2);
    curve.SetOptimized(curve.UpdateOptimizedCurves());
}

// The outputs of an independent generator on the particle's stream.
float StreamValue(uint32_t seed, uint32_t stream, int output)
{
    Rand generator(seed + stream);
    uint32_t bits = 0;
    for (int i = 0; i <= output; ++i)
        bits = generator.Get();
    return float(bits & 0x7FFFFFu) * (1.0f / 8388607.0f);
}

class VelocityTest : public ParticleUpdateTest
{
protected:
    // A system with no emission, velocity on, count particles of seeds 1000 + i at (i, 0, 0).
    ParticleSystem& VelocitySystem(size_t count = 1, int32_t space = kSimulationSpaceLocal)
    {
        ParticleSystem& system = MakeSystem();
        system.GetModules().emission.enabled = false;
        system.GetModules().velocity.enabled = true;
        system.GetReadOnlyState().moveWithTransform = space;
        GiveParticles(system, count, Vector3f(0.0f, 0.0f, 0.0f));
        return system;
    }
    static void Place(ParticleSystem& system, size_t i, const Vector3f& position, float agePercent = 0.0f, uint32_t seed = 0)
    {
        ParticleSystemParticles& particles = system.GetParticleStorage();
        for (int axis = 0; axis < 3; ++axis)
            particles.position[axis][i] = position[axis];
        particles.agePercent[i] = agePercent;
        particles.randomSeed[i] = seed;
    }
    static Vector3f Animated(const ParticleSystem& system, size_t i)
    {
        const ParticleSystemParticles& p = system.GetParticleStorage();
        return Vector3f(p.animatedVelocity[0][i], p.animatedVelocity[1][i], p.animatedVelocity[2][i]);
    }
    static void Step(ParticleSystem& system, float dt, size_t count = 1)
    {
        const float steps[4] = {dt, dt, dt, dt};
        system.GetModules().velocity.Update(system.GetReadOnlyState(), system.GetState(), system.GetParticleStorage(), 0, count, steps);
    }
    static void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
    {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(expected[axis], actual[axis], tolerance) << what << " axis " << axis;
    }
};

using VelocityLinear = VelocityTest;
using VelocityOrbital = VelocityTest;
using VelocityProcedural = VelocityTest;

TEST_F(VelocityLinear, TheLayoutReadsElevenCurvesAndTheFlagFromBytesLaidOutByHand)
{
    VelocityModule reset(kLabel);
    EXPECT_FALSE(reset.enabled);
    EXPECT_FALSE(reset.inWorldSpace);
    for (const MinMaxCurve* c : {&reset.x, &reset.y, &reset.z, &reset.orbitalX, &reset.orbitalY, &reset.orbitalZ, &reset.orbitalOffsetX, &reset.orbitalOffsetY,
             &reset.orbitalOffsetZ, &reset.radial})
    {
        EXPECT_EQ(kMinMaxCurveScalar, c->minMaxState);
        EXPECT_EQ(0.0f, c->scalar);
    }
    EXPECT_EQ(kMinMaxCurveScalar, reset.speedModifier.minMaxState);
    EXPECT_EQ(1.0f, reset.speedModifier.scalar);

    // enabled, x constant 2, y between -1 and 0, seven constants 0, radial the ramp times 3, the
    // speed modifier 1.5, inWorldSpace.
    auto putCurve = [](ByteLayout& layout, int32_t keyCount) {
        layout.Put<int32_t>(keyCount);
        for (int32_t k = 0; k < keyCount; ++k)
            layout.Put(float(k)).Put(float(k)).Put(1.0f).Put(1.0f).Put<int32_t>(0).Put(0.333333f).Put(0.333333f);
        layout.Put<int32_t>(2).Put<int32_t>(2).Put<int32_t>(4);
    };
    auto putMinMax = [&](ByteLayout& layout, uint16_t mode, float scalar, float minScalar, int32_t maxKeys) {
        layout.Put(mode).Pad(2).Put(scalar).Put(minScalar);
        putCurve(layout, maxKeys);
        putCurve(layout, 0);
    };
    ByteLayout layout;
    layout.Put<uint8_t>(1).Pad(3);
    putMinMax(layout, kMinMaxCurveScalar, 2.0f, 2.0f, 0);
    putMinMax(layout, kMinMaxCurveTwoScalars, 0.0f, -1.0f, 0);
    for (int i = 0; i < 7; ++i)
        putMinMax(layout, kMinMaxCurveScalar, 0.0f, 0.0f, 0);
    putMinMax(layout, kMinMaxCurveCurve, 3.0f, 3.0f, 2);
    putMinMax(layout, kMinMaxCurveScalar, 1.5f, 1.5f, 0);
    layout.Put<uint8_t>(1).Pad(3);

    VelocityModule module(kLabel);
    EXPECT_EQ(layout.Bytes().size(), transfertest::ReadLayout(layout.Bytes(), module));
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(2.0f, module.x.scalar);
    EXPECT_EQ(kMinMaxCurveTwoScalars, module.y.minMaxState);
    EXPECT_EQ(-1.0f, module.y.minScalar);
    EXPECT_EQ(kMinMaxCurveCurve, module.radial.minMaxState);
    EXPECT_TRUE(module.radial.IsOptimized());
    EXPECT_NEAR(1.5f, module.radial.Evaluate(0.5f, 0.0f), 1e-5f);
    EXPECT_EQ(1.5f, module.speedModifier.scalar);
    EXPECT_TRUE(module.inWorldSpace);
    EXPECT_TRUE(module.NeedsSpeedModifierStream());
    EXPECT_EQ(layout.Bytes(), transfertest::Write(module));

    VelocityModule again(kLabel);
    transfertest::ReadLayout(transfertest::Write(module), again);
    EXPECT_TRUE(again.radial.IsOptimized());
    EXPECT_EQ(layout.Bytes(), transfertest::Write(again));
}

TEST_F(VelocityLinear, TheSpeedModifierIsWrittenOnlyWhenTheParticlesCarryIt)
{
    StartClock(0.1f).SetMaximumParticleTimestep(0.0f);
    // The constant 1 never asks for the stream; the particles move at their plain velocity.
    ParticleSystem& plain = VelocitySystem();
    plain.GetParticleStorage().velocity[0][0] = 1.0f;
    Update(plain, 0.5f);
    EXPECT_FALSE(plain.GetParticleStorage().UsesSpeedModifier());
    EXPECT_NEAR(0.5f, plain.GetParticleStorage().position[0][0], 1e-5f);

    // Between 0.5 and 2 on the speed-modifier stream: each seed keeps its factor over its life.
    ParticleSystem& system = VelocitySystem(2);
    SetCurve(system.GetModules().velocity.speedModifier, kMinMaxCurveTwoScalars, 2.0f, 0.5f);
    Place(system, 0, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0);
    Place(system, 1, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 12345);
    for (int update = 0; update < 3; ++update)
    {
        Update(system, 0.5f);
        ASSERT_TRUE(system.GetParticleStorage().UsesSpeedModifier());
        EXPECT_NEAR(0.5f + 0.9348808526992798f * 1.5f, system.GetParticleStorage().speedModifier[0], 1e-6f) << update;
        EXPECT_NEAR(1.8918374f, system.GetParticleStorage().speedModifier[1], 1e-6f) << update;
    }
}

TEST_F(VelocityLinear, EachFormAddsItsVelocityToTheAnimatedVelocity)
{
    StartClock(0.1f);
    struct Case
    {
        const char* what;
        uint16_t mode;
        float scalar, minScalar;
        bool general; // four keys instead of the ramp
        float agePercent;
        VelocityCurveForm form;
        Vector3f expected; // added to an animated velocity of (5, 0, 0)
    };
    const float r0 = 0.590374767780304f, r1 = 0.3899577260017395f, r2 = 0.09497441351413727f;
    const Case cases[] = {
        {"zero constants are skipped", kMinMaxCurveScalar, 0.0f, 0.0f, false, 0.0f, VelocityCurveForm::Constant, Vector3f(5.0f, 0.0f, 0.0f)},
        {"constant", kMinMaxCurveScalar, 2.0f, 2.0f, false, 30.0f, VelocityCurveForm::Constant, Vector3f(7.0f, 2.0f, 2.0f)},
        {"two constants of scalar 0", kMinMaxCurveTwoScalars, 0.0f, -1.0f, false, 0.0f, VelocityCurveForm::TwoConstants,
            Vector3f(5.0f - 1.0f + r0, -1.0f + r1, -1.0f + r2)},
        {"the ramp", kMinMaxCurveCurve, 4.0f, 4.0f, false, 50.0f, VelocityCurveForm::OptimizedCurve, Vector3f(7.0f, 2.0f, 2.0f)},
        {"four keys", kMinMaxCurveCurve, 4.0f, 4.0f, true, 50.0f, VelocityCurveForm::GeneralCurve, Vector3f(7.0f, 2.0f, 2.0f)},
        // At t 0.5 the min curve gives -2 and the max curve 2.
        {"two ramps", kMinMaxCurveTwoCurves, 4.0f, 4.0f, false, 50.0f, VelocityCurveForm::OptimizedTwoCurves,
            Vector3f(5.0f - 2.0f + 4.0f * r0, -2.0f + 4.0f * r1, -2.0f + 4.0f * r2)},
        {"two general curves", kMinMaxCurveTwoCurves, 4.0f, 4.0f, true, 50.0f, VelocityCurveForm::GeneralCurve,
            Vector3f(5.0f - 2.0f + 4.0f * r0, -2.0f + 4.0f * r1, -2.0f + 4.0f * r2)},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = VelocitySystem();
        VelocityModule& velocity = system.GetModules().velocity;
        for (MinMaxCurve* axis : {&velocity.x, &velocity.y, &velocity.z})
            if (c.general)
                SetGeneralRamp(*axis, c.mode, c.scalar);
            else if (c.mode == kMinMaxCurveTwoCurves)
                SetTwoRamps(*axis, c.scalar);
            else
                SetCurve(*axis, c.mode, c.scalar, c.minScalar);
        EXPECT_EQ(c.form, SelectVelocityCurveForm(velocity.x, velocity.y, velocity.z)) << c.what;
        Place(system, 0, Vector3f(0.0f, 0.0f, 0.0f), c.agePercent, 0);
        system.GetParticleStorage().animatedVelocity[0][0] = 5.0f;
        Step(system, 0.1f);
        ExpectNear(c.expected, Animated(system, 0), 1e-5f, c.what);
    }
}

// The constant forms run four particles at a time and the rest one by one: seven particles of a
// world-simulated system turned 90 degrees about z, local values, each particle its own draws.
TEST_F(VelocityLinear, GroupsOfFourAndTheRestAddTheSameAsOneByOne)
{
    StartClock(0.1f);
    for (const uint16_t mode : {kMinMaxCurveScalar, kMinMaxCurveTwoScalars})
    {
        const size_t count = 7;
        ParticleSystem& system = VelocitySystem(count, kSimulationSpaceWorld);
        VelocityModule& velocity = system.GetModules().velocity;
        SetCurve(velocity.x, mode, 2.0f, -1.0f);
        SetCurve(velocity.y, mode, 1.0f, 0.5f);
        SetCurve(velocity.z, mode, 3.0f, -3.0f);
        system.GetState().rotation = Matrix3x3f(0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        for (size_t i = 0; i < count; ++i)
        {
            Place(system, i, Vector3f(0.0f, 0.0f, 0.0f), 10.0f * float(i), uint32_t(977 * i + 5));
            system.GetParticleStorage().animatedVelocity[1][i] = float(i);
        }
        Step(system, 0.1f, count);
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t seed = uint32_t(977 * i + 5);
            float v[3] = {2.0f, 1.0f, 3.0f};
            if (mode == kMinMaxCurveTwoScalars)
            {
                v[0] = -1.0f + StreamValue(seed, 0xE0FBD834u, 0) * 3.0f;
                v[1] = 0.5f + StreamValue(seed, 0xE0FBD834u, 1) * 0.5f;
                v[2] = -3.0f + StreamValue(seed, 0xE0FBD834u, 2) * 6.0f;
            }
            // (x, y, z) local turns to (-y, x, z) in the world.
            ExpectNear(Vector3f(-v[1], float(i) + v[0], v[2]), Animated(system, i), 1e-5f, mode == kMinMaxCurveScalar ? "constant" : "two constants");
        }
    }
}

TEST_F(VelocityLinear, TheVelocitySpaceFollowsTheSimulationSpace)
{
    StartClock(0.1f);
    // The emitter turned 90 degrees about z; a world value on a local system is scaled by the
    // emitter scale (2, 1, 1) first.
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 inverse = glm::inverse(turn);
    struct Case
    {
        int32_t space;
        bool inWorld;
        Vector3f value;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {kSimulationSpaceWorld, false, Vector3f(0.0f, 1.0f, 0.0f), glm::vec3(turn * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f))},
        {kSimulationSpaceLocal, true, Vector3f(1.0f, 1.0f, 0.0f), glm::vec3(inverse * glm::vec4(2.0f, 1.0f, 0.0f, 0.0f))},
        {kSimulationSpaceWorld, true, Vector3f(1.0f, 1.0f, 0.0f), glm::vec3(2.0f, 1.0f, 0.0f)},
        {kSimulationSpaceLocal, false, Vector3f(1.0f, 1.0f, 0.0f), glm::vec3(1.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = VelocitySystem(1, c.space);
        VelocityModule& velocity = system.GetModules().velocity;
        velocity.inWorldSpace = c.inWorld;
        SetCurve(velocity.x, kMinMaxCurveScalar, c.value.x, c.value.x);
        SetCurve(velocity.y, kMinMaxCurveScalar, c.value.y, c.value.y);
        ParticleSystemState& state = system.GetState();
        state.rotation = Matrix3x3f(0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        state.worldToLocal = Matrix4x4f::identity;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                state.worldToLocal.Get(row, column) = inverse[column][row];
        state.particleScale = Vector3f(2.0f, 1.0f, 1.0f);
        Place(system, 0, Vector3f(0.0f, 0.0f, 0.0f));
        Step(system, 0.1f);
        ExpectNear(Vector3f(c.expected.x, c.expected.y, c.expected.z), Animated(system, 0), 1e-5f, c.inWorld ? "world values" : "local values");
    }
}

TEST_F(VelocityLinear, MixedModesLogEveryUpdateAndChangeNothing)
{
    StartClock(0.1f).SetMaximumParticleTimestep(0.0f);
    ParticleSystem& system = VelocitySystem();
    VelocityModule& velocity = system.GetModules().velocity;
    SetCurve(velocity.x, kMinMaxCurveScalar, 3.0f, 3.0f);
    SetCurve(velocity.y, kMinMaxCurveCurve, 3.0f, 3.0f);
    SetCurve(velocity.speedModifier, kMinMaxCurveScalar, 4.0f, 4.0f);
    SetCurve(velocity.orbitalZ, kMinMaxCurveScalar, 6.0f, 6.0f);
    system.GetParticleStorage().velocity[1][0] = 1.0f;
    LogCollector log(LogCollector::kQuietConsole);
    for (int update = 1; update <= 3; ++update)
    {
        Update(system, 0.5f);
        EXPECT_EQ(update, log.Count(kMixedModes));
    }
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    // The stream exists (the system adds it) but keeps its initial 1.
    ASSERT_TRUE(particles.UsesSpeedModifier());
    EXPECT_EQ(1.0f, particles.speedModifier[0]);
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), Animated(system, 0), 0.0f, "animated");
    ExpectNear(Vector3f(0.0f, 1.5f, 0.0f), Vector3f(particles.position[0][0], particles.position[1][0], particles.position[2][0]), 1e-5f, "moved by its own velocity");
}

TEST_F(VelocityLinear, TheParticleUpdateMovesParticlesByTheVelocityAndItsModifier)
{
    StartClock(0.1f).SetMaximumParticleTimestep(0.0f);
    struct Case
    {
        float speedModifier;
        float expectedX; // after three updates of 0.5 s with x 2
    };
    for (const Case c : {Case{1.0f, 3.0f}, Case{2.0f, 6.0f}})
    {
        ParticleSystem& system = VelocitySystem();
        SetCurve(system.GetModules().velocity.x, kMinMaxCurveScalar, 2.0f, 2.0f);
        SetCurve(system.GetModules().velocity.speedModifier, kMinMaxCurveScalar, c.speedModifier, c.speedModifier);
        for (int update = 0; update < 3; ++update)
            Update(system, 0.5f);
        EXPECT_NEAR(c.expectedX, system.GetParticleStorage().position[0][0], 1e-4f) << c.speedModifier;
        EXPECT_NEAR(0.0f, system.GetParticleStorage().position[1][0], 1e-6f);
    }
}

TEST_F(VelocityOrbital, EdgeCasesOfTheOrbitalStep)
{
    StartClock(0.1f);
    const float kTau = 6.2831855f;
    struct Case
    {
        const char* what;
        int32_t space;
        float orbitalZ, radial, offsetX, dt, speedModifier; // modifier 0: no stream
        Vector3f position;
        Vector3f expected;
    };
    const Case cases[] = {
        {"a quarter turn", kSimulationSpaceLocal, kTau, 0.0f, 0.0f, 0.25f, 0.0f, Vector3f(1, 0, 0), Vector3f(-4, 4, 0)},
        {"radial", kSimulationSpaceLocal, 0.0f, 2.0f, 0.0f, 0.5f, 0.0f, Vector3f(3, 0, 0), Vector3f(2, 0, 0)},
        {"about the offset", kSimulationSpaceLocal, kTau, 0.0f, 1.0f, 0.25f, 0.0f, Vector3f(3, 0, 0), Vector3f(-8, 8, 0)},
        {"turn then push", kSimulationSpaceLocal, kTau, 4.0f, 0.0f, 0.25f, 0.0f, Vector3f(1, 0, 0), Vector3f(-4, 8, 0)},
        {"about the system in the world", kSimulationSpaceWorld, kTau, 0.0f, 0.0f, 0.25f, 0.0f, Vector3f(11, 0, 0), Vector3f(-4, 4, 0)},
        {"no step", kSimulationSpaceLocal, 100.0f, 5.0f, 0.0f, 0.0f, 0.0f, Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
        {"a step of 1e-6", kSimulationSpaceLocal, 100.0f, 5.0f, 0.0f, 0.000001f, 0.0f, Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
        {"a negative step", kSimulationSpaceLocal, 100.0f, 5.0f, 0.0f, -0.5f, 0.0f, Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
        // Twice the angle, divided by the modifier the integration applies again.
        {"speed modifier 2", kSimulationSpaceLocal, kTau * 0.5f, 0.0f, 0.0f, 0.25f, 2.0f, Vector3f(1, 0, 0), Vector3f(-2, 2, 0)},
        {"speed modifier 1e-10", kSimulationSpaceLocal, kTau, 3.0f, 0.0f, 0.25f, 1e-10f, Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
        {"at the centre", kSimulationSpaceLocal, kTau, 3.0f, 0.0f, 0.25f, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = VelocitySystem(1, c.space);
        VelocityModule& velocity = system.GetModules().velocity;
        SetCurve(velocity.orbitalZ, kMinMaxCurveScalar, c.orbitalZ, c.orbitalZ);
        SetCurve(velocity.radial, kMinMaxCurveScalar, c.radial, c.radial);
        SetCurve(velocity.orbitalOffsetX, kMinMaxCurveScalar, c.offsetX, c.offsetX);
        ParticleSystemState& state = system.GetState();
        state.localToWorld = Matrix4x4f::identity;
        state.localToWorld.Get(0, 3) = 10.0f;
        state.worldToLocal = Matrix4x4f::identity;
        state.worldToLocal.Get(0, 3) = -10.0f;
        ParticleSystemParticles& particles = system.GetParticleStorage();
        if (c.speedModifier != 0.0f)
        {
            particles.AddSpeedModifier();
            SetCurve(velocity.speedModifier, kMinMaxCurveScalar, c.speedModifier, c.speedModifier);
        }
        Place(system, 0, c.position);
        Step(system, c.dt);
        ExpectNear(c.expected, Animated(system, 0), 1e-4f, c.what);
        if (c.speedModifier == 2.0f)
        {
            // Integrated by the modifier, the particle lands on its arc.
            const Vector3f landed = c.position + Animated(system, 0) * (c.dt * 2.0f);
            EXPECT_NEAR(1.0f, Magnitude(landed), 2e-5f);
        }
    }
}

TEST_F(VelocityOrbital, ARandomRadialSpeedRunsTheStageWithoutOrbitalScalars)
{
    StartClock(0.1f);
    ParticleSystem& system = VelocitySystem(2);
    SetCurve(system.GetModules().velocity.radial, kMinMaxCurveTwoScalars, 0.0f, -1.0f);
    Place(system, 0, Vector3f(3.0f, 0.0f, 0.0f), 0.0f, 7);
    Place(system, 1, Vector3f(0.0f, 5.0f, 0.0f), 0.0f, 8);
    Step(system, 1.0f, 2);
    const float rho0 = -1.0f + StreamValue(7, 0xCAB3921Du, 0);
    const float rho1 = -1.0f + StreamValue(8, 0xCAB3921Du, 0);
    ExpectNear(Vector3f(rho0, 0.0f, 0.0f), Animated(system, 0), 1e-5f, "first");
    ExpectNear(Vector3f(0.0f, rho1, 0.0f), Animated(system, 1), 1e-5f, "second");
    EXPECT_NE(rho0, rho1);
}

// One curve in a given form (kept together so that a triple can be set member by member).
void SetForm(MinMaxCurve& curve, VelocityCurveForm form, float scale)
{
    switch (form)
    {
        case VelocityCurveForm::TwoConstants: SetCurve(curve, kMinMaxCurveTwoScalars, scale, -0.5f * scale); break;
        case VelocityCurveForm::Constant: SetCurve(curve, kMinMaxCurveScalar, scale, scale); break;
        case VelocityCurveForm::OptimizedTwoCurves: SetTwoRamps(curve, scale); break;
        case VelocityCurveForm::OptimizedCurve: SetCurve(curve, kMinMaxCurveCurve, scale, scale); break;
        case VelocityCurveForm::GeneralCurve: SetGeneralRamp(curve, kMinMaxCurveTwoCurves, scale); break;
    }
}

// The orbital step in double precision, each curve evaluated through its own mode.
Vector3f ReferenceOrbitalVelocity(const VelocityModule& m, const Vector3f& position, float agePercent, uint32_t seed, double dt)
{
    const float t = agePercent * 0.01f;
    const MinMaxCurve* orbital[3] = {&m.orbitalX, &m.orbitalY, &m.orbitalZ};
    const MinMaxCurve* offset[3] = {&m.orbitalOffsetX, &m.orbitalOffsetY, &m.orbitalOffsetZ};
    double w[3], o[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        w[axis] = orbital[axis]->Evaluate(t, StreamValue(seed, 0xD1293BACu, axis));
        o[axis] = offset[axis]->Evaluate(t, StreamValue(seed, 0x348BBBC3u, axis));
    }
    const double rho = m.radial.Evaluate(t, StreamValue(seed, 0xCAB3921Du, 0));
    const double sx = std::sin(dt * w[0]), cx = std::cos(dt * w[0]);
    const double sy = std::sin(dt * w[1]), cy = std::cos(dt * w[1]);
    const double sz = std::sin(dt * w[2]), cz = std::cos(dt * w[2]);
    // Ry Rx Rz multiplied out.
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    double rxz[3][3] = {}, r[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                rxz[i][j] += rx[i][k] * rz[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += ry[i][k] * rxz[k][j];
    double p[3], q[3] = {};
    for (int axis = 0; axis < 3; ++axis)
        p[axis] = position[axis] - o[axis];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            q[i] += r[i][j] * p[j];
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    Vector3f v;
    for (int axis = 0; axis < 3; ++axis)
        v[axis] = float((q[axis] + (length > 1e-15 ? dt * rho * q[axis] / length : 0.0) - p[axis]) / dt);
    return v;
}

TEST_F(VelocityOrbital, EveryFormCombinationAgreesWithADoublePrecisionReference)
{
    StartClock(0.1f);
    const VelocityCurveForm forms[] = {VelocityCurveForm::TwoConstants, VelocityCurveForm::Constant, VelocityCurveForm::OptimizedTwoCurves,
        VelocityCurveForm::OptimizedCurve, VelocityCurveForm::GeneralCurve};
    constexpr size_t kParticles = 6;
    const float dt = 0.1f;
    ParticleSystem& system = VelocitySystem(kParticles);
    VelocityModule& velocity = system.GetModules().velocity;
    int combinations = 0;
    for (VelocityCurveForm orbital : forms)
        for (VelocityCurveForm offset : forms)
            for (VelocityCurveForm radial : forms)
            {
                SetForm(velocity.orbitalX, orbital, 3.0f);
                SetForm(velocity.orbitalY, orbital, -2.0f);
                SetForm(velocity.orbitalZ, orbital, 5.0f);
                SetForm(velocity.orbitalOffsetX, offset, 0.5f);
                SetForm(velocity.orbitalOffsetY, offset, -0.25f);
                SetForm(velocity.orbitalOffsetZ, offset, 0.75f);
                SetForm(velocity.radial, radial, 1.5f);
                ASSERT_EQ(orbital, SelectVelocityCurveForm(velocity.orbitalX, velocity.orbitalY, velocity.orbitalZ));
                ASSERT_EQ(offset, SelectVelocityCurveForm(velocity.orbitalOffsetX, velocity.orbitalOffsetY, velocity.orbitalOffsetZ));
                ASSERT_EQ(radial, SelectVelocityCurveForm(velocity.radial));
                ParticleSystemParticles& particles = system.GetParticleStorage();
                for (size_t i = 0; i < kParticles; ++i)
                {
                    Place(system, i, Vector3f(1.0f + 0.3f * float(i), -0.5f * float(i), 2.0f - float(i) * 0.4f), 17.0f * float(i), uint32_t(combinations * 31 + i * 977));
                    for (int axis = 0; axis < 3; ++axis)
                        particles.animatedVelocity[axis][i] = 0.0f;
                }
                Step(system, dt, kParticles);
                for (size_t i = 0; i < kParticles; ++i)
                {
                    const Vector3f position(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
                    const Vector3f expected = ReferenceOrbitalVelocity(velocity, position, particles.agePercent[i], particles.randomSeed[i], dt);
                    // The turn polynomial's error (2e-6 per unit of distance) over the step.
                    const float tolerance = 2e-6f * (Magnitude(position) + 2.0f) / dt + 1e-5f * Magnitude(expected);
                    for (int axis = 0; axis < 3; ++axis)
                        ASSERT_NEAR(expected[axis], Animated(system, i)[axis], tolerance)
                            << int(orbital) << int(offset) << int(radial) << " particle " << i << " axis " << axis;
                }
                ++combinations;
            }
    EXPECT_EQ(125, combinations);
}

TEST_F(VelocityOrbital, MixedTriplesEvaluateEachMemberByItsOwnMode)
{
    StartClock(0.1f);
    ParticleSystem& system = VelocitySystem(3);
    VelocityModule& velocity = system.GetModules().velocity;
    // Constants own no curve storage; the curve member beside them must not make them read any.
    SetCurve(velocity.orbitalX, kMinMaxCurveScalar, 1.0f, 1.0f);
    SetGeneralRamp(velocity.orbitalY, kMinMaxCurveCurve, 2.0f);
    SetCurve(velocity.orbitalZ, kMinMaxCurveTwoScalars, 3.0f, -3.0f);
    SetCurve(velocity.orbitalOffsetX, kMinMaxCurveCurve, 0.5f, 0.5f);
    SetCurve(velocity.orbitalOffsetY, kMinMaxCurveScalar, 0.25f, 0.25f);
    EXPECT_EQ(nullptr, velocity.orbitalX.FindMaxCurve());
    EXPECT_EQ(VelocityCurveForm::GeneralCurve, SelectVelocityCurveForm(velocity.orbitalX, velocity.orbitalY, velocity.orbitalZ));
    for (size_t i = 0; i < 3; ++i)
        Place(system, i, Vector3f(1.0f, float(i), -1.0f), 40.0f * float(i), uint32_t(55 + i));
    LogCollector log(LogCollector::kQuietConsole);
    Step(system, 0.2f, 3);
    EXPECT_EQ(0, log.Count(kMixedModes));
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    for (size_t i = 0; i < 3; ++i)
    {
        const Vector3f position(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
        ExpectNear(ReferenceOrbitalVelocity(velocity, position, particles.agePercent[i], particles.randomSeed[i], 0.2), Animated(system, i), 1e-4f, "mixed");
    }
}
TEST_F(VelocityProcedural, PlacedParticlesMoveByTheIntegralOfEachForm)
{
    StartClock(0.1f);
    struct Case
    {
        const char* what;
        uint16_t mode;
        float scalar, minScalar;
        bool general;
        float lifetime, agePercent;
        float position, animated; // along x
    };
    const float r0 = 0.590374767780304f; // the seed 0's first linear output
    const Case cases[] = {
        {"constant", kMinMaxCurveScalar, 2.0f, 2.0f, false, 3.0f, 50.0f, 3.0f, 2.0f},
        // The same random value for the displacement and the velocity: a straight line.
        {"two constants", kMinMaxCurveTwoScalars, 4.0f, 0.0f, false, 3.0f, 50.0f, 4.0f * r0 * 1.5f, 4.0f * r0},
        // The ramp 0 to 10 integrates to 10 t^2 / 2 over the normalised age, times the lifetime.
        {"the ramp", kMinMaxCurveCurve, 10.0f, 10.0f, false, 2.0f, 50.0f, 2.5f, 5.0f},
        {"the ramp in four keys", kMinMaxCurveCurve, 10.0f, 10.0f, true, 2.0f, 50.0f, 2.5f, 5.0f},
        {"the ramp at the end of life", kMinMaxCurveCurve, 10.0f, 10.0f, false, 2.0f, 100.0f, 10.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = VelocitySystem();
        VelocityModule& velocity = system.GetModules().velocity;
        if (c.general)
            SetGeneralRamp(velocity.x, c.mode, c.scalar);
        else
            SetCurve(velocity.x, c.mode, c.scalar, c.minScalar);
        SetCurve(velocity.y, c.mode, 0.0f, 0.0f);
        SetCurve(velocity.z, c.mode, 0.0f, 0.0f);
        Place(system, 0, Vector3f(1.0f, 0.0f, 0.0f), c.agePercent, 0);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.invStartLifetime[0] = 1.0f / c.lifetime;
        velocity.UpdateProcedural(system.GetReadOnlyState(), system.GetState(), particles, 0, 1);
        EXPECT_NEAR(1.0f + c.position, particles.position[0][0], 1e-4f) << c.what;
        EXPECT_NEAR(c.animated, particles.animatedVelocity[0][0], 1e-4f) << c.what;
        EXPECT_NEAR(0.0f, particles.position[1][0], 1e-6f) << c.what;
    }
}

TEST_F(VelocityProcedural, MixedModesAddNothingAndLogAsTheSteppedUpdate)
{
    StartClock(0.1f);
    ParticleSystem& system = VelocitySystem();
    VelocityModule& velocity = system.GetModules().velocity;
    SetCurve(velocity.x, kMinMaxCurveScalar, 1.0f, 1.0f);
    SetCurve(velocity.y, kMinMaxCurveCurve, 1.0f, 1.0f);
    Place(system, 0, Vector3f(0.0f, 0.0f, 0.0f), 50.0f);
    LogCollector log(LogCollector::kQuietConsole);
    velocity.UpdateProcedural(system.GetReadOnlyState(), system.GetState(), system.GetParticleStorage(), 0, 1);
    Vector3f low, high;
    velocity.CalculateProceduralBounds(low, high, Matrix4x4f::identity, 4.0f);
    EXPECT_EQ(2, log.Count(kMixedModes));
    EXPECT_EQ(0.0f, system.GetParticleStorage().position[0][0]);
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), Animated(system, 0), 0.0f, "animated");
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), low, 0.0f, "low");
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), high, 0.0f, "high");
}

TEST_F(VelocityProcedural, TheBoundsCoverTheIntegralOverTheLongestLifetime)
{
    VelocityModule velocity(kLabel);
    SetCurve(velocity.x, kMinMaxCurveScalar, -1.0f, -1.0f);
    Vector3f low, high;
    velocity.CalculateProceduralBounds(low, high, Matrix4x4f::identity, 4.0f);
    ExpectNear(Vector3f(-4.0f, 0.0f, 0.0f), low, 1e-6f, "low");
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), high, 1e-6f, "high");

    // World values on a system turned 45 degrees about z (and moved, which a displacement ignores).
    SetCurve(velocity.x, kMinMaxCurveScalar, 1.0f, 1.0f);
    velocity.inWorldSpace = true;
    const glm::mat4 system = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f)), glm::radians(45.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 inverse = glm::inverse(system);
    Matrix4x4f worldToLocal;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            worldToLocal.Get(row, column) = inverse[column][row];
    velocity.CalculateProceduralBounds(low, high, worldToLocal, 4.0f);
    const glm::vec3 end = glm::vec3(inverse * glm::vec4(4.0f, 0.0f, 0.0f, 0.0f));
    ExpectNear(Vector3f(0.0f, std::min(0.0f, end.y), 0.0f), low, 1e-5f, "turned low");
    ExpectNear(Vector3f(std::max(0.0f, end.x), 0.0f, 0.0f), high, 1e-5f, "turned high");
    EXPECT_NEAR(-2.8284f, low.y, 1e-4f);
}

TEST_F(VelocityProcedural, AProceduralSystemsBoundsIncludeTheVelocity)
{
    StartClock(0.02f);
    ParticleSystem& system = MakeSystem();
    system.StopAndClear();
    system.GetModules().shape.enabled = false; // births at the origin
    InitialModule& initial = system.GetModules().initial;
    initial.startSpeed.Initialize(kMinMaxCurveScalar, 0.0f);
    initial.startLifetime.Initialize(kMinMaxCurveScalar, 4.0f);
    initial.startSize[0].Initialize(kMinMaxCurveScalar, 0.0f);
    system.GetModules().velocity.enabled = true;
    SetCurve(system.GetModules().velocity.x, kMinMaxCurveScalar, -1.0f, -1.0f);
    system.GetState().procedural = true;
    system.GetState().explicitParticles = false;
    UpdateBounds(system);
    ExpectNear(Vector3f(-4.0f, 0.0f, 0.0f), system.GetState().boundsMin, 1e-5f, "min");
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), system.GetState().boundsMax, 1e-5f, "max");
}

TEST_F(VelocityProcedural, AFastForwardPlacesParticlesAtTheIntegralOfTheirVelocity)
{
    StartClock(0.02f);
    // Rate 10, lifetime 2, at rest; x the ramp 0 to 10: x = 10 (age / 2)^2 after age seconds.
    ParticleSystem& system = MakeSystem();
    system.StopAndClear();
    system.GetModules().initial.maxNumParticles = 1000;
    system.GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 10.0f);
    system.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, 2.0f);
    system.GetModules().initial.startSpeed.Initialize(kMinMaxCurveScalar, 0.0f);
    system.GetReadOnlyState().lengthInSec = 5.0f;
    system.GetReadOnlyState().looping = true;
    system.GetModules().velocity.enabled = true;
    // Born at the origin: the shape would place them on its cone first.
    system.GetModules().shape.enabled = false;
    // All three in one mode, as the velocity curves must be.
    SetCurve(system.GetModules().velocity.x, kMinMaxCurveCurve, 10.0f, 10.0f);
    SetCurve(system.GetModules().velocity.y, kMinMaxCurveCurve, 0.0f, 0.0f);
    SetCurve(system.GetModules().velocity.z, kMinMaxCurveCurve, 0.0f, 0.0f);
    ASSERT_TRUE(system.GetModules().velocity.x.IsOptimized());
    system.Play(false);
    Update(system, 3.0f, kParticleUpdateFixedStep | kParticleUpdateBatchedEmission);
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    ASSERT_GT(particles.GetParticleCount(), 10u);
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        EXPECT_NEAR(10.0f * t * t, particles.position[0][i], 1e-3f) << i;
    }
}
} // namespace
} // namespace particletest
