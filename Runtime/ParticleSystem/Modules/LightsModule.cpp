#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

LightsModule::LightsModule(MemLabelId label)
    : ParticleSystemModule(false)
    , rangeCurve(label)
    , intensityCurve(label)
    , random(0)
{
    Reset();
}

void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0f;
    light = PPtr<Light>();
    randomDistribution = true;
    useParticleColor = true;
    sizeAffectsRange = true;
    alphaAffectsIntensity = true;
    rangeCurve.Initialize(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Initialize(kMinMaxCurveScalar, 1.0f);
    maxLights = 20;
    ratioAccumulator = 0.0f;
}

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    ParticleSystemModule::WriteAndClamp01(transfer, ratio, "ratio");
    transfer.Transfer(light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(useParticleColor, "color");
    transfer.Transfer(sizeAffectsRange, "range");
    transfer.Transfer(alphaAffectsIntensity, "intensity");
    transfer.Align();
    transfer.Transfer(rangeCurve, "rangeCurve");
    ClampMinMaxCurveScalarsToRange(rangeCurve, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(intensityCurve, "intensityCurve");
    ClampMinMaxCurveScalarsToRange(intensityCurve, 0.0f, ParticleSystemModule::kNoUpperBound);
    ParticleSystemModule::WriteAndClampNonNegative(transfer, maxLights, "maxLights");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(LightsModule)

namespace
{
const ModulePropertyInfo kLightsModuleProperties[] = {
    {"LightsModule.enabled", &NonObjectTypes::Bool, 0},
    {"LightsModule.ratio", &NonObjectTypes::Float, 1},
    {"LightsModule.randomDistribution", &NonObjectTypes::Bool, 2},
    {"LightsModule.useParticleColor", &NonObjectTypes::Bool, 3},
    {"LightsModule.sizeAffectsRange", &NonObjectTypes::Bool, 4},
    {"LightsModule.alphaAffectsIntensity", &NonObjectTypes::Bool, 5},
    {"LightsModule.rangeCurve.scalar", &NonObjectTypes::Float, 6},
    {"LightsModule.rangeCurve.minScalar", &NonObjectTypes::Float, 7},
    {"LightsModule.intensityCurve.scalar", &NonObjectTypes::Float, 8},
    {"LightsModule.intensityCurve.minScalar", &NonObjectTypes::Float, 9},
};
}

void LightsModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kLightsModuleProperties, ModulePropertyCount(kLightsModuleProperties));
}

float LightsModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const LightsModule& module = system.GetModules().lights;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.ratio;
        case 2: return ModulePropertyFlagValue(module.randomDistribution);
        case 3: return ModulePropertyFlagValue(module.useParticleColor);
        case 4: return ModulePropertyFlagValue(module.sizeAffectsRange);
        case 5: return ModulePropertyFlagValue(module.alphaAffectsIntensity);
        case 6: return module.rangeCurve.scalar;
        case 7: return module.rangeCurve.minScalar;
        case 8: return module.intensityCurve.scalar;
        case 9: return module.intensityCurve.minScalar;
        default: return 0.0f;
    }
}

void LightsModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kLightsModuleProperties, ModulePropertyCount(kLightsModuleProperties), index, value, false))
        return;
    LightsModule& module = system.GetModules().lights;
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 1: module.ratio = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        case 2: module.randomDistribution = ModulePropertyFlag(value); break;
        case 3: module.useParticleColor = ModulePropertyFlag(value); break;
        case 4: module.sizeAffectsRange = ModulePropertyFlag(value); break;
        case 5: module.alphaAffectsIntensity = ModulePropertyFlag(value); break;
        case 6:
        case 7: WriteMinMaxCurveScalarClamped(module.rangeCurve, index == 7, value, 0.0f, ParticleSystemModule::kNoUpperBound); break;
        default: WriteMinMaxCurveScalarClamped(module.intensityCurve, index == 9, value, 0.0f, ParticleSystemModule::kNoUpperBound); break;
    }
}
