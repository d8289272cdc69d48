// Four integer margins (left, right, top, bottom), kept in this order: GUI style records hand out
// their addresses.
#pragma once
#include <cstdint>

struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;
};
