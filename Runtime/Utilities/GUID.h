// 128-bit asset identifier: four 32-bit words.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

struct GUID
{
    uint32_t data[4];

    GUID() { data[0] = data[1] = data[2] = data[3] = 0; }
    GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        data[0] = a;
        data[1] = b;
        data[2] = c;
        data[3] = d;
    }

    // Fills the 16 bytes from the system's UUID generator.
    void Generate();
    // XOR of the four words.
    uint32_t GetHash() const { return data[0] ^ data[1] ^ data[2] ^ data[3]; }

    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] && data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
};

static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

GUID NewGUID();
// 32 lower-case hex digits: each word in turn, least significant nibble first.
basic_string GUIDToString(const GUID& guid);
