// Library-free approximations the humanoid solvers and clip readers share: sine and cosine from
// a quarter-wave polynomial in turns, the arc cosine through the arc tangent polynomial, and
// base-2 logarithm and power from short polynomials on the mantissa. Results stay identical on
// every platform and build because no libm call is involved.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/Animation/Sorvel/MathRecords.h"

namespace sorvel
{
// sin(2 pi t) for t in [-0.25, 0.25].
inline float SineOfTurns(float t)
{
    const float t2 = t * t;
    return t * (6.283185f + t2 * (-41.34166f + t2 * (81.60182f + t2 * (-76.56862f + t2 * 39.657032f))));
}

// The nearest integer by adding and subtracting 2^23 with the sign of v (exact below 2^23).
inline float NearestInteger(float v)
{
    const float big = v < 0.0f ? -8388608.0f : 8388608.0f;
    return (v + big) - big;
}

// Sine and cosine of an angle in radians; within 2e-6 of libm over [-pi, pi].
inline void FastSinCos(float angle, float& s, float& c)
{
    const float x = angle * 0.15915494f;
    const float y = x - 0.25f;
    c = SineOfTurns(0.25f - std::fabs(x - NearestInteger(x)));
    s = SineOfTurns(0.25f - std::fabs(y - NearestInteger(y)));
}

// Lane by lane (x, y, z, w).
inline void FastSinCos(const float4& angle, float4& s, float4& c)
{
    FastSinCos(angle.x, s.x, c.x);
    FastSinCos(angle.y, s.y, c.y);
    FastSinCos(angle.z, s.z, c.z);
    FastSinCos(angle.w, s.w, c.w);
}

// acos(c) as the angle whose tangent is sqrt(1 - c^2) / c: pi/2 at 0, pi at -1.
inline float FastAcos(float c)
{
    const float t = std::sqrt(std::fmax(1.0f - c * c, 0.0f)) / std::fabs(c);
    const float a = _mm_cvtss_f32(math::Atan(_mm_set_ss(t)));
    return c < 0.0f ? 3.1415927f - a : a;
}

// log2(v) from v's unbiased exponent e and mantissa f - 1 (f in [0, 1)).
inline float FastLog2(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const float e = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mantissaBits, 4);
    const float f = m - 1.0f;
    return e + 1.4379071f * f + f * f * (0.19438113f * f - 0.6322882f);
}

// 2^y for y >= -127: 2^floor(y) placed in the exponent field (exactly 0 at -127) times a
// quadratic in the fraction.
inline float FastExp2(float y)
{
    const float k = std::floor(y);
    const float g = y - k;
    const uint32_t bits = uint32_t(int32_t(k) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, 4);
    return scale * (1.0f + 0.6822701f * g + 0.31772992f * g * g);
}

// (1 - w)^4 through the fast logarithm and power: exactly 1 at w = 0 and exactly 0 at w = 1.
inline float FastFourthPowerOfComplement(float w)
{
    return FastExp2(std::fmax(4.0f * FastLog2(1.0f - w), -127.0f));
}

// The length of the x, y, z lanes.
inline float Length3(math::float4 v)
{
    return std::sqrt(math::Lane<0>(math::Dot3(v, v)));
}

// A quaternion's scalar part as a divisor: 1e-6 when smaller in magnitude, so the divisor of a
// near half-turn stays positive.
inline float ScalarPartDivisor(float w)
{
    return std::fabs(w) < 1e-6f ? 1e-6f : w;
}

// Two sign rows per rotation order: with half-angle sines s and cosines c of (x, y, z) the
// quaternion is row0 * (sx cy cz, sx cy sz, cx cy sz, cx cy cz) + row1 * (cx sy sz, cx sy cz,
// sx sy cz, sx sy sz); order 0 gives Rz(z) * Ry(y) * Rx(x) (its y lane sums to cx sy cz + sx cy sz
// either way round, as both of its y signs are +1).
extern const float4 EulerSignTable[12];

// The quaternion of Euler angles in radians for a rotation order 0-5 (others read as 0).
float4 EulerToQuaternion(float x, float y, float z, int32_t order);
} // namespace sorvel
