// Rotations for the record tests: a unit quaternion from an axis and an angle, and the product.
#pragma once
#include <cmath>
#include "Runtime/Animation/Sorvel/MathRecords.h"

namespace recordtest
{
// The rotation by angle (radians) about the unit axis (x, y, z).
inline sorvel::float4 AxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return sorvel::MakeFloat4(x * s, y * s, z * s, std::cos(angle * 0.5f));
}

// a composed with b (b acts first).
inline sorvel::float4 QuatProduct(const sorvel::float4& a, const sorvel::float4& b)
{
    sorvel::float4 r;
    sorvel::Store(r, math::QuatMul(sorvel::Load(a), sorvel::Load(b)));
    return r;
}
} // namespace recordtest
