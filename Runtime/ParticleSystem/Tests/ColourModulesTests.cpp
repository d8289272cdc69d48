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

namespace
{
// Colour keys (colour, time) from black at 0 to white at 1, or white to black, in a blend or
// fixed gradient.
void SetRamp(Gradient& gradient, bool blackToWhite)
{
    const ColorRGBAf black(0.0f, 0.0f, 0.0f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);
    const GradientColorKey keys[] = {{blackToWhite ? black : white, 0.0f}, {blackToWhite ? white : black, 1.0f}};
    gradient.SetColorKeys(keys, 2);
}

uint32_t Packed(ColorRGBA32 c)
{
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}
} // namespace

TEST(ParticleColorBySpeed, KernelsTintByTheGradientAtTheMappedSpeed)
{
    enum Setup
    {
        kDefault,
        kBlackToWhite,
        kWhiteToBlack,
        kFixedKeys, // red until 0.25, green until 0.75, blue to 1
        kTwoGradients, // black and white flat gradients mixed by the random value
        kOneColour,    // mode 0: grey 100
        kTwoColours,   // mode 2: black and white
        kRandomColour, // mode 4 over black to white
        kModeSeven,    // read as mode 0
    };
    struct Case
    {
        const char* what;
        Setup setup;
        Vector2f range;
        float speed;
        int colour;   // of the particle's render colour, every channel
        int expected; // red of the result; < 0: worked out in the test
    };
    const Case cases[] = {
        {"the default gradient leaves colours alone", kDefault, Vector2f(0, 1), 0.7f, 200, 200},
        {"black to white at 0.5: weight 127, byte 127", kBlackToWhite, Vector2f(0, 1), 0.5f, 255, 127},
        {"white to black at 0.5: the 16-bit wrap gives 128", kWhiteToBlack, Vector2f(0, 1), 0.5f, 255, 128},
        {"at rest: the colour at 0", kBlackToWhite, Vector2f(0, 1), 0.0f, 255, 0},
        {"above range.y: the colour at 1", kBlackToWhite, Vector2f(0, 1), 3.0f, 255, 255},
        {"range (0, 0): every speed at 0", kBlackToWhite, Vector2f(0, 0), 3.0f, 255, 0},
        {"range (5, 5): 5.1 maps to 0.5", kBlackToWhite, Vector2f(5, 5), 5.1f, 255, 127},
        // 5.2 maps to 1 itself (below), but its refined reciprocal square root lands a step short.
        {"range (5, 5): 5.3 maps to 1", kBlackToWhite, Vector2f(5, 5), 5.3f, 255, 255},
        {"range (5, 5): 5 maps to 0", kBlackToWhite, Vector2f(5, 5), 5.0f, 255, 0},
        {"a fixed table: the first key past t", kFixedKeys, Vector2f(0, 1), 0.5f, 255, 0},
        {"two gradients mixed by the random value", kTwoGradients, Vector2f(0, 1), 0.5f, 255, -1},
        {"mode 0: the one colour", kOneColour, Vector2f(0, 1), 0.5f, 255, 100},
        {"mode 2: between the colours by the random value", kTwoColours, Vector2f(0, 1), 0.5f, 255, -1},
        {"mode 4: the gradient at the random value", kRandomColour, Vector2f(0, 1), 0.5f, 255, -1},
        {"mode 7 reads as mode 0", kModeSeven, Vector2f(0, 1), 0.5f, 255, 100},
    };
    for (const Case& c : cases)
    {
        ColorBySpeedModule module(MemLabelIdentifier::Particles);
        module.enabled = true;
        module.range = c.range;
        MinMaxGradient& g = module.gradient;
        switch (c.setup)
        {
            case kDefault: break;
            case kBlackToWhite: SetRamp(g.GetOrCreateMaxGradient(), true); break;
            case kWhiteToBlack: SetRamp(g.GetOrCreateMaxGradient(), false); break;
            case kFixedKeys:
            {
                const GradientColorKey keys[] = {{ColorRGBAf(1, 0, 0, 1), 0.25f}, {ColorRGBAf(0, 1, 0, 1), 0.75f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
                g.GetOrCreateMaxGradient().SetColorKeys(keys, 3);
                g.GetOrCreateMaxGradient().m_Mode = kGradientModeFixed;
                break;
            }
            case kTwoGradients:
            {
                // The maximum gradient stays the white default.
                g.SetMode(kMinMaxGradientTwoGradients);
                const GradientColorKey black[] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
                g.GetOrCreateMinGradient().SetColorKeys(black, 2);
                break;
            }
            case kOneColour:
            case kModeSeven:
                g.SetMode(kMinMaxGradientColor);
                g.maxColor = Grey(100);
                g.maxColor.a = 1.0f;
                if (c.setup == kModeSeven)
                    g.minMaxState = 7;
                break;
            case kTwoColours:
                g.SetMode(kMinMaxGradientTwoColors);
                g.minColor = ColorRGBAf(0, 0, 0, 1);
                g.maxColor = ColorRGBAf(1, 1, 1, 1);
                break;
            case kRandomColour:
                g.SetMode(kMinMaxGradientRandomColor);
                SetRamp(g.GetOrCreateMaxGradient(), true);
                break;
        }
        // Five particles (a group of four and a tail of one), seeds 1 to 5; the buffer ends at the
        // count, three guard colours after it.
        ParticleSystemParticles particles(MemLabelIdentifier::Particles);
        Fill(particles, 5, 10.0f, c.speed);
        std::vector<ColorRGBA32> colours(8, ColorRGBA32(1, 2, 3, 4));
        const uint8_t v = uint8_t(c.colour);
        for (int i = 0; i < 5; ++i)
            colours[i] = ColorRGBA32(v, v, v, 255);
        module.Update(particles, colours.data(), 5);
        for (uint32_t i = 0; i < 5; ++i)
        {
            const float r = ParticleRandom01(i + 1, ColorBySpeedModule::kColorBySpeedStream);
            int expected = c.expected;
            if (c.setup == kTwoGradients)
                // min black, max white: 0 + ((255 - 0) x trunc(r x 255) + 128) >> 8, times 255.
                expected = (255 * int(r * 255.0f) + 128) >> 8;
            else if (c.setup == kTwoColours || c.setup == kRandomColour)
                // The general evaluation: between black and white by r (at t = 0.5 for the blend),
                // stored as floor(x x 255 + 0.5), times 255 rounded.
                expected = int(std::floor(r * 255.0f + 0.5f));
            if (c.setup == kTwoColours || c.setup == kRandomColour)
                EXPECT_NEAR(expected, colours[i].r, 1) << c.what << " particle " << i;
            else
                EXPECT_EQ(expected, colours[i].r) << c.what << " particle " << i;
            if (c.setup == kFixedKeys)
                EXPECT_EQ(Packed(ColorRGBA32(0, 255, 0, 255)), Packed(colours[i])) << c.what;
            EXPECT_EQ(255, colours[i].a) << c.what;
        }
        for (int i = 5; i < 8; ++i)
            EXPECT_EQ(Packed(ColorRGBA32(1, 2, 3, 4)), Packed(colours[i])) << c.what << ": past the count";
    }
    const ParticleSpeedRange degenerate(Vector2f(5, 5));
    EXPECT_EQ(5.0f, degenerate.scale);
    EXPECT_EQ(-25.0f, degenerate.offset);
    EXPECT_EQ(1.0f, degenerate.Map(5.2f));
    // The random value of seed 0.
    EXPECT_NEAR(0.12679614126682281, ParticleRandom01(0, ColorBySpeedModule::kColorBySpeedStream), 1e-7);
}

TEST(ParticleColorBySpeed, OneParticleMultipliesByTheGradientPlusOne)
{
    ColorBySpeedModule module(MemLabelIdentifier::Particles);
    SetRamp(module.gradient.GetOrCreateMaxGradient(), true);
    ParticleSystemParticle particle = {};
    // Speed 0.5 from the velocity and the animated velocity together: |(0.3, 0, 0.4)|.
    particle.velocity = Vector3f(0.3f, 0.0f, 0.0f);
    particle.animatedVelocity = Vector3f(0.0f, 0.0f, 0.4f);
    ColorRGBA32 colour(200, 200, 200, 255);
    const ColorRGBA32 g = module.EvaluateParticleColor(particle, colour);
    // The blend at 0.5: floor(0.5 x 255 + 0.5) = 128; (200 x 129) >> 8 = 100.
    EXPECT_EQ(128, g.r);
    EXPECT_EQ(100, colour.r);
    EXPECT_EQ(255, colour.a);
    module.gradient.minMaxState = 7;
    module.gradient.maxColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    ColorRGBA32 other(200, 200, 200, 255);
    EXPECT_EQ(0, module.EvaluateParticleColor(particle, other).r) << "mode 7 reads as mode 0";
    EXPECT_EQ(0, other.r);
}
