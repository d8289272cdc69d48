// Stand-in for the system's monotonic machine time.
#pragma once
#include <cstdint>

// Monotonic ticks since an arbitrary start; here one tick is one nanosecond.
uint64_t mach_absolute_time();
