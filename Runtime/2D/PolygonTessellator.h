// The polygon tessellator: closed contours in (they may overlap, cross themselves and hold
// holes), the area a winding rule fills out as convex polygons of at most polygonSize vertices,
// with their neighbours, or as the boundary contours of that area. Each user creates one, adds
// its contours, tessellates once, reads the output and destroys it.
//
// The contours become a half-edge mesh (quad-edge, one orientation). They are projected onto
// their plane, and a sweep from left to right in the projected (s, t) keeps the edges that cross
// the sweep line in a sorted dictionary of regions, takes the vertices from an event queue
// (sorted once, a heap for the points it makes where edges cross), splits edges where they touch
// or cross, joins coincident vertices and adds the edges that leave every face monotone, marking
// each face inside or outside. Inside faces are then triangulated, and triangles merged across
// shared edges while the pieces stay convex and small enough. Output vertices are the contours'
// points and the crossings, each once.
//
// Everything small comes from pools of the caller's allocator: "Mesh Edges", "Mesh Vertices",
// "Mesh Faces" (the mesh's), "Dict" (the sweep dictionary's), "Regions" (the tessellator's) and
// "CDT nodes" (the Delaunay refinement's). Any thread, one tessellator per thread.
#pragma once
#include <cstdint>

enum class WindingRule : int32_t
{
    Odd = 0,
    NonZero = 1,
    Positive = 2,
    Negative = 3,
    AbsAtLeastTwo = 4,
};

enum class ElementKind : int32_t
{
    Polygons = 0,
    ConnectedPolygons = 1,
    BoundaryContours = 2,
};

// Where a tessellator takes its memory: the callbacks (sizes in bytes) with the context passed to
// each, copied into the tessellator at creation. The pool sizes are items per pool block (0 takes
// the default 512, 512, 256, 512, 256; others are clamped to [16, 4096]). reservedIntersections is
// extra room in the event queue for points made where contours cross (at least 8).
struct TessellatorAllocator
{
    void* (*allocate)(void* context, uint32_t size);
    void* (*reallocate)(void* context, void* block, uint32_t size);
    void (*release)(void* context, void* block);
    void* context;
    int32_t edgePoolSize;
    int32_t vertexPoolSize;
    int32_t facePoolSize;
    int32_t dictionaryNodePoolSize;
    int32_t regionPoolSize;
    int32_t reservedIntersections;
};

struct PolygonTessellator;

// Null when the allocator gives nothing for the tessellator or its region pool. Without an
// allocator the engine's heap (Geometry label) serves.
PolygonTessellator* CreatePolygonTessellator(const TessellatorAllocator* allocator = nullptr);
void DestroyPolygonTessellator(PolygonTessellator* tessellator);

// Both off at creation; no user of the engine turns them on. ConstrainedDelaunay flips the
// triangles' inner edges until each is locally Delaunay (triangles only); ReverseContours makes a
// clockwise contour add 1 to the winding number instead.
enum class TessellatorOption : int32_t
{
    ConstrainedDelaunay = 0,
    ReverseContours = 1,
};
void SetTessellatorOption(PolygonTessellator* tessellator, TessellatorOption option, bool value);

// size 2 (x, y; z is 0) or 3 (x, y, z); stride in bytes between points. The contour is closed;
// counter-clockwise (in the projected plane) adds 1 to the winding number of the area it encloses.
// Each point takes the next input index (counted from 0 since the last Tessellate).
void AddContour(PolygonTessellator* tessellator, int32_t size, const void* points, int32_t stride, int32_t count);
// 1 on success; the contours added are consumed either way. Fails (0) with no contours, for
// points or a normal that are not finite or lie beyond 1e18, an unknown element kind, a
// polygonSize below 3, input that crosses itself too often to sweep, or when the allocator refuses
// memory (also while the contours were added). vertexSize is clamped to [2, 3]. A null normal
// keeps the stored one ((0, 0, 0) at creation: computed from the points, and the plane then turns
// so that the contours' total signed area is not negative).
int32_t Tessellate(PolygonTessellator* tessellator, WindingRule windingRule, ElementKind elementKind, int32_t polygonSize, int32_t vertexSize,
    const float* normal);
// vertexSize floats per vertex.
const float* GetVertices(const PolygonTessellator* tessellator);
int32_t GetVertexCount(const PolygonTessellator* tessellator);
// Per output vertex, the input index of its point, -1 for a point made where edges cross.
const int32_t* GetVertexIndices(const PolygonTessellator* tessellator);
// Polygons: polygonSize indices per polygon (counter-clockwise in the projected plane), empty
// trailing slots -1. ConnectedPolygons: then polygonSize neighbour numbers, the polygon across the
// edge from corner k to k + 1 or -1. BoundaryContours: per contour (first vertex, vertex count).
const int32_t* GetElements(const PolygonTessellator* tessellator);
int32_t GetElementCount(const PolygonTessellator* tessellator);
