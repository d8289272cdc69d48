// A scene's baked light probes as the renderers see them: probe positions joined into a mesh of
// tetrahedra, extended past the convex hull by open outer cells that reach to infinity along one
// ray per hull probe; per probe its baked spherical-harmonics coefficients and shadow-mask
// occlusion. Locating a point walks the mesh from the tetrahedron found for the same renderer
// last frame and gives four interpolation weights.
//
// Read-only while renders use it; any thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"

struct Tetrahedron
{
    // Corner probes; for an outer cell the fourth is negative (-1: the cubic form, any other
    // negative value: the quadratic one) and the first three name the hull triangle.
    int32_t indices[4];
    // The neighbour opposite each corner.
    int32_t neighbours[4];
    // Stored by columns. Inner cell: the first three columns turn (position - fourth corner) into
    // the first three weights; outer cell: the polynomial's coefficients (column 4 the constants).
    float matrix[12];
};

// One probe's shadow-mask occlusion: up to four lights, their occlusion and the shadow-mask
// channel each feeds (negative: none).
struct LightProbeOcclusion
{
    int32_t lightIndices[4];
    float occlusion[4];
    int8_t channels[4];
};

// Interpolation weights and where they came from.
struct ProbeInterpolation
{
    float weights[4];
    // The tetrahedron when interpolated, else a single probe; -1 none.
    int32_t index;
    bool interpolated;

    // A single probe, weights 0.
    static void SetProbeIndex(int32_t probe, ProbeInterpolation& out);
};

// Sorted records of 128-bit keys: the index of a key's record, or -1.
class Hash128IndexMap
{
public:
    struct Item
    {
        Hash128 key;
        int32_t index;
        uint32_t value;
    };
    struct Record
    {
        Hash128 key;
        Item item;
    };

    explicit Hash128IndexMap(MemLabelId label = MemLabelIdentifier::DynamicArray);
    // One record per item, ascending by the key's first half, then its second (unsigned).
    void Rebuild(const Item* items, size_t count);
    int32_t Find(const Hash128& key) const;
    const dynamic_array<Record>& GetRecords() const { return m_Records; }

private:
    dynamic_array<Record> m_Records;
};

struct LightProbeData
{
    LightProbeData();

    dynamic_array<Tetrahedron> tetrahedra;
    // One direction per probe.
    dynamic_array<Vector3f> hullRays;
    dynamic_array<Vector3f> positions;
    dynamic_array<SphericalHarmonicsL2> bakedSH;
    dynamic_array<LightProbeOcclusion> occlusion;
    // The real-time GI's probe sets among the probes: each set's hash, its first probe and its
    // probe count.
    dynamic_array<Hash128IndexMap::Item> probeSets;
    // The real-time coefficients the owner installed, one record a probe (its probe count of
    // them), or null: the dynamic probe SH.
    const SphericalHarmonicsL2* realtimeSH = nullptr;
    // Which bake the data came from; an owner takes only the data it expects.
    uint32_t identifier = 0;

    // Empty when every corner names a probe (the fourth may be negative: an outer cell), every
    // neighbour a tetrahedron (negative: none), there is one hull ray per probe and every
    // matrix entry and position is finite; else what is wrong, for the error.
    basic_string FindDamage() const;

    int32_t GetProbeCount() const { return int32_t(positions.size()); }
    // The walk from tetrahedron (a start outside the mesh restarts at 0 and is written back), at
    // most one step per tetrahedron; stops inside, or when it comes back to the tetrahedron of two
    // steps before. Nothing without tetrahedra.
    void GetWeights(const Vector3f& position, int32_t& tetrahedron, ProbeInterpolation& sample) const;
    // An outer cell's weights: the hull triangle's corners moved out along their rays to the
    // point's level, then the point's barycentric weights in it, and 0; (0, 0, 0, -1) on the inner
    // side of the hull face.
    void GetOuterCellWeights(const Tetrahedron& cell, const Vector3f& position, float weights[4]) const;
};
