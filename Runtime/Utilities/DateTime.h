// A point in time as 100-nanosecond ticks since 0001-01-01 00:00.
#pragma once
#include <cstdint>

struct DateTime
{
    static const int64_t kTicksPerSecond = 10000000;
    static const int64_t kUnixEpochTicks = 621355968000000000LL; // 1970-01-01 00:00

    int64_t ticks;

    DateTime() : ticks(0) {}

    // The current time of day (wall clock, UTC).
    static DateTime Now();
    static void FromUnixSeconds(int64_t seconds, DateTime& out);
};
