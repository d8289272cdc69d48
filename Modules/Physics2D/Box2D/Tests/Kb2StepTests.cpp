// The serial step: stacks at rest against the stock world, the contact solver, sleep and the
// time-of-impact phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Modules/Physics2D/Box2D/Tests/Kb2Scenes.h"
#include "Modules/Physics2D/Box2D/Tests/Kb2StockWorld.h"
#include "Modules/Physics2D/Box2D/Tests/Kb2TestSupport.h"
#include "Modules/Physics2D/Box2D/b2Island.h"
#include "Runtime/Allocator/StackAllocator.h"

namespace kb2test
{
namespace
{
// The smallest separation of any touching contact's points.
float SmallestSeparation(b2World& world)
{
    float smallest = 0.0f;
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
    {
        if (!contact->IsTouching() || contact->GetManifold()->pointCount == 0)
            continue;
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        for (int32 i = 0; i < contact->GetManifold()->pointCount; ++i)
            smallest = std::min(smallest, manifold.separations[i]);
    }
    return smallest;
}

struct StackCase
{
    const char* name;
    Scene scene;
    int rows;
};

TEST(Kb2Step, StackComesToRestLikeTheStockWorld)
{
    const StackCase cases[] = {{"column of 10", ColumnScene(10), 10}, {"pyramid of 15", PyramidScene(5), 5}};
    for (const StackCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2World world(b2Vec2(0.0f, 0.0f));
        const std::vector<b2Body*> bodies = BuildScene(world, c.scene);
        StockWorld stock(c.scene);
        float smallest = 0.0f;
        for (int step = 0; step < 240; ++step)
        {
            world.Step(kDt, 8, 3);
            stock.Step(kDt, 8, 3);
            smallest = std::min(smallest, SmallestSeparation(world));
            ExpectInvariants(world);
        }
        EXPECT_GE(smallest, -0.02f);
        for (b2Body* body : bodies)
            EXPECT_FALSE(body->GetType() == b2_dynamicBody && body->IsAwake());

        // Each contact at the solver's slop: the top box's ideal height.
        const float ideal = 0.5f + kRestGap + float(c.rows - 1) * (1.0f + kRestGap);
        EXPECT_NEAR(bodies.back()->GetPosition().y, ideal, 0.02f);

        const std::vector<b2Vec2> anchor = stock.Positions();
        EXPECT_EQ(stock.AwakeCount(), 0);
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            EXPECT_NEAR(bodies[i]->GetPosition().x, anchor[i].x, 0.05f) << "box " << i;
            EXPECT_NEAR(bodies[i]->GetPosition().y, anchor[i].y, 0.05f) << "box " << i;
        }
    }
}
// Runs check with the job-parallel step, with no workers and with three workers taking one item
// per job.
void ForEachJobMode(void (*check)())
{
    for (int32_t workers : {0, 3})
    {
        SCOPED_TRACE(workers);
        ScopedWorkers scopedWorkers(workers);
        b2Tuning tuning = JobTuning(true);
        tuning.jobOptions.m_FindNearestContactsPerJob = 1;
        tuning.jobOptions.m_SyncContinuousFixturesPerJob = 1;
        ScopedTuning scoped(tuning);
        check();
    }
}

// A world without gravity where each lane has a thin static wall from x = 4.95 to 5.05 and a
// circle of radius 0.1 at x = 0 flying towards it.
struct Lanes
{
    b2World world{b2Vec2(0.0f, 0.0f)};
    const b2PolygonShape wall = Box(0.05f, 1.0f);
    const b2CircleShape ball = Circle(0.1f);

