// The polygon tessellator: outputs are checked against the clipping library's own fill of the
// same contours (union of the pieces, symmetric difference with the expected area), areas by the
// shoelace formula, and vertices against the input points.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <limits>
#include <algorithm>
#include <random>
#include <vector>
#include <polyclipping/clipper.hpp>
#include "Runtime/2D/PolygonTessellator.h"

namespace
{
struct TessPoint
{
    float x, y;
};
using TessContour = std::vector<TessPoint>;

struct TessResult
{
    int32_t ok = 0;
    std::vector<TessPoint> vertices;
    std::vector<std::vector<int32_t>> polygons;
};

TessResult RunTessellator(const std::vector<TessContour>& contours, WindingRule rule, int32_t polygonSize, ElementKind kind = ElementKind::Polygons)
{
    PolygonTessellator* tessellator = CreatePolygonTessellator();
    for (const TessContour& c : contours)
        AddContour(tessellator, 2, c.data(), int32_t(sizeof(TessPoint)), int32_t(c.size()));
    TessResult result;
    result.ok = Tessellate(tessellator, rule, kind, polygonSize, 2, nullptr);
    if (result.ok != 0)
    {
        const float* v = GetVertices(tessellator);
        for (int32_t i = 0; i < GetVertexCount(tessellator); ++i)
            result.vertices.push_back(TessPoint{v[2 * i], v[2 * i + 1]});
        const int32_t* e = GetElements(tessellator);
        const int32_t stride = kind == ElementKind::ConnectedPolygons ? 2 * polygonSize : polygonSize;
        for (int32_t p = 0; p < GetElementCount(tessellator); ++p)
        {
            std::vector<int32_t> polygon;
            for (int32_t k = 0; k < stride; ++k)
                polygon.push_back(e[p * stride + k]);
            result.polygons.push_back(polygon);
        }
    }
    DestroyPolygonTessellator(tessellator);
    return result;
}

double SignedArea(const std::vector<TessPoint>& points)
{
    double twice = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const TessPoint& a = points[i];
        const TessPoint& b = points[(i + 1) % points.size()];
        twice += double(a.x) * double(b.y) - double(b.x) * double(a.y);
    }
    return 0.5 * twice;
}

std::vector<TessPoint> Corners(const TessResult& r, const std::vector<int32_t>& polygon)
{
    std::vector<TessPoint> corners;
    for (int32_t index : polygon)
        if (index >= 0)
            corners.push_back(r.vertices[size_t(index)]);
    return corners;
}

constexpr double kTessClipScale = 1 << 16;

ClipperLib::Path ToClipperPath(const std::vector<TessPoint>& points)
{
    ClipperLib::Path path;
    for (const TessPoint& p : points)
        path.emplace_back(ClipperLib::cInt(std::llround(p.x * kTessClipScale)), ClipperLib::cInt(std::llround(p.y * kTessClipScale)));
    return path;
}

double ClipperArea(const ClipperLib::Paths& paths)
{
    double area = 0.0;
    for (const ClipperLib::Path& p : paths)
        area += ClipperLib::Area(p);
    return area / (kTessClipScale * kTessClipScale);
}

// The area the clipping library fills for the contours under the rule.
ClipperLib::Paths ExpectedFill(const std::vector<TessContour>& contours, ClipperLib::PolyFillType fill)
{
    ClipperLib::Paths in, out;
    for (const TessContour& c : contours)
        in.push_back(ToClipperPath(c));
    ClipperLib::Clipper clipper;
    clipper.AddPaths(in, ClipperLib::ptSubject, true);
    clipper.Execute(ClipperLib::ctUnion, out, fill, fill);
    return out;
}

