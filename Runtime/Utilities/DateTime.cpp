#include "Runtime/Utilities/DateTime.h"
#include <cstdint>
#include <sys/time.h>

DateTime DateTime::Now()
{
    timeval now;
    gettimeofday(&now, nullptr);
    DateTime result;
    result.ticks = int64_t(now.tv_usec) * 10 + int64_t(now.tv_sec) * kTicksPerSecond + kUnixEpochTicks;
    return result;
}

void DateTime::FromUnixSeconds(int64_t seconds, DateTime& out)
{
    // Saturates instead of wrapping for times tens of thousands of years away.
    int64_t ticks;
    if (__builtin_mul_overflow(seconds, kTicksPerSecond, &ticks) || __builtin_add_overflow(ticks, kUnixEpochTicks, &ticks))
        ticks = seconds < 0 ? INT64_MIN : INT64_MAX;
    out.ticks = ticks;
}
