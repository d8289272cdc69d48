#include <gtest/gtest.h>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace startvaluestest
{
namespace
{
const MemLabelId kLabel = MemLabelIdentifier::Particles;
constexpr uint32_t kDirectionSalt = 0xFF2BB1A4u;

// Four xorshift128 generators as plain words, lane i seeded with seed + 367 i.
struct ReferenceLanes
{
    uint32_t x[4], y[4], z[4], w[4];

    explicit ReferenceLanes(uint32_t seed)
    {
        for (int i = 0; i < 4; ++i)
        {
            x[i] = seed + 367u * uint32_t(i);
            y[i] = x[i] * 1812433253u + 1u;
            z[i] = y[i] * 1812433253u + 1u;
            w[i] = z[i] * 1812433253u + 1u;
        }
    }
    explicit ReferenceLanes(const RandomLanes& lanes)
    {
        std::memcpy(x, lanes.words + RandomLanes::kX, sizeof(x));
        std::memcpy(y, lanes.words + RandomLanes::kY, sizeof(y));
        std::memcpy(z, lanes.words + RandomLanes::kZ, sizeof(z));
        std::memcpy(w, lanes.words + RandomLanes::kW, sizeof(w));
    }
    std::array<uint32_t, 4> Next()
    {
        std::array<uint32_t, 4> out;
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t t = x[i] ^ (x[i] << 11);
            x[i] = y[i];
            y[i] = z[i];
            z[i] = w[i];
            w[i] = w[i] ^ (w[i] >> 19) ^ t ^ (t >> 8);
            out[i] = w[i];
        }
        return out;
    }
    // The low 23 bits times the float one unit above 2^-23.
    std::array<float, 4> Uniform()
    {
        const std::array<uint32_t, 4> bits = Next();
        std::array<float, 4> out;
        for (int i = 0; i < 4; ++i)
            out[i] = float(bits[i] & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
        return out;
    }
    bool Matches(const RandomLanes& lanes) const
    {
        const ReferenceLanes other(lanes);
        return std::memcmp(x, other.x, sizeof(x)) == 0 && std::memcmp(y, other.y, sizeof(y)) == 0 && std::memcmp(z, other.z, sizeof(z)) == 0 &&
            std::memcmp(w, other.w, sizeof(w)) == 0;
    }
};

float ReferenceRandom01(uint32_t seed, uint32_t salt)
{
    const uint32_t h = seed + salt;
    const uint32_t w = h * 1790253981u + 1900727103u;
    const uint32_t t = h ^ (h << 11);
    return float((w ^ (w >> 19) ^ t ^ (t >> 8)) & 0x7FFFFFu) * (1.0f / 8388607.0f);
}

void TwoConstants(MinMaxCurve& curve, float low, float high)
{
    curve.Initialize(kMinMaxCurveTwoScalars, high);
    curve.minScalar = low;
}

// Black to white by the random value: grey u x 255 rounded.
uint32_t Grey(float u)
{
    const uint32_t level = uint32_t(u * 255.0f + 0.5f);
    return level | level << 8 | level << 16 | 0xFF000000u;
}

// The settings of the seeded case: lifetime 2..4, size 0.5..1.5, rotation 0..1, black to white.
struct SeededModule
{
    InitialModule module{kLabel};
    SeededModule()
    {
        module.random.SetSeedPerLane(12345);
        TwoConstants(module.startLifetime, 2.0f, 4.0f);
        TwoConstants(module.startSize[0], 0.5f, 1.5f);
        TwoConstants(module.startSize[1], 3.0f, 5.0f);
        TwoConstants(module.startSize[2], 6.0f, 7.0f);
        TwoConstants(module.startRotation[0], 10.0f, 11.0f);
        TwoConstants(module.startRotation[1], 20.0f, 21.0f);
        TwoConstants(module.startRotation[2], 0.0f, 1.0f);
        module.startColor.SetDefaults(kMinMaxGradientTwoColors);
        module.startColor.minColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        module.startColor.maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
};

// A store of n slots, 2D unless asked.
struct Store
{
    ParticleSystemParticles particles{kLabel};
    explicit Store(size_t n, bool size3D = false, bool rotation3D = false)
    {
        particles.SetCapacity(n);
        particles.SetParticleCount(n);
        if (size3D)
            particles.Add3DSize();
        if (rotation3D)
            particles.Add3DRotation();
    }
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}
}

TEST(StartValues, AGroupTakesItsFiveDrawsInOrder)
{
    SeededModule seeded;
    Store store(4);
    ParticleSystemParticles& p = store.particles;
    p.AddAxisOfRotation();
    p.AddAngularVelocity();
    p.AddNoiseSize();
    p.AddEmitterVelocityAtBirth();
    p.AddNoiseStreamA();
    p.AddNoiseStreamB();
    p.AddSpeedModifier();
    p.AddLightFlags();
    p.AddTrailHistory();
    p.AddRibbonGroup();
    p.AddCustomData(1);
    p.SetExtraFloatStreamCount(2);
    p.SetParticleFlagsEnabled(true);
    // Leftovers of earlier particles in every slot.
    for (size_t i = 0; i < 4; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
            p.axisOfRotation[axis][i] = p.emitterVelocity[axis][i] = p.noiseStreamA[axis][i] = p.noiseStreamB[axis][i] = p.animatedVelocity[axis][i] = 7.0f;
        p.angularVelocity[2][i] = p.speedModifier[i] = p.subEmitterAccumulator[0][i] = p.subEmitterAccumulator[1][i] = p.customData[1][3][i] = 7.0f;
        p.ribbonGroup[i] = 7;
        p.lightFlags.set(i);
        p.particleFlags.set(i);
        p.trailWriteIndex[i] = p.trailStart[i] = p.trailCount[i] = 2;
    }
    seeded.module.InitializeParticles(p, Translation(1.0f, 2.0f, 3.0f), 0, _mm_set1_ps(0.25f));

    ReferenceLanes reference(12345);
    const std::array<uint32_t, 4> seeds = reference.Next();
    const std::array<float, 4> lifetime = reference.Uniform(), size = reference.Uniform(), rotation = reference.Uniform(), colour = reference.Uniform();
    EXPECT_TRUE(reference.Matches(seeded.module.random));
    const uint32_t expectedSeeds[4] = {692788716u, 601952211u, 495557956u, 337019225u};
    const float expectedLifetimes[4] = {3.7991211f, 2.0151865f, 3.6873300f, 3.9175766f};
    const uint32_t expectedGreys[4] = {66, 112, 101, 223};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expectedSeeds[i], seeds[i]);
        EXPECT_EQ(seeds[i], p.randomSeed[i]);
        const float l = 2.0f + lifetime[i] * 2.0f;
        EXPECT_NEAR(expectedLifetimes[i], l, 1e-6f);
        EXPECT_EQ(1.0f / l, p.invStartLifetime[i]);
        EXPECT_EQ(0.5f + size[i], p.size[0][i]);
        EXPECT_EQ(p.size[0][i], p.noiseSize[0][i]);
        ASSERT_GT(ReferenceRandom01(seeds[i], kDirectionSalt), 0.0f);
        EXPECT_EQ(rotation[i], p.rotation[2][i]);
        EXPECT_EQ(Grey(colour[i]), p.color[i]);
        EXPECT_EQ(expectedGreys[i] * 0x010101u | 0xFF000000u, p.color[i]);
        EXPECT_EQ(0.0f, p.agePercent[i]);
        EXPECT_EQ(1.0f, p.speedModifier[i]);
        const float origin[3] = {1.0f, 2.0f, 3.0f};
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_EQ(origin[axis], p.position[axis][i]);
            EXPECT_EQ(axis == 2 ? 1.0f : 0.0f, p.velocity[axis][i]);
            EXPECT_EQ(axis == 2 ? 1.0f : 0.0f, p.axisOfRotation[axis][i]);
            EXPECT_EQ(0.0f, p.animatedVelocity[axis][i]);
            EXPECT_EQ(0.0f, p.emitterVelocity[axis][i]);
            EXPECT_EQ(0.0f, p.noiseStreamA[axis][i]);
            EXPECT_EQ(0.0f, p.noiseStreamB[axis][i]);
        }
        // Without 3D rotation only the z angular velocity is the particle's.
        EXPECT_EQ(0.0f, p.angularVelocity[2][i]);
        EXPECT_EQ(0.0f, p.subEmitterAccumulator[0][i] + p.subEmitterAccumulator[1][i] + p.customData[1][3][i]);
        EXPECT_EQ(0u, p.ribbonGroup[i]);
        EXPECT_FALSE(p.lightFlags.test(i));
        EXPECT_FALSE(p.particleFlags.test(i));
        EXPECT_EQ(p.trailEntriesPerParticle - 1, p.trailWriteIndex[i]);
        EXPECT_EQ(0, p.trailStart[i] + p.trailCount[i]);
    }
}

