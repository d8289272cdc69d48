#include "Runtime/2D/PolygonTessellator.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"

namespace
{
struct Point
{
    double x, y;
};

// A non-horizontal edge from its lower to its upper end; winding +1 when the contour runs up.
struct Edge
{
    Point low, high;
    int32_t winding;

    double XAt(double y) const
    {
        if (y == low.y)
            return low.x;
        if (y == high.y)
            return high.x;
        return low.x + (high.x - low.x) * ((y - low.y) / (high.y - low.y));
    }
};

// A piece growing upwards: its left and right chains from bottom to top.
struct Piece
{
    dynamic_array<Point> left{MemLabelIdentifier::TempAlloc};
    dynamic_array<Point> right{MemLabelIdentifier::TempAlloc};
    bool open = true;
};

bool Inside(WindingRule rule, int32_t winding)
{
    switch (rule)
    {
        case WindingRule::Odd: return (winding & 1) != 0;
        case WindingRule::NonZero: return winding != 0;
        case WindingRule::Positive: return winding > 0;
        case WindingRule::Negative: return winding < 0;
        case WindingRule::AbsAtLeastTwo: return winding < -1 || winding > 1;
    }
    return false;
}

bool Same(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

bool Close(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

double Cross(const Point& o, const Point& a, const Point& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Counter-clockwise outline of a piece: along the bottom, up the right chain, back down the left.
void Outline(const Piece& piece, dynamic_array<Point>& out)
{
    out.clear();
    auto add = [&out](const Point& p) {
        if (out.empty() || !Same(out.back(), p))
            out.push_back(p);
    };
    for (const Point& p : piece.right)
        add(p);
    for (size_t i = piece.left.size(); i-- > 0;)
        add(piece.left[i]);
    while (out.size() > 1 && Same(out.back(), out[0]))
        out.pop_back();
    // Collinear corners carry nothing.
    for (size_t i = 0; out.size() > 3 && i < out.size();)
    {
        const Point& prev = out[(i + out.size() - 1) % out.size()];
        const Point& next = out[(i + 1) % out.size()];
        if (Cross(prev, out[i], next) == 0.0)
            out.erase(out.begin() + i);
        else
            ++i;
    }
}

bool IsConvex(const dynamic_array<Point>& outline)
{
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (Cross(outline[i], outline[(i + 1) % n], outline[(i + 2) % n]) < 0.0)
            return false;
    }
    return true;
}
} // namespace

struct PolygonTessellator
{
    dynamic_array<Edge> edges{MemLabelIdentifier::Geometry};
    dynamic_array<double> vertexYs{MemLabelIdentifier::Geometry};
    dynamic_array<float> vertices{MemLabelIdentifier::Geometry};
    dynamic_array<int32_t> elements{MemLabelIdentifier::Geometry};
    int32_t vertexCount = 0;
    int32_t elementCount = 0;
    bool invalid = false;
};

PolygonTessellator* CreatePolygonTessellator()
{
    return KESTU_NEW(PolygonTessellator, MemLabelIdentifier::Geometry);
}

void DestroyPolygonTessellator(PolygonTessellator* tessellator)
{
    KESTU_DELETE(tessellator, MemLabelIdentifier::Geometry);
}

void AddContour(PolygonTessellator* tessellator, int32_t size, const void* points, int32_t stride, int32_t count)
{
    if (tessellator == nullptr || points == nullptr || count <= 0 || (size != 2 && size != 3))
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(points);
    dynamic_array<Point> contour(MemLabelIdentifier::TempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        float xy[2];
        std::memcpy(xy, bytes + size_t(i) * size_t(stride), sizeof(xy));
        if (!std::isfinite(xy[0]) || !std::isfinite(xy[1]))
            tessellator->invalid = true;
        const Point p{xy[0], xy[1]};
        if (contour.empty() || !Same(contour.back(), p))
            contour.push_back(p);
    }
    while (contour.size() > 1 && Same(contour.back(), contour[0]))
        contour.pop_back();
    if (contour.size() < 3)
        return;
    for (size_t i = 0; i < contour.size(); ++i)
    {
        const Point& a = contour[i];
        const Point& b = contour[(i + 1) % contour.size()];
        tessellator->vertexYs.push_back(a.y);
        if (a.y == b.y)
            continue;
        tessellator->edges.push_back(a.y < b.y ? Edge{a, b, 1} : Edge{b, a, -1});
    }
}

int32_t Tessellate(PolygonTessellator* tessellator, WindingRule windingRule, ElementKind elementKind, int32_t polygonSize, int32_t vertexSize,
    const float*)
{
    if (tessellator == nullptr)
        return 0;
    tessellator->vertices.clear();
    tessellator->elements.clear();
    tessellator->vertexCount = 0;
    tessellator->elementCount = 0;
    if (tessellator->invalid || elementKind != ElementKind::Polygons || polygonSize < 3)
        return 0;
    vertexSize = std::clamp(vertexSize, 2, 3);
    const dynamic_array<Edge>& edges = tessellator->edges;

    // Slab boundaries: every vertex and every proper crossing of two edges.
    dynamic_array<double> ys(tessellator->vertexYs);
    for (size_t i = 0; i < edges.size(); ++i)
    {
        for (size_t j = i + 1; j < edges.size(); ++j)
        {
            const Edge& a = edges[i];
            const Edge& b = edges[j];
            const double low = std::max(a.low.y, b.low.y);
            const double high = std::min(a.high.y, b.high.y);
            if (!(low < high))
                continue;
            const double d0 = a.XAt(low) - b.XAt(low);
            const double d1 = a.XAt(high) - b.XAt(high);
            if ((d0 < 0.0 && d1 > 0.0) || (d0 > 0.0 && d1 < 0.0))
            {
                const double y = low + (high - low) * (d0 / (d0 - d1));
                if (y > low && y < high)
                    ys.push_back(y);
            }
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    dynamic_array<Piece> pieces(MemLabelIdentifier::TempAlloc);
    dynamic_array<size_t> open(MemLabelIdentifier::TempAlloc);
    dynamic_array<size_t> nextOpen(MemLabelIdentifier::TempAlloc);
    struct Crossing
    {
        double mid;
        const Edge* edge;
    };
    dynamic_array<Crossing> crossings(MemLabelIdentifier::TempAlloc);
    dynamic_array<Point> outline(MemLabelIdentifier::TempAlloc);
    for (size_t s = 0; s + 1 < ys.size(); ++s)
    {
        const double y0 = ys[s];
        const double y1 = ys[s + 1];
        const double mid = 0.5 * (y0 + y1);
        crossings.clear();
        for (const Edge& edge : edges)
        {
            if (edge.low.y <= y0 && edge.high.y >= y1)
                crossings.push_back(Crossing{edge.XAt(mid), &edge});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.mid < b.mid; });
        nextOpen.clear();
        int32_t winding = 0;
        const Edge* leftEdge = nullptr;
        for (const Crossing& crossing : crossings)
        {
            const bool was = Inside(windingRule, winding);
            winding += crossing.edge->winding;
            const bool is = Inside(windingRule, winding);
            if (!was && is)
                leftEdge = crossing.edge;
            if (!was || is || leftEdge == nullptr)
                continue;
            const Point bl{leftEdge->XAt(y0), y0};
            const Point br{crossing.edge->XAt(y0), y0};
            const Point tl{leftEdge->XAt(y1), y1};
            const Point tr{crossing.edge->XAt(y1), y1};
            // Stack the trapezoid on an open piece whose top it continues when the result stays
            // convex and small enough.
            bool merged = false;
            for (size_t o : open)
            {
                Piece& piece = pieces[o];
                if (!piece.open || piece.left.back().y != y0 || !Close(piece.left.back().x, bl.x) || !Close(piece.right.back().x, br.x))
                    continue;
                piece.left.push_back(tl);
                piece.right.push_back(tr);
                Outline(piece, outline);
                if (outline.size() <= size_t(polygonSize) && IsConvex(outline))
                {
                    merged = true;
                    nextOpen.push_back(o);
                }
                else
                {
                    piece.left.pop_back();
                    piece.right.pop_back();
                }
                break;
            }
            if (merged)
                continue;
            Piece piece;
            piece.left.push_back(bl);
            piece.left.push_back(tl);
            piece.right.push_back(br);
            piece.right.push_back(tr);
            pieces.push_back(std::move(piece));
            nextOpen.push_back(pieces.size() - 1);
        }
        for (size_t o : open)
        {
            if (std::find(nextOpen.begin(), nextOpen.end(), o) == nextOpen.end())
                pieces[o].open = false;
        }
        std::swap(open, nextOpen);
    }

    for (const Piece& piece : pieces)
    {
        Outline(piece, outline);
        if (outline.size() < 3)
            continue;
        // A convex piece with more corners than a polygon holds is cut into a fan from its first
        // corner: polygons of the first corner and up to polygonSize - 1 consecutive others.
        for (size_t first = 1; first + 1 < outline.size(); first += size_t(polygonSize) - 2)
        {
            const size_t corners = std::min(size_t(polygonSize) - 1, outline.size() - first);
            for (size_t i = 0; i < size_t(polygonSize); ++i)
            {
                if (i > corners)
                {
                    tessellator->elements.push_back(-1);
                    continue;
                }
                const Point& corner = outline[i == 0 ? 0 : first + i - 1];
                tessellator->elements.push_back(tessellator->vertexCount++);
                tessellator->vertices.push_back(float(corner.x));
                tessellator->vertices.push_back(float(corner.y));
                if (vertexSize == 3)
                    tessellator->vertices.push_back(0.0f);
            }
            ++tessellator->elementCount;
        }
    }
    return 1;
}

const float* GetVertices(const PolygonTessellator* tessellator)
{
    return tessellator->vertices.data();
}

int32_t GetVertexCount(const PolygonTessellator* tessellator)
{
    return tessellator->vertexCount;
}

const int32_t* GetElements(const PolygonTessellator* tessellator)
{
    return tessellator->elements.data();
}

int32_t GetElementCount(const PolygonTessellator* tessellator)
{
    return tessellator->elementCount;
}
