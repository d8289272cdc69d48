// How a sprite renderer draws its sprite when it is sliced or tiled: what a collider that follows
// the drawn size (auto tiling) needs to know of it. Stored by the colliders under its former type
// name.
#pragma once
#include <cmath>
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferFunction.h"

struct TilingParams
{
    static constexpr uint32_t kMetaFlags = 0x800011;
    static const char* GetTypeString() { return "SpriteTilingProperty"; }

    Vector4f border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f); // left, bottom, right, top in units
    Vector2f pivot = Vector2f(0.0f, 0.0f);
    Vector2f oldSize = Vector2f(0.0f, 0.0f); // the sprite's size in units
    Vector2f newSize = Vector2f(0.0f, 0.0f); // the drawn size
    float adaptiveTilingThreshold = 0.0f;
    int32_t drawMode = 0; // 0 is the simple draw mode, which needs no tiling
    bool adaptiveTiling = false;

    // The threshold compares with a tolerance of 1e-6, everything else exactly.
    static bool Equals(const TilingParams& a, const TilingParams& b)
    {
        return a.border.x == b.border.x && a.border.y == b.border.y && a.border.z == b.border.z && a.border.w == b.border.w && a.pivot == b.pivot &&
               a.oldSize == b.oldSize && a.newSize == b.newSize && a.drawMode == b.drawMode && a.adaptiveTiling == b.adaptiveTiling &&
               std::fabs(a.adaptiveTilingThreshold - b.adaptiveTilingThreshold) <= 1e-6f;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(border);
        TRANSFER(pivot);
        TRANSFER(oldSize);
        TRANSFER(newSize);
        TRANSFER(adaptiveTilingThreshold);
        TRANSFER(drawMode);
        TRANSFER(adaptiveTiling);
        transfer.Align();
    }
};
