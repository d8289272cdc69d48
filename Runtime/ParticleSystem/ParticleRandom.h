// The particle system's random numbers, all from the engine's xorshift128 step (Rand):
// - ParticleRandom01: a particle's random value for one use, the first float of a generator
//   seeded with (particle seed + the use's stream offset), computed directly from the seed, so
//   that each property of a particle draws its own value, stable over the particle's life;
// - RandomLanes: four generators side by side, stepped together, for kernels that draw one value
//   per particle of a group of four.
// Floats are the 23 low bits of an output times Rand::GetFloat's multiplier (so 23 set bits give
// exactly 1.0), one multiplier for every particle random value.
//
// Pure functions and plain state: any thread, no locks.
#pragma once
#include <emmintrin.h>
#include <cstdint>
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Utilities/Random.h"

// The float of an output's 23 low bits.
inline float ParticleRandomFloat(uint32_t bits)
{
    return float(bits & 0x7FFFFFu) * (1.0f / 8388607.0f);
}

// The first output of a Rand seeded with seed + streamOffset: with h the sum, Rand's seeding gives
// w = h * 1812433253^3 + (1812433253^2 + 1812433253 + 1) and the first step mixes h into it.
inline uint32_t ParticleRandomBits(uint32_t seed, uint32_t streamOffset)
{
    const uint32_t h = seed + streamOffset;
    const uint32_t w = h * 1790253981u + 1900727103u;
    const uint32_t t = h ^ (h << 11);
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}

inline float ParticleRandom01(uint32_t seed, uint32_t streamOffset)
{
    return ParticleRandomFloat(ParticleRandomBits(seed, streamOffset));
}

// ParticleRandom01 of four particle seeds.
inline math::float4 ParticleRandom01x4(const uint32_t seeds[4], uint32_t streamOffset)
{
    const __m128i h = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(streamOffset)));
    // h * 1790253981 per lane: SSE2 multiplies the even lanes only.
    const __m128i factor = _mm_set1_epi32(1790253981);
    const __m128i even = _mm_mul_epu32(h, factor);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(h, 32), factor);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    const __m128i w = _mm_add_epi32(product, _mm_set1_epi32(1900727103));
    const __m128i t = _mm_xor_si128(h, _mm_slli_epi32(h, 11));
    const __m128i bits = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    const __m128i low = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF));
    return _mm_mul_ps(_mm_cvtepi32_ps(low), math::Splat(1.0f / 8388607.0f));
}

// Four xorshift128 generators, word by word: the four x words, then y, z and w. Each lane steps
// as Rand does. Constructed as four generators seeded with 0.
struct alignas(16) RandomLanes
{
    RandomLanes() { SetSeed(0); }

    // Every lane as a Rand seeded with seed.
    void SetSeed(uint32_t seed)
    {
        const uint32_t seeds[4] = {seed, seed, seed, seed};
        SetSeeds(seeds, 0);
    }
    // Lane i as a Rand seeded with seeds[i] + offset.
    void SetSeeds(const uint32_t seeds[4], uint32_t offset)
    {
        for (int i = 0; i < 4; ++i)
        {
            const Rand lane(seeds[i] + offset);
            words[kX + i] = lane.x;
            words[kY + i] = lane.y;
            words[kZ + i] = lane.z;
            words[kW + i] = lane.w;
        }
    }
    // Lane i as a Rand seeded with seed + 367 i (RandomSeedLanes).
    void SetSeedPerLane(uint32_t seed) { RandomSeedLanes(words, seed); }

    // One step of every lane; the new w words.
    __m128i Next()
    {
        const __m128i x0 = Load(kX), y0 = Load(kY), z0 = Load(kZ), w0 = Load(kW);
        const __m128i t = _mm_xor_si128(x0, _mm_slli_epi32(x0, 11));
        const __m128i w1 = _mm_xor_si128(_mm_xor_si128(w0, _mm_srli_epi32(w0, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
        Store(kX, y0);
        Store(kY, z0);
        Store(kZ, w0);
        Store(kW, w1);
        return w1;
    }

    // One step of every lane, as four floats.
    math::float4 NextFloat4()
    {
        const __m128i low = _mm_and_si128(Next(), _mm_set1_epi32(0x7FFFFF));
        return _mm_mul_ps(_mm_cvtepi32_ps(low), math::Splat(1.0f / 8388607.0f));
    }

    // Where each word group starts in words.
    static constexpr int kX = 0, kY = 4, kZ = 8, kW = 12;
    uint32_t words[16];

private:
    __m128i Load(int at) const { return _mm_load_si128(reinterpret_cast<const __m128i*>(words + at)); }
    void Store(int at, __m128i value) { _mm_store_si128(reinterpret_cast<__m128i*>(words + at), value); }
};
static_assert(sizeof(RandomLanes) == 64, "four lanes of four words");
