// The placement of one particle drawn as a mesh: the mesh's axes after rotation, scale, size and
// random mirroring with the translation (pivot included), and the rotation alone for directions.
// Three forms differ only in where the orientation basis comes from: handed in by the caller
// (World, Local, View), towards the camera (Facing) or along the velocity (Velocity).
//
// Pure functions: any thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystemParticles;

enum MeshParticleBasisForm
{
    kMeshParticleBasisHandedIn = 0,
    kMeshParticleBasisFacing = 1,
    kMeshParticleBasisVelocity = 2,
};

struct MeshParticleTransform
{
    Vector3f axes[3];    // the mesh's x, y and z axes in world space
    Vector3f translation;
    Vector3f rotation[3]; // basis x rotation: no scale, size or mirroring
};

struct MeshParticleTransformInputs
{
    MeshParticleBasisForm form = kMeshParticleBasisHandedIn;
    Matrix4x4f simulationToWorld = Matrix4x4f::identity;
    Vector3f basis[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)}; // handed-in form
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;                              // Facing form
    Vector3f pivotOffset = Vector3f(0, 0, 0);
    Vector3f flip = Vector3f(0, 0, 0);
    Vector3f scale = Vector3f(1, 1, 1);
    bool negate = false; // the shape aligns particles to their direction
    // The size arrays the caller draws with (animated or base); y and z read with 3D size only.
    const float* sizes[3] = {nullptr, nullptr, nullptr};
};

// The seed offset of the mirror draws.
constexpr uint32_t kMeshParticleFlipSeedOffset = uint32_t(-296801343);

// Signs (+1 or -1) of the three axes: -1 where flip > the axis's draw from the particle's seed.
Vector3f MeshParticleMirrorSigns(uint32_t randomSeed, const Vector3f& flip);

// Sine and cosine of angle / 2 from the turn polynomial.
void MeshParticleHalfAngleSinCos(float angle, float& s, float& c);

// Orientation basis (right, up, forward) along d, the first fallback (0, 0, 1), the right
// fallback (1, 0, 0).
void BuildMeshParticleBasis(const Vector3f& d, const Vector3f& up, Vector3f basis[3]);

void BuildMeshParticleTransform(MeshParticleTransform& out, const MeshParticleTransformInputs& inputs, const ParticleSystemParticles& particles,
    size_t index, float rollOffset);
