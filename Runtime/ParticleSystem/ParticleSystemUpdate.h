// One update of one particle system: the frame's delta time turned into simulation steps, the
// clock and the start delay advanced, the particles moved and aged through the module kernels
// in a fixed order, dead particles removed, and the emission of each step placed.
//
// Module kernels of a step, in this order, each only while its module is enabled: shape hook,
// initial (gravity), external forces, rotation, velocity, noise, inherit velocity, force, clamp
// velocity, rotation by speed, custom data; then integration and ageing; then collision,
// trigger, lights, trails, the size passes and sub-emitters. Kernels whose modules have no
// update yet do nothing here.
//
// UpdateSystem runs on the worker thread of the system's job (or on the main thread for a
// synchronous update) and touches only that system, its update data and the update data of its
// sub-emitters. CaptureRigidbodyMotion and EnsureParticleStreams run on the main thread before
// the job, or inside the update.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/SimdMath.h"

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemModules;
struct ParticleSystemState;
struct ParticleSystemUpdateData;

enum ParticleUpdateFlags : uint32_t
{
    kParticleUpdateFixedStep = 1,        // fixed-length steps; the remainder waits for the next update
    kParticleUpdateBatchedEmission = 2,  // emissions recorded as batches (procedural fast-forward)
};

// Below this a step is no step: nothing is simulated, only the emitter velocity and streams
// are refreshed.
constexpr float kParticleMinimumStep = 1e-5f;

void UpdateSystem(ParticleSystemUpdateData& data, uint32_t flags, int32_t raycastBudget);
// One step of length step for particles [first, end); newCount, when given, counts particles
// emitted during this call and drops by one for each of them that dies.
void SimulateStep(ParticleSystemUpdateData& data, size_t first, size_t end, float step, size_t* newCount);
// The kernels of a step before integration, in their fixed order, for particles [first, end)
// (first a multiple of four), dt the step of each lane of every group of four (also the new
// particles' part of the step they were born in, one group at a time, with newParticles set).
void UpdateModules(ParticleSystemUpdateData& data, size_t first, size_t end, math::float4 dt, bool newParticles = false);
// The size pass after the particles moved: currentSize from size through size over lifetime,
// then size by speed.
void UpdateSizes(const ParticleSystemModules& modules, ParticleSystemParticles& particles, size_t first, size_t end);
// With a fixed step the time manager's fixed delta time while the world plays, else 0.02;
// otherwise equal sub-steps no longer than the "Maximum Particle Timestep" (any length when
// that is not above 0).
float GetStepLength(bool fixedStep, bool useUnscaledTime, float dt);
// The length of the next step of the step loop for time owed, nominal step and previous step:
// long catch-ups run steps of at least 1 second (or the duration), medium ones of 0.2 seconds.
float ChooseStepLength(float owed, float nominal, float previous, float duration);
// Optional particle streams switched on as the enabled modules need them; the 3D size, 3D
// rotation and trail history streams also switched off again.
void EnsureParticleStreams(ParticleSystem& system);
// Main thread: the velocity of a 2D rigid body on the emitter or above it (kinematic bodies
// ignored), when the world plays and the system asks for it.
void CaptureRigidbodyMotion(ParticleSystem& system, ParticleSystemState& state);
// Ages and positions of particles [first, count) advanced by step, the dead removed (the
// buffer stays dense).
void IntegrateAndAge(ParticleSystemUpdateData& data, size_t first, float step, size_t* newCount);
// Its second half: the particles of [first, count) older than their lifetime killed (a group of
// four with none skipped at one compare), then the survivors turned by their angular velocity.
void RemoveDeadParticles(ParticleSystemUpdateData& data, size_t first, float step, size_t* newCount);
