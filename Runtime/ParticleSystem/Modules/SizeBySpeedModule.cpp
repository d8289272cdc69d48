#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

SizeBySpeedModule::SizeBySpeedModule(MemLabelId label)
    : ParticleSystemModule(false)
    , curve(label)
    , y(label)
    , z(label)
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* axis : {&curve, &y, &z})
        axis->Initialize(kMinMaxCurveCurve, 1.0f);
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
}

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(range, "range");
    ClampSpeedRange(range);
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
KESTU_PARTICLE_TRANSFER_INSTANCES(SizeBySpeedModule)

namespace
{
// target = source x the curve's value at the particles' speeds mapped into the range, four at a
// time; the speed is the length of velocity + module velocity through the refined estimate.
template<MinMaxCurveVariant::Value kVariant>
void ScaleSizesBySpeed(const MinMaxCurve& curve, const ParticleSpeedRange& mapping, const ParticleSystemParticles& particles, const float* source,
    float* target, size_t first, size_t end)
{
    const ModuleCurveLanes<kVariant> lanes(curve);
    const math::float4 scale = math::Splat(mapping.scale), offset = math::Splat(mapping.offset);
    const uint32_t* seeds = particles.randomSeed.data();
    ForEachParticleGroup(first, end, [&](const ParticleGroup& group) {
        math::float4 t = math::Zero();
        if constexpr (ModuleCurveLanes<kVariant>::kUsesTime)
        {
            math::float4 q = math::Zero();
            for (int axis = 0; axis < 3; ++axis)
            {
                const math::float4 v = math::Add(group.Load(particles.velocity[axis].data()), group.Load(particles.animatedVelocity[axis].data()));
                q = math::Add(q, math::Mul(v, v));
            }
            const math::float4 n = math::Add(math::Mul(math::Sqrt(q), scale), offset);
            t = _mm_min_ps(_mm_max_ps(n, math::Zero()), math::Splat(1.0f));
        }
        group.Store(target, math::Mul(group.Load(source), NonNegativeSizeFactor(lanes.Evaluate(group, t, seeds, SizeBySpeedModule::kChoiceStream))));
    });
}
}

void SizeBySpeedModule::UpdateSize(ParticleSystemParticles& particles, size_t first, size_t end, bool sizeAlreadyWritten) const
{
    if (!particles.UsesNoiseSize())
        return;
    end = std::min(end, particles.GetParticleCount());
    const int axes = particles.Uses3DSize() ? 3 : 1;
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    const ParticleSpeedRange mapping(range);
    for (int axis = 0; axis < axes; ++axis)
    {
        const float* source = (sizeAlreadyWritten ? particles.noiseSize[axis] : particles.size[axis]).data();
        float* target = particles.noiseSize[axis].data();
        WithCurveVariant(GetMinMaxCurveVariant(*curves[axis]),
            [&](auto variant) { ScaleSizesBySpeed<decltype(variant)::value>(*curves[axis], mapping, particles, source, target, first, end); });
    }
}

void SizeBySpeedModule::UpdateSingle(const ParticleSystemParticle& particle, bool threeAxes, Vector3f& size) const
{
    const Vector3f v = particle.velocity + particle.animatedVelocity;
    const float t = ParticleSpeedRange(range).Map(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    const float r = ParticleRandom01(particle.randomSeed, kChoiceStream);
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    for (int axis = 0; axis < (threeAxes ? 3 : 1); ++axis)
        size[axis] *= NonNegativeSizeFactor(curves[axis]->Evaluate(t, r));
}

namespace
{
const ModulePropertyInfo kSizeBySpeedModuleProperties[] = {
    {"SizeBySpeedModule.enabled", &NonObjectTypes::Bool, 0},
    {"SizeBySpeedModule.curve.scalar", &NonObjectTypes::Float, 1},
    {"SizeBySpeedModule.curve.minScalar", &NonObjectTypes::Float, 2},
    {"SizeBySpeedModule.y.scalar", &NonObjectTypes::Float, 3},
    {"SizeBySpeedModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"SizeBySpeedModule.z.scalar", &NonObjectTypes::Float, 5},
    {"SizeBySpeedModule.z.minScalar", &NonObjectTypes::Float, 6},
    {"SizeBySpeedModule.range.x", &NonObjectTypes::Float, 7},
    {"SizeBySpeedModule.range.y", &NonObjectTypes::Float, 8},
};
}

void SizeBySpeedModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kSizeBySpeedModuleProperties, ModulePropertyCount(kSizeBySpeedModuleProperties));
}

float SizeBySpeedModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const SizeBySpeedModule& module = system.GetModules().sizeBySpeed;
    const MinMaxCurve* curves[] = {&module.curve, &module.y, &module.z};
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

void SizeBySpeedModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kSizeBySpeedModuleProperties, ModulePropertyCount(kSizeBySpeedModuleProperties), index, value, false))
        return;
    SizeBySpeedModule& module = system.GetModules().sizeBySpeed;
    MinMaxCurve* curves[] = {&module.curve, &module.y, &module.z};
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
