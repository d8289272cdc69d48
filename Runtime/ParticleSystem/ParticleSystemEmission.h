// Placing emitted particles: slots granted within the buffer and maxNumParticles, start values
// written, the new particles spread over the step they were born in (each aged and moved by
// the part of the step since its birth, and placed back along the emitter's path), then moved
// down into a dense buffer, with the two ring-buffer modes when it is full.
//
// So far the particles start at the emitter's origin heading along its z axis (the shape
// module places none yet), with the main module's lifetime, speed, colour, size and rotation.
//
// Runs inside the system's update (its job thread).
#pragma once
#include <cstddef>
#include <cstdint>

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemUpdateData;

// Grants up to count new particles (count is lowered to what is granted) and returns the index
// of the first: new particles start at a multiple of four past the old count (reported).
size_t AcquireSlots(ParticleSystem& system, ParticleSystemParticles& particles, size_t& count, size_t& oldCount);
// count particles (the first rateCount from the rate, the rest from bursts) born during the
// step of length step ending at systemTime; spread moves them further back along the emitter's
// path (a catch-up's earlier steps).
void EmitParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, uint32_t rateCount, uint32_t count, float systemTime, float step, float spread);
// The new particles moved down to oldCount, the buffer resized, then the ring buffer applied.
void FinishEmission(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t oldCount, size_t count, size_t maxParticles);
