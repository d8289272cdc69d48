#include "Runtime/2D/SpriteOutlineTracer.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <utility>
#include <vector>
#include "Runtime/2D/PolygonTessellator.h"
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

OutlineBitGrid::OutlineBitGrid(int32_t width, int32_t height, MemLabelId label)
    : m_Width(width > 0 && height > 0 ? width : 0)
    , m_Height(width > 0 && height > 0 ? height : 0)
    , m_Bits(size_t(m_Width) * size_t(m_Height), label)
{
}

int64_t OutlineBitGrid::FindFirstSetBit() const
{
    const uint32_t* words = m_Bits.words();
    for (size_t w = 0; w < m_Bits.word_count(); ++w)
        if (words[w] != 0)
            return int64_t(w * 32 + size_t(__builtin_ctz(words[w])));
    return -1;
}

namespace
{
// The eight neighbour steps (x right, y up); increasing codes turn counter-clockwise.
constexpr int32_t kStepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int32_t kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
// Close to 1 / 2457.6: the share of the solid area one automatic-tolerance point stands for.
constexpr float kAutomaticToleranceScale = 0.00040690103f;

int32_t StepCode(int32_t dx, int32_t dy)
{
    for (int32_t d = 0; d < 8; ++d)
        if (kStepX[d] == dx && kStepY[d] == dy)
            return d;
    return -1;
}

struct Corner
{
    int32_t x, y;
    bool operator==(const Corner& o) const { return x == o.x && y == o.y; }
};

// The corners of the solid pixels (after widening): corner (x, y) is pixel (x, y)'s lower left.
void BuildCornerGrid(const ColorRGBA32* pixels, int32_t width, int32_t height, uint8_t threshold, int32_t widening, OutlineBitGrid& corners,
    MemLabelId label)
{
    const size_t count = size_t(width) * size_t(height);
    dynamic_array<uint8_t> solid(count, label);
    for (size_t i = 0; i < count; ++i)
        solid[i] = pixels[i].a > threshold ? 1 : 0;
    if (widening != 0)
    {
        // City-block distance to the nearest solid pixel, in two passes.
        dynamic_array<int32_t> distance(count, label);
        const int32_t far = width + height;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                int32_t d = solid[i] != 0 ? 0 : far;
                if (d != 0)
                {
                    if (y > 0)
                        d = std::min(d, distance[i - size_t(width)] + 1);
                    if (x > 0)
                        d = std::min(d, distance[i - 1] + 1);
                }
                distance[i] = d;
            }
        for (int32_t y = height - 1; y >= 0; --y)
            for (int32_t x = width - 1; x >= 0; --x)
            {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                int32_t d = distance[i];
                if (y < height - 1)
                    d = std::min(d, distance[i + size_t(width)] + 1);
                if (x < width - 1)
                    d = std::min(d, distance[i + 1] + 1);
                distance[i] = d;
                if (d <= widening)
                    solid[i] = 1;
            }
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (solid[size_t(y) * size_t(width) + size_t(x)] != 0)
            {
                corners.Set(x, y);
                corners.Set(x + 1, y + 1);
                corners.Set(x, y + 1);
                corners.Set(x + 1, y);
            }
}

// The first set neighbour of cur turning counter-clockwise from the direction back to prev.
bool FindNextCornerPoint(const OutlineBitGrid& grid, const Corner& prev, const Corner& cur, Corner& next)
{
    if (prev == cur)
        return false;
    const int32_t back = StepCode(prev.x - cur.x, prev.y - cur.y);
    if (back < 0)
        return false;
    for (int32_t k = 1; k <= 8; ++k)
    {
        const int32_t d = (back + k) & 7;
        const Corner candidate = {cur.x + kStepX[d], cur.y + kStepY[d]};
        if (grid.Get(candidate.x, candidate.y))
        {
            next = candidate;
            return true;
        }
    }
    return false;
}

void InvertRow(OutlineBitGrid& grid, int32_t y, int32_t a, int32_t b)
{
    for (int32_t x = std::min(a, b); x < std::max(a, b); ++x)
        grid.Toggle(x, y);
}

// Parity fill of the traced area relative to the first point's column: an outer contour clears
// its area, and the empty corners of its holes become set, to be traced next.
void EraseTracedContour(OutlineBitGrid& grid, const dynamic_array<Corner>& points)
{
    const size_t n = points.size();
    if (n == 0)
        return;
    const int32_t a = points[0].x;
    size_t begin = 0;
    int32_t enteredFrom = points[n - 1].y;
    while (begin < n)
    {
        const int32_t y = points[begin].y;
        size_t end = begin + 1;
        while (end < n && points[end].y == y)
            ++end;
        int32_t column = points[begin].x;
        for (size_t i = begin + 1; i < end; ++i)
        {
            const int32_t step = points[i].x - points[i - 1].x;
            if ((step > 0 && enteredFrom < y) || (step < 0 && enteredFrom > y))
                column += step;
        }
        InvertRow(grid, y, column, a);
        const int32_t leavesTo = points[end % n].y;
        if (leavesTo == enteredFrom)
            InvertRow(grid, y, column, a);
        enteredFrom = y;
        begin = end;
    }
    for (const Corner& p : points)
        grid.Clear(p.x, p.y);
}

// The next contour of the working grid, or false when none is left.
bool TraceNextContour(OutlineBitGrid& working, const OutlineBitGrid& reference, dynamic_array<Corner>& points, int32_t& kind, float& area)
{
    const int32_t stride = working.Width();
    for (;;)
    {
        points.clear();
        const int64_t index = working.FindFirstSetBit();
        if (index < 0)
            return false;
        const Corner start = {int32_t(index % stride), int32_t(index / stride)};
        kind = reference.Get(start.x, start.y) ? OutlineContour::kOuter : OutlineContour::kHole;
        Corner prev = {start.x - 1, start.y};
        Corner cur = start;
        double twiceArea = 0.0;
        // A boundary passes each corner at most a few times: more steps than that cannot close.
        const size_t maxSteps = working.Count() * 4 + 8;
        for (size_t step = 0; step < maxSteps; ++step)
        {
            points.push_back(cur);
            Corner next;
            if (!FindNextCornerPoint(working, prev, cur, next))
                break;
            twiceArea += double(cur.x) * double(next.y) - double(cur.y) * double(next.x);
            prev = cur;
            cur = next;
            if (cur == start)
                break;
        }
        EraseTracedContour(working, points);
        const double signedArea = twiceArea * 0.5;
        if (std::fabs(signedArea) < 4.0)
            continue;
        if ((signedArea < 0.0 && kind == OutlineContour::kOuter) || (signedArea > 0.0 && kind == OutlineContour::kHole))
            std::reverse(points.begin(), points.end());
        area = float(std::fabs(signedArea));
        return true;
    }
}

Vector2f UnitOrZero(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    return length > 1e-5f ? Vector2f(x / length, y / length) : Vector2f(0.0f, 0.0f);
}

void ComputeVertexNormal(dynamic_array<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    const OutlinePoint& prev = points[(i + n - 1) % n];
    OutlinePoint& cur = points[i];
    const OutlinePoint& next = points[(i + 1) % n];
    const Vector2f q1 = UnitOrZero(cur.y - prev.y, prev.x - cur.x);
    const Vector2f q2 = UnitOrZero(next.y - cur.y, cur.x - next.x);
    const Vector2f normal = UnitOrZero(q1.x + q2.x, q1.y + q2.y);
    cur.normalX = normal.x;
    cur.normalY = normal.y;
}

// Appends the indices between start and end (unwrapped, end > start) that stay; end included.
// Each span is split at its farthest point until the points lie close to its chord; the spans
// still to finish wait on an explicit stack (a staircase contour would nest as deep as it is long).
void SimplifySpan(const dynamic_array<OutlinePoint>& points, size_t start, size_t end, dynamic_array<size_t>& kept, dynamic_array<size_t>& ends)
{
    const size_t n = points.size();
    ends.clear();
    ends.push_back(end);
    while (!ends.empty())
    {
        const size_t stop = ends.back();
        bool split = false;
        if (stop > start + 1)
        {
            const OutlinePoint& s = points[start % n];
            const OutlinePoint& e = points[stop % n];
            size_t farthest = start + 1;
            float largest = -1.0f;
            for (size_t p = start + 1; p <= stop; ++p)
            {
                const OutlinePoint& q = points[p % n];
                const float v = std::fabs((s.y - e.y) * (q.x - s.x) + (e.x - s.x) * (q.y - s.y));
                if (v > largest)
                {
                    largest = v;
                    farthest = p;
                }
            }
            if (largest > 0.5f * std::max(std::fabs(e.x - s.x), std::fabs(e.y - s.y)))
            {
                ends.push_back(farthest);
                split = true;
            }
        }
        if (!split)
        {
            kept.push_back(stop % n);
            ends.pop_back();
            start = stop;
        }
    }
}

// Straight runs of at most three neighbouring step directions become their few corners; the
// points then move along their normals.
void PrepareContour(dynamic_array<OutlinePoint>& points, float offset, MemLabelId label)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    dynamic_array<size_t> breaks(label);
    breaks.push_back(0);
    uint32_t seen = 0;
    bool open = false;
    int32_t first = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const OutlinePoint& p = points[i];
        const OutlinePoint& q = points[(i + 1) % n];
        if (p.x == q.x && p.y == q.y)
            continue;
        const int32_t d = StepCode(int32_t(q.x - p.x), int32_t(q.y - p.y));
        if (d < 0)
            continue;
        seen |= 1u << d;
        if (!open)
        {
            open = true;
            first = d;
        }
        const bool neighbouring = d == first || d == ((first + 1) & 7) || d == ((first + 7) & 7);
        if (neighbouring && __builtin_popcount(seen) < 3)
            continue;
        seen = 0;
        breaks.push_back(i);
        open = false;
    }
    dynamic_array<size_t> kept(label);
    dynamic_array<size_t> ends(label);
    for (size_t b = 0; b < breaks.size(); ++b)
    {
        const size_t start = breaks[b];
        const size_t stop = breaks[(b + 1) % breaks.size()];
        SimplifySpan(points, start, stop > start ? stop : stop + n, kept, ends);
    }
    dynamic_array<OutlinePoint> prepared(label);
    prepared.reserve(kept.size());
    for (size_t index : kept)
        prepared.push_back(points[index]);
    points = prepared;
    for (size_t i = 0; i < points.size(); ++i)
        ComputeVertexNormal(points, i);
    for (OutlinePoint& p : points)
    {
        p.x += offset * p.normalX;
        p.y += offset * p.normalY;
    }
}