// Every piece convex, counter-clockwise and within the size; the pieces do not overlap (their
// areas add up to the area of their union) and cover exactly the expected fill.
void ExpectCovers(const TessResult& r, const ClipperLib::Paths& expected, int32_t polygonSize, double tolerance = 1e-6)
{
    ASSERT_EQ(1, r.ok);
    ClipperLib::Paths pieces;
    double sum = 0.0;
    for (const std::vector<int32_t>& polygon : r.polygons)
    {
        for (int32_t index : polygon)
            ASSERT_LT(index, int32_t(r.vertices.size()));
        const std::vector<TessPoint> corners = Corners(r, polygon);
        ASSERT_GE(corners.size(), 3u);
        ASSERT_LE(corners.size(), size_t(polygonSize));
        for (size_t i = 0; i < corners.size(); ++i)
        {
            const TessPoint& a = corners[i];
            const TessPoint& b = corners[(i + 1) % corners.size()];
            const TessPoint& c = corners[(i + 2) % corners.size()];
            // Crossings are rounded to floats: a hair below zero stays convex.
            EXPECT_GE((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x), -1e-5) << "reflex corner";
        }
        const double area = SignedArea(corners);
        EXPECT_GT(area, -1e-5);
        sum += area;
        pieces.push_back(ToClipperPath(corners));
    }
    ClipperLib::Paths united, difference;
    ClipperLib::Clipper unite;
    unite.AddPaths(pieces, ClipperLib::ptSubject, true);
    unite.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    EXPECT_NEAR(sum, ClipperArea(united), tolerance) << "pieces overlap";
    ClipperLib::Clipper compare;
    compare.AddPaths(united, ClipperLib::ptSubject, true);
    compare.AddPaths(expected, ClipperLib::ptClip, true);
    compare.Execute(ClipperLib::ctXor, difference, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    EXPECT_NEAR(0.0, std::fabs(ClipperArea(difference)), tolerance) << "covered area differs";
}

TessContour Reversed(TessContour c)
{
    return TessContour(c.rbegin(), c.rend());
}

TessContour Box(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Contours of negative total area are tessellated in the plane turned over (y down), where the
// pieces run counter-clockwise (with no total area the computed normal decides): the checks read
// such pieces backwards.
void ReadPiecesCounterClockwise(TessResult& r)
{
    double total = 0.0;
    for (const std::vector<int32_t>& polygon : r.polygons)
        total += SignedArea(Corners(r, polygon));
    if (total >= 0.0)
        return;
    for (std::vector<int32_t>& polygon : r.polygons)
    {
        auto end = std::find(polygon.begin(), polygon.end(), -1);
        std::reverse(polygon.begin(), end);
    }
}

bool IsInputPoint(const std::vector<TessContour>& contours, const TessPoint& p)
{
    for (const TessContour& c : contours)
        for (const TessPoint& q : c)
            if (q.x == p.x && q.y == p.y)
                return true;
    return false;
}
} // namespace

// Contours with holes, islands, collinear and touching points: the pieces cover the clipping
// library's fill, use only the input points, and share them.
TEST(PolygonTessellator, PiecesCoverTheFillWithTheInputVertices)
{
    const TessContour square = Box(0, 0, 10, 10);
    const TessContour hole = Reversed(Box(3, 3, 7, 7));
    struct Case
    {
        const char* name;
        std::vector<TessContour> contours;
        WindingRule rule;
        ClipperLib::PolyFillType fill;
        int32_t polygonSize;
        size_t vertices; // 0: not checked
        size_t polygons; // 0: not checked
        double area;
        bool crossings = false; // sides cross: new points are made there
    };
    const Case cases[] = {
        {"square", {square}, WindingRule::Odd, ClipperLib::pftEvenOdd, 3, 4, 2, 100},
        {"clockwise square, positive rule", {Reversed(square)}, WindingRule::Positive, ClipperLib::pftNonZero, 3, 4, 2, 100},
        {"square with a hole", {square, hole}, WindingRule::NonZero, ClipperLib::pftNonZero, 3, 8, 8, 84},
        {"same-direction inner square, odd", {square, Box(3, 3, 7, 7)}, WindingRule::Odd, ClipperLib::pftEvenOdd, 3, 8, 8, 84},
        {"same-direction inner square, nonzero", {square, Box(3, 3, 7, 7)}, WindingRule::NonZero, ClipperLib::pftNonZero, 3, 4, 2, 100},
        {"square with a hole, convex pieces", {square, hole}, WindingRule::Odd, ClipperLib::pftEvenOdd, 8, 8, 0, 84},
        {"three holes", {square, Reversed(Box(1, 1, 3, 3)), Reversed(Box(4, 6, 6, 9)), Reversed(Box(7, 1, 9, 5))}, WindingRule::NonZero,
            ClipperLib::pftNonZero, 3, 16, 0, 100 - 4 - 6 - 8},
        {"island in a hole", {square, Reversed(Box(2, 2, 8, 8)), Box(4, 4, 6, 6)}, WindingRule::NonZero, ClipperLib::pftNonZero, 3, 12, 0,
            100 - 36 + 4},
        {"island in a hole, odd", {square, Box(2, 2, 8, 8), Box(4, 4, 6, 6)}, WindingRule::Odd, ClipperLib::pftEvenOdd, 3, 12, 0, 100 - 36 + 4},
        {"collinear side points", {{{0, 0}, {5, 0}, {10, 0}, {10, 4}, {10, 10}, {5, 10}, {0, 10}, {0, 7}}}, WindingRule::NonZero,
            ClipperLib::pftNonZero, 3, 8, 6, 100},
        {"hole touching the outline at a corner", {square, {{5, 0}, {3, 4}, {7, 4}}}, WindingRule::Odd, ClipperLib::pftEvenOdd, 3, 7, 0, 92},
        {"holes touching each other", {square, Reversed(Box(2, 2, 5, 5)), Reversed(Box(5, 5, 8, 8))}, WindingRule::NonZero,
            ClipperLib::pftNonZero, 3, 11, 0, 82},
        {"squares touching at a corner", {Box(0, 0, 1, 1), Box(1, 1, 2, 2)}, WindingRule::NonZero, ClipperLib::pftNonZero, 8, 7, 2, 2},
        {"vertex on another contour's side", {Box(0, 0, 4, 4), Box(4, 1, 6, 3)}, WindingRule::NonZero, ClipperLib::pftNonZero, 3, 8, 0, 20},
        {"concave comb",
            {{{0, 0}, {9, 0}, {9, 5}, {8, 5}, {8, 1}, {6, 1}, {6, 5}, {5, 5}, {5, 1}, {3, 1}, {3, 5}, {2, 5}, {2, 1}, {1, 1}, {1, 5}, {0, 5}}},
            WindingRule::NonZero, ClipperLib::pftNonZero, 8, 16, 0, 9 + 4 * 4},
        {"overlapping squares, odd", {Box(0, 0, 4, 4), Box(2, 2, 6, 6)}, WindingRule::Odd, ClipperLib::pftEvenOdd, 3, 0, 0, 32 - 8, true},
        {"overlapping squares, nonzero", {Box(0, 0, 4, 4), Box(2, 2, 6, 6)}, WindingRule::NonZero, ClipperLib::pftNonZero, 3, 8, 0, 28, true},
        {"figure eight", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}, WindingRule::Odd, ClipperLib::pftEvenOdd, 3, 5, 2, 8, true},
        {"doubled square, two or more", {square, square}, WindingRule::AbsAtLeastTwo, ClipperLib::pftNonZero, 3, 4, 2, 100},
        {"square, negative rule", {square}, WindingRule::Negative, ClipperLib::pftNegative, 3, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TessResult r = RunTessellator(c.contours, c.rule, c.polygonSize);
        ReadPiecesCounterClockwise(r);
        ExpectCovers(r, ExpectedFill(c.contours, c.fill), c.polygonSize);
        if (c.vertices != 0)
        {
            EXPECT_EQ(c.vertices, r.vertices.size());
        }
        if (c.polygons != 0)
        {
            EXPECT_EQ(c.polygons, r.polygons.size());
        }
        double area = 0.0;
        for (const std::vector<int32_t>& polygon : r.polygons)
            area += SignedArea(Corners(r, polygon));
        EXPECT_NEAR(c.area, area, 1e-9);
        for (const TessPoint& p : r.vertices)
        {
            EXPECT_TRUE(c.crossings || IsInputPoint(c.contours, p)) << p.x << ", " << p.y;
        }
    }
}

// The figure eight's one new point is where its sides cross.
TEST(PolygonTessellator, CrossingSidesMeetAtOneNewPoint)
{
    const TessResult r = RunTessellator({{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}, WindingRule::Odd, 3);
    ASSERT_EQ(5u, r.vertices.size());
    int crossings = 0;
    for (const TessPoint& p : r.vertices)
        crossings += (p.x == 2.0f && p.y == 2.0f) ? 1 : 0;
    EXPECT_EQ(1, crossings);
}

// A convex octagon is one piece of 8; a nonagon needs two.
TEST(PolygonTessellator, ConvexPiecesHoldAtMostThePolygonSize)
{
    for (int sides : {8, 9})
    {
        TessContour ring;
        for (int i = 0; i < sides; ++i)
        {
            const double angle = 2.0 * 3.14159265358979 * i / sides;
            ring.push_back(TessPoint{float(10.0 * std::cos(angle)), float(10.0 * std::sin(angle))});
        }
        const TessResult r = RunTessellator({ring}, WindingRule::Odd, 8);
        ExpectCovers(r, ExpectedFill({ring}, ClipperLib::pftEvenOdd), 8, 1e-3);
        EXPECT_EQ(sides == 8 ? 1u : 2u, r.polygons.size()) << sides;
        EXPECT_EQ(size_t(sides), r.vertices.size());
    }
}

// Input that encloses nothing gives no pieces; input that cannot be read fails.
TEST(PolygonTessellator, DegenerateAndBadInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<TessContour> contours;
        int32_t ok;
    };
    const Case cases[] = {
        {"all points coincide", {{{1, 1}, {1, 1}, {1, 1}, {1, 1}}}, 1},
        {"collinear points", {{{0, 0}, {1, 1}, {3, 3}, {2, 2}}}, 1},
        {"two points", {{{0, 0}, {1, 0}, {0, 0}}}, 1},
        {"back and forth", {{{0, 0}, {5, 0}, {2, 0}, {7, 0}}}, 1},
        {"no contours", {}, 0},
        {"not a number", {{{0, 0}, {nan, 0}, {1, 1}}}, 0},
        {"infinite", {{{0, 0}, {inf, 0}, {1, 1}}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TessResult r = RunTessellator(c.contours, WindingRule::NonZero, 3);
        EXPECT_EQ(c.ok, r.ok);
        EXPECT_TRUE(r.polygons.empty());
    }
    EXPECT_EQ(0, RunTessellator({Box(0, 0, 1, 1)}, WindingRule::NonZero, 2).ok);
    const TessContour square = Box(0, 0, 1, 1);
    const float badNormal[3] = {0.0f, 0.0f, nan};
    PolygonTessellator* tessellator = CreatePolygonTessellator();
    AddContour(tessellator, 2, square.data(), int32_t(sizeof(TessPoint)), 4);
    EXPECT_EQ(0, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, badNormal));
    EXPECT_EQ(0, GetElementCount(tessellator));
    DestroyPolygonTessellator(tessellator);
}

namespace
{
// Hands out blocks from the C heap until its budget of blocks is spent; counts what it serves.
struct BudgetAllocator
{
    int32_t budget = 1000;
    int32_t live = 0;
    int32_t served = 0;
    static void* Allocate(void* context, uint32_t size)
    {
        BudgetAllocator& self = *static_cast<BudgetAllocator*>(context);
        if (self.budget-- <= 0)
            return nullptr;
        ++self.live;
        ++self.served;
        return std::malloc(size);
    }
    static void* Reallocate(void*, void* block, uint32_t size) { return std::realloc(block, size); }
    static void Release(void* context, void* block)
    {
        --static_cast<BudgetAllocator*>(context)->live;
        std::free(block);
    }
    TessellatorAllocator Record() { return TessellatorAllocator{&Allocate, &Reallocate, &Release, this, 0}; }
};
} // namespace

// The tessellator and its output come from the caller's allocator; a refusal fails the
// tessellation with no output, and everything goes back on destruction.
TEST(PolygonTessellator, TheCallersAllocatorServesAndARefusalFails)
{
    BudgetAllocator heap;
    TessellatorAllocator record = heap.Record();
    const TessContour square = Box(0, 0, 1, 1);
    PolygonTessellator* tessellator = CreatePolygonTessellator(&record);
    ASSERT_NE(nullptr, tessellator);
    EXPECT_EQ(3, heap.live) << "the tessellator, its region pool and the pool's first block";
    AddContour(tessellator, 2, square.data(), int32_t(sizeof(TessPoint)), 4);
    ASSERT_EQ(1, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr));
    EXPECT_EQ(2, GetElementCount(tessellator));
    EXPECT_EQ(5, heap.live) << "the vertices and the elements; the mesh's pools went back";
    // After the mesh's two pools (a record and a block each) and the event queue one block is left
    // to give and the output needs two: it is refused.
    heap.budget = 6;
    AddContour(tessellator, 2, square.data(), int32_t(sizeof(TessPoint)), 4);
    EXPECT_EQ(0, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr));
    EXPECT_EQ(0, GetElementCount(tessellator));
    EXPECT_EQ(nullptr, GetElements(tessellator));
    EXPECT_EQ(3, heap.live) << "the refused output left nothing behind";
    // Refusing the vertex pool, its first block, the face pool or its first block fails too.
    for (int32_t budget : {0, 1, 2, 3})
    {
        AddContour(tessellator, 2, square.data(), int32_t(sizeof(TessPoint)), 4);
        heap.budget = budget;
        EXPECT_EQ(0, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr)) << budget;
        EXPECT_EQ(nullptr, GetElements(tessellator)) << budget;
        EXPECT_EQ(3, heap.live) << budget;
    }
    DestroyPolygonTessellator(tessellator);
    EXPECT_EQ(0, heap.live);
    // Refusing the tessellator, the pool record or the pool's first block refuses the creation.
    for (int32_t budget : {0, 1, 2})
    {
        heap.budget = budget;
        EXPECT_EQ(nullptr, CreatePolygonTessellator(&record)) << budget;
        EXPECT_EQ(0, heap.live) << budget;
    }
}

