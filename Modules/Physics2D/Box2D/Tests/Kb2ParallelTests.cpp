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
#include "Modules/Physics2D/Box2D/b2Island.h"
#include "Runtime/Allocator/StackAllocator.h"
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

// Every task of the step over an empty world, with workers: none schedules a job, and the step
// itself runs through.
TEST(Kb2Parallel, CollideAndContactsEmptyWorldSchedulesNoJob)
{
    ScopedWorkers workers(3);
    ScopedTuning scoped(JobTuning(true));
    b2World world(b2Vec2(0.0f, -10.0f));
    dynamic_array<b2Contact*>& discrete = world.GetContactManager().GetDiscreteContacts();
    dynamic_array<b2Contact*>& continuous = world.GetContactManager().GetContinuousContacts();
    b2ClearBodyForcesTask forces(&world, world.GetNonStaticBodies());
    b2ClearBodyIslandFlagsTask bodyFlags(&world, world.GetStaticBodies());
    b2ClearContactIslandFlagsTask contactFlags(&world, discrete);
    b2ContactsCollideTask collide(&world, discrete);
    b2FindNewContactsTask newContacts(&world, true);
    b2SynchronizeFixturesTask synchronize(&world, true);
    b2ClearContinuousBodyIslandFlagsTask continuousBodies(&world, world.GetNonStaticBodies());
    b2ClearContinuousContactIslandFlagsTask continuousContacts(&world, continuous);
    b2FindMinimumContactTask search(&world);
    b2UpdateTriggerContactsTask triggers(&world, continuous);
    b2SolveContinuousIslandIntegrationPositionsTask integrate(nullptr, nullptr, nullptr, 0, kDt, GetTuning());
    b2RangedTask* const tasks[] = {&forces, &bodyFlags, &contactFlags, &collide, &newContacts, &synchronize,
                                   &continuousBodies, &continuousContacts, &search, &triggers, &integrate};
    for (b2RangedTask* task : tasks)
    {
        task->Execute();
        task->Sync();
        EXPECT_EQ(task->GetJobCount(), 0);
    }
    float alpha = 0.0f;
    EXPECT_EQ(search.FindMinimum(alpha), nullptr);
    world.Step(kDt, 8, 3);
    EXPECT_EQ(world.GetSolverUnitCount(), 0);
    EXPECT_EQ(world.GetTOISubStepCount(), 0);
}

