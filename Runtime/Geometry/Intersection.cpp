#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TransformType.h"
#include <cmath>
#include <limits>

using namespace math;

namespace
{
inline Vector3f Column(const Matrix4x4f& m, int c) { return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c)); }

inline Vector3f MultiplyPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Column(m, 0) * p.x + Column(m, 1) * p.y + Column(m, 2) * p.z + Column(m, 3);
}

inline float4 LoadVector3(const Vector3f& v) { return Set(v.x, v.y, v.z, 0.0f); }

inline bool AABBBehindPlane(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    const float d = Dot(n, box.m_Center) + plane.distance
        + std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return d < 0.0f;
}
} // namespace

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(b - a, c - a)) * 0.5f;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.m_Direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f s = ray.m_Origin - a;
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.m_Direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot(e2, q) / det;
    if (hit < 0.0f)
        return false;
    t = hit;
    return true;
}

bool IntersectRayTriangleNoDistance(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool OverlapMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    }
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!OverlapMinMaxAABB(a, b))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        out.m_Min[i] = std::fmax(a.m_Min[i], b.m_Min[i]);
        out.m_Max[i] = std::fmin(a.m_Max[i], b.m_Max[i]);
    }
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Vector4f& sphere)
{
    const float4 s = Load(sphere.GetPtr());
    const float4 outside = _mm_max_ps(_mm_sub_ps(Abs(_mm_sub_ps(s, LoadVector3(box.m_Center))), LoadVector3(box.m_Extent)), Zero());
    const float4 masked = _mm_and_ps(outside, MaskXYZ());
    const float distance2 = _mm_cvtss_f32(Dot3(masked, masked));
    return sphere.w * sphere.w > distance2;
}

bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, uint32_t transformType, const Vector4f& sphere)
{
    const Vector3f center(sphere.x, sphere.y, sphere.z);
    const float radius = sphere.w;

    if ((transformType & kNonUniformScaleTransform) == 0)
    {
        // Rotation with at most a uniform scale: bring the sphere into the box's space.
        float k = 1.0f;
        if (transformType & kUniformScaleTransform)
            k = 1.0f / Magnitude(Column(m, 0));
        const Vector3f relative = center - Column(m, 3);
        const float k2 = k * k;
        const Vector3f local(Dot(relative, Column(m, 0)) * k2, Dot(relative, Column(m, 1)) * k2, Dot(relative, Column(m, 2)) * k2);
        return IntersectAABBSphere(box, Vector4f(local.x, local.y, local.z, k * radius));
    }

    const Vector3f w = center - MultiplyPoint(m, box.m_Center);
    if (SqrMagnitude(w) < radius * radius)
        return true;

    Vector3f axes[3], directions[3];
    float lengths[3];
    for (int j = 0; j < 3; ++j)
    {
        axes[j] = Column(m, j);
        lengths[j] = Magnitude(axes[j]);
        directions[j] = lengths[j] > 0.0f ? axes[j] / lengths[j] : Vector3f::Zero;
    }

    const float kOrthogonal = 1e-4f;
    const bool orthogonal = std::fabs(Dot(directions[0], directions[1])) <= kOrthogonal
        && std::fabs(Dot(directions[0], directions[2])) <= kOrthogonal
        && std::fabs(Dot(directions[1], directions[2])) <= kOrthogonal;
    if (orthogonal)
    {
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            const float o = std::fmax(std::fabs(Dot(w, directions[j])) - std::fabs(box.m_Extent[j] * lengths[j]), 0.0f);
            sum += o * o;
        }
        return sum < radius * radius;
    }

    // Skewed axes: the face normals are the columns of the inverse-transposed basis. A singular
    // basis leaves zero normals and so a true result; conservative by design.
    Matrix4x4f basis, inverse;
    basis.SetBasis(directions[0], directions[1], directions[2]);
    InvertMatrix4x4Affine(basis, inverse);
    inverse.Transpose();
    float largest = 0.0f;
    for (int j = 0; j < 3; ++j)
    {
        Vector3f normal = Column(inverse, j);
        const float length = Magnitude(normal);
        normal = length > 1e-5f ? normal / length : Vector3f::Zero;
        const float h = box.m_Extent[j] * Dot(axes[j], normal);
        const float o = std::fmax(std::fabs(Dot(w, normal)) - std::fabs(h), 0.0f);
        largest = std::fmax(largest, o);
    }
    return largest < radius;
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (AABBBehindPlane(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane* frustumPlanes)
{
    return IntersectAABBPlanes(box, frustumPlanes, 6);
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    for (int i = 0; mask != 0; ++i, mask >>= 1)
    {
        if ((mask & 1u) && AABBBehindPlane(box, planes[i]))
            return false;
    }
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, float4* out)
{
    if (count <= 0)
        return 0;
    const int prepared = (count + 3) & ~3;
    for (int g = 0; g < prepared / 4; ++g)
    {
        const Plane* p[4];
        for (int i = 0; i < 4; ++i)
        {
            const int index = 4 * g + i;
            p[i] = &planes[index < count ? index : count - 1];
        }
        out[4 * g + 0] = Set(p[0]->normal.x, p[1]->normal.x, p[2]->normal.x, p[3]->normal.x);
        out[4 * g + 1] = Set(p[0]->normal.y, p[1]->normal.y, p[2]->normal.y, p[3]->normal.y);
        out[4 * g + 2] = Set(p[0]->normal.z, p[1]->normal.z, p[2]->normal.z, p[3]->normal.z);
        out[4 * g + 3] = Set(p[0]->distance, p[1]->distance, p[2]->distance, p[3]->distance);
    }
    return prepared;
}

bool IntersectAABBOptimizedPlanes(const AABB& box, const float4* planes, int preparedCount)
{
    const float4 cx = Splat(box.m_Center.x), cy = Splat(box.m_Center.y), cz = Splat(box.m_Center.z);
    const float4 ex = Splat(box.m_Extent.x), ey = Splat(box.m_Extent.y), ez = Splat(box.m_Extent.z);
    for (int g = 0; g < preparedCount; g += 4)
    {
        const float4 nx = planes[g], ny = planes[g + 1], nz = planes[g + 2], d = planes[g + 3];
        float4 distance = _mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy));
        distance = _mm_add_ps(distance, _mm_mul_ps(nz, cz));
        distance = _mm_add_ps(distance, d);
        distance = _mm_add_ps(distance, _mm_mul_ps(Abs(nx), ex));
        distance = _mm_add_ps(distance, _mm_mul_ps(Abs(ny), ey));
        distance = _mm_add_ps(distance, _mm_mul_ps(Abs(nz), ez));
        if (_mm_movemask_ps(_mm_cmplt_ps(distance, Zero())) != 0)
            return false;
    }
    return true;
}

