// 128-bit content hash: 16 bytes, also viewed as two 64-bit halves.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

struct Hash128
{
    union
    {
        uint8_t u8[16];
        uint32_t u32[4];
        uint64_t u64[2];
    } hashData;

    Hash128() { hashData.u64[0] = hashData.u64[1] = 0; }
    Hash128(uint64_t first, uint64_t second)
    {
        hashData.u64[0] = first;
        hashData.u64[1] = second;
    }

    bool operator==(const Hash128& other) const { return hashData.u64[0] == other.hashData.u64[0] && hashData.u64[1] == other.hashData.u64[1]; }
    bool operator!=(const Hash128& other) const { return !(*this == other); }
};

static_assert(sizeof(Hash128) == 16, "Hash128 is 16 bytes");

// Two lower-case hex digits per byte, in byte order (32 characters, label String).
basic_string Hash128ToString(const Hash128& hash);
// XOR of the two halves.
inline uint64_t Hash128Fold64(const Hash128& hash) { return hash.hashData.u64[0] ^ hash.hashData.u64[1]; }

// Ascending by the first 64-bit half, then the second, both unsigned: the order of the GI's
// sorted GUID sets and of the maps keyed by GUIDs.
inline bool Hash128Less(const Hash128& a, const Hash128& b)
{
    return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0] : a.hashData.u64[1] < b.hashData.u64[1];
}

struct Hash128KeyLess
{
    bool operator()(const Hash128& a, const Hash128& b) const { return Hash128Less(a, b); }
};
