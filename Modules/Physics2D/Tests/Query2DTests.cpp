// The 2D queries over box colliders in the default scene: the filter's trigger, depth and
// normal-angle rules, rays that start inside colliders, and the infinite ray; the interface's
// slots and its ray. (Ordering, result arrays and ray intersections are covered where scripts
// call them.)
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2Fixture.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/PhysicsQuery2D.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/ModuleInterface.h"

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

namespace query2dtest
{
// A second fixture nearer the ray's start, owned by the same collider: one hit, the nearer.
TEST_F(Query2D, TwoFixturesOfOneColliderGiveOneHitTheNearer)
{
    BoxCollider2D& box = Box("Twice", Vector3f(4.0f, 0.0f, 0.0f));
    b2PolygonShape nearer;
    nearer.SetAsBox(0.5f, 0.5f, b2Vec2(2.0f, 0.0f), 0.0f);
    kb2::b2FixtureDef def;
    def.shape = &nearer;
    def.userData = &box;
    kb2::b2Fixture* extra = DefaultScene().GetGroundBody()->CreateFixture(def);
    EXPECT_EQ(1, Cast(Vector2f(), Vector2f(1.0f, 0.0f), ContactFilter{}));
    EXPECT_NEAR(1.5f, m_Hits[0].distance, 0.02f);
    DefaultScene().GetGroundBody()->DestroyFixture(extra);
}

TEST_F(Query2D, NonAllocKeepsTheNearestAndAnEmptyBufferSyncsNothing)
{
    for (int32_t i = 0; i < 5; ++i)
        Box("Row", Vector3f(10.0f - 2.0f * float(i), 0.0f, 0.0f));
    ASSERT_EQ(2, Cast(Vector2f(), Vector2f(1.0f, 0.0f), ContactFilter{}, 20.0f));
    EXPECT_NEAR(1.5f, m_Hits[0].distance, 0.02f);
    EXPECT_NEAR(3.5f, m_Hits[1].distance, 0.02f);

    Settings().m_AutoSyncTransforms = true;
    Rigidbody2D& moved = MakeBody("Moved", Vector3f(0.0f, 5.0f, 0.0f), Rigidbody2D::kKinematic);
    TransformOf(moved).SetPosition(Vector3f(3.0f, 5.0f, 0.0f));
    EXPECT_EQ(0, PhysicsQuery2D::Raycast(Manager().DefaultPhysicsSceneHandle(), Vector2f(), Vector2f(1.0f, 0.0f), ContactFilter{}, m_Hits, 0, 20.0f));
    EXPECT_EQ(0.0f, BodyPosition(moved).x) << "no Transform sync for an empty buffer";
    Cast(Vector2f(), Vector2f(1.0f, 0.0f), ContactFilter{});
    EXPECT_EQ(3.0f, BodyPosition(moved).x);
}

TEST_F(Query2D, OverlapPointPrefersTheLowerDepth)
{
    Box("Back", Vector3f(0.0f, 0.0f, 5.0f));
    BoxCollider2D& front = Box("Front", Vector3f(0.1f, 0.0f, -1.0f));
    EXPECT_EQ(&front, PhysicsQuery2D::OverlapPoint(Manager().DefaultPhysicsSceneHandle(), Vector2f(0.05f, 0.0f), ContactFilter{}));
}

// The 3D ray meets a collider's depth plane outside its shape: that collider is not listed.
TEST_F(Query2D, RayIntersectionDropsAColliderMissedAtItsDepth)
{
    BoxCollider2D& near = Box("Near", Vector3f(0.0f, 0.0f, 0.0f));
    Box("Missed", Vector3f(0.0f, 0.0f, 8.0f));
    dynamic_array<RaycastHit2D> hits(MemLabelIdentifier::TempAlloc);
    // Slanted: at z = 0 the ray is at x = 0.2, at z = 8 at x = 1.8 (outside the unit box).
    ASSERT_EQ(1, PhysicsQuery2D::GetRayIntersectionAll(Manager().DefaultPhysicsSceneHandle(), Vector3f(0.2f, 0.0f, 0.0f) - Vector3f(2.0f, 0.0f, 10.0f),
                     Vector3f(2.0f, 0.0f, 10.0f), -1, hits, INFINITY));
    EXPECT_EQ(near.GetInstanceID(), hits[0].collider);
}
} // namespace query2dtest

