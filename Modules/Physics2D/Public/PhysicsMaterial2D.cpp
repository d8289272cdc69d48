#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include <cmath>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(PhysicsMaterial2D, 62);
IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Friction(kDefaultFriction), m_Bounciness(kDefaultBounciness)
{
}

PhysicsMaterial2D::~PhysicsMaterial2D() = default;

void PhysicsMaterial2D::Reset()
{
    NamedObject::Reset();
    m_Friction = kDefaultFriction;
    m_Bounciness = kDefaultBounciness;
}

float PhysicsMaterial2D::Accept(float value, float current, const char* field) const
{
    if (std::isfinite(value) && value >= 0.0f)
        return value;
    DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
        "The physics material '%s' stores %s %g, which is not a finite value of 0 or more; it keeps %g.", GetName(), field, double(value),
        double(current));
    return current;
}

const PhysicsMaterial2D* ResolvePhysicsMaterial2D(const PPtr<PhysicsMaterial2D>& reference)
{
    const Object* object = reference.GetInstanceID() != 0 ? DereferenceInstanceID(reference.GetInstanceID()) : nullptr;
    return object != nullptr && object->Is<PhysicsMaterial2D>() ? static_cast<const PhysicsMaterial2D*>(object) : nullptr;
}
