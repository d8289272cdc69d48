// Shared pieces of the streaming tests: console capture (the file tests' one) and sample data.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"

namespace streamingtest
{
using filetest::ConsoleCapture;

inline uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Text-like bytes that compress well: words of a small vocabulary in a seeded order.
inline std::vector<uint8_t> MakeSampleBytes(size_t size, uint32_t seed)
{
    static const char* const words[] = {"mesh ", "texture ", "shader ", "level0 ", "sharedassets ", "\x01\x02\x03\x04 ",
        "transform ", "0123456789 ", "\n", "material "};
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    uint32_t state = seed;
    while (bytes.size() < size)
    {
        const char* word = words[NextRandom(state) % (sizeof(words) / sizeof(words[0]))];
        for (; *word != 0 && bytes.size() < size; ++word)
            bytes.push_back(uint8_t(*word));
    }
    return bytes;
}

// Bytes that do not compress.
inline std::vector<uint8_t> MakeRandomBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes)
        byte = uint8_t(NextRandom(state));
    return bytes;
}
} // namespace streamingtest
