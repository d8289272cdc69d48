// Mesh particles of one geometry job: every particle, in draw order, becomes either a placed copy
// of its mesh (the mesh's vertices in the renderer's layout and its triangles moved to the copy)
// or one instance record for drawing the mesh with GPU instancing. One generator per alignment and
// mesh count, so the per-particle loop decides neither.
//
// Job worker thread: reads the job's own copies (mesh part, render parameters, settings), the
// particle arrays and the module block without locks, and writes only its outputs and its own
// staging. Nothing is reported: the mesh part is trusted as the render preparation sized it.
#pragma once
#include <cstddef>
#include <cstdint>

class MinMaxAABB;
class ParticleSystemParticles;
struct ParticleMeshPart;
struct ParticleRenderArrays;
struct ParticleRenderParams;
struct ParticleRendererSettings;
struct ParticleSystemModules;

// Where the orientation basis comes from.
enum class MeshParticleAlignment
{
    View,     // the camera's axes (also every unknown alignment, and Facing in a shadow-caster render)
    World,    // identity
    Local,    // the system's rotation, or its simulation-to-world axes when it simulates unscaled locally
    Facing,   // per particle, towards the camera
    Velocity, // per particle, along its velocity
};

enum class MeshParticleMeshes
{
    One,
    Several, // two to four, chosen per particle from its seed
};

// What a call wrote. Geometry mode: vertices and indices from the start of the outputs, and the
// particles drawn; indices after indexCount up to the part's meshIndexCount are 0 (degenerate
// triangles), so a draw of the reserved range never reads stale indices. Instanced mode: the
// records written (at their mesh's slots).
struct MeshParticleOutput
{
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t instanceCount = 0;
    uint32_t particleCount = 0;
};

// The particles 0 to count-1, in the order of arrays.sortIndices when present. meshBounds is the
// renderer's mesh bounds (the pivot is measured in its size). In geometry mode (meshPart.instanced
// 0), out receives at most meshPart.meshVertexCount vertices of settings.vertexStride bytes and
// indexOut at most meshPart.meshIndexCount indices, 32-bit when meshPart.meshIndexFormat is 1,
// else 16-bit; the walk stops before the particle that would reach the index limit of the device
// or pass either reserved total. In instanced mode, out holds the instance records
// (meshPart.instanceStride bytes each, the instanceCount of every mesh in mesh order) and indexOut
// is unused.
template<MeshParticleAlignment kAlignment, MeshParticleMeshes kMeshes>
MeshParticleOutput GenerateMeshParticles(const ParticleMeshPart& meshPart, const ParticleRenderParams& params, const ParticleSystemParticles& particles,
    size_t count, const ParticleRenderArrays& arrays, const ParticleRendererSettings& settings, const MinMaxAABB& meshBounds,
    const ParticleSystemModules* modules, void* out, void* indexOut);

// The generator of the job's mesh count (1, or 2 to 4) and alignment (settings.renderAlignment;
// Facing in a shadow-caster render is drawn as View). A part without meshes writes nothing.
MeshParticleOutput GenerateMeshParticleGeometry(const ParticleMeshPart& meshPart, const ParticleRenderParams& params, const ParticleSystemParticles& particles,
    size_t count, const ParticleRenderArrays& arrays, const ParticleRendererSettings& settings, const MinMaxAABB& meshBounds,
    const ParticleSystemModules* modules, void* out, void* indexOut);
