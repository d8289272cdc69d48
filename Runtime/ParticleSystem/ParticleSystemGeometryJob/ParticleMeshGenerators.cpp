#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleMeshGenerators.h"

template<MeshParticleAlignment kAlignment, MeshParticleMeshes kMeshes>
MeshParticleOutput GenerateMeshParticles(const ParticleMeshPart&, const ParticleRenderParams&, const ParticleSystemParticles&, size_t,
    const ParticleRenderArrays&, const ParticleRendererSettings&, const MinMaxAABB&, const ParticleSystemModules*, void*, void*)
{
    return MeshParticleOutput();
}

MeshParticleOutput GenerateMeshParticleGeometry(const ParticleMeshPart& meshPart, const ParticleRenderParams& params, const ParticleSystemParticles& particles,
    size_t count, const ParticleRenderArrays& arrays, const ParticleRendererSettings& settings, const MinMaxAABB& meshBounds,
    const ParticleSystemModules* modules, void* out, void* indexOut)
{
    return GenerateMeshParticles<MeshParticleAlignment::View, MeshParticleMeshes::One>(meshPart, params, particles, count, arrays, settings, meshBounds,
        modules, out, indexOut);
}

#define KESTU_MESH_PARTICLE_GENERATOR(alignment, meshes)                                                                                            \
    template MeshParticleOutput GenerateMeshParticles<MeshParticleAlignment::alignment, MeshParticleMeshes::meshes>(const ParticleMeshPart&,     \
        const ParticleRenderParams&, const ParticleSystemParticles&, size_t, const ParticleRenderArrays&, const ParticleRendererSettings&,        \
        const MinMaxAABB&, const ParticleSystemModules*, void*, void*);
KESTU_MESH_PARTICLE_GENERATOR(View, One)
KESTU_MESH_PARTICLE_GENERATOR(View, Several)
KESTU_MESH_PARTICLE_GENERATOR(World, One)
KESTU_MESH_PARTICLE_GENERATOR(World, Several)
KESTU_MESH_PARTICLE_GENERATOR(Local, One)
KESTU_MESH_PARTICLE_GENERATOR(Local, Several)
KESTU_MESH_PARTICLE_GENERATOR(Facing, One)
KESTU_MESH_PARTICLE_GENERATOR(Facing, Several)
KESTU_MESH_PARTICLE_GENERATOR(Velocity, One)
KESTU_MESH_PARTICLE_GENERATOR(Velocity, Several)
#undef KESTU_MESH_PARTICLE_GENERATOR
