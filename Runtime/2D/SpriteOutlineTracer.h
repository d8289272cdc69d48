// Outlines of the solid pixels of an RGBA32 image, in pixel-corner units from the image's
// bottom-left corner: the pixels whose alpha is above a threshold, widened, traced as closed
// contours (outer boundaries counter-clockwise, holes clockwise), each simplified to a detail
// level by moves that only enlarge the solid area, then snapped to whole pixels.
//
// One tracer serves one generation. Main thread (or one job).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/DynamicBitset.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

// The largest image side the tracer takes; larger images are refused with kOutlineImageTooLargeError.
constexpr int32_t kMaxOutlineImageSide = 16384;
constexpr const char* kOutlineImageTooLargeError = "Sprite outline tracing refused an image of %d x %d pixels: each side must lie in 1..%d.";

// A grid of bits, bit x + y * width. Reads outside it give 0; writes outside it do nothing. A
// negative size makes an empty grid.
class OutlineBitGrid
{
public:
    OutlineBitGrid(int32_t width, int32_t height, MemLabelId label);
    bool Get(int32_t x, int32_t y) const { return Inside(x, y) && m_Bits.test(Index(x, y)); }
    void Set(int32_t x, int32_t y)
    {
        if (Inside(x, y))
            m_Bits.set(Index(x, y));
    }
    void Toggle(int32_t x, int32_t y)
    {
        if (Inside(x, y))
            m_Bits.set(Index(x, y), !m_Bits.test(Index(x, y)));
    }
    void Clear(int32_t x, int32_t y)
    {
        if (Inside(x, y))
            m_Bits.reset(Index(x, y));
    }
    // From the lowest index up; -1 when no bit is set.
    int64_t FindFirstSetBit() const;
    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    size_t Count() const { return m_Bits.size(); }

private:
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    size_t Index(int32_t x, int32_t y) const { return size_t(x) + size_t(y) * size_t(m_Width); }

    int32_t m_Width;
    int32_t m_Height;
    dynamic_bitset m_Bits;
};

struct OutlinePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float normalX = 0.0f;
    float normalY = 0.0f;
    int32_t turnSign = 0;
    float accumulatedCost = 0.0f;
    // -1: not removable.
    float removalCost = -1.0f;
    float collapseOffset = 0.0f;
};

struct OutlineContour
{
    static constexpr int32_t kOuter = '+';
    static constexpr int32_t kHole = '-';

    explicit OutlineContour(MemLabelId label = MemLabelIdentifier::Default) : points(label), savedPoints(label), pending(label) {}

    dynamic_array<OutlinePoint> points;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t kind = kOuter;
    // Absolute.
    float area = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    // The points as prepared: every simplification starts from them.
    dynamic_array<OutlinePoint> savedPoints;
    // Points whose costs are computed again before the next removal.
    dynamic_array<int32_t> pending;
};

// pixels: width x height, row by row from the bottom, alpha in the fourth byte; a pixel is solid
// when its alpha is above alphaThreshold. widening: the dilation distance in pixels; mode 1
// simplifies by vertex removal, any other value by farthest-point refinement; tolerance in 0..1,
// negative for automatic; normalOffset: how far every prepared point moves along its normal.
// Replaces contours; a null image or one without pixels gives none, a side above
// kMaxOutlineImageSide none and an error.
void TraceOutlines(dynamic_array<OutlineContour>& contours, const ColorRGBA32* pixels, int32_t width, int32_t height, uint8_t alphaThreshold,
    bool keepHoles, int32_t widening, int32_t mode, float tolerance, float normalOffset);
// The contour's points replaced by a simplified copy of its saved points (mode and tolerance as
// above); in mode 1 an outer contour is then clipped to its bounds.
void SimplifyContour(OutlineContour& contour, int32_t mode, float tolerance);
// Sutherland-Hodgman against the contour's bounds.
void ClipContourToBounds(OutlineContour& contour);
// A copy whose points lying within 1e-4 of the segment joining their neighbours are gone.
OutlineContour CopyContourWithoutCollinearPoints(const OutlineContour& contour);
// Stores the image size and recomputes the bounds from the points (for contours built from paths).
void SetContourImageSize(OutlineContour& contour, int32_t width, int32_t height);
// False for no contours; otherwise the rectangle spanning every contour's bounds.
bool ComputeOutlinesRect(const dynamic_array<OutlineContour>& contours, Rectf& rect);
// One triangle mesh of all contours (nonzero winding, collinear points left out), corners within
// 1e-5 in x and y shared; bit 0 of snapping rounds every vertex to whole units. Nothing happens
// for no contours; a failed tessellation, or more vertices than 16-bit indices reach, leaves both
// outputs empty.
void TriangulateOutlines(const dynamic_array<OutlineContour>& contours, dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices,
    uint32_t snapping);

class SpriteOutlineTracer
{
public:
    explicit SpriteOutlineTracer(MemLabelId label = MemLabelIdentifier::Default) : m_Outlines(label) {}
    virtual ~SpriteOutlineTracer() {}
    SpriteOutlineTracer(const SpriteOutlineTracer&) = delete;
    SpriteOutlineTracer& operator=(const SpriteOutlineTracer&) = delete;

    // The sprite outline generator's request: detail is the simplification mode, alphaTolerance
    // the alpha threshold, limit the widening (1..32), flag keeps holes, normalOffset the points'
    // move along their normals. The outlines are the traced contours without collinear points.
    virtual void Trace(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t detail, uint8_t alphaTolerance, int32_t limit, bool flag,
        float tolerance, int32_t normalOffset);
    size_t GetOutlineCount() const { return m_Outlines.size(); }
    const dynamic_array<Vector2f>& GetOutline(size_t index) const { return m_Outlines[index]; }

protected:
    dynamic_array<dynamic_array<Vector2f>> m_Outlines;
};
