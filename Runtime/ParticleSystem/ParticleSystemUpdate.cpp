#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBatches.h"
#include "Runtime/ParticleSystem/ParticleSystemEmission.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
Vector3f EmitterPosition(const ParticleSystemState& state)
{
    const Matrix4x4f& m = state.emitterMatrix;
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

void ResetTrailHistories(ParticleSystemParticles& particles)
{
    if (!particles.UsesTrailHistory())
        return;
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
        particles.ResetTrailHistory(i);
}

// The step loop of one update (time owed consumed step by step).
void RunStepLoop(ParticleSystemUpdateData& data, uint32_t flags, float nominal)
{
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    ParticleSystemModules& modules = system.GetModules();
    ParticleSystemParticles& particles = system.GetParticleStorage();
    const bool fixedStep = (flags & kParticleUpdateFixedStep) != 0;
    const bool batched = (flags & kParticleUpdateBatchedEmission) != 0;
    const float duration = settings.lengthInSec;
    const float loopStartTime = state.time;
    float previous = nominal;
    for (;;)
    {
        const float threshold = fixedStep ? previous : 1e-6f;
        if (!(state.timeOwed >= threshold))
            break;
        const float step = ChooseStepLength(state.timeOwed, nominal, previous, duration);
        const float t0 = state.time + (step >= duration ? 1e-6f : 0.0f);
        if (state.startDelayLeft < step)
            AdvanceTime(state, settings, step - state.startDelayLeft);
        if (!settings.looping && state.time >= duration && !state.stopEmitting)
            system.Stop(true);
        if (modules.shape.enabled)
            modules.shape.UpdateSpeedProgress(state.time / duration, step);
        if (batched)
            AgeBatches(state, step);
        else
            SimulateStep(data, 0, particles.GetParticleCount(), step, nullptr);
        if (!state.stopEmitting)
        {
            const float emissionStep = loopStartTime == 0.0f ? system.ConsumeStartDelay(step) : step;
            if (emissionStep > 0.0f && modules.emission.enabled)
            {
                uint32_t rateCount = 0;
                const uint32_t count = EmissionModule::GetTimeEmissionCount(state.emission, modules.emission.GetData(), t0, state.time, duration, rateCount);
                if (batched)
                    RecordBatch(system, rateCount, count, state.time, emissionStep);
                else
                    EmitParticles(data, particles, rateCount, count, state.time, emissionStep, std::max(state.timeOwed / step - 1.0f, 0.0f));
            }
        }
        state.timeOwed -= step;
        previous = step;
    }
}
}

float ChooseStepLength(float owed, float nominal, float previous, float duration)
{
    if (owed > 10.0f)
        return previous > 1.0f ? previous : std::min(duration, 1.0f);
    if (owed > 5.0f)
        return previous > 0.2f ? previous : std::min(duration, 0.2f);
    return std::min(owed, nominal);
}

float GetStepLength(bool fixedStep, bool useUnscaledTime, float dt)
{
    const TimeManager* time = GetTimeManagerPtr();
    if (fixedStep)
    {
        // The time manager keeps one fixed step for scaled and unscaled time.
        static_cast<void>(useUnscaledTime);
        return IsWorldPlaying() && time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    }
    const float maximum = time != nullptr ? time->GetMaximumParticleTimestep() : 0.0f;
    // A maximum of 0 (or less) would divide by zero: no sub-steps then.
    if (maximum > 0.0f && dt > maximum)
        return dt / std::ceil(dt / maximum);
    return dt;
}

