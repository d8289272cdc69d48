#include "Runtime/2D/PolygonTessellator.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"

namespace PolygonTessellatorSweep
{
// A point of the plane being tessellated: projected (s, t) and its position in space.
struct MeshVertex
{
    double s, t;
    float x, y, z;
};

struct ContourEdge
{
    int32_t from, to;
};

// A point where another edge touches or crosses a contour edge, at a parameter along it.
struct EdgeSplit
{
    int32_t edge;
    int32_t point;
    double param;
};

// An edge of the planar arrangement between two vertices (lo before hi in sweep order); crossing
// it from below (right of lo -> hi) to above changes the winding number by winding.
struct MeshHalfEdge
{
    int32_t lo, hi;
    int32_t winding;
    bool insideAbove;
    bool diagonal;
};

bool EdgeBefore(const MeshHalfEdge& a, const MeshHalfEdge& b)
{
    return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi);
}

bool IsInside(WindingRule rule, int32_t winding)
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

double Orient(const MeshVertex& o, const MeshVertex& a, const MeshVertex& b)
{
    return (a.s - o.s) * (b.t - o.t) - (a.t - o.t) * (b.s - o.s);
}

bool Before(const MeshVertex& a, const MeshVertex& b)
{
    return a.s < b.s || (a.s == b.s && a.t < b.t);
}

bool SamePlace(const MeshVertex& a, const MeshVertex& b)
{
    return a.s == b.s && a.t == b.t;
}

constexpr int kSplitRounds = 4;
// Beyond this many pieces or pair tests the input is refused rather than swept.
constexpr size_t kMaxPieces = size_t(1) << 20;
// Pairs of pieces tested for touching or crossing, over all rounds.
constexpr size_t kMaxPairTests = size_t(1) << 24;

// Points from first on that lie within the tolerance of an earlier point (in sweep order) join
// it; joined maps every point to the one it became (itself when it stays).
void JoinNearPoints(const dynamic_array<MeshVertex>& points, size_t first, double tolerance, dynamic_array<int32_t>& joined)
{
    const size_t count = points.size();
    joined.resize_uninitialized(count);
    for (size_t i = first; i < count; ++i)
        joined[i] = int32_t(i);
    dynamic_array<int32_t> order(MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < count; ++i)
        if (joined[i] == int32_t(i))
            order.push_back(int32_t(i));
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return points[a].s < points[b].s || (points[a].s == points[b].s && (points[a].t < points[b].t || (points[a].t == points[b].t && a < b)));
    });
    for (size_t k = 0; k < order.size(); ++k)
    {
        const int32_t i = order[k];
        if (size_t(i) < first)
            continue;
        // Look back over a bounded window of points close in s.
        for (size_t back = k, steps = 0; back-- > 0 && steps < 64; ++steps)
        {
            const int32_t j = order[back];
            if (points[i].s - points[j].s > tolerance)
                break;
            if (std::fabs(points[i].t - points[j].t) <= tolerance && joined[j] == j)
            {
                joined[i] = j;
                break;
            }
        }
    }
}

// Within the tolerance of the segment a-b, away from its ends.
bool NearSegmentInterior(const MeshVertex& a, const MeshVertex& b, const MeshVertex& p, double tolerance, double& param)
{
    const double ds = b.s - a.s, dt = b.t - a.t;
    const double length = std::sqrt(ds * ds + dt * dt);
    if (!(length > 2.0 * tolerance) || std::fabs(Orient(a, b, p)) > tolerance * length)
        return false;
    const double along = ((p.s - a.s) * ds + (p.t - a.t) * dt) / length;
    if (!(along > tolerance && along < length - tolerance))
        return false;
    param = along / length;
    return true;
}

// Every place where two pieces touch or cross: the touching point, or a new point at the
// crossing whose position weighs the four ends by their distances. Pairs are only tested where
// their s ranges meet; false when the pairs tested (over all rounds: budget) or the splits grow
// beyond their bounds.
bool FindSplits(dynamic_array<MeshVertex>& points, const dynamic_array<ContourEdge>& work, double tolerance, dynamic_array<EdgeSplit>& splits,
    size_t& budget)
{
    dynamic_array<int32_t> byStart(MemLabelIdentifier::TempAlloc);
    byStart.resize_uninitialized(work.size());
    for (size_t i = 0; i < work.size(); ++i)
        byStart[i] = int32_t(i);
    auto startOf = [&](int32_t e) { return std::min(points[work[e].from].s, points[work[e].to].s); };
    std::sort(byStart.begin(), byStart.end(), [&](int32_t x, int32_t y) { return startOf(x) < startOf(y) || (startOf(x) == startOf(y) && x < y); });
    for (size_t m = 0; m < byStart.size(); ++m)
    {
        const size_t i = size_t(byStart[m]);
        const MeshVertex a = points[work[i].from], b = points[work[i].to];
        const double end = std::max(a.s, b.s) + tolerance;
        for (size_t n = m + 1; n < byStart.size() && startOf(byStart[n]) <= end; ++n)
        {
            const size_t j = size_t(byStart[n]);
            const MeshVertex c = points[work[j].from], d = points[work[j].to];
            if (std::max(a.t, b.t) + tolerance < std::min(c.t, d.t) || std::max(c.t, d.t) + tolerance < std::min(a.t, b.t))
                continue;
            if (budget == 0 || splits.size() > kMaxPieces)
                return false;
            --budget;
            double param;
            if (NearSegmentInterior(a, b, c, tolerance, param))
                splits.push_back(EdgeSplit{int32_t(i), work[j].from, param});
            if (NearSegmentInterior(a, b, d, tolerance, param))
                splits.push_back(EdgeSplit{int32_t(i), work[j].to, param});
            if (NearSegmentInterior(c, d, a, tolerance, param))
                splits.push_back(EdgeSplit{int32_t(j), work[i].from, param});
            if (NearSegmentInterior(c, d, b, tolerance, param))
                splits.push_back(EdgeSplit{int32_t(j), work[i].to, param});
            const double d1 = Orient(c, d, a), d2 = Orient(c, d, b), d3 = Orient(a, b, c), d4 = Orient(a, b, d);
            if (!(((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0))))
                continue;
            // The same two segments give the same point whichever way round they are met.
            MeshVertex p0 = a, p1 = b, q0 = c, q1 = d;
            if (Before(p1, p0))
                std::swap(p0, p1);
            if (Before(q1, q0))
                std::swap(q0, q1);
            if (Before(q0, p0) || (SamePlace(q0, p0) && Before(q1, p1)))
            {
                std::swap(p0, q0);
                std::swap(p1, q1);
            }
            const double e0 = Orient(q0, q1, p0), e1 = Orient(q0, q1, p1);
            const double along = e0 / (e0 - e1);
            MeshVertex x;
            x.s = p0.s + (p1.s - p0.s) * along;
            x.t = p0.t + (p1.t - p0.t) * along;
            auto paramOn = [&x](const MeshVertex& from, const MeshVertex& to) {
                const double ds = to.s - from.s, dt = to.t - from.t;
                return ((x.s - from.s) * ds + (x.t - from.t) * dt) / (ds * ds + dt * dt);
            };
            auto weight = [&x](const MeshVertex& from, const MeshVertex& to, double& wFrom, double& wTo) {
                const double t1 = std::fabs(from.s - x.s) + std::fabs(from.t - x.t);
                const double t2 = std::fabs(to.s - x.s) + std::fabs(to.t - x.t);
                const double sum = t1 + t2;
                wFrom = sum > 0.0 ? 0.5 * t2 / sum : 0.25;
                wTo = sum > 0.0 ? 0.5 * t1 / sum : 0.25;
            };
            double wa, wb, wc, wd;
            weight(a, b, wa, wb);
            weight(c, d, wc, wd);
            x.x = float(wa * a.x + wb * b.x + wc * c.x + wd * d.x);
            x.y = float(wa * a.y + wb * b.y + wc * c.y + wd * d.y);
            x.z = float(wa * a.z + wb * b.z + wc * c.z + wd * d.z);
            points.push_back(x);
            splits.push_back(EdgeSplit{int32_t(i), int32_t(points.size() - 1), paramOn(a, b)});
            splits.push_back(EdgeSplit{int32_t(j), int32_t(points.size() - 1), paramOn(c, d)});
        }
    }
    return true;
}

