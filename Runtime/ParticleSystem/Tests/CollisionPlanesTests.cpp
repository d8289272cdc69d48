#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Transform/Transform.h"

namespace particletest
{
namespace
{
class CollisionPlanes : public ParticleUpdateTest
{
protected:
    // One particle of size 0.2 at position, moving with velocity, at age percent age.
    static void Place(ParticleSystem& system, const Vector3f& position, const Vector3f& velocity, float age = 0.0f)
    {
        GiveParticles(system, 1, velocity, 1.0f);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        for (int axis = 0; axis < 3; ++axis)
            particles.position[axis][0] = position[axis];
        particles.size[0][0] = 0.2f;
        particles.agePercent[0] = age;
    }
    static Vector3f PositionOf(const ParticleSystemParticles& particles, size_t i)
    {
        return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
    }
    static Vector3f VelocityOf(const ParticleSystemParticles& particles, size_t i)
    {
        return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]);
    }
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(expected[axis], actual[axis], 1e-5f) << what << " axis " << axis;
}

TEST_F(CollisionPlanes, NormalizingScalesByLengthAndMendsAZeroNormal)
{
    struct Case
    {
        Plane in;
        Plane out;
    };
    const Case cases[] = {
        {Plane(Vector3f(0.0f, 2.0f, 0.0f), 4.0f), Plane(Vector3f(0.0f, 1.0f, 0.0f), 2.0f)},
        {Plane(Vector3f(3.0f, 0.0f, 4.0f), 10.0f), Plane(Vector3f(0.6f, 0.0f, 0.8f), 2.0f)},
        {Plane(Vector3f(0.000001f, 0.0f, -0.000001f), 5.0f), Plane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f)},  // below the threshold: zero
        {Plane(Vector3f(0.000001f, 1.0f, 0.0f), 1.0f), Plane(Vector3f(0.0f, 1.0f, 0.0f), 1.0f)},        // a tiny component counts as 0
        {Plane(Vector3f(1e30f, 1e30f, 0.0f), 1e30f), Plane(Vector3f(0.70710678f, 0.70710678f, 0.0f), 0.70710678f)}, // no overflow
    };
    for (const Case& c : cases)
    {
        Plane plane = c.in;
        plane.Normalize();
        ExpectNear(c.out.normal, plane.normal, "normal");
        EXPECT_NEAR(c.out.distance, plane.distance, 1e-5f);
    }
}

TEST_F(CollisionPlanes, PreparingTakesTheLivePlanesInSlotOrder)
{
    ParticleSystem& system = MakeSystem();
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    Transform& turned = MakeEmpty("Turned");
    turned.SetPosition(Vector3f(0.0f, 2.0f, 0.0f));
    turned.SetRotation(Quaternionf(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f))); // 90 degrees about x
    Transform& raised = MakeEmpty("Raised");
    raised.SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    Transform& gone = MakeEmpty("Gone");
    collision.planes[0] = &gone;
    collision.planes[2] = &turned;
    collision.planes[4] = &raised;
    DestroyObjectHighLevel(&gone.GetGameObject());

    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
    data.Prepare();
    ASSERT_EQ(2u, data.collisionPlaneCount);
    const ParticleCollisionPlane* planes = static_cast<const ParticleCollisionPlane*>(data.collisionPlanes);
    ExpectNear(Vector3f(0.0f, 0.0f, 1.0f), planes[0].normal, "turned");
    EXPECT_NEAR(0.0f, planes[0].distance, 1e-6f);
    EXPECT_EQ(turned.GetInstanceID(), planes[0].transformID);
    ExpectNear(Vector3f(0.0f, 1.0f, 0.0f), planes[1].normal, "raised");
    EXPECT_FLOAT_EQ(-3.0f, planes[1].distance);
}

