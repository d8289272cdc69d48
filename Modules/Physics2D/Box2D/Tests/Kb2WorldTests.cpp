// The world, bodies and fixtures with their arrays, the contact life cycle of the serial step,
// the locked world and the broad phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "Modules/Physics2D/Box2D/Tests/Kb2TestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace kb2test
{
namespace
{
class Kb2WorldTest : public testing::Test
{
protected:
    b2World world{b2Vec2(0.0f, 0.0f)};
    RecordingListener listener;
    const b2PolygonShape box = Box(0.5f, 0.5f);

    void SetUp() override
    {
        world.SetContactListener(&listener);
    }

    // One serial step, then the invariants.
    void Step()
    {
        world.Step(1.0f / 60.0f, 8, 3);
        ExpectInvariants(world);
    }

    // A step of 0: the contacts are updated and nothing is solved.
    void Collide()
    {
        world.Step(0.0f, 8, 3);
        ExpectInvariants(world);
    }

    b2Contact* OnlyContact()
    {
        EXPECT_EQ(world.GetContactCount(), 1);
        return world.GetContactList();
    }
};

using Kb2World = Kb2WorldTest;
using Kb2BroadPhase = Kb2WorldTest;

TEST_F(Kb2World, ContactsLifecycleBeginOnceThenPreSolveWithTheSavedManifold)
{
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), box);
    b2Body* mover = AddBody(world, b2_dynamicBody, b2Vec2(5.0f, 0.0f), box);
    Step();
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_TRUE(listener.Take().empty());

    mover->SetTransform(b2Vec2(0.9f, 0.0f), 0.0f);
    ExpectInvariants(world);
    Step();
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"begin", "presolve 0"}));
    b2Contact* contact = OnlyContact();
    ASSERT_TRUE(contact->IsTouching());
    const b2Manifold first = *contact->GetManifold();
    EXPECT_EQ(first.pointCount, 2);
    EXPECT_EQ(first.radiusA, box.m_radius);
    EXPECT_EQ(first.radiusB, box.m_radius);

    Step();
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"presolve 2"}));
    const b2Manifold& old = listener.oldManifolds.back();
    EXPECT_EQ(old.points[0].id.key, first.points[0].id.key);
    EXPECT_EQ(old.radiusA, first.radiusA);
    EXPECT_EQ(contact->GetSavedManifold()->points[1].localPoint, first.points[1].localPoint);
}

TEST_F(Kb2World, ContactsLifecycleImpulsesFollowTheContactFeature)
{
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), box);
    AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.95f), box);
    Collide();
    b2Contact* contact = OnlyContact();
    b2Manifold* manifold = contact->GetManifold();
    ASSERT_EQ(manifold->pointCount, 2);
    // What a solver would have left.
    manifold->points[0].normalImpulse = 1.5f;
    manifold->points[0].tangentImpulse = -0.5f;
    manifold->points[1].normalImpulse = 2.5f;
    manifold->points[1].tangentImpulse = 0.25f;
    Collide();
    EXPECT_EQ(manifold->points[0].normalImpulse, 1.5f);
    EXPECT_EQ(manifold->points[0].tangentImpulse, -0.5f);
    EXPECT_EQ(manifold->points[1].normalImpulse, 2.5f);

    // A saved point whose feature no longer matches passes nothing on.
    const uint32 key = manifold->points[0].id.key;
    manifold->points[0].id.key = key ^ 0xFFFFu;
    Collide();
    EXPECT_EQ(manifold->points[0].id.key, key);
    EXPECT_EQ(manifold->points[0].normalImpulse, 0.0f);
    EXPECT_EQ(manifold->points[0].tangentImpulse, 0.0f);
    EXPECT_EQ(manifold->points[1].normalImpulse, 2.5f);
    EXPECT_EQ(manifold->points[1].tangentImpulse, 0.25f);
}

TEST_F(Kb2World, ContactsLifecycleSeparationEndsAndDestroysWithSwapWithLast)
{
    const b2PolygonShape ground = Box(10.0f, 0.5f);
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), ground);
    for (int i = 0; i < 3; ++i)
        AddBody(world, b2_dynamicBody, b2Vec2(-3.0f + 3.0f * float(i), 0.95f), box);
    Step();
    ASSERT_EQ(world.GetContactCount(), 3);
    listener.Take();
    dynamic_array<b2Contact*>& discrete = world.GetContactManager().GetDiscreteContacts();
    b2Contact* last = discrete.back();
    b2Body* firstBody = discrete[0]->GetFixtureA()->GetBody();
    if (firstBody->GetType() != b2_dynamicBody)
        firstBody = discrete[0]->GetFixtureB()->GetBody();

    firstBody->SetTransform(b2Vec2(0.0f, 10.0f), 0.0f); // far beyond the fat boxes
    Step();
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"end", "presolve 2", "presolve 2"}));
    ASSERT_EQ(world.GetContactCount(), 2);
    EXPECT_EQ(discrete[0], last);
    EXPECT_EQ(last->m_arrayIndex, 0);
}