void ComputeContourBounds(OutlineContour& contour)
{
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (size_t i = 0; i < contour.points.size(); ++i)
    {
        const OutlinePoint& p = contour.points[i];
        minX = i == 0 ? p.x : std::min(minX, p.x);
        minY = i == 0 ? p.y : std::min(minY, p.y);
        maxX = i == 0 ? p.x : std::max(maxX, p.x);
        maxY = i == 0 ? p.y : std::max(maxY, p.y);
    }
    const float w = float(contour.imageWidth), h = float(contour.imageHeight);
    contour.minX = std::clamp(minX, 0.0f, w);
    contour.minY = std::clamp(minY, 0.0f, h);
    contour.maxX = std::clamp(maxX, 0.0f, w);
    contour.maxY = std::clamp(maxY, 0.0f, h);
}

void InitOutlineContour(OutlineContour& contour, const dynamic_array<Corner>& points, int32_t width, int32_t height, int32_t kind, float area,
    float offset)
{
    contour.imageWidth = width;
    contour.imageHeight = height;
    contour.kind = kind;
    contour.area = area;
    contour.points.clear();
    contour.points.reserve(points.size());
    for (const Corner& c : points)
    {
        OutlinePoint& p = contour.points.push_back();
        p = OutlinePoint();
        p.x = float(c.x);
        p.y = float(c.y);
    }
    PrepareContour(contour.points, offset, contour.points.get_label());
    ComputeContourBounds(contour);
    contour.savedPoints = contour.points;
}

