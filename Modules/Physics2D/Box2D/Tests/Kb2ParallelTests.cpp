// The job-parallel phases of the step: job ranges, identical results whatever the worker count,
// and the collide and new-contact phases' deferred events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Modules/Physics2D/Box2D/Tests/Kb2Scenes.h"
#include "Modules/Physics2D/Box2D/Tests/Kb2TestSupport.h"
#include "Modules/Physics2D/Box2D/b2DiscreteIsland.h"
#include "Modules/Physics2D/Box2D/b2ParallelTasks.h"
#include "Runtime/Jobs/JobRanges.h"

namespace kb2test
{
namespace
{
// Reports with the two bodies' scene indices (kept in the bodies' user data).
class IndexedListener : public b2ContactListener
{
public:
    std::vector<std::string> events;

    void BeginContact(b2Contact* contact) override { events.push_back("begin " + Pair(contact)); }
    void EndContact(b2Contact* contact) override { events.push_back("end " + Pair(contact)); }
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override
    {
        events.push_back("presolve " + Pair(contact) + " " + std::to_string(oldManifold->pointCount));
    }
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { events.push_back("postsolve " + Pair(contact)); }

private:
    static std::string Pair(b2Contact* contact)
    {
        return std::to_string(reinterpret_cast<uintptr_t>(contact->GetFixtureA()->GetBody()->GetUserData())) + "-" +
               std::to_string(reinterpret_cast<uintptr_t>(contact->GetFixtureB()->GetBody()->GetUserData()));
    }
};

// 600 bodies: a static frame, boxes and circles in a pile, and 20 bullets falling into it.
Scene EquivalenceScene()
{
    Scene scene = PileScene(577);
    for (size_t i = 3; i < scene.shapes.size(); i += 3)
    {
        scene.shapes[i].circle = true;
        scene.shapes[i].halfSize.x = 0.4f;
    }
    for (int i = 0; i < 20; ++i)
    {
        SceneShape bullet;
        bullet.circle = true;
        bullet.bullet = true;
        bullet.halfSize.Set(0.15f, 0.15f);
        bullet.position.Set(-8.0f + 0.8f * float(i), 40.0f);
        bullet.velocity.Set(0.0f, -40.0f);
        scene.shapes.push_back(bullet);
    }
    scene.allowSleep = false;
    return scene;
}

// Everything a run leaves behind: every report in order, the contacts of both arrays in array
// order, and the bits of every body's pose and velocities.
struct RunRecord
{
    std::vector<std::string> events;
    std::vector<std::string> contacts;
    std::vector<uint32_t> bodyBits;
};

void AppendBits(std::vector<uint32_t>& bits, float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    bits.push_back(word);
}

RunRecord RunScene(const Scene& scene, int steps)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    IndexedListener listener;
    world.SetContactListener(&listener);
    const std::vector<b2Body*> bodies = BuildScene(world, scene);
    for (size_t i = 0; i < bodies.size(); ++i)
        bodies[i]->SetUserData(reinterpret_cast<void*>(uintptr_t(i)));
    for (int step = 0; step < steps; ++step)
    {
        world.Step(kDt, 8, 3);
        ExpectInvariants(world);
    }
    RunRecord record;
    record.events = std::move(listener.events);
    for (dynamic_array<b2Contact*>* array : {&world.GetContactManager().GetDiscreteContacts(), &world.GetContactManager().GetContinuousContacts()})
    {
        for (b2Contact* contact : *array)
        {
            record.contacts.push_back(std::to_string(reinterpret_cast<uintptr_t>(contact->GetFixtureA()->GetBody()->GetUserData())) + "-" +
                                      std::to_string(reinterpret_cast<uintptr_t>(contact->GetFixtureB()->GetBody()->GetUserData())) + " " +
                                      std::to_string(contact->m_flags) + " " + std::to_string(contact->GetManifold()->pointCount));
        }
    }
    for (b2Body* body : bodies)
    {
        AppendBits(record.bodyBits, body->GetPosition().x);
        AppendBits(record.bodyBits, body->GetPosition().y);
        AppendBits(record.bodyBits, body->GetAngle());
        AppendBits(record.bodyBits, body->GetLinearVelocity().x);
        AppendBits(record.bodyBits, body->GetLinearVelocity().y);
        AppendBits(record.bodyBits, body->GetAngularVelocity());
    }
    world.SetContactListener(nullptr);
    return record;
}

void ExpectSameRun(const RunRecord& expected, const RunRecord& actual)
{
    EXPECT_EQ(expected.events.size(), actual.events.size());
    EXPECT_TRUE(expected.events == actual.events);
    EXPECT_TRUE(expected.contacts == actual.contacts);
    EXPECT_TRUE(expected.bodyBits == actual.bodyBits);
}
} // namespace

