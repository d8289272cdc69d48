#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// count particles whose position x, size x, seed and rotation z are 10 i, i + 1, i and 0.5 i.
void Fill(ParticleSystemParticles& particles, size_t count)
{
    particles.SetParticleCount(count);
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystemParticle p = {};
        p.position = Vector3f(10.0f * float(i), 1.0f, 2.0f);
        p.startSize = Vector3f(float(i) + 1.0f, 0.0f, 0.0f);
        p.rotation = Vector3f(0.0f, 0.0f, 0.5f * float(i));
        p.randomSeed = uint32_t(i);
        p.color = ColorRGBA32(uint8_t(i), 2, 3, 4);
        p.startLifetime = 4.0f;
        p.remainingLifetime = 3.0f;
        particles.SetParticles(&p, 1, i);
    }
}

ParticleSystemParticle Get(const ParticleSystemParticles& particles, size_t index)
{
    ParticleSystemParticle p;
    particles.GetParticle(index, p);
    return p;
}
}

TEST(ParticleStorage, AddingAStreamFillsItForTheParticlesThereAre)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 5);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), Get(particles, 0).axisOfRotation) << "an absent axis reads as z";
    particles.AddAxisOfRotation();
    particles.AddSpeedModifier();
    particles.AddEmitterVelocityAtBirth();
    ASSERT_EQ(5u, particles.axisOfRotation[1].size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), Get(particles, i).axisOfRotation) << i;
        EXPECT_EQ(1.0f, particles.speedModifier[i]) << i;
        EXPECT_EQ(0.0f, particles.emitterVelocity[2][i]) << i;
    }
    // A second add leaves what the particles hold.
    particles.axisOfRotation[0][3] = 7.0f;
    particles.AddAxisOfRotation();
    EXPECT_EQ(7.0f, particles.axisOfRotation[0][3]);
}

TEST(ParticleStorage, ThreeDSizeCopiesSizeXAndAReaddCopiesAfresh)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 3);
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), Get(particles, 1).startSize) << "without 3D size y and z repeat x";
    EXPECT_EQ(0u, Get(particles, 1).flags);
    particles.AddNoiseSize();
    particles.noiseSize[0][1] = 0.25f;
    particles.Add3DSize();
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), Get(particles, 1).startSize);
    EXPECT_EQ(0.25f, particles.noiseSize[2][1]);
    EXPECT_EQ(uint32_t(kParticleFlag3DSize), Get(particles, 1).flags);

    particles.size[1][1] = 9.0f;
    particles.Clear3DSize();
    particles.size[0][1] = 5.0f;
    EXPECT_EQ(Vector3f(5.0f, 5.0f, 5.0f), Get(particles, 1).startSize);
    particles.Add3DSize();
    EXPECT_EQ(Vector3f(5.0f, 5.0f, 5.0f), Get(particles, 1).startSize) << "y and z copied afresh, not the old 9";
}

TEST(ParticleStorage, ThreeDRotationLeavesEveryAngularVelocityAxisZero)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 6);
    particles.AddAngularVelocity();
    for (size_t i = 0; i < 6; ++i)
        particles.angularVelocity[2][i] = 3.0f;
    particles.Add3DRotation();
    for (const ParticleFloatStream& axis : particles.angularVelocity)
    {
        ASSERT_EQ(6u, axis.size());
        for (float v : axis)
            EXPECT_EQ(0.0f, v);
    }
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), Get(particles, 2).rotation) << "rotation x and y start at 0, z stays";
    EXPECT_EQ(uint32_t(kParticleFlag3DRotation), Get(particles, 2).flags);
}

