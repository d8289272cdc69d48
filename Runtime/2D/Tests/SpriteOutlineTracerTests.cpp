// The sprite outline tracer: contours of the solid pixels with widening, holes and the dropping
// of small ones, the corner runs a traced square reduces to, the normal offset and snapping, and
// the two simplifications (points kept, bounds kept, the solid area never shrinking), against
// shapes worked out by hand.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/2D/SpriteOutlineTracer.h"
#include "Runtime/2D/Tests/OutlineTestImages.h"
#include "Runtime/Testing/LogCollector.h"

namespace outlinetest
{
std::vector<Vector2f> ContourPoints(const OutlineContour& contour)
{
    std::vector<Vector2f> points;
    for (const OutlinePoint& p : contour.points)
        points.push_back(Vector2f(p.x, p.y));
    return points;
}

// Inside or on the boundary of the polygon (within 1e-4).
bool PolygonCovers(const std::vector<Vector2f>& polygon, const Vector2f& p)
{
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector2f& a = polygon[i];
        const Vector2f& b = polygon[j];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float lengthSquared = dx * dx + dy * dy;
        const float t = lengthSquared > 0 ? std::fmax(0.0f, std::fmin(1.0f, ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared)) : 0.0f;
        if (std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y) < 1e-4f)
            return true;
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// A contour from its points, as prepared, bounded by the image.
OutlineContour MakeContour(std::initializer_list<Vector2f> points, int32_t size)
{
    OutlineContour contour(MemLabelIdentifier::TempAlloc);
    for (const Vector2f& v : points)
    {
        OutlinePoint p;
        p.x = v.x;
        p.y = v.y;
        contour.savedPoints.push_back(p);
    }
    contour.imageWidth = contour.imageHeight = size;
    contour.minX = contour.minY = 0.0f;
    contour.maxX = contour.maxY = float(size);
    return contour;
}
} // namespace outlinetest

using namespace outlinetest;

TEST(SpriteOutline, ATransparentImageOrNoImageHasNoContours)
{
    dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
    const std::vector<ColorRGBA32> clear = SolidImage(8, 8, [](int32_t, int32_t) { return false; });
    TraceOutlines(contours, clear.data(), 8, 8, 0, true, 1, 1, 0.5f, 1.0f);
    EXPECT_EQ(0u, contours.size());
    TraceOutlines(contours, nullptr, 8, 8, 0, true, 1, 1, 0.5f, 1.0f);
    EXPECT_EQ(0u, contours.size());
    TraceOutlines(contours, clear.data(), 0, -3, 0, true, 1, 1, 0.5f, 1.0f);
    EXPECT_EQ(0u, contours.size());
}