TEST(Kb2Parallel, JobRangesFollowTheWorkedCases)
{
    struct Case
    {
        int32_t length, perJob, jobs;
        std::vector<int64_t> counts;
    };
    // Five workers: at most 12 jobs.
    const Case cases[] = {
        {1000, 100, 0, std::vector<int64_t>(10, 100)},
        {50, 100, 0, {50}},
        {5000, 100, 0, {417, 417, 417, 417, 417, 417, 417, 417, 417, 417, 417, 413}},
        {10, 0, 4, {3, 3, 3, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        JobRange ranges[16];
        const int32_t jobs = c.jobs != 0 ? c.jobs : CalculateJobCountForRange(c.length, c.perJob, 5);
        const int32_t count = BuildJobRanges(ranges, c.length, jobs);
        ASSERT_EQ(size_t(count), c.counts.size());
        int64_t first = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(ranges[i].first, first);
            EXPECT_EQ(ranges[i].count, c.counts[size_t(i)]);
            first += ranges[i].count;
        }
    }
    EXPECT_EQ(CalculateJobCountForRange(5000, 1, 0), 1);
}

TEST(Kb2Parallel, WithoutWorkersEveryTaskIsOneRangeOnTheCallingThread)
{
    ScopedWorkers workers(0);
    ScopedTuning tuning(JobTuning(false));
    b2World world(b2Vec2(0.0f, -10.0f));
    const b2PolygonShape box = Box(0.5f, 0.5f);
    for (int i = 0; i < 50; ++i)
        AddBody(world, b2_dynamicBody, b2Vec2(float(i), 0.0f), box);
    b2ClearBodyForcesTask task(&world, world.GetNonStaticBodies());
    task.Execute();
    task.Sync();
    EXPECT_EQ(task.GetJobCount(), 1);
    EXPECT_EQ(task.GetRange(0).count, 50);
    // An empty array schedules nothing.
    b2ClearBodyForcesTask empty(&world, world.GetStaticBodies());
    empty.Execute();
    EXPECT_EQ(empty.GetJobCount(), 0);
}

// The same scene with 0, 1, 3 and 7 workers, sorting on and sleeping off, ends identically:
// reports, contacts and their order, and every pose and velocity to the bit.
TEST(Kb2Parallel, EquivalenceAcrossWorkerCounts)
{
    const Scene scene = EquivalenceScene();
    b2Tuning tuning = JobTuning(true);
    // Small shares: the cut really differs between the worker counts.
    tuning.jobOptions.m_NewContactsPerJob = 10;
    tuning.jobOptions.m_CollideContactsPerJob = 20;
    tuning.jobOptions.m_SyncDiscreteFixturesPerJob = 10;
    tuning.jobOptions.m_FindNearestContactsPerJob = 2;
    tuning.jobOptions.m_IslandSolverBodiesPerJob = 5;
    tuning.jobOptions.m_IslandSolverContactsPerJob = 5;
    ScopedTuning scoped(tuning);
    constexpr int kSteps = 120;
    RunRecord reference;
    {
        ScopedWorkers workers(0);
        reference = RunScene(scene, kSteps);
    }
    ASSERT_FALSE(reference.contacts.empty());
    ASSERT_FALSE(reference.events.empty());
    for (int32_t count : {1, 3, 7})
    {
        SCOPED_TRACE(count);
        ScopedWorkers workers(count);
        ExpectSameRun(reference, RunScene(scene, kSteps));
    }
}

// Without sorting the result follows the cut, but one cut always gives the same result.
TEST(Kb2Parallel, EquivalenceWithoutSortingForOneCut)
{
    const Scene scene = EquivalenceScene();
    b2Tuning tuning = JobTuning(false);
    tuning.jobOptions.m_NewContactsPerJob = 10;
    ScopedTuning scoped(tuning);
    ScopedWorkers workers(3);
    const RunRecord first = RunScene(scene, 60);
    ExpectSameRun(first, RunScene(scene, 60));
}

TEST(Kb2Parallel, CollideAndContactsApplyEventsInJobOrder)
{
    for (int32_t count : {0, 3})
    {
        SCOPED_TRACE(count);
        ScopedWorkers workers(count);
        b2Tuning tuning = JobTuning(true);
        tuning.jobOptions.m_CollideContactsPerJob = 1;
        ScopedTuning scoped(tuning);
        b2World world(b2Vec2(0.0f, 0.0f));
        RecordingListener listener;
        world.SetContactListener(&listener);
        const b2PolygonShape box = Box(0.5f, 0.5f);
        // Two overlapping pairs, far apart: each pair begins, then pre-solves, in array order.
        AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
        AddBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f), box);
        AddBody(world, b2_dynamicBody, b2Vec2(10.0f, 0.0f), box);
        AddBody(world, b2_dynamicBody, b2Vec2(10.9f, 0.0f), box);
        world.Step(0.0f, 8, 3);
        EXPECT_EQ(world.GetContactCount(), 2);
        EXPECT_EQ(listener.Take(), (std::vector<std::string>{"begin", "presolve 0", "begin", "presolve 0"}));
        ExpectInvariants(world);
        world.SetContactListener(nullptr);
    }
}

