// The trails of one particle system for one render: per-particle trails through the points each
// particle passed (the trail module's rings), or ribbons joining the particles oldest first. Every
// trail is one camera-facing strip of vertex pairs built by the 2D line service; consecutive
// strips join through repeated end vertices, so a system's trails draw as one triangle strip.
//
// The record is filled on the main thread; the writer runs on a job worker and reads only the
// record, the particle arrays (kept alive by the record's reference) and their module block.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystem;
class ParticleSystemParticles;
class ParticleSystemRenderer;
struct ParticleSystemModules;
struct ParticleRenderParams;

// Bytes of a trail vertex: position, colour, u, v; with lighting data a normal and a tangent too.
constexpr uint32_t kTrailVertexStride = 24;
constexpr uint32_t kTrailVertexStrideLit = 52;
// Random streams of a particle's trail: width over the trail, colour over the trail, colour over
// the particle's lifetime.
constexpr uint32_t kTrailWidthStream = uint32_t(-19123109);
constexpr uint32_t kTrailColorStream = 1827843104u;
constexpr uint32_t kTrailLifetimeColorStream = 1494990940u;

struct TrailJobRecord
{
    MemLabelId memLabel = MemLabelIdentifier::Particles;
    // One reference, dropped by the job; null: nothing to write.
    ParticleSystemParticles* particles = nullptr;
    const ParticleSystemModules* modules = nullptr;
    Matrix4x4f simulationToView = Matrix4x4f::identity;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f systemMatrix = Matrix4x4f::identity;
    Vector3f systemScale = Vector3f(1.0f, 1.0f, 1.0f);
    float sizeWidthScale = 1.0f;
    float trailShadowBias = 0.0f;
    // The particle count at preparation: the vertex count was reserved for these.
    size_t count = 0;
    uint8_t isMeshMode = 0;
    // Per-particle trails recorded in world space for a system simulating locally.
    uint8_t transformToWorld = 0;
};

struct TrailParticleProperties
{
    float width = 1.0f;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    float random1 = 0.0f;
    float random2 = 0.0f;
};

// Fills the record from the system, the renderer and the render's parameters; without a system or
// a renderer only clears the particles (no reference taken).
void PrepareTrailJob(TrailJobRecord& record, ParticleSystem* system, const ParticleSystemRenderer* renderer, const ParticleRenderParams& params,
    bool shadowCaster);
// Vertices the system's trails take this render: per particle 2p + 4 for p > 0 points; ribbons
// 2k + 2n (k = min(ribbon count, n)), 2k more attached to the transform, all doubled when split at
// sub-emitter groups. 64 bits: the caller checks it against what one render takes.
uint64_t CountTrailVertices(const ParticleSystemParticles& particles, const ParticleSystemModules& modules, size_t count);
// Writes the strips into vertexCount vertices of the record's stride, never past them; split
// ribbons fill what they leave with zero bytes.
void GenerateTrailGeometry(const TrailJobRecord& record, void* vertices, uint32_t vertexCount);
// The width, colour and random values of particle i; inherited holds the particles' render
// colours (or null: white when inherited colours are on and none were made).
void ComputeTrailParticleProperties(TrailParticleProperties& properties, const ParticleSystemParticles& particles, size_t i, const TrailJobRecord& record,
    float scale, const ColorRGBA32* inherited);
// (a x (b + 1)) >> 8 per channel.
ColorRGBA32 MultiplyTrailColor(ColorRGBA32 a, ColorRGBA32 b);
