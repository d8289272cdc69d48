#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include <algorithm>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"

ParticleSystemUpdateData::ParticleSystemUpdateData(ParticleSystem& system_, ParticleSystemReadOnlyState& readOnlyState_, ParticleSystemState& state_, float deltaTime_)
    : system(&system_)
    , readOnlyState(&readOnlyState_)
    , state(&state_)
    , deltaTime(deltaTime_)
    , subEmitters(nullptr)
    , subEmitterCount(0)
    , subEmittersByType{}
    , subEmitterCountByType{}
    , forceFields(MemLabelIdentifier::TempJobAlloc)
    , forceTime(0.0f)
    , collisionPlanes(nullptr)
    , collisionPlaneCount(0)
    , collisionWorldHandle(-1)
    , triggerColliders{}
    , triggerColliderCount(0)
{
}

ParticleSystemUpdateData::~ParticleSystemUpdateData()
{
    ExternalForcesModule::ReleaseEntries(*this);
    if (subEmitters != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, subEmitters);
    if (collisionPlanes != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, collisionPlanes);
}

void ParticleSystemUpdateData::Prepare(const ParticleSystem* const* ancestors, size_t ancestorCount)
{
    CaptureRigidbodyMotion(*system, *state);
    CollisionModule::ApplyColliderForces(*state);
    // The shape's mesh cache and texture pixels are made current here, on the main thread, for the
    // job's emissions.
    if (system->GetModules().shape.enabled)
        ValidateMeshSource(system->GetModules().shape, system, system->GetState().localToWorld);
    if (system->GetModules().sub.enabled)
        GatherSubEmitters(ancestors, ancestorCount);
    if (system->GetModules().externalForces.enabled)
        system->GetModules().externalForces.Gather(*this);
    if (system->GetModules().lights.enabled)
        PrepareParticleLights(*system);
    if (system->GetModules().trigger.enabled)
        system->GetModules().trigger.PrepareColliders(*this);
    CollisionModule& collision = system->GetModules().collision;
    if (collision.enabled)
    {
        collision.PreparePlanes(*this);
        collision.PlanesToSimulationSpace(*this);
    }
}

void ParticleSystemUpdateData::GatherSubEmitters(const ParticleSystem* const* ancestors, size_t ancestorCount)
{
    const SubModule& sub = system->GetModules().sub;
    const size_t n = sub.GetSubEmitterCount();
    if (n == 0)
        return;
    // Scratch lists sized by the stored list, which its reader bounded by the bytes present.
    KESTU_ALLOC_TEMP(systems, ParticleSystem*, n);
    KESTU_ALLOC_TEMP(properties, int32_t, n);
    KESTU_ALLOC_TEMP(probabilities, float, n);
    uint64_t counts[kSubEmitterTypes];
    const size_t listed = sub.GetSubEmitters(systems, properties, probabilities, counts);
    // Compacted in place; the list stays grouped by type.
    size_t found = 0, entry = 0;
    bool refused = false;
    for (int type = 0; type < kSubEmitterTypes; ++type)
    {
        subEmitterCountByType[type] = 0;
        for (uint64_t k = 0; k < counts[type]; ++k, ++entry)
        {
            const ParticleSystem* candidate = systems[entry];
            if (candidate == system || std::find(ancestors, ancestors + ancestorCount, candidate) != ancestors + ancestorCount)
            {
                refused = true;
                continue;
            }
            systems[found] = systems[entry];
            properties[found] = properties[entry];
            probabilities[found] = probabilities[entry];
            ++found;
            ++subEmitterCountByType[type];
        }
    }
    Assert(entry == listed);
    if (refused)
        system->NoteSubEmitterCycle();
    subEmitterCount = found;
    // The first two birth sub-emitters keep their carry per parent particle.
    system->GetParticleStorage().SetExtraFloatStreamCount(int(std::min<uint64_t>(subEmitterCountByType[kSubEmitterBirth], 2)));
    if (found == 0)
        return;
    subEmitters = static_cast<SubEmitterEntry*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, sizeof(SubEmitterEntry) * found, 16));
    SubEmitterEntry* next = subEmitters;
    for (int type = 0; type < kSubEmitterTypes; ++type)
    {
        subEmittersByType[type] = next;
        next += subEmitterCountByType[type];
    }
    for (size_t i = 0; i < found; ++i)
    {
        ParticleSystem& emitter = *systems[i];
        // One whose update job another parent started is only listed (its job owns it now).
        if (!emitter.IsUpdatePending())
        {
            EnsureParticleStreams(emitter);
            // The child emits from its shape during this job: its mesh cache is made current here.
            if (emitter.GetModules().shape.enabled)
                ValidateMeshSource(emitter.GetModules().shape, &emitter, emitter.GetState().localToWorld);
            ParticleSystemState& emitterState = emitter.GetState();
            emitterState.isSubEmitter = true;
            emitterState.stopEmitting = true;
            emitterState.explicitParticles = true;
        }
        new (&subEmitters[i]) SubEmitterEntry{properties[i], probabilities[i], &emitter, 0};
    }
}

ParticleSystemUpdateData* CreateUpdateData(ParticleSystem& system, float deltaTime, const ParticleSystem* const* ancestors, size_t ancestorCount)
{
    ParticleSystemUpdateData* data = KESTU_NEW(ParticleSystemUpdateData, MemLabelIdentifier::TempJobAlloc, system, system.GetReadOnlyState(), system.GetState(), deltaTime);
    data->Prepare(ancestors, ancestorCount);
    return data;
}

void DestroyUpdateData(ParticleSystemUpdateData* data)
{
    if (data != nullptr)
        KESTU_DELETE(data, MemLabelIdentifier::TempJobAlloc);
}

Matrix3x3f GetModuleToSimulationMatrix(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, bool moduleInWorldSpace)
{
    const bool worldSimulation = settings.moveWithTransform == kSimulationSpaceWorld;
    const Vector3f& scale = state.particleScale;
    Matrix3x3f m(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    if (worldSimulation && !moduleInWorldSpace)
        m = state.rotation;
    else if (!worldSimulation && moduleInWorldSpace)
    {
        const float s[3] = {scale.x, scale.y, scale.z};
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                m.Get(row, column) = state.worldToLocal.Get(row, column) * s[column];
    }
    else if (worldSimulation && moduleInWorldSpace)
        m = Matrix3x3f(scale.x, 0.0f, 0.0f, 0.0f, scale.y, 0.0f, 0.0f, 0.0f, scale.z);
    return m;
}

void GetSimulationToLocalMatrices(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, Matrix4x4f& localToSimulation, Matrix4x4f& simulationToLocal)
{
    if (settings.moveWithTransform == kSimulationSpaceWorld)
    {
        localToSimulation = state.localToWorld;
        simulationToLocal = state.worldToLocal;
        return;
    }
    localToSimulation = Matrix4x4f::identity;
    simulationToLocal = Matrix4x4f::identity;
}
