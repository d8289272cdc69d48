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

// The per-particle values a vertex can carry, by kind (the renderer's stream lists hold these).
struct ParticleSystemVertexStream
{
    enum Value : uint8_t
    {
        Position = 0,
        Normal = 1,
        Tangent = 2,
        Color = 3,
        UV = 4,
        UV2 = 5,
        UV3 = 6,
        UV4 = 7,
        AnimationBlend = 8,
        AnimationFrame = 9,
        Center = 10,
        VertexIndex = 11,
        SizeX = 12,
        SizeXY = 13,
        SizeXYZ = 14,
        Rotation = 15,
        Rotation3D = 16,
        AngularVelocity = 17,
        AngularVelocity3D = 18,
        Velocity = 19,
        Speed = 20,
        NormalizedAge = 21,
        InverseStartLifetime = 22,
        StableRandom1 = 23,
        StableRandom2 = 24,
        StableRandom3 = 25,
        StableRandom4 = 26,
        VaryingRandom1 = 27,
        VaryingRandom2 = 28,
        VaryingRandom3 = 29,
        VaryingRandom4 = 30,
        CustomData1X = 31,
        CustomData1XY = 32,
        CustomData1XYZ = 33,
        CustomData1XYZW = 34,
        CustomData2X = 35,
        CustomData2XY = 36,
        CustomData2XYZ = 37,
        CustomData2XYZW = 38,
        NoiseSum1 = 39,
        NoiseSum2 = 40,
        NoiseSum3 = 41,
        NoiseImpulse1 = 42,
        NoiseImpulse2 = 43,
        NoiseImpulse3 = 44,
        kStreamListEnd = 45, // ends a list
    };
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
