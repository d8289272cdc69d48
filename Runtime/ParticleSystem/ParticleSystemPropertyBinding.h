// How animation clips reach particle module values: the custom binding (type 27) of the
// ParticleSystem class. It merges the 21 module tables' rows into one list sorted by the CRC-32
// of their paths ("ColorBySpeedModule.range.x", "looping"), compared as signed integers. A curve
// binds by the path's key, which the binding stores in the curve; every sampled value looks the
// key up again (one bisection) and goes through the owning table, which completes the system's
// update first and applies the module's clamp. Object-reference curves never bind.
//
// One binding per process, made when the particle classes initialise and only when the
// animation module is there. Main thread.
#pragma once
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"

class ParticleSystemPropertyBinding final : public IAnimationBinding
{
public:
    static constexpr int32_t kBindingType = 27;

    // The 21 tables' rows, registered in order and sorted.
    ParticleSystemPropertyBinding();

    // 0 for a key not in the list.
    float ReadFloat(const CurveTarget& target) const override;
    // Nothing for a key not in the list.
    void WriteFloat(const CurveTarget& target, float value) const override;
    void WriteObjectReference(const CurveTarget&, int32_t) const override {}
    int32_t ReadObjectReference(const CurveTarget&) const override { return 0; }
    // The path's key goes into the binding whether or not it binds.
    bool MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    // The entry's value type with the key as the target's property index; null for object
    // references and unknown keys.
    const TypeRecord* BindTarget(Object& targetObject, const GenericBinding& binding, CurveTarget& target) const override;

    const ParticlePropertyBindingList& GetProperties() const { return m_Properties; }
    const ParticlePropertyBindingEntry* Find(int32_t key) const;

    // Made and registered with the animation module when there is one; Get is null otherwise.
    static void InitializeBinding();
    static void CleanupBinding();
    static ParticleSystemPropertyBinding* Get();

private:
    ParticlePropertyBindingList m_Properties;
    ClampVelocityModulePropertyBindings m_ClampVelocity;
    CollisionModulePropertyBindings m_Collision;
    ColorBySpeedModulePropertyBindings m_ColorBySpeed;
    ColorModulePropertyBindings m_Color;
    CustomDataModulePropertyBindings m_CustomData;
    ExternalForcesModulePropertyBindings m_ExternalForces;
    EmissionModulePropertyBindings m_Emission;
    ForceModulePropertyBindings m_Force;
    InheritVelocityModulePropertyBindings m_InheritVelocity;
    InitialModulePropertyBindings m_Initial;
    LightsModulePropertyBindings m_Lights;
    NoiseModulePropertyBindings m_Noise;
    RotationBySpeedModulePropertyBindings m_RotationBySpeed;
    RotationModulePropertyBindings m_Rotation;
    ShapeModulePropertyBindings m_Shape;
    SizeBySpeedModulePropertyBindings m_SizeBySpeed;
    SizeModulePropertyBindings m_Size;
    TrailModulePropertyBindings m_Trail;
    TriggerModulePropertyBindings m_Trigger;
    UVModulePropertyBindings m_UV;
    VelocityModulePropertyBindings m_Velocity;
};
