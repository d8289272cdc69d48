// Particles against the 2D world through the manager's particle slots: which colliders stop
// particles, where a hit particle ends up, the forces it gives dynamic bodies, that the search
// leaves the world as it was, and the trigger and force slots.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2Fixture.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/ParticleCollisions2D.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace particlecollisions2dtest
{
struct Particle
{
    Vector2f previous;
    Vector2f next;
    float radius = 0.1f;
};

class ParticleCollisions2D : public physics2dtest::Physics2D
{
protected:
    // A unit box collider on the ground body, or on a body of the type.
    BoxCollider2D& Box(const char* name, const Vector2f& position, int32_t type = -1)
    {
        GameObject& gameObject = type >= 0 ? MakeBody(name, Vector3f(position.x, position.y, 0.0f), type).GetGameObject()
                                           : MakeObject(name, Vector3f(position.x, position.y, 0.0f));
        return *static_cast<BoxCollider2D*>(AddComponent(gameObject, TypeOf<BoxCollider2D>()));
    }

    // Particles 0 .. n-1, four to a batch; the lanes after the last copy lane 0 with the index n.
    static dynamic_array<ParticleCollisionBatch4> Batches(const std::vector<Particle>& particles)
    {
        dynamic_array<ParticleCollisionBatch4> batches(MemLabelIdentifier::TempAlloc);
        for (size_t first = 0; first < particles.size(); first += 4)
        {
            ParticleCollisionBatch4& batch = batches.push_back();
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const bool real = first + lane < particles.size();
                const Particle& p = particles[real ? first + lane : first];
                batch.index[lane] = static_cast<int32_t>(real ? first + lane : particles.size());
                batch.previousX[lane] = p.previous.x;
                batch.previousY[lane] = p.previous.y;
                batch.previousZ[lane] = 7.0f;
                batch.newX[lane] = p.next.x;
                batch.newY[lane] = p.next.y;
                batch.newZ[lane] = 9.0f;
                batch.radius[lane] = p.radius;
            }
        }
        return batches;
    }

    // The search through the module's interface over the default scene.
    void Search(const std::vector<Particle>& particles, const ParticleCollisionQueryParams& params = {}, float deltaTime = 0.5f)
    {
        m_Collisions.clear();
        m_Forces.clear();
        const float stepTimes[4] = {deltaTime, 0.0f, 0.0f, 0.0f};
        GetModuleInterface<IPhysics2D>()->FindParticleCollisions(Manager().DefaultPhysicsSceneHandle(), stepTimes, Batches(particles),
            static_cast<int32_t>(particles.size()), params, m_Collisions, m_Forces);
    }

    dynamic_array<ParticleWorldCollision> m_Collisions{MemLabelIdentifier::TempAlloc};
    dynamic_array<ParticleColliderForce> m_Forces{MemLabelIdentifier::TempAlloc};
};

// A particle moving right from (-3, 0) into the unit box at the origin.
const Particle kIntoBox = {{-3.0f, 0.0f}, {0.0f, 0.0f}};