float ComputeAutomaticTolerance(const dynamic_array<OutlineContour>& contours, float k, float area)
{
    float total = 0.0f;
    for (const OutlineContour& c : contours)
        total += c.kind == OutlineContour::kHole ? 2.0f : float(c.points.size()) - 2.0f;
    if (!(total > 0.0f))
        return 1.0f;
    return std::clamp(1.0f - k * area / total, 0.0f, 1.0f);
}

// --- simplification ---

struct Neighbours
{
    size_t prev2, prev, next, next2;
};

Neighbours NeighboursOf(size_t n, size_t i)
{
    return Neighbours{(i + n - 2) % n, (i + n - 1) % n, (i + 1) % n, (i + 2) % n};
}

void ComputeTurnSign(dynamic_array<OutlinePoint>& points, size_t i)
{
    const Neighbours k = NeighboursOf(points.size(), i);
    const OutlinePoint& prev = points[k.prev];
    OutlinePoint& cur = points[i];
    const OutlinePoint& next = points[k.next];
    const float c = (cur.x - prev.x) * (prev.y - next.y) + (cur.y - prev.y) * (next.x - prev.x);
    const bool positive = c > 0.0f || (c == 0.0f && (prev.y == next.y ? next.x < prev.x : prev.y < next.y));
    cur.turnSign = positive ? 1 : -1;
}

void ComputeNotchCost(dynamic_array<OutlinePoint>& points, size_t i)
{
    const Neighbours k = NeighboursOf(points.size(), i);
    const OutlinePoint& prev = points[k.prev];
    OutlinePoint& cur = points[i];
    const OutlinePoint& next = points[k.next];
    const float gain = (next.x - prev.x) * (cur.y - prev.y) - (prev.y - next.y) * (prev.x - cur.x);
    cur.removalCost = gain >= 0.0f ? gain : -1.0f;
    cur.collapseOffset = 0.0f;
}

