#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include <algorithm>
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/ForceFieldParameters.h"

TypeRecord ParticleSystemForceField::s_TypeRecord;

ParticleSystemForceField::ParticleSystemForceField(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Parameters(ForceFieldParameters::Create(MemLabelIdentifier::Particles))
{
}

ParticleSystemForceField::~ParticleSystemForceField()
{
    // Systems that gathered the record keep it until their update contexts die.
    m_Parameters->Release();
}

void ParticleSystemForceField::AddToManager()
{
    if (ForceFieldRegistry* registry = GetForceFieldRegistry())
        registry->fields.push_back(this);
}

void ParticleSystemForceField::RemoveFromManager()
{
    ForceFieldRegistry* registry = GetForceFieldRegistry();
    if (registry == nullptr)
        return;
    dynamic_array<ParticleSystemForceField*>& fields = registry->fields;
    // Erased in place: gathering walks the registry in registration order.
    auto it = std::find(fields.begin(), fields.end(), this);
    if (it != fields.end())
        fields.erase(it);
}
