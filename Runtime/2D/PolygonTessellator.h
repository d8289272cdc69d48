// The polygon tessellator: closed contours in, the inside area under a winding rule out as convex
// polygons of at most polygonSize vertices. Each user creates one, adds its contours, tessellates
// once, reads the output and destroys it.
//
// The contours are projected onto their plane and cut into a planar arrangement (edges split where
// they touch or cross, coincident points made one); a sweep from left to right finds the winding
// number on both sides of every edge and keeps the edges between inside and outside, a second
// sweep adds the diagonals that leave every inside face monotone, and each face is triangulated
// from its own corners. Triangles are then merged across shared edges while the pieces stay
// convex and small enough. Output vertices are the contours' points and the crossings, each once.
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
// the room kept for points made where contours cross (at least 8).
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

// Null when the allocator gives nothing for the tessellator itself. Without an allocator the
// engine's heap (Geometry label) serves.
PolygonTessellator* CreatePolygonTessellator(const TessellatorAllocator* allocator = nullptr);
void DestroyPolygonTessellator(PolygonTessellator* tessellator);
// size 2 (x, y; z is 0) or 3 (x, y, z); stride in bytes between points. The contour is closed;
// counter-clockwise (in the projected plane) adds 1 to the winding number of the area it encloses.
void AddContour(PolygonTessellator* tessellator, int32_t size, const void* points, int32_t stride, int32_t count);
// 1 on success; the contours added are consumed either way. Fails (0) with no contours, for
// non-finite input, an unknown element kind, a polygonSize below 3, input whose crossings are
// too many to sweep, or when the allocator refuses the output (or refused a contour's points). vertexSize is clamped to [2, 3]. A null or zero normal is computed from the
// points, and the plane then turns so that the contours' total signed area is not negative.
int32_t Tessellate(PolygonTessellator* tessellator, WindingRule windingRule, ElementKind elementKind, int32_t polygonSize, int32_t vertexSize,
    const float* normal);
// vertexSize floats per vertex.
const float* GetVertices(const PolygonTessellator* tessellator);
int32_t GetVertexCount(const PolygonTessellator* tessellator);
// Polygons: polygonSize indices per polygon (counter-clockwise in the projected plane), empty
// trailing slots -1. ConnectedPolygons: then polygonSize neighbour numbers, the polygon across the
// edge from corner k to k + 1 or -1. BoundaryContours: per contour (first vertex, vertex count).
const int32_t* GetElements(const PolygonTessellator* tessellator);
int32_t GetElementCount(const PolygonTessellator* tessellator);