TEST(StartValues, ThreeDSizeAndRotationDrawOnlyWhenTheStoreAndTheModuleUseThem)
{
    struct Case
    {
        bool store3DSize, module3DSize, store3DRotation, module3DRotation;
    } cases[] = {
        {true, true, false, false},
        {true, false, false, false},
        {false, true, false, true},
        {false, false, true, true},
        {true, true, true, false},
        {true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.store3DSize << c.module3DSize << c.store3DRotation << c.module3DRotation);
        SeededModule seeded;
        seeded.module.size3D = c.module3DSize;
        seeded.module.rotation3D = c.module3DRotation;
        seeded.module.inherited.size = Vector3f(1.0f, 2.0f, 4.0f);
        Store store(8, c.store3DSize, c.store3DRotation);
        ParticleSystemParticles& p = store.particles;
        seeded.module.InitializeParticles(p, Matrix4x4f::identity, 0, _mm_set1_ps(0.0f));

        ReferenceLanes reference(12345);
        for (size_t group = 0; group < 8; group += 4)
        {
            reference.Next();
            reference.Uniform();
            const std::array<float, 4> s = reference.Uniform();
            std::array<float, 4> y = s, z = s;
            if (c.store3DSize && c.module3DSize)
            {
                y = reference.Uniform();
                z = reference.Uniform();
            }
            const std::array<float, 4> rz = reference.Uniform();
            std::array<float, 4> rx = {}, ry = {};
            const bool drawsRotation = c.store3DRotation && c.module3DRotation;
            if (drawsRotation)
            {
                rx = reference.Uniform();
                ry = reference.Uniform();
            }
            const std::array<float, 4> colour = reference.Uniform();
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const size_t i = group + lane;
                const float size = 0.5f + s[lane];
                EXPECT_EQ(size, p.size[0][i]);
                if (c.store3DSize)
                {
                    const bool drawn = c.module3DSize;
                    EXPECT_EQ(drawn ? (3.0f + y[lane] * 2.0f) * 2.0f : size * 2.0f, p.size[1][i]);
                    EXPECT_EQ(drawn ? (6.0f + z[lane]) * 4.0f : size * 4.0f, p.size[2][i]);
                }
                EXPECT_EQ(rz[lane], p.rotation[2][i]);
                if (c.store3DRotation)
                {
                    EXPECT_EQ(drawsRotation ? 10.0f + rx[lane] : 0.0f, p.rotation[0][i]);
                    EXPECT_EQ(drawsRotation ? 20.0f + ry[lane] : 0.0f, p.rotation[1][i]);
                }
                EXPECT_EQ(Grey(colour[lane]), p.color[i]);
            }
        }
        EXPECT_TRUE(reference.Matches(seeded.module.random));
    }
}