    b2Body* AddLane(float y, float speed, bool bullet)
    {
        AddBody(world, b2_staticBody, b2Vec2(5.0f, y), wall);
        b2Body* body = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, y), ball, false, bullet);
        body->SetLinearVelocity(b2Vec2(speed, 0.0f));
        return body;
    }

    void Step()
    {
        world.Step(kDt, 8, 3);
        ExpectInvariants(world);
    }

    // Sub-stepping, with a slower bullet's impact still open after the first step solved a
    // faster one's: the open contact's time of impact waits in its cache.
    b2Contact* OpenImpact()
    {
        world.SetSubStepping(true);
        AddLane(0.0f, 500.0f, true);
        b2Body* slow = AddLane(4.0f, 330.0f, true);
        Step();
        EXPECT_EQ(world.GetTOISubStepCount(), 1);
        EXPECT_FALSE(world.IsStepComplete());
        b2Contact* open = slow->GetContactList()->contact;
        EXPECT_NE(open->m_flags & b2Contact::e_toiFlag, 0u);
        EXPECT_EQ(open->m_toiCount, 0);
        return open;
    }
};

// 500 units per second crosses 8.3 units in a step, far more than the wall's 0.1.
void BulletStopsAtAThinWallAndANonBulletPassesThroughCheck()
{
    for (const bool bullet : {true, false})
    {
        SCOPED_TRACE(bullet ? "bullet" : "not a bullet");
        Lanes lanes;
        b2Body* body = lanes.AddLane(0.0f, 500.0f, bullet);
        lanes.Step();
        if (bullet)
        {
            EXPECT_EQ(lanes.world.GetTOISubStepCount(), 1);
            EXPECT_LT(body->GetPosition().x, 4.95f - 0.1f + 0.01f);
            EXPECT_GT(body->GetPosition().x, 4.5f);
            EXPECT_LT(body->GetLinearVelocity().x, 1.0f);
        }
        else
        {
            EXPECT_EQ(lanes.world.GetTOISubStepCount(), 0);
            EXPECT_GT(body->GetPosition().x, 5.05f + 0.1f);
        }
    }
}

TEST(Kb2Toi, BulletStopsAtAThinWallAndANonBulletPassesThrough)
{
    BulletStopsAtAThinWallAndANonBulletPassesThroughCheck();
}

// The same with the job-parallel continuous phase, without workers and with three.
TEST(Kb2Parallel, ToiBulletStopsAtAThinWall)
{
    ForEachJobMode(BulletStopsAtAThinWallAndANonBulletPassesThroughCheck);
}

// Records each impact's contact (array index, time) as it is reported, and at the first impact
// the cached times of the contacts still waiting.
class ImpactOrderListener : public b2ContactListener
{
public:
    b2World* world = nullptr;
    std::vector<int32> arrayIndices;
    std::vector<float> solvedAlphas;
    std::vector<float> waitingAlphas;

    void BeginContact(b2Contact* contact) override
    {
        arrayIndices.push_back(contact->m_arrayIndex);
        solvedAlphas.push_back(contact->m_toi);
        if (solvedAlphas.size() > 1)
            return;
        for (b2Contact* other : world->GetContactManager().GetContinuousContacts())
        {
            if (other != contact && (other->m_flags & b2Contact::e_toiFlag) != 0)
                waitingAlphas.push_back(other->m_toi);
        }
    }
};

void EqualSmallestAlphasSolveTheEarlierContactFirstCheck()
{
    for (const bool upperLaneFirst : {false, true})
    {
        SCOPED_TRACE(upperLaneFirst ? "upper lane made first" : "lower lane made first");
        Lanes lanes;
        ImpactOrderListener order;
        order.world = &lanes.world;
        lanes.world.SetContactListener(&order);
        lanes.AddLane(upperLaneFirst ? 8.0f : 0.0f, 500.0f, true);
        lanes.AddLane(upperLaneFirst ? 0.0f : 8.0f, 500.0f, true);
        lanes.Step();
        EXPECT_EQ(lanes.world.GetTOISubStepCount(), 2);
        // Both impacts at the same time: the second lane's waited with the first one's alpha.
        ASSERT_EQ(order.solvedAlphas.size(), 2u);
        ASSERT_EQ(order.waitingAlphas.size(), 1u);
        EXPECT_EQ(order.waitingAlphas[0], order.solvedAlphas[0]);
        EXPECT_EQ(order.arrayIndices, (std::vector<int32>{0, 1}));
    }
}

