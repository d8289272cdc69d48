#include "Runtime/ParticleSystem/ParticleSystemEmission.h"
#include "Runtime/ParticleSystem/Modules/ShapeEmission.h"
#include "Runtime/ParticleSystem/Modules/ShapeMeshCache.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/Curves/CurveRanges.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleSystemTransform.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

namespace
{
constexpr uint32_t kInheritVelocityStream = 3401255u;

size_t RoundUp4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// The part of the step since a new particle's birth: spread over the step for rate particles,
// almost none for bursts.
float BirthFraction(const ParticleSystemEmissionState& emission, size_t u, uint32_t rateCount)
{
    return std::clamp(u < rateCount ? emission.reciprocal * (emission.carry + float(u)) : 0.0f, 1e-6f, 1.0f);
}

// Script emissions run on the main thread between updates, as one zero-length step at the
// current system time; the emitter's saved transform is put back afterwards.
struct SavedTransform
{
    explicit SavedTransform(ParticleSystemState& state)
        : state(state), localToWorld(state.localToWorld), worldToLocal(state.worldToLocal), rotation(state.rotation), shapeScale(state.shapeScale), particleScale(state.particleScale)
    {
    }
    ~SavedTransform()
    {
        state.localToWorld = localToWorld;
        state.worldToLocal = worldToLocal;
        state.rotation = rotation;
        state.shapeScale = shapeScale;
        state.particleScale = particleScale;
    }
    ParticleSystemState& state;
    Matrix4x4f localToWorld, worldToLocal;
    Matrix3x3f rotation;
    Vector3f shapeScale, particleScale;
};

void NoteExplicitSize(ParticleSystemState& state, const Vector3f& size)
{
    state.largestExplicitSize = std::max({state.largestExplicitSize, size.x, size.y, size.z});
}

// The name the limit's messages give: the game object's.
const char* SystemName(const ParticleSystem& system)
{
    const GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// The streams a script's particle record needs.
void AddRecordStreams(ParticleSystemParticles& particles, ParticleSystemState& state, const ParticleSystemParticle& record, bool rotation3D, bool size3D)
{
    const Vector3f& angular = record.angularVelocity;
    if (angular.x != 0.0f || angular.y != 0.0f || angular.z != 0.0f)
        particles.AddAngularVelocity();
    if (rotation3D)
    {
        particles.Add3DRotation();
        state.explicit3DRotation = true;
    }
    if (size3D)
    {
        particles.Add3DSize();
        state.explicit3DSize = true;
    }
    const Vector3f& axis = record.axisOfRotation;
    if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f)
        particles.AddAxisOfRotation();
}
}

size_t EstimateCapacity(const ParticleSystem& system)
{
    const ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemEmissionData& emission = modules.emission.GetData();
    // In double and capped before converting: an infinite lifetime is allowed.
    const double lifetime = CalculateMinMaxCurveValueRange(modules.initial.startLifetime).y;
    const double rates = double(CalculateMinMaxCurveValueRange(emission.rateOverTime).y) + double(CalculateMinMaxCurveValueRange(emission.rateOverDistance).y);
    double estimate = std::ceil(lifetime * rates);
    if (!(estimate >= 0.0))
        estimate = lifetime > 0.0 && rates > 0.0 ? kMaxCapacityEstimate : 0.0;
    double largestBurstSum = 0.0;
    const int32_t bursts = std::clamp(emission.burstCount, 0, int32_t(ParticleSystemEmissionData::kMaxBursts));
    for (int32_t i = 0; i < bursts; ++i)
    {
        double sum = 0.0;
        for (int32_t j = i; j < bursts; ++j)
            if (j == i || double(emission.bursts[j].time) <= double(emission.bursts[i].time) + lifetime)
                sum += std::max(double(emission.bursts[j].countCurve.scalar), 0.0);
        largestBurstSum = std::max(largestBurstSum, sum);
    }
    estimate = std::min(estimate + largestBurstSum, kMaxCapacityEstimate);
    if (system.GetReadOnlyState().ringBufferMode == 0)
        estimate = std::min(estimate, double(GetMaxParticles(system)));
    return size_t(estimate);
}

