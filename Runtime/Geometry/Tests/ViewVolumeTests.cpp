#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include "Runtime/Geometry/ViewVolume.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
Matrix4x4f ViewVolumeFromGlm(const glm::mat4& g)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = glm::value_ptr(g)[i];
    return m;
}

void ExpectNearPoint(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " axis " << i;
}

// An axis-aligned box as six outward-wound quadrilaterals (24 vertices).
struct BoxPolyhedron
{
    uint8_t counts[6] = {4, 4, 4, 4, 4, 4};
    Vector3f vertices[24];

    BoxPolyhedron(const Vector3f& lo, const Vector3f& hi)
    {
        const Vector3f c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
            {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
        for (int f = 0; f < 6; ++f)
            for (int k = 0; k < 4; ++k)
                vertices[4 * f + k] = c[faces[f][k]];
    }
    ViewVolumePolyhedron Get() const { return ViewVolumePolyhedron{counts, 6, vertices}; }
};

const glm::mat4 kPerspective = glm::perspective(glm::radians(60.0f), 1.5f, 0.5f, 20.0f);
} // namespace

TEST(ViewVolume, FrustumCornersFollowTheClipCubeAndSliceKeepsThemAtZeroAndOne)
{
    const glm::mat4 projection = glm::ortho(-1.0f, 2.0f, -0.5f, 1.5f, 1.0f, 3.0f);
    Vector3f corners[kFrustumCornerCount];
    ComputeFrustumCorners(ViewVolumeFromGlm(glm::inverse(projection)), corners);
    // glm's view space looks down -z: clip z = -1 is the near plane at z = -1.
    ExpectNearPoint(Vector3f(-1.0f, -0.5f, -1.0f), corners[0], 1e-5f, "corner 0");
    ExpectNearPoint(Vector3f(2.0f, 1.5f, -1.0f), corners[2], 1e-5f, "corner 2");
    ExpectNearPoint(Vector3f(-1.0f, 1.5f, -3.0f), corners[7], 1e-5f, "corner 7");

    Vector3f same[kFrustumCornerCount];
    SliceFrustumCorners(corners, 0.0f, 1.0f, same);
    for (int i = 0; i < kFrustumCornerCount; ++i)
        EXPECT_EQ(0, memcmp(&corners[i], &same[i], sizeof(Vector3f))) << i;

    Vector3f middle[kFrustumCornerCount];
    SliceFrustumCorners(corners, 0.25f, 0.5f, middle);
    EXPECT_NEAR(-1.5f, middle[0].z, 1e-5f);
    EXPECT_NEAR(-2.0f, middle[4].z, 1e-5f);

    // A point at w = 0 gives the origin.
    Matrix4x4f flat = Matrix4x4f::identity;
    flat.Get(3, 3) = 0.0f;
    ComputeFrustumCorners(flat, corners);
    ExpectNearPoint(Vector3f(0.0f, 0.0f, 0.0f), corners[0], 0.0f, "w = 0");
}

TEST(ViewVolume, BoundingSphereOfABoxFrustumIsItsCircumscribedSphere)
{
    const glm::mat4 projection = glm::ortho(-2.0f, 1.0f, -1.0f, 3.0f, 0.5f, 4.0f);
    Vector3f corners[kFrustumCornerCount];
    ComputeFrustumCorners(ViewVolumeFromGlm(glm::inverse(projection)), corners);
    Vector3f centre;
    float radius = 0.0f;
    ComputeFrustumBoundingSphere(corners, centre, radius);
    ExpectNearPoint(Vector3f(-0.5f, 1.0f, -2.25f), centre, 1e-5f, "centre");
    EXPECT_NEAR(0.5f * std::sqrt(9.0f + 16.0f + 3.5f * 3.5f), radius, 1e-5f);

    // A perspective slice: every corner lies inside the sphere.
    ComputeFrustumCorners(ViewVolumeFromGlm(glm::inverse(kPerspective)), corners);
    const float slices[3][2] = {{0.0f, 1.0f}, {0.0f, 0.05f}, {0.3f, 0.35f}};
    for (const float* slice : slices)
    {
        Vector3f sliced[kFrustumCornerCount];
        SliceFrustumCorners(corners, slice[0], slice[1], sliced);
        ComputeFrustumBoundingSphere(sliced, centre, radius);
        for (const Vector3f& c : sliced)
            EXPECT_LE(Magnitude(c - centre), radius * (1.0f + 1e-5f)) << slice[0] << ".." << slice[1];
    }
}

