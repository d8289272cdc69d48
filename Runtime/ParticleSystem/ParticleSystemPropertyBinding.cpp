#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
ParticleSystemPropertyBinding* s_ParticleSystemBinding = nullptr;

int32_t BoundPropertyKey(const CurveTarget& target)
{
    return int32_t(target.GetPropertyIndex());
}

ParticleSystem* BoundParticleSystem(const CurveTarget& target)
{
    Object* object = target.targetObject;
    return object != nullptr && object->Is<ParticleSystem>() ? static_cast<ParticleSystem*>(object) : nullptr;
}
}

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding()
    : m_Properties(MemLabelIdentifier::Particles)
{
    IParticleSystemModulePropertyBindings* const tables[] = {&m_ClampVelocity, &m_Collision, &m_ColorBySpeed, &m_Color, &m_CustomData,
        &m_ExternalForces, &m_Emission, &m_Force, &m_InheritVelocity, &m_Initial, &m_Lights, &m_Noise, &m_RotationBySpeed, &m_Rotation,
        &m_Shape, &m_SizeBySpeed, &m_Size, &m_Trail, &m_Trigger, &m_UV, &m_Velocity};
    for (IParticleSystemModulePropertyBindings* table : tables)
        table->RegisterProperties(m_Properties);
    SortParticlePropertyBindings(m_Properties);
}

const ParticlePropertyBindingEntry* ParticleSystemPropertyBinding::Find(int32_t key) const
{
    return FindParticlePropertyBinding(m_Properties, key);
}

float ParticleSystemPropertyBinding::ReadFloat(const CurveTarget& target) const
{
    const ParticlePropertyBindingEntry* entry = Find(BoundPropertyKey(target));
    ParticleSystem* system = BoundParticleSystem(target);
    return entry != nullptr && system != nullptr ? entry->bindings->GetFloatValue(*system, entry->index) : 0.0f;
}

void ParticleSystemPropertyBinding::WriteFloat(const CurveTarget& target, float value) const
{
    const ParticlePropertyBindingEntry* entry = Find(BoundPropertyKey(target));
    ParticleSystem* system = BoundParticleSystem(target);
    if (entry != nullptr && system != nullptr)
        entry->bindings->SetFloatValue(*system, entry->index, value);
}

bool ParticleSystemPropertyBinding::MatchAttribute(const char* attribute, bool, GenericBinding& binding) const
{
    binding.attribute = CRC32OfText(attribute != nullptr ? attribute : "");
    const ParticlePropertyBindingEntry* entry = Find(int32_t(binding.attribute));
    return entry != nullptr && entry->valueType != nullptr;
}

const TypeRecord* ParticleSystemPropertyBinding::BindTarget(Object&, const GenericBinding& binding, CurveTarget& target) const
{
    if (binding.isPPtrCurve != 0)
        return nullptr;
    target.SetPropertyIndex(binding.attribute);
    const ParticlePropertyBindingEntry* entry = Find(int32_t(binding.attribute));
    return entry != nullptr ? entry->valueType : nullptr;
}

void ParticleSystemPropertyBinding::InitializeBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_ParticleSystemBinding != nullptr)
        return;
    s_ParticleSystemBinding = KESTU_NEW(ParticleSystemPropertyBinding, MemLabelIdentifier::Particles);
    animation->RegisterCustomBinding(TypeOf<ParticleSystem>(), kBindingType, s_ParticleSystemBinding);
}

void ParticleSystemPropertyBinding::CleanupBinding()
{
    if (s_ParticleSystemBinding == nullptr)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(TypeOf<ParticleSystem>(), kBindingType, nullptr);
    KESTU_DELETE(s_ParticleSystemBinding, MemLabelIdentifier::Particles);
    s_ParticleSystemBinding = nullptr;
}

ParticleSystemPropertyBinding* ParticleSystemPropertyBinding::Get()
{
    return s_ParticleSystemBinding;
}
