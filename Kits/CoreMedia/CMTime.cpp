#include "Kits/CoreMedia/CMTime.h"
#include <cmath>
#include <limits>
#include <numeric>

const CMTime kCMTimeZero = {0, 1, kCMTimeFlags_Valid, 0};
const CMTime kCMTimeInvalid = {0, 0, 0, 0};
const CMTime kCMTimePositiveInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
const CMTime kCMTimeNegativeInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};
const CMTime kCMTimeIndefinite = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
const CMTimeRange kCMTimeRangeZero = {kCMTimeZero, kCMTimeZero};
const CMTimeRange kCMTimeRangeInvalid = {kCMTimeInvalid, kCMTimeInvalid};

namespace
{
typedef __int128 CMTimeWide;

CMTime CMTimeInfinity(bool positive)
{
    return positive ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
}

// The value at the timescale, or an infinity when it does not fit 64 bits.
CMTime CMTimeFromWide(CMTimeWide value, CMTimeScale timescale, CMTimeFlags flags, CMTimeEpoch epoch)
{
    if (value > CMTimeWide(std::numeric_limits<int64_t>::max()) || value < CMTimeWide(std::numeric_limits<int64_t>::min()))
        return CMTimeInfinity(value > 0);
    return CMTime{CMTimeValue(value), timescale, flags, epoch};
}

// Seconds (finite) at the timescale, halving the timescale while the value does not fit.
CMTime CMTimeFromSeconds(Float64 seconds, int32_t timescale, CMTimeFlags flags, CMTimeEpoch epoch)
{
    for (;;)
    {
        const Float64 ticks = seconds * Float64(timescale);
        if (std::fabs(ticks) < 9.2e18)
        {
            const Float64 rounded = std::nearbyint(ticks);
            return CMTime{CMTimeValue(rounded), timescale, flags | (rounded != ticks ? kCMTimeFlags_HasBeenRounded : 0u), epoch};
        }
        if (timescale <= 1)
            return CMTimeInfinity(seconds > 0);
        timescale /= 2;
        flags |= kCMTimeFlags_HasBeenRounded;
    }
}

// The rank of a time in the comparison order (numeric times share one rank).
int CMTimeRank(const CMTime& t)
{
    if (CMTIME_IS_INVALID(t))
        return 4;
    if (CMTIME_IS_POSITIVE_INFINITY(t))
        return 3;
    if (CMTIME_IS_INDEFINITE(t))
        return 2;
    if (CMTIME_IS_NEGATIVE_INFINITY(t))
        return 0;
    return 1;
}
}

CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale)
{
    if (timescale <= 0)
        return kCMTimeInvalid;
    return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(Float64 seconds, int32_t preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0)
        return kCMTimeInvalid;
    if (std::isinf(seconds))
        return CMTimeInfinity(seconds > 0);
    return CMTimeFromSeconds(seconds, preferredTimescale, kCMTimeFlags_Valid, 0);
}

Float64 CMTimeGetSeconds(CMTime time)
{
    if (CMTIME_IS_NUMERIC(time))
        return time.timescale > 0 ? Float64(time.value) / Float64(time.timescale) : std::numeric_limits<Float64>::quiet_NaN();
    if (CMTIME_IS_POSITIVE_INFINITY(time))
        return std::numeric_limits<Float64>::infinity();
    if (CMTIME_IS_NEGATIVE_INFINITY(time))
        return -std::numeric_limits<Float64>::infinity();
    return std::numeric_limits<Float64>::quiet_NaN();
}

CMTime CMTimeMultiply(CMTime time, int32_t multiplier)
{
    if (CMTIME_IS_INVALID(time) || CMTIME_IS_INDEFINITE(time))
        return time;
    if (!CMTIME_IS_NUMERIC(time))
        return multiplier == 0 ? kCMTimeInvalid : CMTimeInfinity(CMTIME_IS_POSITIVE_INFINITY(time) == (multiplier > 0));
    return CMTimeFromWide(CMTimeWide(time.value) * multiplier, time.timescale, time.flags, time.epoch);
}

