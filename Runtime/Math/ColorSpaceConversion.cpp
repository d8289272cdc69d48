#include "Runtime/Math/ColorSpaceConversion.h"
#include <cmath>

namespace
{
using math::float4;

inline __m128i AsInt(float4 v) { return _mm_castps_si128(v); }

// base^exponent for positive finite bases (+infinity gives +infinity), lane by lane, as
// exp2(exponent x log2(base)). log2 splits the base into its binary exponent e and a mantissa m in
// (0.7071, 1.4142], whose logarithm is 2s(1 + s^2/3 + ... + s^8/9) with s = (m - 1) / (m + 1)
// (|s| < 0.172). The product exponent x e is kept exact by splitting the exponent into a head of
// 12 significant bits and a tail, so that the fraction handed to exp2 loses no bits to the
// integer part. exp2 of the fraction f in [-0.5, 0.5] is the series of e^(f ln 2) to the 7th
// power; the integer part goes into the float's exponent field. Results below 2^-126 become 0,
// results above the float range and +infinity itself +infinity. Other bases give meaningless lanes (callers select).
float4 PowPositive(float4 base, float4 exponent)
{
    const __m128i bits = AsInt(base);
    __m128i e = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF)), _mm_set1_epi32(127));
    float4 m = math::AsFloat(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)));
    const float4 upper = _mm_cmpgt_ps(m, _mm_set1_ps(1.41421356f));
    m = math::Select(m, _mm_mul_ps(m, _mm_set1_ps(0.5f)), upper);
    e = _mm_sub_epi32(e, AsInt(upper)); // a mask lane is -1
    const float4 ef = _mm_cvtepi32_ps(e);

    const float4 one = _mm_set1_ps(1.0f);
    const float4 s = _mm_div_ps(_mm_sub_ps(m, one), _mm_add_ps(m, one));
    const float4 z = _mm_mul_ps(s, s);
    // 2 / ln 2 over the odd reciprocals 1, 1/3, 1/5, 1/7, 1/9.
    float4 p = _mm_set1_ps(0.32059889797532520f);
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(0.41219858311113240f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(0.57707801635558536f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(0.96179669392597560f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.88539008177792681f));
    const float4 log2m = _mm_mul_ps(s, p);

    const float4 exponentHead = math::AsFloat(_mm_and_si128(AsInt(exponent), _mm_set1_epi32(int32_t(0xFFFFF000u))));
    const float4 exponentTail = _mm_sub_ps(exponent, exponentHead);
    const float4 productHead = _mm_mul_ps(exponentHead, ef); // exact: 12 bits times 8 bits
    const float4 productTail = _mm_add_ps(_mm_mul_ps(exponentTail, ef), _mm_mul_ps(exponent, log2m));
    float4 t = _mm_add_ps(productHead, productTail);
    t = math::Select(t, _mm_set1_ps(-126.0f), _mm_cmplt_ps(t, _mm_set1_ps(-126.0f)));
    t = math::Select(t, _mm_set1_ps(129.0f), _mm_cmpgt_ps(t, _mm_set1_ps(129.0f)));
    // Round to nearest through the float's own rounding at 1.5 x 2^23.
    const float4 magic = _mm_set1_ps(12582912.0f);
    const float4 n = _mm_sub_ps(_mm_add_ps(t, magic), magic);
    float4 f = _mm_add_ps(_mm_sub_ps(productHead, n), productTail);
    f = math::Select(f, _mm_set1_ps(-1.0f), _mm_cmplt_ps(f, _mm_set1_ps(-1.0f))); // only where t was clamped
    f = math::Select(f, one, _mm_cmpgt_ps(f, one));

    float4 q = _mm_set1_ps(1.5252733804059840e-5f);
    q = _mm_add_ps(_mm_mul_ps(q, f), _mm_set1_ps(1.5403530393381608e-4f));
    q = _mm_add_ps(_mm_mul_ps(q, f), _mm_set1_ps(1.3333558146428443e-3f));
    q = _mm_add_ps(_mm_mul_ps(q, f), _mm_set1_ps(9.6181291076284772e-3f));
    q = _mm_add_ps(_mm_mul_ps(q, f), _mm_set1_ps(5.5504108664821580e-2f));
    q = _mm_add_ps(_mm_mul_ps(q, f), _mm_set1_ps(2.4022650695910071e-1f));
    q = _mm_add_ps(_mm_mul_ps(q, f), _mm_set1_ps(6.9314718055994531e-1f));
    q = _mm_add_ps(_mm_mul_ps(q, f), one);

    // 2^(n - 1) through the exponent field (n - 1 + 127 lies in 0..255: 0 gives 0, 255 infinity),
    // doubled afterwards so that n = 128 stays finite where the result does.
    const __m128i field = _mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(126));
    const float4 scale = math::AsFloat(_mm_slli_epi32(field, 23));
    const float4 result = _mm_mul_ps(_mm_mul_ps(q, scale), _mm_set1_ps(2.0f));
    const float4 infinity = _mm_set1_ps(INFINITY);
    return math::Select(result, infinity, _mm_cmpeq_ps(base, infinity));
}