TEST(Kb2Toi, EqualSmallestAlphasSolveTheEarlierContactFirst)
{
    EqualSmallestAlphasSolveTheEarlierContactFirstCheck();
}

// The same with the job-parallel continuous phase, without workers and with three.
TEST(Kb2Parallel, ToiEqualAlphasSolveTheEarlierContactFirst)
{
    ForEachJobMode(EqualSmallestAlphasSolveTheEarlierContactFirstCheck);
}

void ImpactsAfterTheLatestTimeAreLeftAloneCheck()
{
    const float latest = 1.0f - 10.0f * FLT_EPSILON; // 0.99999881
    struct AlphaCase
    {
        const char* name;
        float alpha;
        bool taken;
    };
    const AlphaCase cases[] = {
        {"the whole step", 1.0f, false},
        {"just after the latest time", std::nextafter(latest, 2.0f), false},
        {"the latest time itself", latest, true},
        {"half the step", 0.5f, true},
    };
    for (const AlphaCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Lanes lanes;
        b2Contact* open = lanes.OpenImpact();
        open->m_toi = c.alpha;
        lanes.Step();
        // Taken: moved to that time and updated (there it touches nothing, so it is dropped).
        EXPECT_EQ(open->m_toiCount, c.taken ? 1 : 0);
        EXPECT_EQ(open->IsEnabled(), !c.taken);
        EXPECT_TRUE(lanes.world.IsStepComplete());
    }
}

TEST(Kb2Toi, ImpactsAfterTheLatestTimeAreLeftAlone)
{
    ImpactsAfterTheLatestTimeAreLeftAloneCheck();
}

// The same with the job-parallel continuous phase, without workers and with three.
TEST(Kb2Parallel, ToiImpactsAfterTheLatestTimeAreLeftAlone)
{
    ForEachJobMode(ImpactsAfterTheLatestTimeAreLeftAloneCheck);
}

TEST(Kb2Toi, ContactWithNineImpactsIsNoLongerACandidate)
{
    for (const int32 impacts : {8, 9})
    {
        SCOPED_TRACE(impacts);
        Lanes lanes;
        b2Contact* open = lanes.OpenImpact();
        open->m_toiCount = impacts;
        lanes.Step();
        EXPECT_EQ(open->m_toiCount, 9);
        EXPECT_EQ(lanes.world.GetTOISubStepCount(), impacts == 8 ? 1 : 0);
    }
}

// One impact per step; the discrete solve (here: a falling box's) waits until a step finds no
// impact left.
TEST(Kb2Toi, SubSteppingSolvesOneImpactPerStepAndHoldsTheDiscreteSolve)
{
    Lanes lanes;
    lanes.world.SetGravity(b2Vec2(0.0f, -10.0f));
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* faller = AddBody(lanes.world, b2_dynamicBody, b2Vec2(-20.0f, 0.0f), box);
    b2Body* fast = nullptr;
    b2Body* slow = nullptr;
    lanes.world.SetSubStepping(true);
    fast = lanes.AddLane(0.0f, 500.0f, true);
    slow = lanes.AddLane(4.0f, 330.0f, true);

    struct Expected
    {
        int32 impacts;
        bool complete;
        bool fallerMoves;
    };
    const Expected steps[] = {{1, false, true}, {1, false, false}, {0, true, false}, {0, true, true}};
    for (const Expected& expected : steps)
    {
        const float y = faller->GetPosition().y;
        lanes.Step();
        EXPECT_EQ(lanes.world.GetTOISubStepCount(), expected.impacts);
        EXPECT_EQ(lanes.world.IsStepComplete(), expected.complete);
        EXPECT_EQ(faller->GetPosition().y != y, expected.fallerMoves);
    }
    EXPECT_LT(fast->GetPosition().x, 4.95f);
    EXPECT_LT(slow->GetPosition().x, 4.95f);
}
// A ground box whose top is y = 0, in a world with gravity -10.
struct GroundWorld
{
    b2World world{b2Vec2(0.0f, -10.0f)};
    const b2PolygonShape groundShape = Box(20.0f, 0.5f);
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(0.0f, -0.5f), groundShape);

    void Step(float dt = kDt)
    {
        world.Step(dt, 8, 3);
        ExpectInvariants(world);
    }
};

