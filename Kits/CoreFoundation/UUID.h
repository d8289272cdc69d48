// Stand-in for the platform's UUID objects: a new random UUID and its 16 bytes.
#pragma once
#include <cstdint>

namespace CoreFoundation
{
struct UUIDBytes
{
    uint8_t bytes[16];
};

// The 16 bytes of a freshly created random (version 4) UUID, in order.
UUIDBytes UUIDCreate();
}