// Twenty boxes one above the other keep forty edges active at once, so forty regions: blocks of
// 16 (a size of 1 is raised to 16) need two more blocks, which come once and are reused by the
// second sweep; the default 256 and an oversized request need none. Refusing a further block
// fails the tessellation with no output and nothing lost.
TEST(PolygonTessellator, RegionsComeFromPoolBlocksOfTheRequestedSize)
{
    std::vector<TessContour> boxes;
    for (int i = 0; i < 20; ++i)
        boxes.push_back(Box(0, float(2 * i), 10, float(2 * i + 1)));
    struct Case
    {
        int32_t regionPoolSize;
        int32_t extraBlocks;
    };
    for (const Case& c : {Case{1, 2}, Case{16, 2}, Case{0, 0}, Case{100000, 0}})
    {
        BudgetAllocator heap;
        TessellatorAllocator record = heap.Record();
        record.regionPoolSize = c.regionPoolSize;
        PolygonTessellator* tessellator = CreatePolygonTessellator(&record);
        ASSERT_NE(nullptr, tessellator);
        for (const TessContour& box : boxes)
            AddContour(tessellator, 2, box.data(), int32_t(sizeof(TessPoint)), 4);
        ASSERT_EQ(1, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr)) << c.regionPoolSize;
        EXPECT_EQ(40, GetElementCount(tessellator)) << c.regionPoolSize;
        EXPECT_EQ(3 + 4 + 1 + c.extraBlocks + 2, heap.served) << c.regionPoolSize << ": the mesh pools, the event queue, the blocks and the output";
        DestroyPolygonTessellator(tessellator);
        EXPECT_EQ(0, heap.live) << c.regionPoolSize;
    }
    BudgetAllocator heap;
    TessellatorAllocator record = heap.Record();
    record.regionPoolSize = 16;
    PolygonTessellator* tessellator = CreatePolygonTessellator(&record);
    ASSERT_NE(nullptr, tessellator);
    // After the mesh pools the event queue is refused; with one block more the second region block is.
    for (int32_t budget : {4, 6})
    {
        for (const TessContour& box : boxes)
            AddContour(tessellator, 2, box.data(), int32_t(sizeof(TessPoint)), 4);
        heap.budget = budget;
        EXPECT_EQ(0, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr)) << budget;
        EXPECT_EQ(0, GetElementCount(tessellator)) << budget;
        EXPECT_EQ(nullptr, GetElements(tessellator)) << budget;
        EXPECT_EQ(budget == 4 ? 3 : 4, heap.live) << "a served region block stays with the pool";
    }
    DestroyPolygonTessellator(tessellator);
    EXPECT_EQ(0, heap.live);
}

