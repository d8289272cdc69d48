#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

TriggerModule::TriggerModule(MemLabelId)
    : ParticleSystemModule(false)
{
    Reset();
}

void TriggerModule::Reset()
{
    enabled = false;
    radiusScale = 1.0f;
}

namespace
{
const ModulePropertyInfo kTriggerModuleProperties[] = {
    {"TriggerModule.enabled", &NonObjectTypes::Bool, 0},
    {"TriggerModule.radiusScale", &NonObjectTypes::Float, 1},
};
}

void TriggerModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kTriggerModuleProperties, ModulePropertyCount(kTriggerModuleProperties));
}

float TriggerModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const TriggerModule& module = system.GetModules().trigger;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.radiusScale;
        default: return 0.0f;
    }
}

void TriggerModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kTriggerModuleProperties, ModulePropertyCount(kTriggerModuleProperties), index, value, false))
        return;
    TriggerModule& module = system.GetModules().trigger;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        module.radiusScale = ParticleSystemModule::ClampToRange(value, 0.0001f, ParticleSystemModule::kNoUpperBound);
}
