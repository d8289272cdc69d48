// Collider2D and the box, circle and polygon colliders: which body they attach to and with what
// matrix, their fixtures' parameters, the shapes they generate, auto tiling and the stored forms.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DMaths.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/PolygonDecomposition.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"

namespace collider2dtest
{
using physics2d::kDegToRad;

Quaternionf AboutZ(float degrees)
{
    return Quaternionf(0.0f, 0.0f, std::sin(0.5f * degrees * kDegToRad), std::cos(0.5f * degrees * kDegToRad));
}

// Counts the mass resets of a dynamic body.
class MassResetCounter : public kb2::MassSettings
{
public:
    void OnMassReset(kb2::b2Body&) override { ++resets; }
    int resets = 0;
};

class Collider2D : public physics2dtest::Physics2D
{
protected:
    void SetUp() override
    {
        Physics2D::SetUp();
        Settings().m_AutoSimulation = false;
    }
    template<class T>
    T& Add(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponent(gameObject, TypeOf<T>()));
    }
    static ::Collider2D& Of(kb2::b2Fixture& fixture) { return *static_cast<::Collider2D*>(fixture.GetUserData()); }
    static const b2PolygonShape& Polygon(const ::Collider2D& collider, size_t index = 0)
    {
        return *static_cast<const b2PolygonShape*>(collider.GetFixtures()[index]->GetShape());
    }
    static void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-5f) << "element " << i;
    }
    void Sync()
    {
        Manager().SyncTransforms();
    }
};

// --- Attach

TEST_F(Collider2D, AttachWithoutBodyGoesToGroundWithFullMatrix)
{
    GameObject& gameObject = MakeObject("Ground", Vector3f(1.0f, 2.0f, 0.0f));
    Transform& transform = *gameObject.QueryTransform();
    transform.SetRotation(AboutZ(30.0f));
    transform.SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    ASSERT_EQ(1u, box.GetFixtures().size());
    EXPECT_EQ(DefaultScene().GetGroundBody(), box.GetBody());
    EXPECT_EQ(&box, &Of(*box.GetFixtures()[0]));
    ExpectMatrixNear(transform.GetLocalToWorldMatrix(), box.GetRecordedMatrix());
    EXPECT_EQ(nullptr, box.GetAttachedRigidbody(false));
}

TEST_F(Collider2D, AttachAddedRigidbodyTakesFixturesWithScaleAndShearOnly)
{
    GameObject& gameObject = MakeObject("Body", Vector3f(3.0f, -1.0f, 0.0f));
    Transform& transform = *gameObject.QueryTransform();
    transform.SetRotation(AboutZ(45.0f));
    transform.SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    ASSERT_EQ(DefaultScene().GetGroundBody(), box.GetBody());
    ::Rigidbody2D& body = physics2dtest::AddRigidbody(gameObject, ::Rigidbody2D::kDynamic);
    ASSERT_EQ(1u, box.GetFixtures().size());
    EXPECT_EQ(body.GetBody(), box.GetBody());
    EXPECT_EQ(0u, DefaultScene().GetGroundBody()->GetFixtureCount());
    Matrix4x4f scaleOnly;
    scaleOnly.SetScale(Vector3f(2.0f, 3.0f, 1.0f));
    ExpectMatrixNear(scaleOnly, box.GetRecordedMatrix());
    EXPECT_EQ(Vector3f(2.0f, 3.0f, 1.0f), box.GetRecordedScale());
}

TEST_F(Collider2D, AttachRotatedBoxOnItsOwnBodyIsAxisAligned)
{
    ::Rigidbody2D& body = MakeBody("Turned", Vector3f(0.0f, 0.0f, 0.0f));
    TransformOf(body).SetRotation(AboutZ(30.0f));
    Sync();
    BoxCollider2D& box = Add<BoxCollider2D>(body.GetGameObject());
    const b2PolygonShape& shape = Polygon(box);
    ASSERT_EQ(4, shape.m_count);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(0.5f, std::fabs(shape.m_vertices[i].x), 1e-6f);
        EXPECT_NEAR(0.5f, std::fabs(shape.m_vertices[i].y), 1e-6f);
    }
}

