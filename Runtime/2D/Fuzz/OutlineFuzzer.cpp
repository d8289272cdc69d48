// Fuzz target of the sprite outline tracer: random pixels and settings through TraceOutlines, the
// generator's tracer (collinear points dropped), the outlines' rectangle and their triangulation.
// Every point must be finite and every index must name a vertex. Any crash, sanitizer report,
// leak or slow input is a fault; an image refused for its size is expected.
//
// Input: byte 0 the alpha threshold; byte 1 options (bit 0 keep holes, bit 1 vertex removal,
// bit 2 automatic tolerance, bit 3 snapping of the triangulation, bit 4 through the generator's
// tracer); byte 2 the widening; byte 3 the tolerance (/ 255); byte 4 the normal offset (/ 64);
// bytes 5-6 the width and 7-8 the height (little-endian); then the pixels, 4 bytes each, exactly
// width x height of them (inputs of any other length are rejected).
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/2D/SpriteOutlineTracer.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
constexpr size_t kOutlineFuzzHeader = 9;

void CheckFinite(float x, float y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kOutlineFuzzHeader)
        return -1;
    const uint8_t threshold = data[0];
    const uint8_t options = data[1];
    const int32_t widening = data[2];
    const float tolerance = (options & 4) != 0 ? -1.0f : float(data[3]) / 255.0f;
    const float normalOffset = float(data[4]) / 64.0f;
    const int32_t width = int32_t(data[5] | (data[6] << 8));
    const int32_t height = int32_t(data[7] | (data[8] << 8));
    if (uint64_t(width) * uint64_t(height) * 4 != size - kOutlineFuzzHeader)
        return -1;
    // The pixels in a block of exactly their size, so that a read past them is caught.
    std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
    if (!pixels.empty())
        std::memcpy(pixels.data(), data + kOutlineFuzzHeader, pixels.size() * 4);
    const ColorRGBA32* image = pixels.empty() ? nullptr : pixels.data();

    dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
    if ((options & 16) != 0)
    {
        SpriteOutlineTracer tracer(MemLabelIdentifier::TempAlloc);
        tracer.Trace(image, width, height, (options & 2) != 0 ? 1 : 0, threshold, widening, (options & 1) != 0, tolerance, int32_t(data[4] % 4));
        for (size_t i = 0; i < tracer.GetOutlineCount(); ++i)
            for (const Vector2f& p : tracer.GetOutline(i))
                CheckFinite(p.x, p.y);
        ClearLogMessageOnceSet();
        return 0;
    }
    TraceOutlines(contours, image, width, height, threshold, (options & 1) != 0, widening, (options & 2) != 0 ? 1 : 0, tolerance, normalOffset);
    for (const OutlineContour& contour : contours)
    {
        for (const OutlinePoint& p : contour.points)
            CheckFinite(p.x, p.y);
        const OutlineContour copy = CopyContourWithoutCollinearPoints(contour);
        if (copy.points.size() > contour.points.size())
            abort();
    }
    Rectf rect;
    if (ComputeOutlinesRect(contours, rect) == contours.empty())
        abort();
    dynamic_array<Vector2f> vertices(MemLabelIdentifier::TempAlloc);
    dynamic_array<uint16_t> indices(MemLabelIdentifier::TempAlloc);
    TriangulateOutlines(contours, vertices, indices, (options & 8) != 0 ? 1 : 0);
    if (indices.size() % 3 != 0)
        abort();
    for (uint16_t index : indices)
        if (index >= vertices.size())
            abort();
    for (const Vector2f& v : vertices)
        CheckFinite(v.x, v.y);
    ClearLogMessageOnceSet();
    return 0;
}
