#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

SizeModule::SizeModule(MemLabelId label)
    : ParticleSystemModule(false)
    , curve(label)
    , y(label)
    , z(label)
{
    Reset();
}

void SizeModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* axis : {&curve, &y, &z})
        axis->Initialize(kMinMaxCurveCurve, 1.0f);
    separateAxes = false;
}

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
KESTU_PARTICLE_TRANSFER_INSTANCES(SizeModule)

namespace
{
const ModulePropertyInfo kSizeModuleProperties[] = {
    {"SizeModule.enabled", &NonObjectTypes::Bool, 0},
    {"SizeModule.curve.scalar", &NonObjectTypes::Float, 1},
    {"SizeModule.curve.minScalar", &NonObjectTypes::Float, 2},
    {"SizeModule.y.scalar", &NonObjectTypes::Float, 3},
    {"SizeModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"SizeModule.z.scalar", &NonObjectTypes::Float, 5},
    {"SizeModule.z.minScalar", &NonObjectTypes::Float, 6},
};
}

void SizeModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kSizeModuleProperties, ModulePropertyCount(kSizeModuleProperties));
}

float SizeModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const SizeModule& module = system.GetModules().size;
    const MinMaxCurve* curves[] = {&module.curve, &module.y, &module.z};
    if (index == 0)
        return ModulePropertyFlagValue(module.enabled);
    if (index < 0 || index >= ModulePropertyCount(kSizeModuleProperties))
        return 0.0f;
    return index % 2 == 1 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
}

void SizeModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kSizeModuleProperties, ModulePropertyCount(kSizeModuleProperties), index, value, false))
        return;
    SizeModule& module = system.GetModules().size;
    MinMaxCurve* curves[] = {&module.curve, &module.y, &module.z};
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        WriteMinMaxCurveScalar(*curves[(index - 1) / 2], index % 2 == 0, value);
}
