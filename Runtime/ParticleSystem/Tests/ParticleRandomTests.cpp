#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/ParticleSystem/ParticleRandom.h"

namespace
{
// The xorshift128 generator written out in 64-bit integers, masked to 32 bits at every step.
struct ReferenceGenerator
{
    explicit ReferenceGenerator(uint64_t seed)
    {
        const uint64_t mask = 0xFFFFFFFFull;
        x = seed & mask;
        y = (x * 1812433253ull + 1) & mask;
        z = (y * 1812433253ull + 1) & mask;
        w = (z * 1812433253ull + 1) & mask;
    }
    uint64_t Next()
    {
        const uint64_t mask = 0xFFFFFFFFull;
        const uint64_t t = (x ^ (x << 11)) & mask;
        x = y;
        y = z;
        z = w;
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & mask;
        return w;
    }
    uint64_t x, y, z, w;
};

float Lane(math::float4 values, int lane)
{
    float out[4];
    math::Store(out, values);
    return out[lane];
}
}

// Expected floats: the 23 low bits times the float 0x34000001 (1 / 8388607), rounded to float,
// computed in Python.
TEST(ParticleRandom, FirstValuesOfSeededGenerators)
{
    Rand zero(0);
    ReferenceGenerator reference(0);
    const uint32_t first = zero.Get();
    EXPECT_EQ(1900725526u, first);
    EXPECT_EQ(reference.Next(), first);
    EXPECT_EQ(0.5841396450996399f, ParticleRandomFloat(first));
    EXPECT_EQ(0.5840824246406555f, ParticleRandomFloat(zero.Get()));
    EXPECT_EQ(0.5868507027626038f, ParticleRandomFloat(Rand(12345).Get()));
    EXPECT_EQ(1.0f, ParticleRandomFloat(0x7FFFFFu)) << "23 set bits give exactly 1";
    EXPECT_EQ(ParticleRandomFloat(first), Rand(0).GetFloat()) << "the one multiplier of the engine's generator";
}

TEST(ParticleRandom, StreamOffsetValueIsTheFirstFloatOfTheOffsetSeed)
{
    const struct
    {
        uint32_t seed, offset;
        float expected;
    } cases[] = {
        {0, 1494990940u, 0.4632992148399353f},
        {12345, 1494990940u, 0.4985591769218445f},
        {0xFFFFFFFFu, 2u, 0.0f}, // the sum wraps to 1
    };
    for (const auto& c : cases)
    {
        ReferenceGenerator reference(uint64_t(c.seed) + c.offset);
        const uint32_t bits = uint32_t(reference.Next());
        EXPECT_EQ(bits, ParticleRandomBits(c.seed, c.offset)) << c.seed;
        EXPECT_EQ(ParticleRandomFloat(bits), ParticleRandom01(c.seed, c.offset)) << c.seed;
        if (c.expected != 0.0f)
            EXPECT_EQ(c.expected, ParticleRandom01(c.seed, c.offset)) << c.seed;
    }
    const uint32_t seeds[4] = {0, 12345, 692788716, 0xFFFFFFF0u};
    const math::float4 four = ParticleRandom01x4(seeds, 1494990940u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ParticleRandom01(seeds[i], 1494990940u), Lane(four, i)) << seeds[i];
}

TEST(ParticleRandom, LanesStartSeededWithZeroAndStepAsFourGenerators)
{
    RandomLanes lanes;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(0u, lanes.words[RandomLanes::kX + i]);
        EXPECT_EQ(1u, lanes.words[RandomLanes::kY + i]);
        EXPECT_EQ(1812433254u, lanes.words[RandomLanes::kZ + i]);
        EXPECT_EQ(1900727103u, lanes.words[RandomLanes::kW + i]);
    }

    lanes.SetSeedPerLane(1000);
    ReferenceGenerator references[4] = {ReferenceGenerator(1000), ReferenceGenerator(1367), ReferenceGenerator(1734), ReferenceGenerator(2101)};
    for (int step = 0; step < 5; ++step)
    {
        const math::float4 values = lanes.NextFloat4();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ParticleRandomFloat(uint32_t(references[i].Next())), Lane(values, i)) << "lane " << i << " step " << step;
    }
}
