#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/ParticleCollisionCache.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace particletest
{
namespace
{
// Records the windows of the particle queries and answers with the hits it was given.
class TestPhysics2D : public IPhysics2D
{
public:
    struct Call
    {
        int32_t first;
        int32_t endIndex;
        size_t groups;
        ParticleCollisionBatch4 last;
        ParticleCollisionQueryParams params;
    };

    void FixedUpdate() override {}
    void DynamicUpdate() override {}
    ScriptingObjectPtr CreateCollision2D(const void*) override { return ScriptingObjectPtr(); }
    bool GetRayIntersection(PhysicsSceneHandle2D, const Vector3f&, const Vector3f&, int32_t, RaycastHit2D&, float) override { return false; }
    void FindParticleCollisions(PhysicsSceneHandle2D, const float[4], const dynamic_array<ParticleCollisionBatch4>& batches, int32_t endIndex,
        const ParticleCollisionQueryParams& params, dynamic_array<ParticleWorldCollision>& collisions, dynamic_array<ParticleColliderForce>&) override
    {
        calls.push_back(Call{batches.empty() ? -1 : batches[0].index[0], endIndex, batches.size(), batches.empty() ? ParticleCollisionBatch4{} : batches.back(), params});
        for (const ParticleWorldCollision& hit : hits)
            collisions.push_back(hit);
    }
    // Marks the lanes whose segment ends at or beyond insideFromX.
    void TestParticleSegments(dynamic_array<ParticleTriggerQuery>& queries, Collider2D* const*, int32_t colliderCount) override
    {
        segmentColliders = colliderCount;
        for (ParticleTriggerQuery& query : queries)
            for (int lane = 0; lane < 4; ++lane)
                if (query.currentX[lane] >= insideFromX)
                    query.result[lane] = 1;
    }
    GameObject* GetCollisionGameObject(const RaycastHit2D&) override { return nullptr; }
    void ApplyParticleForces(const dynamic_array<ParticleColliderForce>&) override {}
    Vector2f GetRigidbodyVelocity(Rigidbody2D&) override { return Vector2f(0.0f, 0.0f); }
    bool IsRigidbodyKinematic(Rigidbody2D&) override { return false; }
    void AutoSyncTransforms() override {}
    void SetAutoSyncTransforms(bool) override {}
    bool GetAutoSyncTransforms() override { return false; }
    PhysicsSceneHandle2D CreatePhysicsScene() override { return 0; }
    void DestroyPhysicsScene(PhysicsSceneHandle2D) override {}
    bool IsDefaultPhysicsScene(PhysicsSceneHandle2D) override { return true; }
    PhysicsSceneHandle2D DefaultPhysicsSceneHandle() override { return 0; }
    PhysicsSceneHandle2D GetPhysicsSceneHandle(const GameObject&) override { return 0; }
    PhysicsManager2D* GetPhysicsManager2D() override { return nullptr; }

    std::vector<Call> calls;
    std::vector<ParticleWorldCollision> hits;
    float insideFromX = 1e30f;
    int32_t segmentColliders = 0;
};

class CollisionWorld : public ParticleUpdateTest
{
protected:
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        m_Previous = GetModuleInterface<IPhysics2D>();
        SetModuleInterface<IPhysics2D>(&m_Physics);
    }
    void TearDown() override
    {
        SetModuleInterface<IPhysics2D>(m_Previous);
        ParticleUpdateTest::TearDown();
    }
    // A system colliding with the 2D world at the quality, holding count particles moving +x at 10.
    ParticleSystem& MakeWorldSystem(int32_t quality, size_t count)
    {
        ParticleSystem& system = MakeSystem();
        CollisionModule& collision = system.GetModules().collision;
        collision.enabled = true;
        collision.type = kCollisionTypeWorld;
        collision.collisionMode = kCollisionMode2D;
        collision.quality = quality;
        GiveParticles(system, count, Vector3f(10.0f, 0.0f, 0.0f));
        return system;
    }
    // One collision step of the module over all particles, with the frame's budget.
    static void Step(ParticleSystem& system, int32_t budget, float dt = 0.02f)
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), dt);
        data.Prepare();
        system.GetState().raycastBudget = budget;
        ParticleSystemParticles& particles = system.GetParticleStorage();
        system.GetModules().collision.Update(data, particles, 0, particles.GetParticleCount(), math::Splat(dt));
    }

    TestPhysics2D m_Physics;
    IPhysics2D* m_Previous = nullptr;
};