TEST_F(ParticleCollisions2D, OnlyCollidersTheSettingsAllowStopParticles)
{
    struct Case
    {
        const char* name;
        int32_t bodyType; // -1: the ground body
        bool trigger;
        uint32_t layer;
        ParticleCollisionQueryParams params;
        float radius;
        size_t collisions;
    };
    ParticleCollisionQueryParams noShapes;
    noShapes.maxCollisionShapes = 0;
    ParticleCollisionQueryParams staticOnly;
    staticOnly.collidesWithDynamic = false;
    ParticleCollisionQueryParams notLayer3;
    notLayer3.collidesWith = ~(1 << 3);
    const Case cases[] = {
        {"plain", -1, false, 0, {}, 0.1f, 1},
        {"no shapes", -1, false, 0, noShapes, 0.1f, 0},
        {"radius at the floor", -1, false, 0, {}, 1e-4f, 0},
        {"radius above the floor", -1, false, 0, {}, 2e-4f, 1},
        {"trigger", -1, true, 0, {}, 0.1f, 0},
        {"dynamic", Rigidbody2D::kDynamic, false, 0, {}, 0.1f, 1},
        {"dynamic refused", Rigidbody2D::kDynamic, false, 0, staticOnly, 0.1f, 0},
        {"kinematic with static only", Rigidbody2D::kKinematic, false, 0, staticOnly, 0.1f, 1},
        {"layer masked out", -1, false, 3, notLayer3, 0.1f, 0},
        {"other layer", -1, false, 4, notLayer3, 0.1f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxCollider2D& box = Box("Box", Vector2f(0.0f, 0.0f), c.bodyType);
        box.GetGameObject().SetLayer(c.layer);
        if (c.trigger)
        {
            box.m_IsTrigger = true;
            box.Recreate(nullptr);
        }
        Particle particle = kIntoBox;
        particle.radius = c.radius;
        // A particle that starts inside is no exception to the rules.
        Search({particle, {{0.0f, 0.0f}, {0.0f, 0.0f}, c.radius}}, c.params);
        EXPECT_EQ(c.collisions * 2, m_Collisions.size());
        DestroyObjectHighLevel(&box.GetGameObject());
    }
}

TEST_F(ParticleCollisions2D, FillerLanesAndUnknownScenesGiveNothing)
{
    Box("Box", Vector2f(0.0f, 0.0f));
    dynamic_array<ParticleCollisionBatch4> batches = Batches({kIntoBox, kIntoBox});
    // Lanes 2 and 3 copy lane 0 and carry the end index; lane 1 is cut off by a smaller end.
    const float stepTimes[4] = {0.5f, 0.0f, 0.0f, 0.0f};
    Manager().FindParticleCollisions(Manager().DefaultPhysicsSceneHandle(), stepTimes, batches, 1, {}, m_Collisions, m_Forces);
    ASSERT_EQ(1u, m_Collisions.size());
    EXPECT_EQ(0, m_Collisions[0].particleIndex);
    Manager().FindParticleCollisions(12345, stepTimes, batches, 2, {}, m_Collisions, m_Forces);
    EXPECT_EQ(1u, m_Collisions.size());
}

TEST_F(ParticleCollisions2D, AHitIsReportedWhereTheParticleStopsOutsideTheBox)
{
    BoxCollider2D& box = Box("Box", Vector2f(0.0f, 0.0f));
    Search({kIntoBox});
    ASSERT_EQ(1u, m_Collisions.size());
    const ParticleWorldCollision& hit = m_Collisions[0];
    EXPECT_EQ(0, hit.particleIndex);
    EXPECT_EQ(Vector3f(-3.0f, 0.0f, 7.0f), hit.previousPosition);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), hit.direction);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-5f);
    EXPECT_NEAR(0.0f, hit.normal.y, 1e-5f);
    EXPECT_EQ(0.0f, hit.normal.z);
    // The sweep stops 3 x 0.005 inside the box's skin (0.5 + 0.01) and the particle's radius;
    // the push-out takes 0.2 x (0.015 - 0.005) of that back.
    EXPECT_NEAR(-0.597f, hit.position.x, 0.002f);
    EXPECT_NEAR(0.0f, hit.position.y, 1e-5f);
    EXPECT_EQ(7.0f, hit.position.z);
    EXPECT_EQ(box.GetInstanceID(), hit.colliderInstanceID);
    EXPECT_EQ(box.GetInstanceID(), hit.rigidbodyInstanceID);
    EXPECT_TRUE(m_Forces.empty());
}

TEST_F(ParticleCollisions2D, APushOutIsBoundedByTheMaximumCorrection)
{
    Box("Box", Vector2f(0.0f, 0.0f));
    // Resting at (-0.3, 0), deep inside: no direction, and the correction is the baumgarte share
    // of the separation less the slop (0.2 x (0.31 - 0.005) = 0.061) unless the maximum is smaller.
    const Particle resting = {{-0.3f, 0.0f}, {-0.3f, 0.0f}};
    for (const float maximum : {0.2f, 0.05f})
    {
        Settings().m_MaxLinearCorrection = maximum;
        Settings().PublishTuning();
        Search({resting});
        ASSERT_EQ(1u, m_Collisions.size());
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Collisions[0].direction);
        EXPECT_NEAR(-0.3f - std::min(0.061f, maximum), m_Collisions[0].position.x, 1e-4f) << maximum;
    }
}

