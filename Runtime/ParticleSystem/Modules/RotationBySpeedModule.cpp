#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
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

namespace
{
// One kernel per curve mode, so that the particle loop tests no mode.
template<int Mode>
float RotationBySpeedValue(const MinMaxCurve& curve, float u, uint32_t seed)
{
    if constexpr (Mode == kMinMaxCurveScalar)
        return curve.scalar;
    else if constexpr (Mode == kMinMaxCurveTwoScalars)
    {
        const float r = ParticleRandom01(seed, RotationBySpeedModule::kChoiceStream);
        return curve.minScalar + r * (curve.scalar - curve.minScalar);
    }
    else if constexpr (Mode == kMinMaxCurveCurve)
        return curve.Evaluate(u, 0.0f);
    else if constexpr (Mode == kMinMaxCurveTwoCurves)
        return curve.Evaluate(u, ParticleRandom01(seed, RotationBySpeedModule::kChoiceStream));
    else
        return curve.Evaluate(u, ParticleRandom01(seed, RotationBySpeedModule::kChoiceStream));
}

template<int Mode>
void AddRotationBySpeed(ParticleSystemParticles& particles, const MinMaxCurve& curve, const ParticleSpeedRange& range, float randomizeDirection, int axis, size_t first, size_t end)
{
    float* angular = particles.angularVelocity[axis].data();
    const uint32_t* seeds = particles.randomSeed.data();
    for (size_t i = first; i < end; ++i)
    {
        const float vx = particles.velocity[0][i] + particles.animatedVelocity[0][i];
        const float vy = particles.velocity[1][i] + particles.animatedVelocity[1][i];
        const float vz = particles.velocity[2][i] + particles.animatedVelocity[2][i];
        const float u = range.Map(std::sqrt(vx * vx + vy * vy + vz * vz));
        const float value = RotationBySpeedValue<Mode>(curve, u, seeds[i]);
        const float sign = ParticleRandom01(seeds[i], RotationBySpeedModule::kDirectionStream) > randomizeDirection ? 1.0f : -1.0f;
        angular[i] += sign * value;
    }
}

void AddRotationBySpeedOnAxis(ParticleSystemParticles& particles, const MinMaxCurve& curve, const ParticleSpeedRange& range, float randomizeDirection, int axis, size_t first, size_t end)
{
    switch (curve.minMaxState)
    {
        case kMinMaxCurveScalar:
            return AddRotationBySpeed<kMinMaxCurveScalar>(particles, curve, range, randomizeDirection, axis, first, end);
        case kMinMaxCurveTwoScalars:
            return AddRotationBySpeed<kMinMaxCurveTwoScalars>(particles, curve, range, randomizeDirection, axis, first, end);
        case kMinMaxCurveCurve:
            return AddRotationBySpeed<kMinMaxCurveCurve>(particles, curve, range, randomizeDirection, axis, first, end);
        case kMinMaxCurveTwoCurves:
            return AddRotationBySpeed<kMinMaxCurveTwoCurves>(particles, curve, range, randomizeDirection, axis, first, end);
        default:
            return AddRotationBySpeed<-1>(particles, curve, range, randomizeDirection, axis, first, end);
    }
}
}

void RotationBySpeedModule::Update(ParticleSystemParticles& particles, float randomizeRotationDirection, size_t first, size_t end) const
{
    if (!particles.UsesAngularVelocity())
        return;
    end = std::min(end, particles.GetParticleCount());
    const ParticleSpeedRange mapping(range);
    if (separateAxes && particles.Uses3DRotation())
    {
        AddRotationBySpeedOnAxis(particles, x, mapping, randomizeRotationDirection, 0, first, end);
        AddRotationBySpeedOnAxis(particles, y, mapping, randomizeRotationDirection, 1, first, end);
    }
    AddRotationBySpeedOnAxis(particles, curve, mapping, randomizeRotationDirection, 2, first, end);
}