// A ball of radius 0.5 and restitution 1 dropped from dropHeight onto a ground whose top is y = 0.
Scene DropScene(float dropHeight, bool bullet)
{
    Scene scene;
    SceneShape ground;
    ground.dynamic = false;
    ground.position.Set(0.0f, -0.5f);
    ground.halfSize.Set(20.0f, 0.5f);
    SceneShape ball;
    ball.circle = true;
    ball.bullet = bullet;
    ball.position.Set(0.0f, dropHeight + 0.5f);
    ball.restitution = 1.0f;
    scene.shapes = {ground, ball};
    return scene;
}

// The highest the ball's bottom gets after its first bounce, within 2 s, given its heights.
template<class World>
float ReboundHeight(World& world, const std::function<float()>& height)
{
    float last = height();
    bool bounced = false;
    float highest = -1.0f;
    for (int step = 0; step < 120; ++step)
    {
        world.Step(kDt, 8, 3);
        const float now = height();
        bounced = bounced || now > last;
        if (bounced)
            highest = std::max(highest, now - 0.5f);
        last = now;
    }
    return highest;
}

float ReboundHeight(float dropHeight, bool bullet = false)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    const std::vector<b2Body*> bodies = BuildScene(world, DropScene(dropHeight, bullet));
    return ReboundHeight(world, [&] { return bodies[1]->GetPosition().y; });
}

// A bullet meets the ground at its time of impact, as the stock world does for every body; a
// ball without continuous collision sinks into the ground first and comes back a little higher.
TEST(Kb2Solver, RestitutionOneBallRisesBackFromOneMetre)
{
    StockWorld stock(DropScene(1.0f, true));
    const float stockHeight = ReboundHeight(stock, [&] { return stock.Positions()[1].y; });
    const float bullet = ReboundHeight(1.0f, true);
    EXPECT_GE(bullet, 0.95f);
    EXPECT_NEAR(bullet, stockHeight, 0.01f);
    const float discrete = ReboundHeight(1.0f);
    EXPECT_GE(discrete, 0.95f);
    EXPECT_LE(discrete, 1.2f);
}

// A drop of 0.02 meets the ground at 0.63 units per second.
TEST(Kb2Solver, ContactsSlowerThanTheVelocityThresholdDoNotBounce)
{
    // Coming back up out of the overlap is no bounce.
    EXPECT_LT(ReboundHeight(0.02f), 0.006f);
    b2Tuning tuning = GetTuning();
    tuning.velocityThreshold = 0.1f;
    const ScopedTuning lowThreshold(tuning);
    EXPECT_GT(ReboundHeight(0.02f), 0.015f);
}

// tan 30 degrees is 0.577: friction 0.6 holds a box there, 0.5 does not.
TEST(Kb2Solver, FrictionHoldsABoxOnASlopeOrLetsItSlide)
{
    const float slope = 30.0f * b2_pi / 180.0f;
    for (const float friction : {0.6f, 0.5f})
    {
        SCOPED_TRACE(friction);
        b2World world(b2Vec2(0.0f, -10.0f));
        const b2PolygonShape plane = Box(10.0f, 0.5f);
        b2BodyDef def;
        def.angle = slope;
        b2Body* ramp = world.CreateBody(def);
        b2FixtureDef fixture;
        fixture.shape = &plane;
        fixture.friction = friction;
        ramp->CreateFixture(fixture);
        // A unit box on the ramp's top face, resting at the solver's slop.
        const b2PolygonShape boxShape = Box(0.5f, 0.5f);
        const b2Vec2 start = ramp->GetWorldPoint(b2Vec2(0.0f, 0.5f + 0.5f + kRestGap));
        def.type = b2_dynamicBody;
        def.position = start;
        b2Body* box = world.CreateBody(def);
        fixture.shape = &boxShape;
        fixture.density = 1.0f;
        box->CreateFixture(fixture);
        for (int step = 0; step < 120; ++step)
            world.Step(kDt, 8, 3);
        const float travelled = b2Distance(box->GetPosition(), start);
        if (friction > 0.577f)
            EXPECT_LT(travelled, 0.01f);
        else
            EXPECT_GT(travelled, 0.5f);
    }
}

