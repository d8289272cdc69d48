// The 2D physics module's interface as the rest of the engine sees it
// (GetModuleInterface<IPhysics2D>(), Runtime/Utilities/ModuleInterface.h): the module's manager
// implements it and publishes itself while the module is loaded. Declared here, below the
// modules, at the scene manager, which makes and removes the local physics scenes. Operations
// in their fixed slot order (0 and 1 the destructors): callers built against another order would
// call the wrong operation.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Collider2D;
class GameObject;
class PhysicsManager2D;
class Rigidbody2D;
struct ParticleCollisionBatch4;
struct ParticleCollisionQueryParams;
struct ParticleColliderForce;
struct ParticleTriggerQuery;
struct ParticleWorldCollision;

// A physics scene: handles count up from 0 and are never reused; the default scene has the first.
typedef int32_t PhysicsSceneHandle2D;
constexpr PhysicsSceneHandle2D kInvalidPhysicsSceneHandle2D = -1;

// One ray hit as the 2D queries report it and scripts receive it, copied field for field into
// the script's RaycastHit2D. All zero: nothing was hit.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    int32_t collider; // the Collider2D's instance ID
};
static_assert(offsetof(RaycastHit2D, collider) == 32 && sizeof(RaycastHit2D) == 36, "RaycastHit2D must match the script's value");

class IPhysics2D
{
public:
    // Slots 0 and 1.
    virtual ~IPhysics2D() = default;
    // The automatic step of the default scene, when the settings ask for it.
    virtual void FixedUpdate() = 0;
    // Pose interpolation and extrapolation of the default scene's bodies.
    virtual void DynamicUpdate() = 0;
    // The script's Collision2D for a collision message's argument (the module's pair copy), as
    // its receiving side sees it; null without the scripting classes.
    virtual ScriptingObjectPtr CreateCollision2D(const void* pairCopy) = 0;
    // The first collider a 3D ray (unit direction) meets within the distance, where it crosses
    // the collider's depth plane, on the layers of the mask; false for none, an unknown scene or
    // an empty world.
    virtual bool GetRayIntersection(PhysicsSceneHandle2D handle, const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
        RaycastHit2D& hit, float distance) = 0;
    // The particle collision search: for each particle of the batches (index below endIndex)
    // whose segment meets a collider of the scene, one collision record, and with a collider
    // force one force record for a dynamic body. Of the step times only the first, the particle
    // step's delta time, is read. Reads the world and changes nothing in it.
    virtual void FindParticleCollisions(PhysicsSceneHandle2D handle, const float stepTimes[4],
        const dynamic_array<ParticleCollisionBatch4>& batches, int32_t endIndex, const ParticleCollisionQueryParams& params,
        dynamic_array<ParticleWorldCollision>& collisions, dynamic_array<ParticleColliderForce>& forces) = 0;
    // Sets a lane's result to 1 when the particle's previous position lies inside, or its
    // segment crosses, a shape of one of the colliders that is not a trigger.
    virtual void TestParticleSegments(dynamic_array<ParticleTriggerQuery>& queries, Collider2D* const* colliders, int32_t colliderCount) = 0;
    // The game object a hit stands for: its collider's attached rigid body's, else the
    // collider's own; null when the hit names no collider.
    virtual GameObject* GetCollisionGameObject(const RaycastHit2D& hit) = 0;
    // Wakes each dynamic body and adds the force at its point (force and torque).
    virtual void ApplyParticleForces(const dynamic_array<ParticleColliderForce>& forces) = 0;
    // The body's linear velocity (the saved one while a position move is pending).
    virtual Vector2f GetRigidbodyVelocity(Rigidbody2D& body) = 0;
    virtual bool IsRigidbodyKinematic(Rigidbody2D& body) = 0;
    // Pending Transform changes into the bodies, when the settings ask for it.
    virtual void AutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool on) = 0;
    virtual bool GetAutoSyncTransforms() = 0;
    virtual PhysicsSceneHandle2D CreatePhysicsScene() = 0;
    virtual void DestroyPhysicsScene(PhysicsSceneHandle2D handle) = 0;
    virtual bool IsDefaultPhysicsScene(PhysicsSceneHandle2D handle) = 0;
    virtual PhysicsSceneHandle2D DefaultPhysicsSceneHandle() = 0;
    // The handle recorded in the scene that owns the game object's root; 0 without one.
    virtual PhysicsSceneHandle2D GetPhysicsSceneHandle(const GameObject& gameObject) = 0;
    // The manager behind the interface.
    virtual PhysicsManager2D* GetPhysicsManager2D() = 0;
};