// Separated within the fat boxes, the contact stays and ends by the shapes alone.
TEST_F(Kb2World, ContactsLifecycleSensorsNeverWakeNorPreSolve)
{
    b2Body* sensor = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box, /*sensor*/ true);
    b2Body* visitor = AddBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f), box);
    visitor->SetAwake(false);
    Step();
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"begin"}));
    b2Contact* contact = OnlyContact();
    EXPECT_FALSE(contact->IsContinuous());
    EXPECT_EQ(contact->GetManifold()->pointCount, 0);
    EXPECT_FALSE(visitor->IsAwake());

    Step();
    EXPECT_TRUE(listener.Take().empty());
    visitor->SetTransform(b2Vec2(1.05f, 0.0f), 0.0f);
    Step();
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"end"}));
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_FALSE(visitor->IsAwake());
    EXPECT_TRUE(sensor->IsAwake());
}

TEST_F(Kb2World, ContactsLifecycleDisabledByPairStaysDisabled)
{
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), box);
    b2Body* mover = AddBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f), box);
    Step();
    b2Contact* contact = OnlyContact();
    contact->m_flags |= b2Contact::e_disabledByPairFlag;
    contact->SetEnabled(false);
    Step();
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_TRUE(contact->IsTouching());
    mover->SetTransform(b2Vec2(1.05f, 0.0f), 0.0f);
    Step();
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_FALSE(contact->IsTouching());

    // Without the pair's bit the next update enables it again.
    contact->m_flags &= ~uint32(b2Contact::e_disabledByPairFlag);
    contact->SetEnabled(false);
    Step();
    EXPECT_TRUE(contact->IsEnabled());
}

class SwitchFilter : public b2ContactFilter
{
public:
    bool allow = true;
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return allow && b2ContactFilter::ShouldCollide(a, b); }
};

TEST_F(Kb2World, ContactsLifecycleRefilteredPairTheFilterRefusesIsDestroyed)
{
    SwitchFilter filter;
    world.SetContactFilter(&filter);
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), box);
    b2Body* mover = AddBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f), box);
    b2Body* apart = AddBody(world, b2_dynamicBody, b2Vec2(-1.05f, 0.0f), box); // within the fat boxes, not touching
    Step();
    ASSERT_EQ(world.GetContactCount(), 2);
    listener.Take();

    filter.allow = false;
    mover->GetFixtureList()->Refilter();
    apart->GetFixtureList()->Refilter();
    Step();
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"end"})); // only the touching one reports
    EXPECT_EQ(world.GetContactCount(), 0);

    // The refused pairs stay without contacts; allowed again, they come back.
    Step();
    EXPECT_EQ(world.GetContactCount(), 0);
    filter.allow = true;
    mover->GetFixtureList()->Refilter();
    Step();
    EXPECT_EQ(world.GetContactCount(), 1);
    world.SetContactFilter(nullptr);
}

TEST_F(Kb2World, ContactsLifecycleSleepingPairKeepsItsManifoldAndReportsNothing)
{
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), box);
    b2Body* a = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.95f), box);
    b2Body* b = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 1.9f), box);
    Step();
    ASSERT_EQ(world.GetContactCount(), 2);
    listener.Take();
    b2Contact* between = nullptr;
    for (b2Contact* c = world.GetContactList(); c != nullptr; c = c->GetNext())
    {
        if (c->GetFixtureA()->GetBody()->GetType() == b2_dynamicBody && c->GetFixtureB()->GetBody()->GetType() == b2_dynamicBody)
            between = c;
    }
    ASSERT_NE(between, nullptr);
    a->SetAwake(false);
    b->SetAwake(false);
    const b2Manifold kept = *between->GetManifold();
    b->SetTransform(b2Vec2(0.0f, 1.95f), 0.0f); // moved while asleep, still inside the fat boxes
    Step();
    Step();
    EXPECT_TRUE(listener.Take().empty());
    EXPECT_EQ(between->GetManifold()->pointCount, kept.pointCount);
    EXPECT_EQ(between->GetManifold()->points[0].localPoint, kept.points[0].localPoint);
    EXPECT_FALSE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());
}

