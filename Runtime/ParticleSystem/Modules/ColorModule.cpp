#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include <algorithm>
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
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

namespace
{
uint32_t RoundedProduct(uint32_t c, uint32_t g)
{
    const uint32_t x = c * g + 128u;
    return (x + (x >> 8)) >> 8;
}
}

ColorRGBA32 MultiplyColor32Rounded(ColorRGBA32 color, ColorRGBA32 gradient)
{
    return ColorRGBA32(uint8_t(RoundedProduct(color.r, gradient.r)), uint8_t(RoundedProduct(color.g, gradient.g)),
        uint8_t(RoundedProduct(color.b, gradient.b)), uint8_t(RoundedProduct(color.a, gradient.a)));
}

void ColorModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t count) const
{
    count = std::min(count, particles.GetParticleCount());
    const float* age = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    for (size_t i = 0; i < count; ++i)
    {
        const float t = age[i] * 0.01f;
        const ColorRGBA32 g = ConvertToColorRGBA32(gradient.Evaluate(t, ParticleRandom01(seeds[i], kColorStream)));
        colors[i] = MultiplyColor32Rounded(colors[i], g);
    }
}

ColorRGBA32 ApplyMinMaxGradientToColor32(const MinMaxGradient& gradient, const ParticleSystemParticle& particle, ColorRGBA32& color)
{
    const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const ColorRGBA32 g = ConvertToColorRGBA32(gradient.Evaluate(t, ParticleRandom01(particle.randomSeed, ColorModule::kColorStream)));
    color = ColorRGBA32(uint8_t((uint32_t(color.r) * (g.r + 1u)) >> 8), uint8_t((uint32_t(color.g) * (g.g + 1u)) >> 8),
        uint8_t((uint32_t(color.b) * (g.b + 1u)) >> 8), uint8_t((uint32_t(color.a) * (g.a + 1u)) >> 8));
    return g;
}