// Two proxies that both moved, cut into different jobs, give one contact, sorted or not.
TEST(Kb2Parallel, CollideAndContactsTwoMovedProxiesMakeOneContact)
{
    for (bool sorting : {false, true})
    {
        SCOPED_TRACE(sorting);
        ScopedWorkers workers(3);
        b2Tuning tuning = JobTuning(sorting);
        tuning.jobOptions.m_NewContactsPerJob = 1;
        ScopedTuning scoped(tuning);
        b2World world(b2Vec2(0.0f, 0.0f));
        const b2PolygonShape box = Box(0.5f, 0.5f);
        AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
        AddBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f), box);
        ASSERT_EQ(world.GetContactManager().GetBroadPhase().GetMoveBuffer().size(), 2u);
        world.FindNewContactsParallel();
        EXPECT_EQ(world.GetContactCount(), 1);
        EXPECT_TRUE(world.GetContactManager().GetBroadPhase().GetMoveBuffer().empty());
    }
}

class RefusingFilter : public b2ContactFilter
{
public:
    bool refuse = false;
    bool ShouldCollide(b2Fixture*, b2Fixture*) override { return !refuse; }
};

TEST(Kb2Parallel, CollideAndContactsFilterSayingNoDestroysWithEndFirst)
{
    ScopedWorkers workers(3);
    ScopedTuning scoped(JobTuning(true));
    b2World world(b2Vec2(0.0f, 0.0f));
    RecordingListener listener;
    RefusingFilter filter;
    world.SetContactListener(&listener);
    world.SetContactFilter(&filter);
    const b2PolygonShape box = Box(0.5f, 0.5f);
    AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
    AddBody(world, b2_dynamicBody, b2Vec2(0.9f, 0.0f), box);
    world.Step(kDt, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);
    listener.Take();
    filter.refuse = true;
    world.GetContactList()->FlagForFiltering();
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(listener.Take(), std::vector<std::string>{"end"});
    ExpectInvariants(world);
    world.SetContactListener(nullptr);
}