// The same twenty boxes have 80 vertices and 40 faces (each box's inside and the outside around
// it): vertex and face records come from blocks of the requested sizes (raised to 16, clamped to
// 4096), and a refused further block fails with no output and leaves nothing allocated.
TEST(PolygonTessellator, MeshVerticesAndFacesComeFromPoolBlocksOfTheRequestedSize)
{
    std::vector<TessContour> boxes;
    for (int i = 0; i < 20; ++i)
        boxes.push_back(Box(0, float(2 * i), 10, float(2 * i + 1)));
    struct Case
    {
        int32_t vertexPoolSize;
        int32_t facePoolSize;
        int32_t extraBlocks;
    };
    for (const Case& c : {Case{16, 0, 4}, Case{0, 16, 2}, Case{1, 1, 4 + 2}, Case{40, 20, 1 + 1}, Case{100000, 100000, 0}})
    {
        BudgetAllocator heap;
        TessellatorAllocator record = heap.Record();
        record.vertexPoolSize = c.vertexPoolSize;
        record.facePoolSize = c.facePoolSize;
        PolygonTessellator* tessellator = CreatePolygonTessellator(&record);
        ASSERT_NE(nullptr, tessellator);
        for (const TessContour& box : boxes)
            AddContour(tessellator, 2, box.data(), int32_t(sizeof(TessPoint)), 4);
        ASSERT_EQ(1, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr)) << c.vertexPoolSize << " " << c.facePoolSize;
        EXPECT_EQ(40, GetElementCount(tessellator));
        EXPECT_EQ(3 + 4 + 1 + c.extraBlocks + 2, heap.served) << c.vertexPoolSize << " " << c.facePoolSize;
        EXPECT_EQ(5, heap.live) << "the mesh's blocks went back with its pools";
        if (c.extraBlocks > 0)
        {
            // One block short of what the mesh needs.
            for (const TessContour& box : boxes)
                AddContour(tessellator, 2, box.data(), int32_t(sizeof(TessPoint)), 4);
            heap.budget = 4 + 1 + c.extraBlocks - 1;
            EXPECT_EQ(0, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr)) << c.vertexPoolSize << " " << c.facePoolSize;
            EXPECT_EQ(nullptr, GetElements(tessellator));
            EXPECT_EQ(3, heap.live) << "the mesh's pools went back, blocks and all";
        }
        DestroyPolygonTessellator(tessellator);
        EXPECT_EQ(0, heap.live) << c.vertexPoolSize << " " << c.facePoolSize;
    }
}

