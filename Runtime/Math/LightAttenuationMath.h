// The one attenuation curve the engine's lights share: the built-in attenuation texture, the
// falloff table of the GI and a light's importance for an object derive from it.
#pragma once
#include "Runtime/Math/SimdMath.h"

// x is the squared distance over the squared range: 1 / (1 + 25x), faded linearly in x to 0
// between 0.8 and 1 times the range (0.64000005 is 0.8 squared in single precision); 0 past
// the range.
inline float LightAttenuation(float x)
{
    const float attenuation = 1.0f / (1.0f + 25.0f * x);
    if (x < 0.64000005f)
        return attenuation;
    if (x > 1.0f)
        return 0.0f;
    return attenuation * ((x - 0.64000005f) / -0.35999995f + 1.0f);
}

// Per lane 1 / (1 + (25 / r2) d2), without the fade: the vertex-lighting form over four squared
// distances and squared ranges.
inline math::float4 LightAttenuation4(math::float4 squaredDistances, math::float4 squaredRanges)
{
    const math::float4 one = _mm_set1_ps(1.0f);
    const math::float4 quadratic = _mm_div_ps(_mm_set1_ps(25.0f), squaredRanges);
    return _mm_div_ps(one, _mm_add_ps(one, _mm_mul_ps(quadratic, squaredDistances)));
}