TEST(Kb2Parallel, CollideAndContactsSensorsAndDisabledPairs)
{
    ScopedWorkers workers(3);
    ScopedTuning scoped(JobTuning(true));
    b2World world(b2Vec2(0.0f, 0.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    const b2PolygonShape box = Box(0.5f, 0.5f);
    // A sensor over a sleeping body: begin, never pre-solve, and the sleeper stays asleep.
    b2Body* sleeper = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
    AddBody(world, b2_kinematicBody, b2Vec2(0.5f, 0.0f), box, true);
    sleeper->SetAwake(false);
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(listener.Take(), std::vector<std::string>{"begin"});
    EXPECT_FALSE(sleeper->IsAwake());
    world.Step(0.0f, 8, 3);
    EXPECT_TRUE(listener.Take().empty());

    // A pair the reporting disabled stays disabled while its touching state follows the shapes.
    b2Body* a = AddBody(world, b2_dynamicBody, b2Vec2(10.0f, 0.0f), box);
    AddBody(world, b2_dynamicBody, b2Vec2(10.9f, 0.0f), box);
    world.Step(0.0f, 8, 3);
    b2Contact* pair = nullptr;
    for (b2ContactEdge* edge = a->GetContactList(); edge != nullptr; edge = edge->next)
        pair = edge->contact;
    ASSERT_NE(pair, nullptr);
    pair->m_flags |= b2Contact::e_disabledByPairFlag;
    pair->SetEnabled(false);
    world.Step(0.0f, 8, 3);
    EXPECT_FALSE(pair->IsEnabled());
    EXPECT_TRUE(pair->IsTouching());
    a->SetTransform(b2Vec2(10.0f, 0.6f), 0.0f);
    world.Step(0.0f, 8, 3);
    EXPECT_FALSE(pair->IsEnabled());
    ExpectInvariants(world);
    world.SetContactListener(nullptr);
}
} // namespace kb2test

namespace kb2test
{
namespace
{
// A row of count unit boxes, each overlapping the next: one island of count bodies and
// count - 1 contacts.
void AddRow(b2World& world, float x, float y, int count)
{
    const b2PolygonShape box = Box(0.5f, 0.5f);
    for (int i = 0; i < count; ++i)
        AddBody(world, b2_dynamicBody, b2Vec2(x + 0.95f * float(i), y), box);
}
} // namespace

// With the default costs an island of 10 bodies and 9 contacts (cost 100) closes a batch by
// itself, while single bodies (cost 1 each) share one.
TEST(Kb2Parallel, BatchesFollowTheIslandCosts)
{
    ScopedWorkers workers(3);
    b2Tuning tuning = JobTuning(true);
    ASSERT_EQ(tuning.jobOptions.m_IslandSolverCostThreshold, 100);
    ScopedTuning scoped(tuning);
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        const b2PolygonShape box = Box(0.5f, 0.5f);
        for (int i = 0; i < 100; ++i)
            AddBody(world, b2_dynamicBody, b2Vec2(3.0f * float(i), 0.0f), box);
        world.Step(kDt, 8, 3);
        EXPECT_EQ(world.GetSolverUnitCount(), 1);
        ExpectInvariants(world);
    }
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        AddRow(world, 0.0f, 0.0f, 10);
        AddRow(world, 0.0f, 10.0f, 10);
        world.Step(kDt, 8, 3);
        world.Step(kDt, 8, 3);
        EXPECT_EQ(world.GetContactCount(), 18);
        EXPECT_EQ(world.GetSolverUnitCount(), 2);
        ExpectInvariants(world);
    }
}