void ReserveCapacity(ParticleSystem& system)
{
    system.GetParticleStorage().SetCapacity((EstimateCapacity(system) + 31) & ~size_t(31));
}

size_t GetMaxParticles(const ParticleSystem& system)
{
    return std::min(size_t(std::max(system.GetInitialModule().maxNumParticles, 0)), kMaxParticlesPerSystem);
}

size_t AcquireSlots(ParticleSystem& system, ParticleSystemParticles& particles, size_t& count, size_t& oldCount)
{
    const size_t current = particles.GetParticleCount();
    const size_t maxParticles = GetMaxParticles(system);
    const size_t asked = count;
    oldCount = current;
    if (system.GetReadOnlyState().ringBufferMode == 0)
    {
        count = current >= maxParticles ? 0 : std::min(count, maxParticles - current);
    }
    else
    {
        // A ring buffer keeps only the newest maxNumParticles of one emission: granting more
        // would grow the buffer far past what it keeps.
        count = std::min(count, maxParticles);
    }
    ParticleSystemState& state = system.GetState();
    // Cut by the engine's limit rather than by the system's own maximum: said once.
    const int32_t ownMaximum = system.GetInitialModule().maxNumParticles;
    if (count < asked && size_t(std::max(ownMaximum, 0)) > kMaxParticlesPerSystem && !state.particleLimitReported)
    {
        state.particleLimitReported = true;
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, system.GetInstanceID(), kParticleLimitWarning, SystemName(system),
            int(ownMaximum));
    }
    if (count == 0)
        return RoundUp4(current);
    const size_t first = RoundUp4(current);
    const size_t size = RoundUp4(first + count);
    if (!particles.TrySetCapacity((size + 31) & ~size_t(31)))
    {
        if (!state.particleMemoryReported)
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, system.GetInstanceID(), kParticleMemoryError, size, SystemName(system));
        state.particleMemoryReported = true;
        count = 0;
        return first;
    }
    particles.SetParticleCount(size);
    return first;
}

