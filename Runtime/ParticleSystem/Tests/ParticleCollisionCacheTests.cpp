#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include "Runtime/ParticleSystem/ParticleCollisionCache.h"
#include "Runtime/Utilities/CityHash.h"

namespace
{
uint64_t CellHash(int32_t x, int32_t y, int32_t z)
{
    // The 12 bytes of the three cell coordinates, laid out by hand in the machine's (little-
    // endian) byte order.
    uint8_t bytes[12];
    const int32_t cell[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = uint8_t(uint32_t(cell[i]) >> (8 * b));
    return CityHash64(bytes, sizeof(bytes));
}

const Vector3f kA(1.0f, 2.0f, 3.0f), kB(4.0f, 5.0f, 6.0f);
}

TEST(ParticleCollisionCache, TheDirectionCodeFollowsTheLargestComponent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        Vector3f direction;
        uint32_t code;
    } rows[] = {
        {{1, 1, 0}, 0},   // x wins the tie
        {{0, 1, 1}, 2},   // y wins the tie over z
        {{0, 0, 0}, 1},   // zero is not positive
        {{-3, 1, 2}, 1},
        {{0.5f, -2, 1}, 3},
        {{0, 0.1f, 0.2f}, 4},
        {{0, 0.1f, -0.2f}, 5},
        {{nan, nan, nan}, 5}, // NaN compares false everywhere
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.direction.x << " " << row.direction.y << " " << row.direction.z);
        EXPECT_EQ(row.code, CollisionCacheDirectionCode(row.direction));
    }
}

TEST(ParticleCollisionCache, TheKeyIsTheCellHashWithTheDirectionCode)
{
    const float s = 2.0f;
    EXPECT_EQ(CellHash(0, 0, 0), CollisionCacheKey(Vector3f(0.5f, 7.9f, 1.9f), Vector3f(1, 0, 0), s));
    EXPECT_EQ(CellHash(-1, 0, 0) ^ 3, CollisionCacheKey(Vector3f(-0.5f * s, 0, 0), Vector3f(0, -1, 0), s)) << "-0.5 s is in cell -1";
    EXPECT_EQ(CellHash(2, -1, 5) ^ 4, CollisionCacheKey(Vector3f(4.0f, -0.01f, 10.5f), Vector3f(0, 0, 9), s));
    // Heights within one band of 4 s share a cell; the same difference across x does not.
    EXPECT_EQ(CollisionCacheKey(Vector3f(0, 0.1f, 0), Vector3f(1, 0, 0), s), CollisionCacheKey(Vector3f(0, 7.0f, 0), Vector3f(1, 0, 0), s));
    EXPECT_NE(CollisionCacheKey(Vector3f(0.1f, 0, 0), Vector3f(1, 0, 0), s), CollisionCacheKey(Vector3f(7.0f, 0, 0), Vector3f(1, 0, 0), s));
    // Out of range: the ends of the range, no undefined conversion.
    EXPECT_EQ(CellHash(INT32_MAX, INT32_MIN, 0), CollisionCacheKey(Vector3f(1e30f, -1e30f, 0), Vector3f(1, 0, 0), s));
    EXPECT_EQ(CellHash(INT32_MAX, INT32_MIN, INT32_MIN), CollisionCacheKey(Vector3f(1, 0, -1), Vector3f(1, 0, 0), 0.0f)) << "0 / 0 is NaN";
}

TEST(ParticleCollisionCache, NeighboursMovingAlikeShareAnEntryAndTheLaterAddReplacesIt)
{
    ParticleCollisionCache cache;
    EXPECT_TRUE(cache.Add(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(2, 1, 0), kA, kB, 1, 2, 1.0f));
    EXPECT_TRUE(cache.Add(Vector3f(0.9f, 3.9f, 0.9f), Vector3f(5, -4, 3), kB, kA, 3, 4, 1.0f));
    EXPECT_EQ(1u, cache.Size());

    Vector3f first, second;
    int32_t a = 0, b = 0;
    ASSERT_TRUE(cache.TryGet(Vector3f(0.5f, 2, 0.5f), Vector3f(1, 0, 0), first, second, a, b, 1.0f));
    EXPECT_EQ(kB, first);
    EXPECT_EQ(kA, second);
    EXPECT_EQ(3, a);
    EXPECT_EQ(4, b);

    EXPECT_FALSE(cache.TryGet(Vector3f(0.5f, 2, 0.5f), Vector3f(-1, 0, 0), first, second, a, b, 1.0f)) << "other direction";
    EXPECT_FALSE(cache.TryGet(Vector3f(1.5f, 2, 0.5f), Vector3f(1, 0, 0), first, second, a, b, 1.0f)) << "other cell";
    cache.Clear();
    EXPECT_EQ(0u, cache.Size());
}

TEST(ParticleCollisionCache, TryGetOnAnEmptyCacheWritesNothing)
{
    const ParticleCollisionCache cache;
    Vector3f first = kA, second = kB;
    int32_t a = 7, b = 8;
    EXPECT_FALSE(cache.TryGet(Vector3f(0, 0, 0), Vector3f(0, 1, 0), first, second, a, b, 1.0f));
    EXPECT_EQ(kA, first);
    EXPECT_EQ(kB, second);
    EXPECT_EQ(7, a);
    EXPECT_EQ(8, b);
}

TEST(ParticleCollisionCache, ManyCellsKeepTheirOwnEntries)
{
    ParticleCollisionCache cache;
    for (int i = 0; i < 1000; ++i)
        cache.Add(Vector3f(float(i), 0, float(-i)), Vector3f(0, 0, 1), Vector3f(float(i), 0, 0), kB, i, -i, 1.0f);
    EXPECT_EQ(1000u, cache.Size());
    for (int i = 0; i < 1000; ++i)
    {
        Vector3f first, second;
        int32_t a = 0, b = 0;
        ASSERT_TRUE(cache.TryGet(Vector3f(float(i) + 0.5f, 3, float(-i) + 0.5f), Vector3f(0, 0, 1), first, second, a, b, 1.0f));
        EXPECT_EQ(i, a);
        EXPECT_EQ(float(i), first.x);
    }
}