// The overlap left after a step of a box pushed 0.1 into the ground, without gravity.
float OverlapAfterSteps(float baumgarte)
{
    b2Tuning tuning = GetTuning();
    tuning.baumgarte = baumgarte;
    const ScopedTuning scoped(tuning);
    GroundWorld scene;
    scene.world.SetGravity(b2Vec2(0.0f, 0.0f));
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* body = AddBody(scene.world, b2_dynamicBody, b2Vec2(0.0f, 0.4f), box);
    scene.Step();
    return 0.5f - body->GetPosition().y;
}

TEST(Kb2Solver, BaumgarteScaleIsReadAtRunTime)
{
    const float slow = OverlapAfterSteps(0.2f);
    const float fast = OverlapAfterSteps(0.8f);
    EXPECT_GT(slow, 0.02f);
    EXPECT_LT(fast, slow - 0.02f);
}

// Writes every manifold point's impulses before the solve.
class ImpulseWriter : public b2ContactListener
{
public:
    float impulse = 0.0f;
    void PreSolve(b2Contact* contact, const b2Manifold*) override
    {
        b2Manifold* manifold = contact->GetManifold();
        for (int32 i = 0; i < manifold->pointCount; ++i)
        {
            manifold->points[i].normalImpulse = impulse;
            manifold->points[i].tangentImpulse = impulse;
        }
    }
};

// A box's pose after a second of steps whose contacts start from the impulse given.
b2Vec2 PoseWithStartingImpulse(bool warmStarting, float impulse)
{
    GroundWorld scene;
    scene.world.SetWarmStarting(warmStarting);
    ImpulseWriter writer;
    writer.impulse = impulse;
    scene.world.SetContactListener(&writer);
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* body = AddBody(scene.world, b2_dynamicBody, b2Vec2(0.0f, 0.6f), box);
    body->SetAngularVelocity(1.0f);
    for (int step = 0; step < 60; ++step)
        scene.Step();
    return body->GetPosition();
}

TEST(Kb2Solver, WarmStartingOffStartsEveryConstraintFromZero)
{
    EXPECT_EQ(PoseWithStartingImpulse(false, 5.0f), PoseWithStartingImpulse(false, 0.0f));
    EXPECT_NE(PoseWithStartingImpulse(true, 5.0f), PoseWithStartingImpulse(true, 0.0f));
}

// Records the post-solve reports: the contact and the impulse record.
class PostSolveRecorder : public b2ContactListener
{
public:
    std::vector<b2Contact*> contacts;
    std::vector<b2ContactImpulse> impulses;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
    {
        contacts.push_back(contact);
        impulses.push_back(*impulse);
    }
};