TEST(ViewVolume, SphereThroughFourPoints)
{
    const float k = 1.0f / std::sqrt(3.0f);
    const Vector3f tetrahedron[4] = {{k, k, k}, {k, -k, -k}, {-k, k, -k}, {-k, -k, k}};
    Vector3f centre(9.0f, 9.0f, 9.0f);
    float radius = 0.0f;
    ASSERT_TRUE(ComputeSphereThroughFourPoints(tetrahedron, centre, radius));
    ExpectNearPoint(Vector3f(0.0f, 0.0f, 0.0f), centre, 1e-5f, "centre");
    EXPECT_NEAR(1.0f, radius, 1e-5f);

    const Vector3f moved[4] = {{3, 0, 0}, {1, 2, 0}, {1, 0, 2}, {1, 0, -2}};
    ASSERT_TRUE(ComputeSphereThroughFourPoints(moved, centre, radius));
    ExpectNearPoint(Vector3f(1.0f, 0.0f, 0.0f), centre, 1e-5f, "moved centre");
    EXPECT_NEAR(2.0f, radius, 1e-5f);

    // Coplanar points have no sphere: nothing is written.
    const Vector3f flat[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    EXPECT_FALSE(ComputeSphereThroughFourPoints(flat, centre, radius));
    EXPECT_NEAR(2.0f, radius, 1e-5f);
}

TEST(ViewVolume, BoundingSphereOfAFlatFrustumFallsBackToTheNearFaceSphere)
{
    // All corners in the plane z = 0: steps 1 and 2 fail and the four points are coplanar.
    const Vector3f corners[kFrustumCornerCount] = {{0, 0, 0}, {5, 0, 0}, {5, 1, 0}, {0, 1, 0}, {10, 0, 0}, {10, 0, 0}, {10, 1, 0}, {10, 1, 0}};
    Vector3f centre;
    float radius = -1.0f;
    ComputeFrustumBoundingSphere(corners, centre, radius);
    ExpectNearPoint(Vector3f(0.0f, 0.5f, 0.0f), centre, 1e-6f, "centre");
    EXPECT_NEAR(0.5f, radius, 1e-6f);
}

TEST(ViewVolume, ClipPolygonByPlaneKeepsTheInnerSideAndCollectsCrossings)
{
    const Vector3f square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    dynamic_array<Vector3f> out, cap;
    // x <= 0.5
    ASSERT_TRUE(ClipPolygonByPlane(square, 4, Plane(Vector3f(-1, 0, 0), 0.5f), out, cap));
    ASSERT_EQ(4u, out.size());
    ExpectNearPoint(Vector3f(0.5f, -1.0f, 0.0f), out[0], 1e-6f, "crossing out");
    ExpectNearPoint(Vector3f(0.5f, 1.0f, 0.0f), out[1], 1e-6f, "crossing in");
    ExpectNearPoint(Vector3f(-1.0f, 1.0f, 0.0f), out[2], 0.0f, "kept");
    ExpectNearPoint(Vector3f(-1.0f, -1.0f, 0.0f), out[3], 0.0f, "kept");
    ASSERT_EQ(2u, cap.size());

    out.clear();
    cap.clear();
    EXPECT_FALSE(ClipPolygonByPlane(square, 4, Plane(Vector3f(1, 0, 0), -5.0f), out, cap));
    EXPECT_FALSE(ClipPolygonByPlane(square, 2, Plane(Vector3f(1, 0, 0), 5.0f), out, cap));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(cap.empty());
}

TEST(ViewVolume, ClipFrustumToAContainingBoxAppendsEveryFaceVertexWithItsExit)
{
    const glm::mat4 projection = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 3.0f);
    Vector3f corners[kFrustumCornerCount];
    ComputeFrustumCorners(ViewVolumeFromGlm(glm::inverse(projection)), corners);
    const MinMaxAABB box(Vector3f(-4, -4, -10), Vector3f(4, 4, 10));
    const Vector3f direction(0, 0, 1); // rays go towards -z, leaving at z = -10
    dynamic_array<Vector3f> out;
    ClipFrustumToBoxAndExtrude(corners, direction, box, out);
    ASSERT_EQ(48u, out.size());
    // Each of the six clips outputs a face from its second point on: after six clips a
    // quadrilateral starts at its third corner.
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
        {
            const Vector3f& p = corners[kFaces[f][(k + 2) % 4]];
            const size_t at = size_t(2 * (4 * f + k));
            ExpectNearPoint(p, out[at], 1e-6f, "face vertex");
            ExpectNearPoint(Vector3f(p.x, p.y, -10.0f), out[at + 1], 1e-5f, "exit");
        }

    // A box away from the frustum leaves nothing.
    out.clear();
    ClipFrustumToBoxAndExtrude(corners, direction, MinMaxAABB(Vector3f(10, 10, 10), Vector3f(11, 11, 11)), out);
    EXPECT_TRUE(out.empty());

    // A box cutting the frustum at x <= 0: every point kept lies inside it, the caps included.
    ClipFrustumToBoxAndExtrude(corners, direction, MinMaxAABB(Vector3f(-4, -4, -10), Vector3f(0, 4, 10)), out);
    ASSERT_FALSE(out.empty());
    for (const Vector3f& p : out)
        EXPECT_LE(p.x, 1e-6f);
}

