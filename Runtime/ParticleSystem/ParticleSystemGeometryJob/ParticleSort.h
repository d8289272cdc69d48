// The draw order of one system's particles for one render: (index, key) pairs sorted by the key's
// bit pattern as an unsigned integer (integer comparisons only, so NaN keys sort deterministically),
// then padded to a multiple of four by repeating the last pair. Later pairs draw over earlier ones.
//
// Runs on the geometry job's worker; reads the particles and the job's parameters only.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"

// Introsort over the pairs by key: insertion sort up to 31 elements, median of three (of three
// medians above 64 elements) as the pivot, heap sort once the depth budget runs out. Not stable.
void IntroSortByKeyDescending(ParticleSortEntry* entries, size_t count);
void IntroSortByKeyAscending(ParticleSortEntry* entries, size_t count);

// Fills order (room for count rounded up to four) for the renderer's sort mode: 1 by distance, far
// first; 2 oldest on top; 3 youngest on top. Mode 0 leaves it alone.
void SortParticles(const ParticleRenderParams& params, const ParticleSystemParticles& particles, size_t count, uint16_t sortMode,
    ParticleSortEntry* order);
