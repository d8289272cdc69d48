// The engine's xorshift128 random state and the process-wide generator.
#pragma once
#include <cstdint>

class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    // x = seed, then each following word is the previous one times 1812433253 plus 1.
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1;
        z = y * 1812433253u + 1;
        w = z * 1812433253u + 1;
    }

    // One xorshift128 step; the new w is the output.
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // An integer in [min, max); with the bounds reversed, in (max, min]; min when they are equal.
    int32_t RangeInt(int32_t min, int32_t max)
    {
        if (min == max)
            return min;
        if (min < max)
            return int32_t(uint32_t(min) + Get() % (uint32_t(max) - uint32_t(min)));
        return int32_t(uint32_t(min) - Get() % (uint32_t(min) - uint32_t(max)));
    }

    // The 23 low bits of the next output as a float in [0, 1], both ends included.
    float GetFloat()
    {
        return float(Get() & 0x7FFFFFu) * (1.0f / 8388607.0f);
    }

    uint32_t x, y, z, w;
};

// f * min + (1 - f) * max for the next f of GetFloat: f = 1 gives min, f = 0 gives max; the bounds
// may come in either order.
inline float RandomRangeFloat(Rand& state, float min, float max)
{
    const float f = state.GetFloat();
    return f * min + (1.0f - f) * max;
}

static_assert(sizeof(Rand) == 16, "Rand is four 32-bit words");

// Seeds four generators held word by word (x of lanes 0-3, then y, z and w): lane k as a Rand
// seeded with seed + 367 * k.
void RandomSeedLanes(uint32_t lanes[16], uint32_t seed);

// The process-wide generator: created at start-up (static initialise list, order 0) and
// destroyed at shutdown; null outside that span.
Rand* GetGlobalRandom();

// Fills the state with fresh entropy: the system's random device, or a hash of the time, the
// process and the device when no device can be read.
void InitializeGlobalRandomSeed(Rand* state);
// The fallback seeding alone: a hash of the current time, the machine time, the engine
// version, a process-wide counter, the process ID and the device identifier.
void InitializeGlobalRandomSeedFromProcessState(Rand* state);
