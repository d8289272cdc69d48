// A body's mass under the rigid body's mass settings, and the wheel joint the freeze-position
// constraints are made of.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Modules/Physics2D/Box2D/Tests/Kb2TestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace kb2test
{
namespace
{
// Mass settings that count the resets.
class CountingSettings : public MassSettings
{
public:
    int resets = 0;
    b2Vec2 centreAtReset = b2Vec2(0.0f, 0.0f);
    void OnMassReset(b2Body& body) override
    {
        ++resets;
        centreAtReset = body.GetWorldCenter();
    }
};

b2Body* DynamicBody(b2World& world, const b2Vec2& position = b2Vec2(0.0f, 0.0f))
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = position;
    return world.CreateBody(def);
}

TEST(Kb2Mass, MassSettingsDecideTheTotalAndScaleTheInertia)
{
    const b2PolygonShape box = Box(1.0f, 0.5f); // 2 x 1
    const float boxInertiaAtDensity1 = ComputeMass(box, 1.0f).I;
    struct MassCase
    {
        const char* name;
        bool autoMass;
        float mass;
        float density;
        bool sensor;
        bool fixedRotation;
        float expectedMass;
        float expectedInertia;
        float expectedSettingsMass;
    };
    const MassCase cases[] = {
        {"auto mass, density 3", true, 1.0f, 3.0f, false, false, 6.0f, 3.0f * boxInertiaAtDensity1, 6.0f},
        {"mass 5, density 1", false, 5.0f, 1.0f, false, false, 5.0f, boxInertiaAtDensity1 * 5.0f / 2.0f, 5.0f},
        {"only a trigger", false, 5.0f, 1.0f, true, false, 5.0f, 1.0f, 5.0f},
        {"fixed rotation", false, 5.0f, 1.0f, false, true, 5.0f, 0.0f, 5.0f},
        {"auto mass, density 0", true, 7.0f, 0.0f, false, false, 1.0f, 1.0f, 1.0f},
        // The inertia scales by the set mass over the clamped one: not at all.
        {"auto mass beyond the largest", true, 1.0f, 1.0e7f, false, false, 1.0e6f, 1.0e7f * boxInertiaAtDensity1, 1.0e6f},
        // A body may be reset before the rigid body has checked its mass.
        {"mass 0 before its check", false, 0.0f, 1.0f, false, false, 0.0001f, boxInertiaAtDensity1 * 0.0001f / 2.0f, 0.0f},
    };
    for (const MassCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* body = DynamicBody(world);
        CountingSettings settings;
        settings.useAutoMass = c.autoMass;
        settings.mass = c.mass;
        body->SetMassSettings(&settings);
        body->SetFixedRotation(c.fixedRotation);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = c.density;
        fixture.isSensor = c.sensor;
        body->CreateFixture(fixture, false);
        body->ResetMassData();

        EXPECT_FLOAT_EQ(body->GetMass(), c.expectedMass);
        EXPECT_FLOAT_EQ(body->m_invMass, 1.0f / c.expectedMass);
        EXPECT_NEAR(body->GetInertia(), c.expectedInertia, 1e-5f * c.expectedInertia);
        EXPECT_EQ(body->m_invI, c.expectedInertia > 0.0f ? 1.0f / body->m_I : 0.0f);
        EXPECT_FLOAT_EQ(settings.mass, c.expectedSettingsMass);
        EXPECT_GE(settings.resets, 1);
    }
}

TEST(Kb2Mass, CentreMovesIntoTheSweepAndTheVelocityFollowsIt)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = DynamicBody(world, b2Vec2(1.0f, 1.0f));
    CountingSettings settings;
    settings.mass = 2.0f;
    body->SetMassSettings(&settings);
    const b2PolygonShape box = Box(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    body->SetAngularVelocity(2.0f);
    const int resets = settings.resets;

    // A second box of the same size 2 to the right: the centre moves 1 to the right.
    b2PolygonShape right;
    right.SetAsBox(0.5f, 0.5f, b2Vec2(2.0f, 0.0f), 0.0f);
    body->CreateFixture(&right, 1.0f);
    EXPECT_EQ(settings.resets, resets + 1);
    EXPECT_NEAR(body->GetLocalCenter().x, 1.0f, 1e-6f);
    EXPECT_NEAR(body->GetWorldCenter().x, 2.0f, 1e-6f);
    EXPECT_EQ(body->GetSweep().c0, body->GetSweep().c);
    EXPECT_EQ(settings.centreAtReset, body->GetWorldCenter());
    // The new centre moves with the old one's velocity plus w x (1, 0).
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);

    // Static and kinematic bodies have no mass and leave the owner alone.
    body->SetType(b2_kinematicBody);
    EXPECT_EQ(body->GetMass(), 0.0f);
    EXPECT_EQ(body->GetWorldCenter(), body->GetPosition());
    EXPECT_EQ(settings.resets, resets + 1);
}