TEST(StartValues, TheRotationTurnsTheOtherWayForItsShareOfSeeds)
{
    // A seed whose direction value is exactly 0.
    uint32_t zeroSeed = 0;
    while (ReferenceRandom01(zeroSeed, kDirectionSalt) != 0.0f)
        ++zeroSeed;
    for (const float share : {0.0f, 1.0f})
    {
        SCOPED_TRACE(share);
        SeededModule seeded;
        seeded.module.randomizeRotationDirection = share;
        TwoConstants(seeded.module.startRotation[2], 0.5f, 1.0f);
        // Lane 0's next draw is zeroSeed: x = 0 leaves w ^ (w >> 19), its own inverse.
        seeded.module.random.words[RandomLanes::kX] = 0;
        seeded.module.random.words[RandomLanes::kW] = zeroSeed ^ (zeroSeed >> 19);
        ReferenceLanes reference(seeded.module.random);
        Store store(4);
        seeded.module.InitializeParticles(store.particles, Matrix4x4f::identity, 0, _mm_set1_ps(0.0f));
        const std::array<uint32_t, 4> seeds = reference.Next();
        ASSERT_EQ(zeroSeed, seeds[0]);
        reference.Uniform();
        reference.Uniform();
        const std::array<float, 4> rotation = reference.Uniform();
        for (size_t i = 0; i < 4; ++i)
        {
            const bool reversed = share == 1.0f || i == 0;
            EXPECT_EQ((reversed ? -1.0f : 1.0f) * (0.5f + rotation[i] * 0.5f), store.particles.rotation[2][i]) << i;
        }
    }
}