// A direction's angle counter-clockwise from +s, in [0, 2 pi). Sorting by it is a strict order even
// where rounding would make turn tests disagree among nearly parallel directions.
double DirectionAngle(double ds, double dt)
{
    const double angle = std::atan2(dt, ds);
    return angle < 0.0 ? angle + 2.0 * 3.14159265358979323846 : angle;
}

// Fixed-size items carved from blocks of the tessellator's allocator. A block starts with a link
// to the previous block; its items are threaded into the free list in address order. Blocks go
// back only when the pool is destroyed.
struct ItemPool
{
    void* freeHead;
    void* blocks;
    uint32_t itemSize;
    int32_t itemsPerBlock;
    const TessellatorAllocator* allocator;
    const char* name;
};

constexpr int32_t kMinimumPoolItems = 16;
constexpr int32_t kMaximumPoolItems = 4096;

bool GrowItemPool(ItemPool& pool)
{
    const uint64_t bytes = uint64_t(sizeof(void*)) + uint64_t(pool.itemSize) * uint64_t(pool.itemsPerBlock);
    if (bytes > UINT32_MAX)
        return false;
    uint8_t* block = static_cast<uint8_t*>(pool.allocator->allocate(pool.allocator->context, uint32_t(bytes)));
    if (block == nullptr)
        return false;
    std::memcpy(block, &pool.blocks, sizeof(void*));
    pool.blocks = block;
    uint8_t* items = block + sizeof(void*);
    for (int32_t i = pool.itemsPerBlock - 1; i >= 0; --i)
    {
        uint8_t* item = items + size_t(i) * pool.itemSize;
        std::memcpy(item, &pool.freeHead, sizeof(void*));
        pool.freeHead = item;
    }
    return true;
}

// Null when the record or its first block cannot be had.
ItemPool* CreateItemPool(const TessellatorAllocator& allocator, size_t itemSize, int32_t itemsPerBlock, const char* name)
{
    ItemPool* pool = static_cast<ItemPool*>(allocator.allocate(allocator.context, uint32_t(sizeof(ItemPool))));
    if (pool == nullptr)
        return nullptr;
    // Items are kept pointer-aligned: each starts as a free link.
    const size_t align = alignof(void*);
    const size_t size = std::max(itemSize, sizeof(void*));
    *pool = ItemPool{nullptr, nullptr, uint32_t((size + align - 1) / align * align), std::clamp(itemsPerBlock, kMinimumPoolItems, kMaximumPoolItems),
        &allocator, name};
    if (!GrowItemPool(*pool))
    {
        allocator.release(allocator.context, pool);
        return nullptr;
    }
    return pool;
}

// Null when the pool needs a block and the allocator refuses it.
void* TakeItem(ItemPool& pool)
{
    if (pool.freeHead == nullptr && !GrowItemPool(pool))
        return nullptr;
    void* item = pool.freeHead;
    std::memcpy(&pool.freeHead, item, sizeof(void*));
    return item;
}

void GiveItem(ItemPool& pool, void* item)
{
    std::memcpy(item, &pool.freeHead, sizeof(void*));
    pool.freeHead = item;
}

void DestroyItemPool(ItemPool* pool)
{
    if (pool == nullptr)
        return;
    const TessellatorAllocator& allocator = *pool->allocator;
    for (void* block = pool->blocks; block != nullptr;)
    {
        void* previous;
        std::memcpy(&previous, block, sizeof(void*));
        allocator.release(allocator.context, block);
        block = previous;
    }
    allocator.release(allocator.context, pool);
}

// Records taken one at a time from a pool and numbered in the order they were added; they go
// back to the pool when cleared.
template <typename T>
struct PooledRecords
{
    ItemPool& pool;
    dynamic_array<T*> items{MemLabelIdentifier::TempAlloc};

    explicit PooledRecords(ItemPool& from) : pool(from) {}
    PooledRecords(const PooledRecords&) = delete;
    PooledRecords& operator=(const PooledRecords&) = delete;
    ~PooledRecords() { Clear(); }

    // False when the pool cannot supply the record.
    bool Append(const T& value)
    {
        void* item = TakeItem(pool);
        if (item == nullptr)
            return false;
        items.push_back(new (item) T(value));
        return true;
    }
    void Clear()
    {
        for (T* item : items)
            GiveItem(pool, item);
        items.clear();
    }
    size_t size() const { return items.size(); }
    T& operator[](size_t i) { return *items[i]; }
    const T& operator[](size_t i) const { return *items[i]; }
};

using MeshVertices = PooledRecords<MeshVertex>;

// The pools of one tessellation's mesh, released when it ends.
struct MeshPools
{
    ItemPool* vertices = nullptr; // "Mesh Vertices"
    ItemPool* faces = nullptr;    // "Mesh Faces"

    ~MeshPools()
    {
        DestroyItemPool(faces);
        DestroyItemPool(vertices);
    }
};

constexpr int32_t kInvalidEventHandle = 0x0FFFFFFF;

// The points in sweep order: keys appended, sorted once into descending order so that the
// minimum is taken from the end. The keys live in the tessellator's allocator; the array doubles
// when it fills up.
struct SweepEventQueue
{
    const TessellatorAllocator& allocator;
    int32_t* keys = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    explicit SweepEventQueue(const TessellatorAllocator& record) : allocator(record) {}
    ~SweepEventQueue() { Delete(); }
    SweepEventQueue(const SweepEventQueue&) = delete;
    SweepEventQueue& operator=(const SweepEventQueue&) = delete;

    void Delete()
    {
        if (keys != nullptr)
            allocator.release(allocator.context, keys);
        keys = nullptr;
        count = capacity = 0;
    }

    bool Reserve(int64_t wanted)
    {
        if (wanted <= capacity)
            return true;
        if (wanted * int64_t(sizeof(int32_t)) > int64_t(UINT32_MAX) || wanted >= kInvalidEventHandle)
            return false;
        const uint32_t bytes = uint32_t(wanted * int64_t(sizeof(int32_t)));
        int32_t* grown = static_cast<int32_t*>(keys == nullptr ? allocator.allocate(allocator.context, bytes)
                                                               : allocator.reallocate != nullptr ? allocator.reallocate(allocator.context, keys, bytes)
                                                                                                 : nullptr);
        if (grown == nullptr)
            return false;
        keys = grown;
        capacity = int32_t(wanted);
        return true;
    }

    // The handle of the key (-(slot + 1)), or kInvalidEventHandle when the array cannot grow.
    int32_t Insert(int32_t key)
    {
        if (count + 1 >= capacity && !Reserve(std::max<int64_t>(int64_t(capacity) * 2, count + 2)))
            return kInvalidEventHandle;
        keys[count] = key;
        return -(count++ + 1);
    }