// The rigid body's side of the freeze-position constraints: on every mass reset its joints are
// made again, from the ground body, anchored at the body's centre of mass.
class FreezeOwner : public MassSettings
{
public:
    b2World* world = nullptr;
    b2Body* ground = nullptr;
    bool freezeX = false;
    bool freezeY = false;
    b2Joint* jointX = nullptr;
    b2Joint* jointY = nullptr;

    void OnMassReset(b2Body& body) override
    {
        world->DestroyJoint(jointX);
        world->DestroyJoint(jointY);
        jointX = freezeX ? Freeze(body, b2Vec2(0.0f, 1.0f)) : nullptr;
        jointY = freezeY ? Freeze(body, b2Vec2(1.0f, 0.0f)) : nullptr;
    }

    b2Joint* Freeze(b2Body& body, const b2Vec2& axis)
    {
        b2WheelJointDef def;
        def.Initialize(ground, &body, body.GetWorldCenter(), axis);
        return world->CreateJoint(def);
    }
};

struct FreezeScene
{
    b2World world{b2Vec2(0.0f, -10.0f)};
    b2Body* ground = world.CreateBody(b2BodyDef());
    const b2PolygonShape box = Box(0.5f, 0.5f);
    FreezeOwner owner;
    b2Body* body = DynamicBody(world, b2Vec2(0.0f, 10.0f));

    FreezeScene(bool freezeX, bool freezeY)
    {
        owner.world = &world;
        owner.ground = ground;
        owner.freezeX = freezeX;
        owner.freezeY = freezeY;
        body->SetMassSettings(&owner);
        body->CreateFixture(&box, 1.0f);
    }

    void Step(int steps, const std::function<void()>& beforeEach = nullptr)
    {
        for (int step = 0; step < steps; ++step)
        {
            if (beforeEach)
                beforeEach();
            world.Step(kDt, 8, 3);
            ExpectInvariants(world);
        }
    }
};

TEST(Kb2Joint, FreezeLineKeepsXWhileTheBodyFallsPushedSideways)
{
    FreezeScene scene(true, false);
    ASSERT_NE(scene.owner.jointX, nullptr);
    scene.body->SetLinearVelocity(b2Vec2(5.0f, 0.0f));
    float drift = 0.0f;
    scene.Step(120, [&] {
        scene.body->ApplyForceToCenter(b2Vec2(20.0f, 0.0f), true);
        drift = std::max(drift, std::fabs(scene.body->GetPosition().x));
    });
    EXPECT_LT(drift, 1e-3f);
    EXPECT_LT(scene.body->GetPosition().y, -5.0f);
}

