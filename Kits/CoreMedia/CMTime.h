// Media times: a rational number of seconds (value / timescale) with flags for validity, the two
// infinities and the indefinite time, and ranges of them. Arithmetic never overflows silently:
// a product or sum beyond 64 bits becomes an infinity, a time in seconds too large for the
// timescale is kept with a smaller one (flagged as rounded).
#pragma once
#include <cstdint>

typedef double Float64;
typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;
typedef int64_t CMTimeEpoch;

enum : uint32_t
{
    kCMTimeFlags_Valid = 1u << 0,
    kCMTimeFlags_HasBeenRounded = 1u << 1,
    kCMTimeFlags_PositiveInfinity = 1u << 2,
    kCMTimeFlags_NegativeInfinity = 1u << 3,
    kCMTimeFlags_Indefinite = 1u << 4,
    kCMTimeFlags_ImpliedValueFlagsMask = kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite,
};
typedef uint32_t CMTimeFlags;

struct CMTime
{
    CMTimeValue value;
    CMTimeScale timescale;
    CMTimeFlags flags;
    CMTimeEpoch epoch;
};

extern const CMTime kCMTimeZero;
extern const CMTime kCMTimeInvalid;
extern const CMTime kCMTimePositiveInfinity;
extern const CMTime kCMTimeNegativeInfinity;
extern const CMTime kCMTimeIndefinite;

inline bool CMTIME_IS_VALID(const CMTime& t) { return (t.flags & kCMTimeFlags_Valid) != 0; }
inline bool CMTIME_IS_INVALID(const CMTime& t) { return !CMTIME_IS_VALID(t); }
inline bool CMTIME_IS_POSITIVE_INFINITY(const CMTime& t) { return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_PositiveInfinity) != 0; }
inline bool CMTIME_IS_NEGATIVE_INFINITY(const CMTime& t) { return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_NegativeInfinity) != 0; }
inline bool CMTIME_IS_INDEFINITE(const CMTime& t) { return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_Indefinite) != 0; }
// Valid and none of the infinities or the indefinite time.
inline bool CMTIME_IS_NUMERIC(const CMTime& t) { return (t.flags & (kCMTimeFlags_Valid | kCMTimeFlags_ImpliedValueFlagsMask)) == kCMTimeFlags_Valid; }

// A timescale of 0 or less gives the invalid time.
CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale);
// The seconds rounded to the nearest tick; NaN gives the invalid time, infinities the infinities.
CMTime CMTimeMakeWithSeconds(Float64 seconds, int32_t preferredTimescale);
// NaN for the invalid and indefinite times, +/-inf for the infinities.
Float64 CMTimeGetSeconds(CMTime time);
CMTime CMTimeMultiply(CMTime time, int32_t multiplier);
CMTime CMTimeMultiplyByFloat64(CMTime time, Float64 multiplier);
CMTime CMTimeAdd(CMTime a, CMTime b);
CMTime CMTimeSubtract(CMTime a, CMTime b);
// -1, 0 or 1. Order: negative infinity < numeric times (epoch first) < indefinite < positive
// infinity < invalid (invalid times are equal to each other).
int32_t CMTimeCompare(CMTime a, CMTime b);

struct CMTimeRange
{
    CMTime start;
    CMTime duration;
};

extern const CMTimeRange kCMTimeRangeZero;
extern const CMTimeRange kCMTimeRangeInvalid;

inline CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) { return CMTimeRange{start, duration}; }
// Start and duration valid, the duration of epoch 0 and not negative.
inline bool CMTIMERANGE_IS_VALID(const CMTimeRange& r)
{
    return CMTIME_IS_VALID(r.start) && CMTIME_IS_VALID(r.duration) && r.duration.epoch == 0 && r.duration.value >= 0;
}
inline bool CMTIMERANGE_IS_EMPTY(const CMTimeRange& r) { return CMTIMERANGE_IS_VALID(r) && CMTimeCompare(r.duration, kCMTimeZero) == 0; }
inline CMTime CMTimeRangeGetEnd(const CMTimeRange& r) { return CMTimeAdd(r.start, r.duration); }
