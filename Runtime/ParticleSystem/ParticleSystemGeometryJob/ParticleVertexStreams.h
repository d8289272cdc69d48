// The per-vertex values particles carry (stream kinds), the renderer's layout built from its
// stream list (ParticleSystemRenderer::UpdateVertexLayout), and the per-render sizing of mesh
// particles: usable meshes, index size, how many particles fit under the index limit, and the
// instance records of procedurally instanced meshes.
//
// Main thread, during render preparation.
#pragma once
#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
class ParticleSystemRenderer;
struct ParticleMeshPart;

enum ParticleSystemVertexStream : uint8_t
{
    kParticleStreamPosition = 0,
    kParticleStreamNormal = 1,
    kParticleStreamTangent = 2,
    kParticleStreamColor = 3,
    kParticleStreamUV = 4,
    kParticleStreamUV2 = 5,
    kParticleStreamUV3 = 6,
    kParticleStreamUV4 = 7,
    kParticleStreamAnimationBlend = 8,
    kParticleStreamAnimationFrame = 9,
    kParticleStreamCenter = 10,
    kParticleStreamVertexIndex = 11,
    kParticleStreamSizeX = 12,
    kParticleStreamSizeXY = 13,
    kParticleStreamSizeXYZ = 14,
    kParticleStreamRotation = 15,
    kParticleStreamRotation3D = 16,
    kParticleStreamAngularVelocity = 17,
    kParticleStreamAngularVelocity3D = 18,
    kParticleStreamVelocity = 19,
    kParticleStreamSpeed = 20,
    kParticleStreamNormalizedAge = 21,
    kParticleStreamInverseStartLifetime = 22,
    kParticleStreamStableRandom1 = 23,
    kParticleStreamStableRandom4 = 26,
    kParticleStreamVaryingRandom1 = 27,
    kParticleStreamVaryingRandom4 = 30,
    kParticleStreamCustomData1X = 31,
    kParticleStreamCustomData1XYZW = 34,
    kParticleStreamCustomData2X = 35,
    kParticleStreamCustomData2XYZW = 38,
    kParticleStreamNoiseSum1 = 39,
    kParticleStreamNoiseSum3 = 41,
    kParticleStreamNoiseImpulse1 = 42,
    kParticleStreamNoiseImpulse3 = 44,
    kParticleStreamListEnd = 45,
};

constexpr const char* kUnexpectedVertexStreamError = "Unexpected Particle System vertex stream (%d)";
constexpr const char* kTooManyMeshVerticesWarning = "Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)";
constexpr uint32_t kParticleLayoutKeySeed = 0x8f37154b;
// renderFlags bits the instanced sizing reads.
constexpr uint32_t kParticleRenderTextureSheetActive = 1u << 25;
constexpr uint32_t kParticleRenderUV0Animated = 1u << 19;

// Floats a stream kind carries in a vertex (kinds 0-44; Color counts as one packed value).
uint32_t GetParticleStreamFloatCount(uint32_t kind);

// Sizes the mesh particles of one render into the part (which holds no snapshots yet): false
// when they need 32-bit indices the device cannot use. texCoordBytes receives the per-particle
// bytes of an instanced record (left alone otherwise).
bool PrepareMeshParticles(ParticleSystemRenderer& renderer, ParticleMeshPart& meshPart, const ParticleSystemParticles& particles, uint32_t renderFlags,
    uint16_t& texCoordBytes);
void PrepareInstancedMeshParticles(ParticleSystemRenderer& renderer, ParticleMeshPart& meshPart, const ParticleSystemParticles& particles, uint32_t renderFlags,
    uint16_t& texCoordBytes);
class Mesh;
// A mesh the copies can be made of: vertex data whose channels are in the formats the writer reads.
bool IsMeshUsableForParticles(const Mesh* mesh);
// The mesh of the particle with that seed, in [0, meshCount).
int32_t ChooseParticleMesh(const ParticleMeshPart& meshPart, uint32_t randomSeed);
// Drops the part's mesh snapshots (the end of the job that carried it).
void ReleaseParticleMeshPart(ParticleMeshPart& meshPart);