TEST_F(CollisionWorld, TheQueryWindowWalksTheBudgetFrameByFrame)
{
    ParticleSystem& system = MakeWorldSystem(1, 1000);
    for (int frame = 0; frame < 11; ++frame)
    {
        Step(system, 100);
        ASSERT_EQ(size_t(frame + 1), m_Physics.calls.size());
        const int32_t first = (frame % 10) * 100;
        EXPECT_EQ(first, m_Physics.calls.back().first) << frame;
        EXPECT_EQ(first + 100, m_Physics.calls.back().endIndex) << frame;
        EXPECT_EQ(0, system.GetState().raycastBudget);
        EXPECT_EQ(uint32_t(first + 100), system.GetState().collisionQueryStart);
    }
    // A budget larger than what is left keeps the rest, rounded to whole groups of four.
    system.GetState().collisionQueryStart = 990;
    Step(system, 100);
    EXPECT_EQ(990, m_Physics.calls.back().first);
    EXPECT_EQ(1000, m_Physics.calls.back().endIndex);
    EXPECT_EQ(92, system.GetState().raycastBudget); // (100 - 10 + 3) down to a multiple of 4
    EXPECT_EQ(1090u, system.GetState().collisionQueryStart);
}

TEST_F(CollisionWorld, QualityZeroQueriesEveryParticleAndOnlyItSeesDynamicBodies)
{
    struct Case
    {
        int32_t quality;
        bool dynamicAllowed;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}})
    {
        m_Physics.calls.clear();
        ParticleSystem& system = MakeWorldSystem(c.quality, 7);
        system.GetModules().collision.collidesWithDynamic = true;
        Step(system, 8);
        ASSERT_EQ(1u, m_Physics.calls.size()) << c.quality;
        EXPECT_EQ(7, m_Physics.calls[0].endIndex);
        EXPECT_EQ(c.dynamicAllowed, m_Physics.calls[0].params.collidesWithDynamic) << c.quality;
        // The odd window's last group repeats lane 0 with the window end as index.
        ASSERT_EQ(2u, m_Physics.calls[0].groups);
        const ParticleCollisionBatch4& last = m_Physics.calls[0].last;
        EXPECT_EQ(4, last.index[0]);
        for (int lane = 1; lane < 4; ++lane)
        {
            EXPECT_EQ(lane < 3 ? 4 + lane : 7, last.index[lane]) << lane;
            if (lane == 3)
            {
                EXPECT_EQ(last.previousX[0], last.previousX[3]);
                EXPECT_EQ(last.newX[0], last.newX[3]);
                EXPECT_EQ(last.radius[0], last.radius[3]);
            }
        }
    }
}

TEST_F(CollisionWorld, ThreeDimensionalModeAndNoBudgetNeverQuery)
{
    ParticleSystem& system = MakeWorldSystem(0, 8);
    system.GetModules().collision.collisionMode = kCollisionMode3D;
    for (int i = 0; i < 3; ++i)
        Step(system, 8);
    EXPECT_TRUE(m_Physics.calls.empty());
    ParticleSystem& starved = MakeWorldSystem(1, 8);
    Step(starved, 0);
    EXPECT_TRUE(m_Physics.calls.empty());
}

TEST_F(CollisionWorld, AFoundPlaneIsCachedAndAnswersALaterParticleInTheSameCell)
{
    ParticleSystem& system = MakeWorldSystem(1, 2);
    ParticleSystemParticles& particles = system.GetParticleStorage();
    // Both particles start their step at (1.8, 0) heading +x; a wall x = 2 is found for the first.
    for (size_t i = 0; i < 2; ++i)
    {
        particles.position[0][i] = 2.0f;
        particles.position[1][i] = 0.0f;
        particles.size[0][i] = 0.2f;
        particles.agePercent[i] = 0.0f;
    }
    particles.position[0][1] = 1.99f; // still in front of the wall at the end of the step
    m_Physics.hits.push_back(ParticleWorldCollision{0, Vector3f(1.8f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f),
        Vector3f(1.9f, 0.0f, 0.0f), 77, 78});
    Step(system, 4);
    // The query window covered both; the first bounced off the wall.
    ASSERT_EQ(1u, m_Physics.calls.size());
    EXPECT_LT(particles.velocity[0][0], 0.0f);
    const ParticleCollisionCache* cache = system.GetModules().collision.GetVoxelCache();
    ASSERT_NE(nullptr, cache);
    Vector3f normal, point;
    int32_t collider = 0, body = 0;
    ASSERT_TRUE(cache->TryGet(Vector3f(1.8f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), normal, point, collider, body, 0.5f));
    EXPECT_EQ(Vector3f(-1.0f, 0.0f, 0.0f), normal);
    EXPECT_EQ(Vector3f(1.9f, 0.0f, 0.0f), point);
    EXPECT_EQ(77, collider);
    EXPECT_EQ(78, body);

    // Without budget the particles meet the cached plane alone: one crosses x = 1.9 this step
    // and bounces; the other, in the same cell and heading, stops short of it and is left alone
    // by the re-test.
    m_Physics.hits.clear();
    for (size_t i = 0; i < 2; ++i)
        particles.velocity[0][i] = 10.0f;
    particles.position[0][0] = 2.0f;
    particles.position[0][1] = 1.85f;
    Step(system, 0);
    EXPECT_EQ(1u, m_Physics.calls.size());
    EXPECT_EQ(-10.0f, particles.velocity[0][0]);
    EXPECT_NEAR(1.8f, particles.position[0][0], 1e-5f);
    EXPECT_EQ(10.0f, particles.velocity[0][1]);
    EXPECT_EQ(1.85f, particles.position[0][1]);
}

