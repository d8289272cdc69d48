#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/SerializeUtility.h"

ForceModule::ForceModule(MemLabelId label)
    : ParticleSystemModule(false)
    , x(label), y(label), z(label)
{
    Reset();
}

void ForceModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* axis : {&x, &y, &z})
        axis->Initialize(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    randomizePerFrame = false;
}

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    // Every kind, the writer and the reference visit too, works the fast forms out again.
    transfer.Transfer(x, "x");
    x.SetOptimized(x.UpdateOptimizedCurves());
    transfer.Transfer(y, "y");
    y.SetOptimized(y.UpdateOptimizedCurves());
    transfer.Transfer(z, "z");
    z.SetOptimized(z.UpdateOptimizedCurves());
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ForceModule)

namespace
{
constexpr uint32_t kForceStream = 306581307u;

// The per-particle choices of the three axes: the first three outputs of a generator seeded
// with the particle's seed plus the stream offset.
void ParticleChoices(uint32_t seed, float out[3])
{
    Rand generator(seed + kForceStream);
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = ParticleRandomFloat(generator.Get());
}

float First(math::float4 v)
{
    return _mm_cvtss_f32(v);
}

Vector3f Multiply(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// Single and double integrals over [0, t] of one axis in a curve mode, lerped by r.
struct AxisIntegrals
{
    bool twoSegment = false;
    MinMaxTwoSegmentCubics fast, fastDouble;
    MinMaxSegmentedCubics general, generalDouble;

    explicit AxisIntegrals(const MinMaxCurve& curve)
    {
        twoSegment = curve.IsOptimized();
        if (twoSegment)
        {
            fast.Build(curve);
            fastDouble = fast;
            fast.Integrate();
            fastDouble.DoubleIntegrate();
        }
        else
        {
            general.Build(curve);
            generalDouble = general;
            general.Integrate();
            generalDouble.DoubleIntegrate();
        }
    }
    void At(float t, float r, float& single, float& twice) const
    {
        float low, high, lowTwice, highTwice;
        if (twoSegment)
        {
            low = fast.min.EvaluateIntegral(t);
            high = fast.max.EvaluateIntegral(t);
            lowTwice = First(fastDouble.min.EvaluateDoubleIntegral(math::Splat(t)));
            highTwice = First(fastDouble.max.EvaluateDoubleIntegral(math::Splat(t)));
        }
        else
        {
            low = First(general.min.EvaluateIntegral(math::Splat(t)));
            high = First(general.max.EvaluateIntegral(math::Splat(t)));
            lowTwice = First(generalDouble.min.EvaluateDoubleIntegral(math::Splat(t)));
            highTwice = First(generalDouble.max.EvaluateDoubleIntegral(math::Splat(t)));
        }
        single = low + r * (high - low);
        twice = lowTwice + r * (highTwice - lowTwice);
    }
};
}

Matrix3x3f ForceModule::GetSpaceTransform(const ParticleSystemUpdateData& data) const
{
    return GetModuleToSimulationMatrix(*data.readOnlyState, *data.state, inWorldSpace);
}

void ForceModule::Update(const ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, float dt)
{
    const Matrix3x3f m = GetSpaceTransform(data);
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const uint16_t mode = x.minMaxState;
    for (size_t group = first; group < end; group += 4)
    {
        float lanes[3][4] = {};
        if (randomizePerFrame)
        {
            // Every lane steps three times per group in every mode, so the sequence does not
            // depend on the mode.
            for (int axis = 0; axis < 3; ++axis)
                math::Store(lanes[axis], random.NextFloat4());
        }
        for (size_t lane = 0; lane < 4 && group + lane < end; ++lane)
        {
            const size_t i = group + lane;
            float r[3];
            if (randomizePerFrame)
                for (int axis = 0; axis < 3; ++axis)
                    r[axis] = lanes[axis][lane];
            else
                ParticleChoices(particles.randomSeed[i], r);
            const float t = particles.agePercent[i] * 0.01f;
            float force[3];
            for (int axis = 0; axis < 3; ++axis)
            {
                const MinMaxCurve& curve = *curves[axis];
                switch (mode)
                {
                    case kMinMaxCurveScalar: force[axis] = curve.scalar; break;
                    case kMinMaxCurveTwoScalars: force[axis] = curve.minScalar + r[axis] * (curve.scalar - curve.minScalar); break;
                    default: force[axis] = curve.Evaluate(t, r[axis]); break;
                }
            }
            const Vector3f dv = Multiply(m, Vector3f(force[0], force[1], force[2])) * dt;
            particles.velocity[0][i] += dv.x;
            particles.velocity[1][i] += dv.y;
            particles.velocity[2][i] += dv.z;
        }
    }
}

void ForceModule::IntegrateForNewParticles(const ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end) const
{
    if (first >= end)
        return;
    const Matrix3x3f m = GetSpaceTransform(data);
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const uint16_t mode = x.minMaxState;
    const bool curveMode = mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves;
    std::vector<AxisIntegrals> integrals;
    if (curveMode)
        for (const MinMaxCurve* curve : curves)
            integrals.emplace_back(*curve);
    for (size_t i = first; i < end; ++i)
    {
        const float t = std::min(particles.agePercent[i], 100.0f) * 0.01f;
        const float inverse = particles.invStartLifetime[i];
        const float lifetime = inverse > 0.0f ? 1.0f / inverse : 0.0f;
        float r[3];
        ParticleChoices(particles.randomSeed[i], r);
        float single[3], twice[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const MinMaxCurve& curve = *curves[axis];
            if (curveMode)
            {
                integrals[axis].At(t, r[axis], single[axis], twice[axis]);
                continue;
            }
            const float value = mode == kMinMaxCurveTwoScalars ? curve.minScalar + r[axis] * (curve.scalar - curve.minScalar) : curve.scalar;
            single[axis] = value * t;
            twice[axis] = value * t * t * 0.5f;
        }
        const Vector3f dp = Multiply(m, Vector3f(twice[0], twice[1], twice[2])) * (lifetime * lifetime);
        const Vector3f dv = Multiply(m, Vector3f(single[0], single[1], single[2])) * lifetime;
        for (int axis = 0; axis < 3; ++axis)
        {
            particles.position[axis][i] += (&dp.x)[axis];
            particles.velocity[axis][i] += (&dv.x)[axis];
        }
    }
}

void ForceModule::GetBoundsOffset(float maxLifetime, const Matrix4x4f& matrix, Vector3f& outMin, Vector3f& outMax) const
{
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    Vector2f ranges[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        curves[axis]->FindDoubleIntegralRange(ranges[axis]);
        ranges[axis] = ranges[axis] * (maxLifetime * maxLifetime);
    }
    outMin = Vector3f(ranges[0].x, ranges[1].x, ranges[2].x);
    outMax = Vector3f(ranges[0].y, ranges[1].y, ranges[2].y);
    if (!inWorldSpace)
        return;
    // The axis-aligned box of the transformed box.
    const Vector3f centre = (outMin + outMax) * 0.5f;
    const Vector3f extent = (outMax - outMin) * 0.5f;
    Vector3f newCentre, newExtent;
    for (int row = 0; row < 3; ++row)
    {
        float c = 0.0f, e = 0.0f;
        for (int column = 0; column < 3; ++column)
        {
            c += matrix.Get(row, column) * (&centre.x)[column];
            e += std::fabs(matrix.Get(row, column)) * (&extent.x)[column];
        }
        (&newCentre.x)[row] = c;
        (&newExtent.x)[row] = e;
    }
    outMin = newCentre - newExtent;
    outMax = newCentre + newExtent;
}

namespace
{
const ModulePropertyInfo kForceModuleProperties[] = {
    {"ForceModule.enabled", &NonObjectTypes::Bool, 0},
    {"ForceModule.x.scalar", &NonObjectTypes::Float, 1},
    {"ForceModule.x.minScalar", &NonObjectTypes::Float, 2},
    {"ForceModule.y.scalar", &NonObjectTypes::Float, 3},
    {"ForceModule.y.minScalar", &NonObjectTypes::Float, 4},
    {"ForceModule.z.scalar", &NonObjectTypes::Float, 5},
    {"ForceModule.z.minScalar", &NonObjectTypes::Float, 6},
    {"ForceModule.randomizePerFrame", &NonObjectTypes::Bool, 7},
};
}

void ForceModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kForceModuleProperties, ModulePropertyCount(kForceModuleProperties));
}

float ForceModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const ForceModule& module = system.GetModules().force;
    const MinMaxCurve* curves[] = {&module.x, &module.y, &module.z};
    if (index >= 1 && index <= 6)
        return index % 2 == 1 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 7: return ModulePropertyFlagValue(module.randomizePerFrame);
        default: return 0.0f;
    }
}

void ForceModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kForceModuleProperties, ModulePropertyCount(kForceModuleProperties), index, value, false))
        return;
    ForceModule& module = system.GetModules().force;
    MinMaxCurve* curves[] = {&module.x, &module.y, &module.z};
    if (index >= 1 && index <= 6)
        WriteMinMaxCurveScalar(*curves[(index - 1) / 2], index % 2 == 0, value);
    else if (index == 0)
        module.enabled = ModulePropertyFlag(value);
    else
        module.randomizePerFrame = ModulePropertyFlag(value);
}