// Distance between two floats in units in the last place.
int64_t UlpDistance(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    const int64_t la = ia < 0 ? int64_t(INT32_MIN) - ia : ia;
    const int64_t lb = ib < 0 ? int64_t(INT32_MIN) - ib : ib;
    return la > lb ? la - lb : lb - la;
}

float Cross(float ux, float uy, float vx, float vy)
{
    return ux * vy - uy * vx;
}

void ComputeCollapseCost(dynamic_array<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    OutlinePoint& cur = points[i];
    cur.removalCost = -1.0f;
    if (n <= 4)
        return;
    const Neighbours k = NeighboursOf(n, i);
    const OutlinePoint& prev = points[k.prev];
    const OutlinePoint& next = points[k.next];
    const float ax = prev.normalX, ay = prev.normalY, bx = next.normalX, by = next.normalY;
    const float dot = ax * bx + ay * by;
    if (dot < 0.0f || UlpDistance(dot, 0.0f) <= 10 || UlpDistance(dot, 1.0f) <= 10)
        return;
    const float f = ay * bx - by * ax;
    const float g = ay * (prev.x - next.x) - (prev.y - next.y) * ax + (bx - ax) * (cur.y - prev.y) - (by - ay) * (cur.x - prev.x);
    const float h = (prev.x - next.x) * (cur.y - prev.y) - (prev.y - next.y) * (cur.x - prev.x);
    float j;
    if (std::fabs(f) < 1e-5f)
    {
        if (std::fabs(g) <= 1e-5f)
            return;
        j = h / g;
        if (!(j > -1.0f))
            j = -1.0f;
    }
    else
    {
        const float discriminant = g * g - 4.0f * f * h;
        if (discriminant < 0.0f)
            return;
        const float root = std::sqrt(discriminant);
        const float r1 = (g + root) / (2.0f * f);
        const float r2 = (g - root) / (2.0f * f);
        j = r1 > 0.0f && r2 > 0.0f ? std::min(r1, r2) : std::max(r1, r2);
    }
    if (!(j >= 0.0f))
        return;
    const OutlinePoint& prev2 = points[k.prev2];
    const OutlinePoint& next2 = points[k.next2];
    const float px = prev.x + j * ax, py = prev.y + j * ay;
    const float nx = next.x + j * bx, ny = next.y + j * by;
    cur.removalCost = Cross(nx - cur.x, ny - cur.y, next.x - cur.x, next.y - cur.y) + Cross(cur.x - px, cur.y - py, prev.x - px, prev.y - py) +
        Cross(px - prev2.x, py - prev2.y, prev.x - prev2.x, prev.y - prev2.y) + Cross(next2.x - nx, next2.y - ny, next.x - nx, next.y - ny);
    cur.collapseOffset = j;
}

// Edge (e0, e1) against the segment: true where the division test below would also say the
// parameters lie outside [0, 1]. Signs and magnitudes decide without dividing; the margin leaves
// the quotients that could round onto 1 to the division. A huge or tiny denominator is never
// decided here.
bool EdgeClearlyMissesSegment(double numeratorM, double numeratorO, double denominator)
{
    constexpr double kAboveOne = 1.0 + 0x1p-50;
    const double size = std::fabs(denominator);
    if (!(size >= 1e-5 && size <= 1e300))
        return false;
    const bool negative = denominator < 0.0;
    return (numeratorM != 0.0 && (numeratorM < 0.0) != negative) || (numeratorO != 0.0 && (numeratorO < 0.0) != negative) ||
        std::fabs(numeratorM) > size * kAboveOne || std::fabs(numeratorO) > size * kAboveOne;
}

bool SegmentCrossesContour(const dynamic_array<OutlinePoint>& points, float s0x, float s0y, float s1x, float s1y)
{
    const size_t n = points.size();
    const double sx = double(s1x - s0x), sy = double(s1y - s0y);
    for (size_t i = 0; i < n; ++i)
    {
        const OutlinePoint& e0 = points[i];
        const OutlinePoint& e1 = points[i + 1 < n ? i + 1 : 0];
        const double denominator = double(e1.y - e0.y) * sx - double(e1.x - e0.x) * sy;
        const double numeratorM = double(e1.x - e0.x) * double(s0y - e0.y) - double(e1.y - e0.y) * double(s0x - e0.x);
        const double numeratorO = double(s0y - e0.y) * sx - double(s0x - e0.x) * sy;
        // Most edges miss: skip the divisions and endpoint checks for them.
        if (EdgeClearlyMissesSegment(numeratorM, numeratorO, denominator))
            continue;
        const bool s0e0 = s0x == e0.x && s0y == e0.y, s1e1 = s1x == e1.x && s1y == e1.y;
        const bool s1e0 = s1x == e0.x && s1y == e0.y, s0e1 = s0x == e1.x && s0y == e1.y;
        if (s0e0 || s1e1 || s1e0 || s0e1)
            continue;
        if (std::fabs(denominator) < 1e-5)
            continue;
        const double m = numeratorM / denominator;
        const double o = numeratorO / denominator;
        if (m >= 0.0 && m <= 1.0 && o >= 0.0 && o <= 1.0)
            return true;
    }
    return false;
}

