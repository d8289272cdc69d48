// Batched emission of a procedural fast-forward: instead of emitting and simulating step by
// step, each step's emission is recorded (its time, the particles it made and how far apart the
// rate particles were born), the records age with every later step, and at the end all the
// particles are placed at once in closed form: start values, then the motion their ages give
// under start speed, gravity and the force module's integral.
//
// Runs inside the system's update (its job thread, or the main thread for Simulate).
#pragma once
#include <cstdint>

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemState;
struct ParticleSystemUpdateData;

struct ParticleEmissionBatch
{
    float systemTime; // at emission
    float elapsed;    // since emission
    float carry;      // the emission's carry at emission
    float interval;   // seconds between rate particles
    uint64_t count;
    uint64_t rateCount; // the first rateCount of count came from the rate
};

// One step's emission recorded; the total of all records stays within maxNumParticles without
// a ring buffer (nothing is recorded when that leaves none).
void RecordBatch(ParticleSystem& system, uint32_t rateCount, uint32_t count, float systemTime, float emissionStep);
// Every record is step older.
void AgeBatches(ParticleSystemState& state, float step);
// All recorded particles placed after the current ones, moved by their ages; the records are
// used up.
void PlaceBatches(ParticleSystemUpdateData& data, ParticleSystemParticles& particles);
