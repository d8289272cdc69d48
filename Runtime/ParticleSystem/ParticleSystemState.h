// A particle system's playback state: never stored. Play state, the clock of the current loop,
// the start delay left, the flags playback and the update keep, the emitter's matrices and
// scales, the bounds and the emission's accumulators and generator.
//
// Main thread; the system's update job writes it while it runs (the main thread completes that
// job before it reads or changes the state).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/ParticleSystem/ParticleSystemBatches.h"

enum ParticleSystemPlayState : int32_t
{
    kParticleSystemStopped = 0,
    kParticleSystemPlaying = 1,
    kParticleSystemPaused = 2,
};

struct ParticleSystemState
{
    // Stopped, restarting on the next play, procedural, identity matrices, unit scales, bounds
    // collapsed at the origin, the emission generator seeded with 0.
    ParticleSystemState();

    float timeOwed = 0.0f;       // delta time not yet simulated
    float startDelayLeft = 0.0f; // seconds
    int32_t playState = kParticleSystemStopped;
    bool restartOnPlay = true;
    bool stopEmitting = false;
    int32_t raycastBudget = 0;       // world-collision queries left this frame (a multiple of 4)
    uint32_t collisionQueryStart = 0; // where the next world-collision query window begins
    bool isSubEmitter = false;
    bool procedural = true;
    bool explicitParticles = false; // emitted or set explicitly: no procedural shortcuts
    bool transformSettingsChanged = false;
    bool explicit3DRotation = false;
    bool explicit3DSize = false;
    bool culled = false;
    bool resetEmitterPosition = true;
    // The particle limit and a failed reservation were reported (each once per system).
    bool particleLimitReported = false;
    bool particleMemoryReported = false;
    double culledAt = 0.0;
    double stoppedAt = 0.0;
    uint32_t loopCount = 0; // whole cycles the clock completed

    Matrix4x4f localToWorld;
    Quaternionf worldRotation;
    Matrix4x4f emitterMatrix; // the emitter in simulation space
    Matrix4x4f worldToLocal;
    Matrix3x3f rotation;
    Vector3f previousEmitterPosition;
    Vector3f emitterVelocity;
    Vector3f shapeScale;
    Vector3f particleScale;
    Vector3f boundsMin;
    Vector3f boundsMax;
    float largestExplicitSize = 0.0f;

    // The rigid body the emitter velocity follows (captured before each update).
    bool rigidbodyTracked = false;
    Vector3f rigidbodyPreviousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f rigidbodyPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f rigidbodyVelocity = Vector3f(0.0f, 0.0f, 0.0f);

    float time = 0.0f; // within the current loop, [0, lengthInSec]
    int32_t ringBufferIndex = 0;
    ParticleSystemEmissionState emission;
    dynamic_array<ParticleEmissionBatch> batches{MemLabelIdentifier::Particles}; // a fast-forward's emissions
    // Pushes on rigid bodies found by the last update, applied at the start of the next one.
    dynamic_array<ParticleColliderForce> colliderForces{MemLabelIdentifier::Particles};
};

class ParticleSystemReadOnlyState;

// The clock step of one update: time += dt; a looping system that passes its duration subtracts
// it as many whole times as it passed (one loop counted each, so a step longer than the duration
// still leaves time inside the cycle); a system that does not loop stops at its duration. A step
// that is not finite leaves the clock as it was.
void AdvanceTime(ParticleSystemState& state, const ParticleSystemReadOnlyState& settings, float dt);
