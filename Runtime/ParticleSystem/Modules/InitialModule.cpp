#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include <atomic>
#include <type_traits>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/SceneManager/Physics3DInterface.h"
#include "Runtime/Serialize/SerializeUtility.h"

InitialModule::InitialModule(MemLabelId label)
    : ParticleSystemModule(true)
    , startLifetime(label)
    , startSpeed(label)
    , startColor(label)
    , startSize{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}
    , startRotation{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}
    , gravityModifier(label)
{
    Reset();
}

void InitialModule::Reset()
{
    enabled = true;
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    gravityModifier.Initialize(kMinMaxCurveScalar, 0.0f);
    startLifetime.Initialize(kMinMaxCurveScalar, 5.0f);
    startSpeed.Initialize(kMinMaxCurveScalar, 5.0f);
    startColor.SetDefaults(kMinMaxGradientColor);
    for (MinMaxCurve& axis : startSize)
        axis.Initialize(kMinMaxCurveScalar, 1.0f);
    for (MinMaxCurve& axis : startRotation)
        axis.Initialize(kMinMaxCurveScalar, 0.0f);
    inherited = SubEmitterInheritValues();
    legacyInheritVelocity = 0.0f;
}

void InitialModule::ReseedRandom(const ParticleSystemReadOnlyState& settings)
{
    random.SetSeedPerLane(settings.randomSeed);
}

namespace
{
std::atomic<bool> s_GravityWarningGiven{false};
constexpr uint32_t kGravityModifierSalt = 0xE2B7C3C3u;

// The 3x3 part of m times v.
Vector3f RotateVector(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
        m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// velocity += d and animatedVelocity = 0 in one pass over the range; with per-lane steps
// (new particles, each born at its own time) d is the change per second, times each lane's step.
void AddAndClear(ParticleSystemParticles& particles, size_t first, size_t last, const Vector3f& d, const math::float4* laneSteps)
{
    float* vx = particles.velocity[0].data();
    float* vy = particles.velocity[1].data();
    float* vz = particles.velocity[2].data();
    float* ax = particles.animatedVelocity[0].data();
    float* ay = particles.animatedVelocity[1].data();
    float* az = particles.animatedVelocity[2].data();
    math::float4 dx = math::Splat(d.x), dy = math::Splat(d.y), dz = math::Splat(d.z);
    const math::float4 zero = math::Zero();
    if (laneSteps)
    {
        dx = _mm_mul_ps(dx, *laneSteps);
        dy = _mm_mul_ps(dy, *laneSteps);
        dz = _mm_mul_ps(dz, *laneSteps);
    }
    for (size_t i = first; i < last; i += 4)
    {
        _mm_store_ps(vx + i, _mm_add_ps(_mm_load_ps(vx + i), dx));
        _mm_store_ps(vy + i, _mm_add_ps(_mm_load_ps(vy + i), dy));
        _mm_store_ps(vz + i, _mm_add_ps(_mm_load_ps(vz + i), dz));
        _mm_store_ps(ax + i, zero);
        _mm_store_ps(ay + i, zero);
        _mm_store_ps(az + i, zero);
    }
}

void ClearStream(ParticleFloatStream& stream, size_t first, size_t last)
{
    float* values = stream.data();
    for (size_t i = first; i < last; i += 4)
        _mm_store_ps(values + i, math::Zero());
}
}

void InitialModule::ResetGravityWarningForTesting()
{
    s_GravityWarningGiven.store(false);
}

Vector3f InitialModule::GetGravity() const
{
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (IPhysics3D* physics = GetModuleInterface<IPhysics3D>())
        return physics->GetGravity();
    // Many update jobs may take the fallback at once: one of them warns.
    if (!s_GravityWarningGiven.exchange(true))
        WarningString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of 9.81m/sec/sec "
                      "for gravity. Disable stripping in Player Settings to fix this.");
    return Vector3f(0.0f, -9.81f, 0.0f);
}