void InitialiseNewParticles(ParticleSystemUpdateData& data, const ParticleSystemEmissionState& emission, bool inWorldSpace, const Vector3f& emitterVelocity,
    const Matrix4x4f& emitterMatrix, ParticleSystemParticles& particles, size_t first, float t0, float step, float spread, float t1, uint32_t rateCount, size_t& granted)
{
    ParticleSystem& system = *data.system;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    InitialModule& initial = system.GetModules().initial;
    const float speedScale = settings.simulationSpeed > 0.0f ? step / settings.simulationSpeed : 0.0f;
    // The emitter's velocity at birth: added now through a constant share, else kept for the
    // kernels to scale over the lifetime.
    const InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
    const bool inheritAtBirth = inWorldSpace && inherit.enabled && inherit.mode == kInheritVelocityInitial;
    const bool inheritConstant = inherit.curve.minMaxState == kMinMaxCurveScalar || inherit.curve.minMaxState == kMinMaxCurveTwoScalars;

    const size_t end = first + granted;
    // Start values first: the step's kernels read speeds and seeds.
    initial.InitializeParticles(particles, emitterMatrix, first, _mm_set1_ps(t1));
    if (system.GetModules().lights.enabled)
        system.GetModules().lights.AssignLights(particles, first, granted);
    ShapeModule& shape = system.GetModules().shape;
    if (shape.enabled)
    {
        const EmissionTimeStep births = rateCount > 0 ? EmissionTimeStep{emission.reciprocal, emission.carry} : EmissionTimeStep{0.0f, 0.0f};
        shape.EmitParticles(data.state->shapeScale, particles, births, emitterMatrix, first, particles.UsesAxisOfRotation(), uint32_t(granted));
    }
    const bool birthVelocity = inheritAtBirth && !inheritConstant && particles.UsesEmitterVelocityAtBirth();
    for (size_t i = first; i < end; ++i)
    {
        const uint32_t seed = particles.randomSeed[i];
        const float birthTime = std::clamp(t1 + BirthFraction(emission, i - first, rateCount) * (t0 - t1), 0.0f, 1.0f);
        const float speed = initial.startSpeed.Evaluate(birthTime, ParticleRandom01(seed, kStartSpeedStream));
        const bool addShare = inheritAtBirth && inheritConstant;
        const float share = addShare ? inherit.curve.Evaluate(birthTime, ParticleRandom01(seed, kInheritVelocityStream)) : 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            particles.velocity[axis][i] *= speed;
            if (addShare)
                particles.velocity[axis][i] += emitterVelocity[axis] * share;
            if (birthVelocity)
                particles.emitterVelocity[axis][i] = emitterVelocity[axis];
        }
    }
    // The kernels for the part of the step since each particle's birth, a group of four at a time.
    for (size_t group = first; group < end; group += 4)
    {
        float laneSteps[4];
        for (size_t lane = 0; lane < 4; ++lane)
            laneSteps[lane] = BirthFraction(emission, std::min(group + lane, end - 1) - first, rateCount) * step;
        UpdateModules(data, group, std::min(group + 4, end), _mm_loadu_ps(laneSteps), true);
    }
    // Each aged and moved by the part of the step since its birth, and placed back along the
    // emitter's path.
    const bool angular = particles.UsesAngularVelocity();
    const int firstRotationAxis = particles.Uses3DRotation() ? 0 : 2;
    for (size_t i = first; i < end; ++i)
    {
        const float birthFraction = BirthFraction(emission, i - first, rateCount);
        const float ageStep = birthFraction * step;
        particles.agePercent[i] = std::min(particles.agePercent[i] + 100.0f * ageStep * particles.invStartLifetime[i], kParticleAgePercentDead);
        const Vector3f back = emitterVelocity * (speedScale * (spread + birthFraction));
        const float shift[3] = {back.x, back.y, back.z};
        const float modifier = particles.UsesSpeedModifier() ? particles.speedModifier[i] : 1.0f;
        for (int axis = 0; axis < 3; ++axis)
            particles.position[axis][i] += -shift[axis] + (particles.velocity[axis][i] + particles.animatedVelocity[axis][i]) * ageStep * modifier;
        if (angular)
            for (int axis = firstRotationAxis; axis < 3; ++axis)
                particles.rotation[axis][i] += particles.angularVelocity[axis][i] * ageStep;
    }
    UpdateSizes(system.GetModules(), particles, first, end);
    // The recording modules over the same part of the step: the trail clock keeps the step's
    // time (the live particles advanced it), the birth sub-emitters see each particle's own part.
    ParticleSystemModules& modules = system.GetModules();
    if (modules.trail.NeedsTrailHistoryStream())
        modules.trail.UpdateTrails(data, particles, first, end, 0.0f);
    if (modules.sub.enabled && data.subEmitterCountByType[kSubEmitterBirth] > 0)
    {
        for (size_t group = first; group < end; group += 4)
        {
            float laneSteps[4];
            for (size_t lane = 0; lane < 4; ++lane)
                laneSteps[lane] = BirthFraction(emission, std::min(group + lane, end - 1) - first, rateCount) * step;
            SubModule::UpdateBirth(data, particles, group, std::min(group + 4, end), _mm_loadu_ps(laneSteps));
        }
    }
    // Particles already dead at birth are dropped from the new ones.
    size_t live = end;
    for (size_t i = end; i-- > first;)
    {
        if (particles.agePercent[i] > 100.0f)
        {
            KillParticle(data, particles, i, live);
            --granted;
        }
    }
    particles.SetParticleCount(live);
}

void EmitParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, uint32_t rateCount, uint32_t count, float systemTime, float step, float spread)
{
    if (count == 0)
        return;
    ParticleSystem& system = *data.system;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    ParticleSystemState& state = *data.state;
    size_t granted = count;
    size_t oldCount = 0;
    const size_t first = AcquireSlots(system, particles, granted, oldCount);
    if (granted == 0)
    {
        particles.SetParticleCount(oldCount);
        return;
    }
    const float duration = settings.lengthInSec;
    const bool local = settings.moveWithTransform == kSimulationSpaceLocal;
    const Vector3f emitterVelocity = local ? Vector3f(0.0f, 0.0f, 0.0f) : state.emitterVelocity;
    const Matrix4x4f emitterMatrix = local ? Matrix4x4f::identity : state.emitterMatrix;
    InitialiseNewParticles(data, state.emission, !local, emitterVelocity, emitterMatrix, particles, first, (systemTime - step) / duration, step, spread,
        systemTime / duration, rateCount, granted);
    FinishEmission(data, particles, first, oldCount, granted, GetMaxParticles(system));
}

void FinishEmission(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t oldCount, size_t count, size_t maxParticles)
{
    if (first != oldCount)
    {
        const size_t moved = std::min(count, first - oldCount);
        const size_t from = first + count - moved;
        for (size_t k = 0; k < moved; ++k)
            particles.CopyParticle(oldCount + k, from + k);
    }
    particles.SetParticleCount(oldCount + count);
    ParticleSystemState& state = *data.state;
    const int32_t ringMode = data.readOnlyState->ringBufferMode;
    const size_t total = particles.GetParticleCount();
    if (ringMode == 0 || total <= maxParticles)
        return;
    if (maxParticles == 0)
    {
        state.ringBufferIndex = 0;
        if (ringMode == 1)
        {
            for (size_t i = 0; i < total; ++i)
                TriggerDeathSubEmitters(data, particles, i);
            particles.SetParticleCount(0);
        }
        return;
    }
    size_t index = size_t(state.ringBufferIndex) % maxParticles;
    if (ringMode == 1)
    {
        // The newest replace the oldest.
        for (size_t i = maxParticles; i < total; ++i)
        {
            TriggerDeathSubEmitters(data, particles, index);
            particles.CopyParticle(index, i);
            index = (index + 1) % maxParticles;
        }
        particles.SetParticleCount(maxParticles);
    }
    else
    {
        particles.SetParticleCount(total + 1);
        const size_t scratch = total;
        for (size_t i = oldCount; i < total; ++i)
        {
            particles.CopyParticle(scratch, i);
            particles.CopyParticle(i, index);
            particles.CopyParticle(index, scratch);
            index = (index + 1) % maxParticles;
        }
        particles.SetParticleCount(total);
    }
    state.ringBufferIndex = int32_t(index);
}

void EmitCount(ParticleSystem& system, int32_t n)
{
    if (n <= 0)
        return;
    system.EnsurePlaying();
    EnsureParticleStreams(system);
    ParticleSystemState& state = system.GetState();
    const SavedTransform saved(state);
    UpdateTransformState(system);
    // The shape's mesh source is made current as before an update: no job runs now.
    if (system.GetModules().shape.enabled)
        ValidateMeshSource(system.GetModules().shape, &system, state.localToWorld);
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), state, 0.0f);
    EmitParticles(data, system.GetParticleStorage(), 0, uint32_t(n), state.time, 0.0f, 0.0f);
}