TEST_F(Kb2World, ContactsLifecycleBulletContactsAreContinuousAndTypesKeepTheirArrays)
{
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), box);
    b2Body* bullet = AddBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f), box, false, /*bullet*/ true);
    AddBody(world, b2_dynamicBody, b2Vec2(-0.9f, 0.0f), box);
    b2Body* bulletSensor = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.9f), box, /*sensor*/ true, /*bullet*/ true);
    Step();
    ASSERT_EQ(world.GetContactCount(), 5); // the ground with each, the sensor with both others
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
    {
        const bool sensor = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        const bool withBullet = contact->GetFixtureA()->GetBody()->IsBullet() || contact->GetFixtureB()->GetBody()->IsBullet();
        EXPECT_EQ(contact->IsContinuous(), withBullet && !sensor);
    }
    EXPECT_EQ(world.GetContactManager().GetContinuousContacts().size(), 1u);

    // Type changes move bodies between the arrays and drop their contacts.
    EXPECT_EQ(world.GetNonStaticBodies().size(), 3u);
    bullet->SetType(b2_staticBody);
    ExpectInvariants(world);
    EXPECT_EQ(world.GetStaticBodies().size(), 2u);
    EXPECT_FALSE(bullet->IsAwake());
    bullet->SetType(b2_kinematicBody);
    ExpectInvariants(world);
    EXPECT_EQ(world.GetNonStaticBodies().size(), 3u);
    EXPECT_TRUE(bullet->IsAwake());
    bulletSensor->SetType(b2_dynamicBody); // same type: nothing happens
    ExpectInvariants(world);
    Step();
    world.DestroyBody(bullet);
    ExpectInvariants(world);
    EXPECT_EQ(world.GetBodyCount(), 3);
}

TEST_F(Kb2World, EdgeRoundingBoxStaysWithinTheFatMargin)
{
    // The edge collides out to its radius 0.5, its box rounds by 0.49: the fat margin of 0.1
    // still finds a circle at 0.55 from the edge.
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-2.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    edge.m_radius = 0.5f;
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), edge);
    const b2CircleShape circle = Circle(0.1f);
    AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.55f), circle);
    Step();
    ASSERT_EQ(world.GetContactCount(), 1);
    EXPECT_TRUE(world.GetContactList()->IsTouching());
}

// Structural changes from inside a report change nothing.
class LockedListener : public b2ContactListener
{
public:
    std::function<void()> action;
    void BeginContact(b2Contact*) override
    {
        if (action)
            action();
    }
};

TEST_F(Kb2World, LockedRefusesStructuralChangesInsideReports)
{
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), box);
    b2Body* other = AddBody(world, b2_dynamicBody, b2Vec2(3.0f, 0.0f), box);
    b2Body* mover = AddBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f), box);
    b2WheelJointDef heldDef;
    heldDef.Initialize(other, mover, b2Vec2(2.0f, 0.0f), b2Vec2(0.0f, 1.0f));
    b2Joint* held = world.CreateJoint(heldDef);
    ASSERT_NE(held, nullptr);
    LockedListener locked;
    int calls = 0;
    locked.action = [&] {
        ++calls;
        EXPECT_TRUE(world.IsLocked());
        b2BodyDef def;
        EXPECT_EQ(world.CreateBody(def), nullptr);
        world.DestroyBody(other);
        EXPECT_EQ(mover->CreateFixture(&box, 1.0f), nullptr);
        mover->DestroyFixture(mover->GetFixtureList());
        mover->SetType(b2_staticBody);
        mover->SetTransform(b2Vec2(7.0f, 7.0f), 1.0f);
        mover->SetEnabled(false);
        b2WheelJointDef joint;
        joint.bodyA = other;
        joint.bodyB = mover;
        EXPECT_EQ(world.CreateJoint(joint), nullptr);
        world.DestroyJoint(held);
        world.Step(kDt, 8, 3);
    };
    world.SetContactListener(&locked);
    LogCollector log(LogCollector::kQuietConsole);
    Collide();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.Count("cannot be stepped from inside its own step"), 1);
    EXPECT_FALSE(world.IsLocked());
    EXPECT_EQ(world.GetBodyCount(), 3);
    EXPECT_EQ(mover->GetFixtureCount(), 1);
    EXPECT_EQ(other->GetFixtureCount(), 1);
    EXPECT_EQ(mover->GetType(), b2_dynamicBody);
    EXPECT_EQ(mover->GetPosition(), b2Vec2(0.9f, 0.0f));
    EXPECT_TRUE(mover->IsEnabled());
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_EQ(world.GetJointCount(), 1);
    EXPECT_EQ(world.GetJointList(), held);
}

