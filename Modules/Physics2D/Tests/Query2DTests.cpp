// The 2D queries over box colliders in the default scene: the filter's trigger, depth and
// normal-angle rules, rays that start inside colliders, and the infinite ray. (Ordering,
// result arrays and ray intersections are covered where scripts call them.)
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/PhysicsQuery2D.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace query2dtest
{
class Query2D : public physics2dtest::Physics2D
{
protected:
    BoxCollider2D& Box(const char* name, const Vector3f& position)
    {
        return *static_cast<BoxCollider2D*>(AddComponent(MakeObject(name, position), TypeOf<BoxCollider2D>()));
    }
    int32_t Cast(const Vector2f& origin, const Vector2f& direction, const ContactFilter& filter, float distance = 10.0f)
    {
        m_Hits[0] = m_Hits[1] = RaycastHit2D{};
        return PhysicsQuery2D::Raycast(Manager().DefaultPhysicsSceneHandle(), origin, direction, filter, m_Hits, 2, distance);
    }

    RaycastHit2D m_Hits[2];
};

ContactFilter AngleFilter(float minimum, float maximum, bool outside)
{
    ContactFilter filter = {};
    filter.m_UseNormalAngle = true;
    filter.m_UseOutsideNormalAngle = outside;
    filter.m_MinNormalAngle = minimum;
    filter.m_MaxNormalAngle = maximum;
    return filter;
}

TEST_F(Query2D, NormalAnglesWrapByJustShortOfAFullTurn)
{
    Box("Target", Vector3f(0.0f, 0.0f, 0.0f));
    struct Case
    {
        Vector2f origin, direction; // the face hit: (-1, 0) 180, (1, 0) 0, (0, -1) 269.9999
        float minimum, maximum;
        bool outside;
        int32_t hits;
    };
    const Case cases[] = {
        {{-3, 0}, {1, 0}, 170.0f, 190.0f, false, 1},
        {{-3, 0}, {1, 0}, 170.0f, 190.0f, true, 0},
        {{-3, 0}, {1, 0}, 350.0f, 10.0f, false, 1}, // ordered to 10..350, no wrap past 0
        {{-3, 0}, {1, 0}, 0.0f, 90.0f, false, 0},
        {{3, 0}, {-1, 0}, 0.0f, 0.0f, false, 1},
        {{3, 0}, {-1, 0}, -20.0f, NAN, false, 1},
        {{0, -3}, {0, 1}, 269.9999f, 269.9999f, false, 1},
        {{0, -3}, {0, 1}, 270.0f, 720.0f, false, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.hits, Cast(c.origin, c.direction, AngleFilter(c.minimum, c.maximum, c.outside)))
            << "from (" << c.origin.x << ", " << c.origin.y << ") in " << c.minimum << ".." << c.maximum << (c.outside ? " outside" : "");
    }
}

TEST_F(Query2D, AClosedDepthRangeAndItsOutside)
{
    Box("AtZero", Vector3f(0.0f, 0.0f, 0.0f));
    Box("Behind", Vector3f(0.0f, 3.0f, 0.001f));
    ContactFilter filter = {};
    filter.m_UseDepth = true;
    struct Case
    {
        float y;
        bool outside;
        int32_t hits;
    };
    for (const Case& c : {Case{0.0f, false, 1}, Case{0.0f, true, 0}, Case{3.0f, false, 0}, Case{3.0f, true, 1}})
    {
        filter.m_UseOutsideDepth = c.outside;
        EXPECT_EQ(c.hits, Cast(Vector2f(-3.0f, c.y), Vector2f(1.0f, 0.0f), filter)) << "y " << c.y << (c.outside ? " outside" : "");
    }
}

TEST_F(Query2D, TriggersNeedTheFilterAndTheSetting)
{
    BoxCollider2D& trigger = Box("Trigger", Vector3f(0.0f, 0.0f, 0.0f));
    trigger.m_IsTrigger = true;
    trigger.Recreate(nullptr);
    ContactFilter filter = {};
    for (int i = 0; i < 4; ++i)
    {
        filter.m_UseTriggers = (i & 1) != 0;
        Settings().m_QueriesHitTriggers = (i & 2) != 0;
        EXPECT_EQ(i == 3 ? 1 : 0, Cast(Vector2f(-3.0f, 0.0f), Vector2f(1.0f, 0.0f), filter)) << "case " << i;
        EXPECT_EQ(i == 3, PhysicsQuery2D::OverlapPoint(Manager().DefaultPhysicsSceneHandle(), Vector2f(), filter) != nullptr) << "case " << i;
    }
}

TEST_F(Query2D, ARayFromInsideReportsItsStartOnceWithTheNormalBack)
{
    BoxCollider2D& around = Box("Around", Vector3f(0.0f, 0.0f, 0.0f));
    const ContactFilter filter = {};
    Settings().m_QueriesStartInColliders = true;
    ASSERT_EQ(1, Cast(Vector2f(0.1f, 0.0f), Vector2f(1.0f, 0.0f), filter));
    EXPECT_EQ(around.GetInstanceID(), m_Hits[0].collider);
    EXPECT_EQ(Vector2f(0.1f, 0.0f), m_Hits[0].point);
    EXPECT_EQ(Vector2f(-1.0f, 0.0f), m_Hits[0].normal);
    EXPECT_EQ(0.0f, m_Hits[0].fraction);

    Settings().m_QueriesStartInColliders = false;
    EXPECT_EQ(0, Cast(Vector2f(0.1f, 0.0f), Vector2f(1.0f, 0.0f), filter));
}

TEST_F(Query2D, AZeroRayFindsWhatContainsItsStartByDepth)
{
    BoxCollider2D& back = Box("Back", Vector3f(0.0f, 0.0f, 5.0f));
    BoxCollider2D& front = Box("Front", Vector3f(0.2f, 0.0f, -1.0f));
    Box("Aside", Vector3f(5.0f, 0.0f, -2.0f));
    Settings().m_QueriesStartInColliders = true;
    ASSERT_EQ(2, Cast(Vector2f(0.1f, 0.0f), Vector2f(), ContactFilter{}));
    EXPECT_EQ(front.GetInstanceID(), m_Hits[0].collider);
    EXPECT_EQ(back.GetInstanceID(), m_Hits[1].collider);
    EXPECT_EQ(Vector2f(), m_Hits[0].normal);
    EXPECT_EQ(Vector2f(0.1f, 0.0f), m_Hits[1].centroid);
    Settings().m_QueriesStartInColliders = false;
    EXPECT_EQ(0, Cast(Vector2f(0.1f, 0.0f), Vector2f(), ContactFilter{}));
}

TEST_F(Query2D, AnInfiniteRayReportsFractionsAsDistances)
{
    Box("Far", Vector3f(500.0f, 0.0f, 0.0f));
    ASSERT_EQ(1, Cast(Vector2f(), Vector2f(3.0f, 0.0f), ContactFilter{}, INFINITY));
    EXPECT_NEAR(499.5f, m_Hits[0].distance, 0.02f);
    EXPECT_FLOAT_EQ(m_Hits[0].distance, m_Hits[0].fraction);
    EXPECT_EQ(0, Cast(Vector2f(), Vector2f(3.0f, 0.0f), ContactFilter{}, 400.0f));
    // A distance too large to reach casts as far as an infinite one.
    EXPECT_EQ(1, Cast(Vector2f(), Vector2f(1.0f, 0.0f), ContactFilter{}, FLT_MAX));
}
// Values no script should pass still give an answer: no assertion of the library, no hang.
TEST_F(Query2D, NonFiniteArgumentsAnswerWithoutFault)
{
    Box("Target", Vector3f(2.0f, 0.0f, 0.0f));
    Settings().m_QueriesStartInColliders = true;
    const PhysicsSceneHandle2D scene = Manager().DefaultPhysicsSceneHandle();
    const float values[] = {NAN, INFINITY, -INFINITY, FLT_MAX, -FLT_MAX};
    dynamic_array<Collider2D*> colliders(MemLabelIdentifier::TempAlloc);
    dynamic_array<RaycastHit2D> hits(MemLabelIdentifier::TempAlloc);
    for (float bad : values)
    {
        Cast(Vector2f(bad, 0.0f), Vector2f(1.0f, 0.0f), ContactFilter{});
        Cast(Vector2f(), Vector2f(bad, bad), ContactFilter{});
        Cast(Vector2f(), Vector2f(1.0f, 0.0f), ContactFilter{}, bad);
        Cast(Vector2f(-FLT_MAX, 0.0f), Vector2f(1.0f, 0.0f), ContactFilter{}, bad);
        PhysicsQuery2D::OverlapPoint(scene, Vector2f(bad, bad), ContactFilter{});
        PhysicsQuery2D::OverlapBoxAll(scene, Vector2f(bad, 0.0f), Vector2f(1.0f, 1.0f), 0.0f, ContactFilter{}, colliders);
        PhysicsQuery2D::OverlapBoxAll(scene, Vector2f(2.0f, 0.0f), Vector2f(bad, bad), bad, ContactFilter{}, colliders);
        PhysicsQuery2D::GetRayIntersectionAll(scene, Vector3f(bad, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), -1, hits, 20.0f);
        PhysicsQuery2D::GetRayIntersectionAll(scene, Vector3f(2.0f, 0.0f, bad), Vector3f(bad, 0.0f, 1.0f), -1, hits, bad);
    }
    // The sane query still answers afterwards.
    EXPECT_EQ(1, Cast(Vector2f(), Vector2f(1.0f, 0.0f), ContactFilter{}));
    EXPECT_TRUE(m_Log.Messages().empty());
}
} // namespace query2dtest
