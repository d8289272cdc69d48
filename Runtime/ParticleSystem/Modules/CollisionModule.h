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
#include "Runtime/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/Utilities/BitField.h"

class IPhysics2D;
class ParticleCollisionCache;
class ParticleSystem;
class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
class Transform;
struct ParticleSystemState;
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

// The values of one world-collision step, gathered by the update.
struct CollisionWorldStep
{
    ParticleCollisionCache* cache; // quality above 0 only
    IPhysics2D* physics2D;         // 2D mode only
    int32_t worldHandle;
    float radiusFactor;            // radiusScale / 2
    float probeLength;             // 4 x voxelSize
    ParticleCollisionQueryParams params;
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

    // The voxel cache is kept at most this large; beyond it new planes are not remembered and
    // their particles simply query again.
    static constexpr size_t kMaxCachedPlanes = 65536;

    explicit CollisionModule(MemLabelId label);
    ~CollisionModule() override;
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;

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
    // With world collision it creates the voxel cache (quality above 0) and finds the 2D world.
    void PreparePlanes(ParticleSystemUpdateData& data);
    void PlanesToSimulationSpace(ParticleSystemUpdateData& data) const;
    // The update job, after the particles of [first, end) moved: detects their hits, answers
    // them (bounce, dampen, lifetime loss, kill speeds), fires collision sub-emitters and, with
    // collisionMessages, records the events.
    void Update(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt);
    // The first plane in record order each particle of [first, end) touches.
    static void CollidePlanes(const ParticleCollisionPlane* planes, size_t planeCount, const ParticleSystemParticles& particles, size_t first, size_t end, float radiusFactor,
        dynamic_array<ParticleCollisionRecord>& records);
    // With retest (records of a voxel-cache step) each plane is first tested again against the
    // particle's motion over deltaTime, and records it does not cross are skipped.
    void RespondToCollisions(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, const ParticleCollisionRecord* records, size_t count,
        bool retest = false, float deltaTime = 0.0f);
    // The world path for [from, to): the query window of the frame's budget through the physics
    // query (records cached), the particles outside it against the voxel cache alone.
    static void CollideWorld(dynamic_array<ParticleCollisionRecord>& records, ParticleSystemUpdateData& data, const ParticleSystemParticles& particles,
        const CollisionWorldStep& step, size_t from, size_t to, math::float4 dt);
    static void CollideVoxelCache(dynamic_array<ParticleCollisionRecord>& records, const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        const ParticleSystemParticles& particles, const CollisionWorldStep& step, size_t first, size_t bound, math::float4 dt);
    // Main thread, at the start of an update: the forces the last update found pushed into the
    // 2D bodies, then forgotten.
    static void ApplyColliderForces(ParticleSystemState& state);
    const ParticleCollisionCache* GetVoxelCache() const { return m_VoxelCache; }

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

private:
    void UpdateWorld(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt);

    MemLabelId m_Label;
    ParticleCollisionCache* m_VoxelCache = nullptr;
};

class CollisionModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
