// Floating-point values from scripts and files turned into unsigned counts (clock samples, frame
// positions): every input, NaN and infinities included, maps to a defined count.
#pragma once
#include <cstdint>

// NaN and values at or below 0 give 0, values at or beyond 2^64 give UINT64_MAX, the rest
// truncate toward zero.
inline uint64_t DoubleToUInt64Saturating(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

// The same rule into 32 bits: at or beyond 2^32 gives UINT32_MAX.
inline uint32_t FloatToUInt32Saturating(float value)
{
    const uint64_t count = DoubleToUInt64Saturating(double(value));
    return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(count);
}
