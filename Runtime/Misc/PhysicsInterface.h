// The 3D physics module's interfaces (GetPhysicsModuleInterface, GetPhysicsQueryInterface). The
// player has no 3D physics module: both getters answer null for the whole run and every 3D path
// is skipped (a camera's 3D ray cast finds nothing).
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/ModuleInterface.h"

class GameObject;
class Ray;

class IPhysics
{
public:
    virtual Vector3f GetGravity() = 0;

protected:
    ~IPhysics() = default;
};

class IPhysicsQuery
{
public:
    // The game object of the nearest collider the ray (unit direction) hits within the distance
    // on the layers of the mask, or null.
    virtual GameObject* RaycastClosestGameObject(const Ray& ray, float distance, int32_t layerMask) = 0;

protected:
    ~IPhysicsQuery() = default;
};

inline IPhysics* GetPhysicsModuleInterface()
{
    return GetModuleInterface<IPhysics>();
}

inline IPhysicsQuery* GetPhysicsQueryInterface()
{
    return GetModuleInterface<IPhysicsQuery>();
}
