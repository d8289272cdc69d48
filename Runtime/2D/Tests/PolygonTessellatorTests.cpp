// The polygon tessellator: outputs are checked against the clipping library's own fill of the
// same contours (union of the pieces, symmetric difference with the expected area), areas by the
// shoelace formula, vertices against the input points, and counts worked out by hand from the
// sweep (which keeps every edge between two inside areas and adds no points but crossings).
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
        // The inner square's sides part winding 1 from winding 2, both inside: they stay, and the
        // ring (8 corners, one hole: 8 triangles) and the inner square (2) are cut separately.
        {"same-direction inner square, nonzero", {square, Box(3, 3, 7, 7)}, WindingRule::NonZero, ClipperLib::pftNonZero, 3, 8, 10, 100},
        {"square with a hole, convex pieces", {square, hole}, WindingRule::Odd, ClipperLib::pftEvenOdd, 8, 8, 0, 84},
        {"three holes", {square, Reversed(Box(1, 1, 3, 3)), Reversed(Box(4, 6, 6, 9)), Reversed(Box(7, 1, 9, 5))}, WindingRule::NonZero,
            ClipperLib::pftNonZero, 3, 16, 0, 100 - 4 - 6 - 8},
        {"island in a hole", {square, Reversed(Box(2, 2, 8, 8)), Box(4, 4, 6, 6)}, WindingRule::NonZero, ClipperLib::pftNonZero, 3, 12, 0,
            100 - 36 + 4},
        {"island in a hole, odd", {square, Box(2, 2, 8, 8), Box(4, 4, 6, 6)}, WindingRule::Odd, ClipperLib::pftEvenOdd, 3, 12, 0, 100 - 36 + 4},
        {"repeated corner", {{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}}, WindingRule::NonZero, ClipperLib::pftNonZero, 3, 4, 2, 100},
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
        // All eight corners bound inside areas, and the sides cross at (4, 2) and (2, 4).
        {"overlapping squares, nonzero", {Box(0, 0, 4, 4), Box(2, 2, 6, 6)}, WindingRule::NonZero, ClipperLib::pftNonZero, 3, 10, 0, 28, true},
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

