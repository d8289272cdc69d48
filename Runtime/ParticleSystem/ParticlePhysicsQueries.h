// The records the particle system exchanges with a physics module when its particles collide
// with the world: the swept particles it hands over four at a time, the query settings taken from
// its collision module, and the collisions and collider forces that come back. The physics side
// appends to the output arrays and never keeps them.
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3.h"

class Rigidbody2D;

// Four particles in structure-of-arrays form, lane i of every row belonging to particle i. A
// particle's segment for the step runs from its previous to its new position. Lanes whose index
// is at or above the call's end index are fillers.
struct alignas(16) ParticleCollisionBatch4
{
    int32_t index[4];
    float previousX[4];
    float previousY[4];
    float previousZ[4];
    float newX[4];
    float newY[4];
    float newZ[4];
    float radius[4];
};

struct ParticleCollisionQueryParams
{
    // Layer mask of the colliders the particles collide with.
    int32_t collidesWith = -1;
    // Most candidate colliders gathered per call; below 1 nothing collides.
    int32_t maxCollisionShapes = 256;
    // Force applied to dynamic rigid bodies on impact (0 = none).
    float colliderForce = 0.0f;
    bool collidesWithDynamic = true;
    bool multiplyColliderForceByParticleSize = false;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByCollisionAngle = true;
};

// One particle's hit: the normal points from the collider toward the particle, the position is
// where the particle rests after being pushed out. z components are 0 but for the positions,
// which keep the previous z.
struct ParticleWorldCollision
{
    int32_t particleIndex;
    Vector3f previousPosition;
    Vector3f direction;
    Vector3f normal;
    Vector3f position;
    int32_t colliderInstanceID;
    // The attached rigid body's, else the collider's own.
    int32_t rigidbodyInstanceID;
};

// A force a particle applies to a dynamic rigid body at a point; handed back to the physics side
// to apply. The forces wait a frame before they are applied, so the body is found again by its
// instance ID then: a body destroyed in between is skipped, never dereferenced.
struct ParticleColliderForce
{
    Vector3f force;
    Vector3f point;
    Rigidbody2D* rigidbody;
    int32_t rigidbodyInstanceID = 0;
};

// The trigger module's query: like a collision batch, with a result row that the physics side
// sets to 1 for each lane whose particle touches a listed collider (0 before the query).
struct alignas(16) ParticleTriggerQuery
{
    int32_t index[4];
    float previousX[4];
    float previousY[4];
    float previousZ[4];
    float currentX[4];
    float currentY[4];
    float currentZ[4];
    float radius[4];
    int32_t result[4];
};
