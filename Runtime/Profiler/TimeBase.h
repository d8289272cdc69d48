// The system's high-resolution clock: its ticks converted into nanoseconds and seconds. The
// clock's ratio is read once, by a static initialiser, from the platform layer.
#pragma once
#include <cstdint>

struct TimeBaseInfo
{
    uint32_t numerator;
    uint32_t denominator;
    double secondsPerTick; // numerator / denominator * 1e-9
};

// Implemented by the platform layer: the clock's ratio, ticks x numerator / denominator being
// nanoseconds. Leaves both 0 when the system cannot tell.
void GetPlatformTimeBase(uint32_t& numerator, uint32_t& denominator);

TimeBaseInfo MakeTimeBaseInfo(uint32_t numerator, uint32_t denominator);
// The ratio read at static initialisation (all 0 when read before it).
const TimeBaseInfo& GetTimeBaseInfo();

// ticks x numerator / denominator in unsigned 64-bit arithmetic; 0 when the denominator is 0.
inline uint64_t TicksToNanoseconds(uint64_t ticks, const TimeBaseInfo& base)
{
    return base.denominator != 0 ? ticks * base.numerator / base.denominator : 0;
}

inline double TicksToSeconds(uint64_t ticks, const TimeBaseInfo& base)
{
    return double(ticks) * base.secondsPerTick;
}

inline uint64_t TicksToNanoseconds(uint64_t ticks) { return TicksToNanoseconds(ticks, GetTimeBaseInfo()); }
inline double TicksToSeconds(uint64_t ticks) { return TicksToSeconds(ticks, GetTimeBaseInfo()); }
