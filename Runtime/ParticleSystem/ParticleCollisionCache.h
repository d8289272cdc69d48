// Results of earlier world-collision casts, keyed by the grid cell of a particle's start
// position and the dominant direction of its movement, so that particles starting close to one
// another and moving the same way share one cast. The cell size is the collision module's
// "voxelSize", given on every call; cells are four times taller than wide.
#pragma once
#include <cstdint>
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Vector3.h"

// What one cast found; stored and returned as given.
struct CollisionCacheEntry
{
    Vector3f first;
    Vector3f second;
    int32_t firstValue;
    int32_t secondValue;
};

// CityHash64 of the cell (floor(x / s), floor(y / 4s), floor(z / s)), its three lowest bits
// exclusive-ored with the direction code: 0/1 for +x/-x, 2/3 for y, 4/5 for z, the axis of the
// largest absolute component winning ties in the order x, y, z.
uint64_t CollisionCacheKey(const Vector3f& position, const Vector3f& direction, float cellSize);
// The direction code alone; a zero or NaN component counts as not positive.
uint32_t CollisionCacheDirectionCode(const Vector3f& direction);

class ParticleCollisionCache
{
public:
    // The key is itself a hash: the table's hash is its high half.
    typedef HashMap<uint64_t, CollisionCacheEntry, Hash64HighBitsFunctor> Map;

    explicit ParticleCollisionCache(MemLabelId label = MemLabelIdentifier::Particles) : m_Map(label) {}

    // Stores the entry under the key of (position, direction, cell size), replacing an earlier
    // one. True.
    bool Add(const Vector3f& position, const Vector3f& direction, const Vector3f& first, const Vector3f& second, int32_t firstValue, int32_t secondValue, float cellSize);
    // Copies the entry of the key out; false, with the outputs untouched, when there is none.
    bool TryGet(const Vector3f& position, const Vector3f& direction, Vector3f& first, Vector3f& second, int32_t& firstValue, int32_t& secondValue, float cellSize) const;

    void Clear() { m_Map.Clear(); }
    size_t Size() const { return m_Map.size(); }

private:
    Map m_Map;
};
