#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

ForceModule::ForceModule(MemLabelId label)
    : ParticleSystemModule(false)
    , x(label), y(label), z(label)
{
    Reset();
}

void ForceModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* axis : {&x, &y, &z})
        axis->Initialize(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    randomizePerFrame = false;
}

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ForceModule)

namespace
{
const ModulePropertyInfo kForceModuleProperties[] = {
    {"ForceModule.enabled", &NonObjectTypes::Bool, 0},
    {"ForceModule.x.scalar", &NonObjectTypes::Float, 1},
    {"ForceModule.x.minScalar", &NonObjectTypes::Float, 2},
    {"ForceModule.y.scalar", &NonObjectTypes::Float, 3},
    {"ForceModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"ForceModule.z.scalar", &NonObjectTypes::Float, 5},
    {"ForceModule.z.minScalar", &NonObjectTypes::Float, 6},
    {"ForceModule.randomizePerFrame", &NonObjectTypes::Bool, 7},
};
}

void ForceModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kForceModuleProperties, ModulePropertyCount(kForceModuleProperties));
}

float ForceModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ForceModule& module = system.GetModules().force;
    const MinMaxCurve* curves[] = {&module.x, &module.y, &module.z};
    if (index >= 1 && index <= 6)
        return index % 2 == 1 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 7: return ModulePropertyFlagValue(module.randomizePerFrame);
        default: return 0.0f;
    }
}

void ForceModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kForceModuleProperties, ModulePropertyCount(kForceModuleProperties), index, value, false))
        return;
    ForceModule& module = system.GetModules().force;
    MinMaxCurve* curves[] = {&module.x, &module.y, &module.z};
    if (index >= 1 && index <= 6)
        WriteMinMaxCurveScalar(*curves[(index - 1) / 2], index % 2 == 0, value);
    else if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        module.randomizePerFrame = ModulePropertyFlag(value);
}