// A static ground under four boxes, two islands per batch: the second island of a batch finds
// the ground already there, and the next batch takes it again; every box rests on it.
TEST(Kb2Parallel, BatchesShareAStaticGround)
{
    ScopedWorkers workers(3);
    b2Tuning tuning = JobTuning(true);
    // Box, ground and contact: 12 for one island, 23 for two sharing the ground.
    tuning.jobOptions.m_IslandSolverCostThreshold = 23;
    ScopedTuning scoped(tuning);
    b2World world(b2Vec2(0.0f, -10.0f));
    world.SetAllowSleeping(false);
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), Box(20.0f, 0.5f));
    std::vector<b2Body*> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(AddBody(world, b2_dynamicBody, b2Vec2(-6.0f + 4.0f * float(i), 1.0f), Box(0.5f, 0.5f)));
    for (int step = 0; step < 60; ++step)
        world.Step(kDt, 8, 3);
    EXPECT_EQ(world.GetSolverUnitCount(), 2);
    for (b2Body* box : boxes)
        EXPECT_NEAR(box->GetPosition().y, 1.0f, 0.02f);
    ExpectInvariants(world);
}

// Phases without work add no job to the batch's chain.
TEST(Kb2Parallel, BatchesScheduleOnlyTheJobsTheyNeed)
{
    ScopedWorkers workers(3);
    ScopedTuning scoped(JobTuning(true));
    b2World world(b2Vec2(0.0f, -10.0f));
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), Box(5.0f, 0.5f));
    b2Body* body = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.95f), box);
    world.Step(0.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);
    b2Contact* contact = world.GetContactList();
    contact->m_bodySolverIndexA = contact->GetFixtureA()->GetBody() == body ? 0 : 1;
    contact->m_bodySolverIndexB = 1 - contact->m_bodySolverIndexA;

    b2Body* bodies[2] = {body, ground};
    b2Contact* contacts[1] = {contact};
    b2Position positions[2];
    b2Velocity velocities[2];
    dynamic_array<int32> starts(MemLabelIdentifier::TempJobAlloc);
    starts.push_back(0);
    b2TimeStep step = {};
    step.dt = kDt;
    step.inv_dt = 1.0f / kDt;
    step.velocityIterations = 8;
    step.positionIterations = 3;
    struct Case
    {
        const char* name;
        int32 contacts;
        bool warmStarting;
        bool allowSleep;
        int32 jobs;
    };
    // Twelve one-job links at most: no contacts drops tasks 2, 3, 4, 7 and 11; warm starting off
    // drops task 4; allow sleep off drops task 12.
    const Case cases[] = {
        {"all", 1, true, true, 12},
        {"no warm start", 1, false, true, 11},
        {"no sleep", 1, true, false, 11},
        {"no contacts", 0, true, true, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        step.warmStarting = c.warmStarting;
        world.SetAllowSleeping(c.allowSleep);
        b2DiscreteIsland batch(2, c.contacts, 0, bodies, contacts, nullptr, positions, velocities, step, &world, starts);
        batch.Schedule();
        batch.Wait();
        EXPECT_EQ(batch.GetScheduledJobCount(), c.jobs);
    }
}

// Post-solve reports come after the whole solve: all of a step's pre-solves first, then one
// post-solve per touching contact.
TEST(Kb2Parallel, BatchesReportPostSolveAfterTheSolve)
{
    ScopedWorkers workers(3);
    ScopedTuning scoped(JobTuning(true));
    b2World world(b2Vec2(0.0f, -10.0f));
    RecordingPostSolve listener;
    world.SetContactListener(&listener);
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), Box(20.0f, 0.5f));
    const b2PolygonShape box = Box(0.5f, 0.5f);
    for (int i = 0; i < 12; ++i)
        AddBody(world, b2_dynamicBody, b2Vec2(-15.0f + 2.5f * float(i), 0.99f), box);
    world.Step(kDt, 8, 3);
    listener.events.clear();
    world.Step(kDt, 8, 3);
    ASSERT_EQ(listener.events.size(), 24u);
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(listener.events[i], "presolve");
        EXPECT_EQ(listener.events[i + 12], "postsolve");
    }
    EXPECT_GT(world.GetSolverUnitCount(), 0);
    world.SetContactListener(nullptr);
}
} // namespace kb2test
