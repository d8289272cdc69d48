// Four-lane float helpers (SSE2) shared by the vectorised maths: estimate-and-refine reciprocals,
// polynomial arc functions, 3x3 column matrices and quaternions held in one register.
#pragma once
#include <emmintrin.h>
#include <cstdint>

namespace math
{
using float4 = __m128;

// A 3x3 matrix as three columns; lanes 0-2 are rows 0-2, lane 3 is ignored on input.
struct float3x3
{
    float4 c0, c1, c2;
};

inline float4 Load(const float* p) { return _mm_loadu_ps(p); }
inline void Store(float* p, float4 v) { _mm_storeu_ps(p, v); }
inline float4 Set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
inline float4 Splat(float v) { return _mm_set1_ps(v); }
inline float4 Zero() { return _mm_setzero_ps(); }
inline float4 Add(float4 a, float4 b) { return _mm_add_ps(a, b); }
inline float4 Sub(float4 a, float4 b) { return _mm_sub_ps(a, b); }
inline float4 Mul(float4 a, float4 b) { return _mm_mul_ps(a, b); }
inline float4 Lerp(float4 a, float4 b, float4 t) { return _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a))); }

template<int i>
inline float4 Broadcast(float4 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i)); }

template<int i>
inline float Lane(float4 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i)));
}

inline float4 AsFloat(__m128i v) { return _mm_castsi128_ps(v); }
inline float4 SignMask() { return AsFloat(_mm_set1_epi32(INT32_MIN)); }
inline float4 Abs(float4 v) { return _mm_andnot_ps(SignMask(), v); }
// mask ? b : a, lane by lane (mask lanes all ones or all zeros).
inline float4 Select(float4 a, float4 b, float4 mask) { return _mm_or_ps(_mm_and_ps(mask, b), _mm_andnot_ps(mask, a)); }
// Lanes 0-2 all ones, lane 3 zero.
inline float4 MaskXYZ() { return AsFloat(_mm_setr_epi32(-1, -1, -1, 0)); }
// The w lane of b with the x, y, z lanes of a.
inline float4 BlendW(float4 a, float4 b) { return Select(b, a, MaskXYZ()); }

// 1/r: hardware estimate refined by two Newton-Raphson steps; at 0 the raw estimate (infinity) stays.
// Each step is written e + e (1 - r e) rather than e (2 - r e): the same iteration, but the small
// residual keeps its bits, so exact reciprocals such as 1/1 and 1/2 come out exact.
inline float4 Recip(float4 r)
{
    const float4 one = Splat(1.0f);
    float4 e = _mm_rcp_ps(r);
    const float4 raw = e;
    e = _mm_add_ps(e, _mm_mul_ps(e, _mm_sub_ps(one, _mm_mul_ps(r, e))));
    e = _mm_add_ps(e, _mm_mul_ps(e, _mm_sub_ps(one, _mm_mul_ps(r, e))));
    return Select(e, raw, _mm_cmpeq_ps(r, Zero()));
}

// 1/sqrt(v): estimate refined by two Newton-Raphson steps; at 0 the raw estimate (infinity) stays.
inline float4 Rsqrt(float4 v)
{
    const float4 three = Splat(3.0f);
    const float4 half = Splat(0.5f);
    float4 e = _mm_rsqrt_ps(v);
    const float4 raw = e;
    e = _mm_mul_ps(_mm_mul_ps(half, e), _mm_sub_ps(three, _mm_mul_ps(v, _mm_mul_ps(e, e))));
    e = _mm_mul_ps(_mm_mul_ps(half, e), _mm_sub_ps(three, _mm_mul_ps(v, _mm_mul_ps(e, e))));
    return Select(e, raw, _mm_cmpeq_ps(v, Zero()));
}

// sqrt(v) as v x Rsqrt(v); 0 at 0, where the estimate is infinite.
inline float4 Sqrt(float4 v)
{
    return _mm_andnot_ps(_mm_cmpeq_ps(v, Zero()), _mm_mul_ps(v, Rsqrt(v)));
}

// Sum of the x, y, z products, in every lane.
inline float4 Dot3(float4 a, float4 b)
{
    const float4 p = _mm_mul_ps(a, b);
    return _mm_add_ps(_mm_add_ps(Broadcast<0>(p), Broadcast<1>(p)), Broadcast<2>(p));
}

inline float4 Dot4(float4 a, float4 b)
{
    float4 p = _mm_mul_ps(a, b);
    p = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 0, 3, 2)));
}

// a x b in lanes 0-2; lane 3 is 0 when both inputs carry finite lane 3 values.
inline float4 Cross3(float4 a, float4 b)
{
    const float4 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const float4 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const float4 c = _mm_sub_ps(_mm_mul_ps(a, byzx), _mm_mul_ps(ayzx, b));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}

