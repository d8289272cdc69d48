#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Math/Gradient.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

namespace
{
uint32_t PackedLaneOf(__m128i v, int lane)
{
    uint32_t words[4];
    std::memcpy(words, &v, sizeof(words));
    return words[lane];
}

uint32_t ChannelOf(uint32_t colour, int channel)
{
    return (colour >> (8 * channel)) & 0xFFu;
}

__m128i SplatColour(uint32_t v)
{
    return _mm_set1_epi32(int32_t(v));
}

uint32_t PackedGrey(uint32_t v, uint32_t alpha = 255)
{
    return v | (v << 8) | (v << 16) | (alpha << 24);
}

// Black up to 0.5, white after, fixed.
void MakeBlackThenWhite(Gradient& g)
{
    const GradientColorKey keys[] = {{ColorRGBAf(0, 0, 0, 1), 0.5f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 2);
    g.m_Mode = kGradientModeFixed;
}

void MakeBlackToWhite(Gradient& g)
{
    const GradientColorKey keys[] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 2);
    g.m_Mode = kGradientModeBlend;
}

// The byte mix of the lookups and the two-gradient state: a + floor((w (b - a) + 128) / 256).
uint32_t ReferenceMix(uint32_t a, uint32_t b, int w)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        const int ac = int(ChannelOf(a, c)), bc = int(ChannelOf(b, c));
        const int v = ac + int(std::floor((w * (bc - ac) + 128) / 256.0));
        out |= uint32_t(v) << (8 * c);
    }
    return out;
}

uint32_t ReferenceBlendLookup(const OptimizedGradient& g, float t)
{
    if (g.count < 2)
        return 0xFFFFFFFFu;
    int j = g.count - 1;
    for (int k = 1; k < g.count; ++k)
        if (g.times[k] > t)
        {
            j = k;
            break;
        }
    const float offset = std::fmin(std::fmax(t - g.times[j - 1], 0.0f), 1.0f);
    const int w = int(std::fmin(offset * g.inverseSegmentLengths[j] * 255.0f, 255.0f));
    return ReferenceMix(g.colors[j - 1], g.colors[j], w);
}

uint32_t ReferenceFixedLookup(const OptimizedGradient& g, float t)
{
    if (g.count == 0)
        return 0xFFFFFFFFu;
    for (int k = 0; k < g.count; ++k)
        if (g.times[k] > t)
            return g.colors[k];
    return g.colors[g.count - 1];
}

uint32_t ReferenceMultiply(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= ((2 * ChannelOf(a, c) * ChannelOf(b, c) + 255) / 510) << (8 * c);
    return out;
}

void FillParticles(ParticleSystemParticles& particles, const std::vector<float>& ages, const std::vector<uint32_t>& seeds)
{
    particles.SetParticleCount(ages.size());
    for (size_t i = 0; i < ages.size(); ++i)
    {
        ParticleSystemParticle particle = {};
        particle.startLifetime = particle.remainingLifetime = 1.0f;
        particle.randomSeed = seeds[i];
        particles.SetParticles(&particle, 1, i);
        particles.agePercent[i] = ages[i];
    }
}

TEST(ParticleColour, PackingClampsScalesAndRounds)
{
    const ColorRGBAf4 c = {_mm_set1_ps(0.5f), _mm_set1_ps(-0.2f), _mm_set1_ps(3.0f), _mm_set1_ps(std::nanf(""))};
    EXPECT_EQ(0x00FF0080u, PackedLaneOf(PackColorRGBAf4(c), 2));
}