void UpdateSystem(ParticleSystemUpdateData& data, uint32_t flags, int32_t raycastBudget)
{
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    ParticleSystemModules& modules = system.GetModules();
    ParticleSystemParticles& particles = system.GetParticleStorage();
    // The list holds the events of the last update only.
    ClearCollisionEvents(particles);

    state.raycastBudget = int32_t((int64_t(std::max(raycastBudget, 0)) + 3) & ~int64_t(3));
    const Vector3f emitterPosition = EmitterPosition(state);
    if (state.resetEmitterPosition)
    {
        state.previousEmitterPosition = emitterPosition;
        state.resetEmitterPosition = false;
    }
    float dt = data.deltaTime;
    if (dt > 1e-4f)
    {
        if (state.rigidbodyTracked)
            state.emitterVelocity = ((state.rigidbodyPreviousPosition - state.previousEmitterPosition) - (state.rigidbodyPosition - emitterPosition)) / dt + state.rigidbodyVelocity;
        else
            state.emitterVelocity = (emitterPosition - state.previousEmitterPosition) / dt;
    }
    particles.collisionEvents.clear();
    EnsureParticleStreams(system);

    dt *= std::max(settings.simulationSpeed, 0.0f);
    // A non-finite step (a hostile time scale) would never be used up.
    if (!std::isfinite(dt))
        return;
    const float step = GetStepLength((flags & kParticleUpdateFixedStep) != 0, settings.useUnscaledTime, dt);
    if (!(step >= kParticleMinimumStep))
        return;
    const float owedBefore = state.timeOwed;
    state.timeOwed += dt;
    const ParticleSystemEmissionData& emission = modules.emission.GetData();
    if (!state.stopEmitting && modules.emission.enabled && emission.rateOverDistance.scalar > 0.0f)
    {
        const float duration = settings.lengthInSec;
        float t = dt + owedBefore + state.time;
        t = settings.looping ? std::fmod(t, duration) : std::min(duration, t);
        const uint32_t count = EmissionModule::GetDistanceEmissionCount(state.emission, emission, t, dt, duration, state.emitterVelocity);
        EmitParticles(data, particles, count, count, t, dt, 0.0f);
    }
    RunStepLoop(data, flags, step);
    if ((flags & kParticleUpdateBatchedEmission) != 0)
        PlaceBatches(data, particles);
    if (modules.lights.enabled)
        modules.lights.Update(data, particles, 0, particles.GetParticleCount());
}

void UpdateModules(ParticleSystemUpdateData& data, size_t first, size_t end, math::float4 dt, bool newParticles)
{
    if (first >= end)
        return;
    ParticleSystem& system = *data.system;
    ParticleSystemModules& modules = system.GetModules();
    ParticleSystemParticles& particles = system.GetParticleStorage();
    modules.initial.UpdateGravityAndClear(*data.readOnlyState, *data.state, particles, first, end, dt,
        modules.rotation.enabled || modules.rotationBySpeed.enabled);
    if (modules.externalForces.enabled)
    {
        float steps[4];
        _mm_storeu_ps(steps, dt);
        if (steps[0] == steps[1] && steps[0] == steps[2] && steps[0] == steps[3])
            modules.externalForces.Update(data, particles, first, end, steps[0]);
        else
            for (size_t i = first; i < end; ++i)
                modules.externalForces.Update(data, particles, i, i + 1, steps[(i - first) & 3]);
    }
    if (modules.rotation.enabled)
        modules.rotation.UpdateAngularVelocity(particles, modules.initial.randomizeRotationDirection, first, end);
    if (modules.velocity.enabled)
    {
        float steps[4];
        _mm_storeu_ps(steps, dt);
        modules.velocity.Update(*data.readOnlyState, *data.state, particles, first, end, steps);
    }
    if (modules.noise.enabled)
    {
        // Only the step of the live particles scrolls the field.
        float laneSteps[4];
        _mm_storeu_ps(laneSteps, dt);
        modules.noise.Update(*data.readOnlyState, particles, first, end, laneSteps, !newParticles, data.state->time);
    }
    if (modules.inheritVelocity.enabled)
        modules.inheritVelocity.UpdateInheritVelocity(*data.readOnlyState, *data.state, particles, first, end);
    if (modules.force.enabled)
    {
        // The step loop gives every lane one step; new particles come a group at a time, each
        // lane with its own part of the step.
        float steps[4];
        _mm_storeu_ps(steps, dt);
        if (steps[0] == steps[1] && steps[0] == steps[2] && steps[0] == steps[3])
            modules.force.Update(data, particles, first, end, steps[0]);
        else
            for (size_t i = first; i < end; ++i)
                modules.force.Update(data, particles, i, i + 1, steps[(i - first) & 3]);
    }
    if (modules.clampVelocity.enabled)
        modules.clampVelocity.Update(*data.readOnlyState, *data.state, particles, first, end, dt);
    if (modules.rotationBySpeed.enabled)
        modules.rotationBySpeed.Update(particles, modules.initial.randomizeRotationDirection, first, end);
    // Last: the custom data reads the particles as every other module left them.
    if (modules.customData.enabled)
        modules.customData.Update(particles, first, end);
}