TEST_F(ParticleCollisions2D, TheLaterOfEqualTimesWinsAndTheSegmentsEndCounts)
{
    BoxCollider2D& first = Box("First", Vector2f(0.0f, 0.0f));
    BoxCollider2D& second = Box("Second", Vector2f(0.0f, 0.0f));
    // The broad phase's order over the two identical boxes.
    struct Order : kb2::b2QueryProxyCallback
    {
        std::vector<const void*> colliders;
        bool ReportProxy(kb2::b2FixtureProxy* proxy) override
        {
            colliders.push_back(proxy->fixture->GetUserData());
            return true;
        }
    } order;
    b2AABB everywhere;
    everywhere.lowerBound.Set(-10.0f, -10.0f);
    everywhere.upperBound.Set(10.0f, 10.0f);
    DefaultScene().GetWorld()->QueryProxyAABB(&order, everywhere);
    ASSERT_EQ(2u, order.colliders.size());
    const Collider2D* later = static_cast<const Collider2D*>(order.colliders[1]);
    ASSERT_TRUE(later == &first || later == &second);

    // The second particle's segment ends within the sweep's tolerance of where it stops (0.5 + 0.11 - 3 x 0.005 short of the centre), so its time of impact is 1.
    Search({kIntoBox, {{-3.0f, 0.0f}, {-0.596f, 0.0f}}});
    ASSERT_EQ(2u, m_Collisions.size());
    EXPECT_EQ(later->GetInstanceID(), m_Collisions[0].colliderInstanceID);
    EXPECT_EQ(1, m_Collisions[1].particleIndex);
    EXPECT_NEAR(-0.597f, m_Collisions[1].position.x, 0.002f);
}

