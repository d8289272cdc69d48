// What a canvas keeps for drawing between frames: the render data its update works on (the root
// canvas's world-to-local matrix and the dirty flags) and the output of its batching (the bounds
// of what it draws, in root-canvas space).
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

namespace UI
{
enum CanvasRenderDataFlags : uint16_t
{
    kCanvasBatchesDirty = 1 << 1,
    kCanvasHierarchyDirty = 1 << 2,
};

struct CanvasRenderData
{
    // Brings graphics from world space into the space of the root canvas's transform.
    Matrix4x4f rootWorldToLocal = Matrix4x4f::identity;
    uint16_t flags = 0;
};

// The empty box: every union with it gives the other box.
inline MinMaxAABB EmptyCanvasBounds()
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
}

inline bool IsEmptyCanvasBounds(const MinMaxAABB& box)
{
    return !(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z);
}

inline void UniteCanvasBounds(MinMaxAABB& box, const MinMaxAABB& other)
{
    box.m_Min = Vector3f(std::min(box.m_Min.x, other.m_Min.x), std::min(box.m_Min.y, other.m_Min.y), std::min(box.m_Min.z, other.m_Min.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, other.m_Max.x), std::max(box.m_Max.y, other.m_Max.y), std::max(box.m_Max.z, other.m_Max.z));
}

struct CanvasBatchOutput
{
    // Empty while the canvas draws nothing.
    MinMaxAABB bounds = EmptyCanvasBounds();
};
} // namespace UI
