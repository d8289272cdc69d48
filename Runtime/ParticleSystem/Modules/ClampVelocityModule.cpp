#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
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

struct Rotation3
{
    float m[3][3];
    Vector3f operator*(const Vector3f& v) const
    {
        return Vector3f(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
    }
};

Rotation3 UpperLeft(const Matrix4x4f& matrix)
{
    Rotation3 r;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r.m[row][column] = matrix.Get(row, column);
    return r;
}

Rotation3 Identity()
{
    return Rotation3{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

Vector3f TotalVelocity(const ParticleSystemParticles& particles, size_t i)
{
    return Vector3f(particles.velocity[0][i] + particles.animatedVelocity[0][i], particles.velocity[1][i] + particles.animatedVelocity[1][i],
        particles.velocity[2][i] + particles.animatedVelocity[2][i]);
}

void StoreVelocity(ParticleSystemParticles& particles, size_t i, const Vector3f& total)
{
    for (int axis = 0; axis < 3; ++axis)
        particles.velocity[axis][i] = total[axis] - particles.animatedVelocity[axis][i];
}

float PullTowards(float speed, float limit, float k)
{
    return speed > limit ? speed + k * (limit - speed) : speed;
}

template<int Mode>
void LimitPerAxis(const ClampVelocityModule& module, ParticleSystemParticles& particles, size_t first, size_t end, const float k[4], const Rotation3& into,
    const Rotation3& back)
{
    const MinMaxCurve* curves[3] = {&module.x, &module.y, &module.z};
    for (size_t i = first; i < end; ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        Rand generator(particles.randomSeed[i] + ClampVelocityModule::kLimitStream);
        Vector3f u = into * TotalVelocity(particles, i);
        for (int axis = 0; axis < 3; ++axis)
        {
            const float r = ParticleRandomFloat(generator.Get());
            const float limit = ModuleCurveValue<Mode>(*curves[axis], t, r);
            const float s = PullTowards(std::fabs(u[axis]), limit, k[(i - first) & 3]);
            u[axis] = u[axis] > 0.0f ? s : (u[axis] < 0.0f ? -s : 0.0f);
        }
        StoreVelocity(particles, i, back * u);
    }
}

template<int Mode>
void LimitMagnitude(const MinMaxCurve& curve, ParticleSystemParticles& particles, size_t first, size_t end, const float k[4])
{
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f v = TotalVelocity(particles, i);
        const float q = v.x * v.x + v.y * v.y + v.z * v.z;
        const float length = std::sqrt(q);
        const float r = ParticleRandom01(particles.randomSeed[i], ClampVelocityModule::kLimitStream);
        const float speed = PullTowards(length, ModuleCurveValue<Mode>(curve, particles.agePercent[i] * 0.01f, r), k[(i - first) & 3]);
        const Vector3f direction = q > 1e-30f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
        StoreVelocity(particles, i, direction * speed);
    }
}

template<int Mode>
void ApplyDrag(const ClampVelocityModule& module, ParticleSystemParticles& particles, size_t first, size_t end, const float dt[4])
{
    const bool current = particles.UsesNoiseSize();
    const bool threeAxes = particles.Uses3DSize();
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f v = TotalVelocity(particles, i);
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const float r = ParticleRandom01(particles.randomSeed[i], ClampVelocityModule::kDragStream);
        const float drag = ModuleCurveValue<Mode>(module.drag, particles.agePercent[i] * 0.01f, r);
        const ParticleFloatStream* sizes = current ? particles.noiseSize : particles.size;
        float size = sizes[0][i];
        if (threeAxes)
            size = std::max(size, std::max(sizes[1][i], sizes[2][i]));
        const float area = module.multiplyDragByParticleSize ? kPi * (size * 0.5f) * (size * 0.5f) : 1.0f;
        const float speedFactor = module.multiplyDragByParticleVelocity ? speed * speed : 1.0f;
        const float slowed = std::max(0.0f, speed - dt[(i - first) & 3] * drag * area * speedFactor);
        const Vector3f direction = speed > 1e-15f ? v / speed : Vector3f(0.0f, 0.0f, 0.0f);
        StoreVelocity(particles, i, direction * slowed);
    }
}
}

void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t first,
    size_t end, math::float4 dt) const
{
    end = std::min(end, particles.GetParticleCount());
    if (first >= end)
        return;
    float steps[4];
    _mm_storeu_ps(steps, dt);
    if (dampen > 0.0f)
    {
        float k[4];
        for (int lane = 0; lane < 4; ++lane)
            k[lane] = 1.0f - std::pow(1.0f - dampen, 30.0f * steps[lane]);
        if (separateAxis)
        {
            const bool worldSimulation = settings.moveWithTransform == kSimulationSpaceWorld;
            Rotation3 into = Identity();
            Rotation3 back = Identity();
            if (worldSimulation != inWorldSpace)
            {
                into = UpperLeft(inWorldSpace ? state.localToWorld : state.worldToLocal);
                back = UpperLeft(inWorldSpace ? state.worldToLocal : state.localToWorld);
            }
            WithCurveMode(x.minMaxState, [&](auto mode) { LimitPerAxis<decltype(mode)::value>(*this, particles, first, end, k, into, back); });
        }
        else
            WithCurveMode(magnitude.minMaxState, [&](auto mode) { LimitMagnitude<decltype(mode)::value>(magnitude, particles, first, end, k); });
    }
    if (drag.scalar != 0.0f)
        WithCurveMode(drag.minMaxState, [&](auto mode) { ApplyDrag<decltype(mode)::value>(*this, particles, first, end, steps); });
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
