// Advancing one system synchronously on the main thread: Simulate (prewarm, and the catch-up of
// a culled system), and the synchronous update it runs. A restart simulates only the time that
// can still matter (the longest lifetime, through the sub-emitter chains, plus one fixed step):
// the clock starts at the right phase and the skipped time only replays the emission counts.
//
// Main thread only.
#pragma once
#include <cstdint>

class ParticleSystem;

enum ParticleSimulateFlags : uint32_t
{
    kParticleSimulateFixedStep = 1,
    kParticleSimulateRestart = 2,
};

// Advances the system by t and leaves it paused and out of the playing list (Play continues).
void Simulate(ParticleSystem& system, uint32_t flags, float t);
// One update of t (0 unless playing) on this thread: transform state, update, post-update.
void UpdateSynchronous(ParticleSystem& system, uint32_t flags, int32_t raycastBudget, float t);
// For a restart simulating time x: the time to simulate, the clock's phase and the emission
// carry. False when nothing would be alive, or (logged) when the times are too large to step.
bool ComputeSimulationStart(ParticleSystem& system, float& simulateTime, float x);
// The longest chain of start lifetimes through the sub-emitters below system, from t.
float MaxSubEmitterLifetime(const ParticleSystem& system, float t);
// A looping system with prewarm starts as if it had always played.
void PrewarmOnPlay(ParticleSystem& system);