TEST(ParticleStorage, SetParticlesTakesTheAgeFromTheLifetimes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float remaining, start, age, inverse;
    } cases[] = {
        {0.0f, 2.0f, 100.00001f, 0.5f},
        {-1.0f, 2.0f, 100.00001f, 0.5f},
        {nan, 2.0f, 100.00001f, 0.5f},
        {1.5f, 2.0f, 25.0f, 0.5f},
        {1.0f, 0.0f, 0.0f, inf},
        {1.0f, inf, 0.0f, 0.0f},
        {1.0f, nan, 0.0f, 0.0f},
    };
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.SetParticleCount(1);
    for (const auto& c : cases)
    {
        ParticleSystemParticle p = {};
        p.remainingLifetime = c.remaining;
        p.startLifetime = c.start;
        particles.SetParticles(&p, 1, 0);
        EXPECT_EQ(c.age, particles.agePercent[0]) << c.remaining << " of " << c.start;
        EXPECT_EQ(c.inverse, particles.invStartLifetime[0]) << c.remaining << " of " << c.start;
    }
    ParticleSystemParticle p = {};
    p.remainingLifetime = 1.5f;
    p.startLifetime = 2.0f;
    particles.SetParticles(&p, 1, 0);
    EXPECT_FLOAT_EQ(1.5f, Get(particles, 0).remainingLifetime);
    EXPECT_FLOAT_EQ(2.0f, Get(particles, 0).startLifetime);
}

TEST(ParticleStorage, RecordsRoundTripTheStreamsInUse)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.SetParticleCount(2);
    particles.SetParticleFlagsEnabled(true);
    particles.particleFlags.set(1);
    ParticleSystemParticle in = {};
    in.position = Vector3f(1, 2, 3);
    in.velocity = Vector3f(4, 5, 6);
    in.animatedVelocity = Vector3f(7, 8, 9);
    in.emitterVelocity = Vector3f(1, 1, 1);
    in.rotation = Vector3f(0.1f, 0.2f, 0.3f);
    in.angularVelocity = Vector3f(0.4f, 0.5f, 0.6f);
    in.startSize = Vector3f(1, 2, 3);
    in.color = ColorRGBA32(10, 20, 30, 40);
    in.randomSeed = 77;
    in.startLifetime = 2.0f;
    in.remainingLifetime = 1.0f;
    in.extra[0] = 5.0f;
    in.extra[1] = 6.0f;
    particles.SetParticles(&in, 1, 1);
    ParticleSystemParticle out = Get(particles, 1);
    EXPECT_EQ(in.position, out.position);
    EXPECT_EQ(in.animatedVelocity, out.animatedVelocity);
    EXPECT_EQ(Vector3f(0, 0, 0), out.emitterVelocity);
    EXPECT_EQ(Vector3f(0, 0, 0.3f), out.rotation);
    EXPECT_EQ(Vector3f(0, 0, 0), out.angularVelocity);
    EXPECT_EQ(Vector3f(1, 1, 1), out.startSize);
    EXPECT_EQ(in.color.r, out.color.r);
    EXPECT_EQ(in.color.a, out.color.a);
    EXPECT_EQ(uint32_t(10 | 20 << 8 | 30 << 16 | 40 << 24), particles.color[1]) << "red in the low byte";
    EXPECT_EQ(0.0f, out.extra[0]);
    EXPECT_FALSE(particles.particleFlags.test(1)) << "a written particle's flag is cleared";

    particles.AddEmitterVelocityAtBirth();
    particles.AddAngularVelocity();
    particles.Add3DRotation();
    particles.Add3DSize();
    particles.SetExtraFloatStreamCount(2);
    particles.SetParticles(&in, 1, 1);
    ParticleSystemParticle particlesOut[2];
    particles.GetParticles(particlesOut, 2, 0);
    out = particlesOut[1];
    EXPECT_EQ(in.emitterVelocity, out.emitterVelocity);
    EXPECT_EQ(in.rotation, out.rotation);
    EXPECT_EQ(in.angularVelocity, out.angularVelocity);
    EXPECT_EQ(in.startSize, out.startSize);
    EXPECT_EQ(6.0f, out.extra[1]);
    EXPECT_EQ(uint32_t(kParticleFlag3DSize | kParticleFlag3DRotation), out.flags);
    EXPECT_EQ(0.0f, particlesOut[0].extra[1]) << "added extra streams start at 0";
}

TEST(ParticleStorage, KillMovesTheLastParticleIntoTheSlot)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 3);
    particles.AddLightFlags();
    particles.lightFlags.set(2);
    size_t count = 3;
    particles.KillParticle(0, count);
    EXPECT_EQ(2u, count);
    const ParticleSystemParticle moved = Get(particles, 0);
    EXPECT_EQ(20.0f, moved.position.x);
    EXPECT_EQ(2u, moved.randomSeed);
    EXPECT_EQ(3.0f, moved.startSize.x);
    EXPECT_EQ(2, moved.color.r);
    EXPECT_TRUE(particles.lightFlags.test(0));
    particles.KillParticle(1, count);
    EXPECT_EQ(1u, count) << "the last particle just goes";
    EXPECT_EQ(20.0f, Get(particles, 0).position.x);
}

