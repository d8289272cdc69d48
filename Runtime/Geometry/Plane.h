// A plane as unit normal and distance: the signed distance of p is dot(normal, p) + d, positive
// in front (inside a culling volume).
#pragma once
#include "Runtime/Math/Vector3.h"

class Plane
{
public:
    Vector3f normal;
    float distance;

    constexpr Plane() : normal(), distance(0.0f) {}
    constexpr Plane(const Vector3f& n, float d) : normal(n), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};
