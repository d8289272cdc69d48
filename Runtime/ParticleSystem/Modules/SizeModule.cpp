#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include <algorithm>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

SizeModule::SizeModule(MemLabelId label)
    : ParticleSystemModule(false)
    , curve(label)
    , y(label)
    , z(label)
{
    Reset();
}

void SizeModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* axis : {&curve, &y, &z})
        axis->Initialize(kMinMaxCurveCurve, 1.0f);
    separateAxes = false;
}

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
KESTU_PARTICLE_TRANSFER_INSTANCES(SizeModule)

namespace
{
// currentSize = size x the curve's value at the particles' normalised ages, four at a time; a
// constant factor is the same for every particle.
template<MinMaxCurveVariant::Value kVariant>
void ScaleSizesOverLifetime(const MinMaxCurve& curve, const ParticleSystemParticles& particles, const float* source, float* target, size_t first,
    size_t end)
{
    const ModuleCurveLanes<kVariant> lanes(curve);
    const float* ages = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    ForEachParticleGroup(first, end, [&](const ParticleGroup& group) {
        group.Store(target, math::Mul(group.Load(source), NonNegativeSizeFactor(lanes.EvaluateAtAges(group, ages, seeds, SizeModule::kChoiceStream))));
    });
}
}

void SizeModule::UpdateSize(ParticleSystemParticles& particles, size_t first, size_t end) const
{
    if (!particles.UsesNoiseSize())
        return;
    end = std::min(end, particles.GetParticleCount());
    const int axes = particles.Uses3DSize() ? 3 : 1;
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    for (int axis = 0; axis < axes; ++axis)
    {
        const float* source = particles.size[axis].data();
        float* target = particles.noiseSize[axis].data();
        WithCurveVariant(GetMinMaxCurveVariant(*curves[axis]),
            [&](auto variant) { ScaleSizesOverLifetime<decltype(variant)::value>(*curves[axis], particles, source, target, first, end); });
    }
}

void SizeModule::UpdateSingle(const ParticleSystemParticle& particle, bool threeAxes, Vector3f& size) const
{
    const float t = particle.startLifetime != 0.0f ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime : 0.0f;
    const float r = ParticleRandom01(particle.randomSeed, kChoiceStream);
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    for (int axis = 0; axis < (threeAxes ? 3 : 1); ++axis)
        size[axis] *= NonNegativeSizeFactor(curves[axis]->Evaluate(t, r));
}

namespace
{
const ModulePropertyInfo kSizeModuleProperties[] = {
    {"SizeModule.enabled", &NonObjectTypes::Bool, 0},
    {"SizeModule.curve.scalar", &NonObjectTypes::Float, 1},
    {"SizeModule.curve.minScalar", &NonObjectTypes::Float, 2},
    {"SizeModule.y.scalar", &NonObjectTypes::Float, 3},
    {"SizeModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"SizeModule.z.scalar", &NonObjectTypes::Float, 5},
    {"SizeModule.z.minScalar", &NonObjectTypes::Float, 6},
};
}

void SizeModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kSizeModuleProperties, ModulePropertyCount(kSizeModuleProperties));
}

float SizeModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const SizeModule& module = system.GetModules().size;
    const MinMaxCurve* curves[] = {&module.curve, &module.y, &module.z};
    if (index == 0)
        return ModulePropertyFlagValue(module.enabled);
    if (index < 0 || index >= ModulePropertyCount(kSizeModuleProperties))
        return 0.0f;
    return index % 2 == 1 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
}

void SizeModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kSizeModuleProperties, ModulePropertyCount(kSizeModuleProperties), index, value, false))
        return;
    SizeModule& module = system.GetModules().size;
    MinMaxCurve* curves[] = {&module.curve, &module.y, &module.z};
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        WriteMinMaxCurveScalar(*curves[(index - 1) / 2], index % 2 == 0, value);
}