TEST_F(CollisionPlanes, LocalSimulationsSeeThePlanesInTheirOwnSpace)
{
    Transform& carrier = MakeEmpty("Carrier");
    carrier.SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    ParticleSystem& system = MakeSystem("Sparks", &carrier);
    system.GetReadOnlyState().moveWithTransform = kSimulationSpaceLocal;
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    Transform& floor = MakeEmpty("Floor");
    collision.planes[0] = &floor;
    ParticleSystemState& state = system.GetState();
    state.localToWorld.SetTranslate(Vector3f(0.0f, 1.0f, 0.0f));
    state.worldToLocal.SetTranslate(Vector3f(0.0f, -1.0f, 0.0f));
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), state, 0.02f);
    collision.PreparePlanes(data);
    collision.PlanesToSimulationSpace(data);
    ASSERT_EQ(1u, data.collisionPlaneCount);
    const ParticleCollisionPlane& plane = *static_cast<const ParticleCollisionPlane*>(data.collisionPlanes);
    // The world floor y = 0 lies at y = -1 of the system: n . p + 1 = 0.
    ExpectNear(Vector3f(0.0f, 1.0f, 0.0f), plane.normal, "normal");
    EXPECT_FLOAT_EQ(1.0f, plane.distance);
}

TEST_F(CollisionPlanes, DetectionTakesTheFirstTouchedPlaneWhicheverWayTheParticleMoves)
{
    const ParticleCollisionPlane planes[] = {
        {Vector3f(1.0f, 0.0f, 0.0f), 10.0f, 11}, // x = -10, far away
        {Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 12},  // y = 0
        {Vector3f(0.0f, 1.0f, 0.0f), -0.02f, 13}, // y = 0.02: touched too, but later in order
    };
    struct Case
    {
        const char* what;
        Vector3f velocity;
        size_t planeCount;
        int32_t hit; // 0: none
    };
    const Case cases[] = {
        {"moving towards the plane", Vector3f(0.0f, -6.0f, 0.0f), 3, 12},
        {"moving away, still within its radius", Vector3f(0.0f, 6.0f, 0.0f), 3, 12},
        {"sliding along it", Vector3f(3.0f, 0.0f, 0.0f), 3, 0},
        {"no plane", Vector3f(0.0f, -6.0f, 0.0f), 0, 0},
    };
    ParticleSystem& system = MakeSystem();
    for (const Case& c : cases)
    {
        Place(system, Vector3f(0.0f, 0.05f, 0.0f), c.velocity);
        dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
        CollisionModule::CollidePlanes(planes, c.planeCount, system.GetParticleStorage(), 0, 1, 0.5f, records);
        if (c.hit == 0)
        {
            EXPECT_TRUE(records.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(1u, records.size()) << c.what;
        EXPECT_EQ(c.hit, records[0].colliderInstanceID) << c.what;
        EXPECT_EQ(c.hit, records[0].bodyInstanceID) << c.what;
        // Where the particle's radius meets the plane along its motion.
        EXPECT_NEAR(0.1f, records[0].contact.y, 1e-6f) << c.what;
    }
}

TEST_F(CollisionPlanes, TheResponseReflectsDampensAndTakesLifetime)
{
    struct Case
    {
        const char* what;
        float bounce, dampen, energyLoss, minKillSpeed;
        Vector3f velocity;
        float age;
        Vector3f position;    // after
        Vector3f newVelocity; // after
        float newAge;
        size_t events;
    };
    const float dead = kParticleAgePercentDead;
    const Case cases[] = {
        {"a full bounce reverses the normal speed", 1, 0, 0, 0, Vector3f(0, -6, 0), 10, Vector3f(0, 0.15f, 0), Vector3f(0, 6, 0), 10, 1},
        {"no bounce keeps the tangential motion", 0, 0, 0, 0, Vector3f(3, -6, 0), 10, Vector3f(0, 0.1f, 0), Vector3f(3, 0, 0), 10, 1},
        {"full dampening stops at the contact", 1, 1, 0, 0, Vector3f(0, -6, 0), 10, Vector3f(0, 0.1f, 0), Vector3f(0, 0, 0), 10, 1},
        {"losing half the lifetime at 60 dies", 1, 0, 0.5f, 0, Vector3f(0, -6, 0), 60, Vector3f(0, 0.15f, 0), Vector3f(0, 6, 0), dead, 1},
        {"losing half the lifetime at 40 lives", 1, 0, 0.5f, 0, Vector3f(0, -6, 0), 40, Vector3f(0, 0.15f, 0), Vector3f(0, 6, 0), 90, 1},
        {"slower than the kill speed before the bounce", 1, 0, 0, 7, Vector3f(0, -6, 0), 10, Vector3f(0, 0.15f, 0), Vector3f(0, 6, 0), dead, 1},
        {"already dead: moves, but no event", 1, 0, 0, 0, Vector3f(0, -6, 0), 101, Vector3f(0, 0.15f, 0), Vector3f(0, 6, 0), dead, 0},
    };
    const ParticleCollisionPlane floor = {Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 12};
    ParticleSystem& system = MakeSystem();
    system.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
    CollisionModule& collision = system.GetModules().collision;
    for (const Case& c : cases)
    {
        collision.bounce.Initialize(kMinMaxCurveScalar, c.bounce);
        collision.dampen.Initialize(kMinMaxCurveScalar, c.dampen);
        collision.energyLossOnCollision.Initialize(kMinMaxCurveScalar, c.energyLoss);
        collision.minKillSpeed = c.minKillSpeed;
        Place(system, Vector3f(0.0f, 0.05f, 0.0f), c.velocity, c.age);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.SetCollisionEventsEnabled(true);
        particles.collisionEvents.clear();
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
        dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
        CollisionModule::CollidePlanes(&floor, 1, particles, 0, 1, 0.5f, records);
        ASSERT_EQ(1u, records.size()) << c.what;
        collision.RespondToCollisions(data, particles, records.data(), records.size());
        ExpectNear(c.position, PositionOf(particles, 0), c.what);
        ExpectNear(c.newVelocity, VelocityOf(particles, 0), c.what);
        EXPECT_FLOAT_EQ(c.newAge, particles.agePercent[0]) << c.what;
        ASSERT_EQ(c.events, particles.collisionEvents.size()) << c.what;
        if (c.events != 0)
        {
            ExpectNear(records[0].contact, particles.collisionEvents[0].intersection, c.what);
            ExpectNear(c.velocity, particles.collisionEvents[0].velocity, c.what);
            EXPECT_EQ(12, particles.collisionEvents[0].colliderInstanceID) << c.what;
        }
    }
}

TEST_F(CollisionPlanes, EventsOfALocalSimulationAreReportedInTheWorld)
{
    // Moved to (1, 2, 3), turned 90 degrees about z and scaled by 2: x goes to 2y, y to -2x.
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    localToWorld.Get(0, 0) = 0.0f;
    localToWorld.Get(1, 0) = 2.0f;
    localToWorld.Get(0, 1) = -2.0f;
    localToWorld.Get(1, 1) = 0.0f;
    localToWorld.Get(2, 2) = 2.0f;
    localToWorld.Get(0, 3) = 1.0f;
    localToWorld.Get(1, 3) = 2.0f;
    localToWorld.Get(2, 3) = 3.0f;
    for (const bool local : {true, false})
    {
        ParticleSystem& system = MakeSystem();
        system.GetReadOnlyState().moveWithTransform = local ? kSimulationSpaceLocal : kSimulationSpaceWorld;
        system.GetState().localToWorld = localToWorld;
        system.GetModules().collision.bounce.Initialize(kMinMaxCurveScalar, 1.0f);
        Place(system, Vector3f(0.0f, 0.05f, 0.0f), Vector3f(1.0f, -6.0f, 0.0f), 10.0f);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.SetCollisionEventsEnabled(true);
        const ParticleCollisionPlane floor = {Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 12};
        dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
        CollisionModule::CollidePlanes(&floor, 1, particles, 0, 1, 0.5f, records);
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
        system.GetModules().collision.RespondToCollisions(data, particles, records.data(), records.size());
        ASSERT_EQ(1u, particles.collisionEvents.size()) << local;
        const ParticleCollisionEventRecord& event = particles.collisionEvents[0];
        // The contact (-1/120, 0.1, 0) in the system's space; the normal not renormalised.
        const float cx = -0.05f / 6.0f;
        const char* what = local ? "local" : "world";
        ExpectNear(local ? Vector3f(1.0f - 0.2f, 2.0f + 2.0f * cx, 3.0f) : Vector3f(cx, 0.1f, 0.0f), event.intersection, what);
        ExpectNear(local ? Vector3f(-2.0f, 0.0f, 0.0f) : Vector3f(0.0f, 1.0f, 0.0f), event.normal, what);
        ExpectNear(local ? Vector3f(12.0f, 2.0f, 0.0f) : Vector3f(1.0f, -6.0f, 0.0f), event.velocity, what);
        // A plane is its own body.
        EXPECT_EQ(12, event.colliderInstanceID) << what;
        EXPECT_EQ(12, event.queryInstanceID) << what;
    }
}

namespace
{
// The four particles given, just above the floor at y = 0 and falling, collided with it and
// answered by the module.
void BounceFourOffTheFloor(ParticleSystem& system, CollisionModule& module)
{
    const ParticleCollisionPlane floor = {Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 12};
    ParticleSystemParticles& particles = system.GetParticleStorage();
    for (size_t i = 0; i < 4; ++i)
    {
        particles.position[1][i] = 0.05f;
        particles.size[0][i] = 0.2f;
    }
    dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
    CollisionModule::CollidePlanes(&floor, 1, particles, 0, 4, 0.5f, records);
    ASSERT_EQ(4u, records.size());
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.02f);
    module.RespondToCollisions(data, particles, records.data(), records.size());
}
} // namespace

TEST_F(CollisionPlanes, TheResponseDrawsBounceFirstAndEvaluatesCurvesAtTheirStart)
{
    ParticleSystem& system = MakeSystem();
    CollisionModule& collision = system.GetModules().collision;
    system.GetReadOnlyState().randomSeed = 0;
    collision.ReseedRandom(system.GetReadOnlyState());
    collision.bounce.Initialize(kMinMaxCurveTwoScalars, 1.0f);
    collision.bounce.minScalar = 0.0f;
    // Rising from 0 to 1 over the curve: 0 at its start.
    collision.dampen.Initialize(kMinMaxCurveCurve, 1.0f);
    GiveParticles(system, 4, Vector3f(0.0f, -6.0f, 0.0f), 1.0f);
    ASSERT_NO_FATAL_FAILURE(BounceFourOffTheFloor(system, collision));
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    // The bounce keeps its share of the normal speed: lane k's first draw of seeds 0 + 367 k.
    const float firstDraws[] = {0.5841396f, 0.7977936f, 0.1962843f, 0.1311225f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(6.0f * firstDraws[i], particles.velocity[1][i], 1e-5f) << i;
}

TEST_F(CollisionPlanes, AModuleNotYetReseededDrawsTheSameInEveryLane)
{
    ParticleSystem& system = MakeSystem();
    CollisionModule fresh(MemLabelIdentifier::Particles);
    fresh.bounce.Initialize(kMinMaxCurveTwoScalars, 1.0f);
    fresh.bounce.minScalar = 0.0f;
    fresh.dampen.Initialize(kMinMaxCurveScalar, 0.0f);
    GiveParticles(system, 4, Vector3f(0.0f, -6.0f, 0.0f), 1.0f);
    ASSERT_NO_FATAL_FAILURE(BounceFourOffTheFloor(system, fresh));
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    // Every lane a generator seeded with 0: its first draw.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(6.0f * 0.5841396f, particles.velocity[1][i], 1e-5f) << i;
}

TEST_F(CollisionPlanes, ACollisionSubEmitterBurstsWhereTheParticleBouncedTo)
{
    ParticleSystem& parent = MakeSystem("Parent");
    ParticleSystem& child = AddBurstSubEmitter(parent, kSubEmitterCollision, 5.0f);
    Place(parent, Vector3f(0.0f, 0.05f, 0.0f), Vector3f(0.0f, -6.0f, 0.0f), 10.0f);
    ParticleSystemUpdateData data(parent, parent.GetReadOnlyState(), parent.GetState(), 0.02f);
    data.GatherSubEmitters();
    const ParticleCollisionPlane floor = {Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 12};
    dynamic_array<ParticleCollisionRecord> records(MemLabelIdentifier::TempAlloc);
    CollisionModule::CollidePlanes(&floor, 1, parent.GetParticleStorage(), 0, 1, 0.5f, records);
    parent.GetModules().collision.RespondToCollisions(data, parent.GetParticleStorage(), records.data(), records.size());
    const ParticleSystemParticles& children = child.GetParticleStorage();
    ASSERT_EQ(5u, children.GetParticleCount());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(0.15f, children.position[1][i], 1e-5f) << i;
    EXPECT_EQ(1u, parent.GetParticleCount());
}
} // namespace
} // namespace particletest
