#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Math/CurveUtilities.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
// The straight line from -1 at time 0 to 1 at time 1 (slope 2 at both keys).
void SetRemapLine(MinMaxCurve& curve)
{
    curve.Initialize(kMinMaxCurveCurve, 1.0f);
    AnimationCurve& line = curve.GetOrCreateMaxCurve();
    line.m_Curve.clear();
    line.AddKey(Keyframe(0.0f, -1.0f));
    line.AddKey(Keyframe(1.0f, 1.0f));
    SetAllTangentsLinear(line);
    line.InvalidateCache();
    curve.SetOptimized(curve.UpdateOptimizedCurves());
}
}

NoiseModule::NoiseModule(MemLabelId label)
    : ParticleSystemModule(false)
    , strength(label), strengthY(label), strengthZ(label)
    , scrollSpeed(label)
    , remap(label), remapY(label), remapZ(label)
    , positionAmount(label)
    , rotationAmount(label)
    , sizeAmount(label)
{
    Reset();
}

void NoiseModule::Reset()
{
    enabled = false;
    frequency = 0.5f;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollOffset = 0.0f;
    scrollSpeed.Initialize(kMinMaxCurveScalar, 0.0f);
    remapEnabled = false;
    positionAmount.Initialize(kMinMaxCurveScalar, 1.0f);
    rotationAmount.Initialize(kMinMaxCurveScalar, 0.0f);
    sizeAmount.Initialize(kMinMaxCurveScalar, 0.0f);
    MinMaxCurve* strengths[3] = {&strength, &strengthY, &strengthZ};
    MinMaxCurve* remaps[3] = {&remap, &remapY, &remapZ};
    for (int axis = 0; axis < 3; ++axis)
    {
        strengths[axis]->Initialize(kMinMaxCurveScalar, 1.0f);
        SetRemapLine(*remaps[axis]);
    }
}

template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(strength, "strength");
    ClampMinMaxCurveScalars(strength);
    transfer.Transfer(strengthY, "strengthY");
    ClampMinMaxCurveScalars(strengthY);
    transfer.Transfer(strengthZ, "strengthZ");
    ClampMinMaxCurveScalars(strengthZ);
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    ParticleSystemModule::WriteAndClampRange(transfer, frequency, 0.0001f, 100000.0f, "frequency");
    transfer.Transfer(damping, "damping");
    transfer.Align();
    ParticleSystemModule::WriteAndClamp1To4(transfer, octaves, "octaves");
    ParticleSystemModule::WriteAndClampRange(transfer, octaveMultiplier, 0.0f, 1.0f, "octaveMultiplier");
    ParticleSystemModule::WriteAndClampRange(transfer, octaveScale, 1.0f, 4.0f, "octaveScale");
    ParticleSystemModule::WriteAndClampRange(transfer, quality, 0, 2, "quality");
    transfer.Transfer(scrollSpeed, "scrollSpeed");
    ClampMinMaxCurveScalars(scrollSpeed);
    transfer.Transfer(remap, "remap");
    ClampMinMaxCurveScalars(remap);
    transfer.Transfer(remapY, "remapY");
    ClampMinMaxCurveScalars(remapY);
    transfer.Transfer(remapZ, "remapZ");
    ClampMinMaxCurveScalars(remapZ);
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
    // Unclamped; their fast forms worked out again in every kind.
    transfer.Transfer(positionAmount, "positionAmount");
    positionAmount.SetOptimized(positionAmount.UpdateOptimizedCurves());
    transfer.Transfer(rotationAmount, "rotationAmount");
    rotationAmount.SetOptimized(rotationAmount.UpdateOptimizedCurves());
    transfer.Transfer(sizeAmount, "sizeAmount");
    sizeAmount.SetOptimized(sizeAmount.UpdateOptimizedCurves());
}
KESTU_PARTICLE_TRANSFER_INSTANCES(NoiseModule)

