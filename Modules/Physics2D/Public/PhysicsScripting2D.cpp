#include "Modules/Physics2D/Public/PhysicsScripting2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
ScriptingBool Physics2D_Simulate_Internal_Injected(const PhysicsSceneHandle2D* scene, float step)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->SimulateFromScript(*scene, step);
}

ScriptingBool Physics2D_get_autoSimulation()
{
    return GetPhysics2DSettings().m_AutoSimulation;
}

ScriptingBool Physics2D_get_queriesHitTriggers()
{
    return GetPhysics2DSettings().m_QueriesHitTriggers;
}

void Physics2D_get_defaultPhysicsScene_Injected(PhysicsSceneHandle2D* scene)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    *scene = manager != nullptr ? manager->DefaultPhysicsSceneHandle() : kInvalidPhysicsSceneHandle2D;
}

void Rigidbody2D_get_position_Injected(ScriptingObjectPtr self, Vector2f* result)
{
    *result = CoreBindingReceiver<Rigidbody2D>(self).GetPosition();
}

void Rigidbody2D_MovePosition_Injected(ScriptingObjectPtr self, const Vector2f* target)
{
    CoreBindingReceiver<Rigidbody2D>(self).MovePosition(*target);
}

void Rigidbody2D_set_velocity_Injected(ScriptingObjectPtr self, const Vector2f* velocity)
{
    CoreBindingReceiver<Rigidbody2D>(self).SetVelocity(*velocity);
}

void Rigidbody2D_set_angularVelocity(ScriptingObjectPtr self, float degreesPerSecond)
{
    CoreBindingReceiver<Rigidbody2D>(self).SetAngularVelocity(degreesPerSecond);
}

// Not forced: an unchanged type rebuilds nothing.
void Rigidbody2D_set_bodyType(ScriptingObjectPtr self, int32_t type)
{
    CoreBindingReceiver<Rigidbody2D>(self).SetBodyType(type, false);
}

// Switched on, the body takes its Transform's pose.
void Rigidbody2D_set_simulated(ScriptingObjectPtr self, ScriptingBool on)
{
    CoreBindingReceiver<Rigidbody2D>(self).SetSimulated(on != 0, true);
}
} // namespace

void RegisterPhysics2DBindings()
{
    AddCoreBinding("KestuEngine.Physics2D::Simulate_Internal_Injected", &Physics2D_Simulate_Internal_Injected);
    AddCoreBinding("KestuEngine.Physics2D::get_autoSimulation", &Physics2D_get_autoSimulation);
    AddCoreBinding("KestuEngine.Physics2D::get_queriesHitTriggers", &Physics2D_get_queriesHitTriggers);
    AddCoreBinding("KestuEngine.Physics2D::get_defaultPhysicsScene_Injected", &Physics2D_get_defaultPhysicsScene_Injected);
    AddCoreBinding("KestuEngine.Rigidbody2D::get_position_Injected", &Rigidbody2D_get_position_Injected);
    AddCoreBinding("KestuEngine.Rigidbody2D::MovePosition_Injected", &Rigidbody2D_MovePosition_Injected);
    AddCoreBinding("KestuEngine.Rigidbody2D::set_velocity_Injected", &Rigidbody2D_set_velocity_Injected);
    AddCoreBinding("KestuEngine.Rigidbody2D::set_angularVelocity", &Rigidbody2D_set_angularVelocity);
    AddCoreBinding("KestuEngine.Rigidbody2D::set_bodyType", &Rigidbody2D_set_bodyType);
    AddCoreBinding("KestuEngine.Rigidbody2D::set_simulated", &Rigidbody2D_set_simulated);
}