    template<typename Before>
    void Sort(Before before)
    {
        std::sort(keys, keys + count, [&](int32_t x, int32_t y) { return before(y, x); });
    }

    bool Empty() const { return count == 0; }
    int32_t ExtractMinimum() { return keys[--count]; }
};

// The area between an active edge (its upper edge) and the active edge below it.
struct SweepRegion
{
    int32_t upperEdge;
    int32_t windingNumber;
    bool inside;
};

// The state both sweeps share: the regions of the active edges from bottom to top at the current
// vertex, each from the tessellator's region pool.
struct SweepDictionary
{
    const MeshVertices& vertices;
    const dynamic_array<MeshHalfEdge>& edges;
    const dynamic_array<int32_t>& firstRight; // edges with lo == v: [firstRight[v], firstRight[v + 1])
    ItemPool& regions;
    dynamic_array<SweepRegion*> active{MemLabelIdentifier::TempAlloc};
    dynamic_array<SweepRegion*> ending{MemLabelIdentifier::TempAlloc};
    dynamic_array<int32_t> starting{MemLabelIdentifier::TempAlloc};
    dynamic_array<SweepRegion*> inserted{MemLabelIdentifier::TempAlloc};

    SweepDictionary(const MeshVertices& v, const dynamic_array<MeshHalfEdge>& e, const dynamic_array<int32_t>& f, ItemPool& pool)
        : vertices(v), edges(e), firstRight(f), regions(pool)
    {
    }

    ~SweepDictionary()
    {
        ReleaseEnding();
        for (SweepRegion* region : active)
            GiveItem(regions, region);
    }

    void ReleaseEnding()
    {
        for (SweepRegion* region : ending)
            GiveItem(regions, region);
        ending.clear();
    }

    int32_t Edge(size_t slot) const { return active[slot]->upperEdge; }

    // Takes the edges ending at v out of the status (ending holds them from bottom to top), finds
    // where v's edges go and collects its right-going edges from bottom to top. Returns the slot.
    size_t Begin(int32_t v)
    {
        ReleaseEnding();
        size_t slot = active.size();
        size_t kept = 0;
        for (size_t i = 0; i < active.size(); ++i)
        {
            if (edges[active[i]->upperEdge].hi == v)
            {
                slot = std::min(slot, kept);
                ending.push_back(active[i]);
                continue;
            }
            active[kept++] = active[i];
        }
        active.resize_uninitialized(kept);
        if (ending.empty())
        {
            const MeshVertex& p = vertices[v];
            slot = 0;
            while (slot < active.size() && Orient(vertices[edges[Edge(slot)].lo], vertices[edges[Edge(slot)].hi], p) >= 0.0)
                ++slot;
        }
        starting.clear();
        for (int32_t e = firstRight[v]; e < firstRight[v + 1]; ++e)
            starting.push_back(e);
        const MeshVertex& o = vertices[v];
        // Right-going directions lie in (-pi / 2, pi / 2]: from the bottom up by their angle.
        auto angleOf = [&](int32_t e) { return std::atan2(vertices[edges[e].hi].t - o.t, vertices[edges[e].hi].s - o.s); };
        std::sort(starting.begin(), starting.end(), [&](int32_t a, int32_t b) {
            const double angleA = angleOf(a), angleB = angleOf(b);
            return angleA < angleB || (angleA == angleB && a < b);
        });
        return slot;
    }

    // A region for each right-going edge, below the region above the slot; false when the pool
    // cannot supply one.
    bool Insert(size_t slot)
    {
        inserted.clear();
        for (int32_t e : starting)
        {
            SweepRegion* region = static_cast<SweepRegion*>(TakeItem(regions));
            if (region == nullptr)
            {
                for (SweepRegion* taken : inserted)
                    GiveItem(regions, taken);
                return false;
            }
            *region = SweepRegion{e, 0, false};
            inserted.push_back(region);
        }
        active.insert(active.begin() + slot, inserted.begin(), inserted.end());
        return true;
    }
};

// A face of the arrangement: one half-edge of its boundary, its corners (a range of the mesh's
// corner list), its output number and whether the winding rule fills it.
struct MeshFace
{
    int32_t edge;
    int32_t firstCorner;
    int32_t cornerCount;
    int32_t n;
    bool inside;
};

// The planar subdivision over the arrangement's edges: half-edge 2k runs lo -> hi along edge k,
// 2k + 1 back. Around every vertex the outgoing half-edges are kept counter-clockwise; a face
// continues from an incoming half-edge with the outgoing one just clockwise of its reverse.
struct HalfEdgeMesh
{
    const MeshVertices& vertices;
    const dynamic_array<MeshHalfEdge>& edges;
    dynamic_array<int32_t> firstOut{MemLabelIdentifier::TempAlloc};
    dynamic_array<int32_t> around{MemLabelIdentifier::TempAlloc};
    dynamic_array<int32_t> slotOf{MemLabelIdentifier::TempAlloc};
    PooledRecords<MeshFace> faces;
    dynamic_array<int32_t> corners{MemLabelIdentifier::TempAlloc};

    HalfEdgeMesh(const MeshVertices& v, const dynamic_array<MeshHalfEdge>& e, ItemPool& facePool) : vertices(v), edges(e), faces(facePool) {}

    int32_t Origin(size_t h) const { return (h & 1) == 0 ? edges[h >> 1].lo : edges[h >> 1].hi; }
    static size_t Twin(size_t h) { return h ^ 1; }

    size_t LeftNext(size_t h) const
    {
        const size_t twin = Twin(h);
        const int32_t v = Origin(twin);
        const int32_t k = slotOf[twin];
        return size_t(around[k == firstOut[v] ? firstOut[v + 1] - 1 : k - 1]);
    }

    bool LeftInside(size_t h) const
    {
        const MeshHalfEdge& e = edges[h >> 1];
        return e.diagonal || ((h & 1) == 0 ? e.insideAbove : !e.insideAbove);
    }

    void Link(int32_t vertexTotal)
    {
        const size_t halfCount = edges.size() * 2;
        firstOut.resize_initialized(size_t(vertexTotal) + 1, 0);
        for (size_t h = 0; h < halfCount; ++h)
            ++firstOut[Origin(h) + 1];
        for (int32_t v = 0; v < vertexTotal; ++v)
            firstOut[v + 1] += firstOut[v];
        around.resize_uninitialized(halfCount);
        {
            dynamic_array<int32_t> fill(firstOut);
            for (size_t h = 0; h < halfCount; ++h)
                around[fill[Origin(h)]++] = int32_t(h);
        }
        slotOf.resize_uninitialized(halfCount);
        dynamic_array<double> angle(MemLabelIdentifier::TempAlloc);
        angle.resize_uninitialized(halfCount);
        for (size_t h = 0; h < halfCount; ++h)
        {
            const MeshVertex& o = vertices[Origin(h)];
            const MeshVertex& d = vertices[Origin(Twin(h))];
            angle[h] = DirectionAngle(d.s - o.s, d.t - o.t);
        }
        for (int32_t v = 0; v < vertexTotal; ++v)
        {
            std::sort(around.begin() + firstOut[v], around.begin() + firstOut[v + 1],
                [&](int32_t a, int32_t b) { return angle[a] < angle[b] || (angle[a] == angle[b] && a < b); });
            for (int32_t k = firstOut[v]; k < firstOut[v + 1]; ++k)
                slotOf[around[k]] = k;
        }
    }

