// Shared helpers of the kb2 tests: bodies with one shape, a recording listener and the checker
// of the world's array invariants.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Runtime/Jobs/JobSystem.h"

namespace kb2test
{
using namespace kb2;
// kb2's records over the library's of the same name.
using kb2::b2Manifold;
using kb2::b2MassData;

// The step of the tests: 60 Hz.
constexpr float kDt = 1.0f / 60.0f;

inline b2PolygonShape Box(float halfWidth, float halfHeight)
{
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    return box;
}

inline b2CircleShape Circle(float radius, const b2Vec2& centre = b2Vec2(0.0f, 0.0f))
{
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p = centre;
    return circle;
}

inline b2Transform Pose(float x, float y, float angle = 0.0f)
{
    return b2Transform(b2Vec2(x, y), b2Rot(angle));
}

inline b2Body* AddBody(b2World& world, b2BodyType type, const b2Vec2& position, const b2Shape& shape, bool sensor = false, bool bullet = false)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.bullet = bullet;
    b2Body* body = world.CreateBody(def);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;
    fixture.isSensor = sensor;
    body->CreateFixture(fixture);
    return body;
}

// The tuning for the length of a scope.
class ScopedTuning
{
public:
    explicit ScopedTuning(const b2Tuning& tuning) : m_saved(GetTuning()) { SetTuning(tuning); }
    ~ScopedTuning() { SetTuning(m_saved); }
    ScopedTuning(const ScopedTuning&) = delete;
    ScopedTuning& operator=(const ScopedTuning&) = delete;

private:
    b2Tuning m_saved;
};

// The main job queue with the given workers (0: none) for the length of a scope; the queue the
// process had comes back afterwards.
class ScopedWorkers
{
public:
    explicit ScopedWorkers(int32_t workers)
        : m_hadQueue(IsJobQueueCreated()), m_hadWorkers(m_hadQueue ? int32_t(GetJobQueueWorkerCount()) : 0)
    {
        Use(workers);
    }
    ~ScopedWorkers() { Use(m_hadQueue ? m_hadWorkers : 0); }
    ScopedWorkers(const ScopedWorkers&) = delete;
    ScopedWorkers& operator=(const ScopedWorkers&) = delete;

private:
    static void Use(int32_t workers)
    {
        if (IsJobQueueCreated())
            DestroyJobQueue();
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
    }
    bool m_hadQueue;
    int32_t m_hadWorkers;
};

// Pre-solve and post-solve reports, in order.
class RecordingPostSolve : public b2ContactListener
{
public:
    std::vector<std::string> events;
    void PreSolve(b2Contact*, const b2Manifold*) override { events.push_back("presolve"); }
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { events.push_back("postsolve"); }
};

inline b2Tuning JobTuning(bool sorting)
{
    b2Tuning tuning;
    tuning.jobOptions.useMultithreading = true;
    tuning.jobOptions.useConsistencySorting = sorting;
    return tuning;
}

// Every report as text ("begin", "presolve <old point count>", "end"), in order.
class RecordingListener : public b2ContactListener
{
public:
    std::vector<std::string> events;
    std::vector<b2Manifold> oldManifolds;

    void BeginContact(b2Contact*) override { events.push_back("begin"); }
    void EndContact(b2Contact*) override { events.push_back("end"); }
    void PreSolve(b2Contact*, const b2Manifold* oldManifold) override
    {
        events.push_back("presolve " + std::to_string(oldManifold->pointCount));
        oldManifolds.push_back(*oldManifold);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }
};

// The array invariants: each contact's index matches its slot in the array its flag names, the
// two arrays hold every listed contact once, no event bit outlives its pass, and every body sits
// at its index in the array of its type.
inline void ExpectInvariants(b2World& world)
{
    b2ContactManager& manager = world.GetContactManager();
    size_t listed = 0;
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
    {
        ++listed;
        dynamic_array<b2Contact*>& contacts = contact->IsContinuous() ? manager.GetContinuousContacts() : manager.GetDiscreteContacts();
        ASSERT_GE(contact->m_arrayIndex, 0);
        ASSERT_LT(size_t(contact->m_arrayIndex), contacts.size());
        EXPECT_EQ(contacts[size_t(contact->m_arrayIndex)], contact);
        EXPECT_EQ(contact->m_flags & b2Contact::e_eventMask, 0u);
    }
    EXPECT_EQ(listed, size_t(world.GetContactCount()));
    EXPECT_EQ(manager.GetDiscreteContacts().size() + manager.GetContinuousContacts().size(), listed);

    size_t bodies = 0;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
    {
        ++bodies;
        dynamic_array<b2Body*>& array = body->GetType() == b2_staticBody ? world.GetStaticBodies() : world.GetNonStaticBodies();
        ASSERT_GE(body->m_arrayIndex, 0);
        ASSERT_LT(size_t(body->m_arrayIndex), array.size());
        EXPECT_EQ(array[size_t(body->m_arrayIndex)], body);
        EXPECT_EQ(body->m_islandIndex, -1);
    }
    EXPECT_EQ(bodies, size_t(world.GetBodyCount()));
    EXPECT_EQ(world.GetStaticBodies().size() + world.GetNonStaticBodies().size(), bodies);
}
} // namespace kb2test