void AddPending(OutlineContour& contour, size_t n, size_t h, int32_t spread)
{
    for (int32_t k = -spread; k <= spread; ++k)
        if (k != 0)
            contour.pending.push_back(int32_t((int64_t(h) + int64_t(n) + k) % int64_t(n)));
}

// The removable points by removal cost plus accumulated cost, the earliest point first among
// equals, as a scan of the whole contour would pick them. Points keep ids in contour order
// (erasing keeps that order); an entry older than its point's last change is skipped.
class OutlineRemovalQueue
{
public:
    explicit OutlineRemovalQueue(size_t n) : m_Ids(n, MemLabelIdentifier::TempAlloc), m_Versions(n, MemLabelIdentifier::TempAlloc)
    {
        for (size_t i = 0; i < n; ++i)
        {
            m_Ids[i] = uint32_t(i);
            m_Versions[i] = 0;
        }
    }

    // After a change of the point's costs.
    void Update(const dynamic_array<OutlinePoint>& points, size_t index)
    {
        const uint32_t id = m_Ids[index];
        const uint32_t version = ++m_Versions[id];
        const OutlinePoint& p = points[index];
        if (p.removalCost >= 0.0f)
            m_Heap.push(Entry{p.removalCost + p.accumulatedCost, id, version});
    }

    // The index of the cheapest removable point; false when there is none.
    bool Cheapest(size_t& index)
    {
        while (!m_Heap.empty())
        {
            const Entry& top = m_Heap.top();
            if (top.version == m_Versions[top.id])
            {
                index = size_t(std::lower_bound(m_Ids.begin(), m_Ids.end(), top.id) - m_Ids.begin());
                return true;
            }
            m_Heap.pop();
        }
        return false;
    }

    void Erase(size_t index)
    {
        ++m_Versions[m_Ids[index]];
        m_Ids.erase(m_Ids.begin() + index);
    }

private:
    struct Entry
    {
        float score;
        uint32_t id;
        uint32_t version;
        // The heap's top is the smallest score, then the smallest id.
        bool operator<(const Entry& o) const { return o.score < score || (!(score < o.score) && o.id < id); }
    };
    dynamic_array<uint32_t> m_Ids;
    dynamic_array<uint32_t> m_Versions;
    std::priority_queue<Entry, std::vector<Entry, StlLabelAllocator<Entry, MemLabelIdentifier::TempAlloc>>> m_Heap;
};

bool RemoveCheapestVertex(OutlineContour& contour, OutlineRemovalQueue& queue)
{
    dynamic_array<OutlinePoint>& points = contour.points;
    const size_t n = points.size();
    if (n <= 4)
        return false;
    size_t h = n;
    for (size_t attempt = 0; attempt < n && h == n; ++attempt)
    {
        size_t best = n;
        if (!queue.Cheapest(best))
            return false;
        const Neighbours k = NeighboursOf(n, best);
        OutlinePoint& cur = points[best];
        OutlinePoint& prev = points[k.prev];
        OutlinePoint& next = points[k.next];
        if (cur.turnSign < 0)
        {
            const float j = cur.collapseOffset;
            const float px = prev.x + j * prev.normalX, py = prev.y + j * prev.normalY;
            const float nx = next.x + j * next.normalX, ny = next.y + j * next.normalY;
            const OutlinePoint& prev2 = points[k.prev2];
            const OutlinePoint& next2 = points[k.next2];
            if (SegmentCrossesContour(points, prev2.x, prev2.y, px, py) || SegmentCrossesContour(points, px, py, nx, ny) ||
                SegmentCrossesContour(points, nx, ny, next2.x, next2.y))
            {
                cur.removalCost = -1.0f;
                queue.Update(points, best);
                continue;
            }
            prev.x = px;
            prev.y = py;
            next.x = nx;
            next.y = ny;
            prev.accumulatedCost += cur.removalCost;
            next.accumulatedCost += cur.removalCost;
            AddPending(contour, n, best, 2);
        }
        else
        {
            if (SegmentCrossesContour(points, prev.x, prev.y, next.x, next.y))
            {
                cur.removalCost = -1.0f;
                queue.Update(points, best);
                continue;
            }
            prev.accumulatedCost += cur.removalCost;
            next.accumulatedCost += cur.removalCost;
            AddPending(contour, n, best, 1);
        }
        h = best;
    }
    if (h == n)
        return false;
    // The removal must keep the bounding box: the moves above stay.
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    bool any = false;
    for (size_t i = 0; i < n; ++i)
    {
        if (i == h)
            continue;
        const OutlinePoint& p = points[i];
        minX = any ? std::min(minX, p.x) : p.x;
        minY = any ? std::min(minY, p.y) : p.y;
        maxX = any ? std::max(maxX, p.x) : p.x;
        maxY = any ? std::max(maxY, p.y) : p.y;
        any = true;
    }
    if (minX > contour.minX || minY > contour.minY || maxX < contour.maxX || maxY < contour.maxY)
        return false;
    points.erase(points.begin() + h);
    queue.Erase(h);
    for (int32_t& index : contour.pending)
        if (index > int32_t(h))
            --index;
    return true;
}

