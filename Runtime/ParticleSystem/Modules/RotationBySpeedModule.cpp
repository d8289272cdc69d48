#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

RotationBySpeedModule::RotationBySpeedModule(MemLabelId label)
    : ParticleSystemModule(false)
    , x(label)
    , y(label)
    , curve(label)
{
    Reset();
}

void RotationBySpeedModule::Reset()
{
    enabled = false;
    x.Initialize(kMinMaxCurveScalar, 0.0f);
    y.Initialize(kMinMaxCurveScalar, 0.0f);
    curve.Initialize(kMinMaxCurveScalar, 0.7853982f);
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
}

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(range, "range");
    ClampSpeedRange(range);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(RotationBySpeedModule)

namespace
{
const ModulePropertyInfo kRotationBySpeedModuleProperties[] = {
    {"RotationBySpeedModule.enabled", &NonObjectTypes::Bool, 0},
    {"RotationBySpeedModule.x.scalar", &NonObjectTypes::Float, 1},
    {"RotationBySpeedModule.x.minScalar", &NonObjectTypes::Float, 2},
    {"RotationBySpeedModule.y.scalar", &NonObjectTypes::Float, 3},
    {"RotationBySpeedModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"RotationBySpeedModule.curve.scalar", &NonObjectTypes::Float, 5},
    {"RotationBySpeedModule.curve.minScalar", &NonObjectTypes::Float, 6},
    {"RotationBySpeedModule.range.x", &NonObjectTypes::Float, 7},
    {"RotationBySpeedModule.range.y", &NonObjectTypes::Float, 8},
};
}

void RotationBySpeedModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kRotationBySpeedModuleProperties, ModulePropertyCount(kRotationBySpeedModuleProperties));
}

float RotationBySpeedModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const RotationBySpeedModule& module = system.GetModules().rotationBySpeed;
    const MinMaxCurve* curves[] = {&module.x, &module.y, &module.curve};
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

void RotationBySpeedModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kRotationBySpeedModuleProperties, ModulePropertyCount(kRotationBySpeedModuleProperties), index, value, false))
        return;
    RotationBySpeedModule& module = system.GetModules().rotationBySpeed;
    MinMaxCurve* curves[] = {&module.x, &module.y, &module.curve};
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