TEST_F(ParticleCollisions2D, ForcesGoOnlyToDynamicBodiesAndFollowTheMultipliers)
{
    struct Case
    {
        const char* name;
        int32_t bodyType;
        Particle particle;
        float colliderForce;
        bool angle, speed, size;
        float magnitude; // < 0: no force record
    };
    const Particle grazing = {{-0.4f, 0.62f}, {0.4f, 0.58f}};
    const float grazingShare = 0.04f / std::sqrt(0.8f * 0.8f + 0.04f * 0.04f);
    const Case cases[] = {
        {"head-on", Rigidbody2D::kDynamic, kIntoBox, 10.0f, true, false, false, 10.0f},
        {"grazing", Rigidbody2D::kDynamic, grazing, 10.0f, true, false, false, 10.0f * grazingShare},
        {"grazing without the angle", Rigidbody2D::kDynamic, grazing, 10.0f, false, false, false, 10.0f},
        {"size of radius 1", Rigidbody2D::kDynamic, {{-4.0f, 0.0f}, {0.0f, 0.0f}, 1.0f}, 1.0f, false, false, true, 3.1415927f},
        {"speed", Rigidbody2D::kDynamic, kIntoBox, 2.0f, false, true, false, 2.0f * 6.0f}, // 3 units in 0.5 s
        {"no force asked", Rigidbody2D::kDynamic, kIntoBox, 0.0f, true, false, false, -1.0f},
        {"kinematic", Rigidbody2D::kKinematic, kIntoBox, 10.0f, true, false, false, -1.0f},
        {"static", Rigidbody2D::kStatic, kIntoBox, 10.0f, true, false, false, -1.0f},
        {"no rigid body", -1, kIntoBox, 10.0f, true, false, false, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxCollider2D& box = Box("Box", Vector2f(0.0f, 0.0f), c.bodyType);
        ParticleCollisionQueryParams params;
        params.colliderForce = c.colliderForce;
        params.multiplyColliderForceByCollisionAngle = c.angle;
        params.multiplyColliderForceByParticleSpeed = c.speed;
        params.multiplyColliderForceByParticleSize = c.size;
        Search({c.particle}, params);
        ASSERT_EQ(1u, m_Collisions.size());
        if (c.magnitude < 0.0f)
        {
            EXPECT_TRUE(m_Forces.empty());
        }
        else
        {
            ASSERT_EQ(1u, m_Forces.size());
            const ParticleColliderForce& force = m_Forces[0];
            EXPECT_NEAR(c.magnitude, Magnitude(force.force), 1e-3f * c.magnitude);
            EXPECT_EQ(0.0f, force.force.z);
            EXPECT_EQ(box.GetGameObject().QueryComponent<Rigidbody2D>(), force.rigidbody);
            EXPECT_EQ(force.rigidbody->GetInstanceID(), m_Collisions[0].rigidbodyInstanceID);
            // On the particle's rim toward the box, at the uncorrected impact position.
            const Vector3f& n = m_Collisions[0].normal;
            EXPECT_NEAR(c.particle.radius, Magnitude(Vector3f(force.point.x, force.point.y, 0.0f) -
                                                     Vector3f(m_Collisions[0].position.x, m_Collisions[0].position.y, 0.0f)),
                0.01f);
            EXPECT_LT(Dot(force.point, n), Dot(Vector3f(m_Collisions[0].position.x, m_Collisions[0].position.y, 0.0f), n));
        }
        DestroyObjectHighLevel(&box.GetGameObject());
    }
}

TEST_F(ParticleCollisions2D, NoWorldChangeAfterASearchOverManyParticles)
{
    // A row of boxes: static, dynamic asleep and dynamic awake.
    std::vector<Rigidbody2D*> bodies;
    for (int32_t i = 0; i < 12; ++i)
    {
        BoxCollider2D& box = Box("Box", Vector2f(-11.0f + 2.0f * i, 0.0f), i % 3 == 0 ? Rigidbody2D::kStatic : Rigidbody2D::kDynamic);
        bodies.push_back(box.GetGameObject().QueryComponent<Rigidbody2D>());
        bodies.back()->GetBody()->SetAwake(i % 3 != 1);
    }
    kb2::b2World& world = *DefaultScene().GetWorld();
    const int32_t contacts = world.GetContactCount();
    const int32_t proxies = world.GetProxyCount();
    const int32_t treeHeight = world.GetContactManager().GetBroadPhase().GetTreeHeight();
    const size_t moveBuffer = world.GetContactManager().GetBroadPhase().GetMoveBuffer().size();
    std::vector<bool> awake;
    for (Rigidbody2D* body : bodies)
        awake.push_back(body->GetBody()->IsAwake());

    std::vector<Particle> particles;
    for (int32_t i = 0; i < 10000; ++i)
    {
        const float x = -12.0f + 24.0f * (i % 100) / 100.0f;
        const float y = -2.0f + 4.0f * (i / 100) / 100.0f;
        particles.push_back({{x, y}, {x + 0.3f, y - 0.4f}, 0.05f});
    }
    ParticleCollisionQueryParams params;
    params.colliderForce = 1.0f;
    Search(particles, params);
    EXPECT_GT(m_Collisions.size(), 1000u);
    EXPECT_FALSE(m_Forces.empty());

    EXPECT_EQ(contacts, world.GetContactCount());
    EXPECT_EQ(proxies, world.GetProxyCount());
    EXPECT_EQ(treeHeight, world.GetContactManager().GetBroadPhase().GetTreeHeight());
    EXPECT_EQ(moveBuffer, world.GetContactManager().GetBroadPhase().GetMoveBuffer().size());
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(awake[i], bodies[i]->GetBody()->IsAwake()) << i;
}

class IPhysics2D : public ParticleCollisions2D
{
protected:
    static ParticleTriggerQuery Query(const Vector2f& previous, const Vector2f& current)
    {
        ParticleTriggerQuery query = {};
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            query.index[lane] = lane;
            query.previousX[lane] = previous.x;
            query.previousY[lane] = previous.y;
            query.currentX[lane] = current.x;
            query.currentY[lane] = current.y;
        }
        return query;
    }
};

// A world-space particle system with one particle that moves right from (-3, 0) to the origin
// over its 0.5 s step, of the size (radius half the size at radius scale 1).
class ParticleSystems2D : public ParticleCollisions2D
{
protected:
    ParticleSystem& WorldSystem(float size, float speed = 6.0f)
    {
        GameObject& gameObject = MakeObject("Sparks", Vector3f(-5.0f, 0.0f, 0.0f));
        ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(gameObject, TypeOf<ParticleSystem>()));
        system.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.SetParticleCount(1);
        ParticleSystemParticle particle = {};
        particle.position = Vector3f(-3.0f + speed * 0.5f, 0.0f, 0.0f);
        particle.velocity = Vector3f(speed, 0.0f, 0.0f);
        particle.startSize = Vector3f(size, size, size);
        particle.startLifetime = particle.remainingLifetime = 100.0f;
        particle.randomSeed = 1;
        particles.SetParticles(&particle, 1, 0);
        return system;
    }
    // The update's preparation on the main thread (the step values, the trigger colliders).
    static ParticleSystemParticles& Prepared(ParticleSystemUpdateData& data)
    {
        ParticleSystemParticles& particles = data.system->GetParticleStorage();
        data.Prepare();
        return particles;
    }
};