TEST(StartValues, InheritedValuesScaleOffsetAndTagTheNewParticles)
{
    auto emit = [](const SubEmitterInheritValues& inherit, const MinMaxCurve& lifetime, uint32_t startGrey, Store& store) {
        InitialModule module(kLabel);
        module.random.SetSeedPerLane(77);
        module.startLifetime = lifetime;
        module.startColor.SetDefaults(kMinMaxGradientColor);
        module.startColor.maxColor = ColorRGBAf(startGrey / 255.0f, startGrey / 255.0f, startGrey / 255.0f, 1.0f);
        TwoConstants(module.startRotation[2], 0.25f, 0.5f);
        module.SetInheritValues(inherit);
        store.particles.AddAxisOfRotation();
        store.particles.AddRibbonGroup();
        // The system time of the call is 0.1.
        module.InitializeParticles(store.particles, Matrix4x4f::identity, 0, _mm_set1_ps(0.1f));
    };
    // Lifetime 10 t: the curve shows the time the start values were taken at.
    MinMaxCurve ramp(kLabel);
    ramp.Initialize(kMinMaxCurveCurve, 10.0f);

    const SubEmitterInheritValues defaults;
    Store plain(4);
    emit(defaults, ramp, 128, plain);
    ReferenceLanes reference(77);
    reference.Next();
    reference.Uniform();
    reference.Uniform();
    const std::array<float, 4> rotation = reference.Uniform();
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(1.0f, 1.0f / plain.particles.invStartLifetime[i]);
        EXPECT_EQ(0xFF808080u, plain.particles.color[i]);
        EXPECT_EQ(0.25f + rotation[i] * 0.25f, plain.particles.rotation[2][i]);
    }

    struct Case
    {
        const char* name;
        uint32_t startGrey;
        void (*set)(SubEmitterInheritValues&);
        float lifetime;
        uint32_t color;
    } cases[] = {
        {"time", 128, [](SubEmitterInheritValues& v) { v.inheritTime = 0.5f; }, 5.0f, 0xFF808080u},
        {"multiplier", 128, [](SubEmitterInheritValues& v) { v.lifetimeMultiplier = 2.0f; }, 2.0f, 0xFF808080u},
        {"half grey on white", 255, [](SubEmitterInheritValues& v) { v.color = 0xFF808080u; }, 1.0f, 0xFF808080u},
        {"one on half grey", 128, [](SubEmitterInheritValues& v) { v.color = 0xFF010101u; }, 1.0f, 0xFF010101u},
        {"defaults again", 128, [](SubEmitterInheritValues&) {}, 1.0f, 0xFF808080u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SubEmitterInheritValues inherit;
        c.set(inherit);
        Store store(4);
        emit(inherit, ramp, c.startGrey, store);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(c.lifetime, 1.0f / store.particles.invStartLifetime[i]);
            EXPECT_EQ(c.color, store.particles.color[i]);
            EXPECT_EQ(plain.particles.randomSeed[i], store.particles.randomSeed[i]);
        }
    }

    SubEmitterInheritValues parent;
    parent.size = Vector3f(3.0f, 1.0f, 1.0f);
    parent.rotation = Vector3f(0.0f, 0.0f, 2.0f);
    parent.axisOfRotation = Vector3f(1.0f, 0.0f, 0.0f);
    parent.emissionSourceTag = 692788716u;
    Store store(4);
    emit(parent, ramp, 128, store);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(3.0f, store.particles.size[0][i]);
        EXPECT_EQ(2.0f + (0.25f + rotation[i] * 0.25f), store.particles.rotation[2][i]);
        EXPECT_EQ(1.0f, store.particles.axisOfRotation[0][i]);
        EXPECT_EQ(0.0f, store.particles.axisOfRotation[2][i]);
        EXPECT_EQ(692788716u, store.particles.ribbonGroup[i]);
    }
}

