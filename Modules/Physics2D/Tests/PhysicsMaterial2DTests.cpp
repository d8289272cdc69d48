// The 2D physics material: its stored form (hand-laid bytes, refused values), the lookup that
// gives a collider's fixtures their friction and bounciness, its re-application, and a ball with
// bounciness bouncing as the stock library's world bounces it with the same materials.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Physics2D/Box2D/Tests/Kb2StockWorld.h"
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"

namespace physicsmaterial2dtest
{
class PhysicsMaterial2D : public physics2dtest::Physics2D
{
protected:
    void TearDown() override
    {
        Physics2D::TearDown();
        for (::PhysicsMaterial2D* material : m_Materials)
            DestroySingleObject(material);
    }
    // A material with these values, read from its stored form as a loaded one is.
    ::PhysicsMaterial2D& Material(const char* name, float friction, float bounciness)
    {
        ::PhysicsMaterial2D* material = ProduceObject<::PhysicsMaterial2D>();
        m_Materials.push_back(material);
        startuptest::Bytes stored;
        stored.String(name).Float(friction).Float(bounciness);
        EXPECT_TRUE(startuptest::ReadLayout(stored.data, *material));
        return *material;
    }
    template<class T>
    T& Add(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponent(gameObject, TypeOf<T>()));
    }

    std::vector<::PhysicsMaterial2D*> m_Materials;
};

TEST_F(PhysicsMaterial2D, HandLaidBytesReadAndWriteBack)
{
    startuptest::Bytes stored;
    stored.String("Bouncy").Float(0.6f).Float(0.5f);
    ::PhysicsMaterial2D* material = ProduceObject<::PhysicsMaterial2D>();
    m_Materials.push_back(material);
    EXPECT_EQ(0.4f, material->GetFriction()) << "a new material is the no-material default";
    EXPECT_EQ(0.0f, material->GetBounciness());
    ASSERT_TRUE(startuptest::ReadLayout(stored.data, *material));
    EXPECT_STREQ("Bouncy", material->GetName());
    EXPECT_EQ(0.6f, material->GetFriction());
    EXPECT_EQ(0.5f, material->GetBounciness());
    EXPECT_EQ(stored.data, startuptest::WriteLayout(*material));
    EXPECT_TRUE(m_Log.Messages().empty());
}

// A stored value that is not finite or is negative is refused with a warning; 0 is taken.
TEST_F(PhysicsMaterial2D, StoredValuesOutsideTheRangeAreRefused)
{
    const struct
    {
        float friction, bounciness;
        float expectedFriction, expectedBounciness;
        const char* warning;
    } cases[] = {
        {NAN, 0.5f, 0.4f, 0.5f, "The physics material 'Odd' stores friction nan, which is not a finite value of 0 or more; it keeps 0.4."},
        {0.6f, -1.0f, 0.6f, 0.0f, "The physics material 'Odd' stores bounciness -1, which is not a finite value of 0 or more; it keeps 0."},
        {INFINITY, 0.5f, 0.4f, 0.5f, "The physics material 'Odd' stores friction inf, which is not a finite value of 0 or more; it keeps 0.4."},
        {0.0f, 0.0f, 0.0f, 0.0f, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.friction);
        m_Log.Clear();
        const ::PhysicsMaterial2D& material = Material("Odd", c.friction, c.bounciness);
        EXPECT_EQ(c.expectedFriction, material.GetFriction());
        EXPECT_EQ(c.expectedBounciness, material.GetBounciness());
        const std::vector<std::string> messages = m_Log.MessagesOf({LogTypeWarning});
        if (c.warning == nullptr)
            EXPECT_TRUE(messages.empty());
        else
        {
            ASSERT_EQ(1u, messages.size());
            EXPECT_EQ(c.warning, messages[0]);
            EXPECT_EQ(material.GetInstanceID(), m_Log.InstanceIDs().back());
        }
    }
}

// The collider's material, else its rigid body's, else the settings' default, else 0.4 and 0;
// a reference to an object of another class counts as none.
TEST_F(PhysicsMaterial2D, FixturesTakeTheFirstMaterialThatResolves)
{
    const ::PhysicsMaterial2D& own = Material("Own", 0.1f, 0.2f);
    const ::PhysicsMaterial2D& bodys = Material("Body's", 0.3f, 0.4f);
    const ::PhysicsMaterial2D& fallback = Material("Default", 0.5f, 0.6f);
    GameObject& stranger = MakeObject("NotAMaterial", Vector3f(0.0f, 0.0f, 0.0f));
    const struct
    {
        int32_t collider, body, settings;
        float friction, bounciness;
    } cases[] = {
        {own.GetInstanceID(), bodys.GetInstanceID(), fallback.GetInstanceID(), 0.1f, 0.2f},
        {0, bodys.GetInstanceID(), fallback.GetInstanceID(), 0.3f, 0.4f},
        {stranger.GetInstanceID(), 0, fallback.GetInstanceID(), 0.5f, 0.6f},
        {0, stranger.GetInstanceID(), 0, 0.4f, 0.0f},
        {0, 0, 0, 0.4f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.friction);
        Settings().m_DefaultMaterial.SetInstanceID(c.settings);
        ::Rigidbody2D& body = MakeBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
        body.m_Material.SetInstanceID(c.body);
        GameObject& child = MakeObject("Child", Vector3f(0.0f, 1.0f, 0.0f), &TransformOf(body));
        BoxCollider2D& box = Add<BoxCollider2D>(child);
        box.m_Material.SetInstanceID(c.collider);
        box.Recreate(nullptr);
        ASSERT_EQ(1u, box.GetFixtures().size());
        EXPECT_EQ(c.friction, box.GetFixtures()[0]->GetFriction());
        EXPECT_EQ(c.bounciness, box.GetFixtures()[0]->GetRestitution());
    }
}

