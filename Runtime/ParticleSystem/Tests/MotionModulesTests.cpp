#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

namespace motiontest
{
using transfertest::ByteLayout;

namespace
{
const MemLabelId kLabel = MemLabelIdentifier::Particles;
const uint32_t kSeeds[4] = {692788716u, 601952211u, 495557956u, 337019225u};
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDt = 1.0f / 60.0f;

// Four particles with the reference seeds, size 1, at rest, at the start of their life.
struct Store
{
    explicit Store(bool size3D = false, bool rotation3D = false)
    {
        if (size3D)
            particles.Add3DSize();
        if (rotation3D)
            particles.Add3DRotation();
        particles.AddNoiseSize();
        particles.AddAngularVelocity();
        particles.SetParticleCount(4);
        for (size_t i = 0; i < 4; ++i)
        {
            particles.randomSeed[i] = kSeeds[i];
            particles.agePercent[i] = 0.0f;
            particles.invStartLifetime[i] = 1.0f;
            for (int axis = 0; axis < (size3D ? 3 : 1); ++axis)
                particles.size[axis][i] = particles.noiseSize[axis][i] = 1.0f;
            for (int axis = 0; axis < 3; ++axis)
                particles.velocity[axis][i] = particles.animatedVelocity[axis][i] = 0.0f;
            for (int axis = rotation3D ? 0 : 2; axis < 3; ++axis)
                particles.rotation[axis][i] = particles.angularVelocity[axis][i] = 0.0f;
        }
    }
    void SetTotalVelocity(size_t i, const Vector3f& total, const Vector3f& module = Vector3f(0.5f, -0.25f, 1.0f))
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            particles.animatedVelocity[axis][i] = module[axis];
            particles.velocity[axis][i] = total[axis] - module[axis];
        }
    }
    Vector3f TotalVelocity(size_t i) const
    {
        return Vector3f(particles.velocity[0][i] + particles.animatedVelocity[0][i], particles.velocity[1][i] + particles.animatedVelocity[1][i],
            particles.velocity[2][i] + particles.animatedVelocity[2][i]);
    }
    float Speed(size_t i) const
    {
        const Vector3f v = TotalVelocity(i);
        return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }

    ParticleSystemParticles particles{kLabel};
};

void SetRange(MinMaxCurve& curve, uint16_t mode, float low, float high)
{
    curve.Initialize(mode, high);
    curve.minScalar = low;
}

// Flat lines at low (min) and high (max) for a two-curves mode.
void SetFlatCurves(MinMaxCurve& curve, float low, float high)
{
    curve.Initialize(kMinMaxCurveTwoCurves, 1.0f);
    MinMaxCurve::SetFlatLine(curve.GetOrCreateMinCurve(), low);
    MinMaxCurve::SetFlatLine(curve.GetOrCreateMaxCurve(), high);
    curve.SetOptimized(curve.UpdateOptimizedCurves());
}

// A constant MinMaxCurve as laid out: mode, padding, scalar, minScalar, two empty curves.
ByteLayout& PutConstantCurve(ByteLayout& layout, float scalar, float minScalar = 0.0f)
{
    layout.Put<uint16_t>(kMinMaxCurveScalar).Pad(2).Put(scalar).Put(minScalar);
    for (int curve = 0; curve < 2; ++curve)
        layout.Put<int32_t>(0).Put<int32_t>(2).Put<int32_t>(2).Put<int32_t>(4);
    return layout;
}
}

// ---- Size over lifetime and size by speed ----