// The lanes of x that are not a number, else the result.
inline float4 KeepNaN(float4 x, float4 result)
{
    return math::Select(result, x, _mm_cmpunord_ps(x, x));
}
} // namespace

math::float4 GammaToLinearSpace(math::float4 x)
{
    const float4 one = _mm_set1_ps(1.0f);
    const float4 belowOne = _mm_cmplt_ps(x, one);
    const float4 curveBase = _mm_div_ps(_mm_add_ps(x, _mm_set1_ps(0.055f)), _mm_set1_ps(1.055f));
    const float4 base = math::Select(x, curveBase, belowOne);
    const float4 exponent = math::Select(_mm_set1_ps(2.2f), _mm_set1_ps(2.4f), belowOne);
    float4 result = PowPositive(base, exponent);
    result = math::Select(result, one, _mm_cmpeq_ps(x, one));
    result = math::Select(result, _mm_div_ps(x, _mm_set1_ps(12.92f)), _mm_cmple_ps(x, _mm_set1_ps(0.04045f)));
    return KeepNaN(x, result);
}

math::float4 LinearToGammaSpace(math::float4 x)
{
    const float4 one = _mm_set1_ps(1.0f);
    const float4 belowOne = _mm_cmplt_ps(x, one);
    const float4 exponent = math::Select(_mm_set1_ps(0.45454547f), _mm_set1_ps(0.4166667f), belowOne);
    const float4 power = PowPositive(x, exponent);
    const float4 curve = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(1.055f), power), _mm_set1_ps(0.055f));
    float4 result = math::Select(power, curve, belowOne);
    result = math::Select(result, one, _mm_cmpeq_ps(x, one));
    result = math::Select(result, _mm_mul_ps(_mm_set1_ps(12.92f), x), _mm_cmple_ps(x, _mm_set1_ps(0.0031308f)));
    result = math::Select(result, math::Zero(), _mm_cmple_ps(x, math::Zero()));
    return KeepNaN(x, result);
}

float GammaToLinearSpace(float value)
{
    return _mm_cvtss_f32(GammaToLinearSpace(_mm_set1_ps(value)));
}

float LinearToGammaSpace(float value)
{
    return _mm_cvtss_f32(LinearToGammaSpace(_mm_set1_ps(value)));
}

ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color)
{
    float out[4];
    math::Store(out, GammaToLinearSpace(math::Set(color.r, color.g, color.b, color.a)));
    return ColorRGBAf(out[0], out[1], out[2], color.a);
}

ColorRGBAf LinearToGammaSpace(const ColorRGBAf& color)
{
    float out[4];
    math::Store(out, LinearToGammaSpace(math::Set(color.r, color.g, color.b, color.a)));
    return ColorRGBAf(out[0], out[1], out[2], color.a);
}
