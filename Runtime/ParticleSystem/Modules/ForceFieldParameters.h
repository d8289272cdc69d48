// The settings of one force field, shared by reference between the force-field component and
// every system update that gathered it: its shape and distances, its force, gravity, spin,
// drag and vector-field curves, and the vector-field texture's velocities cached as voxels.
// Holders share one record while they only read it; a holder that writes first makes it its own
// (MakeUnique).
//
// Any thread reads; the reference count changes atomically.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"

class Texture3D;

struct ForceFieldParameters
{
    // A record with one reference, every curve the constant 0.
    static ForceFieldParameters* Create(MemLabelId label);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys and frees the record.
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }
    // The record itself when this is its only holder; otherwise a copy with one reference (the
    // curves and voxels copied) and one reference dropped from the record. The caller holds a
    // reference and replaces its pointer with the result.
    static ForceFieldParameters* MakeUnique(ForceFieldParameters* parameters);

    explicit ForceFieldParameters(MemLabelId label);
    ForceFieldParameters(const ForceFieldParameters& other);
    ForceFieldParameters& operator=(const ForceFieldParameters&) = delete;

    MemLabelId memLabel;
    std::atomic<int32_t> refCount;
    int32_t shape = 0; // 0 sphere, 1 hemisphere, 2 cylinder, 3 box
    float innerDistance = 0.0f;
    float outerDistance = 0.0f;
    float length = 0.0f;
    float focus = 0.0f;
    float randomTiltX = 0.0f;
    float randomTiltZ = 0.0f;
    MinMaxCurve forceX, forceY, forceZ;
    MinMaxCurve gravity;
    MinMaxCurve spinSpeed;
    MinMaxCurve spinAttraction;
    MinMaxCurve drag;
    bool dragBySize = false;
    bool dragBySpeed = false;
    PPtr<Texture3D> vectorTexture;
    MinMaxCurve flowSpeed;
    MinMaxCurve flowAttraction;
    int32_t cachedTextureID = 0;
    dynamic_array<Vector4f> voxels;
    int32_t voxelWidth = 0;
    int32_t voxelHeight = 0;
    int32_t voxelDepth = 0;
};

class ParticleSystemParticles;
class Matrix4x4f;

// The random streams of a force field's per-particle draws (added to the particle's seed).
constexpr uint32_t kForceFieldTiltXStream = 0xEEF627ABu;
constexpr uint32_t kForceFieldTiltZStream = uint32_t(-1992861384);
constexpr uint32_t kForceFieldForceStream = 1237991361u; // outputs 1, 2, 3 for x, y, z
constexpr uint32_t kForceFieldGravityStream = uint32_t(-263341141);
constexpr uint32_t kForceFieldSpinSpeedStream = uint32_t(-1078946986);
constexpr uint32_t kForceFieldSpinAttractionStream = uint32_t(-1591067974);
constexpr uint32_t kForceFieldFlowSpeedStream = 106142719u;
constexpr uint32_t kForceFieldFlowAttractionStream = 18594548u;
constexpr uint32_t kForceFieldDragStream = 1698360562u;

// Applies one field of the given shape (0 sphere, 1 hemisphere, 2 cylinder, 3 box; others do
// nothing) to the velocities of particles [first, end). toField maps simulation positions into
// field space (its 3x4 part is read), toSimulation field vectors into simulation space (its 3x3
// part). Directional force and drag scale with dt; gravity, spin and the vector field pull
// velocities directly. Any thread; reads the record only.
void ApplyForceField(int32_t shape, const Matrix4x4f& toField, const Matrix4x4f& toSimulation, const ForceFieldParameters& field,
    float dt, float multiplier, ParticleSystemParticles& particles, size_t first, size_t end);
