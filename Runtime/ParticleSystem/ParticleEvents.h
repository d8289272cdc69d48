// How particles talk to the rest of the game: collision and trigger messages to scripts, and
// the values a sub-emitter's particles take over from the parent particle that spawns them.
// The messages run on the main thread in the component's post-update.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemParticle;
struct ParticleSystemUpdateData;
class Rand;

// The stream a parent particle's emit-probability draw comes from.
constexpr uint32_t kSubEmitterProbabilityStream = 1520730008u;

// What a child particle may take over from its parent.
struct SubEmitterInheritedValues
{
    ColorRGBA32 color;
    Vector3f size;
    Vector3f rotation;
    Vector3f axisOfRotation;
    float lifetime;
    float age;
};

// One "OnParticleCollision" pair per collider hit in the last update (by ascending collider
// ID): first to the system's game object with the collider's, then the other way round.
void SendCollisionMessages(ParticleSystem& system, ParticleSystemParticles& particles);
void ClearCollisionEvents(ParticleSystemParticles& particles);
// "OnParticleTrigger" to the system's game object; the age percents scripts may have changed
// are clamped back to dead at most.
void SendTriggerMessage(ParticleSystem& system, ParticleSystemParticles& particles);
void ClearTriggerEventLists(ParticleSystemParticles& particles);

// Whether a parent particle spawns a sub-emitter's particles: never at probability 0 (no draw).
bool SubEmitterSpawns(float emitProbability, uint32_t parentSeed);
// The values the properties' bits ask for, taken from the parent particle (nothing else set).
void ApplySubEmitterInheritance(SubEmitterInheritedValues& out, int32_t properties, const ParticleSystemParticle& parent, const ParticleSystem& parentSystem, float age);

// The particle at index dies: its death sub-emitters fire, then the last particle (count - 1)
// takes its slot and count drops by one.
void KillParticle(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index, size_t& count);
// Each death sub-emitter of the system, in list order, spawns from the particle at index.
void TriggerDeathSubEmitters(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index);
// The child of the gathered entry (kind, entry) emits for the parent particle at index: birth
// kinds their rates over distance and over [t0, t1] of a cycle of duration seconds, the others
// their first burst at age; every draw but the probability's from generator.
void SpawnSubEmitterParticles(Rand& generator, ParticleSystemUpdateData& data, ParticleSystemParticles& particles, int32_t kind, size_t entry, size_t index, float t0,
    float t1, float age, float duration);
// The window of one birth step of a parent particle: seconds and normalised parent time one step
// earlier and now, and the child's duration.
struct SubEmitterWindow
{
    float secondsBefore;
    float seconds;
    float normalizedBefore;
    float normalized;
    float duration;
};
// The birth kind over a window; accumulator, when given, is the carry of a fraction of a particle
// from step to step (read and written back).
void SpawnSubEmitterParticles(Rand& generator, ParticleSystemUpdateData& data, ParticleSystemParticles& particles, int32_t kind, size_t entry, size_t index,
    const SubEmitterWindow& window, float age, float* accumulator);

// The pair (into module space, back into simulation space) for a module whose values are in
// world or local space; false with two identities when the spaces agree.
bool GetModuleSpaceTransforms(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal, Matrix4x4f& toModule, Matrix4x4f& toSimulation);
