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
