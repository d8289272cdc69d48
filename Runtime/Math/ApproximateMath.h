// The polynomial approximations the animation code evaluates in place of library calls: the
// sine of a fraction of a turn, the half-angle sine and cosine, and base-2 logarithm and power.
// Results are bound to float precision and are the same on every machine.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

namespace math
{
// sin(2 pi t) for t in [-0.25, 0.25]. Evaluated in double and rounded once, so the float result
// is the polynomial's own value to half a unit in the last place.
inline float SinQuarterTurn(float t)
{
    const double x = t;
    const double x2 = x * x;
    return static_cast<float>(x * (6.283185 + x2 * (-41.34166 + x2 * (81.60182 + x2 * (-76.56862 + x2 * 39.657032)))));
}

// Sine and cosine of 2 pi turns for any turns: the cosine folds turns onto the nearest whole
// turn, the sine is the cosine a quarter turn later.
inline void SinCosTurns(float turns, float& s, float& c)
{
    const float shifted = turns - 0.25f;
    c = SinQuarterTurn(0.25f - std::fabs(turns - std::nearbyint(turns)));
    s = SinQuarterTurn(0.25f - std::fabs(shifted - std::nearbyint(shifted)));
}

// Sine and cosine of half an angle given in degrees.
inline void HalfAngleSinCosDegrees(float degrees, float& s, float& c)
{
    SinCosTurns(degrees * 0.017453292f * 0.5f * 0.15915494f, s, c);
}

// Sine and cosine of half an angle given in radians.
inline void HalfAngleSinCosRadians(float radians, float& s, float& c)
{
    SinCosTurns(radians * 0.5f * 0.15915494f, s, c);
}

// log2 of a positive float from its exponent field and a quadratic in the mantissa; 0 gives
// -127, the sign bit is ignored.
inline float FastLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu) - 127;
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const float t = mantissa - 1.0f;
    return static_cast<float>(exponent) + t * (1.4379071f + t * (-0.6322882f + t * 0.19438113f));
}

// 2^y: 2^floor(y), made by placing floor(y) + 127 in the exponent field (so -127 gives exactly
// 0), times a quadratic in the fraction. y is clamped to [-127, 128] (128 gives infinity);
// NaN stays NaN.
inline float FastExp2(float y)
{
    if (y != y)
        return y;
    y = std::fmin(std::fmax(y, -127.0f), 128.0f);
    const float n = std::floor(y);
    const float f = y - n;
    const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(n) + 127) << 23;
    float power;
    std::memcpy(&power, &bits, sizeof(power));
    return (1.0f + 0.6822701f * f + 0.31772992f * f * f) * power;
}
} // namespace math