float DistanceToSegment(const OutlinePoint& p, const OutlinePoint& a, const OutlinePoint& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = lengthSquared > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

struct Span
{
    size_t start, end, farthest, length;
    bool operator<(const Span& o) const { return length < o.length; }
};

// The point of [start, end) (wrapping) farthest from the segment start-end, the later on ties.
bool FindFarthestInSpan(const dynamic_array<OutlinePoint>& points, size_t start, size_t end, Span& span)
{
    const size_t n = points.size();
    span.start = start;
    span.end = end;
    span.length = (end + n - start) % n;
    if (span.length == 0)
        return false;
    float largest = -1.0f;
    for (size_t k = 0; k < span.length; ++k)
    {
        const size_t i = (start + k) % n;
        const float d = DistanceToSegment(points[i], points[start], points[end]);
        if (d >= largest)
        {
            largest = d;
            span.farthest = i;
        }
    }
    return true;
}

void RefineFarthestPoints(OutlineContour& contour, size_t target)
{
    dynamic_array<OutlinePoint>& points = contour.points;
    const size_t n = points.size();
    auto distance = [&](size_t a, size_t b) {
        const float dx = points[a].x - points[b].x, dy = points[a].y - points[b].y;
        return std::sqrt(dx * dx + dy * dy);
    };
    size_t c = 0, e = 0;
    for (size_t i = 0; i < n; ++i)
        if (distance(i, 0) >= distance(c, 0))
            c = i;
    for (size_t i = 0; i < n; ++i)
        if (distance(i, c) >= distance(e, c))
            e = i;
    dynamic_array<uint8_t> kept(n, points.get_label());
    std::fill(kept.begin(), kept.end(), uint8_t(0));
    kept[c] = kept[e] = 1;
    std::priority_queue<Span, std::vector<Span, StlLabelAllocator<Span, MemLabelIdentifier::TempAlloc>>> heap;
    Span span;
    if (FindFarthestInSpan(points, c, e, span))
        heap.push(span);
    if (FindFarthestInSpan(points, e, c, span))
        heap.push(span);
    const size_t passes = target < 4 ? 2 : target - 2;
    for (size_t pass = 0; pass < passes && !heap.empty(); ++pass)
    {
        const Span longest = heap.top();
        heap.pop();
        kept[longest.farthest] = 1;
        if (pass + 1 == passes)
            break;
        if (FindFarthestInSpan(points, longest.start, longest.farthest, span))
            heap.push(span);
        if (FindFarthestInSpan(points, longest.farthest, longest.end, span))
            heap.push(span);
    }
    dynamic_array<OutlinePoint> result(points.get_label());
    for (size_t i = 0; i < n; ++i)
        if (kept[i] != 0)
            result.push_back(points[i]);
    points = result;
}

// One clipping pass: the inside is where side x (coordinate value - limit) >= 0.
void ClipPass(dynamic_array<OutlinePoint>& points, bool onX, float limit, float side)
{
    const size_t n = points.size();
    if (n == 0)
        return;
    dynamic_array<OutlinePoint> out(points.get_label());
    auto inside = [&](const OutlinePoint& p) { return side * ((onX ? p.x : p.y) - limit) >= 0.0f; };
    auto intersection = [&](const OutlinePoint& a, const OutlinePoint& b) {
        const double m = double(b.y - a.y) / double(b.x - a.x);
        const double q = double(a.y) - double(a.x) * m;
        OutlinePoint p;
        p.removalCost = 0.0f;
        if (onX)
        {
            p.x = limit;
            p.y = float(q + m * double(limit));
        }
        else if (std::isfinite(m))
        {
            p.x = float((double(limit) - q) / m);
            p.y = limit;
        }
        else
        {
            p.x = a.x;
            p.y = limit;
        }
        return p;
    };
    for (size_t i = 0; i < n; ++i)
    {
        const OutlinePoint& a = points[i];
        const OutlinePoint& b = points[(i + 1) % n];
        const bool ia = inside(a), ib = inside(b);
        if (ia && ib)
            out.push_back(b);
        else if (ia)
            out.push_back(intersection(a, b));
        else if (ib)
        {
            out.push_back(intersection(a, b));
            out.push_back(b);
        }
    }
    points = out;
}

void RemoveCollinearPoints(dynamic_array<OutlinePoint>& points)
{
    constexpr float kCollinear = 1e-4f;
    for (size_t p = 0; p + 2 < points.size(); ++p)
        while (p + 2 < points.size() && DistanceToSegment(points[p + 1], points[p], points[p + 2]) < kCollinear)
            points.erase(points.begin() + (p + 1));
    if (points.size() >= 3 && DistanceToSegment(points[0], points[points.size() - 1], points[1]) < kCollinear)
        points.erase(points.begin());
    if (points.size() >= 3 && DistanceToSegment(points[points.size() - 1], points[points.size() - 2], points[0]) < kCollinear)
        points.erase(points.end() - 1);
}
} // namespace

