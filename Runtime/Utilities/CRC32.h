// The engine's 32-bit checksum of names and small state: the standard reflected CRC-32
// (polynomial 0x04C11DB7, as zlib and IEEE 802.3), byte at a time over a table.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint32_t CRC32Begin() { return 0xFFFFFFFFu; }
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length);
inline uint32_t CRC32End(uint32_t crc) { return ~crc; }
// The checksum of a text without its terminator; 0 for the empty text and for null.
uint32_t CRC32OfText(const char* text);

// In-place updates of a running state over ranges; callers start from 0xFFFFFFFF and
// complement at the end. These use the table built at start-up by Initialize.
class CRC32
{
public:
    static void Update(uint32_t& state, const void* begin, const void* end);
    // 16-bit characters; only the low byte of each is hashed.
    static void UpdateWide(uint32_t& state, const uint16_t* begin, const uint16_t* end);
    // Builds the start-up table; runs from the static initialise list.
    static void Initialize();
};
