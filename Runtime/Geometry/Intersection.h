// Geometric predicates: boxes, spheres, planes, rays, segments and triangles. Each states its
// epsilon and whether its comparison is strict, because callers rely on how touching and
// degenerate cases fall. None allocates; failure is a false result.
#pragma once
#include <cstdint>
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class AABB;
class MinMaxAABB;
class Plane;
class Ray;
class Matrix4x4f;

// Half the length of (b - a) x (c - a).
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
// Both faces; parallel within |det| < 1e-6 misses; edges and t = 0 hit.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangleNoDistance(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Strict on every axis: touching boxes do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Touching boxes overlap.
bool OverlapMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// The overlap box and true; out untouched when they do not overlap.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

// A sphere is (centre x, y, z, radius). Strict: a sphere touching the box does not intersect.
bool IntersectAABBSphere(const AABB& box, const Vector4f& sphere);
// The box placed by m against a world sphere; transformType holds the scale bits 1 (uniform) and
// 2 (non-uniform). Conservative for skewed boxes: a singular basis is true for any positive radius.
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, uint32_t transformType, const Vector4f& sphere);

// False when the box lies completely behind any plane; true for count <= 0.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane* frustumPlanes);
// Only planes whose bit i is set, in increasing i; true for mask 0.
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);

// Groups of four planes as four vectors each (normal x, normal y, normal z, distance), the last
// group filled with copies of the last plane. out holds the returned count of vectors: count
// rounded up to a multiple of 4 (0 for 0).
int PrepareOptimizedPlanes(const Plane* planes, int count, math::float4* out);
bool IntersectAABBOptimizedPlanes(const AABB& box, const math::float4* planes, int preparedCount);
// False when the sphere lies completely behind any plane (centre distance < -radius).
bool IntersectSphereOptimizedPlanes(const Vector4f& sphere, const math::float4* planes, int preparedCount);

// Two-sided; fails when |dot(n, dir)| <= 1e-6. t is written whenever not parallel; the result is t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
// As IntersectRayPlane, and only when the ray runs against the normal.
bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& t);
// Nearest front-facing hit (the first of equal ones) and its index; -1 and index -1 when none.
float RaycastPlanesNearest(const Ray& ray, const Plane* planes, int count, int& index);
// Smallest depth behind one of the planes the point lies behind; 0 when behind none.
float DistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count);
// Crossing of segment a-b with the plane.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point);
// Crossing of segment a-b with the infinite line through c and d; t accepted in [-1e-5, 1 + 1e-5].
bool IntersectLineSegments2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f& point);
