// How a sprite renderer draws its sprite when it is sliced or tiled: what a collider that follows
// the drawn size (auto tiling) needs to know of it.
#pragma once
#include <cmath>
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferFunction.h"

struct SpriteTilingProperty
{
    static constexpr uint32_t kMetaFlags = 0x800011;
    static const char* GetTypeString() { return "SpriteTilingProperty"; }

    Vector4f border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f pivot = Vector2f(0.0f, 0.0f);
    Vector2f oldSize = Vector2f(0.0f, 0.0f);
    Vector2f newSize = Vector2f(0.0f, 0.0f);
    float adaptiveTilingThreshold = 0.0f;
    int32_t drawMode = 0; // 0 is the simple draw mode, which needs no tiling
    bool adaptiveTiling = false;

    // The threshold compares with a tolerance of 1e-6, everything else exactly.
    bool operator==(const SpriteTilingProperty& other) const
    {
        return border.x == other.border.x && border.y == other.border.y && border.z == other.border.z && border.w == other.border.w &&
               pivot == other.pivot && oldSize == other.oldSize && newSize == other.newSize && drawMode == other.drawMode &&
               adaptiveTiling == other.adaptiveTiling && std::fabs(adaptiveTilingThreshold - other.adaptiveTilingThreshold) <= 1e-6f;
    }
    bool operator!=(const SpriteTilingProperty& other) const { return !(*this == other); }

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