void UpdateSizes(const ParticleSystemModules& modules, ParticleSystemParticles& particles, size_t first, size_t end)
{
    if (modules.size.enabled)
        modules.size.UpdateSize(particles, first, end);
    if (modules.sizeBySpeed.enabled)
        modules.sizeBySpeed.UpdateSize(particles, first, end, modules.size.enabled);
    if (modules.noise.enabled)
        modules.noise.UpdateSize(particles, first, end, modules.size.enabled || modules.sizeBySpeed.enabled);
}

namespace
{
// A system this large whose modules compute spreads its step's per-particle work over the job
// workers, ranges of at least this many particles (whole groups of four) each; smaller ones stay
// on their own job.
constexpr size_t kParticlesPerUpdateJob = 16384;

struct ParticleRangeJobs
{
    size_t first, end, perJob;
    void (*body)(void* context, size_t first, size_t end);
    void* context;
};

void RunParticleRange(void* userData, uint32_t index)
{
    const ParticleRangeJobs& jobs = *static_cast<const ParticleRangeJobs*>(userData);
    const size_t first = jobs.first + size_t(index) * jobs.perJob;
    jobs.body(jobs.context, first, std::min(first + jobs.perJob, jobs.end));
}

// body over [first, end): in ranges on the job workers when there is enough work, waiting for
// them all; else at once on this thread.
template<class Body>
void ForEachParticleRange(size_t first, size_t end, Body& body)
{
    if (first >= end)
        return;
    const size_t count = end - first;
    const size_t workers = size_t(GetJobQueueWorkerCount()) + 1;
    const size_t jobCount = std::min(count / kParticlesPerUpdateJob, workers);
    if (jobCount <= 1)
    {
        body(first, end);
        return;
    }
    const size_t perJob = ((count + jobCount - 1) / jobCount + 3) & ~size_t(3);
    ParticleRangeJobs jobs{first, end, perJob, [](void* context, size_t a, size_t b) { (*static_cast<Body*>(context))(a, b); }, &body};
    JobGroupHandle handle;
    ScheduleJobForEach(handle, &RunParticleRange, &jobs, uint32_t((count + perJob - 1) / perJob));
    SyncJobGroupHandle(handle);
}

// The step's modules touch only the particles of their range (and no module state of their
// own), so ranges may run side by side; velocity curves of mixed modes are reported once a step,
// so they keep the step whole.
bool ModulesSplitByRange(const ParticleSystemModules& modules)
{
    const VelocityModule& velocity = modules.velocity;
    const bool mixedVelocity = velocity.enabled && (velocity.x.minMaxState != velocity.y.minMaxState || velocity.x.minMaxState != velocity.z.minMaxState);
    return !modules.noise.enabled && !(modules.force.enabled && modules.force.randomizePerFrame) && !mixedVelocity;
}

// Modules that compute per particle: with none, a step only streams the arrays once, which the
// memory, not the workers, bounds, and sharing it costs more than it saves.
bool StepComputes(const ParticleSystemModules& modules)
{
    return modules.externalForces.enabled || modules.rotation.enabled || modules.velocity.enabled || modules.inheritVelocity.enabled ||
        modules.force.enabled || modules.clampVelocity.enabled || modules.rotationBySpeed.enabled || modules.customData.enabled;
}

// Ages, the trails that outlive their particles stopped, and positions moved, four particles at
// a time over [first, end) (the arrays have room for whole groups).
void AgeAndMove(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, float step)
{
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    const TrailModule& trail = data.system->GetModules().trail;
    const int32_t ringMode = settings.ringBufferMode;
    const size_t maxParticles = GetMaxParticles(*data.system);
    const float cap = ringMode == 1 ? 99.99999f : kParticleAgePercentDead;
    const float loopStart = settings.ringBufferLoopRange.x;
    const float loopEnd = settings.ringBufferLoopRange.y;
    float* age = particles.agePercent.data();
    const float* inverseLifetime = particles.invStartLifetime.data();
    const math::float4 ageStep = math::Splat(100.0f * step), ageCap = math::Splat(cap);
    size_t i = first;
    // The ring's loop range: particles below maxNumParticles loop within it, one by one.
    if (ringMode == 2)
    {
        for (; i < std::min(end, maxParticles); ++i)
        {
            float a = age[i] + 100.0f * step * inverseLifetime[i];
            if (a >= 100.0f * loopEnd)
                a -= 100.0f * (loopEnd - loopStart);
            age[i] = std::min(a, cap);
        }
    }
    for (; i < end && (i & 3) != 0; ++i)
        age[i] = std::min(age[i] + 100.0f * step * inverseLifetime[i], cap);
    for (; i < end; i += 4)
    {
        // 100 step inverse as the one-by-one form rounds it: (100 step) times the inverse.
        const math::float4 a = _mm_add_ps(_mm_load_ps(age + i), _mm_mul_ps(ageStep, _mm_load_ps(inverseLifetime + i)));
        _mm_store_ps(age + i, _mm_min_ps(a, ageCap));
    }

    if (trail.NeedsTrailHistoryStream() && !trail.dieWithParticles)
    {
        for (size_t k = first; k < end; ++k)
            if (age[k] > 100.0f)
                for (int axis = 0; axis < 3; ++axis)
                    particles.velocity[axis][k] = particles.animatedVelocity[axis][k] = 0.0f;
    }

    const math::float4 s = math::Splat(step);
    const float* modifier = particles.UsesSpeedModifier() ? particles.speedModifier.data() : nullptr;
    for (int axis = 0; axis < 3; ++axis)
    {
        float* position = particles.position[axis].data();
        const float* velocity = particles.velocity[axis].data();
        const float* animated = particles.animatedVelocity[axis].data();
        size_t k = first;
        for (; k < end && (k & 3) != 0; ++k)
            position[k] += (velocity[k] + animated[k]) * step * (modifier != nullptr ? modifier[k] : 1.0f);
        for (; k < end; k += 4)
        {
            math::float4 d = _mm_mul_ps(_mm_add_ps(_mm_load_ps(velocity + k), _mm_load_ps(animated + k)), s);
            if (modifier != nullptr)
                d = _mm_mul_ps(d, _mm_load_ps(modifier + k));
            _mm_store_ps(position + k, _mm_add_ps(_mm_load_ps(position + k), d));
        }
    }
}

void TurnByAngularVelocity(ParticleSystemParticles& particles, size_t first, size_t end, float step)
{
    if (!particles.UsesAngularVelocity())
        return;
    const int firstAxis = particles.Uses3DRotation() ? 0 : 2;
    for (int axis = firstAxis; axis < 3; ++axis)
    {
        float* rotation = particles.rotation[axis].data();
        const float* angular = particles.angularVelocity[axis].data();
        for (size_t i = first; i < end; ++i)
            rotation[i] += angular[i] * step;
    }
}
} // namespace

