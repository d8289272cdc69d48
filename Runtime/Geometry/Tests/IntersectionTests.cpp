#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"
#include "Runtime/Math/TransformType.h"

using namespace mathtest;

namespace
{
Plane PlaneFrom(const Vector3f& normal, const Vector3f& pointOnPlane)
{
    const Vector3f n = Normalize(normal);
    return Plane(n, -Dot(n, pointOnPlane));
}

// The six inward planes of the box [-1, 1]^3 scaled by `size`.
void CubePlanes(float size, Plane (&planes)[6])
{
    for (int axis = 0; axis < 3; ++axis)
    {
        Vector3f n;
        n[axis] = 1.0f;
        planes[2 * axis] = Plane(n, size);
        planes[2 * axis + 1] = Plane(-n, size);
    }
}

float Lane(const math::float4& v, int i)
{
    float f[4];
    math::Store(f, v);
    return f[i];
}

// Exact squared distance from a point to a box placed by an orthogonal-axes matrix, by sampling
// the box's local frame: the point in box space minus the clamped point, measured in world units.
double DistanceToPlacedBox(const AABB& box, const Matrix4x4f& m, const Vector3f& p)
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(m, inverse);
    Vector3f local;
    for (int i = 0; i < 3; ++i)
        local[i] = inverse.Get(i, 0) * p.x + inverse.Get(i, 1) * p.y + inverse.Get(i, 2) * p.z + inverse.Get(i, 3);
    Vector3f clamped;
    for (int i = 0; i < 3; ++i)
        clamped[i] = std::fmin(std::fmax(local[i], box.m_Center[i] - box.m_Extent[i]), box.m_Center[i] + box.m_Extent[i]);
    Vector3f world;
    for (int i = 0; i < 3; ++i)
        world[i] = m.Get(i, 0) * clamped.x + m.Get(i, 1) * clamped.y + m.Get(i, 2) * clamped.z + m.Get(i, 3);
    return Magnitude(world - p);
}
} // namespace

// A box turned 90 degrees about z, scaled by (2, 3, 4) and moved: the world box is the hull of
// the eight transformed corners, here worked out by hand.
TEST(Intersection, TransformedBoxIsTheHullOfItsCorners)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // Columns: x -> (0, 2, 0), y -> (-3, 0, 0), z -> (0, 0, 4); translation (10, 20, 30).
    m.Get(0, 0) = 0.0f, m.Get(1, 0) = 2.0f;
    m.Get(0, 1) = -3.0f, m.Get(1, 1) = 0.0f;
    m.Get(2, 2) = 4.0f;
    m.Get(0, 3) = 10.0f, m.Get(1, 3) = 20.0f, m.Get(2, 3) = 30.0f;
    AABB out;
    TransformAABB(AABB(Vector3f(1, 1, 1), Vector3f(1, 2, 0.5f)), m, out);
    // Centre (1, 1, 1) -> (10 - 3, 20 + 2, 30 + 4); extents: x from y's 2 * 3, y from x's 1 * 2,
    // z from 0.5 * 4.
    EXPECT_EQ(out.m_Center, Vector3f(7, 22, 34));
    EXPECT_EQ(out.m_Extent, Vector3f(6, 2, 2));
}

TEST(Intersection, BoxAgainstBoxStrictnessDiffers)
{
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABB(a, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1))));   // touching faces
    EXPECT_TRUE(IntersectAABBAABB(a, AABB(Vector3f(1.9f, 0.5f, 0), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IntersectAABBAABB(a, AABB(Vector3f(0.5f, 0, 2.5f), Vector3f(1, 1, 1)))); // apart on z only

    const MinMaxAABB b(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    const MinMaxAABB touching(Vector3f(1, -3, 0), Vector3f(2, -1, 5));
    EXPECT_TRUE(OverlapMinMaxAABB(b, touching));
    MinMaxAABB out(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    ASSERT_TRUE(IntersectMinMaxAABB(b, touching, out));
    EXPECT_EQ(out.m_Min, Vector3f(1, -1, 0));
    EXPECT_EQ(out.m_Max, Vector3f(1, -1, 1));

    const MinMaxAABB apart(Vector3f(1.001f, 0, 0), Vector3f(2, 1, 1));
    EXPECT_FALSE(OverlapMinMaxAABB(b, apart));
    out = MinMaxAABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(IntersectMinMaxAABB(b, apart, out));
    EXPECT_EQ(out.m_Min, Vector3f(9, 9, 9));
}

TEST(Intersection, RayAgainstTriangle)
{
    const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case { const char* name; Ray ray; bool hit; float t; };
    const Case cases[] = {
        { "interior from front", Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, -1)), true, 3.0f },
        { "interior from back", Ray(Vector3f(0.5f, 0.5f, -2), Vector3f(0, 0, 2)), true, 1.0f },
        { "edge u = 0", Ray(Vector3f(0, 1, 1), Vector3f(0, 0, -1)), true, 1.0f },
        { "edge u + v = 1", Ray(Vector3f(1, 1, 1), Vector3f(0, 0, -1)), true, 1.0f },
        { "starts on triangle", Ray(Vector3f(0.5f, 0.5f, 0), Vector3f(0, 0, 1)), true, 0.0f },
        { "outside", Ray(Vector3f(1.5f, 1.5f, 1), Vector3f(0, 0, -1)), false, 0.0f },
        { "behind origin", Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, 1)), false, 0.0f },
        { "parallel", Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(1, 0, 1e-7f)), false, 0.0f },
    };
    for (const Case& k : cases)
    {
        float t = -5.0f;
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c, t), k.hit) << k.name;
        EXPECT_EQ(IntersectRayTriangleNoDistance(k.ray, a, b, c), k.hit) << k.name;
        if (k.hit)
            EXPECT_NEAR(t, k.t, 1e-6f) << k.name;
        else
            EXPECT_EQ(t, -5.0f) << k.name;
    }
    EXPECT_FLOAT_EQ(TriangleArea(Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 4, 0)), 6.0f);
}

