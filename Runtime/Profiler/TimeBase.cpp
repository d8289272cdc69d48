#include "Runtime/Profiler/TimeBase.h"

namespace
{
TimeBaseInfo s_TimeBase = {0, 0, 0.0};

struct TimeBaseInitializer
{
    TimeBaseInitializer()
    {
        uint32_t numerator = 0;
        uint32_t denominator = 0;
        GetPlatformTimeBase(numerator, denominator);
        s_TimeBase = MakeTimeBaseInfo(numerator, denominator);
    }
} s_TimeBaseInitializer;
}

TimeBaseInfo MakeTimeBaseInfo(uint32_t numerator, uint32_t denominator)
{
    // A clock that reports no ratio converts every tick count to 0 rather than to infinity.
    const double secondsPerTick = denominator != 0 ? double(numerator) / double(denominator) * 1e-9 : 0.0;
    return TimeBaseInfo{numerator, denominator, secondsPerTick};
}

const TimeBaseInfo& GetTimeBaseInfo()
{
    return s_TimeBase;
}
