// Integer vectors in their stored form (two and three signed 32-bit components).
#pragma once
#include <cstdint>

struct int2_storage
{
    int32_t x, y;

    constexpr int2_storage() : x(0), y(0) {}
    constexpr int2_storage(int32_t inX, int32_t inY) : x(inX), y(inY) {}
    constexpr bool operator==(const int2_storage& v) const { return x == v.x && y == v.y; }
};

struct int3_storage
{
    int32_t x, y, z;

    constexpr int3_storage() : x(0), y(0), z(0) {}
    constexpr int3_storage(int32_t inX, int32_t inY, int32_t inZ) : x(inX), y(inY), z(inZ) {}
    constexpr bool operator==(const int3_storage& v) const { return x == v.x && y == v.y && z == v.z; }
};