TEST_F(Kb2World, BadInputIsLoggedAndRefused)
{
    LogCollector log(LogCollector::kQuietConsole);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(NAN, 1.0f);
    b2Body* body = world.CreateBody(def);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(log.Count("placed at the origin"), 1);

    b2PolygonShape degenerate;
    SetTwoVertexPolygon(&degenerate, b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), 0.01f);
    EXPECT_EQ(body->CreateFixture(&degenerate, 1.0f), nullptr);
    b2FixtureDef missing;
    EXPECT_EQ(body->CreateFixture(missing), nullptr);
    b2FixtureDef nanDensity;
    nanDensity.shape = &box;
    nanDensity.density = NAN;
    EXPECT_EQ(body->CreateFixture(nanDensity), nullptr);
    EXPECT_EQ(log.Count("fixture was refused"), 3);

    b2Fixture* fixture = body->CreateFixture(&box, 1.0f);
    ASSERT_NE(fixture, nullptr);
    body->SetTransform(b2Vec2(INFINITY, 0.0f), 0.0f);
    EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(log.Count("left unchanged"), 1);

    b2Body* stranger = AddBody(world, b2_staticBody, b2Vec2(5.0f, 0.0f), box);
    stranger->DestroyFixture(fixture);
    EXPECT_EQ(body->GetFixtureCount(), 1);
    EXPECT_EQ(log.Count("does not belong"), 1);
    ExpectInvariants(world);

    // A step of a time that is not finite runs as a step of 0.
    world.SetGravity(b2Vec2(0.0f, -10.0f));
    for (const float dt : {NAN, INFINITY})
        world.Step(dt, 8, 3);
    EXPECT_EQ(log.Count("time that is not finite"), 2);
    EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
}

TEST_F(Kb2World, MassFromFixturesLeavesSensorsOut)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(def);
    EXPECT_EQ(body->GetMass(), 1.0f);
    const b2PolygonShape wide = Box(1.0f, 0.5f);
    b2FixtureDef solid;
    solid.shape = &wide;
    solid.density = 3.0f;
    body->CreateFixture(solid);
    b2FixtureDef trigger = solid;
    trigger.isSensor = true;
    body->CreateFixture(trigger);
    EXPECT_FLOAT_EQ(body->GetMass(), 6.0f);
    EXPECT_FLOAT_EQ(body->GetFixtureList()->GetNext()->GetMassData().area, 2.0f);

    // Fixtures made without a mass reset wait for one.
    const b2CircleShape circle = Circle(1.0f, b2Vec2(2.0f, 0.0f));
    b2FixtureDef later;
    later.shape = &circle;
    later.density = 1.0f;
    body->CreateFixture(later, /*resetMass*/ false);
    EXPECT_FLOAT_EQ(body->GetMass(), 6.0f);
    body->ResetMassData();
    EXPECT_FLOAT_EQ(body->GetMass(), 6.0f + 3.1415927f);
    EXPECT_GT(body->GetLocalCenter().x, 0.0f);
}

// Jobs set and clear different bits of one body's flag word at once (island assembly and
// waking): no update is lost.
TEST_F(Kb2World, BodyFlagWordTakesConcurrentUpdates)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(def);
    const uint32 before = body->m_flags.load();
    auto toggle = [body](uint32 flag) {
        for (int i = 0; i < 20000; ++i)
        {
            body->SetFlag(flag);
            body->ClearFlag(flag);
        }
        body->SetFlag(flag);
    };
    std::thread island(toggle, uint32(b2Body::e_islandFlag));
    std::thread startAsleep(toggle, uint32(b2Body::e_startAsleepFlag));
    island.join();
    startAsleep.join();
    EXPECT_EQ(body->m_flags.load(), before | b2Body::e_islandFlag | b2Body::e_startAsleepFlag);
}

