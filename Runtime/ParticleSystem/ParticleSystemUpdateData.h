// The context of one particle system update: the system, its main settings and state, the
// step the update advances by, and the lists the modules gather on the main thread before the
// particle kernels run (sub-emitters by type, external force fields, collision planes).
//
// Built and prepared on the main thread, used by one update (a job or a synchronous call) and
// destroyed by it. When the update runs as a job the context and its blocks live in job memory
// (TempJobAlloc), which must be released within a few frames: the job frees it, and the main
// thread completes the job before the frame ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

class Collider2D;
class ParticleSystem;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

// Logged once per update when a system names itself, or a system above it, as a sub-emitter.
constexpr const char* kSubEmitterNotChild = "Sub-emitters must be children of the system that spawns them";

// One gathered sub-emitter (one 16-byte aligned block holds them all, grouped by type).
struct SubEmitterEntry
{
    int32_t properties; // the inherit flags
    float emitProbability;
    ParticleSystem* system;
    uint64_t reserved;
};
static_assert(sizeof(SubEmitterEntry) == 24, "properties, probability, system, a word");

struct ForceFieldParameters;

// One gathered external influence: a wind zone (kind kExternalForceWind) or a force field of the
// shape in kind, holding one reference to its record.
constexpr uint16_t kExternalForceWind = 0xFFFF;
struct ExternalForceEntry
{
    Matrix4x4f matrix; // the influence's local-to-world matrix
    uint16_t kind;
    uint16_t windMode; // 0 directional, 1 spherical
    float windStrength;
    float windRadius;
    ForceFieldParameters* forceField;
};

struct ParticleSystemUpdateData
{
    static constexpr int kSubEmitterTypes = 5; // birth, collision, death, trigger, manual

    // The four inputs stored, every list empty.
    ParticleSystemUpdateData(ParticleSystem& system, ParticleSystemReadOnlyState& readOnlyState, ParticleSystemState& state, float deltaTime);
    // Frees the sub-emitter block, the collision planes and the external forces (their
    // force-field references released).
    ~ParticleSystemUpdateData();
    ParticleSystemUpdateData(const ParticleSystemUpdateData&) = delete;
    ParticleSystemUpdateData& operator=(const ParticleSystemUpdateData&) = delete;

    // Main thread, before the update: the emitter's rigid-body motion, then for each enabled
    // module its gathering (sub-emitters, force fields, collision planes, the shape's mesh
    // check, the lights). ancestors are the systems whose sub-emitter this one is, this update.
    void Prepare(const ParticleSystem* const* ancestors = nullptr, size_t ancestorCount = 0);
    // The valid sub-emitters of the system's enabled sub-emitters module, sorted by type, each
    // made ready to be emitted into. The system itself and its ancestors are left out (emitting
    // into them would grow the store the update walks), with one error.
    void GatherSubEmitters(const ParticleSystem* const* ancestors = nullptr, size_t ancestorCount = 0);

    ParticleSystem* system;
    ParticleSystemReadOnlyState* readOnlyState;
    ParticleSystemState* state;
    float deltaTime;
    SubEmitterEntry* subEmitters;
    uint64_t subEmitterCount;
    SubEmitterEntry* subEmittersByType[kSubEmitterTypes];
    uint64_t subEmitterCountByType[kSubEmitterTypes];
    dynamic_array<ExternalForceEntry> forceFields;
    float forceTime;
    void* collisionPlanes;
    uint64_t collisionPlaneCount;
    // The 2D physics world the system's particles collide with (world collision in 2D), found on
    // the main thread; -1 for none.
    int32_t collisionWorldHandle;
    // The trigger module's 2D colliders, found on the main thread (Collider2D objects).
    Collider2D* triggerColliders[6];
    int32_t triggerColliderCount;
};

// The update data of the pipeline in job memory (the job destroys it with DestroyUpdateData).
ParticleSystemUpdateData* CreateUpdateData(ParticleSystem& system, float deltaTime, const ParticleSystem* const* ancestors = nullptr, size_t ancestorCount = 0);
void DestroyUpdateData(ParticleSystemUpdateData* data);

// The 3x3 matrix that turns a module's vectors into the simulation space: the emitter's rotation
// (local module values, world simulation), the world-to-local matrix with its columns scaled by
// the particle scale (world values, local simulation), the particle scale alone (both world) or
// the identity (both local).
Matrix3x3f GetModuleToSimulationMatrix(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, bool moduleInWorldSpace);
// For work done in the system's local space: the local-to-world and world-to-local matrices
// when simulating in world space, else identities.
void GetSimulationToLocalMatrices(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, Matrix4x4f& localToSimulation, Matrix4x4f& simulationToLocal);