// A rigid body's new material reaches its colliders' fixtures and the mix of their contacts.
TEST_F(PhysicsMaterial2D, BodyMaterialChangeReachesFixturesAndContacts)
{
    Settings().m_Gravity = Vector2f(0.0f, 0.0f);
    Manager().SetGravity(Settings().m_Gravity);
    ::Rigidbody2D& a = MakeBody("A", Vector3f(0.0f, 0.0f, 0.0f));
    ::Rigidbody2D& b = MakeBody("B", Vector3f(0.5f, 0.0f, 0.0f));
    BoxCollider2D& boxA = Add<BoxCollider2D>(a.GetGameObject());
    Add<BoxCollider2D>(b.GetGameObject());
    ASSERT_TRUE(Step());
    kb2::b2ContactEdge* edge = a.GetBody()->GetContactList();
    ASSERT_NE(nullptr, edge);
    PPtr<::PhysicsMaterial2D> grippy(&Material("Grippy", 0.9f, 0.5f));
    a.SetMaterial(grippy);
    EXPECT_EQ(0.9f, boxA.GetFixtures()[0]->GetFriction());
    EXPECT_EQ(0.5f, boxA.GetFixtures()[0]->GetRestitution());
    EXPECT_NEAR(0.6f, edge->contact->GetFriction(), 1e-6f) << "sqrt(0.9 x 0.4)";
    EXPECT_EQ(0.5f, edge->contact->GetRestitution()) << "max(0.5, 0)";
}

// A ball of radius 0.5 with bounciness 0.5 and friction 0.6 dropped from 1.5 above a ground
// whose top is y = 0, the ground taking the settings' default material: the heights step by
// step as the stock library's world gives them with the same materials.
TEST_F(PhysicsMaterial2D, BouncingBallMatchesTheStockWorld)
{
    const ::PhysicsMaterial2D& bouncy = Material("Bouncy", 0.6f, 0.5f);
    Settings().m_DefaultMaterial = &bouncy;
    GameObject& ground = MakeObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
    ground.QueryTransform()->SetLocalScale(Vector3f(20.0f, 1.0f, 1.0f));
    Add<BoxCollider2D>(ground);
    ::Rigidbody2D& ball = MakeBody("Ball", Vector3f(0.0f, 2.0f, 0.0f));
    // The stock world stops every dynamic body at static ground by time of impact; here only
    // bodies with continuous collision detection take part in it.
    ball.m_CollisionDetection = ::Rigidbody2D::kContinuous;
    ball.PostLoad(0);
    Add<CircleCollider2D>(ball.GetGameObject());

    kb2test::Scene scene;
    scene.gravity = b2Vec2(Settings().m_Gravity.x, Settings().m_Gravity.y);
    kb2test::SceneShape floor;
    floor.dynamic = false;
    floor.position = b2Vec2(0.0f, -0.5f);
    floor.halfSize = b2Vec2(10.0f, 0.5f);
    floor.friction = 0.6f;
    floor.restitution = 0.5f;
    kb2test::SceneShape stockBall = floor;
    stockBall.dynamic = true;
    stockBall.circle = true;
    stockBall.position = b2Vec2(0.0f, 2.0f);
    stockBall.halfSize = b2Vec2(0.5f, 0.5f);
    scene.shapes = {floor, stockBall};
    kb2test::StockWorld stock(scene);

    float highestAfterImpact = 0.0f;
    bool impacted = false;
    for (int32_t step = 0; step < 150; ++step)
    {
        SCOPED_TRACE(step);
        ASSERT_TRUE(Step(0.02f));
        stock.Step(0.02f, Settings().m_VelocityIterations, Settings().m_PositionIterations);
        const float height = BodyPosition(ball).y;
        ASSERT_NEAR(stock.Positions()[1].y, height, 0.02f);
        impacted = impacted || ball.GetBody()->GetLinearVelocity().y > 0.0f;
        if (impacted)
            highestAfterImpact = std::max(highestAfterImpact, height);
    }
    // Rebound at half the impact speed of sqrt(2 g 1.5): a quarter of the drop, 0.375 up.
    EXPECT_NEAR(0.5f + 0.375f, highestAfterImpact, 0.05f);
}
} // namespace physicsmaterial2dtest
