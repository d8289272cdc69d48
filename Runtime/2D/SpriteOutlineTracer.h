// Outlines of the solid pixels of an RGBA32 image, in pixel-corner units from the image's
// bottom-left corner. This tracer gives one outline around the bounding box of the pixels whose
// alpha is above the alpha tolerance (none when no pixel is); the detail, limit, flag and
// tolerance shape contours that follow the alpha more closely and are kept for that.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

class SpriteOutlineTracer
{
public:
    explicit SpriteOutlineTracer(MemLabelId label = MemLabelIdentifier::Default) : m_Outlines(label) {}
    virtual ~SpriteOutlineTracer() {}
    SpriteOutlineTracer(const SpriteOutlineTracer&) = delete;
    SpriteOutlineTracer& operator=(const SpriteOutlineTracer&) = delete;

    // pixels: width x height, row by row from the bottom. limit is within 1..32.
    virtual void Trace(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t detail, uint8_t alphaTolerance, int32_t limit, bool flag,
        float tolerance, int32_t mode);
    size_t GetOutlineCount() const { return m_Outlines.size(); }
    const dynamic_array<Vector2f>& GetOutline(size_t index) const { return m_Outlines[index]; }

protected:
    dynamic_array<dynamic_array<Vector2f>> m_Outlines;
};