    // Takes the edges from the given one on out of the rings around the vertices.
    void DropEdgesFrom(size_t firstDropped, int32_t vertexTotal)
    {
        dynamic_array<int32_t> ringFirst(MemLabelIdentifier::TempAlloc), ring(MemLabelIdentifier::TempAlloc);
        ringFirst.resize_initialized(size_t(vertexTotal) + 1, 0);
        for (int32_t v = 0; v < vertexTotal; ++v)
        {
            for (int32_t k = firstOut[v]; k < firstOut[v + 1]; ++k)
                if (size_t(around[k]) < firstDropped * 2)
                    ring.push_back(around[k]);
            ringFirst[v + 1] = int32_t(ring.size());
        }
        firstOut = ringFirst;
        around = ring;
        for (int32_t v = 0; v < vertexTotal; ++v)
            for (int32_t k = firstOut[v]; k < firstOut[v + 1]; ++k)
                slotOf[around[k]] = k;
    }

    // Every face reached from the half-edges below the limit, in the order of their first
    // half-edge, with its corners. False when the face pool cannot supply a face.
    bool CollectFaces(size_t halfLimit)
    {
        const size_t halfCount = edges.size() * 2;
        faces.Clear();
        corners.clear();
        corners.reserve(halfCount);
        dynamic_array<uint8_t> visited(MemLabelIdentifier::TempAlloc);
        visited.resize_initialized(halfCount, 0);
        for (size_t h = 0; h < halfLimit; ++h)
        {
            if (visited[h])
                continue;
            MeshFace f{int32_t(h), int32_t(corners.size()), 0, -1, LeftInside(h)};
            for (size_t at = h, steps = 0; !visited[at] && steps < halfCount; at = LeftNext(at), ++steps)
            {
                visited[at] = 1;
                corners.push_back(Origin(at));
            }
            f.cornerCount = int32_t(corners.size()) - f.firstCorner;
            if (!faces.Append(f))
                return false;
        }
        return true;
    }
};

// A face vertex on the lower or the upper chain.
struct MonotoneEntry
{
    int32_t vertex;
    bool upper;
};

// The chains, their merged order and the reflex stack, kept from face to face.
struct MonotoneScratch
{
    dynamic_array<MonotoneEntry> lower{MemLabelIdentifier::TempAlloc};
    dynamic_array<MonotoneEntry> upper{MemLabelIdentifier::TempAlloc};
    dynamic_array<MonotoneEntry> order{MemLabelIdentifier::TempAlloc};
    dynamic_array<MonotoneEntry> stack{MemLabelIdentifier::TempAlloc};
};

// Monotone face triangulation: the face's vertices counter-clockwise; vertex numbers follow the
// sweep order. Triangles are appended counter-clockwise; ones without area are left out.
void TriangulateMonotone(const MeshVertices& vertices, const dynamic_array<int32_t>& face, dynamic_array<int32_t>& triangles,
    MonotoneScratch& scratch)
{
    const size_t n = face.size();
    if (n < 3)
        return;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < n; ++i)
    {
        if (face[i] < face[first])
            first = i;
        if (face[i] > face[last])
            last = i;
    }
    // Counter-clockwise from the leftmost vertex runs along the lower chain.
    using Entry = MonotoneEntry;
    dynamic_array<Entry>& lower = scratch.lower;
    dynamic_array<Entry>& upper = scratch.upper;
    lower.clear();
    upper.clear();
    lower.reserve(n);
    upper.reserve(n);
    for (size_t i = first; i != last; i = (i + 1) % n)
        lower.push_back(Entry{face[i], false});
    for (size_t i = first; i != last; i = (i + n - 1) % n)
        if (i != first)
            upper.push_back(Entry{face[i], true});
    dynamic_array<Entry>& order = scratch.order;
    order.clear();
    order.reserve(n);
    size_t a = 0, b = 0;
    while (a < lower.size() || b < upper.size())
    {
        if (b >= upper.size() || (a < lower.size() && lower[a].vertex <= upper[b].vertex))
            order.push_back(lower[a++]);
        else
            order.push_back(upper[b++]);
    }
    order.push_back(Entry{face[last], false});
    if (order.size() < 3)
        return;

    auto emit = [&](int32_t p, int32_t q, int32_t r) {
        const double area = Orient(vertices[p], vertices[q], vertices[r]);
        if (area == 0.0)
            return;
        triangles.push_back(p);
        triangles.push_back(area > 0.0 ? q : r);
        triangles.push_back(area > 0.0 ? r : q);
    };
    dynamic_array<Entry>& stack = scratch.stack;
    stack.clear();
    stack.reserve(n);
    stack.push_back(order[0]);
    stack.push_back(order[1]);
    for (size_t j = 2; j + 1 < order.size(); ++j)
    {
        const Entry u = order[j];
        if (u.upper != stack.back().upper)
        {
            for (size_t k = 0; k + 1 < stack.size(); ++k)
                emit(u.vertex, stack[k].vertex, stack[k + 1].vertex);
            const Entry previous = stack.back();
            stack.clear();
            stack.push_back(previous);
            stack.push_back(u);
            continue;
        }
        Entry top = stack.back();
        stack.pop_back();
        while (!stack.empty())
        {
            const double turn = Orient(vertices[stack.back().vertex], vertices[top.vertex], vertices[u.vertex]);
            if (u.upper ? !(turn < 0.0) : !(turn > 0.0))
                break;
            emit(stack.back().vertex, top.vertex, u.vertex);
            top = stack.back();
            stack.pop_back();
        }
        stack.push_back(top);
        stack.push_back(u);
    }
    const int32_t end = order.back().vertex;
    for (size_t k = 0; k + 1 < stack.size(); ++k)
        emit(end, stack[k].vertex, stack[k + 1].vertex);
}
} // namespace PolygonTessellatorSweep

namespace
{
void* EngineAllocate(void*, uint32_t size)
{
    return KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Geometry, size, 16);
}

void* EngineReallocate(void*, void* block, uint32_t size)
{
    return KESTU_REALLOC_ALIGNED(MemLabelIdentifier::Geometry, block, size, 16);
}

void EngineRelease(void*, void* block)
{
    KESTU_FREE(MemLabelIdentifier::Geometry, block);
}

constexpr TessellatorAllocator kEngineTessellatorAllocator = {&EngineAllocate, &EngineReallocate, &EngineRelease, nullptr, 0, 0, 0, 0, 0, 0};
constexpr int32_t kDefaultEdgePoolSize = 512;
constexpr int32_t kDefaultVertexPoolSize = 512;
constexpr int32_t kDefaultFacePoolSize = 256;
constexpr int32_t kDefaultDictionaryNodePoolSize = 512;
constexpr int32_t kDefaultRegionPoolSize = 256;

void ApplyDefaultPoolSize(int32_t& size, int32_t fallback)
{
    if (size == 0)
        size = fallback;
}
constexpr int32_t kMinimumReservedIntersections = 8;
} // namespace

struct PolygonTessellator
{
    TessellatorAllocator allocator;
    PolygonTessellatorSweep::ItemPool* regions = nullptr; // "Regions"

