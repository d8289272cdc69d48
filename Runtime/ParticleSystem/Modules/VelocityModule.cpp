#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

VelocityModule::VelocityModule(MemLabelId label)
    : ParticleSystemModule(false)
    , x(label), y(label), z(label)
    , orbitalX(label), orbitalY(label), orbitalZ(label)
    , orbitalOffsetX(label), orbitalOffsetY(label), orbitalOffsetZ(label)
    , radial(label)
    , speedModifier(label)
{
    Reset();
}

void VelocityModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* curve : {&x, &y, &z, &orbitalX, &orbitalY, &orbitalZ, &orbitalOffsetX, &orbitalOffsetY, &orbitalOffsetZ, &radial})
        curve->Initialize(kMinMaxCurveScalar, 0.0f);
    speedModifier.Initialize(kMinMaxCurveScalar, 1.0f);
    inWorldSpace = false;
}

bool VelocityModule::NeedsSpeedModifierStream() const
{
    return speedModifier.minMaxState != kMinMaxCurveScalar || speedModifier.scalar != 1.0f;
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(orbitalX, "orbitalX");
    transfer.Transfer(orbitalY, "orbitalY");
    transfer.Transfer(orbitalZ, "orbitalZ");
    transfer.Transfer(orbitalOffsetX, "orbitalOffsetX");
    transfer.Transfer(orbitalOffsetY, "orbitalOffsetY");
    transfer.Transfer(orbitalOffsetZ, "orbitalOffsetZ");
    transfer.Transfer(radial, "radial");
    transfer.Transfer(speedModifier, "speedModifier");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}
KESTU_PARTICLE_TRANSFER_INSTANCES(VelocityModule)

namespace
{
const ModulePropertyInfo kVelocityModuleProperties[] = {
    {"VelocityModule.enabled", &NonObjectTypes::Bool, 0},
    {"VelocityModule.x.scalar", &NonObjectTypes::Float, 1},
    {"VelocityModule.x.minScalar", &NonObjectTypes::Float, 2},
    {"VelocityModule.y.scalar", &NonObjectTypes::Float, 3},
    {"VelocityModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"VelocityModule.z.scalar", &NonObjectTypes::Float, 5},
    {"VelocityModule.z.minScalar", &NonObjectTypes::Float, 6},
    {"VelocityModule.orbitalX.scalar", &NonObjectTypes::Float, 7},
    {"VelocityModule.orbitalX.minScalar", &NonObjectTypes::Float, 8},
    {"VelocityModule.orbitalY.scalar", &NonObjectTypes::Float, 9},
    {"VelocityModule.orbitalY.minScalar", &NonObjectTypes::Float, 10},
    {"VelocityModule.orbitalZ.scalar", &NonObjectTypes::Float, 11},
    {"VelocityModule.orbitalZ.minScalar", &NonObjectTypes::Float, 12},
    {"VelocityModule.orbitalOffsetX.scalar", &NonObjectTypes::Float, 13},
    {"VelocityModule.orbitalOffsetX.minScalar", &NonObjectTypes::Float, 14},
    {"VelocityModule.orbitalOffsetY.scalar", &NonObjectTypes::Float, 15},
    {"VelocityModule.orbitalOffsetY.minScalar", &NonObjectTypes::Float, 16},
    {"VelocityModule.orbitalOffsetZ.scalar", &NonObjectTypes::Float, 17},
    {"VelocityModule.orbitalOffsetZ.minScalar", &NonObjectTypes::Float, 18},
    {"VelocityModule.radial.scalar", &NonObjectTypes::Float, 19},
    {"VelocityModule.radial.minScalar", &NonObjectTypes::Float, 20},
    {"VelocityModule.speedModifier.scalar", &NonObjectTypes::Float, 21},
    {"VelocityModule.speedModifier.minScalar", &NonObjectTypes::Float, 22},
};

// Row 1 + 2k and 2 + 2k are curve k's scalar and minScalar.
template<class Module>
auto VelocityCurveOfRow(Module& module, int32_t index) -> decltype(&module.x)
{
    decltype(&module.x) curves[] = {&module.x, &module.y, &module.z, &module.orbitalX, &module.orbitalY, &module.orbitalZ, &module.orbitalOffsetX,
        &module.orbitalOffsetY, &module.orbitalOffsetZ, &module.radial, &module.speedModifier};
    return curves[(index - 1) / 2];
}
}

void VelocityModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kVelocityModuleProperties, ModulePropertyCount(kVelocityModuleProperties));
}

float VelocityModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const VelocityModule& module = system.GetModules().velocity;
    if (index == 0)
        return ModulePropertyFlagValue(module.enabled);
    if (index < 0 || index >= ModulePropertyCount(kVelocityModuleProperties))
        return 0.0f;
    const MinMaxCurve* curve = VelocityCurveOfRow(module, index);
    return index % 2 == 1 ? curve->scalar : curve->minScalar;
}

void VelocityModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kVelocityModuleProperties, ModulePropertyCount(kVelocityModuleProperties), index, value, false))
        return;
    VelocityModule& module = system.GetModules().velocity;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        WriteMinMaxCurveScalar(*VelocityCurveOfRow(module, index), index % 2 == 0, value);
}