namespace
{
const ModulePropertyInfo kNoiseModuleProperties[] = {
    {"NoiseModule.enabled", &NonObjectTypes::Bool, 0},
    {"NoiseModule.strength.scalar", &NonObjectTypes::Float, 1},
    {"NoiseModule.strength.minScalar", &NonObjectTypes::Float, 2},
    {"NoiseModule.strengthY.scalar", &NonObjectTypes::Float, 3},
    {"NoiseModule.strengthY.minScalar", &NonObjectTypes::Float, 4},
    {"NoiseModule.strengthZ.scalar", &NonObjectTypes::Float, 5},
    {"NoiseModule.strengthZ.minScalar", &NonObjectTypes::Float, 6},
    {"NoiseModule.frequency", &NonObjectTypes::Float, 7},
    {"NoiseModule.damping", &NonObjectTypes::Bool, 8},
    {"NoiseModule.octaveMultiplier", &NonObjectTypes::Float, 9},
    {"NoiseModule.octaveScale", &NonObjectTypes::Float, 10},
    {"NoiseModule.scrollSpeed.scalar", &NonObjectTypes::Float, 11},
    {"NoiseModule.scrollSpeed.minScalar", &NonObjectTypes::Float, 12},
    {"NoiseModule.remap.scalar", &NonObjectTypes::Float, 13},
    {"NoiseModule.remap.minScalar", &NonObjectTypes::Float, 14},
    {"NoiseModule.remapY.scalar", &NonObjectTypes::Float, 15},
    {"NoiseModule.remapY.minScalar", &NonObjectTypes::Float, 16},
    {"NoiseModule.remapZ.scalar", &NonObjectTypes::Float, 17},
    {"NoiseModule.remapZ.minScalar", &NonObjectTypes::Float, 18},
    {"NoiseModule.positionAmount.scalar", &NonObjectTypes::Float, 19},
    {"NoiseModule.positionAmount.minScalar", &NonObjectTypes::Float, 20},
    {"NoiseModule.rotationAmount.scalar", &NonObjectTypes::Float, 21},
    {"NoiseModule.rotationAmount.minScalar", &NonObjectTypes::Float, 22},
    {"NoiseModule.sizeAmount.scalar", &NonObjectTypes::Float, 23},
    {"NoiseModule.sizeAmount.minScalar", &NonObjectTypes::Float, 24},
};

// The curve of a curve row (1-6 and 11-24), row pairs in table order.
template<class Module>
auto* NoiseCurveOfRow(Module& module, int32_t index)
{
    decltype(&module.strength) curves[] = {&module.strength, &module.strengthY, &module.strengthZ, &module.scrollSpeed, &module.remap,
        &module.remapY, &module.remapZ, &module.positionAmount, &module.rotationAmount, &module.sizeAmount};
    return curves[index <= 6 ? (index - 1) / 2 : 3 + (index - 11) / 2];
}

bool IsNoiseCurveRow(int32_t index)
{
    return (index >= 1 && index <= 6) || (index >= 11 && index <= 24);
}
}

void NoiseModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kNoiseModuleProperties, ModulePropertyCount(kNoiseModuleProperties));
}

float NoiseModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const NoiseModule& module = system.GetModules().noise;
    if (IsNoiseCurveRow(index))
        return index % 2 == 1 ? NoiseCurveOfRow(module, index)->scalar : NoiseCurveOfRow(module, index)->minScalar;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 7: return module.frequency;
        case 8: return ModulePropertyFlagValue(module.damping);
        case 9: return module.octaveMultiplier;
        case 10: return module.octaveScale;
        default: return 0.0f;
    }
}

void NoiseModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kNoiseModuleProperties, ModulePropertyCount(kNoiseModuleProperties), index, value, false))
        return;
    NoiseModule& module = system.GetModules().noise;
    if (IsNoiseCurveRow(index))
    {
        // The strength, scroll and remap curves are bounded; the three amounts are not.
        if (index <= 18)
            WriteMinMaxCurveScalarClamped(*NoiseCurveOfRow(module, index), index % 2 == 0, value, -100000.0f, 100000.0f);
        else
            WriteMinMaxCurveScalar(*NoiseCurveOfRow(module, index), index % 2 == 0, value);
        return;
    }
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 7: module.frequency = ParticleSystemModule::ClampToRange(value, 0.0001f, 100000.0f); break;
        case 8: module.damping = value != 0.0f; break;
        case 9: module.octaveMultiplier = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        default: module.octaveScale = ParticleSystemModule::ClampToRange(value, 1.0f, 4.0f); break;
    }
}
