#include "Runtime/2D/PolygonTessellator.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

// Failures propagate: every operation that takes an item from a pool or grows an array reports
// it (null or false), and the sweep stops at once through the tessellator's failed flag. The mesh
// is then only destroyed, never read.

namespace
{
constexpr int32_t kUndefined = -1;
constexpr int32_t kInvalidEventHandle = 0x0FFFFFFF;
constexpr int32_t kMinimumPoolItems = 16;
constexpr int32_t kMaximumPoolItems = 4096;
constexpr int32_t kDefaultEdgePoolSize = 512;
constexpr int32_t kDefaultVertexPoolSize = 512;
constexpr int32_t kDefaultFacePoolSize = 256;
constexpr int32_t kDefaultDictionaryNodePoolSize = 512;
constexpr int32_t kDefaultRegionPoolSize = 256;
constexpr int32_t kDelaunayNodePoolSize = 512;
constexpr int32_t kMinimumReservedIntersections = 8;
// Points made where edges cross, per input point and at least: beyond them the input is refused
// (a star of n points joining far neighbours crosses itself about n^2 times).
constexpr int64_t kIntersectionsPerPoint = 32;
constexpr int64_t kMinimumIntersections = 1 << 14;
// Beyond this the sweep's products of coordinate differences could overflow.
constexpr float kCoordinateLimit = 1e18f;

// The projected coordinates and everything the sweep computes from them. In single precision
// the crossings of nearly coincident edges drift far enough to leave slivers uncovered.
using SweepReal = double;

// ---------------------------------------------------------------------------------------------
// Item pools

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

template<typename T>
T* TakeRecord(ItemPool& pool)
{
    return static_cast<T*>(TakeItem(pool));
}

// ---------------------------------------------------------------------------------------------
// The half-edge mesh

struct MeshHalfEdge;
struct SweepRegion;

struct MeshVertex
{
    MeshVertex* next;
    MeshVertex* prev;
    MeshHalfEdge* edge; // one half-edge leaving it
    float position[3];
    SweepReal s, t;
    int32_t eventHandle;
    int32_t n;          // output number, kUndefined when not output
    int32_t inputIndex; // kUndefined for a point made where edges cross
};

struct MeshFace
{
    MeshFace* next;
    MeshFace* prev;
    MeshHalfEdge* edge; // one half-edge of its boundary
    int32_t n;
    uint8_t inside;
};

// Derived relations: destination = twin's origin, right face = twin's left face, left-previous =
// origin-next's twin, origin-previous = twin's left-next.
struct MeshHalfEdge
{
    MeshHalfEdge* next; // edge list: the canonical half's next; the twin's is the previous pair
    MeshHalfEdge* twin;
    MeshHalfEdge* originNext;
    MeshHalfEdge* leftNext;
    MeshVertex* origin;
    MeshFace* leftFace;
    SweepRegion* region; // the region whose upper edge this is, null outside the dictionary
    // How the winding number changes crossing from the right face to the left face.
    int32_t winding;
    int32_t mark;
};

// One pool item; the canonical half is the one at the lower address.
struct MeshEdgePair
{
    MeshHalfEdge edge;
    MeshHalfEdge twin;
};

inline MeshVertex* Destination(const MeshHalfEdge* e) { return e->twin->origin; }
inline MeshFace* RightFace(const MeshHalfEdge* e) { return e->twin->leftFace; }
inline MeshHalfEdge* LeftPrevious(const MeshHalfEdge* e) { return e->originNext->twin; }
inline MeshHalfEdge* OriginPrevious(const MeshHalfEdge* e) { return e->twin->leftNext; }
inline MeshHalfEdge* RightPrevious(const MeshHalfEdge* e) { return e->twin->originNext; }
inline MeshHalfEdge* DestinationNext(const MeshHalfEdge* e) { return RightPrevious(e)->twin; }

// Three circular lists with dummy heads; the pools hold their items.
struct HalfEdgeMesh
{
    MeshVertex vertexHead;
    MeshFace faceHead;
    MeshEdgePair edgeHead;
    ItemPool* edges;    // "Mesh Edges"
    ItemPool* vertices; // "Mesh Vertices"
    ItemPool* faces;    // "Mesh Faces"
};

HalfEdgeMesh* CreateHalfEdgeMesh(const TessellatorAllocator& allocator)
{
    HalfEdgeMesh* mesh = static_cast<HalfEdgeMesh*>(allocator.allocate(allocator.context, uint32_t(sizeof(HalfEdgeMesh))));
    if (mesh == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(mesh), 0, sizeof(HalfEdgeMesh));
    MeshVertex& v = mesh->vertexHead;
    v.next = v.prev = &v;
    MeshFace& f = mesh->faceHead;
    f.next = f.prev = &f;
    MeshHalfEdge& e = mesh->edgeHead.edge;
    MeshHalfEdge& eTwin = mesh->edgeHead.twin;
    e.next = &e;
    e.twin = &eTwin;
    eTwin.next = &eTwin;
    eTwin.twin = &e;
    mesh->edges = CreateItemPool(allocator, sizeof(MeshEdgePair), allocator.edgePoolSize, "Mesh Edges");
    mesh->vertices = CreateItemPool(allocator, sizeof(MeshVertex), allocator.vertexPoolSize, "Mesh Vertices");
    mesh->faces = CreateItemPool(allocator, sizeof(MeshFace), allocator.facePoolSize, "Mesh Faces");
    if (mesh->edges == nullptr || mesh->vertices == nullptr || mesh->faces == nullptr)
    {
        DestroyItemPool(mesh->faces);
        DestroyItemPool(mesh->vertices);
        DestroyItemPool(mesh->edges);
        allocator.release(allocator.context, mesh);
        return nullptr;
    }
    return mesh;
}

void DestroyHalfEdgeMesh(HalfEdgeMesh* mesh, const TessellatorAllocator& allocator)
{
    if (mesh == nullptr)
        return;
    DestroyItemPool(mesh->faces);
    DestroyItemPool(mesh->vertices);
    DestroyItemPool(mesh->edges);
    allocator.release(allocator.context, mesh);
}

// A new pair, inserted into the edge list just before eNext, each half a self-loop of no vertex
// or face yet.
MeshHalfEdge* MakeEdgePair(HalfEdgeMesh& mesh, MeshHalfEdge* eNext)
{
    MeshEdgePair* pair = TakeRecord<MeshEdgePair>(*mesh.edges);
    if (pair == nullptr)
        return nullptr;
    MeshHalfEdge* e = &pair->edge;
    MeshHalfEdge* eTwin = &pair->twin;
    if (eNext->twin < eNext)
        eNext = eNext->twin;
    // The previous pair is eNext's twin's next.
    MeshHalfEdge* ePrev = eNext->twin->next;
    eTwin->next = ePrev;
    ePrev->twin->next = e;
    e->next = eNext;
    eNext->twin->next = eTwin;
    *e = MeshHalfEdge{e->next, eTwin, e, eTwin, nullptr, nullptr, nullptr, 0, 0};
    *eTwin = MeshHalfEdge{eTwin->next, e, eTwin, e, nullptr, nullptr, nullptr, 0, 0};
    return e;
}

// The quad-edge splice: exchanges the origin rings of a and b (and so the left-face rings of
// their predecessors).
void SpliceRings(MeshHalfEdge* a, MeshHalfEdge* b)
{
    MeshHalfEdge* aOnext = a->originNext;
    MeshHalfEdge* bOnext = b->originNext;
    aOnext->twin->leftNext = b;
    bOnext->twin->leftNext = a;
    a->originNext = bOnext;
    b->originNext = aOnext;
}

// Links the record as the origin of every edge of eOrigin's ring, inserted before vNext.
void MakeVertex(MeshVertex* vertex, MeshHalfEdge* eOrigin, MeshVertex* vNext)
{
    MeshVertex* vPrev = vNext->prev;
    vertex->prev = vPrev;
    vPrev->next = vertex;
    vertex->next = vNext;
    vNext->prev = vertex;
    vertex->edge = eOrigin;
    vertex->position[0] = vertex->position[1] = vertex->position[2] = 0.0f;
    vertex->s = vertex->t = 0;
    vertex->eventHandle = 0;
    vertex->n = kUndefined;
    vertex->inputIndex = kUndefined;
    MeshHalfEdge* e = eOrigin;
    do
    {
        e->origin = vertex;
        e = e->originNext;
    } while (e != eOrigin);
}

// Links the record as the left face of every edge of eOrigin's loop, inserted before fNext; it
// takes fNext's inside flag (the face it is split from).
void MakeFace(MeshFace* face, MeshHalfEdge* eOrigin, MeshFace* fNext)
{
    MeshFace* fPrev = fNext->prev;
    face->prev = fPrev;
    fPrev->next = face;
    face->next = fNext;
    fNext->prev = face;
    face->edge = eOrigin;
    face->n = kUndefined;
    face->inside = fNext->inside;
    MeshHalfEdge* e = eOrigin;
    do
    {
        e->leftFace = face;
        e = e->leftNext;
    } while (e != eOrigin);
}

void KillEdgePair(HalfEdgeMesh& mesh, MeshHalfEdge* eDel)
{
    if (eDel->twin < eDel)
        eDel = eDel->twin;
    MeshHalfEdge* eNext = eDel->next;
    MeshHalfEdge* ePrev = eDel->twin->next;
    eNext->twin->next = ePrev;
    ePrev->twin->next = eNext;
    GiveItem(*mesh.edges, eDel);
}

// Removes the vertex, giving its edges newOrigin.
void KillVertex(HalfEdgeMesh& mesh, MeshVertex* vDel, MeshVertex* newOrigin)
{
    MeshHalfEdge* eStart = vDel->edge;
    MeshHalfEdge* e = eStart;
    do
    {
        e->origin = newOrigin;
        e = e->originNext;
    } while (e != eStart);
    vDel->prev->next = vDel->next;
    vDel->next->prev = vDel->prev;
    GiveItem(*mesh.vertices, vDel);
}

void KillFace(HalfEdgeMesh& mesh, MeshFace* fDel, MeshFace* newLeftFace)
{
    MeshHalfEdge* eStart = fDel->edge;
    MeshHalfEdge* e = eStart;
    do
    {
        e->leftFace = newLeftFace;
        e = e->leftNext;
    } while (e != eStart);
    fDel->prev->next = fDel->next;
    fDel->next->prev = fDel->prev;
    GiveItem(*mesh.faces, fDel);
}

// A new edge pair with two new vertices and one new face: a contour's first edge.
MeshHalfEdge* MeshMakeEdge(HalfEdgeMesh& mesh)
{
    MeshVertex* v1 = TakeRecord<MeshVertex>(*mesh.vertices);
    MeshVertex* v2 = v1 != nullptr ? TakeRecord<MeshVertex>(*mesh.vertices) : nullptr;
    MeshFace* face = v2 != nullptr ? TakeRecord<MeshFace>(*mesh.faces) : nullptr;
    MeshHalfEdge* e = face != nullptr ? MakeEdgePair(mesh, &mesh.edgeHead.edge) : nullptr;
    if (e == nullptr)
    {
        if (face != nullptr)
            GiveItem(*mesh.faces, face);
        if (v2 != nullptr)
            GiveItem(*mesh.vertices, v2);
        if (v1 != nullptr)
            GiveItem(*mesh.vertices, v1);
        return nullptr;
    }
    MakeVertex(v1, e, &mesh.vertexHead);
    MakeVertex(v2, e->twin, &mesh.vertexHead);
    MakeFace(face, e, &mesh.faceHead);
    return e;
}

// Exchanges the origin rings of eOrg and eDst: two vertices become one (eDst's origin goes), or
// one splits into two; the left faces join or split the same way. The records a split needs are
// taken first, so a refusal leaves the mesh as it was.
bool MeshSplice(HalfEdgeMesh& mesh, MeshHalfEdge* eOrg, MeshHalfEdge* eDst)
{
    if (eOrg == eDst)
        return true;
    const bool joiningVertices = eDst->origin != eOrg->origin;
    const bool joiningLoops = eDst->leftFace != eOrg->leftFace;
    MeshVertex* newVertex = nullptr;
    MeshFace* newFace = nullptr;
    if (!joiningVertices && (newVertex = TakeRecord<MeshVertex>(*mesh.vertices)) == nullptr)
        return false;
    if (!joiningLoops && (newFace = TakeRecord<MeshFace>(*mesh.faces)) == nullptr)
    {
        if (newVertex != nullptr)
            GiveItem(*mesh.vertices, newVertex);
        return false;
    }
    if (joiningVertices)
        KillVertex(mesh, eDst->origin, eOrg->origin);
    if (joiningLoops)
        KillFace(mesh, eDst->leftFace, eOrg->leftFace);
    SpliceRings(eDst, eOrg);
    if (!joiningVertices)
    {
        MakeVertex(newVertex, eDst, eOrg->origin);
        eOrg->origin->edge = eOrg;
    }
    if (!joiningLoops)
    {
        MakeFace(newFace, eDst, eOrg->leftFace);
        eOrg->leftFace->edge = eOrg;
    }
    return true;
}

// Removes an edge pair, joining or splitting faces and vertices; what is left without edges goes.
bool MeshDelete(HalfEdgeMesh& mesh, MeshHalfEdge* eDel)
{
    MeshHalfEdge* eDelTwin = eDel->twin;
    const bool joiningLoops = eDel->leftFace != RightFace(eDel);
    MeshFace* newFace = nullptr;
    if (!joiningLoops && eDel->originNext != eDel && (newFace = TakeRecord<MeshFace>(*mesh.faces)) == nullptr)
        return false;
    if (joiningLoops)
        KillFace(mesh, eDel->leftFace, RightFace(eDel));
    if (eDel->originNext == eDel)
        KillVertex(mesh, eDel->origin, nullptr);
    else
    {
        RightFace(eDel)->edge = OriginPrevious(eDel);
        eDel->origin->edge = eDel->originNext;
        SpliceRings(eDel, OriginPrevious(eDel));
        if (!joiningLoops)
            MakeFace(newFace, eDel, eDel->leftFace);
    }
    if (eDelTwin->originNext == eDelTwin)
    {
        KillVertex(mesh, eDelTwin->origin, nullptr);
        KillFace(mesh, eDelTwin->leftFace, nullptr);
    }
    else
    {
        eDel->leftFace->edge = OriginPrevious(eDelTwin);
        eDelTwin->origin->edge = eDelTwin->originNext;
        SpliceRings(eDelTwin, OriginPrevious(eDelTwin));
    }
    KillEdgePair(mesh, eDel);
    return true;
}

// A new edge from eOrg's destination to a new vertex, inside eOrg's left face.
MeshHalfEdge* MeshAddEdgeVertex(HalfEdgeMesh& mesh, MeshHalfEdge* eOrg)
{
    MeshVertex* vertex = TakeRecord<MeshVertex>(*mesh.vertices);
    if (vertex == nullptr)
        return nullptr;
    MeshHalfEdge* eNew = MakeEdgePair(mesh, eOrg);
    if (eNew == nullptr)
    {
        GiveItem(*mesh.vertices, vertex);
        return nullptr;
    }
    MeshHalfEdge* eNewTwin = eNew->twin;
    SpliceRings(eNew, eOrg->leftNext);
    eNew->origin = Destination(eOrg);
    MakeVertex(vertex, eNewTwin, eNew->origin);
    eNew->leftFace = eNewTwin->leftFace = eOrg->leftFace;
    return eNew;
}

// eOrg then runs to a new vertex and a new edge from there to eOrg's old destination, with
// eOrg's faces and windings. The caller places the vertex.
MeshHalfEdge* MeshSplitEdge(HalfEdgeMesh& mesh, MeshHalfEdge* eOrg)
{
    MeshHalfEdge* added = MeshAddEdgeVertex(mesh, eOrg);
    if (added == nullptr)
        return nullptr;
    MeshHalfEdge* eNew = added->twin;
    SpliceRings(eOrg->twin, OriginPrevious(eOrg->twin));
    SpliceRings(eOrg->twin, eNew);
    eOrg->twin->origin = eNew->origin;
    Destination(eNew)->edge = eNew->twin;
    eNew->twin->leftFace = RightFace(eOrg);
    eNew->winding = eOrg->winding;
    eNew->twin->winding = eOrg->twin->winding;
    return eNew;
}

// A new edge from eOrg's destination to eDst's origin; when both bound one face it splits.
MeshHalfEdge* MeshConnect(HalfEdgeMesh& mesh, MeshHalfEdge* eOrg, MeshHalfEdge* eDst)
{
    const bool joiningLoops = eDst->leftFace != eOrg->leftFace;
    MeshFace* newFace = nullptr;
    if (!joiningLoops && (newFace = TakeRecord<MeshFace>(*mesh.faces)) == nullptr)
        return nullptr;
    MeshHalfEdge* eNew = MakeEdgePair(mesh, eOrg);
    if (eNew == nullptr)
    {
        if (newFace != nullptr)
            GiveItem(*mesh.faces, newFace);
        return nullptr;
    }
    MeshHalfEdge* eNewTwin = eNew->twin;
    if (joiningLoops)
        KillFace(mesh, eDst->leftFace, eOrg->leftFace);
    SpliceRings(eNew, eOrg->leftNext);
    SpliceRings(eNewTwin, eDst);
    eNew->origin = Destination(eOrg);
    eNewTwin->origin = eDst->origin;
    eNew->leftFace = eNewTwin->leftFace = eOrg->leftFace;
    eOrg->leftFace->edge = eNewTwin;
    if (!joiningLoops)
        MakeFace(newFace, eNew, eOrg->leftFace);
    return eNew;
}

// The shared edge of two triangles becomes the other diagonal of their quadrilateral.
void MeshFlipEdge(MeshHalfEdge* edge)
{
    MeshHalfEdge* a0 = edge;
    MeshHalfEdge* a1 = a0->leftNext;
    MeshHalfEdge* a2 = a1->leftNext;
    MeshHalfEdge* b0 = edge->twin;
    MeshHalfEdge* b1 = b0->leftNext;
    MeshHalfEdge* b2 = b1->leftNext;
    MeshVertex* aOrigin = a0->origin;
    MeshVertex* aOpposite = a2->origin;
    MeshVertex* bOrigin = b0->origin;
    MeshVertex* bOpposite = b2->origin;
    MeshFace* fa = a0->leftFace;
    MeshFace* fb = b0->leftFace;

    a0->origin = bOpposite;
    a0->originNext = b1->twin;
    b0->origin = aOpposite;
    b0->originNext = a1->twin;
    a2->originNext = b0;
    b2->originNext = a0;
    b1->originNext = a2->twin;
    a1->originNext = b2->twin;

    a0->leftNext = a2;
    a2->leftNext = b1;
    b1->leftNext = a0;
    b0->leftNext = b2;
    b2->leftNext = a1;
    a1->leftNext = b0;

    a1->leftFace = fb;
    b1->leftFace = fa;
    fa->edge = a0;
    fb->edge = b0;
    if (aOrigin->edge == a0)
        aOrigin->edge = b1;
    if (bOrigin->edge == b0)
        bOrigin->edge = a1;
}

int32_t CountFaceVertices(const MeshFace* face)
{
    int32_t count = 0;
    const MeshHalfEdge* e = face->edge;
    do
    {
        ++count;
        e = e->leftNext;
    } while (e != face->edge);
    return count;
}

// ---------------------------------------------------------------------------------------------
// Orders and predicates in (s, t)

inline bool VertexEqual(const MeshVertex* u, const MeshVertex* v) { return u->s == v->s && u->t == v->t; }
inline bool VertexBefore(const MeshVertex* u, const MeshVertex* v) { return u->s < v->s || (u->s == v->s && u->t <= v->t); }
inline bool TransposedBefore(const MeshVertex* u, const MeshVertex* v) { return u->t < v->t || (u->t == v->t && u->s <= v->s); }
inline bool EdgeGoesLeft(const MeshHalfEdge* e) { return VertexBefore(Destination(e), e->origin); }
inline bool EdgeGoesRight(const MeshHalfEdge* e) { return VertexBefore(e->origin, Destination(e)); }
inline SweepReal L1Distance(const MeshVertex* u, const MeshVertex* v) { return std::fabs(u->s - v->s) + std::fabs(u->t - v->t); }

// The signed vertical distance of v above the segment u-w, for u <= v <= w.
SweepReal VerticalDistance(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w)
{
    const SweepReal gapLeft = v->s - u->s;
    const SweepReal gapRight = w->s - v->s;
    if (gapLeft + gapRight > SweepReal(0))
    {
        if (gapLeft < gapRight)
            return (v->t - u->t) + (u->t - w->t) * (gapLeft / (gapLeft + gapRight));
        return (v->t - w->t) + (w->t - u->t) * (gapRight / (gapLeft + gapRight));
    }
    return SweepReal(0);
}

// Its sign is VerticalDistance's, computed without a division.
SweepReal VerticalSide(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w)
{
    const SweepReal gapLeft = v->s - u->s;
    const SweepReal gapRight = w->s - v->s;
    if (gapLeft + gapRight > SweepReal(0))
        return (v->t - w->t) * gapLeft + (v->t - u->t) * gapRight;
    return SweepReal(0);
}

SweepReal HorizontalDistance(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w)
{
    const SweepReal gapLeft = v->t - u->t;
    const SweepReal gapRight = w->t - v->t;
    if (gapLeft + gapRight > SweepReal(0))
    {
        if (gapLeft < gapRight)
            return (v->s - u->s) + (u->s - w->s) * (gapLeft / (gapLeft + gapRight));
        return (v->s - w->s) + (w->s - u->s) * (gapRight / (gapLeft + gapRight));
    }
    return SweepReal(0);
}

SweepReal HorizontalSide(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w)
{
    const SweepReal gapLeft = v->t - u->t;
    const SweepReal gapRight = w->t - v->t;
    if (gapLeft + gapRight > SweepReal(0))
        return (v->s - w->s) * gapLeft + (v->s - u->s) * gapRight;
    return SweepReal(0);
}

bool CounterClockwise(const MeshVertex* u, const MeshVertex* v, const MeshVertex* w)
{
    return u->s * (v->t - w->t) + v->s * (w->t - u->t) + w->s * (u->t - v->t) >= SweepReal(0);
}

// x weighted by a against y weighted by b, negative weights taken as 0.
SweepReal Interpolate(SweepReal a, SweepReal x, SweepReal b, SweepReal y)
{
    a = a < SweepReal(0) ? SweepReal(0) : a;
    b = b < SweepReal(0) ? SweepReal(0) : b;
    if (a <= b)
        return b == SweepReal(0) ? (x + y) * SweepReal(0.5) : x + (y - x) * (a / (a + b));
    return y + (x - y) * (b / (a + b));
}

template<typename T>
void SwapValues(T& a, T& b)
{
    T c = a;
    a = b;
    b = c;
}

// Where o1-d1 and o2-d2 cross, found for s and for t separately from the two middle ends of each
// order: stable even where the edges nearly coincide.
void EdgeIntersection(const MeshVertex* o1, const MeshVertex* d1, const MeshVertex* o2, const MeshVertex* d2, MeshVertex& v)
{
    if (!VertexBefore(o1, d1))
        SwapValues(o1, d1);
    if (!VertexBefore(o2, d2))
        SwapValues(o2, d2);
    if (!VertexBefore(o1, o2))
    {
        SwapValues(o1, o2);
        SwapValues(d1, d2);
    }
    if (!VertexBefore(o2, d1))
        v.s = (o2->s + d1->s) * SweepReal(0.5);
    else if (VertexBefore(d1, d2))
    {
        SweepReal z1 = VerticalDistance(o1, o2, d1);
        SweepReal z2 = VerticalDistance(o2, d1, d2);
        if (z1 + z2 < SweepReal(0))
        {
            z1 = -z1;
            z2 = -z2;
        }
        v.s = Interpolate(z1, o2->s, z2, d1->s);
    }
    else
    {
        SweepReal z1 = VerticalSide(o1, o2, d1);
        SweepReal z2 = -VerticalSide(o1, d2, d1);
        if (z1 + z2 < SweepReal(0))
        {
            z1 = -z1;
            z2 = -z2;
        }
        v.s = Interpolate(z1, o2->s, z2, d2->s);
    }

    if (!TransposedBefore(o1, d1))
        SwapValues(o1, d1);
    if (!TransposedBefore(o2, d2))
        SwapValues(o2, d2);
    if (!TransposedBefore(o1, o2))
    {
        SwapValues(o1, o2);
        SwapValues(d1, d2);
    }
    if (!TransposedBefore(o2, d1))
        v.t = (o2->t + d1->t) * SweepReal(0.5);
    else if (TransposedBefore(d1, d2))
    {
        SweepReal z1 = HorizontalDistance(o1, o2, d1);
        SweepReal z2 = HorizontalDistance(o2, d1, d2);
        if (z1 + z2 < SweepReal(0))
        {
            z1 = -z1;
            z2 = -z2;
        }
        v.t = Interpolate(z1, o2->t, z2, d1->t);
    }
    else
    {
        SweepReal z1 = HorizontalSide(o1, o2, d1);
        SweepReal z2 = -HorizontalSide(o1, d2, d1);
        if (z1 + z2 < SweepReal(0))
        {
            z1 = -z1;
            z2 = -z2;
        }
        v.t = Interpolate(z1, o2->t, z2, d2->t);
    }
}

bool IsWindingInside(WindingRule rule, int32_t n)
{
    switch (rule)
    {
        case WindingRule::Odd: return (n & 1) != 0;
        case WindingRule::NonZero: return n != 0;
        case WindingRule::Positive: return n > 0;
        case WindingRule::Negative: return n < 0;
        case WindingRule::AbsAtLeastTwo: return n >= 2 || n <= -2;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The event queue: a sorted array of the input vertices and a heap of those made later

struct EventHeapNode
{
    int32_t handle;
};

struct EventHeapHandle
{
    MeshVertex* key;
    int32_t node;
};

struct SweepEventQueue
{
    // Heap: positions 1..size, handles with a free list.
    EventHeapNode* nodes;
    EventHeapHandle* handles;
    int32_t heapSize;
    int32_t heapCapacity;
    int32_t freeList;
    bool heapInitialized;
    // Sorted part: keys appended, order sorted into descending vertex order once.
    MeshVertex** keys;
    MeshVertex*** order;
    int32_t size;
    int32_t capacity;
    bool initialized;
    // Points the sweep may still make.
    int64_t insertionBudget;
};

SweepEventQueue* CreateEventQueue(const TessellatorAllocator& allocator, int32_t capacity)
{
    SweepEventQueue* queue = static_cast<SweepEventQueue*>(allocator.allocate(allocator.context, uint32_t(sizeof(SweepEventQueue))));
    if (queue == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(queue), 0, sizeof(SweepEventQueue));
    const uint64_t slots = uint64_t(capacity) + 1;
    if (slots * sizeof(EventHeapHandle) <= UINT32_MAX && uint64_t(capacity) * sizeof(MeshVertex*) <= UINT32_MAX)
    {
        queue->nodes = static_cast<EventHeapNode*>(allocator.allocate(allocator.context, uint32_t(slots * sizeof(EventHeapNode))));
        queue->handles = static_cast<EventHeapHandle*>(allocator.allocate(allocator.context, uint32_t(slots * sizeof(EventHeapHandle))));
        queue->keys = static_cast<MeshVertex**>(allocator.allocate(allocator.context, uint32_t(std::max<uint64_t>(1, capacity) * sizeof(MeshVertex*))));
    }
    if (queue->nodes == nullptr || queue->handles == nullptr || queue->keys == nullptr)
    {
        if (queue->keys != nullptr)
            allocator.release(allocator.context, queue->keys);
        if (queue->handles != nullptr)
            allocator.release(allocator.context, queue->handles);
        if (queue->nodes != nullptr)
            allocator.release(allocator.context, queue->nodes);
        allocator.release(allocator.context, queue);
        return nullptr;
    }
    queue->heapCapacity = capacity;
    queue->capacity = capacity;
    queue->nodes[1].handle = 1;
    queue->handles[1].key = nullptr;
    return queue;
}

void DestroyEventQueue(SweepEventQueue* queue, const TessellatorAllocator& allocator)
{
    if (queue == nullptr)
        return;
    if (queue->order != nullptr)
        allocator.release(allocator.context, queue->order);
    allocator.release(allocator.context, queue->keys);
    allocator.release(allocator.context, queue->handles);
    allocator.release(allocator.context, queue->nodes);
    allocator.release(allocator.context, queue);
}

void HeapFloatDown(SweepEventQueue& q, int32_t curr)
{
    EventHeapNode* n = q.nodes;
    EventHeapHandle* h = q.handles;
    const int32_t hCurr = n[curr].handle;
    for (;;)
    {
        int32_t child = curr << 1;
        if (child < q.heapSize && VertexBefore(h[n[child + 1].handle].key, h[n[child].handle].key))
            ++child;
        if (child > q.heapSize || VertexBefore(h[hCurr].key, h[n[child].handle].key))
        {
            n[curr].handle = hCurr;
            h[hCurr].node = curr;
            break;
        }
        const int32_t hChild = n[child].handle;
        n[curr].handle = hChild;
        h[hChild].node = curr;
        curr = child;
    }
}

void HeapFloatUp(SweepEventQueue& q, int32_t curr)
{
    EventHeapNode* n = q.nodes;
    EventHeapHandle* h = q.handles;
    const int32_t hCurr = n[curr].handle;
    for (;;)
    {
        const int32_t parent = curr >> 1;
        if (parent == 0 || VertexBefore(h[n[parent].handle].key, h[hCurr].key))
        {
            n[curr].handle = hCurr;
            h[hCurr].node = curr;
            break;
        }
        const int32_t hParent = n[parent].handle;
        n[curr].handle = hParent;
        h[hParent].node = curr;
        curr = parent;
    }
}

// Both arrays double when twice the new size would exceed their room.
int32_t HeapInsert(SweepEventQueue& q, const TessellatorAllocator& allocator, MeshVertex* key)
{
    const int32_t curr = ++q.heapSize;
    if (int64_t(curr) * 2 > q.heapCapacity)
    {
        const int64_t grown = int64_t(q.heapCapacity) * 2;
        const uint64_t slots = uint64_t(grown) + 1;
        void* nodes = nullptr;
        void* handles = nullptr;
        if (grown < kInvalidEventHandle && slots * sizeof(EventHeapHandle) <= UINT32_MAX && allocator.reallocate != nullptr)
        {
            nodes = allocator.reallocate(allocator.context, q.nodes, uint32_t(slots * sizeof(EventHeapNode)));
            if (nodes != nullptr)
            {
                q.nodes = static_cast<EventHeapNode*>(nodes);
                handles = allocator.reallocate(allocator.context, q.handles, uint32_t(slots * sizeof(EventHeapHandle)));
                if (handles != nullptr)
                    q.handles = static_cast<EventHeapHandle*>(handles);
            }
        }
        if (nodes == nullptr || handles == nullptr)
        {
            --q.heapSize;
            return kInvalidEventHandle;
        }
        q.heapCapacity = int32_t(grown);
    }
    int32_t freeHandle;
    if (q.freeList == 0)
        freeHandle = curr;
    else
    {
        freeHandle = q.freeList;
        q.freeList = q.handles[freeHandle].node;
    }
    q.nodes[curr].handle = freeHandle;
    q.handles[freeHandle].node = curr;
    q.handles[freeHandle].key = key;
    if (q.heapInitialized)
        HeapFloatUp(q, curr);
    return freeHandle;
}

MeshVertex* HeapMinimum(const SweepEventQueue& q)
{
    return q.handles[q.nodes[1].handle].key;
}

MeshVertex* HeapExtractMinimum(SweepEventQueue& q)
{
    EventHeapNode* n = q.nodes;
    EventHeapHandle* h = q.handles;
    const int32_t hMin = n[1].handle;
    MeshVertex* min = h[hMin].key;
    if (q.heapSize > 0)
    {
        n[1].handle = n[q.heapSize].handle;
        h[n[1].handle].node = 1;
        h[hMin].key = nullptr;
        h[hMin].node = q.freeList;
        q.freeList = hMin;
        if (--q.heapSize > 0)
            HeapFloatDown(q, 1);
    }
    return min;
}

void HeapDelete(SweepEventQueue& q, int32_t hCurr)
{
    EventHeapNode* n = q.nodes;
    EventHeapHandle* h = q.handles;
    const int32_t curr = h[hCurr].node;
    n[curr].handle = n[q.heapSize].handle;
    h[n[curr].handle].node = curr;
    if (curr <= --q.heapSize)
    {
        if (curr <= 1 || VertexBefore(h[n[curr >> 1].handle].key, h[n[curr].handle].key))
            HeapFloatDown(q, curr);
        else
            HeapFloatUp(q, curr);
    }
    h[hCurr].key = nullptr;
    h[hCurr].node = q.freeList;
    q.freeList = hCurr;
}

// Before the queue is sorted keys go to the sorted part (handle -(slot + 1)), afterwards to the
// heap; kInvalidEventHandle when an array cannot grow or the sweep made too many points.
int32_t EventQueueInsert(SweepEventQueue& q, const TessellatorAllocator& allocator, MeshVertex* key)
{
    if (q.initialized)
    {
        if (q.insertionBudget <= 0)
            return kInvalidEventHandle;
        --q.insertionBudget;
        return HeapInsert(q, allocator, key);
    }
    const int32_t curr = q.size;
    if (++q.size >= q.capacity)
    {
        const int64_t grown = int64_t(q.capacity) * 2;
        void* keys = nullptr;
        if (grown < kInvalidEventHandle && uint64_t(grown) * sizeof(MeshVertex*) <= UINT32_MAX && allocator.reallocate != nullptr)
            keys = allocator.reallocate(allocator.context, q.keys, uint32_t(uint64_t(grown) * sizeof(MeshVertex*)));
        if (keys == nullptr)
        {
            --q.size;
            return kInvalidEventHandle;
        }
        q.keys = static_cast<MeshVertex**>(keys);
        q.capacity = int32_t(grown);
    }
    q.keys[curr] = key;
    return -(curr + 1);
}

// Sorts the sorted part into descending vertex order (the minimum last): an iterative quicksort
// with a pivot drawn from a linear congruential generator on ranges longer than 11 entries,
// insertion sort below. False when the order array cannot be had.
bool EventQueueInit(SweepEventQueue& q, const TessellatorAllocator& allocator)
{
    q.order = static_cast<MeshVertex***>(allocator.allocate(allocator.context, uint32_t((uint64_t(q.size) + 1) * sizeof(MeshVertex**))));
    if (q.order == nullptr)
        return false;
    MeshVertex*** order = q.order;
    for (int32_t i = 0; i < q.size; ++i)
        order[i] = &q.keys[i];
    auto greater = [](MeshVertex** x, MeshVertex** y) { return !VertexBefore(*x, *y); };
    auto less = [](MeshVertex** x, MeshVertex** y) { return !VertexBefore(*y, *x); };
    struct Range
    {
        int32_t p;
        int32_t r;
    };
    Range stack[64];
    int32_t top = 0;
    uint32_t seed = 2016473283u;
    int32_t p = 0;
    int32_t r = q.size - 1;
    for (;;)
    {
        while (r > p + 10)
        {
            seed = seed * 1539415821u + 1u;
            int32_t i = p + int32_t(seed % uint32_t(r - p + 1));
            MeshVertex** pivot = order[i];
            order[i] = order[p];
            order[p] = pivot;
            i = p - 1;
            int32_t j = r + 1;
            do
            {
                do
                    ++i;
                while (greater(order[i], pivot));
                do
                    --j;
                while (less(order[j], pivot));
                SwapValues(order[i], order[j]);
            } while (i < j);
            // Undo the last exchange.
            SwapValues(order[i], order[j]);
            // The larger part waits on the stack, so it never holds more than log2(n) ranges.
            if (i - p < r - j)
            {
                stack[top++] = Range{j + 1, r};
                r = i - 1;
            }
            else
            {
                stack[top++] = Range{p, i - 1};
                p = j + 1;
            }
        }
        for (int32_t i = p + 1; i <= r; ++i)
        {
            MeshVertex** pivot = order[i];
            int32_t j = i;
            for (; j > p && less(order[j - 1], pivot); --j)
                order[j] = order[j - 1];
            order[j] = pivot;
        }
        if (top == 0)
            break;
        --top;
        p = stack[top].p;
        r = stack[top].r;
    }
    q.capacity = q.size;
    q.initialized = true;
    for (int32_t i = q.heapSize; i >= 1; --i)
        HeapFloatDown(q, i);
    q.heapInitialized = true;
    return true;
}

bool EventQueueEmpty(const SweepEventQueue& q)
{
    return q.size == 0 && q.heapSize == 0;
}

// The heap wins ties.
MeshVertex* EventQueueMinimum(const SweepEventQueue& q)
{
    if (q.size == 0)
        return HeapMinimum(q);
    MeshVertex* sortMin = *q.order[q.size - 1];
    if (q.heapSize > 0)
    {
        MeshVertex* heapMin = HeapMinimum(q);
        if (VertexBefore(heapMin, sortMin))
            return heapMin;
    }
    return sortMin;
}

MeshVertex* EventQueueExtractMinimum(SweepEventQueue& q)
{
    if (q.size == 0)
        return HeapExtractMinimum(q);
    MeshVertex* sortMin = *q.order[q.size - 1];
    if (q.heapSize > 0)
    {
        MeshVertex* heapMin = HeapMinimum(q);
        if (VertexBefore(heapMin, sortMin))
            return HeapExtractMinimum(q);
    }
    do
        --q.size;
    while (q.size > 0 && *q.order[q.size - 1] == nullptr);
    return sortMin;
}

void EventQueueDelete(SweepEventQueue& q, int32_t handle)
{
    if (handle >= 0)
    {
        HeapDelete(q, handle);
        return;
    }
    q.keys[-(handle + 1)] = nullptr;
    while (q.size > 0 && *q.order[q.size - 1] == nullptr)
        --q.size;
}

// ---------------------------------------------------------------------------------------------
// The sweep dictionary and its regions

struct SweepDictionaryNode;

struct SweepRegion
{
    MeshHalfEdge* upperEdge;
    SweepDictionaryNode* node;
    int32_t windingNumber;
    bool inside;
    bool sentinel;
    bool dirty;
    bool temporaryEdge; // the upper edge is temporary and will be replaced
};

struct SweepDictionaryNode
{
    SweepRegion* key;
    SweepDictionaryNode* next;
    SweepDictionaryNode* prev;
};

struct SweepDictionary
{
    SweepDictionaryNode head;
    ItemPool* nodes; // "Dict"
};
} // namespace

struct PolygonTessellator
{
    HalfEdgeMesh* mesh;
    bool outOfMemory;
    bool invalidInput; // a point that is not finite or too far away was added
    float normal[3];
    float sAxis[3];
    float tAxis[3];
    SweepReal boundsMin[2];
    SweepReal boundsMax[2];
    bool constrainedDelaunay;
    bool reverseContours;
    WindingRule windingRule;
    SweepDictionary* dictionary;
    SweepEventQueue* eventQueue;
    MeshVertex* event;
    ItemPool* regions; // "Regions"
    int32_t vertexIndexCounter;
    float* vertices;
    int32_t* vertexIndices;
    int32_t vertexCount;
    int32_t* elements;
    int32_t elementCount;
    TessellatorAllocator allocator;
    // Set by the first failure of the sweep; every step then stops.
    bool failed;
};

namespace
{
// Is region 1 below (or at) region 2 at the current event? Their upper edges run from the right
// end (origin) to the left end (destination).
bool EdgeBeforeInDictionary(const PolygonTessellator& tess, const SweepRegion* region1, const SweepRegion* region2)
{
    const MeshVertex* event = tess.event;
    const MeshHalfEdge* e1 = region1->upperEdge;
    const MeshHalfEdge* e2 = region2->upperEdge;
    if (Destination(e1) == event)
    {
        if (Destination(e2) == event)
        {
            // Both end here: by slope.
            if (VertexBefore(e1->origin, e2->origin))
                return VerticalSide(Destination(e2), e1->origin, e2->origin) <= 0.0f;
            return VerticalSide(Destination(e1), e2->origin, e1->origin) >= 0.0f;
        }
        return VerticalSide(Destination(e2), event, e2->origin) <= 0.0f;
    }
    if (Destination(e2) == event)
        return VerticalSide(Destination(e1), event, e1->origin) >= 0.0f;
    const SweepReal t1 = VerticalDistance(Destination(e1), event, e1->origin);
    const SweepReal t2 = VerticalDistance(Destination(e2), event, e2->origin);
    return t1 >= t2;
}

SweepDictionary* CreateSweepDictionary(const TessellatorAllocator& allocator)
{
    SweepDictionary* dictionary = static_cast<SweepDictionary*>(allocator.allocate(allocator.context, uint32_t(sizeof(SweepDictionary))));
    if (dictionary == nullptr)
        return nullptr;
    dictionary->head.key = nullptr;
    dictionary->head.next = dictionary->head.prev = &dictionary->head;
    dictionary->nodes = CreateItemPool(allocator, sizeof(SweepDictionaryNode), allocator.dictionaryNodePoolSize, "Dict");
    if (dictionary->nodes == nullptr)
    {
        allocator.release(allocator.context, dictionary);
        return nullptr;
    }
    return dictionary;
}

void DestroySweepDictionary(SweepDictionary* dictionary, const TessellatorAllocator& allocator)
{
    if (dictionary == nullptr)
        return;
    DestroyItemPool(dictionary->nodes);
    allocator.release(allocator.context, dictionary);
}

// Walks back from node to the first node that is the head or not above the key, and links the
// new node after it.
SweepDictionaryNode* DictionaryInsertBefore(PolygonTessellator& tess, SweepDictionaryNode* node, SweepRegion* key)
{
    SweepDictionary& dictionary = *tess.dictionary;
    do
        node = node->prev;
    while (node->key != nullptr && !EdgeBeforeInDictionary(tess, node->key, key));
    SweepDictionaryNode* added = TakeRecord<SweepDictionaryNode>(*dictionary.nodes);
    if (added == nullptr)
        return nullptr;
    added->key = key;
    added->next = node->next;
    node->next->prev = added;
    added->prev = node;
    node->next = added;
    return added;
}

// The first node whose key is not below the searched key (the head when there is none).
SweepDictionaryNode* DictionarySearch(PolygonTessellator& tess, SweepRegion* key)
{
    SweepDictionaryNode* node = &tess.dictionary->head;
    do
        node = node->next;
    while (node->key != nullptr && !EdgeBeforeInDictionary(tess, key, node->key));
    return node;
}

void DictionaryDelete(SweepDictionary& dictionary, SweepDictionaryNode* node)
{
    node->next->prev = node->prev;
    node->prev->next = node->next;
    GiveItem(*dictionary.nodes, node);
}

inline SweepRegion* RegionBelow(const SweepRegion* r) { return r->node->prev->key; }
inline SweepRegion* RegionAbove(const SweepRegion* r) { return r->node->next->key; }

// Marks the failure and answers false, for one-line bail-outs.
bool Fail(PolygonTessellator& tess)
{
    tess.failed = true;
    return false;
}

void AddWinding(MeshHalfEdge* eDst, const MeshHalfEdge* eSrc)
{
    eDst->winding += eSrc->winding;
    eDst->twin->winding += eSrc->twin->winding;
}

void DeleteRegion(PolygonTessellator& tess, SweepRegion* region)
{
    region->upperEdge->region = nullptr;
    DictionaryDelete(*tess.dictionary, region->node);
    GiveItem(*tess.regions, region);
}

// A temporary upper edge gives way to a real one.
bool ReplaceTemporaryEdge(PolygonTessellator& tess, SweepRegion* region, MeshHalfEdge* newEdge)
{
    if (!MeshDelete(*tess.mesh, region->upperEdge))
        return Fail(tess);
    region->temporaryEdge = false;
    region->upperEdge = newEdge;
    newEdge->region = region;
    return true;
}

// The region above the uppermost edge with the same origin; a temporary edge there is replaced
// now. Null on failure.
SweepRegion* TopLeftRegion(PolygonTessellator& tess, SweepRegion* region)
{
    const MeshVertex* origin = region->upperEdge->origin;
    do
        region = RegionAbove(region);
    while (region->upperEdge->origin == origin);
    if (region->temporaryEdge)
    {
        MeshHalfEdge* e = MeshConnect(*tess.mesh, RegionBelow(region)->upperEdge->twin, region->upperEdge->leftNext);
        if (e == nullptr || !ReplaceTemporaryEdge(tess, region, e))
        {
            tess.failed = true;
            return nullptr;
        }
        region = RegionAbove(region);
    }
    return region;
}

// The region above the uppermost edge with the same destination.
SweepRegion* TopRightRegion(SweepRegion* region)
{
    const MeshVertex* destination = Destination(region->upperEdge);
    do
        region = RegionAbove(region);
    while (Destination(region->upperEdge) == destination);
    return region;
}

// A new region below regionAbove whose upper edge is newUpperEdge; null on failure.
SweepRegion* AddRegionBelow(PolygonTessellator& tess, SweepRegion* regionAbove, MeshHalfEdge* newUpperEdge)
{
    SweepRegion* region = TakeRecord<SweepRegion>(*tess.regions);
    if (region == nullptr)
    {
        tess.failed = true;
        return nullptr;
    }
    region->upperEdge = newUpperEdge;
    region->node = DictionaryInsertBefore(tess, regionAbove->node, region);
    if (region->node == nullptr)
    {
        GiveItem(*tess.regions, region);
        tess.failed = true;
        return nullptr;
    }
    region->windingNumber = 0;
    region->inside = false;
    region->temporaryEdge = false;
    region->sentinel = false;
    region->dirty = false;
    newUpperEdge->region = region;
    return region;
}

void ComputeWinding(PolygonTessellator& tess, SweepRegion* region)
{
    region->windingNumber = RegionAbove(region)->windingNumber + region->upperEdge->winding;
    region->inside = IsWindingInside(tess.windingRule, region->windingNumber);
}

// The face left of the region's upper edge takes its inside flag; the region leaves.
void FinishRegion(PolygonTessellator& tess, SweepRegion* region)
{
    MeshHalfEdge* e = region->upperEdge;
    MeshFace* face = e->leftFace;
    face->inside = region->inside;
    face->edge = e;
    DeleteRegion(tess, region);
}

// Finishes the regions from regionFirst down to regionLast (or down to the first whose upper edge
// has another origin), relinking the edges around the event to the dictionary's order. Returns
// the last edge met; null on failure.
MeshHalfEdge* FinishLeftRegions(PolygonTessellator& tess, SweepRegion* regionFirst, SweepRegion* regionLast)
{
    SweepRegion* regionPrev = regionFirst;
    MeshHalfEdge* ePrev = regionFirst->upperEdge;
    while (regionPrev != regionLast)
    {
        regionPrev->temporaryEdge = false;
        SweepRegion* region = RegionBelow(regionPrev);
        MeshHalfEdge* e = region->upperEdge;
        if (e->origin != ePrev->origin)
        {
            if (!region->temporaryEdge)
            {
                FinishRegion(tess, regionPrev);
                break;
            }
            e = MeshConnect(*tess.mesh, LeftPrevious(ePrev), e->twin);
            if (e == nullptr || !ReplaceTemporaryEdge(tess, region, e))
            {
                tess.failed = true;
                return nullptr;
            }
        }
        if (ePrev->originNext != e)
        {
            if (!MeshSplice(*tess.mesh, OriginPrevious(e), e) || !MeshSplice(*tess.mesh, ePrev, e))
            {
                tess.failed = true;
                return nullptr;
            }
        }
        FinishRegion(tess, regionPrev);
        ePrev = region->upperEdge;
        regionPrev = region;
    }
    return ePrev;
}

bool WalkDirtyRegions(PolygonTessellator& tess, SweepRegion* regionUp);

// Two origins out of order: the one on the wrong side is spliced into the other edge, or two
// equal origins become one. True when something was done; failures set tess.failed.
bool CheckForRightSplice(PolygonTessellator& tess, SweepRegion* regionUp)
{
    SweepRegion* regionLo = RegionBelow(regionUp);
    MeshHalfEdge* eUp = regionUp->upperEdge;
    MeshHalfEdge* eLo = regionLo->upperEdge;
    if (VertexBefore(eUp->origin, eLo->origin))
    {
        if (VerticalSide(Destination(eLo), eUp->origin, eLo->origin) > 0.0f)
            return false;
        if (!VertexEqual(eUp->origin, eLo->origin))
        {
            // eUp's origin lies below eLo: split eLo there.
            if (MeshSplitEdge(*tess.mesh, eLo->twin) == nullptr || !MeshSplice(*tess.mesh, eUp, OriginPrevious(eLo)))
                return Fail(tess);
            regionUp->dirty = regionLo->dirty = true;
        }
        else if (eUp->origin != eLo->origin)
        {
            EventQueueDelete(*tess.eventQueue, eUp->origin->eventHandle);
            if (!MeshSplice(*tess.mesh, OriginPrevious(eLo), eUp))
                return Fail(tess);
        }
    }
    else
    {
        if (VerticalSide(Destination(eUp), eLo->origin, eUp->origin) < 0.0f)
            return false;
        // eLo's origin lies above eUp: split eUp there.
        RegionAbove(regionUp)->dirty = regionUp->dirty = true;
        if (MeshSplitEdge(*tess.mesh, eUp->twin) == nullptr || !MeshSplice(*tess.mesh, OriginPrevious(eLo), eUp))
            return Fail(tess);
    }
    return true;
}

// Two destinations out of order: the offending one is spliced into the other edge. True when
// something was done.
bool CheckForLeftSplice(PolygonTessellator& tess, SweepRegion* regionUp)
{
    SweepRegion* regionLo = RegionBelow(regionUp);
    MeshHalfEdge* eUp = regionUp->upperEdge;
    MeshHalfEdge* eLo = regionLo->upperEdge;
    if (VertexBefore(Destination(eUp), Destination(eLo)))
    {
        if (VerticalSide(Destination(eUp), Destination(eLo), eUp->origin) < 0.0f)
            return false;
        RegionAbove(regionUp)->dirty = regionUp->dirty = true;
        MeshHalfEdge* e = MeshSplitEdge(*tess.mesh, eUp);
        if (e == nullptr || !MeshSplice(*tess.mesh, eLo->twin, e))
            return Fail(tess);
        e->leftFace->inside = regionUp->inside;
    }
    else
    {
        if (VerticalSide(Destination(eLo), Destination(eUp), eLo->origin) > 0.0f)
            return false;
        regionUp->dirty = regionLo->dirty = true;
        MeshHalfEdge* e = MeshSplitEdge(*tess.mesh, eLo);
        if (e == nullptr || !MeshSplice(*tess.mesh, eUp->leftNext, eLo->twin))
            return Fail(tess);
        RightFace(e)->inside = regionUp->inside;
    }
    return true;
}

// The position of a new crossing point: per edge, each end weighs by the other's L1 distance.
void WeighCrossing(MeshVertex& crossing, const MeshVertex* origin, const MeshVertex* destination)
{
    const SweepReal t1 = L1Distance(origin, &crossing);
    const SweepReal t2 = L1Distance(destination, &crossing);
    const SweepReal sum = t1 + t2;
    const float w0 = sum > 0 ? float(SweepReal(0.5) * t2 / sum) : 0.25f;
    const float w1 = sum > 0 ? float(SweepReal(0.5) * t1 / sum) : 0.25f;
    for (int k = 0; k < 3; ++k)
        crossing.position[k] += w0 * origin->position[k] + w1 * destination->position[k];
}

bool AddRightEdges(PolygonTessellator& tess, SweepRegion* regionUp, MeshHalfEdge* eFirst, MeshHalfEdge* eLast, MeshHalfEdge* eTopLeft,
    bool cleanUp);

// Examines the upper edge of regionUp and the edge below it for a crossing to the right of the
// event. True when it recursed into the sweep (the caller is done); failures set tess.failed.
bool CheckForIntersect(PolygonTessellator& tess, SweepRegion* regionUp)
{
    SweepRegion* regionLo = RegionBelow(regionUp);
    MeshHalfEdge* eUp = regionUp->upperEdge;
    MeshHalfEdge* eLo = regionLo->upperEdge;
    MeshVertex* orgUp = eUp->origin;
    MeshVertex* orgLo = eLo->origin;
    MeshVertex* dstUp = Destination(eUp);
    MeshVertex* dstLo = Destination(eLo);
    if (orgUp == orgLo)
        return false;
    const SweepReal tMinUp = std::min(orgUp->t, dstUp->t);
    const SweepReal tMaxLo = std::max(orgLo->t, dstLo->t);
    if (tMinUp > tMaxLo)
        return false;
    if (VertexBefore(orgUp, orgLo))
    {
        if (VerticalSide(dstLo, orgUp, orgLo) > 0.0f)
            return false;
    }
    else if (VerticalSide(dstUp, orgLo, orgUp) < 0.0f)
        return false;

    MeshVertex crossing;
    EdgeIntersection(dstUp, orgUp, dstLo, orgLo, crossing);
    // Rounding may put the point left of the event, or beyond the nearer right end.
    if (VertexBefore(&crossing, tess.event))
    {
        crossing.s = tess.event->s;
        crossing.t = tess.event->t;
    }
    const MeshVertex* orgMin = VertexBefore(orgUp, orgLo) ? orgUp : orgLo;
    if (VertexBefore(orgMin, &crossing))
    {
        crossing.s = orgMin->s;
        crossing.t = orgMin->t;
    }
    if (VertexEqual(&crossing, orgUp) || VertexEqual(&crossing, orgLo))
    {
        CheckForRightSplice(tess, regionUp);
        return false;
    }

    if ((!VertexEqual(dstUp, tess.event) && VerticalSide(dstUp, tess.event, &crossing) >= 0.0f) ||
        (!VertexEqual(dstLo, tess.event) && VerticalSide(dstLo, tess.event, &crossing) <= 0.0f))
    {
        // A new edge would pass on the wrong side of the event or through it.
        if (dstLo == tess.event)
        {
            if (MeshSplitEdge(*tess.mesh, eUp->twin) == nullptr || !MeshSplice(*tess.mesh, eLo->twin, eUp))
                return Fail(tess);
            regionUp = TopLeftRegion(tess, regionUp);
            if (regionUp == nullptr)
                return Fail(tess);
            eUp = RegionBelow(regionUp)->upperEdge;
            if (FinishLeftRegions(tess, RegionBelow(regionUp), regionLo) == nullptr)
                return Fail(tess);
            AddRightEdges(tess, regionUp, OriginPrevious(eUp), eUp, eUp, true);
            return true;
        }
        if (dstUp == tess.event)
        {
            if (MeshSplitEdge(*tess.mesh, eLo->twin) == nullptr || !MeshSplice(*tess.mesh, eUp->leftNext, OriginPrevious(eLo)))
                return Fail(tess);
            regionLo = regionUp;
            regionUp = TopRightRegion(regionUp);
            MeshHalfEdge* e = RightPrevious(RegionBelow(regionUp)->upperEdge);
            regionLo->upperEdge = OriginPrevious(eLo);
            eLo = FinishLeftRegions(tess, regionLo, nullptr);
            if (eLo == nullptr)
                return Fail(tess);
            AddRightEdges(tess, regionUp, eLo->originNext, RightPrevious(eUp), e, true);
            return true;
        }
        // Called from the right-vertex connection: split the offending edges at the event and
        // leave the rest to it.
        if (VerticalSide(dstUp, tess.event, &crossing) >= 0.0f)
        {
            RegionAbove(regionUp)->dirty = regionUp->dirty = true;
            if (MeshSplitEdge(*tess.mesh, eUp->twin) == nullptr)
                return Fail(tess);
            eUp->origin->s = tess.event->s;
            eUp->origin->t = tess.event->t;
        }
        if (VerticalSide(dstLo, tess.event, &crossing) <= 0.0f)
        {
            regionUp->dirty = regionLo->dirty = true;
            if (MeshSplitEdge(*tess.mesh, eLo->twin) == nullptr)
                return Fail(tess);
            eLo->origin->s = tess.event->s;
            eLo->origin->t = tess.event->t;
        }
        return false;
    }

    // Both edges split at the point and the two new vertices made one.
    if (MeshSplitEdge(*tess.mesh, eUp->twin) == nullptr || MeshSplitEdge(*tess.mesh, eLo->twin) == nullptr ||
        !MeshSplice(*tess.mesh, OriginPrevious(eLo), eUp))
        return Fail(tess);
    MeshVertex* made = eUp->origin;
    made->s = crossing.s;
    made->t = crossing.t;
    made->eventHandle = EventQueueInsert(*tess.eventQueue, tess.allocator, made);
    if (made->eventHandle == kInvalidEventHandle)
    {
        DestroyEventQueue(tess.eventQueue, tess.allocator);
        tess.eventQueue = nullptr;
        return Fail(tess);
    }
    made->position[0] = made->position[1] = made->position[2] = 0.0f;
    made->inputIndex = kUndefined;
    WeighCrossing(*made, orgUp, dstUp);
    WeighCrossing(*made, orgLo, dstLo);
    RegionAbove(regionUp)->dirty = regionUp->dirty = regionLo->dirty = true;
    return false;
}

// Repeatedly takes the lowest dirty region and repairs the order of its upper edge and the edge
// below it at both ends, checks them for a crossing, and merges them when they coincide.
bool WalkDirtyRegions(PolygonTessellator& tess, SweepRegion* regionUp)
{
    SweepRegion* regionLo = RegionBelow(regionUp);
    for (;;)
    {
        if (tess.failed)
            return false;
        while (regionLo->dirty)
        {
            regionUp = regionLo;
            regionLo = RegionBelow(regionLo);
        }
        if (!regionUp->dirty)
        {
            regionLo = regionUp;
            regionUp = RegionAbove(regionUp);
            if (regionUp == nullptr || !regionUp->dirty)
                return true;
        }
        regionUp->dirty = false;
        MeshHalfEdge* eUp = regionUp->upperEdge;
        MeshHalfEdge* eLo = regionLo->upperEdge;
        if (Destination(eUp) != Destination(eLo))
        {
            if (CheckForLeftSplice(tess, regionUp))
            {
                // A temporary edge is no longer needed once the vertex has a real neighbour.
                if (regionLo->temporaryEdge)
                {
                    DeleteRegion(tess, regionLo);
                    if (!MeshDelete(*tess.mesh, eLo))
                        return Fail(tess);
                    regionLo = RegionBelow(regionUp);
                    eLo = regionLo->upperEdge;
                }
                else if (regionUp->temporaryEdge)
                {
                    DeleteRegion(tess, regionUp);
                    if (!MeshDelete(*tess.mesh, eUp))
                        return Fail(tess);
                    regionUp = RegionAbove(regionLo);
                    eUp = regionUp->upperEdge;
                }
            }
            if (tess.failed)
                return false;
        }
        if (eUp->origin != eLo->origin)
        {
            if (Destination(eUp) != Destination(eLo) && !regionUp->temporaryEdge && !regionLo->temporaryEdge &&
                (Destination(eUp) == tess.event || Destination(eLo) == tess.event))
            {
                if (CheckForIntersect(tess, regionUp))
                    return !tess.failed;
            }
            else
                CheckForRightSplice(tess, regionUp);
            if (tess.failed)
                return false;
        }
        if (eUp->origin == eLo->origin && Destination(eUp) == Destination(eLo))
        {
            // Two edges with the same ends: one carries both windings.
            AddWinding(eLo, eUp);
            DeleteRegion(tess, regionUp);
            if (!MeshDelete(*tess.mesh, eUp))
                return Fail(tess);
            regionUp = RegionAbove(regionLo);
        }
    }
}

// Inserts the right-going edges from eFirst to eLast (counter-clockwise around their origin)
// below regionUp, relinking the mesh to the dictionary's order, with their windings; edges of
// equal slope are merged. eTopLeft is the edge just above them around the vertex (null: found).
bool AddRightEdges(PolygonTessellator& tess, SweepRegion* regionUp, MeshHalfEdge* eFirst, MeshHalfEdge* eLast, MeshHalfEdge* eTopLeft,
    bool cleanUp)
{
    MeshHalfEdge* e = eFirst;
    do
    {
        if (AddRegionBelow(tess, regionUp, e->twin) == nullptr)
            return false;
        e = e->originNext;
    } while (e != eLast);

    if (eTopLeft == nullptr)
        eTopLeft = RightPrevious(RegionBelow(regionUp)->upperEdge);
    SweepRegion* regionPrev = regionUp;
    MeshHalfEdge* ePrev = eTopLeft;
    bool firstTime = true;
    SweepRegion* region;
    for (;;)
    {
        region = RegionBelow(regionPrev);
        e = region->upperEdge->twin;
        if (e->origin != ePrev->origin)
            break;
        if (e->originNext != ePrev)
        {
            if (!MeshSplice(*tess.mesh, OriginPrevious(e), e) || !MeshSplice(*tess.mesh, OriginPrevious(ePrev), e))
                return Fail(tess);
        }
        region->windingNumber = regionPrev->windingNumber - e->winding;
        region->inside = IsWindingInside(tess.windingRule, region->windingNumber);
        regionPrev->dirty = true;
        if (!firstTime && CheckForRightSplice(tess, regionPrev))
        {
            AddWinding(e, ePrev);
            DeleteRegion(tess, regionPrev);
            if (!MeshDelete(*tess.mesh, ePrev))
                return Fail(tess);
        }
        if (tess.failed)
            return false;
        firstTime = false;
        regionPrev = region;
        ePrev = e;
    }
    regionPrev->dirty = true;
    if (cleanUp)
        return WalkDirtyRegions(tess, regionPrev);
    return true;
}

bool SweepEvent(PolygonTessellator& tess, MeshVertex* event);

// The event lies on the upper edge of regionUp (or at one of its ends).
bool ConnectLeftDegenerate(PolygonTessellator& tess, SweepRegion* regionUp, MeshVertex* event)
{
    MeshHalfEdge* e = regionUp->upperEdge;
    if (VertexEqual(e->origin, event))
    {
        // Not yet swept: the two become one and are processed when it is taken from the queue.
        if (!MeshSplice(*tess.mesh, e, event->edge))
            return Fail(tess);
        return true;
    }
    if (!VertexEqual(Destination(e), event))
    {
        // Split the edge at the event and process it again.
        if (MeshSplitEdge(*tess.mesh, e->twin) == nullptr)
            return Fail(tess);
        if (regionUp->temporaryEdge)
        {
            if (!MeshDelete(*tess.mesh, e->originNext))
                return Fail(tess);
            regionUp->temporaryEdge = false;
        }
        if (!MeshSplice(*tess.mesh, event->edge, e))
            return Fail(tess);
        return SweepEvent(tess, event);
    }
    // The event coincides with the already swept destination: its edges join that vertex's
    // right-going ones.
    regionUp = TopRightRegion(regionUp);
    SweepRegion* region = RegionBelow(regionUp);
    MeshHalfEdge* eTopRight = region->upperEdge->twin;
    MeshHalfEdge* eTopLeft = eTopRight->originNext;
    MeshHalfEdge* eLast = eTopLeft;
    if (region->temporaryEdge)
    {
        DeleteRegion(tess, region);
        if (!MeshDelete(*tess.mesh, eTopRight))
            return Fail(tess);
        eTopRight = OriginPrevious(eTopLeft);
    }
    if (!MeshSplice(*tess.mesh, event->edge, eTopRight))
        return Fail(tess);
    if (!EdgeGoesLeft(eTopLeft))
        eTopLeft = nullptr;
    return AddRightEdges(tess, regionUp, eTopRight->originNext, eLast, eTopLeft, true);
}

// A vertex with no left-going edges: connect it into the region it falls in when that is
// inside (or ends at a temporary edge), then process it again.
bool ConnectLeftVertex(PolygonTessellator& tess, MeshVertex* event)
{
    SweepRegion probe{};
    probe.upperEdge = event->edge->twin;
    SweepRegion* regionUp = DictionarySearch(tess, &probe)->key;
    if (regionUp == nullptr)
        return true;
    SweepRegion* regionLo = RegionBelow(regionUp);
    if (regionLo == nullptr)
        return true;
    MeshHalfEdge* eUp = regionUp->upperEdge;
    MeshHalfEdge* eLo = regionLo->upperEdge;
    if (VerticalSide(Destination(eUp), event, eUp->origin) == 0.0f)
        return ConnectLeftDegenerate(tess, regionUp, event);

    // The already swept end furthest right.
    SweepRegion* region = VertexBefore(Destination(eLo), Destination(eUp)) ? regionUp : regionLo;
    if (regionUp->inside || region->temporaryEdge)
    {
        MeshHalfEdge* eNew;
        if (region == regionUp)
            eNew = MeshConnect(*tess.mesh, event->edge->twin, eUp->leftNext);
        else
        {
            MeshHalfEdge* connected = MeshConnect(*tess.mesh, DestinationNext(eLo), event->edge);
            eNew = connected != nullptr ? connected->twin : nullptr;
        }
        if (eNew == nullptr)
            return Fail(tess);
        if (region->temporaryEdge)
        {
            if (!ReplaceTemporaryEdge(tess, region, eNew))
                return false;
        }
        else
        {
            SweepRegion* added = AddRegionBelow(tess, regionUp, eNew);
            if (added == nullptr)
                return false;
            ComputeWinding(tess, added);
        }
        return SweepEvent(tess, event);
    }
    // Outside the polygon: nothing to connect to.
    return AddRightEdges(tess, regionUp, event->edge, event->edge, nullptr, true);
}

// A vertex with no right-going edges gets a temporary edge to the nearer right end of the edges
// around it, replaced once the next vertex on that boundary is known.
bool ConnectRightVertex(PolygonTessellator& tess, SweepRegion* regionUp, MeshHalfEdge* eBottomLeft)
{
    MeshHalfEdge* eTopLeft = eBottomLeft->originNext;
    SweepRegion* regionLo = RegionBelow(regionUp);
    MeshHalfEdge* eUp = regionUp->upperEdge;
    MeshHalfEdge* eLo = regionLo->upperEdge;
    bool degenerate = false;
    if (Destination(eUp) != Destination(eLo))
    {
        CheckForIntersect(tess, regionUp);
        if (tess.failed)
            return false;
    }
    // The edges above or below may now pass through the event.
    if (VertexEqual(eUp->origin, tess.event))
    {
        if (!MeshSplice(*tess.mesh, OriginPrevious(eTopLeft), eUp))
            return Fail(tess);
        regionUp = TopLeftRegion(tess, regionUp);
        if (regionUp == nullptr)
            return Fail(tess);
        eTopLeft = RegionBelow(regionUp)->upperEdge;
        if (FinishLeftRegions(tess, RegionBelow(regionUp), regionLo) == nullptr)
            return Fail(tess);
        degenerate = true;
    }
    if (VertexEqual(eLo->origin, tess.event))
    {
        if (!MeshSplice(*tess.mesh, eBottomLeft, OriginPrevious(eLo)))
            return Fail(tess);
        eBottomLeft = FinishLeftRegions(tess, regionLo, nullptr);
        if (eBottomLeft == nullptr)
            return Fail(tess);
        degenerate = true;
    }
    if (degenerate)
        return AddRightEdges(tess, regionUp, eBottomLeft->originNext, eTopLeft, eTopLeft, true);

    MeshHalfEdge* eNew = VertexBefore(eLo->origin, eUp->origin) ? OriginPrevious(eLo) : eUp;
    eNew = MeshConnect(*tess.mesh, LeftPrevious(eBottomLeft), eNew);
    if (eNew == nullptr)
        return Fail(tess);
    // No clean-up yet: the new edge must be marked temporary before the walk.
    if (!AddRightEdges(tess, regionUp, eNew, eNew->originNext, eNew->originNext, false))
        return false;
    eNew->twin->region->temporaryEdge = true;
    return WalkDirtyRegions(tess, regionUp);
}

bool SweepEvent(PolygonTessellator& tess, MeshVertex* event)
{
    tess.event = event;
    // An edge reaching the event from the left is already the upper edge of a region.
    MeshHalfEdge* e = event->edge;
    while (e->region == nullptr)
    {
        e = e->originNext;
        if (e == event->edge)
            return ConnectLeftVertex(tess, event);
    }
    SweepRegion* regionUp = TopLeftRegion(tess, e->region);
    if (regionUp == nullptr)
        return Fail(tess);
    SweepRegion* region = RegionBelow(regionUp);
    MeshHalfEdge* eTopLeft = region->upperEdge;
    MeshHalfEdge* eBottomLeft = FinishLeftRegions(tess, region, nullptr);
    if (eBottomLeft == nullptr)
        return Fail(tess);
    if (eBottomLeft->originNext == eTopLeft)
        return ConnectRightVertex(tess, regionUp, eBottomLeft);
    return AddRightEdges(tess, regionUp, eBottomLeft->originNext, eTopLeft, eTopLeft, true);
}

// A horizontal edge from (smax, t) to (smin, t) bounding the sweep; winding 0, never inside.
bool AddSentinel(PolygonTessellator& tess, SweepReal smin, SweepReal smax, SweepReal t)
{
    SweepRegion* region = TakeRecord<SweepRegion>(*tess.regions);
    if (region == nullptr)
        return Fail(tess);
    MeshHalfEdge* e = MeshMakeEdge(*tess.mesh);
    if (e == nullptr)
    {
        GiveItem(*tess.regions, region);
        return Fail(tess);
    }
    e->origin->s = smax;
    e->origin->t = t;
    Destination(e)->s = smin;
    Destination(e)->t = t;
    tess.event = Destination(e);
    region->upperEdge = e;
    region->windingNumber = 0;
    region->inside = false;
    region->temporaryEdge = false;
    region->sentinel = true;
    region->dirty = false;
    region->node = DictionaryInsertBefore(tess, &tess.dictionary->head, region);
    if (region->node == nullptr)
    {
        GiveItem(*tess.regions, region);
        return Fail(tess);
    }
    e->region = region;
    return true;
}

bool InitEdgeDictionary(PolygonTessellator& tess)
{
    tess.dictionary = CreateSweepDictionary(tess.allocator);
    if (tess.dictionary == nullptr)
        return Fail(tess);
    const SweepReal w = (tess.boundsMax[0] - tess.boundsMin[0]) + SweepReal(0.01);
    const SweepReal h = (tess.boundsMax[1] - tess.boundsMin[1]) + SweepReal(0.01);
    const SweepReal smin = tess.boundsMin[0] - w;
    const SweepReal smax = tess.boundsMax[0] + w;
    const SweepReal tmin = tess.boundsMin[1] - h;
    const SweepReal tmax = tess.boundsMax[1] + h;
    return AddSentinel(tess, smin, smax, tmin) && AddSentinel(tess, smin, smax, tmax);
}

void DoneEdgeDictionary(PolygonTessellator& tess)
{
    if (tess.dictionary == nullptr)
        return;
    // What is left: the two sentinels and at most one temporary edge.
    SweepRegion* region;
    while ((region = tess.dictionary->head.next->key) != nullptr)
        DeleteRegion(tess, region);
    DestroySweepDictionary(tess.dictionary, tess.allocator);
    tess.dictionary = nullptr;
}

// Zero-length edges go (their vertices made one) and so do contours of one or two edges.
bool RemoveDegenerateEdges(PolygonTessellator& tess)
{
    HalfEdgeMesh& mesh = *tess.mesh;
    MeshHalfEdge* eHead = &mesh.edgeHead.edge;
    MeshHalfEdge* eNext;
    for (MeshHalfEdge* e = eHead->next; e != eHead; e = eNext)
    {
        eNext = e->next;
        MeshHalfEdge* eLnext = e->leftNext;
        if (VertexEqual(e->origin, Destination(e)) && e->leftNext->leftNext != e)
        {
            if (!MeshSplice(mesh, eLnext, e) || !MeshDelete(mesh, e))
                return Fail(tess);
            e = eLnext;
            eLnext = e->leftNext;
        }
        if (eLnext->leftNext == e)
        {
            if (eLnext != e)
            {
                if (eLnext == eNext || eLnext == eNext->twin)
                    eNext = eNext->next;
                if (!MeshDelete(mesh, eLnext))
                    return Fail(tess);
            }
            if (e == eNext || e == eNext->twin)
                eNext = eNext->next;
            if (!MeshDelete(mesh, e))
                return Fail(tess);
        }
    }
    return true;
}

bool InitEventQueue(PolygonTessellator& tess)
{
    int64_t vertexCount = 0;
    for (MeshVertex* v = tess.mesh->vertexHead.next; v != &tess.mesh->vertexHead; v = v->next)
        ++vertexCount;
    const int64_t capacity = vertexCount + std::max<int64_t>(kMinimumReservedIntersections, tess.allocator.reservedIntersections);
    if (capacity >= kInvalidEventHandle)
        return Fail(tess);
    tess.eventQueue = CreateEventQueue(tess.allocator, int32_t(capacity));
    if (tess.eventQueue == nullptr)
        return Fail(tess);
    SweepEventQueue& queue = *tess.eventQueue;
    queue.insertionBudget = std::max(kMinimumIntersections, vertexCount * kIntersectionsPerPoint);
    for (MeshVertex* v = tess.mesh->vertexHead.next; v != &tess.mesh->vertexHead; v = v->next)
    {
        v->eventHandle = EventQueueInsert(queue, tess.allocator, v);
        if (v->eventHandle == kInvalidEventHandle)
            return Fail(tess);
    }
    if (!EventQueueInit(queue, tess.allocator))
        return Fail(tess);
    return true;
}

// A face bounded by exactly two edges goes: one edge takes the other's windings.
bool RemoveDegenerateFaces(PolygonTessellator& tess)
{
    HalfEdgeMesh& mesh = *tess.mesh;
    MeshFace* fNext;
    for (MeshFace* f = mesh.faceHead.next; f != &mesh.faceHead; f = fNext)
    {
        fNext = f->next;
        MeshHalfEdge* e = f->edge;
        if (e->leftNext->leftNext == e)
        {
            AddWinding(e->originNext, e);
            if (!MeshDelete(mesh, e))
                return Fail(tess);
        }
    }
    return true;
}

// Marks every face inside or outside, leaving every inside face monotone.
bool ComputeInterior(PolygonTessellator& tess)
{
    if (!RemoveDegenerateEdges(tess) || !InitEventQueue(tess) || !InitEdgeDictionary(tess))
        return false;
    SweepEventQueue* queue = tess.eventQueue;
    while (!EventQueueEmpty(*queue))
    {
        MeshVertex* v = EventQueueExtractMinimum(*queue);
        if (v == nullptr)
            break;
        // Coincident vertices become one before it is processed.
        for (;;)
        {
            if (EventQueueEmpty(*queue))
                break;
            MeshVertex* vNext = EventQueueMinimum(*queue);
            if (vNext == nullptr || !VertexEqual(vNext, v))
                break;
            vNext = EventQueueExtractMinimum(*queue);
            if (!MeshSplice(*tess.mesh, v->edge, vNext->edge))
                return Fail(tess);
        }
        if (!SweepEvent(tess, v) || tess.failed)
            return Fail(tess);
        // A failed insertion destroyed the queue.
        queue = tess.eventQueue;
        if (queue == nullptr)
            return Fail(tess);
    }
    DoneEdgeDictionary(tess);
    DestroyEventQueue(tess.eventQueue, tess.allocator);
    tess.eventQueue = nullptr;
    return RemoveDegenerateFaces(tess);
}

// ---------------------------------------------------------------------------------------------
// Projection

// A normal from the points: the cross product of the longest extent with the point furthest
// from it, or, when all lie on a line, the axis along which the line runs least.
void ComputeNormal(const PolygonTessellator& tess, float normal[3])
{
    const MeshVertex* vHead = &tess.mesh->vertexHead;
    float minValue[3], maxValue[3];
    const MeshVertex* minVertex[3];
    const MeshVertex* maxVertex[3];
    const MeshVertex* first = vHead->next;
    for (int i = 0; i < 3; ++i)
    {
        minValue[i] = maxValue[i] = first->position[i];
        minVertex[i] = maxVertex[i] = first;
    }
    for (const MeshVertex* v = vHead->next; v != vHead; v = v->next)
        for (int i = 0; i < 3; ++i)
        {
            const float c = v->position[i];
            if (c < minValue[i])
            {
                minValue[i] = c;
                minVertex[i] = v;
            }
            if (c > maxValue[i])
            {
                maxValue[i] = c;
                maxVertex[i] = v;
            }
        }
    int i = 0;
    if (maxValue[1] - minValue[1] > maxValue[0] - minValue[0])
        i = 1;
    if (maxValue[2] - minValue[2] > maxValue[i] - minValue[i])
        i = 2;
    if (!(minValue[i] < maxValue[i]))
    {
        normal[0] = normal[1] = 0.0f;
        normal[2] = 1.0f;
        return;
    }
    const MeshVertex* v1 = minVertex[i];
    const MeshVertex* v2 = maxVertex[i];
    const float d1[3] = {v1->position[0] - v2->position[0], v1->position[1] - v2->position[1], v1->position[2] - v2->position[2]};
    float maxLength2 = 0.0f;
    for (const MeshVertex* v = vHead->next; v != vHead; v = v->next)
    {
        const float d2[3] = {v->position[0] - v2->position[0], v->position[1] - v2->position[1], v->position[2] - v2->position[2]};
        const float c[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
        const float length2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        if (length2 > maxLength2)
        {
            maxLength2 = length2;
            normal[0] = c[0];
            normal[1] = c[1];
            normal[2] = c[2];
        }
    }
    if (!(maxLength2 > 0.0f))
    {
        normal[0] = normal[1] = normal[2] = 0.0f;
        int shortest = 0;
        if (std::fabs(d1[1]) < std::fabs(d1[0]))
            shortest = 1;
        if (std::fabs(d1[2]) < std::fabs(d1[shortest]))
            shortest = 2;
        normal[shortest] = 1.0f;
    }
}

// Turns the plane over when the contours' total signed area is negative.
void CheckOrientation(PolygonTessellator& tess)
{
    HalfEdgeMesh& mesh = *tess.mesh;
    SweepReal area = 0;
    for (MeshFace* f = mesh.faceHead.next; f != &mesh.faceHead; f = f->next)
    {
        MeshHalfEdge* e = f->edge;
        if (e->winding <= 0)
            continue;
        do
        {
            area += (e->origin->s - Destination(e)->s) * (e->origin->t + Destination(e)->t);
            e = e->leftNext;
        } while (e != f->edge);
    }
    if (area < 0)
    {
        for (MeshVertex* v = mesh.vertexHead.next; v != &mesh.vertexHead; v = v->next)
            v->t = -v->t;
        for (float& axis : tess.tAxis)
            axis = -axis;
    }
}

// s and t of every vertex and their bounding box; false when they are too far out to sweep.
bool ProjectPolygon(PolygonTessellator& tess)
{
    float normal[3] = {tess.normal[0], tess.normal[1], tess.normal[2]};
    bool computed = false;
    if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f)
    {
        ComputeNormal(tess, normal);
        computed = true;
    }
    int i = 0;
    if (std::fabs(normal[1]) > std::fabs(normal[i]))
        i = 1;
    if (std::fabs(normal[2]) > std::fabs(normal[i]))
        i = 2;
    for (int k = 0; k < 3; ++k)
        tess.sAxis[k] = tess.tAxis[k] = 0.0f;
    tess.sAxis[(i + 1) % 3] = 1.0f;
    tess.tAxis[(i + 2) % 3] = normal[i] > 0.0f ? 1.0f : -1.0f;
    HalfEdgeMesh& mesh = *tess.mesh;
    for (MeshVertex* v = mesh.vertexHead.next; v != &mesh.vertexHead; v = v->next)
    {
        v->s = SweepReal(v->position[0] * tess.sAxis[0] + v->position[1] * tess.sAxis[1] + v->position[2] * tess.sAxis[2]);
        v->t = SweepReal(v->position[0] * tess.tAxis[0] + v->position[1] * tess.tAxis[1] + v->position[2] * tess.tAxis[2]);
    }
    if (computed)
        CheckOrientation(tess);
    bool first = true;
    for (MeshVertex* v = mesh.vertexHead.next; v != &mesh.vertexHead; v = v->next)
    {
        if (first)
        {
            tess.boundsMin[0] = tess.boundsMax[0] = v->s;
            tess.boundsMin[1] = tess.boundsMax[1] = v->t;
            first = false;
        }
        tess.boundsMin[0] = std::min(tess.boundsMin[0], v->s);
        tess.boundsMax[0] = std::max(tess.boundsMax[0], v->s);
        tess.boundsMin[1] = std::min(tess.boundsMin[1], v->t);
        tess.boundsMax[1] = std::max(tess.boundsMax[1], v->t);
    }
    for (int k = 0; k < 2; ++k)
        if (!(std::fabs(tess.boundsMin[k]) <= kCoordinateLimit && std::fabs(tess.boundsMax[k]) <= kCoordinateLimit))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// After the sweep

// Cuts a monotone face into triangles from its two chains, then fans the rest from the leftmost
// vertex. False when the mesh cannot grow or the face turns out not to be monotone.
bool TessellateMonotoneFace(HalfEdgeMesh& mesh, MeshFace* face)
{
    const int32_t corners = CountFaceVertices(face);
    if (corners < 3)
        return true;
    // Rounding could leave a face that is not quite monotone; the walks are bounded by its size.
    const int64_t limit = int64_t(corners) * 2 + 4;
    MeshHalfEdge* up = face->edge;
    int64_t steps = 0;
    for (; VertexBefore(Destination(up), up->origin); up = LeftPrevious(up))
        if (++steps > limit)
            return false;
    for (; VertexBefore(up->origin, Destination(up)); up = up->leftNext)
        if (++steps > limit)
            return false;
    MeshHalfEdge* lo = LeftPrevious(up);
    while (up->leftNext != lo)
    {
        if (++steps > 4 * limit)
            return false;
        if (VertexBefore(Destination(up), lo->origin))
        {
            // up's destination lies left: triangles can be cut from lo's origin.
            while (lo->leftNext != up && (EdgeGoesLeft(lo->leftNext) || VerticalSide(lo->origin, Destination(lo), Destination(lo->leftNext)) <= 0.0f))
            {
                MeshHalfEdge* e = MeshConnect(mesh, lo->leftNext, lo);
                if (e == nullptr)
                    return false;
                lo = e->twin;
            }
            lo = LeftPrevious(lo);
        }
        else
        {
            while (lo->leftNext != up && (EdgeGoesRight(LeftPrevious(up)) || VerticalSide(Destination(up), up->origin, LeftPrevious(up)->origin) >= 0.0f))
            {
                MeshHalfEdge* e = MeshConnect(mesh, up, LeftPrevious(up));
                if (e == nullptr)
                    return false;
                up = e->twin;
            }
            up = up->leftNext;
        }
    }
    while (lo->leftNext->leftNext != up)
    {
        MeshHalfEdge* e = MeshConnect(mesh, lo->leftNext, lo);
        if (e == nullptr)
            return false;
        lo = e->twin;
    }
    return true;
}

bool TessellateInterior(HalfEdgeMesh& mesh)
{
    MeshFace* next;
    for (MeshFace* f = mesh.faceHead.next; f != &mesh.faceHead; f = next)
    {
        // New triangles go before f and are not met again.
        next = f->next;
        if (f->inside && !TessellateMonotoneFace(mesh, f))
            return false;
    }
    return true;
}

// Boundary edges get winding +1 with the inside on their left (-1 otherwise); the others go.
bool KeepBoundaryEdges(HalfEdgeMesh& mesh)
{
    MeshHalfEdge* eHead = &mesh.edgeHead.edge;
    MeshHalfEdge* eNext;
    for (MeshHalfEdge* e = eHead->next; e != eHead; e = eNext)
    {
        eNext = e->next;
        if (RightFace(e)->inside != e->leftFace->inside)
            e->winding = e->leftFace->inside ? 1 : -1;
        else if (!MeshDelete(mesh, e))
            return false;
    }
    return true;
}

// Deletes each edge between two inside faces whose union stays convex and small enough.
bool MergeConvexFaces(HalfEdgeMesh& mesh, int32_t maxVerticesPerFace)
{
    MeshHalfEdge* eHead = &mesh.edgeHead.edge;
    MeshHalfEdge* eNext;
    for (MeshHalfEdge* e = eHead->next; e != eHead; e = eNext)
    {
        eNext = e->next;
        MeshHalfEdge* eTwin = e->twin;
        if (!e->leftFace->inside || !eTwin->leftFace->inside)
            continue;
        if (CountFaceVertices(e->leftFace) + CountFaceVertices(eTwin->leftFace) - 2 > maxVerticesPerFace)
            continue;
        const MeshVertex* va = LeftPrevious(e)->origin;
        const MeshVertex* vb = e->origin;
        const MeshVertex* vc = Destination(eTwin->leftNext);
        const MeshVertex* vd = LeftPrevious(eTwin)->origin;
        const MeshVertex* ve = eTwin->origin;
        const MeshVertex* vf = Destination(e->leftNext);
        if (CounterClockwise(va, vb, vc) && CounterClockwise(vd, ve, vf))
        {
            if (e == eNext || e == eNext->twin)
                eNext = eNext->next;
            if (!MeshDelete(mesh, e))
                return false;
        }
    }
    return true;
}

inline bool EdgeIsInternal(const MeshHalfEdge* e)
{
    return RightFace(e) != nullptr && RightFace(e)->inside;
}

SweepReal InCircle(const MeshVertex* v, const MeshVertex* a, const MeshVertex* b, const MeshVertex* c)
{
    const SweepReal adx = a->s - v->s, ady = a->t - v->t;
    const SweepReal bdx = b->s - v->s, bdy = b->t - v->t;
    const SweepReal cdx = c->s - v->s, cdy = c->t - v->t;
    return (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
        (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
}

bool EdgeIsLocallyDelaunay(const MeshHalfEdge* e)
{
    return InCircle(e->twin->leftNext->leftNext->origin, e->leftNext->origin, e->leftNext->leftNext->origin, e->origin) < 0;
}

struct DelaunayStackNode
{
    MeshHalfEdge* edge;
    DelaunayStackNode* next;
};

// Flips inner edges of the triangles until each is locally Delaunay, at most F^2 pops for F
// inside faces (the in-circle test is not exact). False when the stack's pool cannot grow.
bool RefineDelaunay(HalfEdgeMesh& mesh, const TessellatorAllocator& allocator)
{
    ItemPool* nodes = CreateItemPool(allocator, sizeof(DelaunayStackNode), kDelaunayNodePoolSize, "CDT nodes");
    if (nodes == nullptr)
        return false;
    DelaunayStackNode* top = nullptr;
    bool ok = true;
    auto push = [&](MeshHalfEdge* e) {
        DelaunayStackNode* node = TakeRecord<DelaunayStackNode>(*nodes);
        if (node == nullptr)
            return false;
        node->edge = e;
        node->next = top;
        top = node;
        return true;
    };
    int64_t faceCount = 0;
    for (MeshFace* f = mesh.faceHead.next; f != &mesh.faceHead && ok; f = f->next)
    {
        if (!f->inside)
            continue;
        MeshHalfEdge* e = f->edge;
        do
        {
            e->mark = EdgeIsInternal(e) ? 1 : 0;
            if (e->mark != 0 && e->twin->mark == 0 && !push(e))
                ok = false;
            e = e->leftNext;
        } while (e != f->edge && ok);
        ++faceCount;
    }
    const int64_t maxPops = faceCount * faceCount;
    for (int64_t pops = 0; ok && top != nullptr && pops < maxPops; ++pops)
    {
        DelaunayStackNode* node = top;
        top = node->next;
        MeshHalfEdge* e = node->edge;
        GiveItem(*nodes, node);
        e->mark = e->twin->mark = 0;
        if (EdgeIsLocallyDelaunay(e))
            continue;
        MeshFlipEdge(e);
        MeshHalfEdge* around[4] = {e->leftNext, LeftPrevious(e), e->twin->leftNext, LeftPrevious(e->twin)};
        for (MeshHalfEdge* edge : around)
        {
            if (edge->mark == 0 && EdgeIsInternal(edge))
            {
                edge->mark = edge->twin->mark = 1;
                if (!push(edge))
                {
                    ok = false;
                    break;
                }
            }
        }
    }
    DestroyItemPool(nodes);
    return ok;
}

void* AllocateOutput(PolygonTessellator& tess, uint64_t bytes)
{
    // Never zero bytes: a null answer means a refusal.
    if (bytes > UINT32_MAX)
        return nullptr;
    return tess.allocator.allocate(tess.allocator.context, uint32_t(std::max<uint64_t>(bytes, sizeof(int32_t))));
}

int32_t NeighbourFace(const MeshHalfEdge* e)
{
    const MeshFace* right = RightFace(e);
    return right != nullptr && right->inside ? right->n : kUndefined;
}

void OutputPolygons(PolygonTessellator& tess, ElementKind elementKind, int32_t polygonSize, int32_t vertexSize)
{
    HalfEdgeMesh& mesh = *tess.mesh;
    if (polygonSize > 3 && !MergeConvexFaces(mesh, polygonSize))
    {
        tess.outOfMemory = true;
        return;
    }
    for (MeshVertex* v = mesh.vertexHead.next; v != &mesh.vertexHead; v = v->next)
        v->n = kUndefined;
    int32_t faceCount = 0;
    int32_t vertexCount = 0;
    for (MeshFace* f = mesh.faceHead.next; f != &mesh.faceHead; f = f->next)
    {
        f->n = kUndefined;
        if (!f->inside)
            continue;
        MeshHalfEdge* e = f->edge;
        do
        {
            if (e->origin->n == kUndefined)
                e->origin->n = vertexCount++;
            e = e->leftNext;
        } while (e != f->edge);
        f->n = faceCount++;
    }
    const uint64_t elementSlots = uint64_t(faceCount) * uint64_t(polygonSize) * (elementKind == ElementKind::ConnectedPolygons ? 2u : 1u);
    tess.elements = static_cast<int32_t*>(AllocateOutput(tess, elementSlots * sizeof(int32_t)));
    tess.vertices = tess.elements != nullptr ? static_cast<float*>(AllocateOutput(tess, uint64_t(vertexCount) * uint64_t(vertexSize) * sizeof(float))) : nullptr;
    tess.vertexIndices = tess.vertices != nullptr ? static_cast<int32_t*>(AllocateOutput(tess, uint64_t(vertexCount) * sizeof(int32_t))) : nullptr;
    if (tess.vertexIndices == nullptr)
    {
        tess.outOfMemory = true;
        return;
    }
    tess.elementCount = faceCount;
    tess.vertexCount = vertexCount;
    for (MeshVertex* v = mesh.vertexHead.next; v != &mesh.vertexHead; v = v->next)
    {
        if (v->n == kUndefined)
            continue;
        float* out = tess.vertices + size_t(v->n) * size_t(vertexSize);
        out[0] = v->position[0];
        out[1] = v->position[1];
        if (vertexSize > 2)
            out[2] = v->position[2];
        tess.vertexIndices[v->n] = v->inputIndex;
    }
    int32_t* elements = tess.elements;
    for (MeshFace* f = mesh.faceHead.next; f != &mesh.faceHead; f = f->next)
    {
        if (!f->inside)
            continue;
        int32_t corners = 0;
        MeshHalfEdge* e = f->edge;
        do
        {
            // A merged face never holds more than polygonSize corners; the bound guards memory.
            if (corners < polygonSize)
                *elements++ = e->origin->n;
            ++corners;
            e = e->leftNext;
        } while (e != f->edge);
        for (int32_t k = corners; k < polygonSize; ++k)
            *elements++ = kUndefined;
        if (elementKind != ElementKind::ConnectedPolygons)
            continue;
        corners = 0;
        e = f->edge;
        do
        {
            if (corners < polygonSize)
                *elements++ = NeighbourFace(e);
            ++corners;
            e = e->leftNext;
        } while (e != f->edge);
        for (int32_t k = corners; k < polygonSize; ++k)
            *elements++ = kUndefined;
    }
}

void OutputContours(PolygonTessellator& tess, int32_t vertexSize)
{
    HalfEdgeMesh& mesh = *tess.mesh;
    int64_t vertexCount = 0;
    int32_t contourCount = 0;
    for (MeshFace* f = mesh.faceHead.next; f != &mesh.faceHead; f = f->next)
    {
        if (!f->inside)
            continue;
        vertexCount += CountFaceVertices(f);
        ++contourCount;
    }
    if (vertexCount > INT32_MAX)
    {
        tess.outOfMemory = true;
        return;
    }
    tess.elements = static_cast<int32_t*>(AllocateOutput(tess, uint64_t(contourCount) * 2 * sizeof(int32_t)));
    tess.vertices = tess.elements != nullptr ? static_cast<float*>(AllocateOutput(tess, uint64_t(vertexCount) * uint64_t(vertexSize) * sizeof(float))) : nullptr;
    tess.vertexIndices = tess.vertices != nullptr ? static_cast<int32_t*>(AllocateOutput(tess, uint64_t(vertexCount) * sizeof(int32_t))) : nullptr;
    if (tess.vertexIndices == nullptr)
    {
        tess.outOfMemory = true;
        return;
    }
    tess.vertexCount = int32_t(vertexCount);
    tess.elementCount = contourCount;
    float* vertices = tess.vertices;
    int32_t* indices = tess.vertexIndices;
    int32_t* elements = tess.elements;
    int32_t start = 0;
    for (MeshFace* f = mesh.faceHead.next; f != &mesh.faceHead; f = f->next)
    {
        if (!f->inside)
            continue;
        int32_t count = 0;
        MeshHalfEdge* e = f->edge;
        do
        {
            *vertices++ = e->origin->position[0];
            *vertices++ = e->origin->position[1];
            if (vertexSize > 2)
                *vertices++ = e->origin->position[2];
            *indices++ = e->origin->inputIndex;
            ++count;
            e = e->leftNext;
        } while (e != f->edge);
        elements[0] = start;
        elements[1] = count;
        elements += 2;
        start += count;
    }
}

void ReleaseOutput(PolygonTessellator& tess)
{
    const TessellatorAllocator& allocator = tess.allocator;
    if (tess.vertices != nullptr)
        allocator.release(allocator.context, tess.vertices);
    if (tess.vertexIndices != nullptr)
        allocator.release(allocator.context, tess.vertexIndices);
    if (tess.elements != nullptr)
        allocator.release(allocator.context, tess.elements);
    tess.vertices = nullptr;
    tess.vertexIndices = nullptr;
    tess.elements = nullptr;
    tess.vertexCount = 0;
    tess.elementCount = 0;
}

// The sweep's structures and the mesh go; the region pool stays with the tessellator.
void DiscardSweep(PolygonTessellator& tess)
{
    DestroyEventQueue(tess.eventQueue, tess.allocator);
    tess.eventQueue = nullptr;
    if (tess.dictionary != nullptr)
    {
        // Regions still in the dictionary are only returned to their pool.
        for (SweepDictionaryNode* node = tess.dictionary->head.next; node != &tess.dictionary->head; node = node->next)
            GiveItem(*tess.regions, node->key);
        DestroySweepDictionary(tess.dictionary, tess.allocator);
        tess.dictionary = nullptr;
    }
    DestroyHalfEdgeMesh(tess.mesh, tess.allocator);
    tess.mesh = nullptr;
}

void* EngineAllocate(void*, uint32_t size)
{
    return AllocateMemoryWithOptions(size, 16, MemLabelIdentifier::Geometry, AllocateOptionMayFail, __FILE__, __LINE__);
}

void* EngineReallocate(void*, void* block, uint32_t size)
{
    return ReallocateMemory(block, size, 16, MemLabelIdentifier::Geometry, AllocateOptionMayFail, __FILE__, __LINE__);
}

void EngineRelease(void*, void* block)
{
    KESTU_FREE(MemLabelIdentifier::Geometry, block);
}

constexpr TessellatorAllocator kEngineTessellatorAllocator = {&EngineAllocate, &EngineReallocate, &EngineRelease, nullptr, 0, 0, 0, 0, 0, 0};

void ApplyPoolSize(int32_t& size, int32_t fallback)
{
    if (size == 0)
        size = fallback;
    size = std::clamp(size, kMinimumPoolItems, kMaximumPoolItems);
}
} // namespace

PolygonTessellator* CreatePolygonTessellator(const TessellatorAllocator* allocator)
{
    const TessellatorAllocator& record = allocator != nullptr ? *allocator : kEngineTessellatorAllocator;
    if (record.allocate == nullptr || record.release == nullptr)
        return nullptr;
    PolygonTessellator* tess = static_cast<PolygonTessellator*>(record.allocate(record.context, uint32_t(sizeof(PolygonTessellator))));
    if (tess == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(tess), 0, sizeof(PolygonTessellator));
    tess->allocator = record;
    TessellatorAllocator& own = tess->allocator;
    ApplyPoolSize(own.edgePoolSize, kDefaultEdgePoolSize);
    ApplyPoolSize(own.vertexPoolSize, kDefaultVertexPoolSize);
    ApplyPoolSize(own.facePoolSize, kDefaultFacePoolSize);
    ApplyPoolSize(own.dictionaryNodePoolSize, kDefaultDictionaryNodePoolSize);
    ApplyPoolSize(own.regionPoolSize, kDefaultRegionPoolSize);
    own.reservedIntersections = std::max(record.reservedIntersections, kMinimumReservedIntersections);
    tess->windingRule = WindingRule::Odd;
    tess->regions = CreateItemPool(own, sizeof(SweepRegion), own.regionPoolSize, "Regions");
    if (tess->regions == nullptr)
    {
        record.release(record.context, tess);
        return nullptr;
    }
    return tess;
}

void DestroyPolygonTessellator(PolygonTessellator* tess)
{
    if (tess == nullptr)
        return;
    DiscardSweep(*tess);
    DestroyItemPool(tess->regions);
    ReleaseOutput(*tess);
    const TessellatorAllocator allocator = tess->allocator;
    allocator.release(allocator.context, tess);
}

void SetTessellatorOption(PolygonTessellator* tess, TessellatorOption option, bool value)
{
    if (tess == nullptr)
        return;
    if (option == TessellatorOption::ConstrainedDelaunay)
        tess->constrainedDelaunay = value;
    else if (option == TessellatorOption::ReverseContours)
        tess->reverseContours = value;
}

void AddContour(PolygonTessellator* tess, int32_t size, const void* points, int32_t stride, int32_t count)
{
    if (tess == nullptr || points == nullptr || count <= 0 || (size != 2 && size != 3))
        return;
    if (tess->outOfMemory)
        return;
    if (tess->mesh == nullptr)
    {
        tess->mesh = CreateHalfEdgeMesh(tess->allocator);
        if (tess->mesh == nullptr)
        {
            tess->outOfMemory = true;
            return;
        }
    }
    HalfEdgeMesh& mesh = *tess->mesh;
    const uint8_t* bytes = static_cast<const uint8_t*>(points);
    MeshHalfEdge* e = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(xyz, bytes + int64_t(i) * int64_t(stride), sizeof(float) * size_t(size));
        if (e == nullptr)
        {
            // The first point: a self-loop of one vertex and one edge.
            e = MeshMakeEdge(mesh);
            if (e == nullptr || !MeshSplice(mesh, e, e->twin))
            {
                tess->outOfMemory = true;
                return;
            }
        }
        else
        {
            // The new vertex follows the previous one around the contour's left face.
            if (MeshSplitEdge(mesh, e) == nullptr)
            {
                tess->outOfMemory = true;
                return;
            }
            e = e->leftNext;
        }
        for (int k = 0; k < 3; ++k)
        {
            if (!(std::fabs(xyz[k]) <= kCoordinateLimit))
                tess->invalidInput = true;
            e->origin->position[k] = xyz[k];
        }
        e->origin->inputIndex = tess->vertexIndexCounter++;
        // A counter-clockwise contour adds 1 to the winding number of what it encloses.
        e->winding = tess->reverseContours ? -1 : 1;
        e->twin->winding = tess->reverseContours ? 1 : -1;
    }
}

int32_t Tessellate(PolygonTessellator* tess, WindingRule windingRule, ElementKind elementKind, int32_t polygonSize, int32_t vertexSize,
    const float* normal)
{
    if (tess == nullptr)
        return 0;
    ReleaseOutput(*tess);
    tess->vertexIndexCounter = 0;
    if (normal != nullptr)
        std::memcpy(tess->normal, normal, sizeof(tess->normal));
    tess->windingRule = windingRule;
    vertexSize = std::clamp(vertexSize, 2, 3);
    tess->failed = false;
    const bool invalidInput = tess->invalidInput;
    tess->invalidInput = false;

    if (tess->mesh == nullptr)
    {
        tess->outOfMemory = false;
        return 0;
    }
    const bool finiteNormal = std::isfinite(tess->normal[0]) && std::isfinite(tess->normal[1]) && std::isfinite(tess->normal[2]);
    const bool knownKind = elementKind == ElementKind::Polygons || elementKind == ElementKind::ConnectedPolygons || elementKind == ElementKind::BoundaryContours;
    bool ok = !invalidInput && finiteNormal && knownKind && polygonSize >= 3 && ProjectPolygon(*tess) && ComputeInterior(*tess);
    if (ok)
    {
        HalfEdgeMesh& mesh = *tess->mesh;
        if (elementKind == ElementKind::BoundaryContours)
            ok = KeepBoundaryEdges(mesh);
        else
        {
            ok = TessellateInterior(mesh);
            if (ok && tess->constrainedDelaunay)
                ok = RefineDelaunay(mesh, tess->allocator);
        }
        if (ok)
        {
            if (elementKind == ElementKind::BoundaryContours)
                OutputContours(*tess, vertexSize);
            else
                OutputPolygons(*tess, elementKind, polygonSize, vertexSize);
        }
    }
    DiscardSweep(*tess);
    const bool outOfMemory = tess->outOfMemory;
    tess->outOfMemory = false;
    if (!ok || outOfMemory)
    {
        ReleaseOutput(*tess);
        return 0;
    }
    return 1;
}

const float* GetVertices(const PolygonTessellator* tess)
{
    return tess->vertices;
}

int32_t GetVertexCount(const PolygonTessellator* tess)
{
    return tess->vertexCount;
}

const int32_t* GetVertexIndices(const PolygonTessellator* tess)
{
    return tess->vertexIndices;
}

const int32_t* GetElements(const PolygonTessellator* tess)
{
    return tess->elements;
}

int32_t GetElementCount(const PolygonTessellator* tess)
{
    return tess->elementCount;
}