TEST(SizeModules, NegativeAndNaNConstantsGiveSizeZero)
{
    const struct
    {
        float scalar;
        float expected;
    } cases[] = {{-2.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {0.5f, 1.0f}};
    for (const auto& c : cases)
    {
        Store store;
        for (size_t i = 0; i < 4; ++i)
            store.particles.size[0][i] = 2.0f;
        SizeModule module(kLabel);
        module.curve.Initialize(kMinMaxCurveScalar, c.scalar);
        module.UpdateSize(store.particles, 0, 4);
        EXPECT_EQ(c.expected, store.particles.noiseSize[0][0]) << c.scalar;
    }
}

TEST(SizeModules, WithoutThreeDimensionalSizesOnlyXIsWrittenFromTheFirstCurve)
{
    Store store;
    SizeModule module(kLabel);
    module.separateAxes = true;
    module.curve.Initialize(kMinMaxCurveScalar, 3.0f);
    module.y.Initialize(kMinMaxCurveScalar, 7.0f);
    module.UpdateSize(store.particles, 0, 4);
    EXPECT_EQ(3.0f, store.particles.noiseSize[0][2]);

    Store threeAxes(true);
    module.z.Initialize(kMinMaxCurveScalar, 5.0f);
    module.UpdateSize(threeAxes.particles, 0, 4);
    EXPECT_EQ(3.0f, threeAxes.particles.noiseSize[0][1]);
    EXPECT_EQ(7.0f, threeAxes.particles.noiseSize[1][1]);
    EXPECT_EQ(5.0f, threeAxes.particles.noiseSize[2][1]);
}

TEST(SizeModules, TheDefaultLineScalesByTheNormalisedAgeInBothForms)
{
    for (const bool optimised : {true, false})
    {
        Store store;
        SizeModule module(kLabel);
        module.curve.SetOptimized(optimised);
        for (size_t i = 0; i < 4; ++i)
        {
            store.particles.agePercent[i] = 40.0f;
            store.particles.size[0][i] = 2.5f;
        }
        module.UpdateSize(store.particles, 0, 4);
        EXPECT_NEAR(0.4f * 2.5f, store.particles.noiseSize[0][3], 1e-5f) << optimised;
    }
}

TEST(SizeModules, TwoConstantsDrawOneValuePerParticleForEveryAxis)
{
    const float draws[4] = {0.3709f, 0.9921f, 0.2158f, 0.7074f};
    Store store(true);
    SizeModule module(kLabel);
    SetRange(module.curve, kMinMaxCurveTwoScalars, 0.5f, 1.5f);
    module.UpdateSize(store.particles, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(0.5f + draws[i], store.particles.noiseSize[0][i], 1e-4f) << i;
        EXPECT_EQ(store.particles.noiseSize[0][i], store.particles.noiseSize[1][i]) << i;
        EXPECT_EQ(store.particles.noiseSize[0][i], store.particles.noiseSize[2][i]) << i;
    }
}

TEST(SizeModules, SpeedMapsThroughTheRangeClampedToTheCurve)
{
    // The default line returns the mapped speed itself.
    const struct
    {
        Vector2f range;
        float speed;
        float t;
    } cases[] = {
        {{2.0f, 2.0f}, 2.0f, 0.0f}, {{2.0f, 2.0f}, 2.25f, 0.5f}, {{2.0f, 2.0f}, 2.5f, 1.0f}, {{2.0f, 2.0f}, 7.0f, 1.0f},
        {{3.0f, 1.0f}, 1.0f, 1.0f}, {{3.0f, 1.0f}, 2.0f, 0.5f}, {{3.0f, 1.0f}, 3.0f, 0.0f}, {{0.0f, 4.0f}, 1.0f, 0.25f},
    };
    for (const auto& c : cases)
    {
        Store store;
        SizeBySpeedModule module(kLabel);
        module.range = c.range;
        store.SetTotalVelocity(0, Vector3f(0.0f, c.speed * 0.6f, c.speed * 0.8f));
        module.UpdateSize(store.particles, 0, 4, false);
        EXPECT_NEAR(c.t, store.particles.noiseSize[0][0], 1e-5f) << c.range.x << " " << c.range.y << " at " << c.speed;

        ParticleSystemParticle one = {};
        store.particles.GetParticle(0, one);
        Vector3f size(1.0f, 1.0f, 1.0f);
        module.UpdateSingle(one, false, size);
        EXPECT_NEAR(store.particles.noiseSize[0][0], size.x, 1e-6f);
    }
}

TEST(SizeModules, SizeBySpeedMultipliesWhatSizeOverLifetimeWrote)
{
    for (const bool afterLifetime : {true, false})
    {
        Store store;
        for (size_t i = 0; i < 4; ++i)
            store.particles.size[0][i] = 2.0f;
        SizeModule lifetime(kLabel);
        lifetime.curve.Initialize(kMinMaxCurveScalar, 0.5f);
        SizeBySpeedModule speed(kLabel);
        speed.curve.Initialize(kMinMaxCurveScalar, 3.0f);
        if (afterLifetime)
            lifetime.UpdateSize(store.particles, 0, 4);
        speed.UpdateSize(store.particles, 0, 4, afterLifetime);
        EXPECT_EQ(afterLifetime ? 3.0f : 6.0f, store.particles.noiseSize[0][0]);
    }
}

TEST(SizeModules, SingleParticleFormsUseTheElapsedShareOfTheLife)
{
    const struct
    {
        float startLifetime;
        float remaining;
        float expected;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {2.0f, 0.5f, 0.75f}, {4.0f, 4.0f, 0.0f}};
    SizeModule module(kLabel);
    module.separateAxes = true;
    module.z.Initialize(kMinMaxCurveScalar, 2.0f);
    for (const auto& c : cases)
    {
        ParticleSystemParticle particle = {};
        particle.startLifetime = c.startLifetime;
        particle.remainingLifetime = c.remaining;
        Vector3f size(2.0f, 2.0f, 2.0f);
        module.UpdateSingle(particle, true, size);
        EXPECT_NEAR(2.0f * c.expected, size.x, 1e-5f) << c.startLifetime;
        EXPECT_NEAR(2.0f * c.expected, size.y, 1e-5f);
        EXPECT_EQ(4.0f, size.z);
    }
}

TEST(SizeModules, AStoredSpeedRangeReadsWithNegativeEndsRaisedToZero)
{
    ByteLayout layout;
    layout.Put<uint8_t>(1).Pad(3);
    for (int curve = 0; curve < 3; ++curve)
        PutConstantCurve(layout, 2.0f);
    layout.Put(-1.0f).Put(3.0f).Put<uint8_t>(1).Pad(3);
    SizeBySpeedModule module(kLabel);
    EXPECT_EQ(layout.Bytes().size(), transfertest::ReadLayout(layout.Bytes(), module));
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(0.0f, module.range.x);
    EXPECT_EQ(3.0f, module.range.y);
    EXPECT_TRUE(module.separateAxes);
    EXPECT_EQ(2.0f, module.z.scalar);
}

TEST(SizeModules, TheFourWideSpeedIsTheSquareRootWithinFourUlp)
{
    // Range (0, 1) and the default line give t = speed: the kernel's refined estimate against the
    // single-particle square root, from tiny speeds to the top of the range.
    const Vector3f velocities[] = {
        {1e-6f, 0.0f, 0.0f}, {0.001f, 0.002f, -0.002f}, {0.3f, 0.0f, 0.4f}, {0.5f, 0.5f, 0.5f}, {-0.7071f, 0.0f, 0.7071f}, {0.1f, 0.2f, 0.3f}, {0.0f, -0.999f, 0.0f},
    };
    for (const Vector3f& velocity : velocities)
    {
        Store store;
        SizeBySpeedModule module(kLabel);
        for (size_t i = 0; i < 4; ++i)
            store.SetTotalVelocity(i, velocity);
        module.UpdateSize(store.particles, 0, 4, false);
        ParticleSystemParticle one = {};
        store.particles.GetParticle(0, one);
        Vector3f size(1.0f, 1.0f, 1.0f);
        module.UpdateSingle(one, false, size);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(size.x, store.particles.noiseSize[0][i]) << velocity.x << " " << velocity.y << " " << velocity.z;
    }
    EXPECT_EQ(0.0f, _mm_cvtss_f32(math::Sqrt(math::Zero())));
}

// ---- Rotation over lifetime ----

TEST(RotationOverLifetime, TheDirectionDrawAgainstTheThresholdTurnsEachParticle)
{
    const float directionDraws[4] = {0.5627f, 0.7933f, 0.2689f, 0.8960f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(directionDraws[i], ParticleRandom01(kSeeds[i], RotationModule::kDirectionStream), 1e-4f);
    const struct
    {
        float threshold;
        float sign[4];
    } cases[] = {{0.0f, {1, 1, 1, 1}}, {1.0f, {-1, -1, -1, -1}}, {0.7f, {-1, 1, -1, 1}}};
    for (const auto& c : cases)
    {
        Store store;
        RotationModule module(kLabel);
        module.UpdateAngularVelocity(store.particles, c.threshold, 0, 4);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.sign[i] * kPi / 4.0f, store.particles.angularVelocity[2][i]) << c.threshold << " " << i;
    }
}

TEST(RotationOverLifetime, WithoutSeparateAxesXAndYAreNeverWritten)
{
    Store store(false, true);
    const float poison = std::numeric_limits<float>::quiet_NaN();
    for (int axis = 0; axis < 2; ++axis)
        for (size_t i = 0; i < 4; ++i)
            store.particles.angularVelocity[axis][i] = store.particles.rotation[axis][i] = poison;
    RotationModule module(kLabel);
    module.x.Initialize(kMinMaxCurveScalar, 5.0f);
    module.UpdateAngularVelocity(store.particles, 0.0f, 0, 4);
    store.particles.agePercent[0] = 50.0f;
    module.IntegratePrewarm(store.particles, 0.0f, 0, 4);
    for (int axis = 0; axis < 2; ++axis)
    {
        EXPECT_EQ(0, std::memcmp(&poison, &store.particles.angularVelocity[axis][0], sizeof(float)));
        EXPECT_EQ(0, std::memcmp(&poison, &store.particles.rotation[axis][0], sizeof(float)));
    }
    module.separateAxes = true;
    for (int axis = 0; axis < 2; ++axis)
        store.particles.angularVelocity[axis][0] = 0.0f;
    module.UpdateAngularVelocity(store.particles, 0.0f, 0, 4);
    EXPECT_EQ(5.0f, store.particles.angularVelocity[0][0]);
}

TEST(RotationOverLifetime, AStoreWithoutAngularVelocityIsLeftAlone)
{
    ParticleSystemParticles particles(kLabel);
    particles.SetParticleCount(4);
    for (size_t i = 0; i < 4; ++i)
        particles.rotation[2][i] = 1.0f;
    RotationModule module(kLabel);
    module.UpdateAngularVelocity(particles, 0.0f, 0, 4);
    EXPECT_FALSE(particles.UsesAngularVelocity());
    EXPECT_EQ(1.0f, particles.rotation[2][3]);
}

TEST(RotationOverLifetime, TwoConstantsDrawFromTheModeStream)
{
    const float draws[4] = {0.5215f, 0.2126f, 0.9197f, 0.3135f};
    Store store;
    RotationModule module(kLabel);
    SetRange(module.curve, kMinMaxCurveTwoScalars, 1.0f, 3.0f);
    module.UpdateAngularVelocity(store.particles, 0.0f, 0, 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(1.0f + 2.0f * draws[i], store.particles.angularVelocity[2][i], 2e-4f) << i;
}

TEST(RotationOverLifetime, PrewarmAddsTheAngleIntegratedSinceBirth)
{
    // A constant 1 rad/s for 0.5 s of a 2 s life.
    {
        Store store;
        RotationModule module(kLabel);
        module.curve.Initialize(kMinMaxCurveScalar, 1.0f);
        for (size_t i = 0; i < 4; ++i)
        {
            store.particles.agePercent[i] = 25.0f;
            store.particles.invStartLifetime[i] = 0.5f;
        }
        module.IntegratePrewarm(store.particles, 0.0f, 0, 4);
        EXPECT_NEAR(0.5f, store.particles.rotation[2][0], 1e-6f);
    }
    // The line value = t over half of a 2 s life: 2 x (integral of u from 0 to 0.5) = 0.25, through
    // the two-segment form and the piecewise form alike.
    for (const bool optimised : {true, false})
    {
        Store store;
        RotationModule module(kLabel);
        module.curve.Initialize(kMinMaxCurveCurve, 1.0f);
        module.curve.SetOptimized(optimised);
        for (size_t i = 0; i < 4; ++i)
        {
            store.particles.agePercent[i] = 50.0f;
            store.particles.invStartLifetime[i] = 0.5f;
        }
        store.particles.invStartLifetime[3] = 0.0f; // an endless life keeps its angle
        module.IntegratePrewarm(store.particles, 0.0f, 0, 4);
        EXPECT_NEAR(0.25f, store.particles.rotation[2][0], 1e-6f) << optimised;
        EXPECT_EQ(0.0f, store.particles.rotation[2][3]);
    }
}

TEST(RotationOverLifetime, APrewarmedParticleKeepsItsDirectionInTheStepKernel)
{
    Store store;
    RotationModule module(kLabel);
    module.curve.Initialize(kMinMaxCurveScalar, 1.0f);
    for (size_t i = 0; i < 4; ++i)
        store.particles.agePercent[i] = 25.0f;
    module.IntegratePrewarm(store.particles, 0.7f, 0, 4);
    module.UpdateAngularVelocity(store.particles, 0.7f, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NE(0.0f, store.particles.rotation[2][i]);
        EXPECT_EQ(std::signbit(store.particles.rotation[2][i]), std::signbit(store.particles.angularVelocity[2][i])) << i;
    }
}

// ---- Limit velocity over lifetime ----

namespace
{
struct LimitFixture
{
    LimitFixture() { settings.moveWithTransform = kSimulationSpaceWorld; }
    void Update(float dt) { module.Update(settings, state, store.particles, 0, 4, math::Splat(dt)); }

    Store store;
    ClampVelocityModule module{kLabel};
    ParticleSystemReadOnlyState settings{kLabel};
    ParticleSystemState state;
};
}

TEST(LimitVelocity, TheMagnitudeIsPulledTowardsTheLimitByTheNormalisedDamping)
{
    const struct
    {
        float dampen;
        float dt;
        float speed;
        float expected;
    } cases[] = {
        {0.0f, kDt, 50.0f, 50.0f},        // no damping: never limited
        {1.0f, kDt, 5.0f, 2.0f},          // k = 1
        {1.0f, 0.0f, 5.0f, 5.0f},         // no time: k = 0
        {0.5f, kDt, 5.0f, 4.1213203f},    // k = 1 - 0.5^0.5
        {1.0f, kDt, 2.0f, 2.0f},          // at the limit: stays
        {0.5f, kDt, 1.5f, 1.5f},          // below it
    };
    for (const auto& c : cases)
    {
        LimitFixture f;
        f.module.magnitude.Initialize(kMinMaxCurveScalar, 2.0f);
        f.module.dampen = c.dampen;
        f.store.SetTotalVelocity(0, Vector3f(0.6f * c.speed, 0.0f, -0.8f * c.speed));
        f.Update(c.dt);
        EXPECT_NEAR(c.expected, f.store.Speed(0), 4e-6f * c.expected) << c.dampen << " " << c.dt << " " << c.speed;
        // powf and the refined estimates: within 4 ulp of the exact speed.
        EXPECT_FLOAT_EQ(c.expected, f.store.Speed(0)) << c.dampen << " " << c.dt << " " << c.speed;
        const Vector3f v = f.store.TotalVelocity(0);
        EXPECT_NEAR(0.6f * c.expected, v.x, 1e-5f);
        EXPECT_NEAR(-0.8f * c.expected, v.z, 1e-5f);
    }
}

TEST(LimitVelocity, PerAxisLimitsKeepSignsAndZeros)
{
    LimitFixture f;
    f.module.separateAxis = true;
    f.module.dampen = 1.0f;
    f.module.x.Initialize(kMinMaxCurveScalar, 1.0f);
    // With x constant the scalars of y and z serve as constants whatever their modes.
    SetRange(f.module.y, kMinMaxCurveTwoScalars, 9.0f, 1.0f);
    f.module.z.Initialize(kMinMaxCurveCurve, 1.0f);
    f.store.SetTotalVelocity(0, Vector3f(3.0f, -4.0f, 0.0f));
    f.store.SetTotalVelocity(1, Vector3f(-0.5f, 0.25f, 7.0f));
    f.Update(kDt);
    const Vector3f first = f.store.TotalVelocity(0);
    EXPECT_NEAR(1.0f, first.x, 1e-6f);
    EXPECT_NEAR(-1.0f, first.y, 1e-6f);
    EXPECT_NEAR(0.0f, first.z, 1e-6f);
    const Vector3f second = f.store.TotalVelocity(1);
    EXPECT_NEAR(-0.5f, second.x, 1e-6f);
    EXPECT_NEAR(0.25f, second.y, 1e-6f);
    EXPECT_NEAR(1.0f, second.z, 1e-6f);
}

TEST(LimitVelocity, TwoConstantsPerAxisDrawThreeOutputsOfOneGenerator)
{
    const float firstDraws[4] = {0.4271f, 0.3297f, 0.9756f, 0.9445f};
    LimitFixture f;
    f.module.separateAxis = true;
    f.module.dampen = 1.0f;
    for (MinMaxCurve* axis : {&f.module.x, &f.module.y, &f.module.z})
        SetRange(*axis, kMinMaxCurveTwoScalars, 0.0f, 10.0f);
    for (size_t i = 0; i < 4; ++i)
        f.store.SetTotalVelocity(i, Vector3f(100.0f, 100.0f, 100.0f));
    f.Update(kDt);
    for (size_t i = 0; i < 4; ++i)
    {
        Rand generator(kSeeds[i] + ClampVelocityModule::kLimitStream);
        const Vector3f v = f.store.TotalVelocity(i);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(10.0f * ParticleRandomFloat(generator.Get()), v[axis], 1e-4f) << i << " " << axis;
        EXPECT_NEAR(10.0f * firstDraws[i], v.x, 1e-3f) << i;
    }
}

TEST(LimitVelocity, PerAxisLimitsApplyInTheModulesSpace)
{
    // The system turned 90 degrees about z: its local x is the world y.
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 inverse = glm::inverse(turn);
    const struct
    {
        int space;
        bool inWorldSpace;
        Vector3f expected; // in the simulation space
    } cases[] = {
        {kSimulationSpaceLocal, false, {3.0f, 0.0f, 0.0f}},
        {kSimulationSpaceWorld, true, {3.0f, 0.0f, 0.0f}},
        {kSimulationSpaceLocal, true, {1.0f, 0.0f, 0.0f}},
        {kSimulationSpaceWorld, false, {3.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        LimitFixture f;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                f.state.localToWorld.Get(row, column) = turn[column][row];
                f.state.worldToLocal.Get(row, column) = inverse[column][row];
            }
        f.settings.moveWithTransform = c.space;
        f.module.separateAxis = true;
        f.module.inWorldSpace = c.inWorldSpace;
        f.module.dampen = 1.0f;
        f.module.x.Initialize(kMinMaxCurveScalar, 10.0f);
        f.module.y.Initialize(kMinMaxCurveScalar, 1.0f);
        f.module.z.Initialize(kMinMaxCurveScalar, 10.0f);
        // World simulation without world limits: the velocity (3, 0, 0) is along the local -y.
        f.store.SetTotalVelocity(0, Vector3f(3.0f, 0.0f, 0.0f));
        f.Update(kDt);
        const Vector3f v = f.store.TotalVelocity(0);
        Vector3f expected = c.expected;
        if (c.space == kSimulationSpaceWorld && !c.inWorldSpace)
        {
            const glm::vec4 local = inverse * glm::vec4(3.0f, 0.0f, 0.0f, 0.0f);
            const glm::vec4 limited(local.x, glm::clamp(local.y, -1.0f, 1.0f), local.z, 0.0f);
            const glm::vec4 world = turn * limited;
            expected = Vector3f(world.x, world.y, world.z);
        }
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(expected[axis], v[axis], 1e-5f) << c.space << " " << c.inWorldSpace << " " << axis;
    }
}

TEST(LimitVelocity, DragSlowsBySizeAndSpeedButNeverReverses)
{
    const struct
    {
        float drag;
        bool size3D;
        Vector3f size;
        bool bySize;
        bool bySpeed;
        float expected;
    } cases[] = {
        {0.5f, false, {1, 1, 1}, true, true, 4.8363754f},
        {0.5f, false, {1, 1, 1}, false, true, 5.0f - kDt * 0.5f * 25.0f},
        {0.5f, false, {1, 1, 1}, true, false, 5.0f - kDt * 0.5f * kPi / 4.0f},
        {0.5f, true, {1, 4, 2}, true, true, 5.0f - kDt * 0.5f * 4.0f * kPi * 25.0f},
        {1e5f, false, {1, 1, 1}, true, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        LimitFixture f;
        Store store(c.size3D);
        for (size_t i = 0; i < 4; ++i)
            for (int axis = 0; axis < (c.size3D ? 3 : 1); ++axis)
                store.particles.noiseSize[axis][i] = c.size[axis];
        store.SetTotalVelocity(0, Vector3f(0.0f, 5.0f, 0.0f));
        f.module.drag.Initialize(kMinMaxCurveScalar, c.drag);
        f.module.multiplyDragByParticleSize = c.bySize;
        f.module.multiplyDragByParticleVelocity = c.bySpeed;
        f.module.Update(f.settings, f.state, store.particles, 0, 4, math::Splat(kDt));
        EXPECT_NEAR(c.expected, store.TotalVelocity(0).y, 2e-6f) << c.drag << " " << c.size3D;
        EXPECT_EQ(0.0f, store.TotalVelocity(0).x);
    }
}

TEST(LimitVelocity, DragWithAZeroScalarOrAZeroVelocityLeavesOnlyTheModuleVelocityOut)
{
    LimitFixture f;
    SetRange(f.module.drag, kMinMaxCurveTwoScalars, 3.0f, 0.0f);
    f.store.SetTotalVelocity(0, Vector3f(0.0f, 5.0f, 0.0f));
    f.Update(kDt);
    EXPECT_EQ(5.0f, f.store.TotalVelocity(0).y);

    for (const bool magnitudeLimit : {false, true})
    {
        LimitFixture still;
        still.module.drag.Initialize(kMinMaxCurveScalar, 0.5f);
        still.module.dampen = magnitudeLimit ? 1.0f : 0.0f;
        still.store.SetTotalVelocity(0, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f));
        still.Update(kDt);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(-float(axis + 1), still.store.particles.velocity[axis][0]) << magnitudeLimit;
    }
}

TEST(LimitVelocity, TheLimitRunsBeforeTheDrag)
{
    LimitFixture f;
    f.module.magnitude.Initialize(kMinMaxCurveScalar, 2.0f);
    f.module.dampen = 1.0f;
    f.module.drag.Initialize(kMinMaxCurveScalar, 0.5f);
    f.store.SetTotalVelocity(0, Vector3f(5.0f, 0.0f, 0.0f));
    f.Update(kDt);
    EXPECT_NEAR(2.0f - kDt * 0.5f * (kPi / 4.0f) * 4.0f, f.store.TotalVelocity(0).x, 1e-6f);
}

TEST(LimitVelocity, StoredLimitsDampenAndDragAreClampedAsRead)
{
    ByteLayout layout;
    layout.Put<uint8_t>(1).Pad(3);
    PutConstantCurve(layout, -2.0f, -1.0f);
    for (int curve = 0; curve < 3; ++curve)
        PutConstantCurve(layout, 3.0f);
    layout.Put<uint8_t>(1).Put<uint8_t>(0).Put<uint8_t>(0).Put<uint8_t>(1);
    layout.Put(1.5f);
    PutConstantCurve(layout, 2e5f, -4.0f);
    ClampVelocityModule module(kLabel);
    EXPECT_EQ(layout.Bytes().size(), transfertest::ReadLayout(layout.Bytes(), module));
    EXPECT_EQ(0.0f, module.x.scalar);
    EXPECT_EQ(0.0f, module.x.minScalar);
    EXPECT_EQ(3.0f, module.magnitude.scalar);
    EXPECT_TRUE(module.separateAxis);
    EXPECT_FALSE(module.inWorldSpace);
    EXPECT_FALSE(module.multiplyDragByParticleSize);
    EXPECT_TRUE(module.multiplyDragByParticleVelocity);
    EXPECT_EQ(1.0f, module.dampen);
    EXPECT_EQ(100000.0f, module.drag.scalar);
    EXPECT_EQ(0.0f, module.drag.minScalar);
}

// ---- Inherit velocity ----

namespace
{
struct InheritFixture
{
    InheritFixture()
    {
        settings.moveWithTransform = kSimulationSpaceWorld;
        state.emitterVelocity = Vector3f(2.0f, 0.0f, 0.0f);
    }
    void Update() { module.UpdateInheritVelocity(settings, state, store.particles, 0, 4); }
    Vector3f ModuleVelocity(size_t i) const
    {
        return Vector3f(store.particles.animatedVelocity[0][i], store.particles.animatedVelocity[1][i], store.particles.animatedVelocity[2][i]);
    }

    Store store;
    InheritVelocityModule module{kLabel};
    ParticleSystemReadOnlyState settings{kLabel};
    ParticleSystemState state;
};
}

TEST(InheritVelocity, OnlyWorldSimulationsTakeAShareEachStep)
{
    const struct
    {
        int space;
        int32_t mode;
        float expectedX;
    } cases[] = {
        {kSimulationSpaceLocal, kInheritVelocityCurrent, 0.0f},
        {2, kInheritVelocityCurrent, 0.0f},
        {kSimulationSpaceWorld, kInheritVelocityInitial, 0.0f}, // the constant share came at birth
        {kSimulationSpaceWorld, kInheritVelocityCurrent, 1.0f},
    };
    for (const auto& c : cases)
    {
        InheritFixture f;
        f.settings.moveWithTransform = c.space;
        f.module.mode = c.mode;
        f.module.curve.Initialize(kMinMaxCurveScalar, 0.5f);
        f.Update();
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.expectedX, f.ModuleVelocity(i).x) << c.space << " " << c.mode;
            EXPECT_EQ(0.0f, f.ModuleVelocity(i).y);
        }
    }
}

TEST(InheritVelocity, TwoCurvesGiveEachParticleItsOwnFixedShare)
{
    EXPECT_NEAR(0.0276f, ParticleRandom01(kSeeds[0], InheritVelocityModule::kChoiceStream), 1e-4f);
    EXPECT_NEAR(0.7626f, ParticleRandom01(kSeeds[1], InheritVelocityModule::kChoiceStream), 1e-4f);
    for (const bool optimised : {true, false})
    {
        InheritFixture f;
        f.module.mode = kInheritVelocityCurrent;
        SetFlatCurves(f.module.curve, 0.0f, 1.0f);
        f.module.curve.SetOptimized(optimised);
        float shares[2][2];
        for (int step = 0; step < 2; ++step)
        {
            for (size_t i = 0; i < 4; ++i)
            {
                f.store.particles.agePercent[i] = step == 0 ? 10.0f : 80.0f;
                f.store.particles.animatedVelocity[0][i] = 0.0f;
            }
            f.Update();
            for (size_t i = 0; i < 2; ++i)
                shares[step][i] = f.ModuleVelocity(i).x / 2.0f;
        }
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_NEAR(ParticleRandom01(kSeeds[i], InheritVelocityModule::kChoiceStream), shares[0][i], 1e-5f) << optimised;
            EXPECT_NEAR(shares[0][i], shares[1][i], 1e-6f);
        }
    }
}