void InitialModule::UpdateGravityAndClear(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt, bool rotationModulesActive) const
{
    const size_t last = (end + 3) & ~size_t(3);
    if (first >= last)
        return;
    const float t = state.time / settings.lengthInSec;
    const Vector3f g = GetGravity();
    // The step loop gives one step to all lanes; new particles each their own: then d is per
    // second and the lanes' steps scale it.
    const bool uniform = _mm_movemask_ps(_mm_cmpeq_ps(dt, math::Splat(_mm_cvtss_f32(dt)))) == 0xF;
    const float step = uniform ? _mm_cvtss_f32(dt) : 1.0f;
    const math::float4 laneScale = uniform ? math::Splat(1.0f) : dt;
    const bool worldSpace = settings.moveWithTransform == kSimulationSpaceWorld;
    const uint16_t mode = gravityModifier.minMaxState;
    if (mode == kMinMaxCurveTwoCurves || mode == kMinMaxCurveTwoScalars)
    {
        Vector3f d(g.x * step, g.y * step, g.z * step);
        if (!worldSpace)
            d = RotateVector(state.worldToLocal, d);
        // Between the two modifier values by each particle's own random value.
        const float low = mode == kMinMaxCurveTwoScalars ? gravityModifier.minScalar : gravityModifier.Evaluate(t, 0.0f);
        const float high = mode == kMinMaxCurveTwoScalars ? gravityModifier.scalar : gravityModifier.Evaluate(t, 1.0f);
        const math::float4 lowLanes = math::Splat(low), spread = math::Splat(high - low), zero = math::Zero();
        const math::float4 dx = math::Splat(d.x), dy = math::Splat(d.y), dz = math::Splat(d.z);
        float* vx = particles.velocity[0].data();
        float* vy = particles.velocity[1].data();
        float* vz = particles.velocity[2].data();
        float* ax = particles.animatedVelocity[0].data();
        float* ay = particles.animatedVelocity[1].data();
        float* az = particles.animatedVelocity[2].data();
        const uint32_t* seeds = particles.randomSeed.data();
        for (size_t i = first; i < last; i += 4)
        {
            const math::float4 r = ParticleRandom01x4(seeds + i, kGravityModifierSalt);
            const math::float4 m = _mm_mul_ps(_mm_add_ps(lowLanes, _mm_mul_ps(r, spread)), laneScale);
            _mm_store_ps(vx + i, _mm_add_ps(_mm_load_ps(vx + i), _mm_mul_ps(dx, m)));
            _mm_store_ps(vy + i, _mm_add_ps(_mm_load_ps(vy + i), _mm_mul_ps(dy, m)));
            _mm_store_ps(vz + i, _mm_add_ps(_mm_load_ps(vz + i), _mm_mul_ps(dz, m)));
            _mm_store_ps(ax + i, zero);
            _mm_store_ps(ay + i, zero);
            _mm_store_ps(az + i, zero);
        }
    }
    else if (g.x * g.x + g.y * g.y + g.z * g.z > 1e-8f)
    {
        const float m = mode == kMinMaxCurveCurve ? gravityModifier.Evaluate(t, 0.0f) : gravityModifier.scalar;
        Vector3f d(g.x * m * step, g.y * m * step, g.z * m * step);
        if (!worldSpace)
            d = RotateVector(state.worldToLocal, d);
        AddAndClear(particles, first, last, d, uniform ? nullptr : &laneScale);
    }
    else
    {
        for (ParticleFloatStream& axis : particles.animatedVelocity)
            ClearStream(axis, first, last);
    }
    if (rotationModulesActive && particles.UsesAngularVelocity())
    {
        if (particles.Uses3DRotation())
        {
            ClearStream(particles.angularVelocity[0], first, last);
            ClearStream(particles.angularVelocity[1], first, last);
        }
        ClearStream(particles.angularVelocity[2], first, last);
    }
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(startLifetime, "startLifetime");
    // A NaN lifetime would make immortal particles: non-finite values take the defaults.
    ReplaceNonFiniteScalars(startLifetime, 5.0f);
    ClampMinMaxCurveScalarsToRange(startLifetime, 0.0001f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(startSpeed, "startSpeed");
    ReplaceNonFiniteScalars(startSpeed, 5.0f);
    ClampMinMaxCurveScalars(startSpeed);
    transfer.Transfer(startColor, "startColor");
    static const char* const kSizeNames[3] = {"startSize", "startSizeY", "startSizeZ"};
    for (int axis = 0; axis < 3; ++axis)
    {
        transfer.Transfer(startSize[axis], kSizeNames[axis]);
        ReplaceNonFiniteScalars(startSize[axis], 1.0f);
        ClampMinMaxCurveScalarsPositive(startSize[axis]);
    }
    static const char* const kRotationNames[3] = {"startRotationX", "startRotationY", "startRotation"};
    for (int axis = 0; axis < 3; ++axis)
    {
        transfer.Transfer(startRotation[axis], kRotationNames[axis]);
        ReplaceNonFiniteScalars(startRotation[axis], 0.0f);
        ClampMinMaxCurveScalarsAngle(startRotation[axis]);
    }
    ParticleSystemModule::WriteAndClamp01(transfer, randomizeRotationDirection, "randomizeRotationDirection");
    randomizeRotationDirection = ParticleSystemModule::FiniteOr(randomizeRotationDirection, 0.0f);
    ParticleSystemModule::WriteAndClampNonNegative(transfer, maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // A plain number then, taken as it is.
            float modifier = 0.0f;
            transfer.Transfer(modifier, "gravityModifier");
            if (transfer.DidReadLastProperty())
                gravityModifier.Initialize(kMinMaxCurveScalar, ParticleSystemModule::FiniteOr(modifier, 0.0f));
            return;
        }
    }
    transfer.Transfer(gravityModifier, "gravityModifier");
    ReplaceNonFiniteScalars(gravityModifier, 0.0f);
    ClampMinMaxCurveScalars(gravityModifier);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(InitialModule)

namespace
{
const ModulePropertyInfo kInitialModuleProperties[] = {
    {"looping", &NonObjectTypes::Bool, 0},
    {"simulationSpeed", &NonObjectTypes::Float, 1},
    {"startDelay", &NonObjectTypes::Float, 2},
    {"InitialModule.startLifetime.scalar", &NonObjectTypes::Float, 3},
    {"InitialModule.startLifetime.minScalar", &NonObjectTypes::Float, 4},
    {"InitialModule.startSpeed.scalar", &NonObjectTypes::Float, 5},
    {"InitialModule.startSpeed.minScalar", &NonObjectTypes::Float, 6},
    {"InitialModule.startSize.scalar", &NonObjectTypes::Float, 7},
    {"InitialModule.startSize.minScalar", &NonObjectTypes::Float, 8},
    {"InitialModule.startSizeY.scalar", &NonObjectTypes::Float, 9},
    {"InitialModule.startSizeY.minScalar", &NonObjectTypes::Float, 10},
    {"InitialModule.startSizeZ.scalar", &NonObjectTypes::Float, 11},
    {"InitialModule.startSizeZ.minScalar", &NonObjectTypes::Float, 12},
    {"InitialModule.startRotationX.scalar", &NonObjectTypes::Float, 13},
    {"InitialModule.startRotationX.minScalar", &NonObjectTypes::Float, 14},
    {"InitialModule.startRotationY.scalar", &NonObjectTypes::Float, 15},
    {"InitialModule.startRotationY.minScalar", &NonObjectTypes::Float, 16},
    {"InitialModule.startRotation.scalar", &NonObjectTypes::Float, 17},
    {"InitialModule.startRotation.minScalar", &NonObjectTypes::Float, 18},
    {"InitialModule.startColor.minColor.r", &NonObjectTypes::Float, 19},
    {"InitialModule.startColor.minColor.g", &NonObjectTypes::Float, 20},
    {"InitialModule.startColor.minColor.b", &NonObjectTypes::Float, 21},
    {"InitialModule.startColor.minColor.a", &NonObjectTypes::Float, 22},
    {"InitialModule.startColor.maxColor.r", &NonObjectTypes::Float, 23},
    {"InitialModule.startColor.maxColor.g", &NonObjectTypes::Float, 24},
    {"InitialModule.startColor.maxColor.b", &NonObjectTypes::Float, 25},
    {"InitialModule.startColor.maxColor.a", &NonObjectTypes::Float, 26},
    {"InitialModule.randomizeRotationDirection", &NonObjectTypes::Float, 27},
    {"InitialModule.gravityModifier.scalar", &NonObjectTypes::Float, 28},
    {"InitialModule.gravityModifier.minScalar", &NonObjectTypes::Float, 29},
};

constexpr int32_t kInitialFirstCurveRow = 3;
constexpr int32_t kInitialFirstColorRow = 19;

// Rows 3-18: lifetime, speed, the three sizes, the three rotations.
template<class Module>
auto& InitialCurveOfRow(Module& module, int32_t index)
{
    const int32_t curve = (index - kInitialFirstCurveRow) / 2;
    if (curve == 0)
        return module.startLifetime;
    if (curve == 1)
        return module.startSpeed;
    return curve < 5 ? module.startSize[curve - 2] : module.startRotation[curve - 5];
}
}

void InitialModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kInitialModuleProperties, ModulePropertyCount(kInitialModuleProperties));
}

float InitialModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const InitialModule& module = system.GetModules().initial;
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    if (index >= kInitialFirstCurveRow && index < kInitialFirstColorRow)
        return index % 2 == 1 ? InitialCurveOfRow(module, index).scalar : InitialCurveOfRow(module, index).minScalar;
    if (index >= kInitialFirstColorRow && index < kInitialFirstColorRow + 8)
        return MinMaxGradientChannel(module.startColor, index - kInitialFirstColorRow);
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(settings.looping);
        case 1: return settings.simulationSpeed;
        case 2: return settings.startDelay.scalar;
        case 27: return module.randomizeRotationDirection;
        case 28: return module.gravityModifier.scalar;
        case 29: return module.gravityModifier.minScalar;
        default: return 0.0f;
    }
}

void InitialModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kInitialModuleProperties, ModulePropertyCount(kInitialModuleProperties), index, value, false))
        return;
    InitialModule& module = system.GetModules().initial;
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    if (index >= kInitialFirstCurveRow && index < kInitialFirstColorRow)
    {
        const int32_t curve = (index - kInitialFirstCurveRow) / 2;
        const bool minScalar = index % 2 == 0;
        if (curve == 0)
            WriteMinMaxCurveScalarClamped(module.startLifetime, minScalar, value, 0.0001f, ParticleSystemModule::kNoUpperBound);
        else if (curve == 1)
            WriteMinMaxCurveScalarClamped(module.startSpeed, minScalar, value, -100000.0f, 100000.0f);
        else if (curve < 5)
            WriteMinMaxCurveScalarClamped(InitialCurveOfRow(module, index), minScalar, value, 0.0f, 100000.0f);
        else
            WriteMinMaxCurveScalarClamped(InitialCurveOfRow(module, index), minScalar, value, -1745.3292f, 1745.3292f);
        return;
    }
    if (index >= kInitialFirstColorRow && index < kInitialFirstColorRow + 8)
    {
        MinMaxGradientChannel(module.startColor, index - kInitialFirstColorRow) = value;
        return;
    }
    switch (index)
    {
        case 0: settings.looping = ModulePropertyFlag(value); break;
        case 1: settings.simulationSpeed = ParticleSystemModule::ClampToRange(value, 0.0f, 100.0f); break;
        case 2: WriteMinMaxCurveScalarClamped(settings.startDelay, false, value, 0.0f, ParticleSystemModule::kNoUpperBound); break;
        case 27: module.randomizeRotationDirection = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        default: WriteMinMaxCurveScalarClamped(module.gravityModifier, index == 29, value, -100000.0f, 100000.0f); break;
    }
}
