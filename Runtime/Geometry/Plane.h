// A plane as unit normal and distance: the signed distance of p is dot(normal, p) + d, positive
// in front (inside a culling volume).
#pragma once
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Vector3.h"

class Plane
{
public:
    Vector3f normal;
    float distance;

    constexpr Plane() : normal(), distance(0.0f) {}
    constexpr Plane(const Vector3f& n, float d) : normal(n), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    // Normal and distance divided by the normal's length; components of magnitude 0.00001 or
    // less count as 0, and a zero normal becomes (0, 1, 0) with distance 0.
    void Normalize()
    {
        float n[3] = {normal.x, normal.y, normal.z};
        float largest = 0.0f;
        for (float& c : n)
        {
            if (!(std::fabs(c) > 0.00001f))
                c = 0.0f;
            largest = std::max(largest, std::fabs(c));
        }
        if (largest == 0.0f)
        {
            normal = Vector3f(0.0f, 1.0f, 0.0f);
            distance = 0.0f;
            return;
        }
        // Scaled by the largest component first, so tiny or huge normals neither vanish nor overflow.
        const float a = n[0] / largest, b = n[1] / largest, c = n[2] / largest;
        const float length = largest * std::sqrt(a * a + b * b + c * c);
        normal = Vector3f(n[0] / length, n[1] / length, n[2] / length);
        distance /= length;
    }
};