TEST(Intersection, RayAgainstPlanes)
{
    const Plane floor(Vector3f(0, 1, 0), 0.0f);
    const Ray down(Vector3f(0, 5, 0), Vector3f(0, -2, 0));
    const Ray up(Vector3f(0, -5, 0), Vector3f(0, 2, 0));
    float t = 0.0f;
    EXPECT_TRUE(IntersectRayPlane(down, floor, t));
    EXPECT_FLOAT_EQ(t, 2.5f);
    EXPECT_TRUE(IntersectRayPlaneFrontFacing(down, floor, t));
    EXPECT_TRUE(IntersectRayPlane(up, floor, t));            // two-sided
    EXPECT_FLOAT_EQ(t, 2.5f);
    EXPECT_FALSE(IntersectRayPlaneFrontFacing(up, floor, t)); // runs along the normal
    // Pointing away: the parameter is written but is not positive.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(0, 1, 0)), floor, t));
    EXPECT_FLOAT_EQ(t, -5.0f);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(1, 1e-7f, 0)), floor, t));

    // Nearest front-facing hit; equal hits report the first.
    const Plane planes[] = { Plane(Vector3f(0, 1, 0), -1.0f), Plane(Vector3f(0, 1, 0), 0.0f), Plane(Vector3f(0, 1, 0), 0.0f), Plane(Vector3f(0, -1, 0), 3.0f) };
    int index = 7;
    EXPECT_FLOAT_EQ(RaycastPlanesNearest(down, planes + 1, 3, index), 2.5f);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(RaycastPlanesNearest(down, planes, 4, index), 2.0f);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(RaycastPlanesNearest(Ray(Vector3f(0, -5, 0), Vector3f(0, 2, 0)), planes, 3, index), -1.0f);
    EXPECT_EQ(index, -1);
    EXPECT_FLOAT_EQ(RaycastPlanesNearest(down, planes, 0, index), -1.0f);
    EXPECT_EQ(index, -1);
}

TEST(Intersection, SegmentsAndDistanceBehindPlanes)
{
    const Plane floor(Vector3f(0, 1, 0), -1.0f); // y = 1
    Vector3f point;
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(2, 4, 0), floor, point));
    EXPECT_NEAR(point.x, 0.5f, 1e-6f);
    EXPECT_NEAR(point.y, 1.0f, 1e-6f);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(0, 4, 0), floor, point)); // t < 0
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, -4, 0), Vector3f(0, 0, 0), floor, point)); // t > 1
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(3, 0, 0), floor, point));  // parallel

    // Segment (0, 0)-(1, 0) against the vertical line x = t.
    struct Case { float t; bool accepted; };
    const Case cases[] = { { 0.5f, true }, { 1.000005f, true }, { 1.00002f, false }, { -0.000005f, true }, { -0.00002f, false } };
    for (const Case& c : cases)
    {
        Vector2f crossing(9, 9);
        EXPECT_EQ(IntersectLineSegments2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(c.t, -1), Vector2f(c.t, 1), crossing), c.accepted) << c.t;
        if (c.accepted)
        {
            EXPECT_NEAR(crossing.x, c.t, 1e-6f);
        }
    }
    Vector2f crossing;
    EXPECT_FALSE(IntersectLineSegments2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1), crossing));

    const Plane walls[] = { Plane(Vector3f(1, 0, 0), 0.0f), Plane(Vector3f(0, 1, 0), 0.0f), Plane(Vector3f(0, 0, 1), 0.0f) };
    EXPECT_EQ(DistanceBehindPlanes(Vector3f(1, 1, 1), walls, 3), 0.0f);
    EXPECT_FLOAT_EQ(DistanceBehindPlanes(Vector3f(-2, -0.5f, 1), walls, 3), 0.5f);
    EXPECT_EQ(DistanceBehindPlanes(Vector3f(-2, -0.5f, 1), walls, 0), 0.0f);
}

