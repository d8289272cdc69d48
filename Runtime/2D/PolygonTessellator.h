// The polygon tessellator: closed contours in, the inside area under a winding rule out as convex
// polygons of at most polygonSize vertices. Each user creates one, adds its contours, tessellates
// once, reads the output and destroys it.
//
// This first version sweeps the plane in horizontal slabs bounded by every vertex and every
// crossing of two edges; inside each slab the area between two edges is a trapezoid, and pieces
// stacked on each other are merged while they stay convex and small enough. Only 2D input and
// the Polygons output are served.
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

struct PolygonTessellator;

PolygonTessellator* CreatePolygonTessellator();
void DestroyPolygonTessellator(PolygonTessellator* tessellator);
// size 2 (x, y) or 3 (x, y, z; z is ignored); stride in bytes between points. The contour is
// closed; counter-clockwise adds 1 to the winding number of the area it encloses.
void AddContour(PolygonTessellator* tessellator, int32_t size, const void* points, int32_t stride, int32_t count);
// 1 on success. Fails (0) for non-finite input, an element kind other than Polygons, or a
// polygonSize below 3. vertexSize is clamped to [2, 3]; the normal is ignored (the plane is XY).
int32_t Tessellate(PolygonTessellator* tessellator, WindingRule windingRule, ElementKind elementKind, int32_t polygonSize, int32_t vertexSize,
    const float* normal);
// vertexSize floats per vertex.
const float* GetVertices(const PolygonTessellator* tessellator);
int32_t GetVertexCount(const PolygonTessellator* tessellator);
// polygonSize indices per polygon, empty trailing slots -1.
const int32_t* GetElements(const PolygonTessellator* tessellator);
int32_t GetElementCount(const PolygonTessellator* tessellator);
