// The small conversions 2D physics makes at its boundaries: degrees at the script and settings
// side, radians inside kb2; a Transform rotation seen as an angle about Z; clamping of values
// that may come from files or scripts.
#pragma once
#include <cmath>
#include "Runtime/Math/AngleUnits.h"
#include "Runtime/Math/Quaternion.h"

namespace physics2d
{
using ::kDegToRad;
using ::kRadToDeg;

// value limited to [low, high]; NaN becomes low.
inline float Clamp(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// The angle about Z of a rotation: 2 atan2(z, w), after negating the quaternion when w < 0.
inline float ZAngle(const Quaternionf& q)
{
    return q.w < 0.0f ? 2.0f * std::atan2(-q.z, -q.w) : 2.0f * std::atan2(q.z, q.w);
}

// The rotation turned about the world Z axis by angle radians; its tilt about X and Y stays.
inline Quaternionf TurnAboutZ(const Quaternionf& rotation, float angle)
{
    const Quaternionf turn(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle));
    return turn * rotation;
}
} // namespace physics2d