// A 2 x 2 block at pixels 3-4 traces 8 corners, whose four straight runs leave the square's
// corners (5, 3), (5, 5), (3, 5), (3, 3), counter-clockwise; 4 points are only clipped. Moved
// along the diagonal normals by 1 (0.7071) and snapped, the square grows by a pixel each side.
TEST(SpriteOutline, ASquareBlockBecomesItsCornersMovedAlongTheirNormals)
{
    const std::vector<ColorRGBA32> block = SolidImage(8, 8, [](int32_t x, int32_t y) { return x >= 3 && x <= 4 && y >= 3 && y <= 4; });
    dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
    struct Case
    {
        float offset;
        std::vector<Vector2f> points;
    };
    const Case cases[] = {
        {0.0f, {Vector2f(5, 3), Vector2f(5, 5), Vector2f(3, 5), Vector2f(3, 3)}},
        {1.0f, {Vector2f(6, 2), Vector2f(6, 6), Vector2f(2, 6), Vector2f(2, 2)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        TraceOutlines(contours, block.data(), 8, 8, 0, true, 0, 1, 0.5f, c.offset);
        ASSERT_EQ(1u, contours.size());
        EXPECT_EQ(OutlineContour::kOuter, contours[0].kind);
        EXPECT_EQ(4.0f, contours[0].area);
        EXPECT_EQ(c.points, ContourPoints(contours[0]));
    }
}

// Widening 1 makes one pixel a plus of 5; the trace cuts its four inner corners: area 5 + 4 x 0.5.
// Alpha at the threshold is not solid; a lone pixel (area 1) is dropped.
TEST(SpriteOutline, WideningAndTheThresholdDecideTheSolidPixels)
{
    dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
    std::vector<ColorRGBA32> pixel = SolidImage(9, 9, [](int32_t x, int32_t y) { return x == 4 && y == 4; });
    TraceOutlines(contours, pixel.data(), 9, 9, 0, true, 1, 1, 0.0f, 1.0f);
    ASSERT_EQ(1u, contours.size());
    EXPECT_EQ(7.0f, contours[0].area);
    // Every pixel of the plus stays covered after simplification and snapping.
    const std::vector<Vector2f> outline = ContourPoints(contours[0]);
    const Vector2f centres[] = {{4.5f, 4.5f}, {3.5f, 4.5f}, {5.5f, 4.5f}, {4.5f, 3.5f}, {4.5f, 5.5f}};
    for (const Vector2f& centre : centres)
        EXPECT_TRUE(PolygonCovers(outline, centre)) << centre.x << ", " << centre.y;

    TraceOutlines(contours, pixel.data(), 9, 9, 0, true, 0, 1, 0.0f, 1.0f);
    EXPECT_EQ(0u, contours.size()) << "area 1 is below 4";
    TraceOutlines(contours, pixel.data(), 9, 9, 255, true, 1, 1, 0.0f, 1.0f);
    EXPECT_EQ(0u, contours.size()) << "alpha 255 is not above 255";
}

// A solid 16 x 16 image with a transparent square hole, widened by 1: a 6 x 6 hole keeps 4 x 4
// empty pixels, whose 3 x 3 inner corners trace a hole of area 4; a 4 x 4 hole keeps one inner
// corner and is dropped. Holes go when not wanted, and under the automatic tolerance when smaller
// than a quarter of the image.
TEST(SpriteOutline, HolesAreTracedKeptOrDropped)
{
    struct Case
    {
        int32_t hole;
        bool keepHoles;
        float tolerance;
        size_t contours;
    };
    // A 12 x 12 hole keeps a 9 x 9 block of inner corners: area 64, a quarter of the image, so
    // the automatic tolerance keeps it.
    const Case cases[] = {{6, true, 0.5f, 2}, {4, true, 0.5f, 1}, {6, false, 0.5f, 1}, {6, true, -1.0f, 1}, {12, true, -1.0f, 2}, {12, true, 0.5f, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hole " << c.hole << " keep " << c.keepHoles << " tolerance " << c.tolerance);
        const int32_t h = c.hole, at = c.hole == 12 ? 2 : 5;
        const std::vector<ColorRGBA32> image = SolidImage(16, 16, [h, at](int32_t x, int32_t y) { return !(x >= at && x < at + h && y >= at && y < at + h); });
        dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
        TraceOutlines(contours, image.data(), 16, 16, 0, c.keepHoles, 1, 1, c.tolerance, 1.0f);
        ASSERT_EQ(c.contours, contours.size());
        EXPECT_EQ(OutlineContour::kOuter, contours[0].kind);
        EXPECT_EQ(256.0f, contours[0].area);
        if (c.contours == 2)
        {
            EXPECT_EQ(OutlineContour::kHole, contours[1].kind);
            EXPECT_EQ(float((h - 4) * (h - 4)), contours[1].area);
        }
    }
}

// Vertex removal over a square with a notch: tolerance 0 still removes one point, tolerance 1
// stops at 4 or 5 points; the box stays and the solid area only grows. Farthest-point refinement
// with a target below 4 keeps four points.
TEST(OutlineSimplify, SimplificationKeepsTheBoxAndTheSolidArea)
{
    const std::vector<Vector2f> original = {Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(3, 4), Vector2f(2, 3), Vector2f(1, 4), Vector2f(0, 4)};
    OutlineContour contour = MakeContour({Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(3, 4), Vector2f(2, 3), Vector2f(1, 4), Vector2f(0, 4)}, 4);
    struct Case
    {
        int32_t mode;
        float tolerance;
        size_t minimum, maximum;
    };
    const Case cases[] = {{1, 0.0f, 6, 6}, {1, 1.0f, 4, 5}, {0, 1.0f, 4, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " tolerance " << c.tolerance);
        SimplifyContour(contour, c.mode, c.tolerance);
        const std::vector<Vector2f> result = ContourPoints(contour);
        EXPECT_GE(result.size(), c.minimum);
        EXPECT_LE(result.size(), c.maximum);
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (const Vector2f& p : result)
        {
            minX = std::fmin(minX, p.x);
            minY = std::fmin(minY, p.y);
            maxX = std::fmax(maxX, p.x);
            maxY = std::fmax(maxY, p.y);
        }
        if (c.mode == 1)
        {
            EXPECT_EQ(0.0f, minX);
            EXPECT_EQ(0.0f, minY);
            EXPECT_EQ(4.0f, maxX);
            EXPECT_EQ(4.0f, maxY);
            for (const Vector2f& p : original)
                EXPECT_TRUE(PolygonCovers(result, p)) << p.x << ", " << p.y;
        }
    }
    // Every simplification starts again from the saved points.
    EXPECT_EQ(7u, contour.savedPoints.size());

    // A contour of 4 points is only clipped: (6, 1) leaves through x 4, coming back at y = 2.5.
    OutlineContour small = MakeContour({Vector2f(0, 0), Vector2f(6, 1), Vector2f(4, 4), Vector2f(0, 4)}, 4);
    SimplifyContour(small, 1, 1.0f);
    // x <= 4 cuts (6, 1) off: the edge from (0, 0) leaves at (4, 2 / 3), the one to (4, 4) comes
    // back at (4, 4) itself; the y passes rotate the list.
    EXPECT_EQ((std::vector<Vector2f>{Vector2f(0, 4), Vector2f(0, 0), Vector2f(4, 2.0f / 3.0f), Vector2f(4, 4), Vector2f(4, 4)}), ContourPoints(small));
}

// The outlines the sprite path reads leave out points on straight lines.
TEST(SpriteOutline, CollinearPointsLeaveTheCopy)
{
    OutlineContour contour = MakeContour({Vector2f(0, 0), Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4), Vector2f(0, 2)}, 4);
    contour.points = contour.savedPoints;
    const OutlineContour copy = CopyContourWithoutCollinearPoints(contour);
    EXPECT_EQ((std::vector<Vector2f>{Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)}), ContourPoints(copy));
    EXPECT_EQ(6u, contour.points.size());
}

// Seeded random images traced as the sprite physics outline asks (threshold 200, widening 1,
// vertex removal, detail 0.25, normal offset 1), sparse ones of several blobs and dense ones: the trace
// ends, and every solid pixel's centre lies in some outer contour.
TEST(SpriteOutline, EverySolidPixelOfRandomImagesStaysInsideAnOuterContour)
{
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int image = 0; image < 40; ++image)
    {
        SCOPED_TRACE(image);
        const int32_t width = 6 + int32_t(next() % 20), height = 6 + int32_t(next() % 20);
        const uint32_t density = image % 2 == 0 ? 1 + next() % 12 : 20 + next() % 60;
        std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
        for (ColorRGBA32& p : pixels)
            p = ColorRGBA32(0, 0, 0, next() % 100 < density ? 255 : 0);
        dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
        TraceOutlines(contours, pixels.data(), width, height, 200, true, 1, 1, 0.75f, 1.0f);
        std::vector<std::vector<Vector2f>> outers;
        for (const OutlineContour& c : contours)
            if (c.kind == OutlineContour::kOuter)
                outers.push_back(ContourPoints(c));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                // A lone pixel in an image corner widens to 3 pixels (area 3.5): dropped as below 4.
                const bool corner = (x == 0 || x == width - 1) && (y == 0 || y == height - 1);
                if (pixels[size_t(y * width + x)].a <= 200 || corner)
                    continue;
                const Vector2f centre(float(x) + 0.5f, float(y) + 0.5f);
                bool covered = false;
                for (const std::vector<Vector2f>& outline : outers)
                    covered = covered || PolygonCovers(outline, centre);
                EXPECT_TRUE(covered) << "pixel (" << x << ", " << y << ") of " << width << " x " << height;
            }
    }
}