TEST(ParticleStorage, CapacitiesStayMultiplesOfFourAndStreamsAligned)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.AddCustomData(1);
    particles.AddAxisOfRotation();
    const struct
    {
        bool reserve;
        size_t n, capacity;
    } steps[] = {{false, 1, 4}, {false, 5, 8}, {true, 7, 8}, {false, 13, 16}, {true, 2, 16}, {true, 33, 36}, {false, 0, 36}};
    for (const auto& step : steps)
    {
        if (step.reserve)
            particles.SetCapacity(step.n);
        else
            particles.SetParticleCount(step.n);
        EXPECT_EQ(step.capacity, particles.GetCapacity()) << step.n;
        const auto check = [&](const auto& stream) {
            EXPECT_EQ(0u, stream.capacity() % 4) << step.n;
            EXPECT_GE(stream.capacity(), particles.GetParticleCount()) << step.n;
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stream.data()) % 16) << step.n;
        };
        for (int axis = 0; axis < 3; ++axis)
        {
            check(particles.position[axis]);
            check(particles.axisOfRotation[axis]);
        }
        check(particles.color);
        check(particles.customData[1][3]);
    }
}

TEST(ParticleStorage, NewParticlesGetZeroCustomDataAndEmptyTrails)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.AddCustomData(0);
    particles.AddTrailHistory();
    Fill(particles, 2);
    particles.customData[0][2][1] = 4.0f;
    particles.trailCount[1] = 2;
    particles.SetParticleCount(1);
    particles.SetParticleCount(9);
    EXPECT_EQ(0.0f, particles.customData[0][2][1]);
    ASSERT_GE(particles.trailCapacity, 9u);
    for (size_t i = 1; i < 9; ++i)
    {
        EXPECT_EQ(0, particles.trailCount[i]) << i;
        EXPECT_EQ(particles.trailEntriesPerParticle - 1, particles.trailWriteIndex[i]) << i;
    }
}

TEST(ParticleStorage, TrailRelayoutKeepsEachRingInOrder)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.SetCapacity(4);
    particles.AddTrailHistory();
    ASSERT_EQ(4, particles.trailEntriesPerParticle);
    Fill(particles, 3);
    // Particle 0: three points wrapping round its four slots (start 2: slots 2, 3, 0).
    // Particle 1: four points from slot 1. Particle 2: none.
    const auto put = [&](size_t particle, int slot, float time) {
        particles.trailPoints[particle * 4 + size_t(slot)] = ParticleTrailPoint{Vector3f(time, 0, 0), time};
    };
    put(0, 2, 1.0f), put(0, 3, 2.0f), put(0, 0, 3.0f);
    particles.trailStart[0] = 2, particles.trailCount[0] = 3, particles.trailWriteIndex[0] = 0;
    put(1, 1, 10.0f), put(1, 2, 11.0f), put(1, 3, 12.0f), put(1, 0, 13.0f);
    particles.trailStart[1] = 1, particles.trailCount[1] = 4, particles.trailWriteIndex[1] = 0;

    ASSERT_TRUE(particles.SetTrailHistoryLayout(8, 6));
    EXPECT_EQ(8u, particles.trailCapacity);
    EXPECT_EQ(6, particles.trailEntriesPerParticle);
    const float expected0[] = {1.0f, 2.0f, 3.0f};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(expected0[k], particles.trailPoints[size_t(k)].time) << k;
    EXPECT_EQ(0, particles.trailStart[0]);
    EXPECT_EQ(3, particles.trailCount[0]);
    EXPECT_EQ(2, particles.trailWriteIndex[0]);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(10.0f + float(k), particles.trailPoints[6 + size_t(k)].time) << k;
    EXPECT_EQ(3, particles.trailWriteIndex[1]);
    EXPECT_EQ(0, particles.trailCount[2]);
    EXPECT_EQ(5, particles.trailWriteIndex[2]);
    EXPECT_EQ(5, particles.trailWriteIndex[7]) << "grown particles start empty";

    // Fewer points per particle keep the newest.
    ASSERT_TRUE(particles.SetTrailHistoryLayout(8, 2));
    EXPECT_EQ(4, particles.trailEntriesPerParticle) << "at least four";
    ASSERT_TRUE(particles.SetTrailHistoryLayout(8, 4));
    EXPECT_EQ(4, particles.trailCount[1]);
    EXPECT_EQ(10.0f, particles.trailPoints[4].time);

    particles.SetTrailHistoryLayout(8, 5);
    particles.trailCount[1] = 5;
    particles.trailPoints[5 + 4] = ParticleTrailPoint{Vector3f(0, 0, 0), 14.0f};
    ASSERT_TRUE(particles.SetTrailHistoryLayout(8, 4));
    EXPECT_EQ(4, particles.trailCount[1]);
    EXPECT_EQ(11.0f, particles.trailPoints[4].time) << "the oldest point made way";
    EXPECT_EQ(14.0f, particles.trailPoints[7].time);
}

