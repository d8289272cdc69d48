#include "Runtime/ParticleSystem/ParticleSystemBatches.h"
#include <algorithm>
#include <utility>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/ShapeEmission.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemEmission.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

void RecordBatch(ParticleSystem& system, uint32_t rateCount, uint32_t count, float systemTime, float emissionStep)
{
    ParticleSystemState& state = system.GetState();
    uint64_t granted = count;
    if (system.GetReadOnlyState().ringBufferMode == 0)
    {
        uint64_t recorded = 0;
        for (const ParticleEmissionBatch& batch : state.batches)
            recorded += batch.count;
        const uint64_t maxParticles = uint64_t(GetMaxParticles(system));
        granted = recorded >= maxParticles ? 0 : std::min(granted, maxParticles - recorded);
    }
    if (granted == 0)
        return;
    ParticleEmissionBatch batch;
    batch.systemTime = systemTime;
    batch.elapsed = 0.0f;
    batch.carry = state.emission.carry;
    batch.interval = state.emission.reciprocal * emissionStep;
    batch.count = granted;
    batch.rateCount = rateCount;
    state.batches.push_back(batch);
}

void AgeBatches(ParticleSystemState& state, float step)
{
    for (ParticleEmissionBatch& batch : state.batches)
        batch.elapsed += step;
}

void PlaceBatches(ParticleSystemUpdateData& data, ParticleSystemParticles& particles)
{
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    ParticleSystemModules& modules = system.GetModules();
    InitialModule& initial = modules.initial;
    dynamic_array<ParticleEmissionBatch>& batches = state.batches;
    const size_t base = particles.GetParticleCount();
    uint64_t total = 0;
    for (const ParticleEmissionBatch& batch : batches)
        total += batch.count;
    // Ring buffers record without a cap; the placement stays within the system's limit and what
    // the memory gives.
    total = std::min<uint64_t>(total, kMaxParticlesPerSystem - std::min(base, kMaxParticlesPerSystem));
    if (total == 0)
    {
        batches.clear();
        return;
    }

    const bool world = settings.moveWithTransform == kSimulationSpaceWorld;
    Vector3f g = initial.GetGravity() * initial.gravityModifier.scalar;
    if (!world)
    {
        const Matrix4x4f& m = state.worldToLocal;
        g = Vector3f(m.Get(0, 0) * g.x + m.Get(0, 1) * g.y + m.Get(0, 2) * g.z, m.Get(1, 0) * g.x + m.Get(1, 1) * g.y + m.Get(1, 2) * g.z,
            m.Get(2, 0) * g.x + m.Get(2, 1) * g.y + m.Get(2, 2) * g.z);
    }
    const size_t end = base + size_t(total);
    // Groups of four are written at a running index: room for one past the last particle.
    if (!particles.TrySetCapacity(std::max<size_t>(particles.GetCapacity(), (end + 34) & ~size_t(31))))
    {
        if (!state.particleMemoryReported)
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, system.GetInstanceID(), kParticleMemoryError, end,
                system.GetGameObjectPtr() != nullptr ? system.GetGameObject().GetName() : "");
        state.particleMemoryReported = true;
        batches.clear();
        return;
    }
    particles.SetParticleCount(end);
    const Matrix4x4f emitterMatrix = world ? state.emitterMatrix : Matrix4x4f::identity;
    const Vector3f emitterVelocity = world ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    const float duration = settings.lengthInSec;

    // Start values batch by batch, then the shape places them all and the lights mark them.
    uint64_t written = base;
    dynamic_array<size_t> batchEnds(MemLabelIdentifier::TempAlloc);
    for (const ParticleEmissionBatch& batch : batches)
    {
        const size_t from = size_t(written);
        const uint64_t count = std::min<uint64_t>(batch.count, end - from);
        if (count == 0)
            break;
        const PrewarmEmission emission = {batch.systemTime, batch.elapsed, batch.carry, batch.interval, int32_t(count), batch.rateCount};
        initial.InitializePrewarmParticles(settings, particles, emitterMatrix, emitterVelocity, emission, written);
        batchEnds.push_back(size_t(written));
    }
    const size_t placed = size_t(written) - base;
    if (modules.shape.enabled && placed != 0)
    {
        modules.shape.m_Random.SetSeedPerLane(settings.randomSeed);
        modules.shape.EmitParticles(state.shapeScale, particles, EmissionTimeStep{0.0f, 0.0f}, emitterMatrix, base, particles.UsesAxisOfRotation(),
            uint32_t(placed));
    }
    if (modules.lights.enabled && placed != 0)
        modules.lights.AssignLights(particles, base, placed);
    // Closed-form motion over each particle's age under start speed and gravity.
    size_t from = base;
    for (size_t b = 0; b < batchEnds.size(); ++b)
    {
        const ParticleEmissionBatch& batch = batches[b];
        const size_t to = batchEnds[b];
        const float birthTime = std::clamp(duration > 0.0f ? batch.systemTime / duration : 0.0f, 0.0f, 1.0f);
        for (size_t p = std::exchange(from, to); p < to; ++p)
        {
            const float inverse = particles.invStartLifetime[p];
            const float t = inverse > 0.0f ? particles.agePercent[p] * 0.01f / inverse : 0.0f;
            const float f = initial.startSpeed.Evaluate(birthTime, ParticleRandom01(particles.randomSeed[p], kStartSpeedStream));
            for (int axis = 0; axis < 3; ++axis)
            {
                const float v = particles.velocity[axis][p] * f;
                particles.position[axis][p] += v * t + 0.5f * g[axis] * t * t;
                particles.velocity[axis][p] = v + g[axis] * t;
            }
        }
    }
    particles.SetParticleCount(size_t(written));
    // All of them placed: a later fast-forward records afresh.
    batches.clear();

    size_t count = size_t(written);
    for (size_t p = count; p-- > base;)
        if (particles.agePercent[p] > 100.0f)
            particles.KillParticle(p, count);
    particles.SetParticleCount(count);
    // Four-wide reads past the count see the last particle's age.
    if (count > 0)
    {
        float* ages = particles.agePercent.data();
        for (size_t p = count; p < ((count + 3) & ~size_t(3)); ++p)
            ages[p] = ages[count - 1];
    }
    if (modules.velocity.enabled)
        modules.velocity.UpdateProcedural(*data.readOnlyState, *data.state, particles, base, count);
    if (modules.force.enabled)
        modules.force.IntegrateForNewParticles(data, particles, base, count);
    if (modules.rotation.enabled)
        modules.rotation.IntegratePrewarm(particles, modules.initial.randomizeRotationDirection, base, count);
    UpdateSizes(modules, particles, base, count);
}