// The world collision of a particle system against the real world: what the settings let stop
// the particle (it moves back left after the step).
TEST_F(ParticleSystems2D, TheWorldStopsAParticleOnlyWhereItsSettingsAllow)
{
    struct Case
    {
        const char* name;
        int32_t bodyType; // -1: the ground body
        bool trigger;
        int32_t quality;
        int32_t maxCollisionShapes;
        float size;
        bool stopped;
    };
    const Case cases[] = {
        {"static box", -1, false, 0, 256, 0.2f, true},
        {"radius at the floor", -1, false, 0, 256, 2e-4f, false},
        {"trigger collider", -1, true, 0, 256, 0.2f, false},
        {"dynamic body at quality 0", Rigidbody2D::kDynamic, false, 0, 256, 0.2f, true},
        {"dynamic body at quality 1", Rigidbody2D::kDynamic, false, 1, 256, 0.2f, false},
        {"dynamic body at quality 2", Rigidbody2D::kDynamic, false, 2, 256, 0.2f, false},
        {"static box at quality 1", -1, false, 1, 256, 0.2f, true},
        {"no collision shapes", -1, false, 0, 0, 0.2f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxCollider2D& box = Box("Box", Vector2f(0.0f, 0.0f), c.bodyType);
        if (c.trigger)
        {
            box.m_IsTrigger = true;
            box.Recreate(nullptr);
        }
        ParticleSystem& system = WorldSystem(c.size);
        CollisionModule& collision = system.GetModules().collision;
        collision.enabled = true;
        collision.type = kCollisionTypeWorld;
        collision.collisionMode = kCollisionMode2D;
        collision.quality = c.quality;
        collision.collidesWithDynamic = true;
        collision.maxCollisionShapes = c.maxCollisionShapes;
        collision.voxelSize = 1.0f; // at quality 1 and 2 the probe reaches 4 ahead of the start
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.5f);
        ParticleSystemParticles& particles = Prepared(data);
        system.GetState().raycastBudget = 1000;
        collision.Update(data, particles, 0, 1, math::Splat(0.5f));
        EXPECT_EQ(c.stopped, particles.velocity[0][0] < 0.0f) << particles.velocity[0][0];
        EXPECT_EQ(c.stopped, particles.position[0][0] < -0.5f) << particles.position[0][0];
        DestroyObjectHighLevel(&system.GetGameObject());
        DestroyObjectHighLevel(&box.GetGameObject());
    }
}

// The trigger module's shapes resolved against the real world: a thin box crossed within one step
// counts as inside, a trigger collider does nothing, a shape whose object is gone is skipped, and
// a game object given twice is in the collider list twice.
TEST_F(ParticleSystems2D, TriggerShapesFindTheirCollidersAndASweptParticleIsInside)
{
    struct Case
    {
        const char* name;
        bool trigger;
        bool twice;
        bool goneFirst;
        bool inside;
    };
    const Case cases[] = {
        {"thin box crossed", false, false, false, true},
        {"trigger collider", true, false, false, false},
        {"given twice", false, true, false, true},
        {"a gone shape first", false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxCollider2D& gate = Box("Gate", Vector2f(-1.0f, 0.0f));
        gate.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(0.05f, 1.0f, 1.0f));
        gate.Recreate(nullptr);
        if (c.trigger)
        {
            gate.m_IsTrigger = true;
            gate.Recreate(nullptr);
        }
        // One step from (-3, 0) to (3, 0): through the gate, ending beyond it.
        ParticleSystem& system = WorldSystem(0.1f, 12.0f);
        TriggerModule& trigger = system.GetModules().trigger;
        trigger.enabled = true;
        trigger.inside = TriggerModule::kActionCallback;
        trigger.outside = TriggerModule::kActionCallback;
        int shape = 0;
        if (c.goneFirst)
        {
            GameObject& gone = MakeObject("Gone", Vector3f(0.0f, 0.0f, 0.0f));
            trigger.collisionShapes[shape++] = gone.QueryTransform();
            DestroyObjectHighLevel(&gone);
        }
        trigger.collisionShapes[shape++] = gate.GetGameObject().QueryTransform();
        if (c.twice)
            trigger.collisionShapes[shape++] = &gate;
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.5f);
        ParticleSystemParticles& particles = Prepared(data);
        EXPECT_EQ(c.twice ? 2 : 1, data.triggerColliderCount);
        trigger.Update(data, particles, 0, 1, math::Splat(0.5f));
        EXPECT_EQ(c.inside ? 1u : 0u, particles.triggerInsideList.size());
        EXPECT_EQ(c.inside ? 0u : 1u, particles.triggerOutsideList.size()) << "outside";
        DestroyObjectHighLevel(&system.GetGameObject());
        DestroyObjectHighLevel(&gate.GetGameObject());
    }
}