// The same scene with 0, 1, 3 and 7 workers, sorting on and sleeping off, ends identically:
// reports, contacts and their order, and every pose and velocity to the bit.
TEST(Kb2Parallel, EquivalenceAcrossWorkerCounts)
{
    const Scene scene = EquivalenceScene();
    b2Tuning tuning = JobTuning(true);
    // Small shares: the cut really differs between the worker counts (and the bullets' impact
    // islands, of three to five bodies, integrate their positions in jobs).
    tuning.jobOptions.m_NewContactsPerJob = 10;
    tuning.jobOptions.m_CollideContactsPerJob = 20;
    tuning.jobOptions.m_SyncDiscreteFixturesPerJob = 10;
    tuning.jobOptions.m_FindNearestContactsPerJob = 2;
    tuning.jobOptions.m_IslandSolverBodiesPerJob = 2;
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
    const int32 bodyIndexA = contact->GetFixtureA()->GetBody() == body ? 0 : 1;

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
        int32 bodiesPerJob;
        int32 jobs;
        // Per link, in chain order (tasks 1 to 12).
        std::vector<int32> taskJobs;
    };
    // Twelve one-job links at most: no contacts drops tasks 2, 3, 4, 7 and 11; warm starting off
    // drops task 4; allow sleep off drops task 12. One body per job cuts the body links in two,
    // except sleep, whose ranges never split the one island.
    const Case cases[] = {
        {"all", 1, true, true, 50, 12, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"no warm start", 1, false, true, 50, 11, {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"no sleep", 1, true, false, 50, 11, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"no contacts", 0, true, true, 50, 7, {1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 0, 1}},
        {"one body per job", 1, true, true, 1, 14, {2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2Tuning tuning = JobTuning(true);
        tuning.jobOptions.m_IslandSolverBodiesPerJob = c.bodiesPerJob;
        ScopedTuning cut(tuning);
        step.warmStarting = c.warmStarting;
        world.SetAllowSleeping(c.allowSleep);
        // As the assembly leaves them: each body's island index is its place in the batch.
        body->m_islandIndex = 0;
        ground->m_islandIndex = 1;
        contact->m_bodySolverIndexA = contact->m_bodySolverIndexB = -1;
        b2DiscreteIsland batch(2, c.contacts, 0, bodies, contacts, nullptr, positions, velocities, step, &world, starts);
        batch.Schedule();
        batch.Wait();
        // The preparation moved the island indices into the contact and cleared them.
        EXPECT_EQ(-1, body->m_islandIndex);
        EXPECT_EQ(-1, ground->m_islandIndex);
        if (c.contacts > 0)
        {
            EXPECT_EQ(bodyIndexA, contact->m_bodySolverIndexA);
            EXPECT_EQ(1 - bodyIndexA, contact->m_bodySolverIndexB);
        }
        EXPECT_EQ(batch.GetScheduledJobCount(), c.jobs);
        std::vector<int32> taskJobs;
        for (int32 task = 0; task < b2DiscreteIsland::kTaskCount; ++task)
            taskJobs.push_back(batch.GetTaskJobCount(task));
        EXPECT_EQ(taskJobs, c.taskJobs);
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

// Post-solve reports of one step from rest, batch by batch and contact by contact, equal the
// serial solve's island by island: the same contacts in the same order with the impulses of the
// last velocity iteration, to the bit.
TEST(Kb2Parallel, BatchesPostSolveEqualsTheSerialSolve)
{
    class ImpulseListener : public b2ContactListener
    {
    public:
        std::vector<uint32_t> record;
        void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
        {
            record.push_back(uint32_t(reinterpret_cast<uintptr_t>(contact->GetFixtureA()->GetBody()->GetUserData())));
            record.push_back(uint32_t(reinterpret_cast<uintptr_t>(contact->GetFixtureB()->GetBody()->GetUserData())));
            record.push_back(uint32_t(impulse->count));
            for (int32 i = 0; i < impulse->count; ++i)
            {
                AppendBits(record, impulse->normalImpulses[i]);
                AppendBits(record, impulse->tangentImpulses[i]);
            }
        }
    };
    struct Case
    {
        const char* name;
        bool useMultithreading;
        int32_t workers;
        int32 costThreshold;
        int32 solverUnits;
    };
    // Six columns of three boxes on one ground: islands of cost 34 (the ground joins each).
    const Case cases[] = {
        {"serial", false, 0, 100, 6},
        {"three islands a batch", true, 3, 100, 2},
        {"one island a batch", true, 3, 23, 6},
        {"no workers", true, 0, 100, 2},
    };
    std::vector<uint32_t> serial;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedWorkers workers(c.workers);
        b2Tuning tuning = JobTuning(true);
        tuning.jobOptions.useMultithreading = c.useMultithreading;
        tuning.jobOptions.m_IslandSolverCostThreshold = c.costThreshold;
        ScopedTuning scoped(tuning);
        b2World world(b2Vec2(0.0f, 0.0f));
        const std::vector<b2Body*> bodies = BuildScene(world, IslandsScene(6, 3));
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->SetUserData(reinterpret_cast<void*>(uintptr_t(i)));
        ImpulseListener listener;
        world.SetContactListener(&listener);
        world.Step(0.0f, 8, 3);
        world.Step(kDt, 8, 3);
        world.SetContactListener(nullptr);
        EXPECT_EQ(world.GetSolverUnitCount(), c.solverUnits);
        ASSERT_FALSE(listener.record.empty());
        if (serial.empty())
            serial = listener.record;
        else
            EXPECT_TRUE(listener.record == serial);
    }
}
} // namespace kb2test

namespace kb2test
{
namespace
{
// A static ground under six bullet circles, each touching it: six continuous contacts.
struct ContinuousRow
{
    b2World world{b2Vec2(0.0f, 0.0f)};

    ContinuousRow()
    {
        const b2PolygonShape ground = Box(20.0f, 0.5f);
        const b2CircleShape ball = Circle(0.25f);
        AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), ground);
        for (int i = 0; i < 6; ++i)
            AddBody(world, b2_dynamicBody, b2Vec2(-5.0f + 2.0f * float(i), 0.74f), ball, false, true);
        world.Step(0.0f, 8, 3);
    }

    dynamic_array<b2Contact*>& Contacts() { return world.GetContactManager().GetContinuousContacts(); }
};

void AppendSweepBits(std::vector<uint32_t>& bits, const b2Sweep& sweep)
{
    for (float value : {sweep.c0.x, sweep.c0.y, sweep.a0, sweep.c.x, sweep.c.y, sweep.a, sweep.alpha0})
        AppendBits(bits, value);
}
} // namespace

// Cached times with ties, searched with every cut: the first contact in array order with the
// smallest time wins, whether the tied contacts share a job or not.
TEST(Kb2Parallel, ToiEqualAlphasSplitAcrossJobsTakeTheFirstInArrayOrder)
{
    struct Case
    {
        const char* name;
        std::vector<float> alphas;
        int expected; // -1: no impact
    };
    const Case cases[] = {
        {"ties in the first and later jobs", {0.7f, 0.5f, 0.9f, 0.5f, 0.5f, 0.8f}, 1},
        {"ties only in later jobs", {0.9f, 0.9f, 0.9f, 0.4f, 0.6f, 0.4f}, 3},
        {"all tied", {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, 0},
        {"all at the end of the step", {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, -1},
    };
    for (int32_t workers : {0, 3, 7})
    {
        ScopedWorkers scopedWorkers(workers);
        for (int32 perJob : {1, 2, 3, 4, 6})
        {
            b2Tuning tuning = JobTuning(true);
            tuning.jobOptions.m_FindNearestContactsPerJob = perJob;
            ScopedTuning scoped(tuning);
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers) + ", per job " + std::to_string(perJob));
                ContinuousRow row;
                ASSERT_EQ(row.Contacts().size(), c.alphas.size());
                for (size_t i = 0; i < c.alphas.size(); ++i)
                {
                    row.Contacts()[i]->m_toi = c.alphas[i];
                    row.Contacts()[i]->m_flags |= b2Contact::e_toiFlag;
                }
                b2FindMinimumContactTask search(&row.world);
                search.Execute();
                // With workers, every share below six really splits the array.
                EXPECT_EQ(search.GetJobCount() > 1, workers > 0 && perJob < 6);
                float alpha = 0.0f;
                b2Contact* found = search.FindMinimum(alpha);
                if (c.expected < 0)
                {
                    EXPECT_EQ(found, nullptr);
                    continue;
                }
                EXPECT_EQ(found, row.Contacts()[size_t(c.expected)]);
                EXPECT_EQ(alpha, c.alphas[size_t(c.expected)]);
            }
        }
    }
}