// The queries the 2D physics queries and the particle search are built on.
TEST_F(Kb2World, QueriesReportFixturesProxiesAndRoundedRayHits)
{
    b2PolygonShape rounded = Box(0.5f, 0.5f);
    rounded.m_radius = 0.26f; // casts as capsules of radius 0.25 around its sides
    b2Body* boxBody = AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), rounded);
    // Running down, its children face the rays from the left (stock chain children are one-sided).
    const b2Vec2 vertices[4] = {{3.0f, 2.0f}, {3.0f, 1.0f}, {3.0f, 0.0f}, {3.0f, -1.0f}};
    b2ChainShape chain;
    chain.CreateChain(vertices, 4, b2Vec2(3.0f, 3.0f), b2Vec2(3.0f, -2.0f));
    b2Body* chainBody = AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), chain);

    struct FixtureCollector : b2QueryCallback
    {
        std::vector<b2Fixture*> fixtures;
        bool ReportFixture(b2Fixture* fixture) override
        {
            fixtures.push_back(fixture);
            return true;
        }
    } fixtures;
    b2AABB area;
    area.lowerBound.Set(-1.0f, -0.5f);
    area.upperBound.Set(3.5f, 0.5f);
    world.QueryAABB(&fixtures, area);
    EXPECT_EQ(fixtures.fixtures.size(), 3u); // the box and two chain children
    EXPECT_EQ(std::count(fixtures.fixtures.begin(), fixtures.fixtures.end(), chainBody->GetFixtureList()), 2);

    struct ProxyCollector : b2QueryProxyCallback
    {
        std::set<int32> children;
        int calls = 0;
        int limit = 100;
        bool ReportProxy(b2FixtureProxy* proxy) override
        {
            ++calls;
            if (proxy->fixture->GetType() == kShapeChain)
                children.insert(proxy->childIndex);
            return calls < limit;
        }
    } proxies;
    area.lowerBound.Set(2.5f, -0.5f);
    world.QueryProxyAABB(&proxies, area);
    EXPECT_EQ(proxies.children, (std::set<int32>{1, 2}));
    ProxyCollector first;
    first.limit = 1;
    world.QueryProxyAABB(&first, area);
    EXPECT_EQ(first.calls, 1); // false stops the query

    struct RayCollector : b2RayCastCallback
    {
        std::vector<std::pair<b2Fixture*, float>> hits;
        float answer = 1.0f;
        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
        {
            hits.push_back({fixture, fraction});
            return answer;
        }
    } rays;
    world.RayCast(&rays, b2Vec2(-5.0f, 0.5f), b2Vec2(5.0f, 0.5f));
    ASSERT_EQ(rays.hits.size(), 2u);
    for (const auto& hit : rays.hits)
    {
        if (hit.first->GetBody() == boxBody)
            EXPECT_NEAR(hit.second, (5.0f - 0.75f) / 10.0f, 1e-5f); // the rounded side, not the plain box
        else
            EXPECT_NEAR(hit.second, 0.8f, 1e-5f);
    }
    RayCollector none;
    world.RayCast(&none, b2Vec2(1.0f, 1.0f), b2Vec2(1.0f, 1.0f)); // zero length: nothing
    EXPECT_TRUE(none.hits.empty());
    EXPECT_TRUE(boxBody->GetFixtureList()->TestPoint(b2Vec2(0.5f, 0.5f)));
}

TEST_F(Kb2BroadPhase, MoveBufferPairsEqualBruteForce)
{
    b2BroadPhase broadPhase;
    std::mt19937 random(82);
    std::uniform_real_distribution<float> position(0.0f, 100.0f), size(0.1f, 2.0f);
    const int count = 1000;
    std::vector<int32> ids;
    for (int i = 0; i < count; ++i)
    {
        b2AABB box;
        box.lowerBound.Set(position(random), position(random));
        box.upperBound = box.lowerBound + b2Vec2(size(random), size(random));
        ids.push_back(broadPhase.CreateProxy(box, reinterpret_cast<void*>(intptr_t(i + 1))));
    }
    struct Collector
    {
        std::vector<std::pair<intptr_t, intptr_t>> pairs;
        void AddPair(void* a, void* b) { pairs.push_back({intptr_t(a), intptr_t(b)}); }
    } collector;
    broadPhase.UpdatePairs(&collector);
    collector.pairs.clear();
    EXPECT_TRUE(broadPhase.GetMoveBuffer().empty());

    for (int i = 0; i < 300; ++i)
    {
        const int32 id = ids[size_t(random() % count)];
        b2AABB box = broadPhase.GetFatAABB(id);
        const b2Vec2 shift(position(random) * 0.05f - 2.5f, position(random) * 0.05f - 2.5f);
        box.lowerBound += shift + b2Vec2(0.1f, 0.1f);
        box.upperBound += shift - b2Vec2(0.1f, 0.1f);
        broadPhase.MoveProxy(id, box, shift);
    }
    const std::set<int32> moved(broadPhase.GetMoveBuffer().begin(), broadPhase.GetMoveBuffer().end());
    ASSERT_GT(moved.size(), 200u);
    std::set<std::pair<intptr_t, intptr_t>> expected;
    for (int32 a : ids)
    {
        for (int32 b : ids)
        {
            if (a < b && (moved.count(a) != 0 || moved.count(b) != 0) && b2TestOverlap(broadPhase.GetFatAABB(a), broadPhase.GetFatAABB(b)))
                expected.insert({intptr_t(broadPhase.GetUserData(a)), intptr_t(broadPhase.GetUserData(b))});
        }
    }
    broadPhase.UpdatePairs(&collector);
    const std::set<std::pair<intptr_t, intptr_t>> found(collector.pairs.begin(), collector.pairs.end());
    EXPECT_EQ(found.size(), collector.pairs.size()); // each pair once
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(expected.empty());
}