TEST(Intersection, BoxAgainstPlanes)
{
    Plane cube[6];
    CubePlanes(10.0f, cube);
    const AABB inside(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB straddling(Vector3f(10.5f, 0, 0), Vector3f(1, 1, 1));
    const AABB touching(Vector3f(11, 0, 0), Vector3f(1, 1, 1)); // its face lies on the plane
    const AABB outside(Vector3f(11.01f, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectAABBFrustum(inside, cube));
    EXPECT_TRUE(IntersectAABBFrustum(straddling, cube));
    EXPECT_TRUE(IntersectAABBFrustum(touching, cube));
    EXPECT_FALSE(IntersectAABBFrustum(outside, cube));
    EXPECT_TRUE(IntersectAABBPlanes(outside, cube, 0));
    EXPECT_TRUE(IntersectAABBPlanes(outside, cube, -3));

    // Plane 1 (normal -x at x = 10) rejects the box; masks that skip it accept.
    EXPECT_FALSE(IntersectAABBPlanesMasked(outside, cube, 0x3F));
    EXPECT_FALSE(IntersectAABBPlanesMasked(outside, cube, 1u << 1));
    EXPECT_TRUE(IntersectAABBPlanesMasked(outside, cube, 0x3F & ~(1u << 1)));
    EXPECT_TRUE(IntersectAABBPlanesMasked(outside, nullptr, 0)); // no plane is read
}

TEST(Intersection, PreparedPlanesLayoutAndAgreement)
{
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(float(i), float(10 + i), float(20 + i)), float(30 + i));
    math::float4 prepared[8];
    ASSERT_EQ(PrepareOptimizedPlanes(planes, 6, prepared), 8);
    for (int component = 0; component < 4; ++component)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const int first = lane, second = lane < 2 ? 4 + lane : 5;
            EXPECT_EQ(Lane(prepared[component], lane), component < 3 ? planes[first].normal[component] : planes[first].distance);
            EXPECT_EQ(Lane(prepared[4 + component], lane), component < 3 ? planes[second].normal[component] : planes[second].distance);
        }
    }
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, prepared), 0);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 4, prepared), 4);

    // The grouped tests agree with the plain ones on random volumes, boxes and spheres.
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f), position(-6.0f, 6.0f), size(0.1f, 2.0f);
    for (int volume = 0; volume < 50; ++volume)
    {
        const int count = 1 + volume % 8;
        Plane random[8];
        for (int i = 0; i < count; ++i)
            random[i] = PlaneFrom(Vector3f(d(rng), d(rng), d(rng)), Vector3f(d(rng), d(rng), d(rng)) * 3.0f);
        math::float4 grouped[8];
        const int n = PrepareOptimizedPlanes(random, count, grouped);
        for (int i = 0; i < 40; ++i)
        {
            const AABB box(Vector3f(position(rng), position(rng), position(rng)), Vector3f(size(rng), size(rng), size(rng)));
            EXPECT_EQ(IntersectAABBOptimizedPlanes(box, grouped, n), IntersectAABBPlanes(box, random, count));

            const Vector4f sphere(position(rng), position(rng), position(rng), size(rng));
            bool expected = true;
            for (int p = 0; p < count; ++p)
                expected = expected && !(random[p].GetDistanceToPoint(Vector3f(sphere.x, sphere.y, sphere.z)) < -sphere.w);
            EXPECT_EQ(IntersectSphereOptimizedPlanes(sphere, grouped, n), expected);
        }
    }
}

