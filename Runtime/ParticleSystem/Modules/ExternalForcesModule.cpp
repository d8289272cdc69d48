#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

ExternalForcesModule::ExternalForcesModule(MemLabelId label)
    : ParticleSystemModule(false)
    , influenceList(label)
{
    Reset();
}

void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 1.0f;
    influenceFilter = kForceFieldFilterLayerMask;
    influenceMask.m_Bits = 0xFFFFFFFFu;
    influenceList.clear();
}

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
    ParticleSystemModule::WriteAndClampRange(transfer, influenceFilter, 0, 2, "influenceFilter");
    transfer.Transfer(influenceMask, "influenceMask");
    transfer.Transfer(influenceList, "influenceList");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ExternalForcesModule)

namespace
{
const ModulePropertyInfo kExternalForcesModuleProperties[] = {
    {"ExternalForcesModule.enabled", &NonObjectTypes::Bool, 0},
    {"ExternalForcesModule.multiplier", &NonObjectTypes::Float, 1},
};

ForceFieldRegistry* s_ForceFieldRegistry = nullptr;
}

void ExternalForcesModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kExternalForcesModuleProperties, ModulePropertyCount(kExternalForcesModuleProperties));
}

float ExternalForcesModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ExternalForcesModule& module = system.GetModules().externalForces;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.multiplier;
        default: return 0.0f;
    }
}

void ExternalForcesModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kExternalForcesModuleProperties, ModulePropertyCount(kExternalForcesModuleProperties), index, value, false))
        return;
    ExternalForcesModule& module = system.GetModules().externalForces;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        module.multiplier = value;
}

void CreateForceFieldRegistry()
{
    if (s_ForceFieldRegistry == nullptr)
        s_ForceFieldRegistry = KESTU_NEW(ForceFieldRegistry, MemLabelIdentifier::Particles, MemLabelIdentifier::Particles);
}

void DestroyForceFieldRegistry()
{
    KESTU_DELETE(s_ForceFieldRegistry, MemLabelIdentifier::Particles);
    s_ForceFieldRegistry = nullptr;
}

ForceFieldRegistry* GetForceFieldRegistry()
{
    return s_ForceFieldRegistry;
}
