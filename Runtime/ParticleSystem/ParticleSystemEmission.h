// Placing emitted particles: slots granted within the buffer and maxNumParticles, start values
// written, the new particles spread over the step they were born in (each aged and moved by
// the part of the step since its birth, and placed back along the emitter's path), then moved
// down into a dense buffer, with the two ring-buffer modes when it is full.
//
// The particles start at the emitter's origin heading along its z axis, with the main module's
// lifetime, speed, colour, size and rotation; an enabled shape module then places and aims them.
//
// Runs inside the system's update (its job thread); the script emissions on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"

class Matrix4x4f;
class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemEmissionState;
struct ParticleSystemEmitParams;
struct ParticleSystemParticle;
struct ParticleSystemUpdateData;

// The random stream a particle's start speed is drawn from.
constexpr uint32_t kStartSpeedStream = uint32_t(-1767223837);

// The most particles one system holds at once, whatever its maxNumParticles says: their arrays
// and a frame's vertices for them take some 300 MB. An emission that meets it adds what fits and
// warns once per system (kParticleLimitWarning, with the system's name); a reservation the memory
// cannot give adds nothing and reports kParticleMemoryError (also once per system).
constexpr size_t kMaxParticlesPerSystem = 1000000;
constexpr const char* kParticleLimitWarning =
    "Particle System \"%s\" holds the most particles a system may (1000000); its maxNumParticles of %d is not reached and no more are emitted";
constexpr const char* kParticleMemoryError = "Out of memory for %zu particles of Particle System \"%s\"; its emission is dropped";
// maxNumParticles within 0 .. kMaxParticlesPerSystem.
size_t GetMaxParticles(const ParticleSystem& system);

// The particles a playing system is expected to hold at once: its longest lifetime times its
// largest rates, plus the largest sum of bursts within one lifetime; at most 50000, and at most
// maxNumParticles without a ring buffer.
constexpr double kMaxCapacityEstimate = 50000.0;
size_t EstimateCapacity(const ParticleSystem& system);
// Room for the estimate (in steps of 32) reserved ahead of emission; called by Play.
void ReserveCapacity(ParticleSystem& system);

// Grants up to count new particles (count is lowered to what is granted) and returns the index
// of the first: new particles start at a multiple of four past the old count (reported).
size_t AcquireSlots(ParticleSystem& system, ParticleSystemParticles& particles, size_t& count, size_t& oldCount);
// count particles (the first rateCount from the rate, the rest from bursts) born during the
// step of length step ending at systemTime; spread moves them further back along the emitter's
// path (a catch-up's earlier steps).
void EmitParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, uint32_t rateCount, uint32_t count, float systemTime, float step, float spread);
// The new particles [first, first + count) given their start values at normalised time t1, then
// spread over the step [t0, t1] of length step as the emission state says, moved back along
// emitterVelocity; those dead at birth die (count lowered). The frame and velocity are used only
// in world space (or when inWorldSpace says so).
void InitialiseNewParticles(ParticleSystemUpdateData& data, const ParticleSystemEmissionState& emission, bool inWorldSpace, const Vector3f& emitterVelocity,
    const Matrix4x4f& emitterMatrix, ParticleSystemParticles& particles, size_t first, float t0, float step, float spread, float t1, uint32_t rateCount, size_t& count);

// What a parent's sub-emitter asks of the system it names: count particles born at a world
// position with a velocity, taking over the parent's values, over a step of the given length
// (normalised start and end times), then simulated for simulateAfter seconds.
struct ParticleEmissionRequest
{
    ParticleSystemEmissionState* emission;
    Vector3f position;
    Vector3f velocity;
    SubEmitterInheritValues inherited;
    Vector3f direction; // shorter than sqrt(1e-5): the shape's directions are used
    uint32_t count;
    uint32_t rateCount;
    float step;
    float t0, t1;
    float simulateAfter;
};
// Runs on the parent's update (its job), before the system's own update.
void TriggeredEmit(ParticleSystem& system, const ParticleEmissionRequest& request);

// The new particles moved down to oldCount, the buffer resized, then the ring buffer applied.
void FinishEmission(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t oldCount, size_t count, size_t maxParticles);

// Script emissions, on the main thread after the pending update completed. A stopped system
// starts playing without emitting by itself (it stops once its particles died).
// n particles born at the end of a zero-length step at the current system time.
void EmitCount(ParticleSystem& system, int32_t n);
// n particles whose marked values come from the parameters' particle, the rest from the start
// values; the system's particles become explicit.
void EmitWithParameters(ParticleSystem& system, const ParticleSystemEmitParams& params, int32_t n);
// One particle as given, its remaining lifetime at most its start lifetime (none when that
// leaves nothing to live).
void EmitParticleRecord(ParticleSystem& system, const ParticleSystemParticle& record);