// Two bullets touching the same box, their contacts in different jobs, with sweeps that start at
// different times: the box's sweep is advanced once per contact in array order, so the times and
// the final sweeps equal those of one job.
TEST(Kb2Parallel, ToiSharedBodyInDifferentRangesGivesTheOneJobResult)
{
    struct Result
    {
        std::vector<uint32_t> bits;
        float boxAlpha0;
        int32 jobs;
    };
    const auto search = [](int32_t workers) {
        ScopedWorkers scopedWorkers(workers);
        b2Tuning tuning = JobTuning(true);
        tuning.jobOptions.m_FindNearestContactsPerJob = 1;
        ScopedTuning scoped(tuning);
        b2World world(b2Vec2(0.0f, 0.0f));
        const b2PolygonShape box = Box(0.5f, 0.5f);
        const b2CircleShape ball = Circle(0.25f);
        b2Body* shared = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
        b2Body* left = AddBody(world, b2_dynamicBody, b2Vec2(-0.8f, 0.0f), ball, false, true);
        b2Body* right = AddBody(world, b2_dynamicBody, b2Vec2(0.8f, 0.0f), ball, false, true);
        world.Step(0.0f, 8, 3);
        EXPECT_EQ(world.GetContactManager().GetContinuousContacts().size(), 2u);
        // Mid-step sweeps: the box from its start, the bullets from later impacts.
        shared->m_sweep.c0.Set(0.0f, 0.0f);
        shared->m_sweep.c.Set(0.2f, 0.1f);
        shared->m_sweep.a = 0.3f;
        shared->m_sweep.alpha0 = 0.0f;
        left->m_sweep.c0.Set(-0.8f, 0.0f);
        left->m_sweep.c.Set(0.5f, 0.0f);
        left->m_sweep.alpha0 = 0.2f;
        right->m_sweep.c0.Set(0.8f, 0.0f);
        right->m_sweep.c.Set(-0.5f, 0.0f);
        right->m_sweep.alpha0 = 0.5f;

        b2FindMinimumContactTask task(&world);
        task.Execute();
        float alpha = 0.0f;
        const b2Contact* found = task.FindMinimum(alpha);
        Result result;
        result.jobs = task.GetJobCount();
        result.boxAlpha0 = shared->m_sweep.alpha0;
        for (const b2Contact* contact : world.GetContactManager().GetContinuousContacts())
        {
            AppendBits(result.bits, contact->m_toi);
            result.bits.push_back(contact == found ? 1u : 0u);
        }
        for (const b2Body* body : {shared, left, right})
            AppendSweepBits(result.bits, body->m_sweep);
        return result;
    };
    const Result oneJob = search(0);
    EXPECT_EQ(oneJob.jobs, 1);
    EXPECT_EQ(oneJob.boxAlpha0, 0.5f);
    const Result split = search(3);
    EXPECT_EQ(split.jobs, 2);
    EXPECT_TRUE(split.bits == oneJob.bits);
}

