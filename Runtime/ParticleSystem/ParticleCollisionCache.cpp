#include "Runtime/ParticleSystem/ParticleCollisionCache.h"
#include <cmath>
#include <cstdint>
#include "Runtime/Utilities/CityHash.h"

namespace
{
// Rounded toward minus infinity. Positions beyond the 32-bit range, or a cell size of 0, give
// the nearest end of the range (NaN the lower) instead of an undefined conversion.
int32_t CellCoordinate(float value)
{
    const float cell = std::floor(value);
    if (!(cell >= -2147483648.0f))
        return INT32_MIN;
    if (cell >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(cell);
}
}

uint32_t CollisionCacheDirectionCode(const Vector3f& direction)
{
    const float ax = std::fabs(direction.x);
    const float ay = std::fabs(direction.y);
    const float az = std::fabs(direction.z);
    if (ax >= ay && ax >= az)
        return direction.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return direction.y > 0.0f ? 2 : 3;
    return direction.z > 0.0f ? 4 : 5;
}

uint64_t CollisionCacheKey(const Vector3f& position, const Vector3f& direction, float cellSize)
{
    const int32_t cell[3] = {
        CellCoordinate(position.x / cellSize),
        CellCoordinate(position.y / (4.0f * cellSize)),
        CellCoordinate(position.z / cellSize),
    };
    return CityHash64(cell, sizeof(cell)) ^ CollisionCacheDirectionCode(direction);
}

bool ParticleCollisionCache::Add(const Vector3f& position, const Vector3f& direction, const Vector3f& first, const Vector3f& second, int32_t firstValue, int32_t secondValue, float cellSize)
{
    const CollisionCacheEntry entry = {first, second, firstValue, secondValue};
    const auto inserted = m_Map.Insert(CollisionCacheKey(position, direction, cellSize), entry);
    if (!inserted.second)
        inserted.first->value = entry;
    return true;
}

bool ParticleCollisionCache::TryGet(const Vector3f& position, const Vector3f& direction, Vector3f& first, Vector3f& second, int32_t& firstValue, int32_t& secondValue, float cellSize) const
{
    const auto found = m_Map.Find(CollisionCacheKey(position, direction, cellSize));
    if (found == m_Map.end())
        return false;
    first = found->value.first;
    second = found->value.second;
    firstValue = found->value.firstValue;
    secondValue = found->value.secondValue;
    return true;
}
