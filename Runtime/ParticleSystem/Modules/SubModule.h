// The sub-emitter module's settings: other particle systems that emit when a particle of this
// one is born, collides, dies or meets a trigger, with what the new particles inherit and the
// chance that they emit. The list may name the system itself or form cycles; the update refuses
// those. Spawning belongs to the update.
//
// Stored as "SubModule" version 2: the base part, "subEmitters" (an array of "SubEmitterData"
// version 3: "emitter", "type" ([0, 4]), "properties", "emitProbability" ([0, 1])). Version 1
// kept six references, two per event ("subEmitterBirth", "subEmitterBirth1",
// "subEmitterCollision", "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1").
//
// Main thread; the update job reads.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemUpdateData;

// The stream of a parent particle's draw of its birth sub-emitter's start delay.
constexpr uint32_t kSubEmitterDelayStream = 0x34BFA39Au;

enum SubEmitterType : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
    kSubEmitterTrigger = 3,
    kSubEmitterManual = 4,
};

// What the new particles of a sub-emitter take from the particle that made them (bits).
enum SubEmitterProperties : int32_t
{
    kSubEmitterInheritColor = 1,
    kSubEmitterInheritSize = 2,
    kSubEmitterInheritRotation = 4,
    kSubEmitterInheritLifetime = 8,
    kSubEmitterInheritDuration = 16,
};

struct SubEmitterData
{
    static const char* GetTypeString() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<ParticleSystem> emitter;
    int32_t type = kSubEmitterBirth;
    int32_t properties = 0;
    float emitProbability = 1.0f;
};

class SubModule : public ParticleSystemModule
{
public:
    explicit SubModule(MemLabelId label);

    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Disabled, the list emptied.
    void Reset() override;
    // The number of entries, enabled or not (a lone entry that names no system counts 0): the
    // size of the arrays GetSubEmitters fills.
    size_t GetSubEmitterCount() const;
    // The entries whose emitter is a particle system on a game object that is itself active,
    // sorted by type and then instance ID, the same child under the same type once, into arrays
    // of GetSubEmitterCount() elements (properties and probabilities may be null); the count of
    // each of the five types. A disabled module gives none. Returns the number written.
    size_t GetSubEmitters(ParticleSystem** systems, int32_t* properties, float* probabilities, uint64_t countsByType[5]) const;

    // The birth step (update job): every living parent particle of [first, end) emits through
    // each gathered birth sub-emitter over the last step (dt per lane), from the child's start
    // delay on and, for a child that does not loop, for its duration.
    static void UpdateBirth(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt);

    dynamic_array<SubEmitterData> subEmitters;
};