// A time-of-impact island of a bullet plank resting on eight static pegs, with four free bodies
// (two beyond the translation and rotation limits): above m_IslandSolverBodiesPerJob bodies the
// positions are integrated in jobs, with every pose and velocity equal to the serial integration.
TEST(Kb2Parallel, ToiLargeIslandIntegratesInJobsLikeSerial)
{
    struct Case
    {
        const char* name;
        bool useMultithreading;
        int32 bodiesPerJob;
        int32 jobs;
    };
    // 13 bodies.
    const Case cases[] = {
        {"serial", false, 4, 0},
        {"in jobs", true, 4, 4},
        {"one body above the share", true, 12, 2},
        {"at the share", true, 13, 0},
    };
    ScopedWorkers workers(3);
    std::vector<uint32_t> reference;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2World world(b2Vec2(0.0f, 0.0f));
        const b2PolygonShape peg = Box(0.2f, 0.2f);
        const b2PolygonShape plank = Box(4.5f, 0.25f);
        const b2CircleShape ball = Circle(0.3f);
        b2Body* bullet = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.2f + 0.25f + 0.005f), plank, false, true);
        bullet->SetLinearVelocity(b2Vec2(1.0f, -30.0f));
        bullet->SetAngularVelocity(0.5f);
        std::vector<b2Body*> pegs;
        for (int i = 0; i < 8; ++i)
            pegs.push_back(AddBody(world, b2_staticBody, b2Vec2(-3.5f + float(i), 0.0f), peg));
        const b2Vec2 freeVelocities[4] = {b2Vec2(3.0f, 4.0f), b2Vec2(-20000.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(-2.0f, 1.0f)};
        const float freeSpins[4] = {1.0f, 0.0f, 1000.0f, -2.0f};
        std::vector<b2Body*> free;
        for (int i = 0; i < 4; ++i)
        {
            free.push_back(AddBody(world, b2_dynamicBody, b2Vec2(-6.0f + 4.0f * float(i), 10.0f), ball));
            free.back()->SetLinearVelocity(freeVelocities[i]);
            free.back()->SetAngularVelocity(freeSpins[i]);
        }
        world.Step(0.0f, 8, 3);

        StackAllocator allocator(16384, MemLabelIdentifier::TempAlloc, "kb2 test islands");
        b2Island island(16, 16, 0, allocator, nullptr);
        island.Add(bullet);
        for (b2Body* body : pegs)
            island.Add(body);
        for (b2Body* body : free)
            island.Add(body);
        for (b2ContactEdge* edge = bullet->GetContactList(); edge != nullptr; edge = edge->next)
        {
            if (edge->contact->IsTouching())
                island.Add(edge->contact);
        }
        ASSERT_EQ(island.GetBodyCount(), 13);
        ASSERT_EQ(island.GetContactCount(), 8);
        island.PrepareIndices();

        b2Tuning tuning = JobTuning(true);
        tuning.jobOptions.useMultithreading = c.useMultithreading;
        tuning.jobOptions.m_IslandSolverBodiesPerJob = c.bodiesPerJob;
        b2TimeStep subStep = {};
        subStep.dt = 0.6f * kDt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.velocityIterations = 8;
        subStep.positionIterations = 20;
        island.SolveTOI(subStep, 0, 1, tuning);
        EXPECT_EQ(island.GetIntegrationJobCount(), c.jobs);

        std::vector<uint32_t> bits;
        for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
        {
            AppendSweepBits(bits, body->m_sweep);
            for (float value : {body->GetPosition().x, body->GetPosition().y, body->GetLinearVelocity().x,
                                body->GetLinearVelocity().y, body->GetAngularVelocity()})
                AppendBits(bits, value);
        }
        // The limits really scaled the fast bodies down.
        EXPECT_NEAR(free[1]->GetLinearVelocity().x * subStep.dt, -tuning.maxTranslation, 1e-3f);
        EXPECT_NEAR(free[2]->GetAngularVelocity() * subStep.dt, tuning.maxRotation, 1e-4f);
        if (reference.empty())
            reference = bits;
        else
            EXPECT_TRUE(bits == reference);
    }
}
} // namespace kb2test