// Only contacts the solver took are reported, right after their island: not a sensor's, and
// not one without a dynamic body.
TEST(Kb2Solver, PostSolveReportsEachSolvedContactWithItsImpulses)
{
    GroundWorld scene;
    PostSolveRecorder recorder;
    scene.world.SetContactListener(&recorder);
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* resting = AddBody(scene.world, b2_dynamicBody, b2Vec2(0.0f, 0.5f + kRestGap), box);
    AddBody(scene.world, b2_staticBody, b2Vec2(0.0f, 0.5f), box, /*sensor*/ true);
    b2Body* kinematic = AddBody(scene.world, b2_kinematicBody, b2Vec2(5.0f, 0.4f), box);
    kinematic->SetLinearVelocity(b2Vec2(0.1f, 0.0f));
    for (int step = 0; step < 10; ++step)
        scene.Step();
    ASSERT_TRUE(kinematic->GetContactList() != nullptr && kinematic->GetContactList()->contact->IsTouching());

    recorder.contacts.clear();
    recorder.impulses.clear();
    scene.Step();
    ASSERT_EQ(recorder.contacts.size(), 1u);
    const b2Contact* contact = recorder.contacts[0];
    EXPECT_TRUE(contact->GetFixtureA()->GetBody() == resting || contact->GetFixtureB()->GetBody() == resting);
    const b2ContactImpulse& impulse = recorder.impulses[0];
    ASSERT_EQ(impulse.count, 2);
    // The two points carry the box's weight over the step, and the last iteration's impulses
    // are the ones kept for warm starting.
    EXPECT_NEAR(impulse.normalImpulses[0] + impulse.normalImpulses[1], resting->GetMass() * 10.0f * kDt, 1e-3f);
    EXPECT_EQ(impulse.normalImpulses[0], contact->GetManifold()->points[0].normalImpulse);
    EXPECT_EQ(scene.world.GetSolverUnitCount(), 2);
}

TEST(Kb2Solver, ZeroStepCollidesClearsForcesAndUpdatesTriggersWithoutSolving)
{
    GroundWorld scene;
    RecordingListener listener;
    scene.world.SetContactListener(&listener);
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* body = AddBody(scene.world, b2_dynamicBody, b2Vec2(0.0f, 3.0f), box);
    AddBody(scene.world, b2_staticBody, b2Vec2(5.0f, 3.0f), box, /*sensor*/ true);
    scene.Step();
    const float inverseDt = scene.world.GetInverseDtPrevious();
    EXPECT_FLOAT_EQ(inverseDt, 60.0f);
    const b2Vec2 velocity = body->GetLinearVelocity();
    listener.Take();

    body->ApplyForceToCenter(b2Vec2(100.0f, 0.0f), true);
    body->SetTransform(b2Vec2(5.0f, 3.0f), 0.0f);
    scene.Step(0.0f);
    EXPECT_EQ(scene.world.GetInverseDtPrevious(), inverseDt);
    EXPECT_EQ(body->GetPosition(), b2Vec2(5.0f, 3.0f));
    EXPECT_EQ(body->GetLinearVelocity(), velocity);
    EXPECT_EQ(body->m_force, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"begin"}));
}
// Steps until the body falls asleep; the number of steps, or -1 after 3 s.
int StepsUntilAsleep(GroundWorld& scene, b2Body* body)
{
    for (int step = 1; step <= 180; ++step)
    {
        scene.Step();
        if (!body->IsAwake())
            return step;
    }
    return -1;
}

TEST(Kb2Sleep, LoneRestingBoxFallsAsleepAfterTheTimeToSleep)
{
    GroundWorld scene;
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* body = AddBody(scene.world, b2_dynamicBody, b2Vec2(0.0f, 0.5f + kRestGap), box);
    // 0.5 s is 30 steps, give or take the one that float sums fall short in.
    EXPECT_NEAR(StepsUntilAsleep(scene, body), 30, 1);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(body->m_sleepTime, 0.0f);
    // Other tunings are read when the step starts.
    b2Tuning tuning = GetTuning();
    tuning.timeToSleep = 1.0f;
    const ScopedTuning slower(tuning);
    body->SetAwake(true);
    EXPECT_NEAR(StepsUntilAsleep(scene, body), 60, 1);
}

TEST(Kb2Sleep, NoSleepWithoutAutoSleepAndNoSleepTimesWithoutWorldSleep)
{
    for (const bool worldSleep : {true, false})
    {
        SCOPED_TRACE(worldSleep ? "auto-sleep off" : "world sleep off");
        GroundWorld scene;
        scene.world.SetAllowSleeping(worldSleep);
        const b2PolygonShape box = Box(0.5f, 0.5f);
        b2Body* body = AddBody(scene.world, b2_dynamicBody, b2Vec2(0.0f, 0.5f + kRestGap), box);
        body->SetSleepingAllowed(!worldSleep);
        EXPECT_EQ(StepsUntilAsleep(scene, body), -1);
        EXPECT_EQ(body->m_sleepTime, 0.0f);
    }
}

