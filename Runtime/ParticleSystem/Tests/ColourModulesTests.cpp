#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

namespace
{
ColorRGBAf Grey(int value)
{
    const float v = float(value) / 255.0f;
    return ColorRGBAf(v, v, v, v);
}

// count particles at the given age percent and speed along x, seeds 1 ...
void Fill(ParticleSystemParticles& particles, size_t count, float agePercent, float speed)
{
    particles.SetParticleCount(count);
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystemParticle particle = {};
        particle.velocity = Vector3f(speed, 0.0f, 0.0f);
        particle.startLifetime = particle.remainingLifetime = 1.0f;
        particle.randomSeed = uint32_t(i + 1);
        particles.SetParticles(&particle, 1, i);
        particles.agePercent[i] = agePercent;
    }
}

TEST(ColourModules, BothEvaluatorsMultiplyByTheGradientRounded)
{
    struct Case
    {
        int colour, gradient, generic, single;
    };
    const Case cases[] = {
        {255, 255, 255, 255}, // white leaves colours alone: 255 x 255 / 255, (255 x 256) >> 8
        {200, 0, 0, 0},       // black clears them
        {128, 128, 64, 64},   // (x + 128 + ((x + 128) >> 8)) >> 8 and (128 x 129) >> 8
        {64, 2, 1, 0},        // rounded against truncated: 128 / 255 and (64 x 3) >> 8
    };
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 1, 50.0f, 0.0f);
    for (const Case& c : cases)
    {
        ColorModule module(MemLabelIdentifier::Particles);
        module.gradient.SetMode(kMinMaxGradientColor);
        module.gradient.maxColor = Grey(c.gradient);
        const uint8_t v = uint8_t(c.colour);
        ColorRGBA32 colours[1] = {ColorRGBA32(v, v, v, v)};
        module.Update(particles, colours, 1);
        EXPECT_EQ(c.generic, colours[0].r) << c.colour << " x " << c.gradient;
        EXPECT_EQ(c.generic, colours[0].a);

        ParticleSystemParticle record = {};
        record.startLifetime = 2.0f;
        record.remainingLifetime = 1.0f;
        ColorRGBA32 colour(v, v, v, v);
        const ColorRGBA32 g = ApplyMinMaxGradientToColor32(module.gradient, record, colour);
        EXPECT_EQ(c.gradient, g.r);
        EXPECT_EQ(c.single, colour.g) << c.colour << " x " << c.gradient;
    }
}

