#pragma once
#include "Runtime/Math/SimdMath.h"

// sin(2 pi x) for x on [-0.25, 0.25]: the polynomial the particle kernels turn by (billboard
// rotation, orbital steps), so that their angles agree.
inline float TurnPolynomial(float x)
{
    const float x2 = x * x;
    return x * (6.283185f + x2 * (-41.34166f + x2 * (81.60182f + x2 * (-76.56862f + x2 * 39.657032f))));
}

// The same, one x per lane, each step rounded as in the scalar form.
inline math::float4 TurnPolynomial4(math::float4 x)
{
    using namespace math;
    const float4 x2 = Mul(x, x);
    float4 p = Add(Splat(-76.56862f), Mul(x2, Splat(39.657032f)));
    p = Add(Splat(81.60182f), Mul(x2, p));
    p = Add(Splat(-41.34166f), Mul(x2, p));
    p = Add(Splat(6.283185f), Mul(x2, p));
    return Mul(x, p);
}
