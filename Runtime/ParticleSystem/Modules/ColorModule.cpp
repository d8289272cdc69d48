#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

ColorModule::ColorModule(MemLabelId label)
    : ParticleSystemModule(false)
    , gradient(label)
{
    Reset();
}

void ColorModule::Reset()
{
    enabled = false;
    gradient.SetDefaults(kMinMaxGradientGradient);
}

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ColorModule)

namespace
{
const ModulePropertyInfo kColorModuleProperties[] = {
    {"ColorModule.enabled", &NonObjectTypes::Bool, 0},
    {"ColorModule.gradient.minColor.r", &NonObjectTypes::Float, 1},
    {"ColorModule.gradient.minColor.g", &NonObjectTypes::Float, 2},
    {"ColorModule.gradient.minColor.b", &NonObjectTypes::Float, 3},
    {"ColorModule.gradient.minColor.a", &NonObjectTypes::Float, 4},
    {"ColorModule.gradient.maxColor.r", &NonObjectTypes::Float, 5},
    {"ColorModule.gradient.maxColor.g", &NonObjectTypes::Float, 6},
    {"ColorModule.gradient.maxColor.b", &NonObjectTypes::Float, 7},
    {"ColorModule.gradient.maxColor.a", &NonObjectTypes::Float, 8},
};
}

void ColorModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kColorModuleProperties, ModulePropertyCount(kColorModuleProperties));
}

float ColorModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ColorModule& module = system.GetModules().color;
    if (index >= 1 && index <= 8)
        return MinMaxGradientChannel(module.gradient, index - 1);
    return index == 0 ? ModulePropertyFlagValue(module.enabled) : 0.0f;
}

void ColorModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    // The renderer reads the colours while it builds the particles' geometry.
    if (!BeginModulePropertyWrite(system, kColorModuleProperties, ModulePropertyCount(kColorModuleProperties), index, value, true))
        return;
    ColorModule& module = system.GetModules().color;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        MinMaxGradientChannel(module.gradient, index - 1) = value;
}