CMTime CMTimeMultiplyByFloat64(CMTime time, Float64 multiplier)
{
    if (std::isnan(multiplier) || CMTIME_IS_INVALID(time))
        return kCMTimeInvalid;
    if (CMTIME_IS_INDEFINITE(time))
        return time;
    if (!CMTIME_IS_NUMERIC(time))
        return multiplier == 0.0 ? kCMTimeInvalid : CMTimeInfinity(CMTIME_IS_POSITIVE_INFINITY(time) == (multiplier > 0.0));
    if (std::isinf(multiplier))
        return time.value == 0 ? kCMTimeInvalid : CMTimeInfinity((time.value > 0) == (multiplier > 0.0));
    const Float64 seconds = Float64(time.value) / Float64(time.timescale) * multiplier;
    if (std::isinf(seconds))
        return CMTimeInfinity(seconds > 0);
    return CMTimeFromSeconds(seconds, time.timescale, time.flags, time.epoch);
}

CMTime CMTimeAdd(CMTime a, CMTime b)
{
    if (CMTIME_IS_INVALID(a) || CMTIME_IS_INVALID(b))
        return kCMTimeInvalid;
    const bool aInfinite = CMTIME_IS_POSITIVE_INFINITY(a) || CMTIME_IS_NEGATIVE_INFINITY(a);
    const bool bInfinite = CMTIME_IS_POSITIVE_INFINITY(b) || CMTIME_IS_NEGATIVE_INFINITY(b);
    if (aInfinite && bInfinite)
        return CMTIME_IS_POSITIVE_INFINITY(a) == CMTIME_IS_POSITIVE_INFINITY(b) ? a : kCMTimeInvalid;
    if (aInfinite || bInfinite)
        return aInfinite ? a : b;
    if (CMTIME_IS_INDEFINITE(a) || CMTIME_IS_INDEFINITE(b))
        return kCMTimeIndefinite;
    if (a.epoch != b.epoch)
        return kCMTimeInvalid;
    const CMTimeFlags flags = kCMTimeFlags_Valid | ((a.flags | b.flags) & kCMTimeFlags_HasBeenRounded);
    if (a.timescale == b.timescale)
        return CMTimeFromWide(CMTimeWide(a.value) + b.value, a.timescale, flags, a.epoch);
    // The common timescale when it fits, else the larger one with rounding.
    const int64_t common = std::lcm(int64_t(a.timescale), int64_t(b.timescale));
    if (common <= std::numeric_limits<int32_t>::max())
        return CMTimeFromWide(CMTimeWide(a.value) * (common / a.timescale) + CMTimeWide(b.value) * (common / b.timescale), CMTimeScale(common), flags, a.epoch);
    const CMTimeScale scale = a.timescale > b.timescale ? a.timescale : b.timescale;
    return CMTimeFromSeconds(CMTimeGetSeconds(a) + CMTimeGetSeconds(b), scale, flags | kCMTimeFlags_HasBeenRounded, a.epoch);
}

CMTime CMTimeSubtract(CMTime a, CMTime b)
{
    if (CMTIME_IS_NUMERIC(b))
    {
        if (b.value == std::numeric_limits<int64_t>::min())
            return CMTimeAdd(CMTimeAdd(a, CMTime{std::numeric_limits<int64_t>::max(), b.timescale, b.flags, b.epoch}), CMTime{1, b.timescale, b.flags, b.epoch});
        b.value = -b.value;
    }
    else if (CMTIME_IS_POSITIVE_INFINITY(b))
        b = kCMTimeNegativeInfinity;
    else if (CMTIME_IS_NEGATIVE_INFINITY(b))
        b = kCMTimePositiveInfinity;
    return CMTimeAdd(a, b);
}

int32_t CMTimeCompare(CMTime a, CMTime b)
{
    const int rankA = CMTimeRank(a), rankB = CMTimeRank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA != 1)
        return 0;
    if (a.epoch != b.epoch)
        return a.epoch < b.epoch ? -1 : 1;
    const CMTimeWide left = CMTimeWide(a.value) * b.timescale, right = CMTimeWide(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}
