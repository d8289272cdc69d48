// Reads from a byte range that may be truncated or hostile: every read checks the end first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Serialize/SwapEndianBytes.h"

// One value, byte-swapped when kSwap; false (position unchanged) when it does not fit.
template<bool kSwap, typename T>
inline bool ReadBounded(const uint8_t*& position, const uint8_t* end, T& value)
{
    if (end - position < ptrdiff_t(sizeof(T)))
        return false;
    std::memcpy(&value, position, sizeof(T));
    position += sizeof(T);
    if constexpr (kSwap)
        SwapEndianBytesInPlace(value);
    return true;
}

// A NUL-terminated string that ends before end; one that runs to the end fails.
inline bool ReadCString(const uint8_t*& position, const uint8_t* end, const char*& text, size_t& length)
{
    if (position >= end)
        return false;
    const void* nul = std::memchr(position, 0, size_t(end - position));
    if (nul == nullptr)
        return false;
    text = reinterpret_cast<const char*>(position);
    length = size_t(static_cast<const uint8_t*>(nul) - position);
    position = static_cast<const uint8_t*>(nul) + 1;
    return true;
}
