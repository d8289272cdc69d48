// Axis-aligned boxes in the two forms the engine uses.
#pragma once
#include "Runtime/Math/Vector3.h"

// Centre and half-size; the box is centre +- extent on each axis.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
};

// Min and max corners.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    constexpr MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
};
