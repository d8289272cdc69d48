// Building byte arrays for the content writers: values appended or overwritten in either byte
// order (the host is little-endian), raw bytes, zero-terminated texts and zero padding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

inline void AppendBytes(dynamic_array<uint8_t>& out, const void* data, size_t size)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + size);
    if (size != 0)
        std::memcpy(out.data() + at, data, size);
}

template<typename T>
inline void AppendValue(dynamic_array<uint8_t>& out, T value, bool bigEndian)
{
    if (bigEndian)
        SwapEndianBytesInPlace(value);
    AppendBytes(out, &value, sizeof(T));
}

template<typename T>
inline void AppendBigEndian(dynamic_array<uint8_t>& out, T value)
{
    AppendValue(out, value, true);
}

// The text and its terminating zero.
inline void AppendText(dynamic_array<uint8_t>& out, const char* text)
{
    AppendBytes(out, text, std::strlen(text) + 1);
}

inline void AppendZeros(dynamic_array<uint8_t>& out, size_t count)
{
    out.resize_initialized(out.size() + count, 0);
}

// Overwrites the sizeof(T) bytes at the offset, which lie inside the array.
template<typename T>
inline void PutBigEndian(dynamic_array<uint8_t>& out, size_t at, T value)
{
    SwapEndianBytesInPlace(value);
    std::memcpy(out.data() + at, &value, sizeof(T));
}
