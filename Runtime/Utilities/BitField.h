// A 32-bit mask (layer masks are stored as one).
#pragma once
#include <cstdint>

struct BitField
{
    uint32_t m_Bits = 0;
};
