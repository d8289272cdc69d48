// The 2D physics module's interface as the rest of the engine sees it
// (GetModuleInterface<IPhysics2D>(), Runtime/Utilities/ModuleInterface.h): the module's manager
// implements it and publishes itself while the module is loaded. Declared here, below the
// modules, at the scene manager, which makes and removes the local physics scenes. Operations
// in their fixed slot order.
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;
class Rigidbody2D;

// A physics scene: handles count up from 0 and are never reused; the default scene has the first.
typedef int32_t PhysicsSceneHandle2D;
constexpr PhysicsSceneHandle2D kInvalidPhysicsSceneHandle2D = -1;

class IPhysics2D
{
public:
    // The automatic step of the default scene, when the settings ask for it.
    virtual void FixedUpdate() = 0;
    // Pose interpolation and extrapolation of the default scene's bodies.
    virtual void DynamicUpdate() = 0;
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
    // The script's Collision2D for a collision message's argument (the module's pair copy), as
    // its receiving side sees it; null without the scripting classes.
    virtual ScriptingObjectPtr CreateCollision2D(const void* pairCopy) = 0;

protected:
    ~IPhysics2D() = default;
};