// A star of 4001 points joining every 2000th is crossed millions of times: it is refused with no
// output instead of being swept for long.
TEST(PolygonTessellator, TooManyCrossingsAreRefused)
{
    TessContour star;
    const int points = 4001;
    for (int i = 0; i < points; ++i)
    {
        const double angle = 2.0 * 3.14159265358979 * double((i * 2000) % points) / points;
        star.push_back(TessPoint{float(100.0 * std::cos(angle)), float(100.0 * std::sin(angle))});
    }
    PolygonTessellator* tessellator = CreatePolygonTessellator();
    AddContour(tessellator, 2, star.data(), int32_t(sizeof(TessPoint)), points);
    EXPECT_EQ(0, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr));
    EXPECT_EQ(0, GetElementCount(tessellator));
    EXPECT_EQ(0, GetVertexCount(tessellator));
    DestroyPolygonTessellator(tessellator);
}

// Neighbours across the shared diagonal of a square's two triangles; the outlines of a square
// with a hole as boundary contours.
TEST(PolygonTessellator, ConnectedPolygonsAndBoundaryContours)
{
    const TessResult connected = RunTessellator({Box(0, 0, 10, 10)}, WindingRule::NonZero, 3, ElementKind::ConnectedPolygons);
    ASSERT_EQ(2u, connected.polygons.size());
    for (int p = 0; p < 2; ++p)
    {
        int neighbours = 0;
        for (int k = 3; k < 6; ++k)
        {
            EXPECT_TRUE(connected.polygons[p][k] == -1 || connected.polygons[p][k] == 1 - p);
            neighbours += connected.polygons[p][k] == 1 - p ? 1 : 0;
        }
        EXPECT_EQ(1, neighbours);
    }

    PolygonTessellator* tessellator = CreatePolygonTessellator();
    const TessContour square = Box(0, 0, 10, 10), hole = Reversed(Box(3, 3, 7, 7));
    AddContour(tessellator, 2, square.data(), int32_t(sizeof(TessPoint)), 4);
    AddContour(tessellator, 2, hole.data(), int32_t(sizeof(TessPoint)), 4);
    ASSERT_EQ(1, Tessellate(tessellator, WindingRule::NonZero, ElementKind::BoundaryContours, 3, 2, nullptr));
    ASSERT_EQ(2, GetElementCount(tessellator));
    EXPECT_EQ(8, GetVertexCount(tessellator));
    const int32_t* e = GetElements(tessellator);
    const float* v = GetVertices(tessellator);
    std::vector<double> areas;
    for (int c = 0; c < 2; ++c)
    {
        std::vector<TessPoint> outline;
        for (int32_t i = e[2 * c]; i < e[2 * c] + e[2 * c + 1]; ++i)
            outline.push_back(TessPoint{v[2 * i], v[2 * i + 1]});
        areas.push_back(SignedArea(outline));
    }
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ((std::vector<double>{-16.0, 100.0}), areas);
    DestroyPolygonTessellator(tessellator);
}