// The figure eight's one new point is where its sides cross, the only vertex without an input
// index; the others keep the running numbers of their points.
TEST(PolygonTessellator, CrossingSidesMeetAtOneNewPoint)
{
    const TessContour eight = {{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    PolygonTessellator* tessellator = CreatePolygonTessellator();
    // Input indices count from 0 again at every tessellation.
    for (int round = 0; round < 2; ++round)
    {
        AddContour(tessellator, 2, eight.data(), int32_t(sizeof(TessPoint)), 4);
        ASSERT_EQ(1, Tessellate(tessellator, WindingRule::Odd, ElementKind::Polygons, 3, 2, nullptr));
        EXPECT_EQ(2, GetElementCount(tessellator));
        ASSERT_EQ(5, GetVertexCount(tessellator));
        const float* v = GetVertices(tessellator);
        const int32_t* inputIndex = GetVertexIndices(tessellator);
        std::vector<int32_t> seen;
        for (int32_t i = 0; i < 5; ++i)
        {
            if (inputIndex[i] < 0)
            {
                EXPECT_EQ(2.0f, v[2 * i]);
                EXPECT_EQ(2.0f, v[2 * i + 1]);
                seen.push_back(-1);
                continue;
            }
            ASSERT_LT(inputIndex[i], 4);
            EXPECT_EQ(eight[size_t(inputIndex[i])].x, v[2 * i]);
            EXPECT_EQ(eight[size_t(inputIndex[i])].y, v[2 * i + 1]);
            seen.push_back(inputIndex[i]);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ((std::vector<int32_t>{-1, 0, 1, 2, 3}), seen);
    }
    DestroyPolygonTessellator(tessellator);
}

// Where at least two of three squares overlap: the clipping library's union of their pairwise
// intersections (area 8 + 6 + 6 - 3 * 4 + 4 = 12).
TEST(PolygonTessellator, AbsAtLeastTwoFillsWhereContoursOverlapTwice)
{
    const std::vector<TessContour> squares = {Box(0, 0, 4, 4), Box(2, 0, 6, 4), Box(1, 2, 5, 6)};
    ClipperLib::Paths pairs;
    for (size_t a = 0; a < 3; ++a)
        for (size_t b = a + 1; b < 3; ++b)
        {
            ClipperLib::Clipper clipper;
            clipper.AddPath(ToClipperPath(squares[a]), ClipperLib::ptSubject, true);
            clipper.AddPath(ToClipperPath(squares[b]), ClipperLib::ptClip, true);
            ClipperLib::Paths both;
            clipper.Execute(ClipperLib::ctIntersection, both, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            pairs.insert(pairs.end(), both.begin(), both.end());
        }
    ClipperLib::Paths expected;
    ClipperLib::Clipper unite;
    unite.AddPaths(pairs, ClipperLib::ptSubject, true);
    unite.Execute(ClipperLib::ctUnion, expected, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ASSERT_NEAR(12.0, ClipperArea(expected), 1e-9);
    for (int32_t size : {3, 8})
    {
        SCOPED_TRACE(size);
        TessResult r = RunTessellator(squares, WindingRule::AbsAtLeastTwo, size);
        ExpectCovers(r, expected, size);
    }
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
        {"too far away", {{{0, 0}, {2e18f, 0}, {1, 1}}}, 0},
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
// Hands out blocks from the C heap until its budget of calls (allocations and reallocations) is
// spent; counts what it serves and what is live.
struct BudgetAllocator
{
    int64_t budget = 1 << 30;
    int32_t live = 0;
    int32_t served = 0;
    int32_t reallocated = 0;
    static void* Allocate(void* context, uint32_t size)
    {
        BudgetAllocator& self = *static_cast<BudgetAllocator*>(context);
        if (self.budget-- <= 0)
            return nullptr;
        ++self.live;
        ++self.served;
        return std::malloc(size);
    }
    static void* Reallocate(void* context, void* block, uint32_t size)
    {
        BudgetAllocator& self = *static_cast<BudgetAllocator*>(context);
        if (self.budget-- <= 0)
            return nullptr;
        ++self.reallocated;
        return std::realloc(block, size);
    }
    static void Release(void* context, void* block)
    {
        --static_cast<BudgetAllocator*>(context)->live;
        std::free(block);
    }
    TessellatorAllocator Record() { return TessellatorAllocator{&Allocate, &Reallocate, &Release, this, 0, 0, 0, 0, 0, 0}; }
};

std::vector<TessContour> StackedBoxes()
{
    std::vector<TessContour> boxes;
    for (int i = 0; i < 20; ++i)
        boxes.push_back(Box(0, float(2 * i), 10, float(2 * i + 1)));
    return boxes;
}

// A star polygon of n points joining every step-th: its sides cross each other many times.
TessContour Star(int points, int step, float radius)
{
    TessContour star;
    for (int i = 0; i < points; ++i)
    {
        const double angle = 2.0 * 3.14159265358979 * double((int64_t(i) * step) % points) / points;
        star.push_back(TessPoint{float(radius * std::cos(angle)), float(radius * std::sin(angle))});
    }
    return star;
}

// Allocations served by one tessellation of the contours with the record (all others default).
int32_t ServedFor(const std::vector<TessContour>& contours, TessellatorAllocator record, BudgetAllocator& heap,
    WindingRule rule = WindingRule::NonZero, ElementKind kind = ElementKind::Polygons)
{
    record.context = &heap;
    PolygonTessellator* tessellator = CreatePolygonTessellator(&record);
    for (const TessContour& c : contours)
        AddContour(tessellator, 2, c.data(), int32_t(sizeof(TessPoint)), int32_t(c.size()));
    EXPECT_EQ(1, Tessellate(tessellator, rule, kind, 3, 2, nullptr));
    DestroyPolygonTessellator(tessellator);
    EXPECT_EQ(0, heap.live);
    return heap.served;
}
} // namespace

// What one square costs, each from the caller's allocator: the tessellator, its "Regions" pool
// (record and first block); for the contours the mesh record and its three pools (a record and a
// first block each); for the sweep the event queue (record, heap nodes, heap handles, sorted keys,
// sort order) and the dictionary (record and its "Dict" pool's record and block); and the three
// output arrays. The sweep's and the mesh's memory goes back at the end of the tessellation.
TEST(PolygonTessellator, TheCallersAllocatorServesEveryBlock)
{
    BudgetAllocator heap;
    TessellatorAllocator record = heap.Record();
    const TessContour square = Box(0, 0, 1, 1);
    PolygonTessellator* tessellator = CreatePolygonTessellator(&record);
    ASSERT_NE(nullptr, tessellator);
    EXPECT_EQ(3, heap.live);
    AddContour(tessellator, 2, square.data(), int32_t(sizeof(TessPoint)), 4);
    EXPECT_EQ(3 + 1 + 3 * 2, heap.live);
    ASSERT_EQ(1, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr));
    EXPECT_EQ(2, GetElementCount(tessellator));
    EXPECT_EQ(3 + 1 + 3 * 2 + 5 + 3 + 3, heap.served);
    EXPECT_EQ(3 + 3, heap.live) << "the output stays, the mesh and the sweep went back";
    DestroyPolygonTessellator(tessellator);
    EXPECT_EQ(0, heap.live);
}

// Refusing any one allocation or reallocation, at any point from the creation to the output,
// fails cleanly: no output, nothing lost, and the tessellator still tessellates afterwards. The
// star crosses itself 21 * 18 / 2 = 189 times and small pools need many blocks; near its centre
// almost every pair of neighbouring sides holds a pending crossing, more than half the event
// heap's 21 + 8 slots, so the heap grows and that growth is refused too.
TEST(PolygonTessellator, ARefusedAllocationAnywhereFailsCleanly)
{
    const TessContour star = Star(21, 10, 100.0f);
    BudgetAllocator probe;
    TessellatorAllocator record = probe.Record();
    record.edgePoolSize = record.vertexPoolSize = record.facePoolSize = record.dictionaryNodePoolSize = record.regionPoolSize = 16;
    const int32_t needed = ServedFor({star}, record, probe, WindingRule::Odd, ElementKind::ConnectedPolygons) + probe.reallocated;
    ASSERT_GT(probe.reallocated, 0) << "the heap grew";
    for (int32_t budget = 0; budget < needed; ++budget)
    {
        SCOPED_TRACE(budget);
        BudgetAllocator heap;
        heap.budget = budget;
        record.context = &heap;
        PolygonTessellator* tessellator = CreatePolygonTessellator(&record);
        if (tessellator != nullptr)
        {
            AddContour(tessellator, 2, star.data(), int32_t(sizeof(TessPoint)), int32_t(star.size()));
            EXPECT_EQ(0, Tessellate(tessellator, WindingRule::Odd, ElementKind::ConnectedPolygons, 3, 2, nullptr));
            EXPECT_EQ(nullptr, GetElements(tessellator));
            EXPECT_EQ(0, GetElementCount(tessellator));
            EXPECT_EQ(0, GetVertexCount(tessellator));
            heap.budget = 1 << 30;
            AddContour(tessellator, 2, star.data(), int32_t(sizeof(TessPoint)), int32_t(star.size()));
            EXPECT_EQ(1, Tessellate(tessellator, WindingRule::Odd, ElementKind::ConnectedPolygons, 3, 2, nullptr));
            DestroyPolygonTessellator(tessellator);
        }
        EXPECT_EQ(0, heap.live);
        if (HasFailure())
            return;
    }
}

// Each pool takes its own items per block: with blocks of 16 the pools need more blocks than with
// the defaults, and a size of 1 is raised to 16, one of 100000 lowered to 4096. Twenty boxes one
// above the other hold, after their contours are added, 80 edges, 80 vertices and 40 faces (two
// per contour), so blocks of 16 need at least 4, 4 and 2 more; the sweep keeps the 40 long sides,
// the two sentinels and at most one left side and one temporary edge in its dictionary at once
// (42 to 44 regions and nodes): exactly 2 more blocks of 16.
TEST(PolygonTessellator, EveryPoolTakesItsOwnBlockSize)
{
    const std::vector<TessContour> boxes = StackedBoxes();
    BudgetAllocator base;
    const int32_t defaults = ServedFor(boxes, base.Record(), base);
    EXPECT_EQ(3 + 7 + 5 + 3 + 3, defaults) << "the defaults need one block per pool";
    struct Case
    {
        const char* name;
        int32_t TessellatorAllocator::*size;
        int32_t fewestMoreBlocks;
        int32_t mostMoreBlocks;
    };
    const Case cases[] = {
        {"edges", &TessellatorAllocator::edgePoolSize, 4, 1000},
        {"vertices", &TessellatorAllocator::vertexPoolSize, 4, 1000},
        {"faces", &TessellatorAllocator::facePoolSize, 2, 1000},
        {"dictionary nodes", &TessellatorAllocator::dictionaryNodePoolSize, 2, 2},
        {"regions", &TessellatorAllocator::regionPoolSize, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t served[4];
        const int32_t sizes[4] = {16, 1, 4096, 100000};
        for (int k = 0; k < 4; ++k)
        {
            BudgetAllocator heap;
            TessellatorAllocator record = heap.Record();
            record.*c.size = sizes[k];
            served[k] = ServedFor(boxes, record, heap);
        }
        EXPECT_GE(served[0] - defaults, c.fewestMoreBlocks);
        EXPECT_LE(served[0] - defaults, c.mostMoreBlocks);
        EXPECT_EQ(served[0], served[1]);
        EXPECT_EQ(defaults, served[2]);
        EXPECT_EQ(defaults, served[3]);
    }
}

// A star of 701 points joining every 350th crosses itself 701 * 698 / 2 (about 245000) times:
// it is refused with no output once the sweep has made 32 points per input point, instead of
// sweeping for long.
TEST(PolygonTessellator, TooManyCrossingsAreRefused)
{
    const TessContour star = Star(701, 350, 100.0f);
    PolygonTessellator* tessellator = CreatePolygonTessellator();
    AddContour(tessellator, 2, star.data(), int32_t(sizeof(TessPoint)), int32_t(star.size()));
    EXPECT_EQ(0, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr));
    EXPECT_EQ(0, GetElementCount(tessellator));
    EXPECT_EQ(0, GetVertexCount(tessellator));
    // A star of 101 points (4949 crossings, within 16384) is swept and covers what the clipping
    // library fills.
    const TessContour smaller = Star(101, 50, 100.0f);
    AddContour(tessellator, 2, smaller.data(), int32_t(sizeof(TessPoint)), int32_t(smaller.size()));
    EXPECT_EQ(1, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr));
    DestroyPolygonTessellator(tessellator);
    TessResult r = RunTessellator({smaller}, WindingRule::NonZero, 3);
    ReadPiecesCounterClockwise(r);
    // The 5050 output points are floats at a radius of 100, each a few units of 1e-5 off: the
    // disc's area of about 31000 moves by less than 1.
    ExpectCovers(r, ExpectedFill({smaller}, ClipperLib::pftNonZero), 3, 1.0);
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

// The kite (0, 0), (5, -10), (10, 0), (5, 10): the sweep cuts it along the vertical diagonal,
// whose circle through (5, -10), (10, 0), (5, 10) (centre (-2.5, 0), radius 12.5) holds (0, 0);
// the refinement flips it to the horizontal one, whose circles hold neither far corner.
TEST(PolygonTessellator, TheDelaunayRefinementFlipsAnEdgeWhoseCircleHoldsTheFarCorner)
{
    const TessContour kite = {{0, 0}, {5, -10}, {10, 0}, {5, 10}};
    for (bool refine : {false, true})
    {
        SCOPED_TRACE(refine);
        PolygonTessellator* tessellator = CreatePolygonTessellator();
        SetTessellatorOption(tessellator, TessellatorOption::ConstrainedDelaunay, refine);
        AddContour(tessellator, 2, kite.data(), int32_t(sizeof(TessPoint)), 4);
        ASSERT_EQ(1, Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, nullptr));
        ASSERT_EQ(2, GetElementCount(tessellator));
        const float* v = GetVertices(tessellator);
        const int32_t* e = GetElements(tessellator);
        // The diagonal is the pair of corners both triangles hold.
        std::vector<std::pair<float, float>> shared;
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                if (e[k] == e[3 + j])
                    shared.emplace_back(v[2 * e[k]], v[2 * e[k] + 1]);
        std::sort(shared.begin(), shared.end());
        const std::vector<std::pair<float, float>> expected =
            refine ? std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {10.0f, 0.0f}} : std::vector<std::pair<float, float>>{{5.0f, -10.0f}, {5.0f, 10.0f}};
        EXPECT_EQ(expected, shared);
        DestroyPolygonTessellator(tessellator);
    }
}

// With contours reversed a clockwise square adds 1 to the winding number: the positive rule
// fills it (the plane given, so it is not turned over).
TEST(PolygonTessellator, ReversedContoursWindTheOtherWay)
{
    const TessContour clockwise = Reversed(Box(0, 0, 2, 2));
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    for (bool reverse : {false, true})
    {
        PolygonTessellator* tessellator = CreatePolygonTessellator();
        SetTessellatorOption(tessellator, TessellatorOption::ReverseContours, reverse);
        AddContour(tessellator, 2, clockwise.data(), int32_t(sizeof(TessPoint)), 4);
        ASSERT_EQ(1, Tessellate(tessellator, WindingRule::Positive, ElementKind::Polygons, 3, 2, normal));
        EXPECT_EQ(reverse ? 2 : 0, GetElementCount(tessellator)) << reverse;
        DestroyPolygonTessellator(tessellator);
    }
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