TEST(ViewVolume, PyramidPoints)
{
    Vector3f points[5];
    ComputePyramidPoints(Matrix4x4f::identity, 2.0f, 4.0f, points);
    const Vector3f expected[5] = {{0, 0, 0}, {-0.5f, -0.5f, 2}, {0.5f, -0.5f, 2}, {0.5f, 0.5f, 2}, {-0.5f, 0.5f, 2}};
    for (int i = 0; i < 5; ++i)
        ExpectNearPoint(expected[i], points[i], 0.0f, "pyramid");

    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(1, 2, 3));
    ComputePyramidPoints(moved, 2.0f, 4.0f, points);
    ExpectNearPoint(Vector3f(1, 2, 3), points[0], 0.0f, "apex");
    ExpectNearPoint(Vector3f(1.5f, 2.5f, 5), points[3], 0.0f, "corner");
}

TEST(ViewVolume, ClippedNDCBounds)
{
    const Matrix4x4f m = ViewVolumeFromGlm(kPerspective);
    MinMaxAABB box;

    // Behind the camera (view z > 0): w < 0 everywhere.
    const BoxPolyhedron behind(Vector3f(-1, -1, 2), Vector3f(1, 1, 3));
    ComputeClippedNDCBounds(behind.Get(), m, box);
    EXPECT_TRUE(std::isinf(box.m_Min.x) && box.m_Min.x > 0 && std::isinf(box.m_Max.x) && box.m_Max.x < 0);

    // Inside the view: the projected extent of its corners.
    const Vector3f lo(-0.5f, -0.25f, -6.0f), hi(0.75f, 0.5f, -4.0f);
    const BoxPolyhedron inside(lo, hi);
    ComputeClippedNDCBounds(inside.Get(), m, box);
    glm::vec3 emin(1e9f), emax(-1e9f);
    for (int k = 0; k < 8; ++k)
    {
        const glm::vec4 c = kPerspective * glm::vec4((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z, 1.0f);
        emin = glm::min(emin, glm::vec3(c) / c.w);
        emax = glm::max(emax, glm::vec3(c) / c.w);
    }
    ExpectNearPoint(Vector3f(emin.x, emin.y, emin.z), box.m_Min, 1e-5f, "inside min");
    ExpectNearPoint(Vector3f(emax.x, emax.y, emax.z), box.m_Max, 1e-5f, "inside max");

    // Larger than the view, around the eye: the whole cube.
    const BoxPolyhedron around(Vector3f(-100, -100, -100), Vector3f(100, 100, 100));
    ComputeClippedNDCBounds(around.Get(), m, box);
    ExpectNearPoint(Vector3f(-1, -1, -1), box.m_Min, 0.0f, "around min");
    ExpectNearPoint(Vector3f(1, 1, 1), box.m_Max, 0.0f, "around max");

    // Off to the side of the view: empty.
    const BoxPolyhedron aside(Vector3f(50, -1, -6), Vector3f(51, 1, -4));
    ComputeClippedNDCBounds(aside.Get(), m, box);
    EXPECT_GT(box.m_Min.x, box.m_Max.x);

    // More than 8 faces or 64 vertices is refused with the empty box.
    uint8_t counts[9] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
    Vector3f vertices[27];
    for (Vector3f& v : vertices)
        v = Vector3f(0, 0, -5);
    ComputeClippedNDCBounds(ViewVolumePolyhedron{counts, 9, vertices}, m, box);
    EXPECT_GT(box.m_Min.x, box.m_Max.x);
    uint8_t big[2] = {40, 40};
    Vector3f many[80];
    for (Vector3f& v : many)
        v = Vector3f(0, 0, -5);
    ComputeClippedNDCBounds(ViewVolumePolyhedron{big, 2, many}, m, box);
    EXPECT_GT(box.m_Min.x, box.m_Max.x);
}