TEST(Intersection, SphereAgainstBox)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBSphere(box, Vector4f(2.5f, 2, 3, 0.5f)));  // touches the face: strict
    EXPECT_TRUE(IntersectAABBSphere(box, Vector4f(2.49f, 2, 3, 0.5f)));
    EXPECT_TRUE(IntersectAABBSphere(box, Vector4f(1, 2, 3, 0.01f)));     // inside
    // Off the corner (2, 3, 4) by (1, 1, 1): distance sqrt(3).
    EXPECT_FALSE(IntersectAABBSphere(box, Vector4f(3, 4, 5, 1.73f)));
    EXPECT_TRUE(IntersectAABBSphere(box, Vector4f(3, 4, 5, 1.74f)));

    // A sphere of radius 1 exactly touching the prepared-plane volume is not behind it.
    Plane cube[6];
    CubePlanes(1.0f, cube);
    math::float4 grouped[8];
    const int n = PrepareOptimizedPlanes(cube, 6, grouped);
    EXPECT_TRUE(IntersectSphereOptimizedPlanes(Vector4f(2, 0, 0, 1), grouped, n));
    EXPECT_FALSE(IntersectSphereOptimizedPlanes(Vector4f(2.01f, 0, 0, 1), grouped, n));
}

TEST(Intersection, SphereAgainstTransformedBoxMatchesExactDistance)
{
    // Rotation only (type 0), uniform scale (type 1), orthogonal non-uniform scale (type 2):
    // each path is exact, so it agrees with the distance to the placed box.
    struct Case { const char* name; Vector3f scale; uint32_t type; };
    const Case cases[] = {
        { "rotation", Vector3f(1, 1, 1), kNoScaleTransform },
        { "uniform", Vector3f(2.5f, 2.5f, 2.5f), kUniformScaleTransform },
        { "non-uniform", Vector3f(0.5f, 2.0f, 3.0f), kNonUniformScaleTransform },
        { "mirrored non-uniform", Vector3f(-0.5f, 2.0f, 3.0f), kNonUniformScaleTransform | kOddNegativeScaleTransform },
    };
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> position(-8.0f, 8.0f), radius(0.1f, 4.0f);
    const AABB box(Vector3f(0.5f, -0.5f, 1), Vector3f(1, 2, 0.5f));
    for (const Case& c : cases)
    {
        int decided = 0;
        for (int i = 0; i < 400; ++i)
        {
            Matrix4x4f m;
            m.SetTRS(Vector3f(1, 2, 3), RandomRotation(rng), c.scale);
            const Vector4f sphere(position(rng), position(rng), position(rng), radius(rng));
            const double distance = DistanceToPlacedBox(box, m, Vector3f(sphere.x, sphere.y, sphere.z));
            if (std::fabs(distance - sphere.w) < 1e-3)
                continue; // too close to call in float
            ++decided;
            EXPECT_EQ(IntersectTransformedAABBSphere(box, m, c.type, sphere), distance < sphere.w) << c.name;
        }
        EXPECT_GT(decided, 300) << c.name;
    }
}

TEST(Intersection, SphereAgainstSkewedBoxIsConservative)
{
    // Skewed axes: never misses a sphere that touches the box; far spheres are rejected.
    Matrix4x4f skew;
    skew.SetAxesAndPosition(Vector3f(1, 2, 3), Vector3f(1, 0, 0), Vector3f(0.6f, 1, 0), Vector3f(0, 0.3f, 2));
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    std::mt19937 rng(43);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), radius(0.05f, 1.0f);
    for (int i = 0; i < 300; ++i)
    {
        // A point of the box, pushed out by less than the radius, must intersect.
        const Vector3f local(unit(rng), unit(rng), unit(rng));
        Vector3f world;
        for (int k = 0; k < 3; ++k)
            world[k] = skew.Get(k, 0) * local.x + skew.Get(k, 1) * local.y + skew.Get(k, 2) * local.z + skew.Get(k, 3);
        const float r = radius(rng);
        const Vector3f offset = Normalize(Vector3f(unit(rng), unit(rng), unit(rng) + 2.0f)) * (0.99f * r);
        EXPECT_TRUE(IntersectTransformedAABBSphere(box, skew, kNonUniformScaleTransform, Vector4f(world.x + offset.x, world.y + offset.y, world.z + offset.z, r)));
    }
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, skew, kNonUniformScaleTransform, Vector4f(20, 20, 20, 1)));

    // Centred on the placed box centre: true for any positive radius.
    EXPECT_TRUE(IntersectTransformedAABBSphere(AABB(Vector3f(0.2f, 0.3f, 0.4f), Vector3f(1, 1, 1)), skew, kNonUniformScaleTransform,
                                               Vector4f(1 + 0.2f + 0.6f * 0.3f, 2 + 0.3f + 0.3f * 0.4f, 3 + 0.8f, 1e-6f)));

    // A singular basis (two equal axes) gives zero normals and so true: conservative by design.
    Matrix4x4f flat;
    flat.SetAxesAndPosition(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1));
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, flat, kNonUniformScaleTransform, Vector4f(50, 50, 50, 0.1f)));
}
