// Byte-order reversal of 1-, 2-, 4- and 8-byte values (a 64-bit value is swapped as a whole).
#pragma once
#include <cstdint>
#include <cstring>

template<typename T>
inline T SwapEndianBytes(T value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "1, 2, 4 or 8 bytes");
    if constexpr (sizeof(T) == 1)
        return value;
    else if constexpr (sizeof(T) == 2)
    {
        uint16_t bits;
        std::memcpy(&bits, &value, 2);
        bits = __builtin_bswap16(bits);
        std::memcpy(&value, &bits, 2);
        return value;
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(&value, &bits, 4);
        return value;
    }
    else
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        bits = __builtin_bswap64(bits);
        std::memcpy(&value, &bits, 8);
        return value;
    }
}

template<typename T>
inline void SwapEndianBytesInPlace(T& value)
{
    value = SwapEndianBytes(value);
}
