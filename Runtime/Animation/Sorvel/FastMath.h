// Library-free approximations the humanoid solvers and clip readers share, on top of the engine's
// (Runtime/Math/ApproximateMath.h): sine and cosine from a quarter-wave polynomial in turns, the
// arc cosine through the arc tangent polynomial, and base-2 logarithm and power from short
// polynomials on the mantissa. Results stay identical on every platform and build because no libm
// call is involved.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/Animation/Sorvel/MathRecords.h"
#include "Runtime/Math/ApproximateMath.h"

namespace sorvel
{
// Sine and cosine of an angle in radians; within 2e-6 of libm over [-pi, pi].
inline void FastSinCos(float angle, float& s, float& c)
{
    math::SinCosTurns(angle * 0.15915494f, s, c);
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

// (1 - w)^4 through the fast logarithm and power: exactly 1 at w = 0 and exactly 0 at w = 1.
inline float FastFourthPowerOfComplement(float w)
{
    return math::FastExp2(std::fmax(4.0f * math::FastLog2(1.0f - w), -127.0f));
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

// An angle brought into [-pi, pi] keeping its sign: |a| + pi modulo 2 pi, minus pi, negated for a
// negative a.
inline float WrapAngle(float a)
{
    constexpr float kPi = 3.14159265f;
    float b = std::fabs(a) + kPi;
    b = b - std::trunc(b / (2.0f * kPi)) * (2.0f * kPi) - kPi;
    return a < 0.0f ? -b : b;
}

// Two sign rows per rotation order: with half-angle sines s and cosines c of (x, y, z) the
// quaternion is row0 * (sx cy cz, sx cy sz, cx cy sz, cx cy cz) + row1 * (cx sy sz, cx sy cz,
// sx sy cz, sx sy sz); order 0 gives Rz(z) * Ry(y) * Rx(x) (its y lane sums to cx sy cz + sx cy sz
// either way round, as both of its y signs are +1). Filled once at start-up (InitEulerSignTable,
// run by a static constructor so that it is there before any evaluation).
extern float4 EulerSignTable[12];
void InitEulerSignTable();

// The quaternion of Euler angles in radians for a rotation order 0-5 (others read as 0).
float4 EulerToQuaternion(float x, float y, float z, int32_t order);
} // namespace sorvel
