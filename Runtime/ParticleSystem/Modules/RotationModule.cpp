#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include <algorithm>
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

RotationModule::RotationModule(MemLabelId label)
    : ParticleSystemModule(false)
    , x(label)
    , y(label)
    , curve(label)
{
    Reset();
}

void RotationModule::Reset()
{
    enabled = false;
    x.Initialize(kMinMaxCurveScalar, 0.0f);
    y.Initialize(kMinMaxCurveScalar, 0.0f);
    curve.Initialize(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
}

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}
KESTU_PARTICLE_TRANSFER_INSTANCES(RotationModule)

namespace
{
// +1, or -1 where the direction draw does not exceed the threshold; the same for every axis and
// both kernels, so that a prewarmed particle keeps turning its way.
math::float4 Directions(const ParticleGroup& group, const uint32_t* seeds, math::float4 threshold)
{
    const math::float4 draw = group.Random01(seeds, RotationModule::kDirectionStream);
    return math::Select(math::Splat(-1.0f), math::Splat(1.0f), _mm_cmpgt_ps(draw, threshold));
}

template<MinMaxCurveVariant::Value kVariant>
void AddAngularVelocity(const MinMaxCurve& curve, ParticleSystemParticles& particles, float* angular, math::float4 threshold, size_t first, size_t end)
{
    const ModuleCurveLanes<kVariant> lanes(curve);
    const float* ages = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    ForEachParticleGroup(first, end, [&](const ParticleGroup& group) {
        const math::float4 speed = lanes.EvaluateAtAges(group, ages, seeds, RotationModule::kChoiceStream);
        group.Store(angular, math::Add(group.Load(angular), math::Mul(Directions(group, seeds, threshold), speed)));
    });
}

// The angle a curve turns through from 0 to t per unit of lifetime, four particles at a time:
// t x the value for the constants, the integrated two-segment forms for a curve that has them,
// else the integrated piecewise form of every key segment (mode 1 integrates the max curve as
// both ends of the lerp).
template<MinMaxCurveVariant::Value kVariant>
struct AngleLanes
{
    explicit AngleLanes(const MinMaxCurve& curve)
        : values(curve)
    {
        if constexpr (kVariant == MinMaxCurveVariant::OptimizedCurve || kVariant == MinMaxCurveVariant::TwoOptimizedCurves)
        {
            fast.Build(curve);
            fast.Integrate();
        }
        else if constexpr (kVariant == MinMaxCurveVariant::GenericCurve)
        {
            general.Build(curve);
            general.Integrate();
        }
    }
    math::float4 At(math::float4 t, math::float4 r) const
    {
        if constexpr (kVariant == MinMaxCurveVariant::Constant || kVariant == MinMaxCurveVariant::TwoConstants)
            return math::Mul(t, values.Evaluate(t, r));
        else if constexpr (kVariant == MinMaxCurveVariant::GenericCurve)
            return math::Lerp(general.min.EvaluateIntegral(t), general.max.EvaluateIntegral(t), r);
        else
            return math::Lerp(fast.min.EvaluateIntegral(t), fast.max.EvaluateIntegral(t), r);
    }

    ModuleCurveLanes<kVariant> values;
    MinMaxTwoSegmentCubics fast;
    MinMaxSegmentedCubics general;
};

template<MinMaxCurveVariant::Value kVariant>
void AddPrewarmAngle(const MinMaxCurve& curve, ParticleSystemParticles& particles, float* rotation, math::float4 threshold, size_t first, size_t end)
{
    const AngleLanes<kVariant> angles(curve);
    const float* ages = particles.agePercent.data();
    const float* inverseLifetimes = particles.invStartLifetime.data();
    const uint32_t* seeds = particles.randomSeed.data();
    ForEachParticleGroup(first, end, [&](const ParticleGroup& group) {
        const math::float4 inverse = group.Load(inverseLifetimes);
        const math::float4 lifetime = math::Recip(inverse);
        const math::float4 r = group.Random01(seeds, RotationModule::kChoiceStream);
        const math::float4 angle = math::Mul(math::Mul(lifetime, Directions(group, seeds, threshold)), angles.At(group.NormalisedAges(ages), r));
        // An endless life has no elapsed share to integrate; the step kernel drives it.
        const math::float4 added = _mm_and_ps(angle, _mm_cmpgt_ps(inverse, math::Zero()));
        group.Store(rotation, math::Add(group.Load(rotation), added));
    });
}
}

void RotationModule::UpdateAngularVelocity(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const
{
    if (!particles.UsesAngularVelocity())
        return;
    end = std::min(end, particles.GetParticleCount());
    const bool threeAxes = separateAxes && particles.Uses3DRotation();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    for (int axis = threeAxes ? 0 : 2; axis < 3; ++axis)
    {
        float* angular = particles.angularVelocity[axis].data();
        WithCurveVariant(GetMinMaxCurveVariant(*curves[axis]), [&](auto variant) {
            AddAngularVelocity<decltype(variant)::value>(*curves[axis], particles, angular, math::Splat(directionThreshold), first, end);
        });
    }
}

void RotationModule::IntegratePrewarm(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const
{
    end = std::min(end, particles.GetParticleCount());
    const bool threeAxes = separateAxes && particles.Uses3DRotation();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    for (int axis = threeAxes ? 0 : 2; axis < 3; ++axis)
    {
        float* rotation = particles.rotation[axis].data();
        WithCurveVariant(GetMinMaxCurveVariant(*curves[axis]), [&](auto variant) {
            AddPrewarmAngle<decltype(variant)::value>(*curves[axis], particles, rotation, math::Splat(directionThreshold), first, end);
        });
    }
}

namespace
{
const ModulePropertyInfo kRotationModuleProperties[] = {
    {"RotationModule.enabled", &NonObjectTypes::Bool, 0},
    {"RotationModule.x.scalar", &NonObjectTypes::Float, 1},
    {"RotationModule.x.minScalar", &NonObjectTypes::Float, 2},
    {"RotationModule.y.scalar", &NonObjectTypes::Float, 3},
    {"RotationModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"RotationModule.curve.scalar", &NonObjectTypes::Float, 5},
    {"RotationModule.curve.minScalar", &NonObjectTypes::Float, 6},
};
}

void RotationModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kRotationModuleProperties, ModulePropertyCount(kRotationModuleProperties));
}

float RotationModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const RotationModule& module = system.GetModules().rotation;
    const MinMaxCurve* curves[] = {&module.x, &module.y, &module.curve};
    if (index == 0)
        return ModulePropertyFlagValue(module.enabled);
    if (index < 0 || index >= ModulePropertyCount(kRotationModuleProperties))
        return 0.0f;
    return index % 2 == 1 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
}

void RotationModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kRotationModuleProperties, ModulePropertyCount(kRotationModuleProperties), index, value, false))
        return;
    RotationModule& module = system.GetModules().rotation;
    MinMaxCurve* curves[] = {&module.x, &module.y, &module.curve};
    if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        WriteMinMaxCurveScalar(*curves[(index - 1) / 2], index % 2 == 0, value);
}