TEST_F(Kb2BroadPhase, DestroyedProxyInTheMoveBufferIsSkipped)
{
    b2BroadPhase broadPhase;
    b2AABB box;
    box.lowerBound.Set(0.0f, 0.0f);
    box.upperBound.Set(1.0f, 1.0f);
    const int32 kept = broadPhase.CreateProxy(box, reinterpret_cast<void*>(intptr_t(1)));
    const int32 removed = broadPhase.CreateProxy(box, reinterpret_cast<void*>(intptr_t(2)));
    broadPhase.DestroyProxy(removed);
    ASSERT_EQ(broadPhase.GetMoveBuffer().size(), 2u);
    EXPECT_EQ(broadPhase.GetMoveBuffer()[0], kept);
    EXPECT_EQ(broadPhase.GetMoveBuffer()[1], b2BroadPhase::e_nullProxy);
    struct Counter
    {
        int pairs = 0;
        void AddPair(void*, void*) { ++pairs; }
    } counter;
    broadPhase.UpdatePairs(&counter);
    EXPECT_EQ(counter.pairs, 0);
    EXPECT_EQ(broadPhase.GetProxyCount(), 1);
}

TEST_F(Kb2BroadPhase, TwoMovedProxiesMakeOneContact)
{
    b2Body* a = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
    b2Body* b = AddBody(world, b2_dynamicBody, b2Vec2(5.0f, 0.0f), box);
    Step();
    ASSERT_EQ(world.GetContactCount(), 0);
    a->SetTransform(b2Vec2(10.0f, 0.0f), 0.0f);
    b->SetTransform(b2Vec2(10.5f, 0.0f), 0.0f);
    EXPECT_EQ(world.GetContactManager().GetBroadPhase().GetMoveBuffer().size(), 2u);
    Step();
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"begin", "presolve 0"}));
}

TEST_F(Kb2BroadPhase, ContainmentPreTestReachesTheTreeOnlyForProxiesThatLeftTheirFatBox)
{
    b2BroadPhase broadPhase;
    b2AABB box;
    box.lowerBound.Set(0.0f, 0.0f);
    box.upperBound.Set(1.0f, 1.0f);
    const int32 id = broadPhase.CreateProxy(box, nullptr);
    broadPhase.ClearMoveBuffer();

    struct MoveCase
    {
        float shift;
        bool reachesTree;
    };
    // The fat box reaches 0.1 beyond the box; a move re-inserts it around the new box.
    for (const MoveCase& c : {MoveCase{0.05f, false}, MoveCase{0.09f, false}, MoveCase{0.15f, true}, MoveCase{0.0f, false}})
    {
        const uint64_t before = broadPhase.GetTreeMoveCount();
        const b2AABB fatBefore = broadPhase.GetFatAABB(id);
        b2AABB moved = box;
        moved.lowerBound.x = fatBefore.lowerBound.x + 0.1f + c.shift;
        moved.upperBound.x = fatBefore.upperBound.x - 0.1f + c.shift;
        broadPhase.MoveProxy(id, moved, b2Vec2(0.0f, 0.0f));
        EXPECT_EQ(broadPhase.GetTreeMoveCount() - before, c.reachesTree ? 1u : 0u) << c.shift;
        EXPECT_EQ(broadPhase.GetMoveBuffer().size(), c.reachesTree ? 1u : 0u) << c.shift;
        EXPECT_TRUE(broadPhase.GetFatAABB(id).Contains(moved));
        broadPhase.ClearMoveBuffer();
    }
}
} // namespace
} // namespace kb2test