    dynamic_array<float> points{MemLabelIdentifier::Geometry}; // x, y, z per point
    dynamic_array<int32_t> contourEnds{MemLabelIdentifier::Geometry};
    // The output as it is built, then handed over into the allocator's blocks.
    dynamic_array<float> vertices{MemLabelIdentifier::TempAlloc};
    dynamic_array<int32_t> elements{MemLabelIdentifier::TempAlloc};
    float* outputVertices = nullptr;
    int32_t* outputElements = nullptr;
    float normal[3] = {0.0f, 0.0f, 0.0f};
    int32_t vertexCount = 0;
    int32_t elementCount = 0;
    bool invalid = false;
    bool outOfMemory = false;

    void ReleaseOutput()
    {
        if (outputVertices != nullptr)
            allocator.release(allocator.context, outputVertices);
        if (outputElements != nullptr)
            allocator.release(allocator.context, outputElements);
        outputVertices = nullptr;
        outputElements = nullptr;
    }

    // The built arrays into the allocator's blocks; false, with no output, when it refuses one.
    bool PublishOutput()
    {
        const size_t vertexBytes = vertices.size() * sizeof(float);
        const size_t elementBytes = elements.size() * sizeof(int32_t);
        if (vertexBytes > UINT32_MAX || elementBytes > UINT32_MAX)
            return false;
        outputVertices = static_cast<float*>(allocator.allocate(allocator.context, uint32_t(std::max<size_t>(vertexBytes, sizeof(float)))));
        outputElements = static_cast<int32_t*>(allocator.allocate(allocator.context, uint32_t(std::max<size_t>(elementBytes, sizeof(int32_t)))));
        if (outputVertices == nullptr || outputElements == nullptr)
        {
            ReleaseOutput();
            return false;
        }
        if (vertexBytes != 0)
            std::memcpy(outputVertices, vertices.data(), vertexBytes);
        if (elementBytes != 0)
            std::memcpy(outputElements, elements.data(), elementBytes);
        vertices.clear();
        elements.clear();
        return true;
    }
};

PolygonTessellator* CreatePolygonTessellator(const TessellatorAllocator* allocator)
{
    const TessellatorAllocator& record = allocator != nullptr ? *allocator : kEngineTessellatorAllocator;
    if (record.allocate == nullptr || record.release == nullptr)
        return nullptr;
    void* memory = record.allocate(record.context, uint32_t(sizeof(PolygonTessellator)));
    if (memory == nullptr)
        return nullptr;
    PolygonTessellator* tessellator = new (memory) PolygonTessellator();
    TessellatorAllocator& own = tessellator->allocator;
    own = record;
    own.reservedIntersections = std::max(record.reservedIntersections, kMinimumReservedIntersections);
    ApplyDefaultPoolSize(own.edgePoolSize, kDefaultEdgePoolSize);
    ApplyDefaultPoolSize(own.vertexPoolSize, kDefaultVertexPoolSize);
    ApplyDefaultPoolSize(own.facePoolSize, kDefaultFacePoolSize);
    ApplyDefaultPoolSize(own.dictionaryNodePoolSize, kDefaultDictionaryNodePoolSize);
    ApplyDefaultPoolSize(own.regionPoolSize, kDefaultRegionPoolSize);
    own.regionPoolSize = std::clamp(own.regionPoolSize, PolygonTessellatorSweep::kMinimumPoolItems, PolygonTessellatorSweep::kMaximumPoolItems);
    tessellator->regions = PolygonTessellatorSweep::CreateItemPool(own, sizeof(PolygonTessellatorSweep::SweepRegion), own.regionPoolSize, "Regions");
    if (tessellator->regions == nullptr)
    {
        tessellator->~PolygonTessellator();
        record.release(record.context, memory);
        return nullptr;
    }
    return tessellator;
}

void DestroyPolygonTessellator(PolygonTessellator* tessellator)
{
    if (tessellator == nullptr)
        return;
    tessellator->ReleaseOutput();
    PolygonTessellatorSweep::DestroyItemPool(tessellator->regions);
    const TessellatorAllocator allocator = tessellator->allocator;
    tessellator->~PolygonTessellator();
    allocator.release(allocator.context, tessellator);
}

void AddContour(PolygonTessellator* tessellator, int32_t size, const void* points, int32_t stride, int32_t count)
{
    if (tessellator == nullptr || points == nullptr || count <= 0 || (size != 2 && size != 3))
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(points);
    for (int32_t i = 0; i < count; ++i)
    {
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(xyz, bytes + size_t(i) * size_t(stride), sizeof(float) * size_t(size));
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
            tessellator->invalid = true;
        tessellator->points.push_back(xyz[0]);
        tessellator->points.push_back(xyz[1]);
        tessellator->points.push_back(xyz[2]);
    }
    tessellator->contourEnds.push_back(int32_t(tessellator->points.size() / 3));
}

namespace PolygonTessellatorSweep
{
// The plane's axes: the normal (given, or computed from the points) picks the axis dropped.
void ChooseAxes(const PolygonTessellator& tessellator, const float* given, double sAxis[3], double tAxis[3], bool& computed)
{
    const dynamic_array<float>& p = tessellator.points;
    const size_t count = p.size() / 3;
    double normal[3] = {0.0, 0.0, 0.0};
    if (given != nullptr)
        for (int k = 0; k < 3; ++k)
            normal[k] = given[k];
    computed = normal[0] == 0.0 && normal[1] == 0.0 && normal[2] == 0.0;
    if (computed)
    {
        size_t minAt[3] = {0, 0, 0}, maxAt[3] = {0, 0, 0};
        for (size_t i = 1; i < count; ++i)
            for (int k = 0; k < 3; ++k)
            {
                if (p[i * 3 + k] < p[minAt[k] * 3 + k])
                    minAt[k] = i;
                if (p[i * 3 + k] > p[maxAt[k] * 3 + k])
                    maxAt[k] = i;
            }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (p[maxAt[k] * 3 + k] - p[minAt[k] * 3 + k] > p[maxAt[axis] * 3 + axis] - p[minAt[axis] * 3 + axis])
                axis = k;
        if (!(p[minAt[axis] * 3 + axis] < p[maxAt[axis] * 3 + axis]))
            normal[2] = 1.0;
        else
        {
            double d1[3], best = 0.0;
            for (int k = 0; k < 3; ++k)
                d1[k] = double(p[minAt[axis] * 3 + k]) - double(p[maxAt[axis] * 3 + k]);
            for (size_t i = 0; i < count; ++i)
            {
                double d2[3];
                for (int k = 0; k < 3; ++k)
                    d2[k] = double(p[i * 3 + k]) - double(p[maxAt[axis] * 3 + k]);
                const double c[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
                const double length2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
                if (length2 > best)
                {
                    best = length2;
                    normal[0] = c[0];
                    normal[1] = c[1];
                    normal[2] = c[2];
                }
            }
            if (!(best > 0.0))
            {
                int smallest = 0;
                for (int k = 1; k < 3; ++k)
                    if (std::fabs(d1[k]) < std::fabs(d1[smallest]))
                        smallest = k;
                normal[0] = normal[1] = normal[2] = 0.0;
                normal[smallest] = 1.0;
            }
        }
    }
    int i = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(normal[k]) > std::fabs(normal[i]))
            i = k;
    for (int k = 0; k < 3; ++k)
        sAxis[k] = tAxis[k] = 0.0;
    sAxis[(i + 1) % 3] = 1.0;
    tAxis[(i + 2) % 3] = normal[i] > 0.0 ? 1.0 : -1.0;
}
} // namespace PolygonTessellatorSweep

namespace
{
// 1 once the output stands in the allocator's blocks; 0, with no output, when it refused them.
int32_t Published(PolygonTessellator& tessellator)
{
    if (tessellator.PublishOutput())
        return 1;
    tessellator.vertexCount = 0;
    tessellator.elementCount = 0;
    return 0;
}
} // namespace

