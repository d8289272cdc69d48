// Small bit-count and alignment helpers.
#pragma once
#include <cstddef>

// The number of 32-bit words that hold n bits.
constexpr size_t BitsToWords(size_t n)
{
    return (n + 31) / 32;
}

// value rounded up to a multiple of alignment, a power of two (0 and 1 leave it as it is).
constexpr size_t RoundUpToAlignment(size_t value, size_t alignment)
{
    return alignment > 1 ? (value + alignment - 1) & ~(alignment - 1) : value;
}