TEST_F(CollisionWorld, ALocalSystemQueriesInTheWorldAndAnswersInItsOwnSpace)
{
    ParticleSystem& system = MakeWorldSystem(0, 1);
    system.GetReadOnlyState().moveWithTransform = kSimulationSpaceLocal;
    ParticleSystemState& state = system.GetState();
    ParticleSystemParticles& particles = system.GetParticleStorage();
    particles.position[0][0] = 0.0f;
    particles.size[0][0] = 0.2f;
    m_Physics.hits.push_back(ParticleWorldCollision{0, Vector3f(4.8f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(-2.0f, 0.0f, 0.0f),
        Vector3f(4.9f, 0.0f, 0.0f), 5, 5});
    // The system sits at x = 5: its particle at 0 is at 5 in the world.
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), state, 0.02f);
    data.Prepare();
    state.localToWorld.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
    state.worldToLocal.SetTranslate(Vector3f(-5.0f, 0.0f, 0.0f));
    state.raycastBudget = 4;
    dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
    CollisionWorldStep step{nullptr, &m_Physics, 0, 0.5f, 2.0f, ParticleCollisionQueryParams()};
    CollisionModule::CollideWorld(records, data, particles, step, 0, 1, math::Splat(0.02f));
    ASSERT_EQ(1u, m_Physics.calls.size());
    EXPECT_FLOAT_EQ(4.8f, m_Physics.calls[0].last.previousX[0]);
    EXPECT_FLOAT_EQ(5.0f, m_Physics.calls[0].last.newX[0]);
    ASSERT_EQ(1u, records.size());
    EXPECT_NEAR(-0.1f, records[0].contact.x, 1e-6f);
    EXPECT_EQ(Vector3f(-1.0f, 0.0f, 0.0f), records[0].normal); // renormalised
}
// Particles at x = 0, 1, 2, 3 moving +x at 1, aged 10 %; those listed as inside at the previous
// step carry the inside bits. Given its one collider, the double counts x >= 2 as inside it.
class Triggers : public CollisionWorld
{
protected:
    typedef std::initializer_list<size_t> Inside;

    ParticleSystem& MakeTriggerSystem(int32_t inside, int32_t outside, int32_t enter, int32_t exit, Inside insideBefore)
    {
        ParticleSystem& system = MakeSystem();
        TriggerModule& trigger = system.GetModules().trigger;
        trigger.enabled = true;
        trigger.inside = inside;
        trigger.outside = outside;
        trigger.enter = enter;
        trigger.exit = exit;
        GiveParticles(system, 4, Vector3f(1.0f, 0.0f, 0.0f));
        ParticleSystemParticles& particles = system.GetParticleStorage();
        for (size_t i = 0; i < 4; ++i)
            particles.agePercent[i] = 10.0f;
        if (insideBefore.size() != 0)
        {
            particles.SetParticleFlagsEnabled(true);
            for (size_t i : insideBefore)
                particles.particleFlags.set(i);
        }
        m_Physics.insideFromX = 2.0f;
        return system;
    }
    void Step(ParticleSystem& system, bool withCollider)
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
        data.Prepare();
        if (withCollider)
        {
            // Any non-null collider: the double does not look at them.
            data.triggerColliders[0] = reinterpret_cast<Collider2D*>(&system);
            data.triggerColliderCount = 1;
        }
        ParticleSystemParticles& particles = system.GetParticleStorage();
        system.GetModules().trigger.Update(data, particles, 0, particles.GetParticleCount(), math::Splat(0.02f));
    }
    static std::vector<int32_t> List(const ParticleSystemParticles& particles, int kind)
    {
        return std::vector<int32_t>(particles.TriggerList(kind).begin(), particles.TriggerList(kind).end());
    }
};
class TriggerActions : public Triggers
{
};

