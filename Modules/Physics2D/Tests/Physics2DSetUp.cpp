#include "Modules/Physics2D/Tests/Physics2DSetUp.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace physics2dtest
{
namespace
{
double s_Now = 0.0;

double ScriptedNow()
{
    return s_Now;
}

void RegisterPhysics2DHandlers(MessageHandler&)
{
    Rigidbody2D::InitializeClass();
    Collider2D::InitializeClass();
    BoxCollider2D::InitializeClass();
    PolygonCollider2D::InitializeClass();
}

// The engine's initialisation made the manager; the module's load fills its player-loop
// systems, the settings' class initialisation registers its systems and its default scene.
const TestModules kPhysics2DTestModules = {
    .modules = {"Physics2D", "Input", "Transform"},
    .gameObjects = true,
    .messageHandlers = &RegisterPhysics2DHandlers,
    .activeScene = true,
    .loadModules = true,
};
} // namespace

void SetUpPhysics2DModule()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SetUpTestModules(kPhysics2DTestModules);
    ManagerTable::InitializeClasses();
    SetStartupClock(&ScriptedNow);
    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    SetManagerPtrInContext(kTimeManager, time);
    Physics2DSettings::InitializeClass();
}

void SetClock(double seconds)
{
    s_Now = seconds;
}

GameObject& NewObject(const char* name, const Vector3f& position, Transform* parent)
{
    static const char* const kTransformOnly[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents(name, kTransformOnly);
    Transform& transform = *gameObject->QueryTransform();
    if (parent != nullptr)
        transform.SetParent(parent);
    transform.SetPosition(position);
    return *gameObject;
}

Rigidbody2D& AddRigidbody(GameObject& gameObject, int32_t type)
{
    Rigidbody2D& body = *static_cast<Rigidbody2D*>(AddComponentByName(gameObject, "Rigidbody2D"));
    body.SetBodyType(type, false);
    return body;
}

kb2::b2Fixture* AddBox(Rigidbody2D& body, float halfWidth, float halfHeight, float density)
{
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    kb2::b2FixtureDef def;
    def.shape = &box;
    def.density = density;
    return body.GetBody()->CreateFixture(def);
}
} // namespace physics2dtest
