#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

ClampVelocityModule::ClampVelocityModule(MemLabelId label)
    : ParticleSystemModule(false)
    , x(label), y(label), z(label)
    , magnitude(label)
    , drag(label)
{
    Reset();
}

void ClampVelocityModule::Reset()
{
    enabled = false;
    drag.Initialize(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
}

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    ClampMinMaxCurveScalarsToRange(x, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(y, "y");
    ClampMinMaxCurveScalarsToRange(y, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(z, "z");
    ClampMinMaxCurveScalarsToRange(z, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(magnitude, "magnitude");
    ClampMinMaxCurveScalarsToRange(magnitude, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    transfer.Align();
    ParticleSystemModule::WriteAndClamp01(transfer, dampen, "dampen");
    transfer.Transfer(drag, "drag");
    ClampMinMaxCurveScalarsPositive(drag);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ClampVelocityModule)

namespace
{
constexpr float kPi = 3.14159265358979323846f;

using math::float4;

// The upper-left 3x3 of a matrix, element (row, column).
struct Rotation3
{
    float m[3][3];

    explicit Rotation3(const Matrix4x4f& matrix)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m[row][column] = matrix.Get(row, column);
    }
    void Apply(float4 (&v)[3]) const
    {
        float4 out[3];
        for (int row = 0; row < 3; ++row)
            out[row] = math::Add(math::Add(math::Mul(math::Splat(m[row][0]), v[0]), math::Mul(math::Splat(m[row][1]), v[1])), math::Mul(math::Splat(m[row][2]), v[2]));
        for (int row = 0; row < 3; ++row)
            v[row] = out[row];
    }
};

// The group's velocity + module velocity.
void LoadTotalVelocity(const ParticleGroup& group, const ParticleSystemParticles& particles, float4 (&v)[3])
{
    for (int axis = 0; axis < 3; ++axis)
        v[axis] = math::Add(group.Load(particles.velocity[axis].data()), group.Load(particles.animatedVelocity[axis].data()));
}

// velocity = total - module velocity.
void StoreTotalVelocity(const ParticleGroup& group, ParticleSystemParticles& particles, const float4 (&total)[3])
{
    for (int axis = 0; axis < 3; ++axis)
        group.Store(particles.velocity[axis].data(), math::Sub(total[axis], group.Load(particles.animatedVelocity[axis].data())));
}

float4 LengthSquared(const float4 (&v)[3])
{
    return math::Add(math::Add(math::Mul(v[0], v[0]), math::Mul(v[1], v[1])), math::Mul(v[2], v[2]));
}

// Above the limit, a share k of the excess goes; at or below it the speed stays.
float4 PullTowards(float4 speed, float4 limit, float4 k)
{
    return math::Select(speed, math::Add(speed, math::Mul(k, math::Sub(limit, speed))), _mm_cmpgt_ps(speed, limit));
}

// v scaled to length speed along its direction (1/|v| by the refined estimate), or 0 where v has
// no length to speak of.
void SetLength(float4 (&v)[3], float4 q, float4 speed, float4 moving)
{
    const float4 scale = _mm_and_ps(math::Mul(math::Rsqrt(q), speed), moving);
    for (float4& component : v)
        component = math::Mul(component, scale);
}

// The limits of x, y and z take the first, second and third outputs of one generator per particle.
template<bool kRotated, MinMaxCurveVariant::Value kVariant>
void LimitPerAxis(const ClampVelocityModule& module, ParticleSystemParticles& particles, size_t first, size_t end, float4 k, const Rotation3& into,
    const Rotation3& back)
{
    using Lanes = ModuleCurveLanes<kVariant>;
    const Lanes limits[3] = {Lanes(module.x), Lanes(module.y), Lanes(module.z)};
    const float* ages = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    ForEachParticleGroup(first, end, [&](const ParticleGroup& group) {
        float4 t = math::Zero(), r[3] = {math::Zero(), math::Zero(), math::Zero()};
        if constexpr (Lanes::kUsesTime)
            t = group.NormalisedAges(ages);
        if constexpr (Lanes::kUsesRandom)
        {
            uint32_t tail[4];
            RandomLanes generators;
            generators.SetSeeds(group.Seeds(seeds, tail), ClampVelocityModule::kLimitStream);
            for (float4& draw : r)
                draw = generators.NextFloat4();
        }
        float4 u[3];
        LoadTotalVelocity(group, particles, u);
        if constexpr (kRotated)
            into.Apply(u);
        for (int axis = 0; axis < 3; ++axis)
        {
            const float4 s = PullTowards(math::Abs(u[axis]), limits[axis].Evaluate(t, r[axis]), k);
            // The sign of u, and 0 where u is 0.
            const float4 withSign = _mm_or_ps(s, _mm_and_ps(u[axis], math::SignMask()));
            u[axis] = _mm_andnot_ps(_mm_cmpeq_ps(u[axis], math::Zero()), withSign);
        }
        if constexpr (kRotated)
            back.Apply(u);
        StoreTotalVelocity(group, particles, u);
    });
}

template<MinMaxCurveVariant::Value kVariant>
void LimitMagnitude(const MinMaxCurve& curve, ParticleSystemParticles& particles, size_t first, size_t end, float4 k)
{
    const ModuleCurveLanes<kVariant> limits(curve);
    const float* ages = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    ForEachParticleGroup(first, end, [&](const ParticleGroup& group) {
        float4 v[3];
        LoadTotalVelocity(group, particles, v);
        const float4 q = LengthSquared(v);
        const float4 speed = PullTowards(math::Sqrt(q), limits.EvaluateAtAges(group, ages, seeds, ClampVelocityModule::kLimitStream), k);
        SetLength(v, q, speed, _mm_cmpgt_ps(q, math::Splat(1e-30f)));
        StoreTotalVelocity(group, particles, v);
    });
}

// The drag's size: the current size when the size pass keeps one, the largest axis with 3D sizes.
float4 DragSize(const ParticleGroup& group, const ParticleSystemParticles& particles)
{
    const ParticleFloatStream* sizes = particles.UsesNoiseSize() ? particles.noiseSize : particles.size;
    float4 size = group.Load(sizes[0].data());
    if (particles.Uses3DSize())
        size = _mm_max_ps(size, _mm_max_ps(group.Load(sizes[1].data()), group.Load(sizes[2].data())));
    return size;
}

template<MinMaxCurveVariant::Value kVariant>
void ApplyDrag(const ClampVelocityModule& module, ParticleSystemParticles& particles, size_t first, size_t end, float4 dt)
{
    const ModuleCurveLanes<kVariant> drags(module.drag);
    const float* ages = particles.agePercent.data();
    const uint32_t* seeds = particles.randomSeed.data();
    const float4 one = math::Splat(1.0f);
    ForEachParticleGroup(first, end, [&](const ParticleGroup& group) {
        float4 v[3];
        LoadTotalVelocity(group, particles, v);
        const float4 q = LengthSquared(v);
        const float4 speed = math::Sqrt(q);
        const float4 drag = drags.EvaluateAtAges(group, ages, seeds, ClampVelocityModule::kDragStream);
        float4 area = one;
        if (module.multiplyDragByParticleSize)
        {
            const float4 radius = math::Mul(DragSize(group, particles), math::Splat(0.5f));
            area = math::Mul(math::Splat(kPi), math::Mul(radius, radius));
        }
        const float4 speedFactor = module.multiplyDragByParticleVelocity ? math::Mul(speed, speed) : one;
        // max gives 0 for NaN as well: a drag never reverses a particle.
        const float4 slowed = _mm_max_ps(math::Sub(speed, math::Mul(math::Mul(math::Mul(dt, drag), area), speedFactor)), math::Zero());
        SetLength(v, q, slowed, _mm_cmpgt_ps(speed, math::Splat(1e-15f)));
        StoreTotalVelocity(group, particles, v);
    });
}

// The per-axis instance for the mode of x: an optimised one only when all three axes hold the
// forms it reads, so that no missing form is read; else the general one, which honours each
// axis's own mode.
MinMaxCurveVariant::Value PerAxisVariant(const ClampVelocityModule& module)
{
    const MinMaxCurveVariant::Value variant = GetMinMaxCurveVariant(module.x);
    if (variant != MinMaxCurveVariant::OptimizedCurve && variant != MinMaxCurveVariant::TwoOptimizedCurves)
        return variant;
    for (const MinMaxCurve* axis : {&module.y, &module.z})
        if (GetMinMaxCurveVariant(*axis) != variant && !(variant == MinMaxCurveVariant::OptimizedCurve && GetMinMaxCurveVariant(*axis) == MinMaxCurveVariant::TwoOptimizedCurves))
            return MinMaxCurveVariant::GenericCurve;
    return variant;
}
}

void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t first,
    size_t end, math::float4 dt) const
{
    end = std::min(end, particles.GetParticleCount());
    if (first >= end)
        return;
    if (dampen > 0.0f)
    {
        alignas(16) float steps[4], k[4];
        _mm_store_ps(steps, dt);
        for (int lane = 0; lane < 4; ++lane)
            k[lane] = 1.0f - std::pow(1.0f - dampen, 30.0f * steps[lane]);
        const float4 damping = _mm_load_ps(k);
        if (separateAxis)
        {
            Matrix4x4f toModule, toSimulation;
            const bool moves = GetModuleSpaceTransforms(settings.moveWithTransform == kSimulationSpaceWorld, inWorldSpace, state.localToWorld, state.worldToLocal, toModule, toSimulation);
            const Rotation3 into(toModule);
            const Rotation3 back(toSimulation);
            WithCurveVariant(PerAxisVariant(*this), [&](auto variant) {
                if (moves)
                    LimitPerAxis<true, decltype(variant)::value>(*this, particles, first, end, damping, into, back);
                else
                    LimitPerAxis<false, decltype(variant)::value>(*this, particles, first, end, damping, into, back);
            });
        }
        else
            WithCurveVariant(GetMinMaxCurveVariant(magnitude), [&](auto variant) { LimitMagnitude<decltype(variant)::value>(magnitude, particles, first, end, damping); });
    }
    if (drag.scalar != 0.0f)
        WithCurveVariant(GetMinMaxCurveVariant(drag), [&](auto variant) { ApplyDrag<decltype(variant)::value>(*this, particles, first, end, dt); });
}

namespace
{
const ModulePropertyInfo kClampVelocityModuleProperties[] = {
    {"ClampVelocityModule.enabled", &NonObjectTypes::Bool, 0},
    {"ClampVelocityModule.x.scalar", &NonObjectTypes::Float, 1},
    {"ClampVelocityModule.x.minScalar", &NonObjectTypes::Float, 2},
    {"ClampVelocityModule.y.scalar", &NonObjectTypes::Float, 3},
    {"ClampVelocityModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"ClampVelocityModule.z.scalar", &NonObjectTypes::Float, 5},
    {"ClampVelocityModule.z.minScalar", &NonObjectTypes::Float, 6},
    {"ClampVelocityModule.magnitude.scalar", &NonObjectTypes::Float, 7},
    {"ClampVelocityModule.magnitude.minScalar", &NonObjectTypes::Float, 8},
    {"ClampVelocityModule.dampen", &NonObjectTypes::Float, 9},
    {"ClampVelocityModule.drag.scalar", &NonObjectTypes::Float, 10},
    {"ClampVelocityModule.drag.minScalar", &NonObjectTypes::Float, 11},
};

template<class Module>
auto& ClampVelocityLimitOfRow(Module& module, int32_t index)
{
    decltype(&module.x) limits[] = {&module.x, &module.y, &module.z, &module.magnitude};
    return *limits[(index - 1) / 2];
}
}

void ClampVelocityModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kClampVelocityModuleProperties, ModulePropertyCount(kClampVelocityModuleProperties));
}

float ClampVelocityModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ClampVelocityModule& module = system.GetModules().clampVelocity;
    if (index >= 1 && index <= 8)
        return index % 2 == 1 ? ClampVelocityLimitOfRow(module, index).scalar : ClampVelocityLimitOfRow(module, index).minScalar;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 9: return module.dampen;
        case 10: return module.drag.scalar;
        case 11: return module.drag.minScalar;
        default: return 0.0f;
    }
}

void ClampVelocityModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kClampVelocityModuleProperties, ModulePropertyCount(kClampVelocityModuleProperties), index, value, false))
        return;
    ClampVelocityModule& module = system.GetModules().clampVelocity;
    if (index >= 1 && index <= 8)
    {
        WriteMinMaxCurveScalarClamped(ClampVelocityLimitOfRow(module, index), index % 2 == 0, value, 0.0f, ParticleSystemModule::kNoUpperBound);
        return;
    }
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 9: module.dampen = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        default: WriteMinMaxCurveScalarClamped(module.drag, index == 11, value, 0.0f, 100000.0f); break;
    }
}
