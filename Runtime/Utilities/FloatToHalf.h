// Table-driven conversion of 32-bit floats to IEEE 754 half floats for bulk loops.
// Halfway cases round up in magnitude, large values become infinity, small ones underflow
// gradually and NaNs stay NaNs. The way back is exact.
#pragma once
#include <cstdint>
#include <cstring>

// Entry i serves float exponent field i: bits 0-15 hold twice the half's exponent bits (the
// extra low bit rounds), bits 16-23 the right shift applied to the float's mantissa.
extern uint32_t FloatToHalfTable[256];

// Fills the table; runs once from the static initialise list.
void InitializeFloatToHalfTable();

inline uint16_t FloatToHalf(float value)
{
    uint32_t f;
    memcpy(&f, &value, sizeof(f));
    uint32_t e = FloatToHalfTable[(f >> 23) & 0xFF];
    e |= (f & 0x7FFFFF) >> ((e >> 16) & 0x1F);
    uint32_t h;
    if ((f & 0x7FFFFFFF) > 0x7F800000)
        h = ((e >> 1) & 0x7FFF) | 0x100; // keep NaN a NaN whatever mantissa bits were dropped
    else
        h = ((e & 0xFFFF) + 1) >> 1;
    return uint16_t(((f >> 16) & 0x8000) | h);
}

// Exact: subnormals, infinities and NaNs (their mantissa bits kept) included.
inline float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    else
    {
        // Zero and the subnormals: mantissa x 2^-24, which a float holds exactly.
        const float magnitude = float(mantissa) * 5.9604644775390625e-8f;
        memcpy(&bits, &magnitude, sizeof(bits));
        bits |= sign;
    }
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