void ClipContourToBounds(OutlineContour& contour)
{
    ClipPass(contour.points, true, contour.minX, 1.0f);
    ClipPass(contour.points, true, contour.maxX, -1.0f);
    ClipPass(contour.points, false, contour.minY, 1.0f);
    ClipPass(contour.points, false, contour.maxY, -1.0f);
}

void SimplifyContour(OutlineContour& contour, int32_t mode, float tolerance)
{
    contour.points = contour.savedPoints;
    contour.pending.clear();
    const size_t n = contour.points.size();
    if (n > 4)
    {
        const float keep = tolerance < 0.0f ? 1.0f : 1.0f - std::min(tolerance, 1.0f);
        size_t target = size_t(std::max(0.0f, keep * float(n)));
        if (mode == 1)
        {
            target = std::max<size_t>(target, 5);
            for (size_t i = 0; i < n; ++i)
                contour.pending.push_back(int32_t(i));
            OutlineRemovalQueue queue(n);
            for (;;)
            {
                dynamic_array<OutlinePoint>& points = contour.points;
                for (int32_t index : contour.pending)
                {
                    ComputeVertexNormal(points, size_t(index));
                    ComputeTurnSign(points, size_t(index));
                }
                for (int32_t index : contour.pending)
                {
                    if (points[size_t(index)].turnSign < 1)
                        ComputeCollapseCost(points, size_t(index));
                    else
                        ComputeNotchCost(points, size_t(index));
                    queue.Update(points, size_t(index));
                }
                contour.pending.clear();
                const size_t before = points.size();
                if (!RemoveCheapestVertex(contour, queue) || before <= target)
                    break;
            }
        }
        else
            RefineFarthestPoints(contour, target);
    }
    if (mode == 1 && contour.kind == OutlineContour::kOuter)
        ClipContourToBounds(contour);
}

OutlineContour CopyContourWithoutCollinearPoints(const OutlineContour& contour)
{
    OutlineContour copy(contour);
    RemoveCollinearPoints(copy.points);
    return copy;
}