TEST(ParticleColour, MultiplyRoundsToNearestForEveryBytePair)
{
    const uint32_t cases[][3] = {{255, 255, 255}, {128, 128, 64}, {1, 255, 1}, {0, 200, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c[2], PackedLaneOf(MultiplyColor32(SplatColour(c[0]), SplatColour(c[1])), 3) & 0xFFu) << c[0] << " x " << c[1];
    for (uint32_t a = 0; a < 256; ++a)
    {
        for (uint32_t b = 0; b < 256; b += 4)
        {
            const __m128i av = SplatColour(PackedGrey(a, a));
            const __m128i bv = _mm_setr_epi32(int32_t(PackedGrey(b, b)), int32_t(PackedGrey(b + 1, b + 1)), int32_t(PackedGrey(b + 2, b + 2)), int32_t(PackedGrey(b + 3, b + 3)));
            const __m128i product = MultiplyColor32(av, bv);
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_EQ(ReferenceMultiply(PackedGrey(a, a), PackedGrey(b + lane, b + lane)), PackedLaneOf(product, lane)) << a << " x " << b + lane;
        }
    }
}

TEST(ParticleColour, StatesEvaluateByTheirRule)
{
    MinMaxGradient two(MemLabelIdentifier::Particles);
    two.SetMode(kMinMaxGradientTwoGradients);
    const GradientColorKey black[] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
    two.GetOrCreateMinGradient().SetColorKeys(black, 2);
    const math::float4 t = _mm_set1_ps(0.3f);
    // A = 0, B = 255 on r, g, b: q = 1 gives 254, q = 0 gives A exactly.
    const __m128i mixed = two.EvaluateColor32<false, false>(t, _mm_setr_ps(1.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(PackedGrey(254), PackedLaneOf(mixed, 0));
    EXPECT_EQ(PackedGrey(0), PackedLaneOf(mixed, 1));
    EXPECT_EQ(PackedGrey(127), PackedLaneOf(mixed, 2)); // w = 127: (127 x 255 + 128) >> 8

    MinMaxGradient colours(MemLabelIdentifier::Particles);
    colours.SetMode(kMinMaxGradientTwoColors);
    colours.minColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
    colours.maxColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f);
    const __m128i between = colours.EvaluateColor32<false, false>(t, _mm_setr_ps(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(51u | (102u << 8) | (153u << 16) | (255u << 24), PackedLaneOf(between, 0));
    EXPECT_EQ(255u, PackedLaneOf(between, 1));

    // Random colour: a fixed gradient steps by the random value in every instance; the time is
    // not used.
    MinMaxGradient random(MemLabelIdentifier::Particles);
    random.SetMode(kMinMaxGradientRandomColor);
    MakeBlackThenWhite(random.GetOrCreateMaxGradient());
    const math::float4 q = _mm_setr_ps(0.3f, 0.6f, 0.5f, 0.0f);
    for (const __m128i v : {random.EvaluateColor32<false, false>(_mm_set1_ps(0.9f), q), random.EvaluateColor32<true, true>(_mm_set1_ps(0.9f), q)})
    {
        EXPECT_EQ(PackedGrey(0), PackedLaneOf(v, 0));
        EXPECT_EQ(PackedGrey(255), PackedLaneOf(v, 1));
        EXPECT_EQ(PackedGrey(0), PackedLaneOf(v, 2));
    }

    MinMaxGradient constant(MemLabelIdentifier::Particles);
    constant.SetMode(kMinMaxGradientColor);
    constant.maxColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(0xFF0080FFu, PackedLaneOf(constant.EvaluateColor32<false, false>(t, t), 3));
}

TEST(ParticleColour, InstanceChoiceFollowsTheStateAndModes)
{
    MinMaxGradient g(MemLabelIdentifier::Particles);
    g.SetMode(kMinMaxGradientTwoGradients);
    g.GetOrCreateMinGradient().m_Mode = kGradientModeFixed;
    EXPECT_TRUE(g.UsesFixedMinGradient());
    EXPECT_FALSE(g.UsesFixedMaxGradient());
    g.SetMode(kMinMaxGradientTwoColors);
    g.GetOrCreateMaxGradient().m_Mode = kGradientModeFixed;
    EXPECT_FALSE(g.UsesFixedMaxGradient()); // not a gradient state: blend
    EXPECT_FALSE(g.UsesFixedMinGradient());
    g.SetMode(kMinMaxGradientGradient);
    EXPECT_TRUE(g.UsesFixedMaxGradient());
    EXPECT_FALSE(g.UsesFixedMinGradient()); // only the two-gradient state reads min
}

TEST(ParticleColour, GradientEdgeCases)
{
    Gradient g;
    g.m_Keys[0] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    g.m_Keys[1] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    g.m_NumColorKeys = 1;
    g.m_NumAlphaKeys = 1;
    EXPECT_EQ(0xFFFFFFFFu, PackedLaneOf(g.Evaluate4Packed(_mm_set1_ps(0.5f)), 0));

    Gradient ramp;
    MakeBlackToWhite(ramp);
    EXPECT_EQ(PackedLaneOf(ramp.Evaluate4Packed(_mm_set1_ps(1.0f)), 0), PackedLaneOf(ramp.Evaluate4Packed(_mm_set1_ps(1.5f)), 0));

    // Two keys at one time: at it the earlier key, just after it interpolation from the later.
    Gradient step;
    step.m_NumColorKeys = 4;
    const float colours[] = {0.0f, 0.2f, 0.8f, 1.0f};
    const uint16_t times[] = {0, 32768, 32768, 65535};
    for (int i = 0; i < 4; ++i)
    {
        step.m_Keys[i] = ColorRGBAf(colours[i], colours[i], colours[i], 1.0f);
        step.m_ColorTimes[i] = times[i];
    }
    const ColorRGBAf4 at = step.Evaluate4(_mm_setr_ps(32768.0f / 65535.0f, 32769.0f / 65535.0f, 0.0f, 1.0f));
    float reds[4];
    _mm_storeu_ps(reds, at.r);
    EXPECT_FLOAT_EQ(0.2f, reds[0]);
    EXPECT_NEAR(0.8f + 0.2f / 32767.0f, reds[1], 1e-5f);
    EXPECT_TRUE(std::isfinite(reds[1]));
}

TEST(ParticleColour, AStoredStateAboveRandomColourReadsAsIt)
{
    // Only the reader maps it; a state set in memory evaluates with a missing gradient as white.
    MinMaxGradient g(MemLabelIdentifier::Particles);
    g.minMaxState = 9;
    EXPECT_EQ(0xFFFFFFFFu, PackedLaneOf(g.EvaluateColor32<false, false>(_mm_set1_ps(0.5f), _mm_set1_ps(0.5f)), 0));
}

TEST(ColourOverLifetime, BlendLookupBakesAndMixes)
{
    Gradient ramp;
    MakeBlackToWhite(ramp);
    OptimizedGradient baked;
    ramp.BuildOptimized(baked);
    ASSERT_EQ(3, baked.count);
    EXPECT_EQ(0.0f, baked.times[0]);
    EXPECT_EQ(1.0f, baked.times[1]);
    EXPECT_EQ(1.0f, baked.times[2]);
    EXPECT_EQ(1.0f, baked.times[3]);

    ColorModule module(MemLabelIdentifier::Particles);
    module.gradient.SetMode(kMinMaxGradientGradient);
    module.gradient.GetOrCreateMaxGradient() = ramp;
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    FillParticles(particles, {50.0f, 0.0f, 100.0f, 50.0f, 25.0f}, {1, 2, 3, 4, 5});
    ColorRGBA32 colours[5];
    for (ColorRGBA32& c : colours)
        c = ColorRGBA32(255, 255, 255, 255);
    module.Update(particles, colours, 5);
    EXPECT_EQ(127, colours[0].r); // w = 127
    EXPECT_EQ(255, colours[0].a);
    EXPECT_EQ(0, colours[1].g);
    EXPECT_EQ(255, colours[2].b);
    EXPECT_EQ(int(ChannelOf(ReferenceBlendLookup(baked, 0.25f), 0)), colours[4].r); // the last, lone particle
}

TEST(ColourOverLifetime, AGroupPastTheEndKeepsItsColours)
{
    ColorModule module(MemLabelIdentifier::Particles);
    module.gradient.SetMode(kMinMaxGradientGradient);
    const GradientColorKey keys[] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
    module.gradient.GetOrCreateMaxGradient().SetColorKeys(keys, 2);
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    // 100.00001 x 0.01 rounds to exactly 1.0 in floats, the last baked time itself.
    FillParticles(particles, {100.001f, 100.001f, 100.001f, 100.001f}, {1, 2, 3, 4});
    ColorRGBA32 colours[4];
    for (ColorRGBA32& c : colours)
        c = ColorRGBA32(10, 20, 30, 40);
    module.Update(particles, colours, 4);
    for (const ColorRGBA32& c : colours)
        EXPECT_EQ(20, c.g);
    // Black with alpha 1: black, alpha kept.
    particles.agePercent[0] = 50.0f;
    module.Update(particles, colours, 4);
    EXPECT_EQ(0, colours[0].r);
    EXPECT_EQ(40, colours[0].a);
}

TEST(ColourOverLifetime, FixedLookupTakesTheNextTimeOnATime)
{
    OptimizedGradient g = {};
    g.count = 3;
    const float times[] = {0.25f, 0.5f, 1.0f, 1.0f};
    const uint32_t colours[] = {PackedGrey(10), PackedGrey(20), PackedGrey(30), 0};
    for (int i = 0; i < 4; ++i)
    {
        g.times[i] = times[i];
        g.colors[i] = colours[i];
    }
    const __m128i v = LookupOptimizedGradientFixed(g, _mm_setr_ps(0.25f, 0.1f, 1.0f, 0.5f));
    EXPECT_EQ(PackedGrey(20), PackedLaneOf(v, 0));
    EXPECT_EQ(PackedGrey(10), PackedLaneOf(v, 1));
    EXPECT_EQ(PackedGrey(30), PackedLaneOf(v, 2));
    EXPECT_EQ(PackedGrey(30), PackedLaneOf(v, 3));
}

TEST(ColourOverLifetime, TwoGradientsMixByTheParticlesFixedRandomValue)
{
    // Max white, min black: the factor is w = q x 255 truncated, mixed from 0 towards 255.
    OptimizedGradient baked[2];
    Gradient white;
    white.BuildOptimized(baked[0]);
    Gradient black;
    const GradientColorKey keys[] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
    black.SetColorKeys(keys, 2);
    black.BuildOptimized(baked[1]);
    EXPECT_EQ(PackedGrey(254), PackedLaneOf(EvaluateOptimizedGradients<false, false>(baked, _mm_set1_ps(0.5f), _mm_set1_ps(1.0f)), 0));

    const std::vector<uint32_t> seeds = {692788716u, 601952211u, 495557956u, 337019225u};
    const float expectedQ[] = {0.2087f, 0.7634f, 0.2579f, 0.5389f};
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    FillParticles(particles, {10.0f, 40.0f, 70.0f, 90.0f}, seeds);
    ColorModule module(MemLabelIdentifier::Particles);
    module.gradient.SetMode(kMinMaxGradientTwoGradients);
    module.gradient.GetOrCreateMinGradient() = black;
    for (int frame = 0; frame < 2; ++frame)
    {
        ColorRGBA32 colours[4];
        for (ColorRGBA32& c : colours)
            c = ColorRGBA32(255, 255, 255, 255);
        module.Update(particles, colours, 4);
        for (int i = 0; i < 4; ++i)
        {
            const float q = ParticleRandom01(seeds[i], 1494990940u);
            EXPECT_NEAR(expectedQ[i], q, 1e-4f);
            EXPECT_EQ(int(ChannelOf(ReferenceMix(PackedGrey(0), PackedGrey(255), int(q * 255.0f)), 0)), colours[i].r) << i;
        }
        for (float& age : particles.agePercent)
            age = 100.0f - age; // another age, the same mix
    }
}

TEST(ColourOverLifetime, KernelsAgreeWithTheByteReference)
{
    const GradientColorKey keys[] = {{ColorRGBAf(1, 0, 0.2f, 1), 0.0f}, {ColorRGBAf(0, 1, 0.5f, 1), 0.3f}, {ColorRGBAf(0.3f, 0.3f, 1, 1), 0.8f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.1f}, {0.2f, 0.6f}, {0.7f, 0.95f}};
    uint32_t state = 2463534242u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int instance = 0; instance < 4; ++instance)
    {
        const bool minFixed = (instance & 1) != 0, maxFixed = (instance & 2) != 0;
        ColorModule module(MemLabelIdentifier::Particles);
        module.gradient.SetMode(kMinMaxGradientTwoGradients);
        Gradient& max = module.gradient.GetOrCreateMaxGradient();
        max.SetColorKeys(keys, 3);
        max.m_Mode = maxFixed ? kGradientModeFixed : kGradientModeBlend;
        Gradient& min = module.gradient.GetOrCreateMinGradient();
        min.SetAlphaKeys(alphas, 3);
        min.m_Mode = minFixed ? kGradientModeFixed : kGradientModeBlend;
        OptimizedGradient baked[2];
        module.gradient.BuildOptimizedGradients(baked[0], baked[1]);

        std::vector<float> ages(1000);
        std::vector<uint32_t> seeds(1000);
        for (size_t i = 0; i < ages.size(); ++i)
        {
            ages[i] = float(next() % 100001u) / 1000.0f;
            seeds[i] = next();
        }
        ParticleSystemParticles particles(MemLabelIdentifier::Particles);
        FillParticles(particles, ages, seeds);
        std::vector<ColorRGBA32> colours(ages.size(), ColorRGBA32(200, 150, 100, 255));
        module.Update(particles, colours.data(), colours.size());
        for (size_t i = 0; i < ages.size(); ++i)
        {
            const float t = ages[i] * 0.01f;
            const uint32_t a = maxFixed ? ReferenceFixedLookup(baked[0], t) : ReferenceBlendLookup(baked[0], t);
            const uint32_t b = minFixed ? ReferenceFixedLookup(baked[1], t) : ReferenceBlendLookup(baked[1], t);
            const uint32_t f = ReferenceMix(b, a, int(ParticleRandom01(seeds[i], 1494990940u) * 255.0f));
            uint32_t got;
            std::memcpy(&got, &colours[i], 4);
            ASSERT_EQ(ReferenceMultiply(0xFF6496C8u, f), got) << "instance " << instance << " particle " << i;
        }
    }
}
} // namespace