bool IntersectSphereOptimizedPlanes(const Vector4f& sphere, const float4* planes, int preparedCount)
{
    const float4 cx = Splat(sphere.x), cy = Splat(sphere.y), cz = Splat(sphere.z);
    const float4 negativeRadius = Splat(-sphere.w);
    for (int g = 0; g < preparedCount; g += 4)
    {
        float4 distance = _mm_add_ps(_mm_mul_ps(planes[g], cx), _mm_mul_ps(planes[g + 1], cy));
        distance = _mm_add_ps(distance, _mm_mul_ps(planes[g + 2], cz));
        distance = _mm_add_ps(distance, planes[g + 3]);
        if (_mm_movemask_ps(_mm_cmplt_ps(distance, negativeRadius)) != 0)
            return false;
    }
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float den = Dot(plane.normal, ray.m_Direction);
    if (std::fabs(den) <= 1e-6f)
        return false;
    t = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / den;
    return t > 0.0f;
}

bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& t)
{
    const float den = Dot(plane.normal, ray.m_Direction);
    if (den > 0.0f || std::fabs(den) <= 1e-6f)
        return false;
    t = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / den;
    return t > 0.0f;
}

float RaycastPlanesNearest(const Ray& ray, const Plane* planes, int count, int& index)
{
    index = -1;
    float nearest = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        float t;
        if (IntersectRayPlaneFrontFacing(ray, planes[i], t) && (index == -1 || t < nearest))
        {
            nearest = t;
            index = i;
        }
    }
    return nearest;
}

float DistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count)
{
    float m = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i)
    {
        const float s = planes[i].GetDistanceToPoint(point);
        if (m < s && s < 0.0f)
            m = s;
    }
    return m == -std::numeric_limits<float>::infinity() ? 0.0f : -m;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f ab = b - a;
    const float den = Dot(ab, plane.normal);
    if (std::fabs(den) <= 1e-6f)
        return false;
    const float t = (-Dot(a, plane.normal) - plane.distance) / den;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = a + ab * t;
    return true;
}

bool IntersectLineSegments2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f& point)
{
    const Vector2f ab = b - a;
    const Vector2f cd = d - c;
    const float den = ab.x * cd.y - ab.y * cd.x;
    if (std::fabs(den) <= 1e-6f)
        return false;
    const Vector2f ac = c - a;
    const float t = (ac.x * cd.y - cd.x * ac.y) / den;
    if (t < -1e-5f || t > 1.0f + 1e-5f)
        return false;
    point = a + ab * t;
    return true;
}