TEST(StartValues, DrawEndsAndEmitDirections)
{
    // Lane 0 draws 0x7FFFF0 and then 0x7FFFFF (x and y 0 leave w ^ (w >> 19)): the lifetime
    // between 0 and 1 is exactly 1.
    InitialModule module(kLabel);
    TwoConstants(module.startLifetime, 0.0f, 1.0f);
    module.random.words[RandomLanes::kX] = module.random.words[RandomLanes::kY] = 0;
    module.random.words[RandomLanes::kW] = 0x7FFFFFu;
    ReferenceLanes reference(module.random);
    ASSERT_EQ(0x7FFFF0u, reference.Next()[0]);
    ASSERT_EQ(0x7FFFFFu, reference.Next()[0]);

    struct Case
    {
        Vector3f column;
        Vector3f velocity;
    } cases[] = {
        {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {Vector3f(1e-16f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {Vector3f(0.0f, 3.0f, 4.0f), Vector3f(0.0f, 0.6f, 0.8f)},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 2) = c.column.x;
        m.Get(1, 2) = c.column.y;
        m.Get(2, 2) = c.column.z;
        InitialModule copy(kLabel);
        copy.startLifetime = module.startLifetime;
        copy.random = module.random;
        Store store(4);
        copy.InitializeParticles(store.particles, m, 0, _mm_set1_ps(0.0f));
        EXPECT_EQ(1.0f, store.particles.invStartLifetime[0]);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(c.velocity[axis], store.particles.velocity[axis][0], 1e-6f) << c.column.x << " " << axis;
    }
}

TEST(StartValues, EmitParamsDrawOnlyForTheUnsetProperties)
{
    ParticleSystemReadOnlyState settings(kLabel);
    settings.lengthInSec = 4.0f;
    ParticleSystemState state;
    state.time = 1.0f;
    Matrix4x4f m = Translation(1.0f, 2.0f, 3.0f);
    m.Get(2, 2) = 3.0f;

    SeededModule seeded;
    seeded.module.randomizeRotationDirection = 1.0f;
    seeded.module.inherited.rotation = Vector3f(0.0f, 0.0f, 5.0f);
    seeded.module.inherited.color = 0xFF010101u;
    // Lifetime 10 t over the ramp: 2.5 at t = 1 / 4.
    seeded.module.startLifetime.Initialize(kMinMaxCurveCurve, 10.0f);

    Store store(4, true, false);
    store.particles.AddAxisOfRotation();
    ParticleSystemEmitParams params = {};
    params.particle.randomSeed = 99;
    params.particle.color = ColorRGBA32(1, 2, 3, 4);
    params.randomSeedSet = true;
    ParticleSystemParticle records[3];
    for (ParticleSystemParticle& r : records)
        r = params.particle;
    seeded.module.InitializeEmitParams(settings, state, store.particles, m, params, records, 3);

    ReferenceLanes reference(12345);
    const std::array<float, 4> rotation = reference.Uniform();
    const std::array<float, 4> sx = reference.Uniform(), sy = reference.Uniform(), sz = reference.Uniform();
    const std::array<float, 4> colour = reference.Uniform();
    reference.Uniform();
    EXPECT_TRUE(reference.Matches(seeded.module.random));
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const ParticleSystemParticle& r = records[i];
        EXPECT_EQ(99u, r.randomSeed);
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), r.position);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 3.0f), r.velocity);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), r.axisOfRotation);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, rotation[i]), r.rotation);
        EXPECT_EQ(Vector3f(0.5f + sx[i], 3.0f + sy[i] * 2.0f, 6.0f + sz[i]), r.startSize);
        uint32_t packed;
        std::memcpy(&packed, &r.color, sizeof(packed));
        EXPECT_EQ(Grey(colour[i]), packed);
        EXPECT_FLOAT_EQ(2.5f, r.startLifetime);
        EXPECT_EQ(r.startLifetime, r.remainingLifetime);
    }

    // Set values stay; a set lifetime is both lifetimes.
    ParticleSystemEmitParams given = {};
    given.particle.position = Vector3f(9.0f, 9.0f, 9.0f);
    given.particle.startLifetime = 2.0f;
    given.particle.remainingLifetime = 3.0f;
    given.positionSet = given.startLifetimeSet = given.rotationSet = given.startSizeSet = given.startColorSet = true;
    ParticleSystemParticle record = given.particle;
    const RandomLanes before = seeded.module.random;
    seeded.module.InitializeEmitParams(settings, state, store.particles, m, given, &record, 1);
    EXPECT_EQ(Vector3f(9.0f, 9.0f, 9.0f), record.position);
    EXPECT_EQ(2.0f, record.startLifetime);
    EXPECT_EQ(2.0f, record.remainingLifetime);
    ReferenceLanes once(before);
    once.Next();
    EXPECT_TRUE(once.Matches(seeded.module.random));
}