TEST_F(IPhysics2D, ParticleSlotsMarkSegmentsAndApplyForces)
{
    BoxCollider2D& solid = Box("Solid", Vector2f(0.0f, 0.0f));
    BoxCollider2D& trigger = Box("Trigger", Vector2f(5.0f, 0.0f));
    trigger.m_IsTrigger = true;
    trigger.Recreate(nullptr);
    struct Case
    {
        Vector2f previous, current;
        int32_t result;
    };
    const Case cases[] = {
        {{0.2f, 0.2f}, {0.2f, 0.2f}, 1},  // starts inside
        {{-2.0f, 0.0f}, {2.0f, 0.0f}, 1}, // crosses
        {{-2.0f, 0.0f}, {-1.0f, 0.0f}, 0},
        {{4.0f, 0.0f}, {6.0f, 0.0f}, 0}, // only through the trigger
        {{5.0f, 0.0f}, {5.0f, 0.0f}, 0},
    };
    Collider2D* colliders[] = {&solid, &trigger, nullptr};
    dynamic_array<ParticleTriggerQuery> queries(MemLabelIdentifier::TempAlloc);
    for (const Case& c : cases)
        queries.push_back(Query(c.previous, c.current));
    GetModuleInterface<::IPhysics2D>()->TestParticleSegments(queries, colliders, 3);
    for (size_t i = 0; i < queries.size(); ++i)
    {
        for (int32_t lane = 0; lane < 4; ++lane)
            EXPECT_EQ(cases[i].result, queries[i].result[lane]) << i;
    }

    // Forces: a sleeping dynamic body wakes and takes force and torque about its centre; the
    // others are left alone.
    Rigidbody2D& dynamicBody = MakeBody("Dynamic", Vector3f(10.0f, 0.0f, 0.0f), Rigidbody2D::kDynamic);
    Rigidbody2D& kinematicBody = MakeBody("Kinematic", Vector3f(12.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
    Rigidbody2D& staticBody = MakeBody("Static", Vector3f(14.0f, 0.0f, 0.0f), Rigidbody2D::kStatic);
    dynamicBody.GetBody()->SetAwake(false);
    dynamic_array<ParticleColliderForce> forces(MemLabelIdentifier::TempAlloc);
    for (Rigidbody2D* body : {&dynamicBody, &kinematicBody, &staticBody})
        forces.push_back(ParticleColliderForce{Vector3f(0.0f, 2.0f, 0.0f), body->GetGameObject().QueryTransform()->GetPosition() + Vector3f(0.5f, 0.0f, 0.0f), body, body->GetInstanceID()});
    // A record whose ID no longer names its body (the body was destroyed meanwhile) is skipped.
    forces.push_back(ParticleColliderForce{Vector3f(0.0f, 5.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f), &dynamicBody, 0});
    GetModuleInterface<::IPhysics2D>()->ApplyParticleForces(forces);
    EXPECT_TRUE(dynamicBody.GetBody()->IsAwake());
    EXPECT_EQ(b2Vec2(0.0f, 2.0f), dynamicBody.GetBody()->m_force);
    EXPECT_FLOAT_EQ(1.0f, dynamicBody.GetBody()->m_torque);
    for (Rigidbody2D* body : {&kinematicBody, &staticBody})
    {
        EXPECT_EQ(b2Vec2(0.0f, 0.0f), body->GetBody()->m_force);
        EXPECT_EQ(0.0f, body->GetBody()->m_torque);
    }
}
} // namespace particlecollisions2dtest