TEST(InheritVelocity, TheBirthVelocityThroughACurveIsTakenPerParticle)
{
    InheritFixture f;
    f.module.mode = kInheritVelocityInitial;
    f.module.curve.Initialize(kMinMaxCurveCurve, 1.0f); // the line: the share is the age
    f.Update(); // no birth velocities in the store yet: nothing to read
    EXPECT_EQ(0.0f, f.ModuleVelocity(0).x);
    f.store.particles.AddEmitterVelocityAtBirth();
    f.store.particles.emitterVelocity[1][2] = 4.0f;
    f.store.particles.agePercent[2] = 50.0f;
    f.Update();
    EXPECT_NEAR(2.0f, f.ModuleVelocity(2).y, 1e-5f);
    EXPECT_EQ(0.0f, f.ModuleVelocity(2).x);
}

TEST(InheritVelocity, StoredModesAndScalarsAreClampedAsRead)
{
    const struct
    {
        int32_t stored;
        int32_t mode;
    } cases[] = {{5, 1}, {-3, 0}, {1, 1}};
    for (const auto& c : cases)
    {
        ByteLayout layout;
        layout.Put<uint8_t>(1).Pad(3).Put<int32_t>(c.stored);
        PutConstantCurve(layout, 1e6f, -1e6f);
        InheritVelocityModule module(kLabel);
        EXPECT_EQ(layout.Bytes().size(), transfertest::ReadLayout(layout.Bytes(), module));
        EXPECT_EQ(c.mode, module.mode) << c.stored;
        EXPECT_EQ(100000.0f, module.curve.scalar);
        EXPECT_EQ(-100000.0f, module.curve.minScalar);
    }
}