int32_t Tessellate(PolygonTessellator* tessellator, WindingRule windingRule, ElementKind elementKind, int32_t polygonSize, int32_t vertexSize,
    const float* normal)
{
    using namespace PolygonTessellatorSweep;
    if (tessellator == nullptr)
        return 0;
    tessellator->ReleaseOutput();
    tessellator->vertices.clear();
    tessellator->elements.clear();
    tessellator->vertexCount = 0;
    tessellator->elementCount = 0;
    if (normal != nullptr)
        std::memcpy(tessellator->normal, normal, sizeof(tessellator->normal));
    // A normal that is not finite would leave the projected points unordered.
    const bool invalidNormal = !std::isfinite(tessellator->normal[0]) || !std::isfinite(tessellator->normal[1]) || !std::isfinite(tessellator->normal[2]);
    vertexSize = std::clamp(vertexSize, 2, 3);
    const bool invalid = tessellator->invalid || tessellator->outOfMemory;
    const bool hadContours = !tessellator->contourEnds.empty();
    // The contours are consumed whatever the outcome.
    struct ConsumeContours
    {
        PolygonTessellator& t;
        ~ConsumeContours()
        {
            t.points.clear();
            t.contourEnds.clear();
            t.invalid = false;
            t.outOfMemory = false;
        }
    } consume{*tessellator};
    if (invalid || invalidNormal || !hadContours || polygonSize < 3 || (elementKind != ElementKind::Polygons && elementKind != ElementKind::ConnectedPolygons &&
                                                          elementKind != ElementKind::BoundaryContours))
        return 0;

    // Projection onto the plane; with a computed normal the t axis turns so that the contours'
    // total signed area is not negative.
    double sAxis[3], tAxis[3];
    bool computed = false;
    ChooseAxes(*tessellator, tessellator->normal, sAxis, tAxis, computed);
    const dynamic_array<float>& raw = tessellator->points;
    dynamic_array<MeshVertex> points(MemLabelIdentifier::TempAlloc);
    // Points made where contours cross join these; room for the expected number is kept.
    points.reserve(raw.size() / 3 + size_t(tessellator->allocator.reservedIntersections));
    points.resize_uninitialized(raw.size() / 3);
    for (size_t i = 0; i < points.size(); ++i)
    {
        MeshVertex& p = points[i];
        p.x = raw[i * 3];
        p.y = raw[i * 3 + 1];
        p.z = raw[i * 3 + 2];
        p.s = sAxis[0] * p.x + sAxis[1] * p.y + sAxis[2] * p.z;
        p.t = tAxis[0] * p.x + tAxis[1] * p.y + tAxis[2] * p.z;
    }

    // Contour edges, with zero-length edges and contours of fewer than three points dropped.
    dynamic_array<ContourEdge> contourEdges(MemLabelIdentifier::TempAlloc);
    dynamic_array<int32_t> contour(MemLabelIdentifier::TempAlloc);
    contourEdges.reserve(points.size());
    contour.reserve(points.size());
    double area = 0.0;
    int32_t start = 0;
    for (int32_t end : tessellator->contourEnds)
    {
        contour.clear();
        for (int32_t i = start; i < end; ++i)
            if (contour.empty() || !SamePlace(points[contour.back()], points[i]))
                contour.push_back(i);
        while (contour.size() > 1 && SamePlace(points[contour.back()], points[contour[0]]))
            contour.pop_back();
        start = end;
        if (contour.size() < 3)
            continue;
        for (size_t i = 0; i < contour.size(); ++i)
        {
            const MeshVertex& a = points[contour[i]];
            const MeshVertex& b = points[contour[(i + 1) % contour.size()]];
            area += (a.s - b.s) * (a.t + b.t);
            contourEdges.push_back(ContourEdge{contour[i], contour[(i + 1) % contour.size()]});
        }
    }
    if (computed && area < 0.0)
        for (MeshVertex& p : points)
            p.t = -p.t;

    // The planar arrangement: pieces are split where others touch or cross them, and points
    // closer than the tolerance become one. Joining points can make new crossings among the
    // pieces, so the pieces are checked again for a few rounds.
    double extent = 0.0;
    for (const MeshVertex& p : points)
        extent = std::max(extent, std::max(std::fabs(p.s), std::fabs(p.t)));
    const double tolerance = extent * 1e-9;
    dynamic_array<ContourEdge> work(MemLabelIdentifier::TempAlloc);
    dynamic_array<ContourEdge> next(MemLabelIdentifier::TempAlloc);
    dynamic_array<EdgeSplit> splits(MemLabelIdentifier::TempAlloc);
    dynamic_array<int32_t> joined(MemLabelIdentifier::TempAlloc);
    work.reserve(contourEdges.size());
    JoinNearPoints(points, 0, tolerance, joined);
    for (const ContourEdge& e : contourEdges)
        if (joined[e.from] != joined[e.to])
            work.push_back(ContourEdge{joined[e.from], joined[e.to]});
    size_t budget = kMaxPairTests;
    for (int round = 0; round < kSplitRounds; ++round)
    {
        const size_t known = points.size();
        splits.clear();
        if (!FindSplits(points, work, tolerance, splits, budget))
            return 0;
        if (splits.empty())
            break;
        JoinNearPoints(points, known, tolerance, joined);
        std::sort(splits.begin(), splits.end(), [](const EdgeSplit& x, const EdgeSplit& y) {
            return x.edge < y.edge || (x.edge == y.edge && x.param < y.param);
        });
        next.clear();
        for (size_t i = 0, k = 0; i < work.size(); ++i)
        {
            int32_t from = joined[work[i].from];
            for (; k < splits.size() && splits[k].edge == int32_t(i); ++k)
            {
                const int32_t at = joined[splits[k].point];
                if (at != from)
                    next.push_back(ContourEdge{from, at});
                from = at;
            }
            if (from != joined[work[i].to])
                next.push_back(ContourEdge{from, joined[work[i].to]});
        }
        std::swap(work, next);
        if (work.size() > kMaxPieces)
            return 0;
    }

    // Vertices: the points left, in sweep order.
    dynamic_array<int32_t> vertexOf(MemLabelIdentifier::TempAlloc);
    vertexOf.resize_initialized(points.size(), -1);
    MeshPools pools;
    pools.vertices = CreateItemPool(tessellator->allocator, sizeof(MeshVertex), tessellator->allocator.vertexPoolSize, "Mesh Vertices");
    pools.faces = CreateItemPool(tessellator->allocator, sizeof(MeshFace), tessellator->allocator.facePoolSize, "Mesh Faces");
    if (pools.vertices == nullptr || pools.faces == nullptr)
        return 0;
    MeshVertices vertices(*pools.vertices);
    {
        SweepEventQueue queue(tessellator->allocator);
        if (!queue.Reserve(int64_t(points.size()) + tessellator->allocator.reservedIntersections))
            return 0;
        for (size_t i = 0; i < points.size(); ++i)
            if (joined[i] == int32_t(i) && queue.Insert(int32_t(i)) == kInvalidEventHandle)
                return 0;
        queue.Sort([&](int32_t x, int32_t y) { return Before(points[x], points[y]) || (SamePlace(points[x], points[y]) && x < y); });
        vertices.items.reserve(size_t(queue.count));
        while (!queue.Empty())
        {
            const int32_t i = queue.ExtractMinimum();
            if (!vertices.Append(points[i]))
                return 0;
            vertexOf[i] = int32_t(vertices.size() - 1);
        }
    }

    // Arrangement edges: equal pieces summed, edges that change no winding dropped.
    dynamic_array<MeshHalfEdge> pieces(MemLabelIdentifier::TempAlloc);
    pieces.reserve(work.size());
    for (const ContourEdge& e : work)
    {
        const int32_t u = vertexOf[e.from], v = vertexOf[e.to];
        if (u != v)
            pieces.push_back(u < v ? MeshHalfEdge{u, v, 1, false, false} : MeshHalfEdge{v, u, -1, false, false});
    }
    std::sort(pieces.begin(), pieces.end(), EdgeBefore);
    dynamic_array<MeshHalfEdge> edges(MemLabelIdentifier::TempAlloc);
    edges.reserve(pieces.size() * 2); // room for the diagonals
    for (const MeshHalfEdge& piece : pieces)
    {
        if (!edges.empty() && edges.back().lo == piece.lo && edges.back().hi == piece.hi)
            edges.back().winding += piece.winding;
        else
            edges.push_back(piece);
    }
    {
        size_t kept = 0;
        for (const MeshHalfEdge& e : edges)
            if (e.winding != 0)
                edges[kept++] = e;
        edges.resize_uninitialized(kept);
    }
    const int32_t vertexTotal = int32_t(vertices.size());
    auto indexRightEdges = [vertexTotal](const dynamic_array<MeshHalfEdge>& list, dynamic_array<int32_t>& firstRight) {
        firstRight.clear();
        firstRight.resize_initialized(size_t(vertexTotal) + 1, 0);
        for (const MeshHalfEdge& e : list)
            ++firstRight[e.lo + 1];
        for (int32_t v = 0; v < vertexTotal; ++v)
            firstRight[v + 1] += firstRight[v];
    };

    // First sweep: the winding number on each side of every edge; only edges between an inside
    // and an outside area stay.
    dynamic_array<int32_t> firstRight(MemLabelIdentifier::TempAlloc);
    indexRightEdges(edges, firstRight);
    {
        dynamic_array<int32_t> windingAbove(MemLabelIdentifier::TempAlloc);
        windingAbove.resize_initialized(edges.size(), 0);
        SweepDictionary status(vertices, edges, firstRight, *tessellator->regions);
        for (int32_t v = 0; v < vertexTotal; ++v)
        {
            const size_t slot = status.Begin(v);
            int32_t winding = slot > 0 ? status.active[slot - 1]->windingNumber : 0;
            if (!status.Insert(slot))
                return 0;
            for (size_t k = 0; k < status.starting.size(); ++k)
            {
                SweepRegion& region = *status.active[slot + k];
                winding += edges[region.upperEdge].winding;
                region.windingNumber = winding;
                region.inside = IsInside(windingRule, winding);
                windingAbove[region.upperEdge] = winding;
            }
        }
        size_t kept = 0;
        for (size_t e = 0; e < edges.size(); ++e)
        {
            const bool above = IsInside(windingRule, windingAbove[e]);
            const bool below = IsInside(windingRule, windingAbove[e] - edges[e].winding);
            if (above == below)
                continue;
            edges[kept] = edges[e];
            edges[kept++].insideAbove = above;
        }
        edges.resize_uninitialized(kept);
    }

    // Second sweep: diagonals that leave every inside face monotone in s. A vertex met inside an
    // area with no edge reaching it from the left connects to the last vertex seen below it; a
    // vertex where two inside areas join waits for the next vertex seen in the joined area.
    indexRightEdges(edges, firstRight);
    const size_t boundaryCount = edges.size();
    {
        dynamic_array<int32_t> helper(MemLabelIdentifier::TempAlloc);
        dynamic_array<uint8_t> helperJoins(MemLabelIdentifier::TempAlloc);
        helper.resize_initialized(boundaryCount, -1);
        helperJoins.resize_initialized(boundaryCount, 0);
        dynamic_array<int32_t> degree(MemLabelIdentifier::TempAlloc);
        degree.resize_initialized(size_t(vertexTotal), 0);
        for (const MeshHalfEdge& e : edges)
        {
            ++degree[e.lo];
            ++degree[e.hi];
        }
        dynamic_array<MeshHalfEdge> diagonals(MemLabelIdentifier::TempAlloc);
        auto connect = [&](int32_t v, int32_t h) {
            if (h >= 0 && h != v)
                diagonals.push_back(MeshHalfEdge{std::min(h, v), std::max(h, v), 0, true, true});
        };
        SweepDictionary status(vertices, edges, firstRight, *tessellator->regions);
        for (int32_t v = 0; v < vertexTotal; ++v)
        {
            if (degree[v] == 0)
                continue;
            const size_t slot = status.Begin(v);
            const int32_t below = slot > 0 ? status.Edge(slot - 1) : -1;
            if (!status.ending.empty())
            {
                if (below >= 0 && edges[below].insideAbove && helperJoins[below])
                    connect(v, helper[below]);
                for (const SweepRegion* region : status.ending)
                    if (edges[region->upperEdge].insideAbove && helperJoins[region->upperEdge])
                        connect(v, helper[region->upperEdge]);
            }
            else if (below >= 0 && edges[below].insideAbove)
                connect(v, helper[below]);
            if (!status.Insert(slot))
                return 0;
            if (below >= 0)
            {
                helper[below] = v;
                helperJoins[below] = status.starting.empty() ? 1 : 0;
            }
            for (int32_t e : status.starting)
            {
                helper[e] = v;
                helperJoins[e] = 0;
            }
        }
        std::sort(diagonals.begin(), diagonals.end(), EdgeBefore);
        for (size_t i = 0; i < diagonals.size(); ++i)
        {
            if (i > 0 && diagonals[i].lo == diagonals[i - 1].lo && diagonals[i].hi == diagonals[i - 1].hi)
                continue;
            const MeshHalfEdge* found = std::lower_bound(edges.begin(), edges.begin() + boundaryCount, diagonals[i], EdgeBefore);
            if (found != edges.begin() + boundaryCount && found->lo == diagonals[i].lo && found->hi == diagonals[i].hi)
                continue;
            edges.push_back(diagonals[i]);
        }
    }

    // The mesh of the boundary edges and the diagonals, and its faces.
    HalfEdgeMesh mesh(vertices, edges, *pools.faces);
    mesh.Link(vertexTotal);

    dynamic_array<float>& outVertices = tessellator->vertices;
    dynamic_array<int32_t>& outElements = tessellator->elements;
    dynamic_array<int32_t> number(MemLabelIdentifier::TempAlloc);
    number.resize_initialized(size_t(vertexTotal), -1);
    auto numberVertex = [&](int32_t v) {
        if (number[v] < 0)
        {
            number[v] = tessellator->vertexCount++;
            outVertices.push_back(vertices[v].x);
            outVertices.push_back(vertices[v].y);
            if (vertexSize == 3)
                outVertices.push_back(vertices[v].z);
        }
        return number[v];
    };
    dynamic_array<int32_t> face(MemLabelIdentifier::TempAlloc);
    auto cornersOf = [&](const MeshFace& f) {
        face.assign(mesh.corners.begin() + f.firstCorner, mesh.corners.begin() + f.firstCorner + f.cornerCount);
    };

    if (elementKind == ElementKind::BoundaryContours)
    {
        // The boundary alone: the diagonals leave the rings around the vertices again.
        mesh.DropEdgesFrom(boundaryCount, vertexTotal);
        if (!mesh.CollectFaces(boundaryCount * 2))
            return 0;
        for (size_t i = 0; i < mesh.faces.size(); ++i)
        {
            MeshFace& f = mesh.faces[i];
            if (!f.inside)
                continue;
            cornersOf(f);
            f.n = tessellator->elementCount;
            outElements.push_back(tessellator->vertexCount);
            outElements.push_back(int32_t(face.size()));
            for (int32_t v : face)
            {
                ++tessellator->vertexCount;
                outVertices.push_back(vertices[v].x);
                outVertices.push_back(vertices[v].y);
                if (vertexSize == 3)
                    outVertices.push_back(vertices[v].z);
            }
            ++tessellator->elementCount;
        }
        return Published(*tessellator);
    }

    // Triangles of every inside (monotone) face.
    dynamic_array<int32_t> triangles(MemLabelIdentifier::TempAlloc);
    triangles.reserve(size_t(vertexTotal) * 6);
    outVertices.reserve(size_t(vertexTotal) * size_t(vertexSize));
    MonotoneScratch monotone;
    if (!mesh.CollectFaces(edges.size() * 2))
        return 0;
    for (size_t i = 0; i < mesh.faces.size(); ++i)
    {
        const MeshFace& f = mesh.faces[i];
        if (!f.inside)
            continue;
        cornersOf(f);
        TriangulateMonotone(vertices, face, triangles, monotone);
    }

    // Pieces: the triangles, merged across shared edges while they stay convex and small enough.
    // Corner c of piece p is a half-edge: its origin, the next corner and the opposite corner.
    const size_t cornerCount = triangles.size();
    dynamic_array<int32_t> cornerNext(MemLabelIdentifier::TempAlloc), cornerTwin(MemLabelIdentifier::TempAlloc),
        cornerPiece(MemLabelIdentifier::TempAlloc);
    cornerNext.resize_uninitialized(cornerCount);
    cornerTwin.resize_initialized(cornerCount, -1);
    cornerPiece.resize_uninitialized(cornerCount);
    const size_t pieceCount = cornerCount / 3;
    dynamic_array<int32_t> pieceFirst(MemLabelIdentifier::TempAlloc), pieceSize(MemLabelIdentifier::TempAlloc);
    pieceFirst.resize_uninitialized(pieceCount);
    pieceSize.resize_initialized(pieceCount, 3);
    for (size_t c = 0; c < cornerCount; ++c)
    {
        cornerNext[c] = int32_t(c - c % 3 + (c + 1) % 3);
        cornerPiece[c] = int32_t(c / 3);
    }
    for (size_t p = 0; p < pieceCount; ++p)
        pieceFirst[p] = int32_t(p * 3);
    {
        struct Directed
        {
            int64_t key;
            int32_t corner;
        };
        dynamic_array<Directed> directed(MemLabelIdentifier::TempAlloc);
        directed.resize_uninitialized(cornerCount);
        for (size_t c = 0; c < cornerCount; ++c)
            directed[c] = Directed{int64_t(triangles[c]) << 32 | int64_t(triangles[cornerNext[c]]), int32_t(c)};
        std::sort(directed.begin(), directed.end(), [](const Directed& a, const Directed& b) {
            return a.key < b.key || (a.key == b.key && a.corner < b.corner);
        });
        for (size_t c = 0; c < cornerCount; ++c)
        {
            const int64_t reverse = int64_t(triangles[cornerNext[c]]) << 32 | int64_t(triangles[c]);
            const Directed* found =
                std::lower_bound(directed.begin(), directed.end(), reverse, [](const Directed& a, int64_t key) { return a.key < key; });
            if (found != directed.end() && found->key == reverse)
                cornerTwin[c] = found->corner;
        }
        // A twin only when the pairing is mutual.
        for (size_t c = 0; c < cornerCount; ++c)
            if (cornerTwin[c] >= 0 && cornerTwin[cornerTwin[c]] != int32_t(c))
                cornerTwin[c] = -1;
    }
    auto cornerPrevious = [&](int32_t c) {
        int32_t at = c;
        for (int32_t steps = 0; cornerNext[at] != c && steps <= polygonSize; ++steps)
            at = cornerNext[at];
        return at;
    };
    if (polygonSize > 3)
    {
        for (size_t c = 0; c < cornerCount; ++c)
        {
            const int32_t t = cornerTwin[c];
            if (t < 0 || int32_t(c) > t)
                continue;
            const int32_t p = cornerPiece[c], q = cornerPiece[t];
            if (p == q || pieceSize[p] + pieceSize[q] - 2 > polygonSize)
                continue;
            const int32_t pPrev = cornerPrevious(int32_t(c)), qPrev = cornerPrevious(t);
            const int32_t pNext = cornerNext[c], qNext = cornerNext[t];
            // Corners at the edge's two ends once the edge is gone.
            const MeshVertex& a = vertices[triangles[c]];
            const MeshVertex& b = vertices[triangles[t]];
            if (Orient(vertices[triangles[pPrev]], a, vertices[triangles[cornerNext[qNext]]]) < 0.0 ||
                Orient(vertices[triangles[qPrev]], b, vertices[triangles[cornerNext[pNext]]]) < 0.0)
                continue;
            cornerNext[pPrev] = qNext;
            cornerNext[qPrev] = pNext;
            for (int32_t at = qNext, steps = 0; at != pNext && steps <= polygonSize; at = cornerNext[at], ++steps)
                cornerPiece[at] = p;
            pieceFirst[p] = pNext;
            pieceSize[p] += pieceSize[q] - 2;
            pieceSize[q] = 0;
            cornerTwin[c] = cornerTwin[t] = -1;
            cornerPiece[c] = cornerPiece[t] = -1;
        }
    }

    // Output: pieces in order, vertices numbered as first met.
    dynamic_array<int32_t> pieceNumber(MemLabelIdentifier::TempAlloc);
    pieceNumber.resize_initialized(pieceCount, -1);
    for (size_t p = 0; p < pieceCount; ++p)
        if (pieceSize[p] > 0)
            pieceNumber[p] = tessellator->elementCount++;
    const bool connected = elementKind == ElementKind::ConnectedPolygons;
    for (size_t p = 0; p < pieceCount; ++p)
    {
        if (pieceSize[p] == 0)
            continue;
        int32_t at = pieceFirst[p];
        for (int32_t k = 0; k < polygonSize; ++k)
        {
            outElements.push_back(k < pieceSize[p] ? numberVertex(triangles[at]) : -1);
            if (k < pieceSize[p])
                at = cornerNext[at];
        }
        if (!connected)
            continue;
        at = pieceFirst[p];
        for (int32_t k = 0; k < polygonSize; ++k)
        {
            int32_t neighbour = -1;
            if (k < pieceSize[p])
            {
                if (cornerTwin[at] >= 0)
                    neighbour = pieceNumber[cornerPiece[cornerTwin[at]]];
                at = cornerNext[at];
            }
            outElements.push_back(neighbour);
        }
    }
    return Published(*tessellator);
}

const float* GetVertices(const PolygonTessellator* tessellator)
{
    return tessellator->outputVertices;
}

int32_t GetVertexCount(const PolygonTessellator* tessellator)
{
    return tessellator->vertexCount;
}

const int32_t* GetElements(const PolygonTessellator* tessellator)
{
    return tessellator->outputElements;
}

int32_t GetElementCount(const PolygonTessellator* tessellator)
{
    return tessellator->elementCount;
}
