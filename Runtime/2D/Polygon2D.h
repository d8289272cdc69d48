// An outline of one or more closed paths of 2D points (sprite outlines, polygon colliders). The
// paths carry no winding rule of their own: their users decide how they combine.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunction.h"

class Sprite;

class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> TPath;
    typedef dynamic_array<TPath> TPaths;

    Polygon2D();
    static const char* GetTypeString() { return "Polygon2D"; }

    size_t GetPathCount() const { return m_Paths.size(); }
    size_t GetTotalPointCount() const;
    TPath& GetPath(size_t index) { return m_Paths[index]; }
    const TPath& GetPath(size_t index) const { return m_Paths[index]; }
    // New paths are empty; surplus paths go.
    void SetPathCount(size_t count);
    // Replaces path index. Index 0 on an empty list makes the first path; any other index
    // outside the list logs an error and changes nothing.
    void SetPath(int64_t index, const Vector2f* points, size_t count);
    void Clear() { m_Paths.clear(); }
    // One path (a first path kept) with the corners of the box (-1, -1) to (1, 1) appended.
    void SetDefaultBox();
    // One path of sides points, the first straight above offset, running counter-clockwise.
    void GenerateRegularPolygon(int32_t sides, const Vector2f& scale, const Vector2f& offset);
    // Every point with a coordinate that is not finite becomes (0, 0).
    void SanitizePoints();
    // The sprite's stored physics shape, or without one its generated outline (Sprite::GenerateOutline
    // with the smallest widening), moved by offset. Empty for a null sprite.
    void GenerateFromSprite(const Sprite* sprite, const Vector2f& offset, uint8_t alphaThreshold, bool keepHoles, float detail);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Paths);
        if constexpr (TransferFunction::IsReading())
            AdoptListLabel();
    }

    TPaths m_Paths;

private:
    // Paths a reader made carry the list's label.
    void AdoptListLabel();
};