namespace query2dtest
{
// The interface's operations keep the fixed slots that modules built against it call: on this
// ABI a pointer to a virtual member holds 1 + the slot's byte offset in the table.
TEST(Physics2DInterface, OperationsKeepTheirSlots)
{
    struct Slot
    {
        const char* name;
        ptrdiff_t entry;
        int32_t slot;
    };
    const auto entry = [](auto member) {
        ptrdiff_t words[2];
        static_assert(sizeof(member) == sizeof(words));
        std::memcpy(words, &member, sizeof(words));
        return words[0];
    };
    const Slot slots[] = {
        {"FixedUpdate", entry(&IPhysics2D::FixedUpdate), 2},
        {"DynamicUpdate", entry(&IPhysics2D::DynamicUpdate), 3},
        {"CreateCollision2D", entry(&IPhysics2D::CreateCollision2D), 4},
        {"GetRayIntersection", entry(&IPhysics2D::GetRayIntersection), 5},
        {"FindParticleCollisions", entry(&IPhysics2D::FindParticleCollisions), 6},
        {"TestParticleSegments", entry(&IPhysics2D::TestParticleSegments), 7},
        {"GetCollisionGameObject", entry(&IPhysics2D::GetCollisionGameObject), 8},
        {"ApplyParticleForces", entry(&IPhysics2D::ApplyParticleForces), 9},
        {"GetRigidbodyVelocity", entry(&IPhysics2D::GetRigidbodyVelocity), 10},
        {"IsRigidbodyKinematic", entry(&IPhysics2D::IsRigidbodyKinematic), 11},
        {"AutoSyncTransforms", entry(&IPhysics2D::AutoSyncTransforms), 12},
        {"SetAutoSyncTransforms", entry(&IPhysics2D::SetAutoSyncTransforms), 13},
        {"GetAutoSyncTransforms", entry(&IPhysics2D::GetAutoSyncTransforms), 14},
        {"CreatePhysicsScene", entry(&IPhysics2D::CreatePhysicsScene), 15},
        {"DestroyPhysicsScene", entry(&IPhysics2D::DestroyPhysicsScene), 16},
        {"IsDefaultPhysicsScene", entry(&IPhysics2D::IsDefaultPhysicsScene), 17},
        {"DefaultPhysicsSceneHandle", entry(&IPhysics2D::DefaultPhysicsSceneHandle), 18},
        {"GetPhysicsSceneHandle", entry(&IPhysics2D::GetPhysicsSceneHandle), 19},
        {"GetPhysicsManager2D", entry(&IPhysics2D::GetPhysicsManager2D), 20},
    };
    for (const Slot& slot : slots)
        EXPECT_EQ(1 + slot.slot * ptrdiff_t(sizeof(void*)), slot.entry) << slot.name;
}

// A ray through the interface: the first hit, and the game object it stands for, which is the
// attached rigid body's.
TEST_F(Query2D, InterfaceRayHitStandsForTheAttachedBody)
{
    Rigidbody2D& body = MakeBody("Body", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
    GameObject& child = MakeObject("Child", Vector3f(3.0f, 0.0f, 0.0f), &TransformOf(body));
    AddComponent(child, TypeOf<BoxCollider2D>());
    Box("Alone", Vector3f(-3.0f, 0.0f, 0.0f));
    IPhysics2D& physics = *GetModuleInterface<IPhysics2D>();
    ASSERT_EQ(&Manager(), physics.GetPhysicsManager2D());
    const PhysicsSceneHandle2D scene = physics.DefaultPhysicsSceneHandle();
    RaycastHit2D hit;
    ASSERT_TRUE(physics.GetRayIntersection(scene, Vector3f(3.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), -1, hit, 20.0f));
    EXPECT_NEAR(10.0f, hit.distance, 1e-5f);
    EXPECT_EQ(&body.GetGameObject(), physics.GetCollisionGameObject(hit));
    ASSERT_TRUE(physics.GetRayIntersection(scene, Vector3f(-3.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), -1, hit, 20.0f));
    EXPECT_STREQ("Alone", physics.GetCollisionGameObject(hit)->GetName());
    EXPECT_FALSE(physics.GetRayIntersection(scene, Vector3f(0.0f, 5.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), -1, hit, 20.0f));
    EXPECT_EQ(0, hit.collider);
    EXPECT_EQ(nullptr, physics.GetCollisionGameObject(hit));
}
} // namespace query2dtest
