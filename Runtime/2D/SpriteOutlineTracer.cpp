#include "Runtime/2D/SpriteOutlineTracer.h"
#include <algorithm>

void SpriteOutlineTracer::Trace(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t, uint8_t alphaTolerance, int32_t, bool, float, int32_t)
{
    m_Outlines.clear();
    int32_t minX = width, minY = height, maxX = -1, maxY = -1;
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            if (pixels[size_t(y) * size_t(width) + size_t(x)].a <= alphaTolerance)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0)
        return;
    // Counter-clockwise from the bottom-left corner.
    dynamic_array<Vector2f> outline(m_Outlines.get_label());
    outline.push_back(Vector2f(float(minX), float(minY)));
    outline.push_back(Vector2f(float(maxX + 1), float(minY)));
    outline.push_back(Vector2f(float(maxX + 1), float(maxY + 1)));
    outline.push_back(Vector2f(float(minX), float(maxY + 1)));
    m_Outlines.push_back(outline);
}