void TraceOutlines(dynamic_array<OutlineContour>& contours, const ColorRGBA32* pixels, int32_t width, int32_t height, uint8_t alphaThreshold,
    bool keepHoles, int32_t widening, int32_t mode, float tolerance, float normalOffset)
{
    contours.clear();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    if (width > kMaxOutlineImageSide || height > kMaxOutlineImageSide)
    {
        ErrorStringMsg(kOutlineImageTooLargeError, width, height, kMaxOutlineImageSide);
        return;
    }
    const MemLabelId label = contours.get_label();
    OutlineBitGrid reference(width + 1, height + 1, label);
    OutlineBitGrid working(width + 1, height + 1, label);
    BuildCornerGrid(pixels, width, height, alphaThreshold, widening, reference, label);
    BuildCornerGrid(pixels, width, height, alphaThreshold, widening, working, label);

    const float imageArea = float(width) * float(height);
    float total = 0.0f;
    dynamic_array<Corner> points(label);
    int32_t kind = OutlineContour::kOuter;
    float area = 0.0f;
    while (TraceNextContour(working, reference, points, kind, area))
    {
        if (kind == OutlineContour::kHole && (!keepHoles || (tolerance < 0.0f && area < 0.25f * imageArea)))
            continue;
        OutlineContour contour(label);
        InitOutlineContour(contour, points, width, height, kind, area, normalOffset);
        contours.push_back(std::move(contour));
        total += kind == OutlineContour::kHole ? -area : area;
    }
    if (tolerance < 0.0f)
        tolerance = ComputeAutomaticTolerance(contours, kAutomaticToleranceScale, total);
    for (OutlineContour& contour : contours)
    {
        SimplifyContour(contour, mode, tolerance);
        for (OutlinePoint& p : contour.points)
        {
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
    }
}

void SetContourImageSize(OutlineContour& contour, int32_t width, int32_t height)
{
    contour.imageWidth = width;
    contour.imageHeight = height;
    ComputeContourBounds(contour);
}

bool ComputeOutlinesRect(const dynamic_array<OutlineContour>& contours, Rectf& rect)
{
    if (contours.empty())
        return false;
    float minX = contours[0].minX, minY = contours[0].minY, maxX = contours[0].maxX, maxY = contours[0].maxY;
    for (const OutlineContour& c : contours)
    {
        minX = std::min(minX, c.minX);
        minY = std::min(minY, c.minY);
        maxX = std::max(maxX, c.maxX);
        maxY = std::max(maxY, c.maxY);
    }
    rect = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

void TriangulateOutlines(const dynamic_array<OutlineContour>& contours, dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices,
    uint32_t snapping)
{
    if (contours.empty())
        return;
    vertices.clear();
    indices.clear();
    PolygonTessellator* tessellator = CreatePolygonTessellator();
    dynamic_array<Vector2f> corners(MemLabelIdentifier::TempAlloc);
    dynamic_array<OutlinePoint> points(MemLabelIdentifier::TempAlloc);
    for (const OutlineContour& contour : contours)
    {
        points = contour.points;
        RemoveCollinearPoints(points);
        if (points.empty())
            continue;
        corners.resize_uninitialized(points.size());
        for (size_t i = 0; i < points.size(); ++i)
            corners[i] = Vector2f(points[i].x, points[i].y);
        AddContour(tessellator, 2, corners.data(), int32_t(sizeof(Vector2f)), int32_t(corners.size()));
    }
    const float normal[3] = {0.0f, 0.0f, 0.0f};
    if (Tessellate(tessellator, WindingRule::NonZero, ElementKind::Polygons, 3, 2, normal) != 0)
    {
        const float* positions = GetVertices(tessellator);
        const int32_t positionCount = GetVertexCount(tessellator);
        const int32_t* elements = GetElements(tessellator);
        const int32_t triangleCount = GetElementCount(tessellator);
        bool fits = true;
        for (int32_t t = 0; t < triangleCount && fits; ++t)
            for (int32_t k = 0; k < 3 && fits; ++k)
            {
                const int32_t element = elements[t * 3 + k];
                if (element < 0 || element >= positionCount)
                {
                    fits = false;
                    break;
                }
                const float x = positions[element * 2], y = positions[element * 2 + 1];
                size_t found = 0;
                while (found < vertices.size() && !(std::fabs(vertices[found].x - x) <= 1e-5f && std::fabs(vertices[found].y - y) <= 1e-5f))
                    ++found;
                if (found == vertices.size())
                {
                    // 16-bit indices reach 65536 vertices.
                    if (found > 0xFFFF)
                    {
                        fits = false;
                        break;
                    }
                    vertices.push_back(Vector2f(x, y));
                }
                indices.push_back(uint16_t(found));
            }
        if (!fits)
        {
            vertices.clear();
            indices.clear();
        }
        else if ((snapping & 1u) != 0)
            for (Vector2f& v : vertices)
                v = Vector2f(std::floor(v.x + 0.5f), std::floor(v.y + 0.5f));
    }
    DestroyPolygonTessellator(tessellator);
}

void SpriteOutlineTracer::Trace(const ColorRGBA32* pixels, int32_t width, int32_t height, int32_t detail, uint8_t alphaTolerance, int32_t limit,
    bool flag, float tolerance, int32_t normalOffset)
{
    m_Outlines.clear();
    dynamic_array<OutlineContour> contours(m_Outlines.get_label());
    TraceOutlines(contours, pixels, width, height, alphaTolerance, flag, limit, detail, tolerance, float(normalOffset));
    for (const OutlineContour& contour : contours)
    {
        const OutlineContour copy = CopyContourWithoutCollinearPoints(contour);
        dynamic_array<Vector2f> outline(m_Outlines.get_label());
        outline.reserve(copy.points.size());
        for (const OutlinePoint& p : copy.points)
            outline.push_back(Vector2f(p.x, p.y));
        m_Outlines.push_back(std::move(outline));
    }
}
