#include "Modules/Physics2D/Public/PhysicsScripting2D.h"
#include <cstring>
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// The script's results array seen in place: its elements are the buffer, its length the
// capacity (none for null). The array stays pinned by the reference on this stack.
RaycastHit2D* HitBuffer(ScriptingArrayPtr results, int32_t& capacity)
{
    capacity = int32_t(ScriptingArrayLength(results));
    return capacity > 0 ? static_cast<RaycastHit2D*>(ScriptingArrayElementPtr(results, 0, sizeof(RaycastHit2D))) : nullptr;
}

// A new array of the module's class (the assembly may lack it) filled by fill.
template<class Fill>
ScriptingArrayPtr NewResultArray(ScriptingClassPtr elementClass, int32_t elementSize, size_t count, Fill fill, ScriptingExceptionPtr& exception)
{
    if (elementClass == nullptr)
    {
        exception = CreateArgumentException("Cannot unmarshal. No scripting class type for element!");
        return nullptr;
    }
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, elementSize, int64_t(count));
    fill(array);
    return array;
}

ScriptingArrayPtr NewHitArray(const dynamic_array<RaycastHit2D>& hits, ScriptingExceptionPtr& exception)
{
    return NewResultArray(GetPhysics2DScriptingClasses().raycastHit2D, sizeof(RaycastHit2D), hits.size(), [&hits](ScriptingArrayPtr array) {
        if (!hits.empty())
            memcpy(ScriptingArrayElementPtr(array, 0, sizeof(RaycastHit2D)), hits.data(), sizeof(RaycastHit2D) * hits.size());
    }, exception);
}

ScriptingArrayPtr NewColliderArray(const dynamic_array<Collider2D*>& colliders, ScriptingExceptionPtr& exception)
{
    return NewResultArray(GetPhysics2DScriptingClasses().collider2D, sizeof(ScriptingObjectPtr), colliders.size(), [&colliders](ScriptingArrayPtr array) {
        for (size_t i = 0; i < colliders.size(); ++i)
            ScriptingArraySetObject(array, int32_t(i), GetOrCreateScriptingWrapper(colliders[i]));
    }, exception);
}

// Raises what an inner body reported, from a frame with nothing alive.
ScriptingArrayPtr RaiseOrReturn(ScriptingArrayPtr array, ScriptingExceptionPtr exception)
{
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return array;
}

void PhysicsScene2D_Raycast_Internal_Injected(const PhysicsSceneHandle2D* scene, const Vector2f* origin, const Vector2f* direction,
    float distance, const ContactFilter* filter, RaycastHit2D* hit)
{
    *hit = PhysicsQuery2D::Raycast_Binding(*scene, *origin, *direction, distance, *filter);
}

int32_t PhysicsScene2D_RaycastNonAlloc_Internal_Injected(const PhysicsSceneHandle2D* scene, const Vector2f* origin, const Vector2f* direction,
    float distance, const ContactFilter* filter, ScriptingArrayPtr results)
{
    int32_t capacity = 0;
    RaycastHit2D* buffer = HitBuffer(results, capacity);
    return PhysicsQuery2D::RaycastNonAlloc_Binding(*scene, *origin, *direction, distance, *filter, buffer, capacity);
}

int32_t PhysicsScene2D_GetRayIntersectionNonAlloc_Internal_Injected(const PhysicsSceneHandle2D* scene, const Vector3f* origin,
    const Vector3f* direction, float distance, int32_t layerMask, ScriptingArrayPtr results)
{
    int32_t capacity = 0;
    RaycastHit2D* buffer = HitBuffer(results, capacity);
    return PhysicsQuery2D::GetRayIntersectionNonAlloc_Binding(*scene, *origin, *direction, distance, layerMask, buffer, capacity);
}

ScriptingObjectPtr PhysicsScene2D_OverlapPoint_Internal_Injected(const PhysicsSceneHandle2D* scene, const Vector2f* point, const ContactFilter* filter)
{
    Collider2D* collider = PhysicsQuery2D::OverlapPoint_Binding(*scene, *point, *filter);
    return collider != nullptr ? GetOrCreateScriptingWrapper(collider) : nullptr;
}