void EmitWithParameters(ParticleSystem& system, const ParticleSystemEmitParams& params, int32_t n)
{
    if (n <= 0)
        return;
    ParticleSystemState& state = system.GetState();
    state.explicitParticles = true;
    state.procedural = false;
    system.EnsurePlaying();
    EnsureParticleStreams(system);
    UpdateTransformState(system);
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemParticles& particles = system.GetParticleStorage();
    const ParticleSystemParticle& given = params.particle;
    const bool rotation3D = params.rotationSet && (given.rotation.x != 0.0f || given.rotation.y != 0.0f) ||
        params.angularVelocitySet && (given.angularVelocity.x != 0.0f || given.angularVelocity.y != 0.0f);
    const bool size3D = params.startSizeSet && (given.startSize.x != given.startSize.y || given.startSize.z != given.startSize.x);
    AddRecordStreams(particles, state, given, rotation3D, size3D);

    // Only as many records as the buffer grants are built: a hostile count asks for nothing more.
    size_t granted = size_t(n);
    size_t oldCount = 0;
    const size_t first = AcquireSlots(system, particles, granted, oldCount);
    if (granted == 0)
    {
        particles.SetParticleCount(oldCount);
        return;
    }
    const bool world = settings.moveWithTransform != kSimulationSpaceLocal;
    const Matrix4x4f emitterMatrix = world ? state.emitterMatrix : Matrix4x4f::identity;
    InitialModule& initial = system.GetModules().initial;
    const Vector3f emitterVelocity = settings.moveWithTransform == kSimulationSpaceWorld ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    dynamic_array<ParticleSystemParticle> records(granted, MemLabelIdentifier::TempAlloc);
    for (ParticleSystemParticle& record : records)
    {
        record = given;
        record.emitterVelocity = emitterVelocity;
    }
    initial.InitializeEmitParams(settings, state, particles, emitterMatrix, params, records.data(), granted);
    const float t = settings.lengthInSec > 0.0f ? state.time / settings.lengthInSec : 0.0f;
    for (ParticleSystemParticle& record : records)
    {
        if (!params.velocitySet)
            record.velocity *= initial.startSpeed.Evaluate(t, ParticleRandom01(record.randomSeed, kStartSpeedStream));
        NoteExplicitSize(state, record.startSize);
    }
    particles.SetParticles(records.data(), granted, first);
    // The rest of the last group of four holds copies, so four-wide kernels read valid values.
    for (size_t i = first + granted; i < RoundUp4(first + granted); ++i)
        particles.SetParticles(&records[granted - 1], 1, i);
    if (system.GetModules().lights.enabled)
        system.GetModules().lights.AssignLights(particles, first, granted);
    ParticleSystemUpdateData data(system, system.GetReadOnlyState(), state, 0.0f);
    FinishEmission(data, particles, first, oldCount, granted, GetMaxParticles(system));
    // No update will come to bound them.
    if (!system.IsAlive())
        UpdateBounds(system);
}

void EmitParticleRecord(ParticleSystem& system, const ParticleSystemParticle& given)
{
    ParticleSystemState& state = system.GetState();
    state.explicitParticles = true;
    state.procedural = false;
    ParticleSystemParticle record = given;
    record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
    NoteExplicitSize(state, record.startSize);
    // Also refuses NaN.
    if (!(record.remainingLifetime > 0.0f))
        return;
    system.EnsurePlaying();
    EnsureParticleStreams(system);
    ParticleSystemParticles& particles = system.GetParticleStorage();
    AddRecordStreams(particles, state, record, (record.flags & kParticleFlag3DRotation) != 0, (record.flags & kParticleFlag3DSize) != 0);
    size_t granted = 1;
    size_t oldCount = 0;
    AcquireSlots(system, particles, granted, oldCount);
    if (granted == 0)
    {
        particles.SetParticleCount(oldCount);
        return;
    }
    record.emitterVelocity =
        system.GetReadOnlyState().moveWithTransform == kSimulationSpaceWorld ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    // The rest of its group of four holds copies, so four-wide kernels read valid values.
    const size_t groupEnd = std::min((oldCount + 4) & ~size_t(3), particles.GetParticleCount());
    for (size_t i = oldCount; i < groupEnd; ++i)
        particles.SetParticles(&record, 1, i);
    particles.SetParticleCount(oldCount + 1);
    if (system.GetModules().lights.enabled)
        system.GetModules().lights.AssignLights(particles, oldCount, 1);
    if (!system.IsAlive())
        UpdateBounds(system);
}