namespace outlinetest
{
// A contour whose points (and saved points) are the given ones; bounds as given.
OutlineContour MakePlacedContour(const std::vector<Vector2f>& points, float minX, float minY, float maxX, float maxY, int32_t kind)
{
    OutlineContour contour(MemLabelIdentifier::TempAlloc);
    for (const Vector2f& v : points)
    {
        OutlinePoint p;
        p.x = v.x;
        p.y = v.y;
        contour.points.push_back(p);
    }
    contour.savedPoints = contour.points;
    contour.kind = kind;
    contour.imageWidth = contour.imageHeight = 64;
    contour.minX = minX;
    contour.minY = minY;
    contour.maxX = maxX;
    contour.maxY = maxY;
    return contour;
}

bool HasPoint(const std::vector<Vector2f>& points, const Vector2f& p)
{
    for (const Vector2f& q : points)
        if (q == p)
            return true;
    return false;
}
} // namespace outlinetest

// Reads outside the grid give 0, writes outside it are ignored, the lowest set index is found
// (x + y * width), and a negative size makes an empty grid.
TEST(SpriteOutline, TheBitGridKeepsItsBitsInsideAndFindsTheLowestSetOne)
{
    struct Case
    {
        int32_t width, height;
        std::vector<std::pair<int32_t, int32_t>> set;
        int64_t first;
    };
    const Case cases[] = {
        {5, 4, {}, -1},
        {5, 4, {{3, 2}, {4, 1}}, 4 + 1 * 5},
        {5, 4, {{-1, 0}, {5, 0}, {0, 4}, {0, -1}}, -1},
        {33, 2, {{1, 1}}, 34},
        {-3, 4, {{0, 0}}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        OutlineBitGrid grid(c.width, c.height, MemLabelIdentifier::TempAlloc);
        for (const auto& p : c.set)
            grid.Set(p.first, p.second);
        EXPECT_EQ(c.first, grid.FindFirstSetBit());
        EXPECT_FALSE(grid.Get(-1, 0));
        EXPECT_FALSE(grid.Get(c.width, 0));
        grid.Toggle(c.width, c.height);
        grid.Clear(-5, -5);
        EXPECT_EQ(c.first, grid.FindFirstSetBit());
    }
    OutlineBitGrid grid(4, 4, MemLabelIdentifier::TempAlloc);
    grid.Toggle(2, 3);
    EXPECT_TRUE(grid.Get(2, 3));
    grid.Toggle(2, 3);
    EXPECT_FALSE(grid.Get(2, 3));
}

// Without widening, a block of w x h pixels traces a contour of area w x h: below 4 it is dropped.
TEST(SpriteOutline, AContourTracedBelowArea4IsDropped)
{
    struct Case
    {
        int32_t w, h;
        size_t contours;
    };
    const Case cases[] = {{1, 1, 0}, {1, 3, 0}, {3, 1, 0}, {1, 4, 1}, {2, 2, 1}, {3, 2, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::vector<ColorRGBA32> image = SolidImage(10, 10, [&c](int32_t x, int32_t y) { return x >= 2 && x < 2 + c.w && y >= 3 && y < 3 + c.h; });
        dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
        TraceOutlines(contours, image.data(), 10, 10, 0, true, 0, 1, 0.0f, 0.0f);
        ASSERT_EQ(c.contours, contours.size());
        if (c.contours == 1)
            EXPECT_EQ(float(c.w * c.h), contours[0].area);
    }
}

// A side above the largest one is refused with an error; nothing is read from the pixels.
TEST(SpriteOutline, ImagesTooLargeAreRefusedWithAnError)
{
    const ColorRGBA32 pixel(0, 0, 0, 255);
    struct Case
    {
        int32_t width, height;
        int errors;
    };
    const Case cases[] = {{kMaxOutlineImageSide + 1, 1, 1}, {1, kMaxOutlineImageSide + 1, 1}, {INT32_MAX, INT32_MAX, 1}, {1, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        LogCollector log(LogCollector::kQuietConsole);
        dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
        TraceOutlines(contours, &pixel, c.width, c.height, 0, true, 1, 1, 0.5f, 1.0f);
        EXPECT_EQ(0u, contours.size());
        char expected[256];
        snprintf(expected, sizeof(expected), kOutlineImageTooLargeError, c.width, c.height, kMaxOutlineImageSide);
        EXPECT_EQ(c.errors, log.Count(expected));
        EXPECT_EQ(size_t(c.errors), log.Messages().size());
    }
}

// The rectangle spans every contour's bounds; no contours give false. Setting the image size
// recomputes the bounds, clamped to the image.
TEST(SpriteOutline, TheOutlinesRectSpansEveryContour)
{
    dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
    Rectf rect(7, 7, 7, 7);
    EXPECT_FALSE(ComputeOutlinesRect(contours, rect));
    EXPECT_EQ(Rectf(7, 7, 7, 7), rect);

    struct Case
    {
        std::vector<Vector2f> points;
        int32_t width, height;
        float minX, minY, maxX, maxY;
    };
    const Case cases[] = {
        {{Vector2f(2, 3), Vector2f(6, 3), Vector2f(6, 9)}, 16, 16, 2, 3, 6, 9},
        {{Vector2f(-2, 1), Vector2f(20, 1), Vector2f(20, 30)}, 16, 16, 0, 1, 16, 16},
        {{Vector2f(10, 12), Vector2f(11, 12), Vector2f(11, 14)}, 16, 16, 10, 12, 11, 14},
    };
    for (const Case& c : cases)
    {
        OutlineContour contour = MakePlacedContour(c.points, 0, 0, 0, 0, OutlineContour::kOuter);
        SetContourImageSize(contour, c.width, c.height);
        EXPECT_EQ(c.width, contour.imageWidth);
        EXPECT_EQ(c.height, contour.imageHeight);
        EXPECT_EQ((std::vector<float>{c.minX, c.minY, c.maxX, c.maxY}), (std::vector<float>{contour.minX, contour.minY, contour.maxX, contour.maxY}));
        contours.push_back(contour);
    }
    ASSERT_TRUE(ComputeOutlinesRect(contours, rect));
    EXPECT_EQ(Rectf(0, 1, 16, 15), rect);
}

// Triangles of a square, of a square with its collinear side points, of a square with a hole
// (clockwise), and of an off-grid square snapped; the triangle areas (shoelace) add up to the
// solid area.
TEST(SpriteOutline, TriangulatedOutlinesCoverTheSolidArea)
{
    const std::vector<Vector2f> square = {Vector2f(0, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(0, 10)};
    const std::vector<Vector2f> sided = {Vector2f(0, 0), Vector2f(5, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(0, 10), Vector2f(0, 4)};
    const std::vector<Vector2f> hole = {Vector2f(3, 3), Vector2f(3, 7), Vector2f(7, 7), Vector2f(7, 3)};
    const std::vector<Vector2f> offGrid = {Vector2f(0.4f, 0.3f), Vector2f(10.3f, 0.3f), Vector2f(10.3f, 10.2f), Vector2f(0.4f, 10.2f)};
    struct Case
    {
        const char* name;
        std::vector<std::vector<Vector2f>> contours;
        uint32_t snapping;
        size_t vertices;
        float area;
    };
    const Case cases[] = {
        {"square", {square}, 0, 4, 100.0f},
        {"collinear side points", {sided}, 0, 4, 100.0f},
        // Only the two outlines' own corners, shared by the triangles.
        {"square with a hole", {square, hole}, 0, 8, 100.0f - 16.0f},
        {"snapped", {offGrid}, 1, 4, 100.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
        for (const std::vector<Vector2f>& points : c.contours)
            contours.push_back(MakePlacedContour(points, 0, 0, 10, 10, OutlineContour::kOuter));
        dynamic_array<Vector2f> vertices(MemLabelIdentifier::TempAlloc);
        dynamic_array<uint16_t> indices(MemLabelIdentifier::TempAlloc);
        vertices.push_back(Vector2f(99, 99));
        TriangulateOutlines(contours, vertices, indices, c.snapping);
        EXPECT_EQ(c.vertices, vertices.size());
        ASSERT_EQ(0u, indices.size() % 3);
        float area = 0.0f;
        // Counter-clockwise outlines give counter-clockwise triangles: a signed sum that matches
        // the area leaves no room for overlaps.
        for (size_t t = 0; t < indices.size(); t += 3)
        {
            ASSERT_LT(std::max({indices[t], indices[t + 1], indices[t + 2]}), vertices.size());
            const Vector2f a = vertices[indices[t]], b = vertices[indices[t + 1]], d = vertices[indices[t + 2]];
            const float twice = (b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y);
            EXPECT_GT(twice, 0.0f);
            area += twice * 0.5f;
        }
        EXPECT_NEAR(c.area, area, 1e-3f);
        // A polygon of n corners and h holes takes n + 2h - 2 triangles.
        EXPECT_EQ(3 * (c.vertices + 2 * (c.contours.size() - 1) - 2), indices.size());
        if (c.snapping != 0)
            for (const Vector2f& v : vertices)
                EXPECT_TRUE(v.x == std::floor(v.x) && v.y == std::floor(v.y)) << v.x << ", " << v.y;
    }
    // No contours: the outputs stay as they are.
    dynamic_array<OutlineContour> none(MemLabelIdentifier::TempAlloc);
    dynamic_array<Vector2f> vertices(MemLabelIdentifier::TempAlloc);
    dynamic_array<uint16_t> indices(MemLabelIdentifier::TempAlloc);
    vertices.push_back(Vector2f(1, 2));
    indices.push_back(0);
    TriangulateOutlines(none, vertices, indices, 1);
    EXPECT_EQ(1u, vertices.size());
    EXPECT_EQ(1u, indices.size());
}

// An outline of right angles: every convex corner is unremovable (its neighbours' normals are
// perpendicular or parallel), every inner corner costs the product of its two sides. With
// tolerance 0 one point goes: the cheapest inner corner (4, 4) (sides 2 and 2), unless a finger
// reaching down into its notch crosses the new side, when the next cheapest (1, 6) (3 x 3) goes.
TEST(OutlineSimplify, ACrossingRemovalMakesThePointUnremovable)
{
    struct Case
    {
        float fingerTip;
        Vector2f removed, kept;
    };
    // The new side of (4, 4) runs from (6, 4) to (4, 6): the finger at x 5.5 crosses it when its
    // tip is below y 4.5.
    const Case cases[] = {{4.2f, Vector2f(1, 6), Vector2f(4, 4)}, {6.5f, Vector2f(4, 4), Vector2f(1, 6)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fingerTip);
        const std::vector<Vector2f> outline = {Vector2f(0, 0), Vector2f(6, 0), Vector2f(6, 4), Vector2f(4, 4), Vector2f(4, 6), Vector2f(1, 6),
            Vector2f(1, 9), Vector2f(5.5f, 9), Vector2f(5.5f, c.fingerTip), Vector2f(5.8f, c.fingerTip), Vector2f(5.8f, 10), Vector2f(0, 10)};
        OutlineContour contour = MakePlacedContour(outline, 0, 0, 6, 10, OutlineContour::kOuter);
        SimplifyContour(contour, 1, 0.0f);
        const std::vector<Vector2f> result = ContourPoints(contour);
        EXPECT_EQ(outline.size() - 1, result.size());
        EXPECT_FALSE(HasPoint(result, c.removed));
        EXPECT_TRUE(HasPoint(result, c.kept));
    }
}

// Bounds wider than the points: the first removal would leave the box short of them, so
// simplification stops there: an inner corner's removal moves nothing, so every point stays.
TEST(OutlineSimplify, TheBoundsCheckStopsWithTheMovesKept)
{
    const std::vector<Vector2f> rightAngles = {Vector2f(0, 0), Vector2f(6, 0), Vector2f(6, 4), Vector2f(4, 4), Vector2f(4, 6), Vector2f(0, 6)};
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        size_t moved;
    };
    const Case cases[] = {{"inner corner", rightAngles, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OutlineContour contour = MakePlacedContour(c.points, -1, -1, 12, 12, OutlineContour::kHole);
        SimplifyContour(contour, 1, 1.0f);
        const std::vector<Vector2f> result = ContourPoints(contour);
        ASSERT_EQ(c.points.size(), result.size());
        size_t moved = 0;
        for (size_t i = 0; i < result.size(); ++i)
            if (!(result[i] == c.points[i]))
            {
                ++moved;
                EXPECT_FALSE(PolygonCovers(c.points, result[i]) && !HasPoint(c.points, result[i])) << "moved inwards: " << result[i].x << ", " << result[i].y;
            }
        EXPECT_EQ(c.moved, moved);
    }
}