TEST(Kb2Joint, FreezeLineOnBothAxesStopsTranslationButNotRotation)
{
    FreezeScene scene(true, true);
    scene.Step(60, [&] { scene.body->ApplyTorque(5.0f, true); });
    EXPECT_NEAR(scene.body->GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(scene.body->GetPosition().y, 10.0f, 1e-3f);
    EXPECT_GT(scene.body->GetAngle(), 1.0f);
}

TEST(Kb2Joint, FreezeLineJointsFollowTheNewCentreAfterAColliderChange)
{
    FreezeScene scene(true, true);
    scene.Step(10);
    b2PolygonShape right;
    right.SetAsBox(0.5f, 0.5f, b2Vec2(2.0f, 0.0f), 0.0f);
    scene.body->CreateFixture(&right, 1.0f);
    ASSERT_EQ(scene.world.GetJointCount(), 2);
    for (b2Joint* joint : {scene.owner.jointX, scene.owner.jointY})
    {
        const b2WheelJoint* wheel = static_cast<const b2WheelJoint*>(joint);
        EXPECT_NEAR(wheel->GetAnchorB().x, scene.body->GetWorldCenter().x, 1e-5f);
        EXPECT_NEAR(wheel->GetAnchorB().y, scene.body->GetWorldCenter().y, 1e-5f);
        EXPECT_EQ(wheel->GetAnchorA(), wheel->GetAnchorB());
    }
    // The body now turns about its new centre, which stays put.
    const b2Vec2 centre = scene.body->GetWorldCenter();
    scene.Step(60);
    EXPECT_NEAR(scene.body->GetWorldCenter().x, centre.x, 1e-3f);
    EXPECT_NEAR(scene.body->GetWorldCenter().y, centre.y, 1e-3f);
}

// Along its axis the wheel joint is free without a spring and springs back with one; its motor
// drives the relative rotation.
TEST(Kb2Joint, WheelJointSpringAndMotor)
{
    for (const float frequency : {0.0f, 2.0f})
    {
        SCOPED_TRACE(frequency);
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = world.CreateBody(b2BodyDef());
        b2Body* body = DynamicBody(world, b2Vec2(0.0f, 1.0f));
        const b2PolygonShape box = Box(0.5f, 0.5f);
        body->CreateFixture(&box, 1.0f);
        b2WheelJointDef def;
        def.Initialize(ground, body, body->GetWorldCenter(), b2Vec2(0.0f, 1.0f));
        def.frequencyHz = frequency;
        def.enableMotor = true;
        def.motorSpeed = 3.0f;
        def.maxMotorTorque = 1000.0f;
        ASSERT_NE(world.CreateJoint(def), nullptr);
        // One unit up the axis from the anchor.
        body->SetTransform(b2Vec2(0.0f, 2.0f), 0.0f);
        for (int step = 0; step < 60; ++step)
            world.Step(kDt, 8, 3);
        EXPECT_NEAR(body->GetAngularVelocity(), 3.0f, 0.01f);
        EXPECT_NEAR(body->GetPosition().x, 0.0f, 1e-3f);
        if (frequency > 0.0f)
            EXPECT_LT(std::fabs(body->GetPosition().y - 1.0f), 0.5f);
        else
            EXPECT_NEAR(body->GetPosition().y, 2.0f, 1e-4f);
    }
}

TEST(Kb2Joint, BadDefinitionsAreLoggedAndRefused)
{
    LogCollector log(LogCollector::kQuietConsole);
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = DynamicBody(world);
    b2Body* b = DynamicBody(world, b2Vec2(1.0f, 0.0f));
    struct BadCase
    {
        const char* name;
        std::function<void(b2WheelJointDef&)> spoil;
        const char* text;
    };
    const BadCase cases[] = {
        {"no body", [](b2WheelJointDef& def) { def.bodyA = nullptr; }, "does not join two different bodies"},
        {"one body twice", [&](b2WheelJointDef& def) { def.bodyB = def.bodyA; }, "does not join two different bodies"},
        {"zero axis", [](b2WheelJointDef& def) { def.localAxisA.SetZero(); }, "axis is zero or not finite"},
        {"infinite axis", [](b2WheelJointDef& def) { def.localAxisA.x = INFINITY; }, "axis is zero or not finite"},
        {"anchor not a number", [](b2WheelJointDef& def) { def.localAnchorB.y = NAN; }, "an anchor is not finite"},
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2WheelJointDef def;
        def.Initialize(a, b, b2Vec2(0.5f, 0.0f), b2Vec2(0.0f, 1.0f));
        c.spoil(def);
        const int before = log.Count(c.text);
        EXPECT_EQ(world.CreateJoint(def), nullptr);
        EXPECT_EQ(log.Count(c.text), before + 1);
    }
    EXPECT_EQ(world.GetJointCount(), 0);
    EXPECT_EQ(a->GetJointList(), nullptr);
}

// A joint that keeps its bodies apart: no contact while it lasts, one after it goes; a destroyed
// body takes its joints along.
TEST(Kb2Joint, JointWithoutCollideConnectedKeepsItsBodiesApart)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* a = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
    b2Body* b = AddBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f), box);
    b2WheelJointDef def;
    def.Initialize(a, b, b2Vec2(0.5f, 0.0f), b2Vec2(1.0f, 0.0f));
    def.collideConnected = false;
    b2Joint* joint = world.CreateJoint(def);
    world.Step(kDt, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_FALSE(a->ShouldCollide(b));

    world.DestroyJoint(joint);
    EXPECT_TRUE(a->ShouldCollide(b));
    world.Step(kDt, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 1);

    def.collideConnected = true;
    world.CreateJoint(def);
    world.DestroyBody(a);
    EXPECT_EQ(world.GetJointCount(), 0);
    EXPECT_EQ(b->GetJointList(), nullptr);
    ExpectInvariants(world);
}
} // namespace
} // namespace kb2test
