#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

SizeBySpeedModule::SizeBySpeedModule(MemLabelId label)
    : ParticleSystemModule(false)
    , curve(label)
    , y(label)
    , z(label)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* axis : {&curve, &y, &z})
        axis->Initialize(kMinMaxCurveCurve, 1.0f);
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
}

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(range, "range");
    ClampSpeedRange(range);
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
KESTU_PARTICLE_TRANSFER_INSTANCES(SizeBySpeedModule)

namespace
{
const ModulePropertyInfo kSizeBySpeedModuleProperties[] = {
    {"SizeBySpeedModule.enabled", &NonObjectTypes::Bool, 0},
    {"SizeBySpeedModule.curve.scalar", &NonObjectTypes::Float, 1},
    {"SizeBySpeedModule.curve.minScalar", &NonObjectTypes::Float, 2},
    {"SizeBySpeedModule.y.scalar", &NonObjectTypes::Float, 3},
    {"SizeBySpeedModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"SizeBySpeedModule.z.scalar", &NonObjectTypes::Float, 5},
    {"SizeBySpeedModule.z.minScalar", &NonObjectTypes::Float, 6},
    {"SizeBySpeedModule.range.x", &NonObjectTypes::Float, 7},
    {"SizeBySpeedModule.range.y", &NonObjectTypes::Float, 8},
};
}

void SizeBySpeedModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kSizeBySpeedModuleProperties, ModulePropertyCount(kSizeBySpeedModuleProperties));
}

float SizeBySpeedModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const SizeBySpeedModule& module = system.GetModules().sizeBySpeed;
    const MinMaxCurve* curves[] = {&module.curve, &module.y, &module.z};
    if (index >= 1 && index <= 6)
        return index % 2 == 1 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 7: return module.range.x;
        case 8: return module.range.y;
        default: return 0.0f;
    }
}

void SizeBySpeedModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kSizeBySpeedModuleProperties, ModulePropertyCount(kSizeBySpeedModuleProperties), index, value, false))
        return;
    SizeBySpeedModule& module = system.GetModules().sizeBySpeed;
    MinMaxCurve* curves[] = {&module.curve, &module.y, &module.z};
    if (index >= 1 && index <= 6)
        WriteMinMaxCurveScalar(*curves[(index - 1) / 2], index % 2 == 0, value);
    else if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
    {
        (index == 7 ? module.range.x : module.range.y) = value;
        ClampSpeedRange(module.range);
    }
}