namespace
{
// A rotation whose y axis is up (any turn about it).
Matrix3x3f RotationFromUp(const Vector3f& up)
{
    Matrix3x3f m;
    m.SetIdentity();
    const float length = Magnitude(up);
    if (!(length > 1e-5f))
        return m;
    const Vector3f u = up / length;
    const Vector3f helper = std::fabs(u.z) < 0.9f ? Vector3f(0.0f, 0.0f, 1.0f) : Vector3f(1.0f, 0.0f, 0.0f);
    const Vector3f r = Normalize(Cross(u, helper));
    const Vector3f f = Cross(r, u);
    const Vector3f* columns[3] = {&r, &u, &f};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            m.Get(row, c) = (*columns[c])[row];
    return m;
}

Vector3f Column(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}

Vector3f TransformDirection(const Matrix4x4f& m, const Vector3f& v)
{
    return Column(m, 0) * v.x + Column(m, 1) * v.y + Column(m, 2) * v.z;
}
}

void TriggeredEmit(ParticleSystem& system, const ParticleEmissionRequest& request)
{
    if (request.count == 0 || request.emission == nullptr)
        return;
    ParticleSystemState& state = system.GetState();
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    InitialModule& initial = system.GetModules().initial;
    // Dead before they could be seen.
    if (IsWorldPlaying() && request.simulateAfter >= initial.startLifetime.scalar)
        return;
    ParticleSystemUpdateData data(system, settings, state, request.step);
    ParticleSystemParticles& particles = system.GetParticleStorage();

    // The frame looks along the velocity, up as near the emitter's up as that allows.
    const float speed = Magnitude(request.velocity);
    const Vector3f direction = speed > 1e-5f ? request.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f forwardAxis = Column(state.localToWorld, 2), upAxis = Column(state.localToWorld, 1);
    const float c = std::fabs(Dot(forwardAxis, direction));
    const Vector3f up = upAxis * c + forwardAxis * (1.0f - c);
    Matrix3x3f rotation;
    if (!LookRotationToMatrix(direction, up, rotation))
        rotation = RotationFromUp(up);
    rotation *= state.rotation;
    Matrix4x4f frame;
    frame.FromMatrix3x3f(rotation);
    frame.Get(0, 3) = request.position.x;
    frame.Get(1, 3) = request.position.y;
    frame.Get(2, 3) = request.position.z;
    Vector3f velocity = request.velocity;
    if (settings.moveWithTransform != kSimulationSpaceWorld)
    {
        Matrix4x4f local = state.worldToLocal;
        local *= frame;
        local.Scale(state.particleScale);
        frame = local;
        velocity = TransformDirection(state.worldToLocal, velocity);
    }

    const float simulateAfter = std::isfinite(request.simulateAfter) ? std::max(request.simulateAfter, 0.0f) : 0.0f;
    float stepLength = GetStepLength(true, settings.useUnscaledTime, simulateAfter);
    if (simulateAfter > 10.0f && !(stepLength > 1.0f))
        stepLength = std::min(settings.lengthInSec, 1.0f);
    else if (simulateAfter > 5.0f && !(stepLength > 0.2f))
        stepLength = std::min(settings.lengthInSec, 0.2f);

    initial.SetInheritValues(request.inherited);
    size_t count = request.count;
    size_t oldCount = 0;
    const size_t first = AcquireSlots(system, particles, count, oldCount);
    if (count == 0)
    {
        initial.SetInheritValues(SubEmitterInheritValues());
        particles.SetParticleCount(oldCount);
        return;
    }
    InitialiseNewParticles(data, *request.emission, true, velocity, frame, particles, first, request.t0, request.step, 0.0f, request.t1, request.rateCount, count);
    initial.SetInheritValues(SubEmitterInheritValues());

    if (stepLength > 1e-4f)
        for (float left = simulateAfter; left >= stepLength && count > 0 && particles.GetParticleCount() > first; left -= stepLength)
            SimulateStep(data, first, first + count, stepLength, &count);
    FinishEmission(data, particles, first, oldCount, count, GetMaxParticles(system));
}
