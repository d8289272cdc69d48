#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " axis " << i;
}

// The hull of the eight corners placed by glm, as centre and extent.
AABB GlmCornerHull(const AABB& box, const Matrix4x4f& m)
{
    const glm::mat4 g = glm::make_mat4(m.GetPtr());
    glm::vec3 min(std::numeric_limits<float>::infinity()), max(-std::numeric_limits<float>::infinity());
    for (int k = 0; k < 8; ++k)
    {
        const glm::vec3 sign((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f);
        const glm::vec3 corner = glm::vec3(box.m_Center.x, box.m_Center.y, box.m_Center.z) + sign * glm::vec3(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z);
        const glm::vec3 p = glm::vec3(g * glm::vec4(corner, 1.0f));
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    const glm::vec3 c = (min + max) * 0.5f, e = (max - min) * 0.5f;
    return AABB(Vector3f(c.x, c.y, c.z), Vector3f(e.x, e.y, e.z));
}
} // namespace

TEST(BoundingVolumes, TurnAboutZSwapsExtentsAndNegativeScaleKeepsThemPositive)
{
    Matrix4x4f turn;
    turn.SetTR(Vector3f(0, 0, 0), Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
    AABB out;
    TransformAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)), turn, out);
    ExpectNear(Vector3f(2, 1, 3), out.m_Extent, 1e-6f, "turned");

    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(-2, -2, -2));
    TransformAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), mirror, out);
    EXPECT_EQ(Vector3f(2, 4, 6), out.m_Extent);
    EXPECT_EQ(Vector3f(-2, 0, 0), out.m_Center);
}

TEST(BoundingVolumes, ByCornersAgreesWithTheFastFormAndGlmForAffineMatrices)
{
    std::mt19937 random(20261230);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                m.Get(row, column) = unit(random) * (column == 3 ? 10.0f : 2.0f);
        const AABB box(Vector3f(unit(random), unit(random), unit(random)), Vector3f(unit(random) + 1.0f, unit(random) + 1.0f, unit(random) + 1.0f));
        AABB fast, byCorners;
        TransformAABB(box, m, fast);
        TransformAABBByCorners(box, m, byCorners);
        const AABB reference = GlmCornerHull(box, m);
        ExpectNear(fast.m_Center, byCorners.m_Center, 1e-5f, "centre");
        ExpectNear(fast.m_Extent, byCorners.m_Extent, 1e-5f, "extent");
        ExpectNear(reference.m_Center, fast.m_Center, 1e-5f, "glm centre");
        ExpectNear(reference.m_Extent, fast.m_Extent, 1e-5f, "glm extent");
    }
}

TEST(BoundingVolumes, MinMaxBoxAndCornersFollowTheirOrder)
{
    Vector3f corners[8];
    GetAABBCorners(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)), corners);
    EXPECT_EQ(Vector3f(0, 1, 2), corners[0]);
    EXPECT_EQ(Vector3f(2, 1, 2), corners[1]);
    EXPECT_EQ(Vector3f(0, 3, 2), corners[2]);
    EXPECT_EQ(Vector3f(2, 3, 4), corners[7]);

    Matrix4x4f m;
    m.SetTRS(Vector3f(5, 0, 0), Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)), Vector3f(1, 2, 1));
    MinMaxAABB out;
    TransformMinMaxAABB(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), m, out);
    // x -> y, y (scaled 2) -> -x: x spans [5 - 2, 5], y [0, 1].
    ExpectNear(Vector3f(3, 0, 0), out.m_Min, 1e-6f, "min");
    ExpectNear(Vector3f(5, 1, 1), out.m_Max, 1e-6f, "max");
}

TEST(BoundingVolumes, PointDistanceAndContainment)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        Vector3f point;
        float sqrDistance;
    } const cases[] = {
        {Vector3f(0, 0, 0), 0.0f}, {Vector3f(1, 0.5f, 0), 0.0f}, {Vector3f(2, 0, 0), 1.0f}, {Vector3f(0, -2, 0), 1.0f}, {Vector3f(2, 2, 2), 3.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(c.sqrDistance, SqrDistancePointAABB(c.point, box)) << c.point.x << " " << c.point.y << " " << c.point.z;

    EXPECT_TRUE(IsAABBInsideAABB(box, box));
    EXPECT_TRUE(IsAABBInsideAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), box));
    EXPECT_FALSE(IsAABBInsideAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.6f, 1, 1)), box));
    EXPECT_FALSE(IsAABBInsideAABB(box, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0.5f))));
}

TEST(BoundingVolumes, CapsuleInsideSphereIsStrict)
{
    const Sphere sphere{Vector3f(0, 0, 0), 3.0f};
    struct Case
    {
        Capsule capsule;
        bool inside;
    } const cases[] = {
        {{Vector3f(-1, 0, 0), Vector3f(1, 0, 0), 1.0f}, true},
        {{Vector3f(-1, 0, 0), Vector3f(2, 0, 0), 1.0f}, false},  // end point on the shrunken radius 2
        {{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 3.0f}, false},   // radius not smaller
        {{Vector3f(0, 0, 0), Vector3f(0, 0, 0), std::numeric_limits<float>::quiet_NaN()}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, IsCapsuleInsideSphere(c.capsule, sphere)) << c.capsule.end.x << " r " << c.capsule.radius;
}
