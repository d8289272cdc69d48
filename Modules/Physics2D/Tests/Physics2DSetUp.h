// What the 2D physics tests and benchmarks set up alike: the module as at start-up (its manager,
// its systems and its default scene, the rigid body's message handlers), a time manager on a
// scripted clock, and game objects with rigid bodies. Shapes are added straight to the kb2
// bodies: the colliders come with their own issue.
#pragma once
#include <string>
#include <vector>
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3.h"

class Transform;

namespace physics2dtest
{
// Records the 2D collision and trigger messages its GameObject receives:
// "<receiver> <message> <argument>", the argument being the other collider's GameObject name
// (for a collision, the side the copy names as not receiving). The last collision copy seen is
// kept for the geometry checks; onMessage runs after recording.
class ContactJournal2D : public Kestu::Component
{
    REGISTER_CLASS(ContactJournal2D, Kestu::Component);

public:
    ContactJournal2D(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}

    static std::vector<std::string>& Entries();
    static void (*onMessage)(ContactJournal2D& receiver, const char* message);
};

// The receiving journal on the game object.
ContactJournal2D& AddContactJournal(GameObject& gameObject);

// The modules, the managers and the systems, once per process.
void SetUpPhysics2DModule();
// The scripted clock of the time manager: seconds since the clocks were reset.
void SetClock(double seconds);
// An active game object with a Transform at the world position (under the parent, when given).
GameObject& NewObject(const char* name, const Vector3f& position, Transform* parent = nullptr);
// Adds a rigid body of the type; its kb2 body is made when the game object is active.
Rigidbody2D& AddRigidbody(GameObject& gameObject, int32_t type);
// A box fixture of this half size and density on the body, standing in for a collider.
kb2::b2Fixture* AddBox(Rigidbody2D& body, float halfWidth, float halfHeight, float density = 1.0f);
} // namespace physics2dtest
