// Which curve of a sampled clip drives each value of a value layout: one 16-bit entry per value
// of each kind (-1: not bound in this clip), built with the motion set table for every clip of a
// controller or animator.
#pragma once
#include <cstdint>

namespace sorvel
{
struct ClipValueBindings
{
    // The first of three curves (x, y, z).
    int16_t* m_PositionIndices;
    // The first of four curves (x, y, z, w).
    int16_t* m_QuaternionIndices;
    // The first of three Euler angle curves (degrees) and their rotation order (0 to 5); used
    // for a rotation without a quaternion curve.
    int16_t* m_EulerIndices;
    int16_t* m_EulerRotationOrders;
    int16_t* m_ScaleIndices;
    int16_t* m_FloatIndices;
    int16_t* m_IntIndices;
    // Per int value: the curve holds an index into the clip's integer table.
    int16_t* m_IntMappedFlags;
    // The clip's table of integers (owned by the clip) and its length: a sampled index is
    // checked against it.
    const int32_t* m_IntegerTable;
    uint32_t m_IntegerCount;
};
} // namespace sorvel