// Points in space: a square in the x-z plane keeps its coordinates.
TEST(PolygonTessellator, ProjectsContoursInSpace)
{
    const float square[4][3] = {{0, 5, 0}, {2, 5, 0}, {2, 5, 3}, {0, 5, 3}};
    PolygonTessellator* tessellator = CreatePolygonTessellator();
    AddContour(tessellator, 3, square, int32_t(sizeof(square[0])), 4);
    ASSERT_EQ(1, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 3, nullptr));
    ASSERT_EQ(2, GetElementCount(tessellator));
    ASSERT_EQ(4, GetVertexCount(tessellator));
    const float* v = GetVertices(tessellator);
    double area = 0.0;
    for (int t = 0; t < 2; ++t)
    {
        const int32_t* e = GetElements(tessellator) + 3 * t;
        const float* a = v + 3 * e[0];
        const float* b = v + 3 * e[1];
        const float* c = v + 3 * e[2];
        EXPECT_EQ(5.0f, a[1]);
        area += std::fabs((b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2])) * 0.5;
    }
    EXPECT_DOUBLE_EQ(6.0, area);
    DestroyPolygonTessellator(tessellator);
}

// Seeded random polygons on a small integer grid (many collinear, touching and crossing sides)
// and random star shapes: the pieces cover the clipping library's fill.
TEST(PolygonTessellator, RandomPolygonsMatchTheClippingLibrary)
{
    std::mt19937 random(190);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<TessContour> contours;
        const int contourCount = 1 + int(random() % 3);
        for (int c = 0; c < contourCount; ++c)
        {
            TessContour contour;
            const int points = 3 + int(random() % 7);
            for (int i = 0; i < points; ++i)
            {
                if (round % 2 == 0)
                    contour.push_back(TessPoint{float(random() % 9), float(random() % 9)});
                else
                {
                    const double angle = 2.0 * 3.14159265358979 * (i + 0.5 * (random() % 100) / 100.0) / points;
                    const double radius = 2.0 + (random() % 1000) / 125.0;
                    contour.push_back(TessPoint{float(10 + radius * std::cos(angle)), float(10 + radius * std::sin(angle))});
                }
            }
            contours.push_back(contour);
        }
        for (int rule = 0; rule < 2; ++rule)
        {
            testing::Message described;
            for (const TessContour& contour : contours)
            {
                described << " {";
                for (const TessPoint& p : contour)
                    described << " (" << p.x << ", " << p.y << ")";
                described << " }";
            }
            SCOPED_TRACE(testing::Message() << "round " << round << " rule " << rule << described);
            TessResult r = RunTessellator(contours, rule == 0 ? WindingRule::Odd : WindingRule::NonZero, round % 3 == 0 ? 8 : 3);
            ReadPiecesCounterClockwise(r);
            ExpectCovers(r, ExpectedFill(contours, rule == 0 ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero), round % 3 == 0 ? 8 : 3, 1e-3);
            if (HasFailure())
                return;
        }
    }
}