ScriptingArrayPtr GetRayIntersectionAllInner(const PhysicsSceneHandle2D* scene, const Vector3f* origin, const Vector3f* direction, float distance,
    int32_t layerMask, ScriptingExceptionPtr& exception)
{
    dynamic_array<RaycastHit2D> hits(MemLabelIdentifier::TempAlloc);
    PhysicsQuery2D::GetRayIntersectionAll_Binding(*scene, *origin, *direction, distance, layerMask, hits);
    return NewHitArray(hits, exception);
}

ScriptingArrayPtr Physics2D_GetRayIntersectionAll_Internal_Injected(const PhysicsSceneHandle2D* scene, const Vector3f* origin,
    const Vector3f* direction, float distance, int32_t layerMask)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingArrayPtr hits = GetRayIntersectionAllInner(scene, origin, direction, distance, layerMask, exception);
    return RaiseOrReturn(hits, exception);
}

ScriptingArrayPtr OverlapBoxAllInner(const PhysicsSceneHandle2D* scene, const Vector2f* centre, const Vector2f* size, float angleDegrees,
    const ContactFilter* filter, ScriptingExceptionPtr& exception)
{
    dynamic_array<Collider2D*> colliders(MemLabelIdentifier::TempAlloc);
    PhysicsQuery2D::OverlapBoxAll_Binding(*scene, *centre, *size, angleDegrees, *filter, colliders);
    return NewColliderArray(colliders, exception);
}

ScriptingArrayPtr Physics2D_OverlapBoxAll_Internal_Injected(const PhysicsSceneHandle2D* scene, const Vector2f* centre, const Vector2f* size,
    float angleDegrees, const ContactFilter* filter)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingArrayPtr colliders = OverlapBoxAllInner(scene, centre, size, angleDegrees, filter, exception);
    return RaiseOrReturn(colliders, exception);
}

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
    AddCoreBinding("KestuEngine.Physics2D::GetRayIntersectionAll_Internal_Injected", &Physics2D_GetRayIntersectionAll_Internal_Injected);
    AddCoreBinding("KestuEngine.Physics2D::OverlapBoxAll_Internal_Injected", &Physics2D_OverlapBoxAll_Internal_Injected);
    AddCoreBinding("KestuEngine.PhysicsScene2D::Raycast_Internal_Injected", &PhysicsScene2D_Raycast_Internal_Injected);
    AddCoreBinding("KestuEngine.PhysicsScene2D::RaycastNonAlloc_Internal_Injected", &PhysicsScene2D_RaycastNonAlloc_Internal_Injected);
    AddCoreBinding("KestuEngine.PhysicsScene2D::GetRayIntersectionNonAlloc_Internal_Injected", &PhysicsScene2D_GetRayIntersectionNonAlloc_Internal_Injected);
    AddCoreBinding("KestuEngine.PhysicsScene2D::OverlapPoint_Internal_Injected", &PhysicsScene2D_OverlapPoint_Internal_Injected);
    AddCoreBinding("KestuEngine.Rigidbody2D::get_position_Injected", &Rigidbody2D_get_position_Injected);
    AddCoreBinding("KestuEngine.Rigidbody2D::MovePosition_Injected", &Rigidbody2D_MovePosition_Injected);
    AddCoreBinding("KestuEngine.Rigidbody2D::set_velocity_Injected", &Rigidbody2D_set_velocity_Injected);
    AddCoreBinding("KestuEngine.Rigidbody2D::set_angularVelocity", &Rigidbody2D_set_angularVelocity);
    AddCoreBinding("KestuEngine.Rigidbody2D::set_bodyType", &Rigidbody2D_set_bodyType);
    AddCoreBinding("KestuEngine.Rigidbody2D::set_simulated", &Rigidbody2D_set_simulated);
}