// ---- Ranges of the four-wide kernels ----

namespace
{
// Seven particles with ages, sizes, speeds, rotations and birth velocities that differ.
struct VariedStore
{
    static constexpr size_t kCount = 7;
    VariedStore()
    {
        particles.AddNoiseSize();
        particles.AddAngularVelocity();
        particles.AddEmitterVelocityAtBirth();
        particles.SetParticleCount(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            const float f = float(i);
            particles.randomSeed[i] = kSeeds[i % 4] + uint32_t(i);
            particles.agePercent[i] = 10.0f + 12.0f * f;
            particles.invStartLifetime[i] = 0.5f + 0.1f * f;
            particles.size[0][i] = particles.noiseSize[0][i] = 1.0f + 0.25f * f;
            particles.rotation[2][i] = 0.1f * f;
            particles.angularVelocity[2][i] = -0.2f * f;
            for (int axis = 0; axis < 3; ++axis)
            {
                particles.velocity[axis][i] = (axis == 1 ? -1.0f : 1.0f) * (2.0f + f + float(axis));
                particles.animatedVelocity[axis][i] = 0.125f * float(axis);
                particles.emitterVelocity[axis][i] = 0.5f * f - float(axis);
            }
        }
    }
    // Every stream the kernels write, in one list.
    std::vector<float> Written() const
    {
        std::vector<float> values;
        for (const ParticleFloatStream* stream : {&particles.noiseSize[0], &particles.rotation[2], &particles.angularVelocity[2], &particles.velocity[0],
                 &particles.velocity[1], &particles.velocity[2], &particles.animatedVelocity[0], &particles.animatedVelocity[1], &particles.animatedVelocity[2]})
            values.insert(values.end(), stream->begin(), stream->begin() + kCount);
        return values;
    }