void SimulateStep(ParticleSystemUpdateData& data, size_t first, size_t end, float step, size_t* newCount)
{
    ParticleSystem& system = *data.system;
    ParticleSystemModules& modules = system.GetModules();
    ParticleSystemParticles& particles = system.GetParticleStorage();
    if (ModulesSplitByRange(modules) && StepComputes(modules) && end == particles.GetParticleCount())
    {
        // The modules and the motion of a range depend on that range alone.
        auto body = [&](size_t a, size_t b) {
            UpdateModules(data, a, b, math::Splat(step));
            AgeAndMove(data, particles, a, b, step);
        };
        ForEachParticleRange(first, end, body);
        RemoveDeadParticles(data, first, step, newCount);
    }
    else
    {
        UpdateModules(data, first, end, math::Splat(step));
        IntegrateAndAge(data, first, step, newCount);
    }
    UpdateSizes(modules, particles, first, particles.GetParticleCount());
    if (modules.collision.enabled)
        modules.collision.Update(data, particles, first, particles.GetParticleCount(), math::Splat(step));
    if (modules.trigger.enabled)
        modules.trigger.Update(data, particles, first, particles.GetParticleCount(), math::Splat(step));
    if (modules.trail.NeedsTrailHistoryStream())
        modules.trail.UpdateTrails(data, particles, first, particles.GetParticleCount(), step);
    if (modules.sub.enabled)
        SubModule::UpdateBirth(data, particles, first, particles.GetParticleCount(), math::Splat(step));
    // Post-step modules: the trail history is kept only by per-particle trails.
    if (!modules.trail.NeedsTrailHistoryStream())
        ResetTrailHistories(particles);
}