TEST(ParticleStorage, ATrailHistoryTooLargeForMemoryKeepsItsLayout)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.AddTrailHistory();
    Fill(particles, 2);
    const size_t capacity = particles.trailCapacity;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(particles.SetTrailHistoryLayout(SIZE_MAX / 8, 1 << 20));
    EXPECT_EQ(1, log.Count("is too large"));
    EXPECT_EQ(capacity, particles.trailCapacity);
    EXPECT_EQ(4, particles.trailEntriesPerParticle);
}

TEST(ParticleStorage, CopyCarriesBitsAndTrails)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.AddTrailHistory();
    particles.SetParticleFlagsEnabled(true);
    Fill(particles, 4);
    particles.particleFlags.set(3);
    particles.trailPoints[3 * 4 + 1].time = 8.0f;
    particles.trailStart[3] = 1;
    particles.trailCount[3] = 1;
    particles.trailWriteIndex[3] = 1;
    particles.CopyParticle(0, 3);
    EXPECT_TRUE(particles.particleFlags.test(0));
    EXPECT_EQ(8.0f, particles.trailPoints[1].time);
    EXPECT_EQ(1, particles.trailStart[0]);
    EXPECT_EQ(1, particles.trailCount[0]);
    EXPECT_EQ(30.0f, Get(particles, 0).position.x);

    particles.SetParticleFlagsEnabled(true);
    EXPECT_TRUE(particles.particleFlags.test(0)) << "switching on again keeps the bits";
    particles.SetParticleFlagsEnabled(false);
    EXPECT_EQ(0u, particles.particleFlags.size());
    particles.SetCollisionEventsEnabled(true);
    particles.collisionEvents.push_back(ParticleCollisionEventRecord{});
    particles.SetCollisionEventsEnabled(false);
    EXPECT_TRUE(particles.collisionEvents.empty());
}

TEST(ParticleStorage, ExtraFloatStreamsAddAndLowerTheirCount)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 3);
    particles.SetExtraFloatStreamCount(1);
    particles.subEmitterAccumulator[0][2] = 3.0f;
    particles.SetExtraFloatStreamCount(5);
    EXPECT_EQ(2, particles.GetExtraFloatStreamCount()) << "at most two";
    EXPECT_EQ(3.0f, particles.subEmitterAccumulator[0][2]);
    EXPECT_EQ(0.0f, particles.subEmitterAccumulator[1][2]);
    particles.SetExtraFloatStreamCount(0);
    EXPECT_EQ(0.0f, Get(particles, 2).extra[0]);
    EXPECT_EQ(3u, particles.subEmitterAccumulator[0].size()) << "a lower count frees nothing";
}

TEST(ParticleStorage, TheLastReleaseFreesTheStorage)
{
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(MemLabelIdentifier::Particles);
    Fill(*particles, 8);
    particles->AddRef();
    EXPECT_EQ(2, particles->GetRefCount());
    particles->Release();
    EXPECT_EQ(1, particles->GetRefCount());
    EXPECT_EQ(8u, particles->GetParticleCount());
    particles->Release(); // the leak checker and the address sanitizer watch this one
}
