// 32-bit FNV-1a: the engine's hash of short names.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint32_t HashFNV1a(const char* text, size_t length)
{
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ uint8_t(text[i])) * 16777619u;
    return hash;
}

// Over a zero-terminated text.
inline uint32_t HashFNV1a(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}