void IntegrateAndAge(ParticleSystemUpdateData& data, size_t first, float step, size_t* newCount)
{
    ParticleSystemParticles& particles = data.system->GetParticleStorage();
    AgeAndMove(data, particles, first, particles.GetParticleCount(), step);
    RemoveDeadParticles(data, first, step, newCount);
}

void RemoveDeadParticles(ParticleSystemUpdateData& data, size_t first, float step, size_t* newCount)
{
    ParticleSystem& system = *data.system;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    const ParticleSystemModules& modules = system.GetModules();
    ParticleSystemParticles& particles = system.GetParticleStorage();
    size_t count = particles.GetParticleCount();
    const int32_t ringMode = settings.ringBufferMode;
    const size_t maxParticles = GetMaxParticles(system);
    const float* age = particles.agePercent.data();
    const TrailModule& trail = modules.trail;
    const bool trailsOutlive = trail.NeedsTrailHistoryStream() && !trail.dieWithParticles;
    if (ringMode != 1)
    {
        const bool keepTrails = trailsOutlive && particles.UsesTrailHistory();
        const size_t start = ringMode == 2 ? (maxParticles & ~size_t(3)) : first;
        size_t group = start & ~size_t(3);
        const math::float4 hundred = math::Splat(100.0f);
        while (group < count)
        {
            // Most groups hold no dead particle: one compare of the four ages passes them.
            if (group + 4 <= count && _mm_movemask_ps(_mm_cmpgt_ps(_mm_load_ps(age + group), hundred)) == 0)
            {
                group += 4;
                continue;
            }
            bool killed = false;
            for (size_t lane = 4; lane-- > 0;)
            {
                const size_t i = group + lane;
                if (i >= count || i < start || (ringMode == 2 && i < maxParticles))
                    continue;
                if (!(age[i] > 100.0f))
                    continue;
                if (keepTrails && particles.trailCount[i] > 0)
                    continue;
                KillParticle(data, particles, i, count);
                killed = true;
                if (newCount != nullptr && *newCount > 0)
                    --*newCount;
            }
            // A live particle moved into the group: look at it again.
            if (!killed)
                group += 4;
        }
        particles.SetParticleCount(count);
    }
    TurnByAngularVelocity(particles, first, count, step);
}

