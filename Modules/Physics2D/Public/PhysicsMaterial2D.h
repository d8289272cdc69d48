// The 2D physics material: the friction and bounciness a collider's fixtures take. A collider
// uses its own material, else its attached rigid body's, else the 2D settings' default; with
// none anywhere friction 0.4 and bounciness 0. Touching fixtures mix the two sides: friction
// sqrt(a x b), bounciness max(a, b).
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

class PhysicsMaterial2D : public NamedObject
{
    REGISTER_CLASS(PhysicsMaterial2D, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    // What a collider takes when no material resolves.
    static constexpr float kDefaultFriction = 0.4f;
    static constexpr float kDefaultBounciness = 0.0f;

    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsMaterial2D() override;

    void Reset() override;

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }

    // The name, then "friction" and "bounciness". A stored value that is not finite or is
    // negative is refused with a warning; the material keeps the value it had.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // value unless it is refused (warned about under the field's name).
    float Accept(float value, float current, const char* field) const;

    float m_Friction;
    float m_Bounciness;
};

template<>
inline PPtrTypeString MakePPtrTypeString<PhysicsMaterial2D>()
{
    return PPtrTypeString("PhysicsMaterial2D");
}

// The material the reference names; null when it names nothing or an object of another class.
const PhysicsMaterial2D* ResolvePhysicsMaterial2D(const PPtr<PhysicsMaterial2D>& reference);

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        float friction = m_Friction;
        float bounciness = m_Bounciness;
        transfer.Transfer(friction, "friction");
        if (transfer.DidReadLastProperty())
            m_Friction = Accept(friction, m_Friction, "friction");
        transfer.Transfer(bounciness, "bounciness");
        if (transfer.DidReadLastProperty())
            m_Bounciness = Accept(bounciness, m_Bounciness, "bounciness");
    }
    else
    {
        transfer.Transfer(m_Friction, "friction");
        transfer.Transfer(m_Bounciness, "bounciness");
    }
}
