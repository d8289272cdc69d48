#include "Runtime/Geometry/BoundingVolumes.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Matrix4x4.h"

namespace
{
inline Vector3f PlacePoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

inline Vector3f Min(const Vector3f& a, const Vector3f& b) { return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)); }
inline Vector3f Max(const Vector3f& a, const Vector3f& b) { return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)); }

void PlacedCornerBounds(const Vector3f* corners, const Matrix4x4f& m, Vector3f& min, Vector3f& max)
{
    min = Vector3f::Infinity;
    max = -Vector3f::Infinity;
    for (int k = 0; k < 8; ++k)
    {
        const Vector3f p = PlacePoint(m, corners[k]);
        min = Min(min, p);
        max = Max(max, p);
    }
}
} // namespace

void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    const Vector3f& e = box.m_Extent;
    const Vector3f extent(std::fabs(m.Get(0, 0)) * e.x + std::fabs(m.Get(0, 1)) * e.y + std::fabs(m.Get(0, 2)) * e.z,
        std::fabs(m.Get(1, 0)) * e.x + std::fabs(m.Get(1, 1)) * e.y + std::fabs(m.Get(1, 2)) * e.z,
        std::fabs(m.Get(2, 0)) * e.x + std::fabs(m.Get(2, 1)) * e.y + std::fabs(m.Get(2, 2)) * e.z);
    out = AABB(PlacePoint(m, box.m_Center), extent);
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    Vector3f min, max;
    PlacedCornerBounds(corners, m, min, max);
    out = AABB((min + max) * 0.5f, (max - min) * 0.5f);
}

void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out)
{
    const Vector3f& a = box.m_Min;
    const Vector3f& b = box.m_Max;
    const Vector3f corners[8] = {Vector3f(a.x, a.y, a.z), Vector3f(b.x, a.y, a.z), Vector3f(b.x, b.y, a.z), Vector3f(a.x, b.y, a.z),
        Vector3f(a.x, a.y, b.z), Vector3f(b.x, a.y, b.z), Vector3f(b.x, b.y, b.z), Vector3f(a.x, b.y, b.z)};
    PlacedCornerBounds(corners, m, out.m_Min, out.m_Max);
}

void GetAABBCorners(const AABB& box, Vector3f corners[8])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int k = 0; k < 8; ++k)
        corners[k] = Vector3f((k & 1) ? c.x + e.x : c.x - e.x, (k & 2) ? c.y + e.y : c.y - e.y, (k & 4) ? c.z + e.z : c.z - e.z);
}

float SqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float outside = std::max(std::fabs(point[i] - box.m_Center[i]) - box.m_Extent[i], 0.0f);
        sum += outside * outside;
    }
    return sum;
}

bool IsAABBInsideAABB(const AABB& inner, const AABB& outer)
{
    for (int i = 0; i < 3; ++i)
    {
        if (inner.m_Center[i] - inner.m_Extent[i] < outer.m_Center[i] - outer.m_Extent[i] ||
            inner.m_Center[i] + inner.m_Extent[i] > outer.m_Center[i] + outer.m_Extent[i])
            return false;
    }
    return true;
}

bool IsCapsuleInsideSphere(const Capsule& capsule, const Sphere& sphere)
{
    if (!(capsule.radius < sphere.radius))
        return false;
    const float reach = sphere.radius - capsule.radius;
    const float reachSqr = reach * reach;
    return SqrMagnitude(capsule.start - sphere.center) < reachSqr && SqrMagnitude(capsule.end - sphere.center) < reachSqr;
}