    ParticleSystemParticles particles{kLabel};
};
}

TEST(MotionModuleKernels, AnUnalignedShortRangeWritesItsOwnParticlesAsTheWholeRangeWould)
{
    ParticleSystemReadOnlyState settings(kLabel);
    settings.moveWithTransform = kSimulationSpaceWorld;
    ParticleSystemState state;
    state.emitterVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    SizeModule size(kLabel);
    SetRange(size.curve, kMinMaxCurveTwoScalars, 0.5f, 1.5f);
    SizeBySpeedModule bySpeed(kLabel);
    bySpeed.range = Vector2f(0.0f, 12.0f);
    RotationModule rotation(kLabel);
    SetFlatCurves(rotation.curve, -1.0f, 2.0f);
    ClampVelocityModule magnitude(kLabel);
    magnitude.dampen = 0.5f;
    SetRange(magnitude.magnitude, kMinMaxCurveTwoScalars, 1.0f, 4.0f);
    magnitude.drag.Initialize(kMinMaxCurveCurve, 0.5f);
    ClampVelocityModule perAxis(kLabel);
    perAxis.dampen = 1.0f;
    perAxis.separateAxis = true;
    for (MinMaxCurve* axis : {&perAxis.x, &perAxis.y, &perAxis.z})
        SetRange(*axis, kMinMaxCurveTwoScalars, 1.0f, 5.0f);
    InheritVelocityModule current(kLabel);
    current.mode = kInheritVelocityCurrent;
    SetRange(current.curve, kMinMaxCurveTwoScalars, 0.0f, 1.0f);
    InheritVelocityModule birth(kLabel);
    birth.mode = kInheritVelocityInitial;
    SetFlatCurves(birth.curve, 0.25f, 0.75f);

    const struct
    {
        const char* name;
        std::function<void(ParticleSystemParticles&, size_t, size_t)> run;
    } kernels[] = {
        {"size over lifetime", [&](ParticleSystemParticles& p, size_t a, size_t b) { size.UpdateSize(p, a, b); }},
        {"size by speed", [&](ParticleSystemParticles& p, size_t a, size_t b) { bySpeed.UpdateSize(p, a, b, true); }},
        {"rotation step", [&](ParticleSystemParticles& p, size_t a, size_t b) { rotation.UpdateAngularVelocity(p, 0.5f, a, b); }},
        {"rotation prewarm", [&](ParticleSystemParticles& p, size_t a, size_t b) { rotation.IntegratePrewarm(p, 0.5f, a, b); }},
        {"magnitude and drag", [&](ParticleSystemParticles& p, size_t a, size_t b) { magnitude.Update(settings, state, p, a, b, math::Splat(kDt)); }},
        {"per axis", [&](ParticleSystemParticles& p, size_t a, size_t b) { perAxis.Update(settings, state, p, a, b, math::Splat(kDt)); }},
        {"inherit current", [&](ParticleSystemParticles& p, size_t a, size_t b) { current.UpdateInheritVelocity(settings, state, p, a, b); }},
        {"inherit birth", [&](ParticleSystemParticles& p, size_t a, size_t b) { birth.UpdateInheritVelocity(settings, state, p, a, b); }},
    };
    for (const auto& kernel : kernels)
    {
        VariedStore whole, part;
        const std::vector<float> before = part.Written();
        kernel.run(whole.particles, 0, VariedStore::kCount);
        kernel.run(part.particles, 1, 6); // a full group from 1, then a group of one
        const std::vector<float> expected = whole.Written(), written = part.Written();
        ASSERT_EQ(expected.size(), written.size());
        bool changed = false;
        for (size_t k = 0; k < written.size(); ++k)
        {
            const size_t i = k % VariedStore::kCount;
            const bool inside = i >= 1 && i < 6;
            EXPECT_EQ(inside ? expected[k] : before[k], written[k]) << kernel.name << ": stream " << k / VariedStore::kCount << " particle " << i;
            changed = changed || written[k] != before[k];
        }
        EXPECT_TRUE(changed) << kernel.name;
    }
}

} // namespace motiontest