TEST(StartValues, PrewarmSkipsDeadGroupsAndWritesAtTheRunningIndex)
{
    ParticleSystemReadOnlyState settings(kLabel);
    settings.lengthInSec = 2.0f;
    SeededModule seeded;
    seeded.module.startLifetime.Initialize(kMinMaxCurveScalar, 4.0f);
    Store store(16);
    store.particles.AddEmitterVelocityAtBirth();
    store.particles.AddSpeedModifier();

    // The first four are older than their lifetime; the last two (bursts) are new.
    PrewarmEmission burst = {0.5f, 0.0f, 1.0f, 10.0f, 6, 4};
    uint64_t writeIndex = 1;
    const Vector3f emitterVelocity(0.0f, 5.0f, 0.0f);
    seeded.module.InitializePrewarmParticles(settings, store.particles, Matrix4x4f::identity, emitterVelocity, burst, writeIndex);
    EXPECT_EQ(3u, writeIndex);
    ReferenceLanes reference(12345);
    reference.Next();
    reference.Next();
    const std::array<uint32_t, 4> seeds = reference.Next();
    reference.Next();
    const std::array<float, 4> rotation = reference.Uniform();
    reference.Next();
    EXPECT_TRUE(reference.Matches(seeded.module.random));
    for (size_t j = 0; j < 2; ++j)
    {
        const size_t i = 1 + j;
        EXPECT_EQ(seeds[j], store.particles.randomSeed[i]);
        EXPECT_EQ(0.0f, store.particles.agePercent[i]);
        EXPECT_EQ(0.25f, store.particles.invStartLifetime[i]);
        EXPECT_EQ(5.0f, store.particles.emitterVelocity[1][i]);
        EXPECT_EQ(1.0f, store.particles.speedModifier[i]);
        EXPECT_EQ(rotation[j], store.particles.rotation[2][i]);
    }

    // Stepped ages: firstAge + (stepOrigin + j) x ageStep, the unstepped one firstAge.
    PrewarmEmission stepped = {0.5f, 0.5f, 0.25f, 0.1f, 4, 3};
    seeded.module.InitializePrewarmParticles(settings, store.particles, Matrix4x4f::identity, emitterVelocity, stepped, writeIndex);
    EXPECT_EQ(7u, writeIndex);
    for (size_t j = 0; j < 4; ++j)
    {
        const float age = j < 3 ? 0.5f + (0.25f + float(j)) * 0.1f : 0.5f;
        const float left = 4.0f - age;
        EXPECT_EQ(std::max(1.0f - left / 4.0f, 0.0f) * 100.0f, store.particles.agePercent[3 + j]) << j;
    }
}
}
