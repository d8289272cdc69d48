#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include <algorithm>
#include <optional>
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
float Direction(uint32_t seed, float threshold)
{
    return ParticleRandom01(seed, RotationModule::kDirectionStream) > threshold ? 1.0f : -1.0f;
}

// The integral of one curve from 0 to t, lerped by r: the two-segment form when the curve has
// it, else the piecewise form of every key segment. Mode 1 integrates the max curve twice.
struct RotationIntegral
{
    bool twoSegment = false;
    MinMaxTwoSegmentCubics fast;
    MinMaxSegmentedCubics general;

    explicit RotationIntegral(const MinMaxCurve& curve)
    {
        twoSegment = curve.IsOptimized();
        if (twoSegment)
        {
            fast.Build(curve);
            fast.Integrate();
        }
        else
        {
            general.Build(curve);
            general.Integrate();
        }
    }
    float At(float t, float r) const
    {
        float low, high;
        if (twoSegment)
        {
            low = fast.min.EvaluateIntegral(t);
            high = fast.max.EvaluateIntegral(t);
        }
        else
        {
            low = _mm_cvtss_f32(general.min.EvaluateIntegral(math::Splat(t)));
            high = _mm_cvtss_f32(general.max.EvaluateIntegral(math::Splat(t)));
        }
        return low + r * (high - low);
    }
};
}

void RotationModule::UpdateAngularVelocity(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const
{
    if (!particles.UsesAngularVelocity())
        return;
    end = std::min(end, particles.GetParticleCount());
    const bool threeAxes = separateAxes && particles.Uses3DRotation();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    const float* ages = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    for (int axis = threeAxes ? 0 : 2; axis < 3; ++axis)
    {
        float* angular = particles.angularVelocity[axis].data();
        WithCurveMode(curves[axis]->minMaxState, [&](auto mode) {
            for (size_t i = first; i < end; ++i)
            {
                const float r = ParticleRandom01(seeds[i], kChoiceStream);
                angular[i] += Direction(seeds[i], directionThreshold) * ModuleCurveValue<decltype(mode)::value>(*curves[axis], ages[i] * 0.01f, r);
            }
        });
    }
}

void RotationModule::IntegratePrewarm(ParticleSystemParticles& particles, float directionThreshold, size_t first, size_t end) const
{
    end = std::min(end, particles.GetParticleCount());
    const bool threeAxes = separateAxes && particles.Uses3DRotation();
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    const float* ages = particles.agePercent.data();
    const float* inverseLifetimes = particles.inverseStartLifetime.data();
    const uint32_t* seeds = particles.randomSeed.data();
    for (int axis = threeAxes ? 0 : 2; axis < 3; ++axis)
    {
        const MinMaxCurve& axisCurve = *curves[axis];
        const bool curveMode = IsCurveMode(axisCurve.minMaxState);
        std::optional<RotationIntegral> integral;
        if (curveMode)
            integral.emplace(axisCurve);
        float* rotation = particles.rotation[axis].data();
        for (size_t i = first; i < end; ++i)
        {
            // An endless life has no elapsed share to integrate; the step kernel drives it.
            if (!(inverseLifetimes[i] > 0.0f))
                continue;
            const float lifetime = _mm_cvtss_f32(math::Recip(math::Splat(inverseLifetimes[i])));
            const float t = ages[i] * 0.01f;
            const float r = ParticleRandom01(seeds[i], kChoiceStream);
            const float angle = curveMode ? integral->At(t, r) : t * axisCurve.Evaluate(t, r);
            rotation[i] += lifetime * Direction(seeds[i], directionThreshold) * angle;
        }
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
