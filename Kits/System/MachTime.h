// Stand-in for the system's monotonic machine time.
#pragma once
#include <cstdint>

// Monotonic ticks since an arbitrary start; here one tick is one nanosecond.
uint64_t mach_absolute_time();

struct mach_timebase_info_data_t
{
    uint32_t numer;
    uint32_t denom;
};

// The ratio of ticks to nanoseconds (ticks x numer / denom); 1/1 here. Returns 0 (success).
int mach_timebase_info(mach_timebase_info_data_t* info);