TEST_F(TriggerActions, EachActionListsOrKillsItsParticlesAndTheBitsFollow)
{
    typedef std::vector<int32_t> L;
    struct Case
    {
        int32_t inside, outside, enter, exit;
        L lists[4];   // inside, outside, enter, exit
        L killed;
        bool bits;
    };
    const Case cases[] = {
        {2, 0, 2, 0, {L{2, 3}, L{}, L{3}, L{}}, L{}, true}, // the entering particle is listed twice
        {0, 2, 0, 2, {L{}, L{0, 1}, L{}, L{1}}, L{}, true},
        {0, 0, 0, 1, {L{}, L{}, L{}, L{}}, L{1}, true},     // killed on leaving
        {1, 0, 0, 0, {L{}, L{}, L{}, L{}}, L{2, 3}, false},
        {0, 0, 1, 0, {L{}, L{}, L{}, L{}}, L{2, 3}, false}, // enter 1 kills whatever is inside
        {0, 1, 0, 0, {L{}, L{}, L{}, L{}}, L{0, 1}, false},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakeTriggerSystem(c.inside, c.outside, c.enter, c.exit, {1, 2});
        Step(system, true);
        EXPECT_EQ(1, m_Physics.segmentColliders);
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        for (int kind = 0; kind < 4; ++kind)
            EXPECT_EQ(c.lists[kind], List(particles, kind)) << c.inside << c.outside << c.enter << c.exit << " list " << kind;
        for (size_t i = 0; i < 4; ++i)
        {
            const bool killed = std::find(c.killed.begin(), c.killed.end(), int32_t(i)) != c.killed.end();
            EXPECT_EQ(killed ? 100.0f : 10.0f, particles.agePercent[i]) << c.inside << c.outside << c.enter << c.exit << " particle " << i;
        }
        EXPECT_EQ(c.bits, particles.AreParticleFlagsEnabled());
        if (c.bits)
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(i >= 2, particles.particleFlags.test(i)) << "bit " << i;
    }
}
TEST_F(TriggerActions, AParticleReportedTwiceFiresTheTriggerSubEmittersTwice)
{
    ParticleSystem& parent = MakeTriggerSystem(2, 0, 2, 0, {1, 2});
    AddBurstSubEmitter(parent, kSubEmitterTrigger, 3.0f);
    Step(parent, true);
    // Particle 2 is inside (once), particle 3 inside and entering (twice): three reports of 3.
    EXPECT_EQ(9u, parent.GetModules().sub.subEmitters[0].emitter->GetParticleCount());
    EXPECT_EQ(4u, parent.GetParticleCount());
}

TEST_F(Triggers, WithoutCollidersOnlyTheExitRuleActsOnThoseInsideBefore)
{
    struct Case
    {
        int32_t inside, outside, enter, exit;
        bool killed;      // particles 0 and 1
        size_t exitCount; // listed as leaving
        bool bits;        // the inside bits exist afterwards
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, 0, false}, // every action off: nothing, even enabled
        {1, 0, 0, 1, true, 0, true},
        {2, 0, 0, 2, false, 2, true},
        {2, 2, 2, 0, false, 0, true},
        {1, 1, 0, 0, false, 0, false}, // no collider: nobody is inside or outside of anything
    };
    for (const Case& c : cases)
    {
        // The first two inside before, where the actions keep the bits.
        const bool bitsBefore = c.enter == 2 || c.exit != 0;
        ParticleSystem& system = MakeTriggerSystem(c.inside, c.outside, c.enter, c.exit, bitsBefore ? Inside{0, 1} : Inside{});
        Step(system, false);
        const ParticleSystemParticles& particles = system.GetParticleStorage();
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.killed && i < 2 ? 100.0f : 10.0f, particles.agePercent[i]) << c.exit << " particle " << i;
        EXPECT_EQ(c.exitCount, particles.triggerExitList.size()) << c.exit;
        EXPECT_EQ(c.bits, particles.AreParticleFlagsEnabled()) << c.inside << c.enter << c.exit;
        if (particles.AreParticleFlagsEnabled())
            for (size_t i = 0; i < 4; ++i)
                EXPECT_FALSE(particles.particleFlags.test(i)) << "bits cleared " << i;
        for (int list = 0; list < 3; ++list)
            EXPECT_TRUE(particles.TriggerList(list).empty()) << list;
    }
}

TEST_F(Triggers, ResetKillsInsideByDefaultAndKeepsTheShapes)
{
    ParticleSystem& system = MakeSystem();
    TriggerModule& trigger = system.GetModules().trigger;
    Transform& gate = MakeEmpty("Gate");
    trigger.collisionShapes[2] = &gate;
    trigger.inside = 2;
    trigger.Reset();
    EXPECT_EQ(TriggerModule::kActionKill, trigger.inside);
    EXPECT_EQ(gate.GetInstanceID(), trigger.collisionShapes[2].GetInstanceID());
    // No 2D physics module in this executable: a shape without a collider is skipped.
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
    trigger.PrepareColliders(data);
    EXPECT_EQ(0, data.triggerColliderCount);
}
} // namespace
} // namespace particletest
