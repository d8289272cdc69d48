// Small bit-count helpers.
#pragma once
#include <cstddef>

// The number of 32-bit words that hold n bits.
constexpr size_t BitsToWords(size_t n)
{
    return (n + 31) / 32;
}
