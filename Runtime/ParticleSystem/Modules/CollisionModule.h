// The collision module's settings: particles collide with up to six planes given by transforms
// (type 0) or with the colliders of the physics world (type 1, 3D or 2D), losing speed (dampen),
// bouncing (bounce) and losing lifetime (energy loss) at each hit, and dying outside the kill
// speeds. The collision step itself belongs to the module kernels; the random lanes are the
// step's generator.
//
// Stored as "CollisionModule" version 3: the base part, "type" and "collisionMode" ([0, 1]),
// "colliderForce" (>= 0), the three collider-force multipliers, align, "plane0".."plane5",
// "m_Dampen" ([0, 1]), "m_Bounce" ([0, 2]), "m_EnergyLossOnCollision" ([0, 1]), "minKillSpeed"
// and "maxKillSpeed" (>= 0), "radiusScale" (>= 0.0001), "collidesWith", "maxCollisionShapes"
// (>= 0), "quality" ([0, 2]), "voxelSize" (>= 0.0001), "collisionMessages",
// "collidesWithDynamic", "interiorCollisions", align. Version 1 kept dampen, bounce and energy
// loss as plain floats; up to version 2 world collisions in 3D used a radius scale of 0.01.
//
// Main thread; the update job reads.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/Utilities/BitField.h"

class ParticleSystem;
class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
class Transform;
struct ParticleSystemUpdateData;

// A collision plane of one step: unit normal, distance (normal . p + distance = 0 on the plane)
// and the instance ID of the transform that gives it.
struct ParticleCollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t transformID;
};

// One detected collision of a step.
struct ParticleCollisionRecord
{
    uint32_t index;
    Vector3f position;
    Vector3f velocity;
    Vector3f normal;
    Vector3f contact;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID; // the collider's rigid body, else the collider; a plane's transform
};

enum ParticleSystemCollisionType : int32_t
{
    kCollisionTypePlanes = 0,
    kCollisionTypeWorld = 1,
};

enum ParticleSystemCollisionMode : int32_t
{
    kCollisionMode3D = 0,
    kCollisionMode2D = 1,
};

class CollisionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxPlanes = 6;

    explicit CollisionModule(MemLabelId label);

    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;

    // Every lane seeded from the system's random seed (RandomSeedLanes).
    void ReseedRandom(const ParticleSystemReadOnlyState& settings);
    void ReseedRandom(const ParticleSystem& system);
    // Main thread, before the update: the step's plane records from the live plane transforms
    // (world space), then moved into simulation space for a system that does not simulate in
    // world space.
    void PreparePlanes(ParticleSystemUpdateData& data) const;
    void PlanesToSimulationSpace(ParticleSystemUpdateData& data) const;
    // The update job, after the particles of [first, end) moved: detects their hits, answers
    // them (bounce, dampen, lifetime loss, kill speeds), fires collision sub-emitters and, with
    // collisionMessages, records the events.
    void Update(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt);
    // The first plane in record order each particle of [first, end) touches.
    static void CollidePlanes(const ParticleCollisionPlane* planes, size_t planeCount, const ParticleSystemParticles& particles, size_t first, size_t end, float radiusFactor,
        dynamic_array<ParticleCollisionRecord>& records);
    void RespondToCollisions(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, const ParticleCollisionRecord* records, size_t count);

    int32_t type;
    int32_t collisionMode;
    float colliderForce;
    bool multiplyColliderForceByCollisionAngle;
    bool multiplyColliderForceByParticleSpeed;
    bool multiplyColliderForceByParticleSize;
    MinMaxCurve dampen;            // "m_Dampen": fraction of speed lost
    MinMaxCurve bounce;            // "m_Bounce": fraction of speed kept along the normal
    MinMaxCurve energyLossOnCollision; // "m_EnergyLossOnCollision": fraction of lifetime lost
    float minKillSpeed;
    float maxKillSpeed;
    float radiusScale;
    bool collidesWithDynamic;
    int32_t maxCollisionShapes;
    bool interiorCollisions;
    BitField collidesWith;
    int32_t quality;
    float voxelSize;
    bool collisionMessages;
    PPtr<Transform> planes[kMaxPlanes];
    RandomLanes random;
};

class CollisionModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
