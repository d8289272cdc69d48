#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include <algorithm>
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

InheritVelocityModule::InheritVelocityModule(MemLabelId label)
    : ParticleSystemModule(false)
    , curve(label)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    enabled = false;
    mode = kInheritVelocityInitial;
    curve.Initialize(kMinMaxCurveScalar, 0.0f);
}

bool InheritVelocityModule::NeedsEmitterVelocityStream() const
{
    return mode == kInheritVelocityInitial && (curve.minMaxState == kMinMaxCurveCurve || curve.minMaxState == kMinMaxCurveTwoCurves);
}

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    ParticleSystemModule::WriteAndClampRange(transfer, mode, 0, 1, "m_Mode");
    transfer.Transfer(curve, "m_Curve");
    ClampMinMaxCurveScalars(curve);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(InheritVelocityModule)

namespace
{
// module velocity += the emitter's velocity of this step (kCurrent) or of each particle's birth
// x the curve's share at the particle's age, four particles at a time.
template<bool kCurrent, MinMaxCurveVariant::Value kVariant>
void AddInheritedVelocity(const MinMaxCurve& curve, const Vector3f& emitterVelocity, ParticleSystemParticles& particles, size_t first, size_t end)
{
    const ModuleCurveLanes<kVariant> lanes(curve);
    const float* ages = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    ForEachParticleGroup(first, end, [&](const ParticleGroup& group) {
        const math::float4 share = lanes.EvaluateAtAges(group, ages, seeds, InheritVelocityModule::kChoiceStream);
        for (int axis = 0; axis < 3; ++axis)
        {
            const math::float4 source = kCurrent ? math::Splat(emitterVelocity[axis]) : group.Load(particles.emitterVelocity[axis].data());
            float* target = particles.animatedVelocity[axis].data();
            group.Store(target, math::Add(group.Load(target), math::Mul(source, share)));
        }
    });
}
}

void InheritVelocityModule::UpdateInheritVelocity(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
    size_t first, size_t end) const
{
    if (settings.moveWithTransform != kSimulationSpaceWorld)
        return;
    const bool current = mode == kInheritVelocityCurrent;
    // The constant share of the birth velocity was added once, at birth.
    if (!current && !IsCurveMode(curve.minMaxState))
        return;
    if (!current && !particles.UsesEmitterVelocityAtBirth())
        return;
    end = std::min(end, particles.GetParticleCount());
    WithCurveVariant(GetMinMaxCurveVariant(curve), [&](auto variant) {
        if (current)
            AddInheritedVelocity<true, decltype(variant)::value>(curve, state.emitterVelocity, particles, first, end);
        else
            AddInheritedVelocity<false, decltype(variant)::value>(curve, state.emitterVelocity, particles, first, end);
    });
}

namespace
{
const ModulePropertyInfo kInheritVelocityModuleProperties[] = {
    {"InheritVelocityModule.enabled", &NonObjectTypes::Bool, 0},
    {"InheritVelocityModule.m_Curve.scalar", &NonObjectTypes::Float, 1},
    {"InheritVelocityModule.m_Curve.minScalar", &NonObjectTypes::Float, 2},
};
}

void InheritVelocityModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kInheritVelocityModuleProperties, ModulePropertyCount(kInheritVelocityModuleProperties));
}

float InheritVelocityModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const InheritVelocityModule& module = system.GetModules().inheritVelocity;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.curve.scalar;
        case 2: return module.curve.minScalar;
        default: return 0.0f;
    }
}

void InheritVelocityModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kInheritVelocityModuleProperties, ModulePropertyCount(kInheritVelocityModuleProperties), index, value, false))
        return;
    InheritVelocityModule& module = system.GetModules().inheritVelocity;
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        WriteMinMaxCurveScalarClamped(module.curve, index == 2, value, -100000.0f, 100000.0f);
}
