#include "Runtime/Camera/ShadowCasterCulling.h"
#include <algorithm>
#include <cmath>
#include <limits>

ShadowCasterRecord::ShadowCasterRecord()
    : casterBoundsMin(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity())
    , casterBoundsMax(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity())
{
}

namespace
{
// n.c + d + |n|.e < 0: wholly behind the plane.
bool IsOutside(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    return Dot(n, box.m_Center) + plane.distance + std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z <
        0.0f;
}

// Squared distance from the sphere centre to the box.
float SquaredDistanceToBox(const AABB& box, const Vector3f& point)
{
    const Vector3f d = point - box.m_Center;
    const float x = std::max(std::fabs(d.x) - box.m_Extent.x, 0.0f);
    const float y = std::max(std::fabs(d.y) - box.m_Extent.y, 0.0f);
    const float z = std::max(std::fabs(d.z) - box.m_Extent.z, 0.0f);
    return x * x + y * y + z * z;
}
} // namespace

bool IsInShadowCullSphere(const ShadowCullingData& shadow, const AABB& box)
{
    if (!shadow.useCullSphere)
        return !IsOutside(box, shadow.farShadowPlane);
    if (SqrMagnitude(box.m_Center - shadow.cullSphereCentre) < shadow.cullSphereRadiusSquared)
        return true;
    return SquaredDistanceToBox(box, shadow.cullSphereCentre) <= shadow.cullSphereRadiusSquared;
}