// ---- Through the system's update ----

namespace particletest
{
namespace
{
class MotionModulesUpdate : public ParticleUpdateTest
{
protected:
    ParticleSystem& QuietSystem()
    {
        ParticleSystem& system = MakeSystem();
        system.GetModules().emission.enabled = false;
        system.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        return system;
    }
};

TEST_F(MotionModulesUpdate, EachModuleActsInTheStepsOfARunningSystem)
{
    StartClock(0.1f).SetMaximumParticleTimestep(0.0f);
    ParticleSystem& limited = QuietSystem();
    limited.GetModules().clampVelocity.enabled = true;
    limited.GetModules().clampVelocity.magnitude.Initialize(kMinMaxCurveScalar, 2.0f);
    limited.GetModules().clampVelocity.dampen = 1.0f;
    ParticleSystem& sized = QuietSystem();
    sized.GetModules().size.enabled = true;
    ParticleSystem& turned = QuietSystem();
    turned.GetModules().rotation.enabled = true;
    turned.GetModules().rotation.curve.Initialize(kMinMaxCurveScalar, 1.0f);
    turned.GetModules().initial.randomizeRotationDirection = 0.0f;
    ParticleSystem& carried = QuietSystem();
    carried.GetModules().inheritVelocity.enabled = true;
    carried.GetModules().inheritVelocity.mode = kInheritVelocityCurrent;
    carried.GetModules().inheritVelocity.curve.Initialize(kMinMaxCurveScalar, 1.0f);
    for (ParticleSystem* system : {&limited, &sized, &turned, &carried})
        GiveParticles(*system, 1, Vector3f(10.0f, 0.0f, 0.0f), 2.0f);
    Transform& emitter = *carried.GetGameObject().QueryTransform();

    for (int frame = 1; frame <= 3; ++frame)
    {
        const float before = limited.GetParticleStorage().position[0][0];
        Update(limited, 0.1f);
        Update(sized, 0.1f);
        Update(turned, 0.1f);
        // The emitter moves 0.1 along y a frame: from the second frame on the particle goes with it.
        const float carriedBefore = carried.GetParticleStorage().position[1][0];
        emitter.SetPosition(Vector3f(0.0f, 0.1f * float(frame), 0.0f));
        UpdateTransformState(carried);
        Update(carried, 0.1f);
        // As the frame's end of the update does.
        carried.GetState().previousEmitterPosition = Vector3f(0.0f, 0.1f * float(frame), 0.0f);
        if (frame >= 2)
        {
            EXPECT_NEAR(0.1f, carried.GetParticleStorage().position[1][0] - carriedBefore, 1e-5f) << frame;
            EXPECT_NEAR(1.0f, carried.GetParticleStorage().animatedVelocity[1][0], 1e-4f) << frame;
        }
        EXPECT_NEAR(2.0f, limited.GetParticleStorage().velocity[0][0], 1e-5f);
        EXPECT_NEAR(0.2f, limited.GetParticleStorage().position[0][0] - before, 1e-5f);
        const ParticleSystemParticles& sizes = sized.GetParticleStorage();
        ASSERT_TRUE(sizes.UsesNoiseSize());
        EXPECT_NEAR(sizes.agePercent[0] / 100.0f, sizes.noiseSize[0][0], 1e-5f) << frame;
        EXPECT_NEAR(0.1f * float(frame), turned.GetParticleStorage().rotation[2][0], 1e-5f) << frame;
    }
}

TEST_F(MotionModulesUpdate, AnInheritedSizeComesThroughTheParentsSizeModules)
{
    ParticleSystem& parentSystem = QuietSystem();
    parentSystem.GetModules().size.enabled = true; // the line: the elapsed share
    parentSystem.GetModules().sizeBySpeed.enabled = true;
    parentSystem.GetModules().sizeBySpeed.curve.Initialize(kMinMaxCurveScalar, 3.0f);
    ParticleSystemParticle parent = {};
    parent.startSize = Vector3f(2.0f, 4.0f, 8.0f);
    parent.startLifetime = 4.0f;
    parent.remainingLifetime = 3.0f;
    for (const bool threeAxes : {false, true})
    {
        parent.flags = threeAxes ? kParticleFlag3DSize : 0u;
        SubEmitterInheritedValues values = {};
        ApplySubEmitterInheritance(values, kSubEmitterInheritSize, parent, parentSystem, 1.0f);
        EXPECT_FLOAT_EQ(2.0f * 0.25f * 3.0f, values.size.x) << threeAxes;
        EXPECT_FLOAT_EQ((threeAxes ? 4.0f : 2.0f) * 0.25f * 3.0f, values.size.y) << threeAxes;
        EXPECT_FLOAT_EQ((threeAxes ? 8.0f : 2.0f) * 0.25f * 3.0f, values.size.z) << threeAxes;
    }
}
}
}
