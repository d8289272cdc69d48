#pragma once

// sin(2 pi x) for x on [-0.25, 0.25]: the polynomial the particle kernels turn by (billboard
// rotation, orbital steps), so that their angles agree.
inline float TurnPolynomial(float x)
{
    const float x2 = x * x;
    return x * (6.283185f + x2 * (-41.34166f + x2 * (81.60182f + x2 * (-76.56862f + x2 * 39.657032f))));
}
