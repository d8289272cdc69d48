// Contact and trigger reporting over real colliders in the default scene: the pair states across
// steps and reports, delivery order, the 32-contact limit, reports on disable, the filter's layer
// rule, and the parallel report's order. Receivers are ContactJournal2D components that record
// every message they get.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/PhysicsContacts2D.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace contacts2dtest
{
using physics2dtest::ContactJournal2D;
using Entries = std::vector<std::string>;

class Contacts2D : public physics2dtest::Physics2D
{
protected:
    void SetUp() override
    {
        Physics2D::SetUp();
        Settings().m_AutoSimulation = false;
        Settings().m_Gravity = Vector2f(0.0f, 0.0f);
        Manager().SetGravity(Settings().m_Gravity);
        ContactJournal2D::Entries().clear();
        ContactJournal2D::onMessage = nullptr;
    }
    void TearDown() override
    {
        ContactJournal2D::onMessage = nullptr;
        for (kb2::b2Body* body : m_RawBodies)
            DefaultScene().GetWorld()->DestroyBody(body);
        m_RawBodies.clear();
        Physics2D::TearDown();
    }

    // A unit box collider (a trigger when asked) with a journal, on a body of the type, or on the
    // ground body for type -1.
    BoxCollider2D& Box(const char* name, const Vector3f& position, int32_t type = Rigidbody2D::kKinematic, bool trigger = false)
    {
        GameObject& gameObject = type >= 0 ? MakeBody(name, position, type).GetGameObject() : MakeObject(name, position);
        return Collider(gameObject, trigger);
    }
    BoxCollider2D& Collider(GameObject& gameObject, bool trigger = false)
    {
        physics2dtest::AddContactJournal(gameObject);
        BoxCollider2D& box = *static_cast<BoxCollider2D*>(AddComponent(gameObject, TypeOf<BoxCollider2D>()));
        if (trigger)
        {
            box.m_IsTrigger = true;
            box.Recreate(nullptr);
        }
        return box;
    }
    static Rigidbody2D& BodyOf(BoxCollider2D& box) { return *box.GetGameObject().QueryComponent<Rigidbody2D>(); }
    static void Place(BoxCollider2D& box, float x, float y) { BodyOf(box).GetBody()->SetTransform(b2Vec2(x, y), 0.0f); }
    PhysicsContacts2D& Contacts() { return *DefaultScene().GetContacts(); }
    // A world step without the report after it.
    void WorldStep()
    {
        Contacts().NextStep();
        DefaultScene().GetWorld()->Step(0.02f, 8, 3);
    }
    // One message to both sides, collider A's (the lower instance ID) first; suffix follows the
    // argument ("points N" for collisions).
    static Entries Told(const Collider2D& x, const Collider2D& y, const std::string& message, const std::string& suffix = "")
    {
        const std::string nx = x.GetGameObject().GetName();
        const std::string ny = y.GetGameObject().GetName();
        const Entries lines = {nx + " " + message + " " + ny + suffix, ny + " " + message + " " + nx + suffix};
        return x.GetInstanceID() < y.GetInstanceID() ? lines : Entries{lines[1], lines[0]};
    }
    static Entries Join(Entries first, const Entries& second)
    {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    }
    Entries TakeEntries()
    {
        Entries entries;
        entries.swap(ContactJournal2D::Entries());
        return entries;
    }

    std::vector<kb2::b2Body*> m_RawBodies;
};

// --- States

TEST_F(Contacts2D, StatesTouchAndSeparateBeforeOneReportGiveEnterWithPointsThenExit)
{
    BoxCollider2D& a = Box("A", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& b = Box("B", Vector3f(0.9f, 0.0f, 0.0f), Rigidbody2D::kDynamic);
    WorldStep();
    Place(b, 5.0f, 0.0f);
    WorldStep();
    Contacts().ReportContacts(nullptr, true);
    EXPECT_EQ(Join(Told(a, b, "OnCollisionEnter2D", " points 2"), Told(a, b, "OnCollisionExit2D", " points 0")), TakeEntries());
    EXPECT_EQ(nullptr, Contacts().FindRecord(a, b));
}

TEST_F(Contacts2D, StatesEndAndBeginAgainBeforeTheReportIsAStay)
{
    BoxCollider2D& a = Box("A", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& b = Box("B", Vector3f(0.9f, 0.0f, 0.0f), Rigidbody2D::kDynamic);
    ASSERT_TRUE(Step());
    TakeEntries();
    Place(b, 5.0f, 0.0f);
    WorldStep();
    Place(b, 0.9f, 0.0f);
    WorldStep();
    Contacts().ReportContacts(nullptr, true);
    EXPECT_EQ(Told(a, b, "OnCollisionStay2D", " points 2"), TakeEntries());
}

TEST_F(Contacts2D, StatesSleepingBodiesRestingOnEachOtherGetNoStay)
{
    Settings().m_Gravity = Vector2f(0.0f, -10.0f);
    Manager().SetGravity(Settings().m_Gravity);
    Box("Ground", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kStatic);
    BoxCollider2D& crate = Box("Crate", Vector3f(0.0f, 1.0f, 0.0f), Rigidbody2D::kDynamic);
    for (int32_t i = 0; i < 400 && !BodyOf(crate).IsSleeping(); ++i)
        ASSERT_TRUE(Step());
    ASSERT_TRUE(BodyOf(crate).IsSleeping());
    ASSERT_FALSE(TakeEntries().empty()) << "the crate landed and stayed";
    ASSERT_TRUE(Step());
    EXPECT_EQ(Entries{}, TakeEntries());
}

// A trigger between two colliders whose bodies have no Rigidbody2D: the ground's collider and a
// sensor on a bare body that names another collider as its owner.
TEST_F(Contacts2D, StatesATriggerWithoutRigidbodiesHasEnterAndExitButNoStay)
{
    BoxCollider2D& wall = Box("Wall", Vector3f(0.0f, 0.0f, 0.0f), -1);
    BoxCollider2D& zone = Box("Zone", Vector3f(0.0f, 50.0f, 0.0f), -1);
    kb2::b2BodyDef def;
    def.type = kb2::b2_dynamicBody;
    def.position = b2Vec2(0.0f, 0.0f);
    kb2::b2Body* bare = DefaultScene().GetWorld()->CreateBody(def);
    m_RawBodies.push_back(bare);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    kb2::b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.isSensor = true;
    fixture.userData = &zone;
    bare->CreateFixture(fixture);

    ASSERT_TRUE(Step());
    EXPECT_EQ(Told(wall, zone, "OnTriggerEnter2D"), TakeEntries());
    ASSERT_TRUE(Step());
    ASSERT_TRUE(Step());
    EXPECT_EQ(Entries{}, TakeEntries());
    bare->SetTransform(b2Vec2(10.0f, 0.0f), 0.0f);
    ASSERT_TRUE(Step());
    EXPECT_EQ(Told(wall, zone, "OnTriggerExit2D"), TakeEntries());
}

// Colliders on children of their bodies: each side's collider GameObject, then its body's.
TEST_F(Contacts2D, StatesDeliveryGoesColliderABodyAColliderBBodyB)
{
    for (bool trigger : {false, true})
    {
        SCOPED_TRACE(trigger ? "trigger" : "collision");
        Rigidbody2D& left = MakeBody("LeftBody", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
        Rigidbody2D& right = MakeBody("RightBody", Vector3f(0.9f, 0.0f, 0.0f), Rigidbody2D::kDynamic);
        physics2dtest::AddContactJournal(left.GetGameObject());
        physics2dtest::AddContactJournal(right.GetGameObject());
        BoxCollider2D& l = Collider(MakeObject("Left", Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(left)), trigger);
        BoxCollider2D& r = Collider(MakeObject("Right", Vector3f(0.9f, 0.0f, 0.0f), &TransformOf(right)));
        ASSERT_TRUE(Step());
        const bool leftIsA = l.GetInstanceID() < r.GetInstanceID();
        const std::string message = trigger ? " OnTriggerEnter2D " : " OnCollisionEnter2D ";
        const std::string a = leftIsA ? "Left" : "Right";
        const std::string b = leftIsA ? "Right" : "Left";
        const std::string points = trigger ? "" : " points 2";
        EXPECT_EQ((Entries{a + message + b + points, a + "Body" + message + b + points, b + message + a + points, b + "Body" + message + a + points}),
            TakeEntries());
        DestroyObjectHighLevel(&left.GetGameObject());
        DestroyObjectHighLevel(&right.GetGameObject());
        TakeEntries();
    }
}

// 33 boxes of one collider against one other collider: one pair with 32 entries.
TEST_F(Contacts2D, StatesThe33rdContactOfAPairIsNotTracked)
{
    BoxCollider2D& comb = Box("Comb", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& bar = Box("Bar", Vector3f(0.0f, 0.9f, 0.0f), Rigidbody2D::kDynamic);
    bar.SetSize(Vector2f(40.0f, 1.0f));
    kb2::b2Body* body = BodyOf(comb).GetBody();
    std::vector<kb2::b2Fixture*> teeth;
    for (int32_t i = 0; i < 33; ++i)
    {
        b2PolygonShape tooth;
        tooth.SetAsBox(0.2f, 0.5f, b2Vec2(-16.0f + float(i), 0.0f), 0.0f);
        kb2::b2FixtureDef def;
        def.shape = &tooth;
        def.userData = &comb;
        teeth.push_back(body->CreateFixture(def));
    }
    ASSERT_TRUE(Step());
    const ContactPair2D* record = Contacts().FindRecord(comb, bar);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(ContactPair2D::kMaxEntries, record->entryCount);
    EXPECT_EQ(ContactPair2D::kMaxEntries, record->liveContacts);
    int32_t untracked = 0;
    for (kb2::b2Contact* contact = DefaultScene().GetWorld()->GetContactList(); contact != nullptr; contact = contact->GetNext())
        untracked += contact->IsTouching() && contact->m_pairEntryIndex == -2 ? 1 : 0;
    EXPECT_EQ(2, untracked) << "34 boxes touch: two beyond the 32";
    EXPECT_EQ(Told(comb, bar, "OnCollisionEnter2D", " points 64"), TakeEntries()) << "one pair, told once";
    for (kb2::b2Fixture* tooth : teeth)
        body->DestroyFixture(tooth);
}

struct DisableCase
{
    const char* name;
    bool callbacksOnDisable;
    bool insideCallback;
    bool exitAtDisable;
    bool exitAtNextStep;
};

TEST_F(Contacts2D, StatesDisablingAColliderReportsItsExitByTheSetting)
{
    const std::vector<DisableCase> cases = {
        {"on, outside callbacks", true, false, true, false},
        {"on, inside a callback", true, true, false, false},
        {"off", false, false, false, true},
    };
    for (const DisableCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settings().m_CallbacksOnDisable = c.callbacksOnDisable;
        BoxCollider2D& a = Box("A", Vector3f(0.0f, 0.0f, 0.0f));
        BoxCollider2D& b = Box("B", Vector3f(0.9f, 0.0f, 0.0f), Rigidbody2D::kDynamic);
        static BoxCollider2D* s_Disable;
        s_Disable = c.insideCallback ? &b : nullptr;
        ContactJournal2D::onMessage = [](ContactJournal2D&, const char*) {
            if (s_Disable != nullptr)
                std::exchange(s_Disable, nullptr)->SetEnabled(false);
        };
        ASSERT_TRUE(Step());
        ContactJournal2D::onMessage = nullptr;
        TakeEntries();
        if (!c.insideCallback)
            b.SetEnabled(false);
        const Entries exit = Told(a, b, "OnCollisionExit2D", " points 0");
        EXPECT_EQ(c.exitAtDisable ? exit : Entries{}, TakeEntries());
        if (c.insideCallback)
            EXPECT_EQ(nullptr, Contacts().FindRecord(a, b)) << "the nested report removed the finished record";
        ASSERT_TRUE(Step());
        EXPECT_EQ(c.exitAtNextStep ? exit : Entries{}, TakeEntries());
        EXPECT_EQ(nullptr, Contacts().FindRecord(a, b));
        DestroyObjectHighLevel(&a.GetGameObject());
        DestroyObjectHighLevel(&b.GetGameObject());
    }
}

TEST_F(Contacts2D, StatesALayerChangeThatForbidsThePairEndsItAtTheNextStep)
{
    BoxCollider2D& a = Box("A", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& b = Box("B", Vector3f(0.9f, 0.0f, 0.0f), Rigidbody2D::kDynamic);
    ASSERT_TRUE(Step());
    TakeEntries();
    Settings().m_LayerCollisionMatrix[0] &= ~(1u << 8);
    Settings().m_LayerCollisionMatrix[8] &= ~1u;
    b.GetGameObject().SetLayer(8);
    ASSERT_TRUE(Step());
    EXPECT_EQ(Told(a, b, "OnCollisionExit2D", " points 0"), TakeEntries());
    ASSERT_TRUE(Step());
    EXPECT_EQ(Entries{}, TakeEntries());
}

TEST_F(Contacts2D, StatesTheCopyCarriesGeometryFromBTowardsA)
{
    BoxCollider2D& left = Box("Left", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& right = Box("Right", Vector3f(0.9f, 0.0f, 0.0f), Rigidbody2D::kDynamic);
    BodyOf(left).SetVelocity(Vector2f(2.0f, 0.0f));
    ASSERT_TRUE(Step());
    const ContactPair2D* record = Contacts().FindRecord(left, right);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(1, record->entryCount);
    const ContactEntry2D& entry = record->entries[0];
    EXPECT_EQ(2, entry.pointCount);
    // Left moves into Right: from B towards A is -x when Left is A.
    const float towardsA = record->colliderA == &left ? -1.0f : 1.0f;
    EXPECT_NEAR(towardsA, entry.normal.x, 1e-5f);
    EXPECT_NEAR(0.0f, entry.normal.y, 1e-2f);
    // B's velocity relative to A's.
    EXPECT_NEAR(2.0f * towardsA, entry.relativeVelocities[0].x, 1e-3f);
    EXPECT_GT(entry.normalImpulses[0] + entry.normalImpulses[1], 0.0f);
}

// The game's ball: a dynamic body with a trigger circle, moved by MovePosition with the world
// stepped by hand, past kinematic targets on layer 1 into a kill zone on layer 8. Each crossing
// is told in the Simulate call that made it: the step's trigger update finds the new overlap.
TEST_F(Contacts2D, GameBallTriggersArriveInTheStepOfTheCrossing)
{
    GameObject& ballObject = MakeBody("Ball", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kDynamic).GetGameObject();
    physics2dtest::AddContactJournal(ballObject);
    CircleCollider2D& ball = *static_cast<CircleCollider2D*>(AddComponent(ballObject, TypeOf<CircleCollider2D>()));
    ball.m_Radius = 0.25f;
    ball.m_IsTrigger = true;
    ball.Recreate(nullptr);
    BoxCollider2D& target = Box("Target", Vector3f(2.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
    target.GetGameObject().SetLayer(1);
    BoxCollider2D& kill = Box("Kill", Vector3f(5.0f, 0.0f, 0.0f), -1);
    kill.GetGameObject().SetLayer(8);
    Rigidbody2D& body = *ballObject.QueryComponent<Rigidbody2D>();

    ASSERT_TRUE(Step());
    EXPECT_EQ(Entries{}, TakeEntries());
    body.MovePosition(Vector2f(1.6f, 0.0f));
    ASSERT_TRUE(Manager().SimulateFromScript(Manager().DefaultPhysicsSceneHandle(), 0.02f));
    EXPECT_EQ(Told(ball, target, "OnTriggerEnter2D"), TakeEntries());
    body.MovePosition(Vector2f(5.0f, 0.0f));
    ASSERT_TRUE(Manager().SimulateFromScript(Manager().DefaultPhysicsSceneHandle(), 0.02f));
    const Entries moved = TakeEntries();
    const Entries enter = Told(ball, kill, "OnTriggerEnter2D");
    const Entries exit = Told(ball, target, "OnTriggerExit2D");
    EXPECT_TRUE(moved == Join(enter, exit) || moved == Join(exit, enter)) << ::testing::PrintToString(moved);
}

// --- The parallel report

class Contacts2DParallel : public Contacts2D
{
protected:
    void TearDown() override
    {
        UseWorkers(m_HadWorkers);
        Contacts2D::TearDown();
    }
    static void UseWorkers(int32_t workers)
    {
        if (IsJobQueueCreated())
            DestroyJobQueue();
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
    }
    // Pairs of a kinematic and a dynamic box, every third pair a trigger: all enter at the first
    // step; at the second the pairs at odd record positions part (Exit) and the rest stay. Each
    // side is named by its record's position and side ("r7a"). The report alone is parallel: the
    // world keeps the step options it was published.
    Entries RunPairs(int32_t pairs, bool parallel)
    {
        Settings().m_JobOptions.useMultithreading = parallel;
        // A fresh broad phase pairs the boxes in the same order in every run.
        DefaultScene().DestroyWorld();
        DefaultScene().CreateWorld(Vector2f());
        std::vector<int32_t> objects;
        for (int32_t i = 0; i < pairs; ++i)
        {
            const std::string index = std::to_string(i);
            const float x = 3.0f * float(i % 40);
            const float y = 3.0f * float(i / 40);
            BoxCollider2D& k = Box(("K" + index).c_str(), Vector3f(x, y, 0.0f), Rigidbody2D::kKinematic, i % 3 == 0);
            BoxCollider2D& d = Box(("D" + index).c_str(), Vector3f(x + 0.9f, y, 0.0f), Rigidbody2D::kDynamic);
            objects.push_back(k.GetGameObject().GetInstanceID());
            objects.push_back(d.GetGameObject().GetInstanceID());
        }
        EXPECT_TRUE(Step());
        std::map<std::string, std::string> sides;
        for (int32_t r = 0; r < Contacts().GetRecordCount(); ++r)
        {
            const ContactPair2D& record = Contacts().GetRecord(r);
            sides[record.colliderA->GetGameObject().GetName()] = "r" + std::to_string(r) + "a";
            sides[record.colliderB->GetGameObject().GetName()] = "r" + std::to_string(r) + "b";
            if (r % 2 == 1)
            {
                Collider2D* dynamic = record.colliderA->GetGameObject().GetName()[0] == 'D' ? record.colliderA : record.colliderB;
                TransformOf(*dynamic->GetAttachedRigidbody(false)).SetPosition(Vector3f(-100.0f, -100.0f - 3.0f * float(r), 0.0f));
            }
        }
        EXPECT_TRUE(Step());
        for (int32_t id : objects)
            DestroyObjectHighLevel(InstanceIDMapFind(id));
        Entries entries = TakeEntries();
        for (std::string& entry : entries)
        {
            const size_t first = entry.find(' ');
            const size_t second = entry.find(' ', first + 1);
            const size_t third = entry.find(' ', second + 1);
            const std::string other = entry.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
            entry = sides[entry.substr(0, first)] + entry.substr(first, second - first + 1) + sides[other] +
                    (third == std::string::npos ? "" : entry.substr(third));
        }
        return entries;
    }

    int32_t m_HadWorkers = IsJobQueueCreated() ? int32_t(GetJobQueueWorkerCount()) : 0;
};

TEST_F(Contacts2DParallel, ParallelReportOfOneRangeMatchesTheSerialReport)
{
    const Entries serial = RunPairs(45, false);
    ASSERT_EQ(45u * 4u, serial.size()) << "one message per side and step";
    for (int32_t workers : {1, 3, 7})
    {
        SCOPED_TRACE(workers);
        UseWorkers(workers);
        EXPECT_EQ(serial, RunPairs(45, true));
    }
}

TEST_F(Contacts2DParallel, ParallelReportGroupsMessagesPerRangeWithAnyWorkerCount)
{
    UseWorkers(1);
    const Entries first = RunPairs(350, true);
    ASSERT_EQ(350u * 4u, first.size());
    // The serial form tells every trigger first; per range, a range's collisions come before the
    // next range's triggers.
    size_t lastTrigger = 0;
    size_t firstCollision = first.size();
    for (size_t i = 0; i < 350u * 2u; ++i)
    {
        if (first[i].find("OnTrigger") != std::string::npos)
            lastTrigger = i;
        else
            firstCollision = std::min(firstCollision, i);
    }
    EXPECT_LT(firstCollision, lastTrigger);
    for (int32_t workers : {3, 7})
    {
        SCOPED_TRACE(workers);
        UseWorkers(workers);
        EXPECT_EQ(first, RunPairs(350, true));
    }
}

// The world's own phases run as jobs: the filter is asked from workers (thread sanitizer build).
TEST_F(Contacts2DParallel, ParallelReportFilterRunsInTheWorldsJobs)
{
    UseWorkers(3);
    Settings().m_JobOptions.useMultithreading = true;
    Settings().m_JobOptions.m_NewContactsPerJob = 4;
    Settings().m_JobOptions.m_CollideContactsPerJob = 4;
    Settings().PublishTuning();
    for (int32_t i = 0; i < 64; ++i)
    {
        Box("K", Vector3f(3.0f * float(i % 8), 3.0f * float(i / 8), 0.0f), Rigidbody2D::kKinematic, i % 4 == 0);
        BoxCollider2D& d = Box("D", Vector3f(3.0f * float(i % 8) + 0.9f, 3.0f * float(i / 8), 0.0f), Rigidbody2D::kDynamic);
        if (i % 5 == 0)
            d.GetGameObject().SetLayer(8);
    }
    Settings().m_LayerCollisionMatrix[8] = 0;
    for (uint32_t& row : Settings().m_LayerCollisionMatrix)
        row &= ~(1u << 8);
    for (int32_t step = 0; step < 4; ++step)
        ASSERT_TRUE(Step());
    EXPECT_EQ(64 - 13, DefaultScene().GetContacts()->GetRecordCount()) << "layer 8 touches nothing";
    Settings().Reset();
    Settings().PublishTuning();
}
} // namespace contacts2dtest
