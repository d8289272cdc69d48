#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

ColorBySpeedModule::ColorBySpeedModule(MemLabelId label)
    : ParticleSystemModule(false)
    , gradient(label)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    enabled = false;
    gradient.SetDefaults(kMinMaxGradientGradient);
    range = Vector2f(0.0f, 1.0f);
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
    ClampSpeedRange(range);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ColorBySpeedModule)

namespace
{
const ModulePropertyInfo kColorBySpeedModuleProperties[] = {
    {"ColorBySpeedModule.enabled", &NonObjectTypes::Bool, 0},
    {"ColorBySpeedModule.gradient.minColor.r", &NonObjectTypes::Float, 1},
    {"ColorBySpeedModule.gradient.minColor.g", &NonObjectTypes::Float, 2},
    {"ColorBySpeedModule.gradient.minColor.b", &NonObjectTypes::Float, 3},
    {"ColorBySpeedModule.gradient.minColor.a", &NonObjectTypes::Float, 4},
    {"ColorBySpeedModule.gradient.maxColor.r", &NonObjectTypes::Float, 5},
    {"ColorBySpeedModule.gradient.maxColor.g", &NonObjectTypes::Float, 6},
    {"ColorBySpeedModule.gradient.maxColor.b", &NonObjectTypes::Float, 7},
    {"ColorBySpeedModule.gradient.maxColor.a", &NonObjectTypes::Float, 8},
    {"ColorBySpeedModule.range.x", &NonObjectTypes::Float, 9},
    {"ColorBySpeedModule.range.y", &NonObjectTypes::Float, 10},
};
}

void ColorBySpeedModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kColorBySpeedModuleProperties, ModulePropertyCount(kColorBySpeedModuleProperties));
}

float ColorBySpeedModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ColorBySpeedModule& module = system.GetModules().colorBySpeed;
    if (index >= 1 && index <= 8)
        return MinMaxGradientChannel(module.gradient, index - 1);
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 9: return module.range.x;
        case 10: return module.range.y;
        default: return 0.0f;
    }
}

void ColorBySpeedModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    // The renderer reads the colours while it builds the particles' geometry.
    if (!BeginModulePropertyWrite(system, kColorBySpeedModuleProperties, ModulePropertyCount(kColorBySpeedModuleProperties), index, value, true))
        return;
    ColorBySpeedModule& module = system.GetModules().colorBySpeed;
    if (index >= 1 && index <= 8)
        MinMaxGradientChannel(module.gradient, index - 1) = value;
    else if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
    {
        (index == 9 ? module.range.x : module.range.y) = value;
        ClampSpeedRange(module.range);
    }
}

ParticleSpeedRange::ParticleSpeedRange(const Vector2f& range)
{
    const float width = range.y - range.x;
    scale = std::fabs(width) > 1e-9f ? 1.0f / width : range.x;
    offset = -range.x * scale;
}

float ParticleSpeedRange::Map(float speed) const
{
    return std::clamp(speed * scale + offset, 0.0f, 1.0f);
}
