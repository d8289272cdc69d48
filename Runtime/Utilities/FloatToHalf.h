// Table-driven conversion of 32-bit floats to IEEE 754 half floats for bulk loops.
// Halfway cases round up in magnitude, large values become infinity, small ones underflow
// gradually and NaNs stay NaNs.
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
