// The sprite outline tracer: contours of the solid pixels with widening, holes and the dropping
// of small ones, the corner runs a traced square reduces to, the normal offset and snapping, and
// the two simplifications (points kept, bounds kept, the solid area never shrinking), against
// shapes worked out by hand.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/2D/SpriteOutlineTracer.h"

namespace outlinetest
{
// A width x height image, transparent but where solid(x, y) holds.
template <typename Solid>
std::vector<ColorRGBA32> SolidImage(int32_t width, int32_t height, Solid solid)
{
    std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[size_t(y * width + x)] = ColorRGBA32(255, 255, 255, solid(x, y) ? 255 : 0);
    return pixels;
}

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

TEST(SpriteOutlineTracer, ATransparentImageOrNoImageHasNoContours)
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
TEST(SpriteOutlineTracer, ASquareBlockBecomesItsCornersMovedAlongTheirNormals)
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
TEST(SpriteOutlineTracer, WideningAndTheThresholdDecideTheSolidPixels)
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
TEST(SpriteOutlineTracer, HolesAreTracedKeptOrDropped)
{
    struct Case
    {
        int32_t hole;
        bool keepHoles;
        float tolerance;
        size_t contours;
    };
    const Case cases[] = {{6, true, 0.5f, 2}, {4, true, 0.5f, 1}, {6, false, 0.5f, 1}, {6, true, -1.0f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hole " << c.hole << " keep " << c.keepHoles << " tolerance " << c.tolerance);
        const int32_t h = c.hole;
        const std::vector<ColorRGBA32> image = SolidImage(16, 16, [h](int32_t x, int32_t y) { return !(x >= 5 && x < 5 + h && y >= 5 && y < 5 + h); });
        dynamic_array<OutlineContour> contours(MemLabelIdentifier::TempAlloc);
        TraceOutlines(contours, image.data(), 16, 16, 0, c.keepHoles, 1, 1, c.tolerance, 1.0f);
        ASSERT_EQ(c.contours, contours.size());
        EXPECT_EQ(OutlineContour::kOuter, contours[0].kind);
        EXPECT_EQ(256.0f, contours[0].area);
        if (c.contours == 2)
        {
            EXPECT_EQ(OutlineContour::kHole, contours[1].kind);
            EXPECT_EQ(4.0f, contours[1].area);
        }
    }
}

// Vertex removal over a square with a notch: tolerance 0 still removes one point, tolerance 1
// stops at 4 or 5 points; the box stays and the solid area only grows. Farthest-point refinement
// with a target below 4 keeps four points.
TEST(SpriteOutlineTracer, SimplificationKeepsTheBoxAndTheSolidArea)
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
TEST(SpriteOutlineTracer, CollinearPointsLeaveTheCopy)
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
TEST(SpriteOutlineTracer, EverySolidPixelOfRandomImagesStaysInsideAnOuterContour)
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