TEST_F(Collider2D, AttachChildRebuildsWhenItMovesNotWhenTheBodyMoves)
{
    ::Rigidbody2D& body = MakeBody("Parent", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& child = MakeObject("Child", Vector3f(1.0f, 0.0f, 0.0f), &TransformOf(body));
    CircleCollider2D& circle = Add<CircleCollider2D>(child);
    ASSERT_EQ(body.GetBody(), circle.GetBody());
    Sync();
    const uint32_t built = circle.GetBuildCount();
    EXPECT_NEAR(1.0f, static_cast<const b2CircleShape*>(circle.GetFixtures()[0]->GetShape())->m_p.x, 1e-6f);

    TransformOf(body).SetPosition(Vector3f(5.0f, 5.0f, 0.0f));
    TransformOf(body).SetRotation(AboutZ(20.0f));
    Sync();
    EXPECT_EQ(built, circle.GetBuildCount()) << "the pose relative to the body did not change";

    child.QueryTransform()->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    Sync();
    EXPECT_EQ(built + 1, circle.GetBuildCount());
    EXPECT_NEAR(2.0f, static_cast<const b2CircleShape*>(circle.GetFixtures()[0]->GetShape())->m_p.x, 1e-5f);
}

TEST_F(Collider2D, AttachDestroyedRigidbodyHandsCollidersToTheNextBodyUp)
{
    ::Rigidbody2D& top = MakeBody("Top", Vector3f(0.0f, 0.0f, 0.0f));
    ::Rigidbody2D& middle = MakeBody("Middle", Vector3f(0.0f, 1.0f, 0.0f), ::Rigidbody2D::kDynamic, &TransformOf(top));
    BoxCollider2D& box = Add<BoxCollider2D>(middle.GetGameObject());
    ASSERT_EQ(middle.GetBody(), box.GetBody());
    GameObject& middleObject = middle.GetGameObject();
    DestroyObjectHighLevel(&middle);
    ASSERT_EQ(1u, box.GetFixtures().size());
    EXPECT_EQ(top.GetBody(), box.GetBody());
    DestroyObjectHighLevel(&top);
    ASSERT_EQ(1u, box.GetFixtures().size());
    EXPECT_EQ(DefaultScene().GetGroundBody(), box.GetBody());
    EXPECT_TRUE(middleObject.IsActive());
}

TEST_F(Collider2D, AttachReparentedColliderMovesToTheBodyAboveIt)
{
    ::Rigidbody2D& body = MakeBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& loose = MakeObject("Loose", Vector3f(2.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Add<BoxCollider2D>(loose);
    ASSERT_EQ(DefaultScene().GetGroundBody(), box.GetBody());
    loose.QueryTransform()->SetParent(&TransformOf(body));
    EXPECT_EQ(body.GetBody(), box.GetBody());
}

TEST_F(Collider2D, AttachDisabledAndInactiveCollidersHaveNoFixtures)
{
    GameObject& gameObject = MakeObject("Toggled", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    box.SetEnabled(false);
    EXPECT_TRUE(box.GetFixtures().empty());
    EXPECT_EQ(0u, DefaultScene().GetGroundBody()->GetFixtureCount());
    box.SetEnabled(true);
    EXPECT_EQ(1u, box.GetFixtures().size());
    gameObject.SetSelfActive(false);
    EXPECT_TRUE(box.GetFixtures().empty());
    gameObject.SetSelfActive(true);
    EXPECT_EQ(1u, box.GetFixtures().size());
}

// --- Fixtures

TEST_F(Collider2D, FixturesDensityFollowsAutoMassAndBodyType)
{
    struct Case
    {
        bool autoMass;
        int32_t type;
        float density;
        float fixtureDensity;
    };
    const Case cases[] = {
        {true, ::Rigidbody2D::kDynamic, 0.0f, 0.0f},
        {true, ::Rigidbody2D::kDynamic, 3.0f, 3.0f},
        {false, ::Rigidbody2D::kDynamic, 5.0f, 1.0f},
        {true, ::Rigidbody2D::kKinematic, 5.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.density);
        ::Rigidbody2D& body = MakeBody("Dense", Vector3f(0.0f, 0.0f, 0.0f), c.type);
        body.SetUseAutoMass(c.autoMass);
        BoxCollider2D& box = Add<BoxCollider2D>(body.GetGameObject());
        box.m_Density = c.density;
        box.Recreate(nullptr);
        EXPECT_EQ(c.fixtureDensity, box.GetFixtures()[0]->GetDensity());
    }
    ::Rigidbody2D& body = MakeBody("Changing", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetUseAutoMass(true);
    BoxCollider2D& box = Add<BoxCollider2D>(body.GetGameObject());
    box.m_Density = 4.0f;
    box.Recreate(nullptr);
    EXPECT_NEAR(4.0f, body.GetBody()->GetMass(), 1e-5f);
    body.SetBodyType(::Rigidbody2D::kStatic, false);
    EXPECT_EQ(1.0f, box.GetFixtures()[0]->GetDensity()) << "a type change rebuilds with density 1";
}

TEST_F(Collider2D, FixturesTriggerIsASensorWithoutMass)
{
    ::Rigidbody2D& body = MakeBody("Trigger", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetUseAutoMass(true);
    BoxCollider2D& box = Add<BoxCollider2D>(body.GetGameObject());
    box.m_IsTrigger = true;
    box.m_Size = Vector2f(4.0f, 4.0f);
    box.Recreate(nullptr);
    ASSERT_EQ(1u, box.GetFixtures().size());
    EXPECT_TRUE(box.GetFixtures()[0]->IsSensor());
    EXPECT_NEAR(1.0f, body.GetBody()->GetMass(), 1e-6f) << "no fixture mass: the fallback";
}

TEST_F(Collider2D, FixturesDefaultMaterialAndContactMixing)
{
    Settings().m_Gravity = Vector2f(0.0f, 0.0f);
    Manager().SetGravity(Settings().m_Gravity);
    ::Rigidbody2D& a = MakeBody("A", Vector3f(0.0f, 0.0f, 0.0f));
    ::Rigidbody2D& b = MakeBody("B", Vector3f(0.5f, 0.0f, 0.0f));
    BoxCollider2D& boxA = Add<BoxCollider2D>(a.GetGameObject());
    BoxCollider2D& boxB = Add<BoxCollider2D>(b.GetGameObject());
    EXPECT_EQ(0.4f, boxA.GetFixtures()[0]->GetFriction());
    EXPECT_EQ(0.0f, boxA.GetFixtures()[0]->GetRestitution());
    ASSERT_TRUE(Step());
    kb2::b2ContactEdge* edge = a.GetBody()->GetContactList();
    ASSERT_NE(nullptr, edge);
    boxB.GetFixtures()[0]->SetFriction(0.9f);
    boxB.GetFixtures()[0]->SetRestitution(0.5f);
    boxB.Refilter();
    EXPECT_NEAR(0.6f, edge->contact->GetFriction(), 1e-6f);
    EXPECT_EQ(0.5f, edge->contact->GetRestitution());
}

TEST_F(Collider2D, FixturesLayerChangeKeepsAndRefiltersThem)
{
    ::Rigidbody2D& body = MakeBody("Layered", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Add<BoxCollider2D>(body.GetGameObject());
    kb2::b2Fixture* fixture = box.GetFixtures()[0];
    const uint32_t built = box.GetBuildCount();
    body.GetBody()->SetAwake(false);
    body.GetGameObject().SendMessageAny(kOnLayersChanged, nullptr);
    EXPECT_EQ(fixture, box.GetFixtures()[0]);
    EXPECT_EQ(built, box.GetBuildCount());
    EXPECT_TRUE(body.GetBody()->IsAwake()) << "refiltering wakes the body";
}

TEST_F(Collider2D, FixturesLoadCorrections)
{
    GameObject& gameObject = MakeObject("Loaded", Vector3f(0.0f, 0.0f, 0.0f));
    CircleCollider2D& circle = Add<CircleCollider2D>(gameObject);
    circle.m_Offset = Vector2f(NAN, 1.0f);
    circle.m_UsedByComposite = true;
    circle.m_Density = -2.0f;
    circle.m_Radius = 0.0f;
    circle.CheckConsistency();
    EXPECT_EQ(Vector2f(0.0f, 0.0f), circle.m_Offset);
    EXPECT_FALSE(circle.m_UsedByComposite);
    EXPECT_EQ(0.0f, circle.m_Density);
    EXPECT_EQ(0.0001f, circle.m_Radius);
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    box.m_UsedByComposite = true;
    box.m_Size = Vector2f(INFINITY, 2.0f);
    box.m_EdgeRadius = -1.0f;
    box.CheckConsistency();
    EXPECT_TRUE(box.m_UsedByComposite) << "a box can hand its shapes to a composite";
    EXPECT_EQ(Vector2f(1.0f, 1.0f), box.m_Size);
    EXPECT_EQ(0.0f, box.m_EdgeRadius);
    EXPECT_EQ(nullptr, box.GetEffector());
    EXPECT_EQ(nullptr, box.GetComposite());
}

TEST_F(Collider2D, FixturesOneMassResetPerFixtureSet)
{
    ::Rigidbody2D& body = MakeBody("Counted", Vector3f(0.0f, 0.0f, 0.0f));
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(body.GetGameObject());
    const Vector2f ell[6] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(1, 1), Vector2f(1, 2), Vector2f(0, 2)};
    polygon.m_Points.SetPath(0, ell, 6);
    polygon.Recreate(nullptr);
    ASSERT_GE(polygon.GetFixtures().size(), 2u);
    kb2::MassSettings* settings = body.GetBody()->GetMassSettings();
    MassResetCounter counter;
    body.GetBody()->SetMassSettings(&counter);
    polygon.DestroyFixtures(::Collider2D::kRebuildInPlace, true);
    EXPECT_EQ(1, counter.resets);
    EXPECT_TRUE(polygon.CreateFixtures(nullptr));
    EXPECT_EQ(2, counter.resets);
    body.GetBody()->SetMassSettings(settings);
}

// --- Shapes

TEST_F(Collider2D, ShapesTableCircleGrowsByTheLargerScale)
{
    GameObject& gameObject = MakeObject("Scaled", Vector3f(0.0f, 0.0f, 0.0f));
    gameObject.QueryTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    CircleCollider2D& circle = Add<CircleCollider2D>(gameObject);
    circle.m_Radius = 0.5f;
    circle.SetOffset(Vector2f(1.0f, 1.0f));
    const b2CircleShape& shape = *static_cast<const b2CircleShape*>(circle.GetFixtures()[0]->GetShape());
    EXPECT_NEAR(1.5f, shape.m_radius, 1e-6f);
    EXPECT_NEAR(2.0f, shape.m_p.x, 1e-6f);
    EXPECT_NEAR(3.0f, shape.m_p.y, 1e-6f);
}

TEST_F(Collider2D, ShapesTableBoxLimits)
{
    GameObject& gameObject = MakeObject("Thin", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    box.m_Size = Vector2f(0.00001f, 5.0f);
    box.CheckConsistency();
    EXPECT_EQ(Vector2f(0.0001f, 5.0f), box.m_Size);
    box.Recreate(nullptr);
    EXPECT_TRUE(box.GetFixtures().empty()) << "corners closer than the weld distance";

    box.SetSize(Vector2f(2.0f, 2.0f));
    box.m_EdgeRadius = 0.25f;
    box.Recreate(nullptr);
    ASSERT_EQ(1u, box.GetFixtures().size());
    EXPECT_NEAR(0.25f + Settings().m_DefaultContactOffset, Polygon(box).m_radius, 1e-7f);
    box.SetSize(Vector2f(NAN, 3.0f));
    EXPECT_EQ(Vector2f(2.0f, 2.0f), box.m_Size) << "a NaN change is no change";
    box.SetSize(Vector2f(-1.0f, 3.0f));
    EXPECT_EQ(Vector2f(0.0001f, 3.0f), box.m_Size);
}

TEST_F(Collider2D, ShapesTablePolygonNeedsAFirstPathOfThree)
{
    GameObject& gameObject = MakeObject("Short", Vector3f(0.0f, 0.0f, 0.0f));
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(gameObject);
    EXPECT_EQ(1u, polygon.m_Points.GetPathCount()) << "AddComponent's smart reset gives the pentagon";
    EXPECT_FALSE(polygon.GetFixtures().empty());
    const Vector2f two[2] = {Vector2f(0, 0), Vector2f(1, 0)};
    const Vector2f square[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    polygon.m_Points.SetPathCount(2);
    polygon.m_Points.SetPath(0, two, 2);
    polygon.m_Points.SetPath(1, square, 4);
    polygon.Recreate(nullptr);
    EXPECT_TRUE(polygon.GetFixtures().empty());
    polygon.m_Points.SetPath(0, square, 4);
    polygon.Recreate(nullptr);
    EXPECT_TRUE(polygon.GetFixtures().empty()) << "the same square twice cancels under the odd rule";
    polygon.m_Points.SetPathCount(1);
    polygon.Recreate(nullptr);
    EXPECT_EQ(1u, polygon.GetFixtures().size());
}

TEST_F(Collider2D, ShapesTableOnSetPolygon2D)
{
    BoxCollider2D& box = Add<BoxCollider2D>(MakeObject("Box", Vector3f(0.0f, 0.0f, 0.0f)));
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(MakeObject("Polygon", Vector3f(0.0f, 0.0f, 0.0f)));
    Polygon2D message;
    const Vector2f points[2] = {Vector2f(-1.0f, -2.0f), Vector2f(3.0f, 4.0f)};
    message.SetPath(0, points, 2);
    MessageData data;
    data.pointerValue = &message;
    box.SendMessageAny(kOnSetPolygon2D, &data);
    EXPECT_EQ(Vector2f(1.0f, 1.0f), box.m_Offset);
    EXPECT_EQ(Vector2f(4.0f, 6.0f), box.m_Size);

    const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(NAN, 0), Vector2f(0, 1)};
    message.SetPath(0, triangle, 3);
    polygon.SendMessageAny(kOnSetPolygon2D, &data);
    ASSERT_EQ(1u, polygon.m_Points.GetPathCount());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), polygon.m_Points.GetPath(0)[1]);
}

TEST_F(Collider2D, ShapesTableSmartResetPentagon)
{
    GameObject& gameObject = MakeObject("Pentagon", Vector3f(0.0f, 0.0f, 0.0f));
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(gameObject);
    ASSERT_EQ(1u, polygon.m_Points.GetPathCount());
    const Polygon2D::TPath& path = polygon.m_Points.GetPath(0);
    ASSERT_EQ(5u, path.size());
    EXPECT_NEAR(0.0f, path[0].x, 1e-6f);
    EXPECT_NEAR(1.0f, path[0].y, 1e-6f);
    EXPECT_LT(path[1].x, 0.0f) << "counter-clockwise from the top";
    for (const Vector2f& p : path)
        EXPECT_NEAR(1.0f, std::sqrt(p.x * p.x + p.y * p.y), 1e-5f);
}

// --- Auto tiling and the clipper

TEST_F(Collider2D, TilingAndClipperTilingChangeRebuildsOnlyWithAutoTiling)
{
    GameObject& gameObject = MakeObject("Tiled", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    TilingParams property;
    property.drawMode = 2;
    property.oldSize = Vector2f(1.0f, 1.0f);
    property.newSize = Vector2f(3.0f, 1.0f);
    MessageData data;
    data.pointerValue = &property;
    const uint32_t built = box.GetBuildCount();
    box.SendMessageAny(kOnSpriteTilingPropertyChange, &data);
    EXPECT_EQ(built, box.GetBuildCount());
    EXPECT_TRUE(TilingParams::Equals(box.m_SpriteTilingProperty, property));
    box.m_AutoTiling = true;
    EXPECT_TRUE(box.IsAutoTilingActive());
    property.adaptiveTilingThreshold = 5e-7f;
    box.SendMessageAny(kOnSpriteTilingPropertyChange, &data);
    EXPECT_EQ(built, box.GetBuildCount()) << "a threshold within 1e-6 is the same property";
    property.newSize = Vector2f(4.0f, 1.0f);
    box.SendMessageAny(kOnSpriteTilingPropertyChange, &data);
    EXPECT_EQ(built + 1, box.GetBuildCount());
}

TEST_F(Collider2D, TilingAndClipperAutoTilingFollowsATiledSprite)
{
    // A 1 x 1 unit sprite without borders drawn tiled at 3 x 2, as a sprite renderer sends it.
    TilingParams property;
    property.pivot = Vector2f(0.5f, 0.5f);
    property.oldSize = Vector2f(1.0f, 1.0f);
    property.newSize = Vector2f(3.0f, 2.0f);
    property.drawMode = 2;
    MessageData data;
    data.pointerValue = &property;

    GameObject& boxObject = MakeObject("TiledBox", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& box = Add<BoxCollider2D>(boxObject);
    box.m_AutoTiling = true;
    box.SendMessageAny(kOnSpriteTilingPropertyChange, &data);
    EXPECT_EQ(6u, box.GetFixtures().size()) << "one box per tile";
    const uint32_t built = box.GetBuildCount();
    property.adaptiveTilingThreshold += 1e-7f;
    box.SendMessageAny(kOnSpriteTilingPropertyChange, &data);
    EXPECT_EQ(built, box.GetBuildCount());

    GameObject& polygonObject = MakeObject("TiledPolygon", Vector3f(10.0f, 0.0f, 0.0f));
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(polygonObject);
    const Vector2f square[4] = {Vector2f(-0.5f, -0.5f), Vector2f(0.5f, -0.5f), Vector2f(0.5f, 0.5f), Vector2f(-0.5f, 0.5f)};
    polygon.m_Points.SetPath(0, square, 4);
    polygon.m_AutoTiling = true;
    polygon.SendMessageAny(kOnSpriteTilingPropertyChange, &data);
    ASSERT_FALSE(polygon.GetFixtures().empty());
    // The tiles unite into the drawn 3 x 2 rectangle.
    float area = 0.0f;
    for (const kb2::b2Fixture* fixture : polygon.GetFixtures())
    {
        const b2PolygonShape& shape = *static_cast<const b2PolygonShape*>(fixture->GetShape());
        for (int i = 0; i < shape.m_count; ++i)
        {
            const b2Vec2& a = shape.m_vertices[i];
            const b2Vec2& b = shape.m_vertices[(i + 1) % shape.m_count];
            area += 0.5f * (a.x * b.y - b.x * a.y);
        }
    }
    EXPECT_NEAR(6.0f, area, 1e-3f);
}

TEST_F(Collider2D, TilingAndClipperUnionAndGuards)
{
    Polygon2D squares;
    const Vector2f a[4] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2)};
    const Vector2f b[4] = {Vector2f(1, 1), Vector2f(3, 1), Vector2f(3, 3), Vector2f(1, 3)};
    squares.SetPathCount(2);
    squares.SetPath(0, a, 4);
    squares.SetPath(1, b, 4);
    ClipperLib::Paths integer;
    physics2d::PathsToIntegerPaths(squares, integer, Matrix4x4f::identity, Vector2f(0.0f, 0.0f));
    ASSERT_EQ(2u, integer.size());
    EXPECT_EQ(20000000, integer[0][1].X);
    ClipperLib::Paths merged;
    ASSERT_TRUE(physics2d::UnionIntegerPaths(integer, merged));
    ASSERT_EQ(1u, merged.size());
    EXPECT_NEAR(7.0, std::fabs(ClipperLib::Area(merged[0])) * 1e-14, 1e-9);
    Polygon2D back;
    physics2d::IntegerPathsToPaths(merged, back, 1e-7f);
    EXPECT_EQ(8u, back.GetPath(0).size());

    const Vector2f bad[3] = {Vector2f(0, 0), Vector2f(INFINITY, 0), Vector2f(0, 1)};
    const Vector2f far[3] = {Vector2f(0, 0), Vector2f(1e13f, 0), Vector2f(0, 1)};
    Polygon2D rejected;
    rejected.SetPathCount(2);
    rejected.SetPath(0, bad, 3);
    rejected.SetPath(1, far, 3);
    ClipperLib::Paths none;
    physics2d::PathsToIntegerPaths(rejected, none, Matrix4x4f::identity, Vector2f(0.0f, 0.0f));
    ASSERT_EQ(2u, none.size());
    EXPECT_TRUE(none[0].empty());
    EXPECT_TRUE(none[1].empty());
    EXPECT_EQ(2, m_Log.Count("A collider path has a point that is not finite or too far away; the path is ignored."));
    m_Log.Clear();
}

// --- Stored forms

// Hand-laid: Behaviour, the collider fields, then the circle's radius.
std::vector<uint8_t> StoredCircle(int32_t gameObject, float offsetX, float radius)
{
    startuptest::Bytes stored;
    stored.Int(gameObject).Int64(0);                       // m_GameObject
    stored.Byte(1).Align();                                // m_Enabled
    stored.Float(2.0f);                                    // m_Density
    stored.Int(0).Int64(0);                                // m_Material
    stored.Byte(1).Byte(0).Byte(1).Align();                // trigger, effector, composite
    stored.Float(offsetX).Float(0.5f);                     // m_Offset
    stored.Float(radius);                                  // m_Radius
    return stored.data;
}

TEST_F(Collider2D, StoredCircleBytesAndTheirCorrections)
{
    GameObject& gameObject = MakeObject("Stored", Vector3f(0.0f, 0.0f, 0.0f));
    gameObject.SetSelfActive(false);
    CircleCollider2D& circle = Add<CircleCollider2D>(gameObject);
    const std::vector<uint8_t> bytes = StoredCircle(gameObject.GetInstanceID(), NAN, 2e6f);
    ASSERT_TRUE(startuptest::ReadLayout(bytes, circle));
    EXPECT_EQ(2.0f, circle.m_Density);
    EXPECT_TRUE(circle.m_IsTrigger);
    circle.CheckConsistency();
    EXPECT_EQ(Vector2f(0.0f, 0.0f), circle.m_Offset);
    EXPECT_FALSE(circle.m_UsedByComposite);
    EXPECT_EQ(1000000.0f, circle.m_Radius);
    const std::vector<uint8_t> good = StoredCircle(gameObject.GetInstanceID(), 1.0f, 0.75f);
    ASSERT_TRUE(startuptest::ReadLayout(good, circle));
    EXPECT_EQ(good, startuptest::WriteLayout(circle));
    gameObject.SetSelfActive(true);
    ASSERT_EQ(1u, circle.GetFixtures().size());
    EXPECT_TRUE(circle.GetFixtures()[0]->IsSensor());
}

// Version 1 of the circle and the box kept the offset as m_Center.
template<class T>
struct OlderCollider2D
{
    int32_t gameObject = 0;
    Vector2f center;

    static const char* GetTypeString() { return TypeOf<T>()->className; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        PPtr<GameObject> owner(gameObject);
        transfer.Transfer(owner, "m_GameObject");
        transfer.Transfer(center, "m_Center");
    }
};

template<class T>
void ReadOlder(T& collider, const Vector2f& center)
{
    OlderCollider2D<T> older{collider.GetGameObject().GetInstanceID(), center};
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    startuptest::BuildTypeTree(older, tree);
    startuptest::ReadWithTypeTree(tree, startuptest::WriteLayout(older), collider);
}

TEST_F(Collider2D, StoredVersionOneCentreBecomesTheOffset)
{
    GameObject& gameObject = MakeObject("Older", Vector3f(0.0f, 0.0f, 0.0f));
    gameObject.SetSelfActive(false);
    CircleCollider2D& circle = Add<CircleCollider2D>(gameObject);
    BoxCollider2D& box = Add<BoxCollider2D>(gameObject);
    ReadOlder<CircleCollider2D>(circle, Vector2f(1.5f, -2.0f));
    ReadOlder<BoxCollider2D>(box, Vector2f(-3.0f, 0.25f));
    EXPECT_EQ(Vector2f(1.5f, -2.0f), circle.m_Offset);
    EXPECT_EQ(Vector2f(-3.0f, 0.25f), box.m_Offset);
}

// --- Polygon decomposition

float TotalArea(const ColliderShapes2D& shapes)
{
    float area = 0.0f;
    for (const b2Shape* shape : shapes)
    {
        const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(shape);
        for (int i = 0; i < polygon.m_count; ++i)
            area += 0.5f * b2Cross(polygon.m_vertices[i], polygon.m_vertices[(i + 1) % polygon.m_count]);
    }
    return area;
}

class PolygonDecomposition : public physics2dtest::Physics2D
{
protected:
    void TearDown() override
    {
        FreeColliderShapes(DefaultScene(), m_Shapes);
        Physics2D::TearDown();
    }
    bool Decompose(const Polygon2D& paths) { return physics2d::DecomposePolygon(DefaultScene(), m_Shapes, paths, Matrix4x4f::identity, Vector2f(0, 0), physics2d::kWeldDistance); }
    void ExpectConvexPieces()
    {
        for (const b2Shape* shape : m_Shapes)
        {
            const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(shape);
            EXPECT_GE(polygon.m_count, 3);
            EXPECT_LE(polygon.m_count, 8);
        }
    }
    ColliderShapes2D m_Shapes{MemLabelIdentifier::TempAlloc};
};

TEST_F(PolygonDecomposition, LShapeGivesConvexPiecesCoveringIt)
{
    Polygon2D paths;
    const Vector2f ell[6] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(1, 1), Vector2f(1, 2), Vector2f(0, 2)};
    paths.SetPath(0, ell, 6);
    ASSERT_TRUE(Decompose(paths));
    EXPECT_GE(m_Shapes.size(), 2u);
    ExpectConvexPieces();
    EXPECT_NEAR(3.0f, TotalArea(m_Shapes), 1e-6f);
}

TEST_F(PolygonDecomposition, CircleOfTwentyPointsGivesPiecesOfAtMostEight)
{
    Polygon2D paths;
    Vector2f circle[20];
    for (int i = 0; i < 20; ++i)
        circle[i] = Vector2f(std::cos(float(i) * 0.31415927f), std::sin(float(i) * 0.31415927f));
    paths.SetPath(0, circle, 20);
    ASSERT_TRUE(Decompose(paths));
    EXPECT_GE(m_Shapes.size(), 3u);
    ExpectConvexPieces();
    EXPECT_NEAR(20.0f * 0.5f * std::sin(0.31415927f), TotalArea(m_Shapes), 1e-5f);
}

TEST_F(PolygonDecomposition, OddRuleCancelsAndHoles)
{
    const Vector2f outer[4] = {Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)};
    const Vector2f inner[4] = {Vector2f(1, 1), Vector2f(3, 1), Vector2f(3, 3), Vector2f(1, 3)};
    Polygon2D twice;
    twice.SetPathCount(2);
    twice.SetPath(0, outer, 4);
    twice.SetPath(1, outer, 4);
    EXPECT_FALSE(Decompose(twice));
    EXPECT_TRUE(m_Shapes.empty());

    Polygon2D ring;
    ring.SetPathCount(2);
    ring.SetPath(0, outer, 4);
    ring.SetPath(1, inner, 4);
    ASSERT_TRUE(Decompose(ring));
    EXPECT_GE(m_Shapes.size(), 4u);
    ExpectConvexPieces();
    EXPECT_NEAR(12.0f, TotalArea(m_Shapes), 1e-5f);
    for (const b2Shape* shape : m_Shapes)
        EXPECT_FALSE(static_cast<const b2PolygonShape*>(shape)->TestPoint(b2Transform(b2Vec2(0, 0), b2Rot(0)), b2Vec2(2, 2))) << "the hole stays empty";
}

TEST_F(PolygonDecomposition, WeldingFarPointsAndSnapping)
{
    const Vector2f tiny[4] = {Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(0.001f, 0.001f), Vector2f(0, 0.001f)};
    Polygon2D welded;
    welded.SetPath(0, tiny, 4);
    EXPECT_FALSE(Decompose(welded));

    const Vector2f sliver[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1.002f, 0.0005f)};
    Polygon2D dropped;
    dropped.SetPath(0, sliver, 3);
    EXPECT_FALSE(Decompose(dropped));

    const Vector2f far[3] = {Vector2f(0, 0), Vector2f(1e7f, 0), Vector2f(0, 1)};
    b2Vec2 out[3];
    Polygon2D::TPath farPath(MemLabelIdentifier::TempAlloc);
    farPath.assign(far, far + 3);
    EXPECT_EQ(0u, physics2d::TransformPath(farPath, Matrix4x4f::identity, Vector2f(0, 0), out, physics2d::kWeldDistance2));

    const Vector2f near[3] = {Vector2f(1e-7f, 5), Vector2f(1, 5), Vector2f(1, 6)};
    Polygon2D::TPath nearPath(MemLabelIdentifier::TempAlloc);
    nearPath.assign(near, near + 3);
    ASSERT_EQ(3u, physics2d::TransformPath(nearPath, Matrix4x4f::identity, Vector2f(0, 0), out, physics2d::kWeldDistance2));
    EXPECT_EQ(0.0f, out[0].x);
}

// Found by the decomposition fuzz target: a self-crossing path through a turned matrix whose
// pieces passed the area test about their mean while the library's centroid, summed from the
// first hull point, fell below its limit and aborted.
TEST_F(PolygonDecomposition, PiecesPassTheLibrarysOwnAreaSum)
{
    const Vector2f points[20] = {Vector2f(1.0f, 2.350988701644575e-38f), Vector2f(0.0f, -16.28271484375f),
        Vector2f(-5.527863502502441f, 0.5879959464073181f), Vector2f(0.5877852439880371f, 0.80901700258255f),
        Vector2f(1.9899839491876727e-41f, 7.806017173429253e-40f), Vector2f(0.0f, 0.0f), Vector2f(2.2628266253329035e-36f, 0.0f),
        Vector2f(0.0f, 4.0f), Vector2f(5.513717093548144e-40f, 3.587324068671532e-43f), Vector2f(0.0f, 2.5223372357846707e-44f),
        Vector2f(4.0f, 2.6764800668604006e-43f), Vector2f(-2.0146484375f, 1.7796490496925177e-43f), Vector2f(0.0f, 2.2628266253329035e-36f),
        Vector2f(0.0f, 0.0f), Vector2f(4.0f, 5.513717093548144e-40f), Vector2f(3.587324068671532e-43f, 0.0f),
        Vector2f(2.5223372357846707e-44f, 4.0f), Vector2f(0.5000113844871521f, -0.8090168237686157f),
        Vector2f(0.8090172410011292f, 3.587554601836018e-05f), Vector2f(-4.391547203063965f, -0.22049151360988617f)};
    Polygon2D paths;
    paths.SetPath(0, points, 20);
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 0.8f;
    m.Get(0, 1) = -0.6f;
    m.Get(0, 3) = 1.0f;
    m.Get(1, 0) = 0.6f;
    m.Get(1, 1) = 0.8f;
    m.Get(1, 3) = -2.0f;
    EXPECT_TRUE(physics2d::DecomposePolygon(DefaultScene(), m_Shapes, paths, m, Vector2f(0.5f, 0.5f), physics2d::kWeldDistance));
    ExpectConvexPieces();
}

TEST_F(PolygonDecomposition, IsValidPolygonTable)
{
    struct Case
    {
        std::vector<b2Vec2> points;
        bool valid;
    };
    std::vector<b2Vec2> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(b2Vec2(std::cos(float(i) * 0.6981317f), std::sin(float(i) * 0.6981317f)));
    const Case cases[] = {
        {{b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(0, 1)}, true},
        {{b2Vec2(0, 0), b2Vec2(1, 0)}, false},
        {nine, false},
        {{b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0)}, false},
        {{b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0), b2Vec2(3, 0)}, false},
        {{b2Vec2(0, 0), b2Vec2(0.0004f, 0), b2Vec2(0, 0.0004f)}, false},
        {{b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 0.0000001f)}, false},
        {{b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0.5f, 0.5f)}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.points.size());
        EXPECT_EQ(c.valid, physics2d::IsValidPolygon(c.points.data(), int(c.points.size()), physics2d::kWeldDistance2));
    }
}
} // namespace collider2dtest