// The start-asleep flag lives for one step: the step clears it and the body sleeps on in mid-air.
TEST(Kb2Sleep, StartAsleepWithZeroVelocityIsAsleepAtOnce)
{
    GroundWorld scene;
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0.0f, 5.0f);
    def.awake = false;
    b2Body* body = scene.world.CreateBody(def);
    body->CreateFixture(&box, 1.0f);
    body->SetStartAsleep(true);
    EXPECT_FALSE(body->IsAwake());
    scene.Step();
    EXPECT_FALSE(body->IsAwake());
    EXPECT_FALSE(body->IsStartAsleep());
    EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 5.0f));
}

TEST(Kb2Sleep, BodyTouchedByAnAwakeBodyWakes)
{
    GroundWorld scene;
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* sleeper = AddBody(scene.world, b2_dynamicBody, b2Vec2(0.0f, 0.5f + kRestGap), box);
    ASSERT_GT(StepsUntilAsleep(scene, sleeper), 0);
    b2Body* faller = AddBody(scene.world, b2_dynamicBody, b2Vec2(0.2f, 3.0f), box);
    bool woke = false;
    for (int step = 0; step < 60 && !woke; ++step)
    {
        scene.Step();
        woke = sleeper->IsAwake();
        // Asleep until the faller reaches it.
        if (!woke)
        {
            EXPECT_GT(faller->GetPosition().y, 1.5f);
        }
    }
    EXPECT_TRUE(woke);
}

// Two boxes apart on one ground: two islands, each holding the ground once.
TEST(Kb2Sleep, StaticGroundTouchedByTwoIslandsIsInBothOnceInEach)
{
    GroundWorld scene;
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* left = AddBody(scene.world, b2_dynamicBody, b2Vec2(-5.0f, 0.5f + kRestGap), box);
    b2Body* right = AddBody(scene.world, b2_dynamicBody, b2Vec2(5.0f, 0.5f + kRestGap), box);
    // A second contact of the left box with the ground: still one entry.
    b2PolygonShape foot;
    foot.SetAsBox(0.1f, 0.1f, b2Vec2(0.3f, -0.4f), 0.0f);
    left->CreateFixture(&foot, 1.0f);
    scene.Step();
    EXPECT_EQ(scene.world.GetSolverUnitCount(), 2);

    StackAllocator allocator(4096, MemLabelIdentifier::TempAlloc, "kb2 test islands");
    b2Island island(4, 4, 0, allocator, nullptr);
    b2Body* stack[4];
    for (b2Body* body = scene.world.GetBodyList(); body != nullptr; body = body->GetNext())
        body->ClearFlag(b2Body::e_islandFlag);
    for (b2Contact* contact = scene.world.GetContactList(); contact != nullptr; contact = contact->GetNext())
        contact->m_flags &= ~uint32(b2Contact::e_islandFlag);
    for (b2Body* seed : {left, right})
    {
        island.Clear();
        island.Assemble(seed, stack);
        ASSERT_EQ(island.GetBodyCount(), 2);
        EXPECT_EQ(island.GetBody(0), seed);
        EXPECT_EQ(island.GetBody(1), scene.ground);
        EXPECT_EQ(island.GetContactCount(), seed == left ? 2 : 1);
        EXPECT_FALSE(scene.ground->HasFlag(b2Body::e_islandFlag));
        EXPECT_TRUE(seed->HasFlag(b2Body::e_islandFlag));
        island.PrepareIndices();
        EXPECT_EQ(island.GetContact(0)->m_bodySolverIndexA + island.GetContact(0)->m_bodySolverIndexB, 1);
        EXPECT_EQ(scene.ground->m_islandIndex, -1);
    }
}
} // namespace
} // namespace kb2test
