// Custom vertex streams of the quad writers: every per-particle value the renderer's stream list
// asks for is staged once per particle into a record (StageCustomStreams), then each vertex is
// written as position, the listed normal, tangent and colour, and the particle's record with its
// per-vertex and per-lane values (UV, UV2, VertexIndex, Center, Velocity, Speed) filled in.
//
// Runs on the geometry job's worker and writes only the job's vertex range and its own staging.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"

constexpr size_t kParticleStreamKinds = 45;
// Staging buffers up to this size (with the 16 bytes of alignment slack) live on the stack.
constexpr size_t kParticleStagingStackBytes = 1999;

// Fills table (one entry per kind 0-44: null when not listed, a marker for the kinds written per
// vertex, else the kind's bytes in the record of particle 0) and stages particles 0 to count-1 at
// recordSize bytes apiece (UV3 and UV4 zeroed). A kind above 45 logs "Unexpected Particle System
// vertex stream (%d)" and takes no storage.
void StageCustomStreams(const uint8_t* streams, uint8_t* staging, uint32_t recordSize, bool rotation3D, const ParticleRenderParams& params,
    const ParticleSystemParticles& particles, size_t count, const float* frames, uint8_t* (&table)[kParticleStreamKinds], bool instanced);

// Rewrites the default vertices a quad writer made (four per particle, count rounded up to four
// particles, in draw order) into the renderer's custom layout at out.
void WriteCustomQuadVertices(uint8_t* out, const ParticleQuadVertex* quads, size_t count, const ParticleRenderParams& params,
    const ParticleRendererSettings& settings, const ParticleSystemParticles& particles, const ParticleQuadSources& sources, bool rotation3D);