TEST(ColourModules, TheGradientIsReadAtTheNormalisedAge)
{
    MinMaxGradient gradient(MemLabelIdentifier::Particles);
    gradient.SetMode(kMinMaxGradientGradient);
    const GradientColorKey keys[] = {{ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
    gradient.GetOrCreateMaxGradient().SetColorKeys(keys, 2);
    struct Case
    {
        float start, remaining;
        int expected;
    };
    const Case cases[] = {
        {0.0f, 5.0f, 0},   // no lifetime: t = 0
        {4.0f, 0.0f, 255}, // at its end
        {4.0f, 2.0f, 128}, // half way: 255 x 0.5 rounded, times 256 >> 8
    };
    for (const Case& c : cases)
    {
        ParticleSystemParticle record = {};
        record.startLifetime = c.start;
        record.remainingLifetime = c.remaining;
        ColorRGBA32 colour(255, 255, 255, 255);
        ApplyMinMaxGradientToColor32(gradient, record, colour);
        EXPECT_EQ(c.expected, colour.r) << c.start << " " << c.remaining;
    }
    ColorModule module(MemLabelIdentifier::Particles);
    module.gradient = gradient;
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 2, 0.0f, 0.0f);
    particles.agePercent[1] = 100.0f;
    ColorRGBA32 colours[2] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    module.Update(particles, colours, 2);
    EXPECT_EQ(0, colours[0].r);
    EXPECT_EQ(255, colours[1].r);
}

TEST(ColourModules, SpeedRangesMapToZeroToOne)
{
    struct Case
    {
        Vector2f range;
        float scale, offset;
        std::vector<std::pair<float, float>> speeds; // speed, index
    };
    const Case cases[] = {
        {Vector2f(2.0f, 2.0f), 2.0f, -4.0f, {{1.0f, 0.0f}, {2.0f, 0.0f}, {2.25f, 0.5f}, {2.5f, 1.0f}, {9.0f, 1.0f}}},
        {Vector2f(0.0f, 1.0f), 1.0f, 0.0f, {{0.5f, 0.5f}, {3.0f, 1.0f}}},
        {Vector2f(1.0f, 5.0f), 0.25f, -0.25f, {{0.0f, 0.0f}, {3.0f, 0.5f}}},
    };
    for (const Case& c : cases)
    {
        const ParticleSpeedRange mapping(c.range);
        EXPECT_FLOAT_EQ(c.scale, mapping.scale);
        EXPECT_FLOAT_EQ(c.offset, mapping.offset);
        for (const auto& [speed, index] : c.speeds)
            EXPECT_FLOAT_EQ(index, mapping.Map(speed)) << c.range.x << ".." << c.range.y << " at " << speed;
    }
}

TEST(ColourModules, RotationBySpeedAddsItsCurveWithADirection)
{
    struct Case
    {
        float randomizeDirection;
        float expectedSign;
    };
    const Case cases[] = {{0.0f, 1.0f}, {1.0f, -1.0f}};
    for (const Case& c : cases)
    {
        ParticleSystemParticles particles(MemLabelIdentifier::Particles);
        Fill(particles, 8, 10.0f, 3.0f);
        particles.AddAngularVelocity();
        RotationBySpeedModule module(MemLabelIdentifier::Particles);
        module.Update(particles, c.randomizeDirection, 0, 8);
        for (size_t i = 0; i < 8; ++i)
        {
            // Negative only when the direction value is exactly 0 with randomize 0.
            const bool zero = ParticleRandom01(uint32_t(i + 1), RotationBySpeedModule::kDirectionStream) == 0.0f;
            const float sign = zero ? -1.0f : c.expectedSign;
            EXPECT_FLOAT_EQ(sign * 0.7853982f, particles.angularVelocity[2][i]) << i;
        }
    }
}

TEST(ColourModules, RotationBySpeedReadsItsCurveAtTheMappedSpeed)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 3, 10.0f, 0.0f);
    particles.velocity[0][1] = 6.0f; // above the range: the curve at 1
    particles.velocity[0][2] = 4.0f;
    particles.AddAngularVelocity();
    particles.Add3DRotation();
    RotationBySpeedModule module(MemLabelIdentifier::Particles);
    module.range = Vector2f(2.0f, 6.0f);
    module.x.Initialize(kMinMaxCurveScalar, 5.0f);
    // A line from 0 at the lower speed to 2 at the upper.
    module.curve.Initialize(kMinMaxCurveCurve, 2.0f);
    KeyframeTpl<float> keys[2] = {KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(1.0f, 1.0f)};
    for (KeyframeTpl<float>& key : keys)
        key.inSlope = key.outSlope = 1.0f;
    module.curve.GetOrCreateMaxCurve().SetKeys(keys, 2);
    module.curve.SetOptimized(module.curve.UpdateOptimizedCurves());
    module.Update(particles, 0.0f, 0, 3);
    EXPECT_NEAR(0.0f, particles.angularVelocity[2][0], 1e-5f);
    EXPECT_NEAR(2.0f, particles.angularVelocity[2][1], 1e-5f);
    EXPECT_NEAR(1.0f, particles.angularVelocity[2][2], 1e-5f);
    // Without separate axes x is left alone.
    EXPECT_EQ(0.0f, particles.angularVelocity[0][0]);
    module.separateAxes = true;
    module.Update(particles, 0.0f, 0, 3);
    EXPECT_FLOAT_EQ(5.0f, particles.angularVelocity[0][0]);
    EXPECT_FLOAT_EQ(0.0f, particles.angularVelocity[1][0]);
}

TEST(ColourModules, RotationBySpeedNeedsTheAngularVelocityStream)
{
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    Fill(particles, 4, 10.0f, 1.0f);
    RotationBySpeedModule module(MemLabelIdentifier::Particles);
    module.Update(particles, 0.0f, 0, 4);
    EXPECT_FALSE(particles.UsesAngularVelocity());
}
} // namespace