// atan by a degree-13 odd polynomial on |t| <= 1 and pi/2 - atan(1/|t|) above; no library calls.
inline float4 Atan(float4 t)
{
    const float4 sign = _mm_and_ps(t, SignMask());
    const float4 a = Abs(t);
    const float4 big = _mm_cmpgt_ps(a, Splat(1.0f));
    const float4 z = Select(a, _mm_div_ps(Splat(1.0f), a), big);
    const float4 z2 = _mm_mul_ps(z, z);
    float4 p = Splat(0.007862508f);
    p = _mm_add_ps(_mm_mul_ps(p, z2), Splat(-0.037013143f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), Splat(0.08387136f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), Splat(-0.13487266f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), Splat(0.19881524f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), Splat(-0.3332646f));
    p = _mm_add_ps(_mm_mul_ps(p, z2), Splat(0.99999946f));
    p = _mm_mul_ps(p, z);
    p = Select(p, _mm_sub_ps(Splat(1.5707964f), p), big);
    return _mm_or_ps(p, sign);
}

// atan2 from atan(|y/x|): pi - a for negative x, then the sign bit of y (so -0 counts as negative).
inline float4 Atan2(float4 y, float4 x)
{
    float4 a = Atan(Abs(_mm_div_ps(y, x)));
    a = Select(a, _mm_sub_ps(Splat(3.1415927f), a), _mm_cmplt_ps(x, Zero()));
    return _mm_or_ps(a, _mm_and_ps(y, SignMask()));
}

// asin(s) = atan(s / sqrt(1 - s^2)); +-pi/2 at |s| = 1.
inline float4 Asin(float4 s)
{
    return Atan(_mm_mul_ps(s, Rsqrt(_mm_sub_ps(Splat(1.0f), _mm_mul_ps(s, s)))));
}

// m * v (x, y, z of v).
inline float4 Mul(const float3x3& m, float4 v)
{
    float4 r = _mm_mul_ps(m.c0, Broadcast<0>(v));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, Broadcast<1>(v)));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, Broadcast<2>(v)));
}

inline float3x3 Mul(const float3x3& a, const float3x3& b)
{
    return float3x3{ Mul(a, b.c0), Mul(a, b.c1), Mul(a, b.c2) };
}

// Transpose of the 3x3 block; lane 3 of every column is 0.
inline float3x3 Transpose(const float3x3& m)
{
    float4 c0 = m.c0, c1 = m.c1, c2 = m.c2, c3 = Zero();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const float4 mask = MaskXYZ();
    return float3x3{ _mm_and_ps(c0, mask), _mm_and_ps(c1, mask), _mm_and_ps(c2, mask) };
}

// Quaternions as (x, y, z, w). Hamilton product a x b (b acts first) from three +-1 lane patterns.
inline float4 QuatMul(float4 a, float4 b)
{
    const float4 signXW = AsFloat(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN));
    const float4 signZW = AsFloat(_mm_setr_epi32(0, 0, INT32_MIN, INT32_MIN));
    const float4 signXWFirst = AsFloat(_mm_setr_epi32(INT32_MIN, 0, 0, INT32_MIN));
    float4 r = _mm_mul_ps(Broadcast<3>(a), b);
    r = _mm_add_ps(r, _mm_mul_ps(Broadcast<0>(a), _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 1, 2, 3)), signXW)));
    r = _mm_add_ps(r, _mm_mul_ps(Broadcast<1>(a), _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 0, 3, 2)), signZW)));
    r = _mm_add_ps(r, _mm_mul_ps(Broadcast<2>(a), _mm_xor_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)), signXWFirst)));
    return r;
}

// q scaled to unit length by the refined reciprocal square root (Rsqrt) of its squared length;
// the identity when that is at most 1e-30 (or not a number), so a cancelled or damaged sum
// never spreads NaN.
inline float4 QuatNormalize(float4 q)
{
    const float4 length2 = Dot4(q, q);
    return Select(Set(0.0f, 0.0f, 0.0f, 1.0f), _mm_mul_ps(q, Rsqrt(length2)), _mm_cmpgt_ps(length2, Splat(1e-30f)));
}

inline float4 QuatConjugate(float4 q)
{
    return _mm_xor_ps(q, AsFloat(_mm_setr_epi32(INT32_MIN, INT32_MIN, INT32_MIN, 0)));
}

// v rotated by the unit quaternion q (q v q*); lane 3 of v is kept.
inline float4 QuatMulVec(float4 q, float4 v)
{
    const float4 u = _mm_and_ps(q, MaskXYZ());
    const float4 t = _mm_mul_ps(Splat(2.0f), Cross3(u, v));
    const float4 r = _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(Broadcast<3>(q), t)), Cross3(u, t));
    return BlendW(r, v);
}

// Rotation matrix of q by the quaternion-to-matrix formula (q not normalised first).
inline float3x3 QuatToMatrix(float4 q)
{
    alignas(16) float f[4];
    _mm_store_ps(f, q);
    const float x = f[0], y = f[1], z = f[2], w = f[3];
    const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    return float3x3{
        Set(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f),
        Set(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f),
        Set(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0.0f) };
}
} // namespace math
