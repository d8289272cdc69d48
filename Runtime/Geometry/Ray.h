// Origin and direction; hit parameters are in units of the direction's length.
#pragma once
#include "Runtime/Math/Vector3.h"

class Ray
{
public:
    Vector3f m_Origin;
    Vector3f m_Direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}
};
