#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

RotationModule::RotationModule(MemLabelId label)
    : ParticleSystemModule(false)
    , x(label)
    , y(label)
    , curve(label)
{
    Reset();
}

void RotationModule::Reset()
{
    enabled = false;
    x.Initialize(kMinMaxCurveScalar, 0.0f);
    y.Initialize(kMinMaxCurveScalar, 0.0f);
    curve.Initialize(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
}

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
KESTU_PARTICLE_TRANSFER_INSTANCES(RotationModule)

namespace
{
const ModulePropertyInfo kRotationModuleProperties[] = {
    {"RotationModule.enabled", &NonObjectTypes::Bool, 0},
    {"RotationModule.x.scalar", &NonObjectTypes::Float, 1},
    {"RotationModule.x.minScalar", &NonObjectTypes::Float, 2},
    {"RotationModule.y.scalar", &NonObjectTypes::Float, 3},
    {"RotationModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"RotationModule.curve.scalar", &NonObjectTypes::Float, 5},
    {"RotationModule.curve.minScalar", &NonObjectTypes::Float, 6},
};
}

void RotationModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kRotationModuleProperties, ModulePropertyCount(kRotationModuleProperties));
}

float RotationModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const RotationModule& module = system.GetModules().rotation;
    const MinMaxCurve* curves[] = {&module.x, &module.y, &module.curve};
    if (index == 0)
        return ModulePropertyFlagValue(module.enabled);
    if (index < 0 || index >= ModulePropertyCount(kRotationModuleProperties))
        return 0.0f;
    return index % 2 == 1 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
}

void RotationModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kRotationModuleProperties, ModulePropertyCount(kRotationModuleProperties), index, value, false))
        return;
    RotationModule& module = system.GetModules().rotation;
    MinMaxCurve* curves[] = {&module.x, &module.y, &module.curve};
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        WriteMinMaxCurveScalar(*curves[(index - 1) / 2], index % 2 == 0, value);
}