void EnsureParticleStreams(ParticleSystem& system)
{
    const ParticleSystemModules& modules = system.GetModules();
    ParticleSystemParticles& particles = system.GetParticleStorage();
    const ParticleSystemState& state = system.GetState();
    bool needs3DRotation = false;
    bool needs3DSize = false;
    if (modules.initial.rotation3D || (modules.shape.enabled && modules.shape.alignToDirection) ||
        (modules.rotation.enabled && modules.rotation.separateAxes) || (modules.rotationBySpeed.enabled && modules.rotationBySpeed.separateAxes))
    {
        particles.Add3DRotation();
        needs3DRotation = true;
    }
    if (modules.initial.size3D)
    {
        particles.Add3DSize();
        needs3DSize = true;
    }
    if (modules.rotation.enabled || modules.rotationBySpeed.enabled)
        particles.AddAngularVelocity();
    const bool sizeSeparate[] = {modules.size.enabled && modules.size.separateAxes, modules.sizeBySpeed.enabled && modules.sizeBySpeed.separateAxes};
    const bool sizeEnabled[] = {modules.size.enabled, modules.sizeBySpeed.enabled};
    for (int i = 0; i < 2; ++i)
    {
        if (!sizeEnabled[i])
            continue;
        if (sizeSeparate[i])
        {
            particles.Add3DSize();
            needs3DSize = true;
        }
        particles.AddNoiseSize();
    }
    const InheritVelocityModule& inherit = modules.inheritVelocity;
    if (inherit.enabled && inherit.mode == kInheritVelocityInitial && (inherit.curve.minMaxState == kMinMaxCurveCurve || inherit.curve.minMaxState == kMinMaxCurveTwoCurves))
        particles.AddEmitterVelocityAtBirth();
    if (modules.noise.enabled && modules.noise.sizeAmount.scalar > 0.0f)
    {
        particles.AddNoiseStreamB();
        particles.AddNoiseSize();
    }
    const MinMaxCurve& speedModifier = modules.velocity.speedModifier;
    if (modules.velocity.enabled && (speedModifier.minMaxState != kMinMaxCurveScalar || speedModifier.scalar != 1.0f))
        particles.AddSpeedModifier();
    if (modules.trail.NeedsTrailHistoryStream())
        particles.AddTrailHistory();
    else
        particles.ClearTrailHistory();
    if (modules.trail.enabled && modules.trail.splitSubEmitterRibbons)
        particles.AddRibbonGroup();
    if (modules.lights.enabled)
        particles.AddLightFlags();
    if (modules.customData.enabled)
        for (int stream = 0; stream < CustomDataModule::kStreams; ++stream)
            if (modules.customData.modes[stream] != 0)
                particles.AddCustomData(stream);
    if (!needs3DSize && !state.explicit3DSize)
        particles.Clear3DSize();
    if (!needs3DRotation && !state.explicit3DRotation)
        particles.Clear3DRotation();
}

void CaptureRigidbodyMotion(ParticleSystem& system, ParticleSystemState& state)
{
    if (!IsWorldPlaying() || !system.GetReadOnlyState().useRigidbodyForVelocity)
        return;
    IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
    const TypeRecord* bodyType = FindTypeByName("Rigidbody2D");
    Rigidbody2D* body = nullptr;
    Transform* bodyTransform = nullptr;
    if (physics != nullptr && bodyType != nullptr && system.GetGameObjectPtr() != nullptr)
    {
        // No 3D physics here: the first 2D body on the emitter or above it.
        for (Transform* transform = system.GetGameObject().QueryTransform(); transform != nullptr && body == nullptr; transform = transform->GetParent())
        {
            if (transform->GetGameObjectPtr() == nullptr)
                continue;
            if (Kestu::Component* component = transform->GetGameObject().QueryComponentByType(bodyType))
            {
                body = reinterpret_cast<Rigidbody2D*>(component);
                bodyTransform = transform;
            }
        }
    }
    if (body == nullptr || physics->IsRigidbodyKinematic(*body))
    {
        state.rigidbodyTracked = false;
        return;
    }
    const Vector2f velocity = physics->GetRigidbodyVelocity(*body);
    const Matrix4x4f matrix = bodyTransform->GetLocalToWorldMatrix();
    const Vector3f position(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
    state.rigidbodyPreviousPosition = state.resetEmitterPosition || !state.rigidbodyTracked ? position : state.rigidbodyPosition;
    state.rigidbodyTracked = true;
    state.rigidbodyPosition = position;
    state.rigidbodyVelocity = Vector3f(velocity.x, velocity.y, 0.0f);
}
