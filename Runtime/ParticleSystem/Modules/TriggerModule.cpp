#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

TriggerModule::TriggerModule(MemLabelId)
    : ParticleSystemModule(false)
{
    Reset();
}

void TriggerModule::Reset()
{
    enabled = false;
    inside = kActionCallback;
    outside = kActionIgnore;
    enter = kActionIgnore;
    exit = kActionIgnore;
    radiusScale = 1.0f;
}

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    static const char* const kShapeNames[kMaxCollisionShapes] = {
        "collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3", "collisionShape4", "collisionShape5"};
    ParticleSystemModule::Transfer(transfer);
    for (int i = 0; i < kMaxCollisionShapes; ++i)
        transfer.Transfer(collisionShapes[i], kShapeNames[i]);
    ParticleSystemModule::WriteAndClampRange(transfer, inside, 0, 2, "inside");
    ParticleSystemModule::WriteAndClampRange(transfer, outside, 0, 2, "outside");
    ParticleSystemModule::WriteAndClampRange(transfer, enter, 0, 2, "enter");
    ParticleSystemModule::WriteAndClampRange(transfer, exit, 0, 2, "exit");
    ParticleSystemModule::WriteAndClampMinimum(transfer, radiusScale, "radiusScale");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(TriggerModule)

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
