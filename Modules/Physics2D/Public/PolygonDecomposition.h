// Free outlines (any number of paths, holes, self-touching shapes) into convex polygon shapes
// that the collision library accepts, and the integer-path helpers for outline merging (Clipper).
// The library asserts on degenerate polygons, so no shape is set from points that fail
// IsValidPolygon.
#pragma once
#include <cstddef>
#include <polyclipping/clipper.hpp>
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/Math/Matrix4x4.h"

namespace physics2d
{
constexpr float kWeldDistance = 0.0025f;
constexpr float kWeldDistance2 = 6.25e-6f;
constexpr float kSnapThreshold = 1.1920929e-6f;
constexpr float kCoordinateLimit2 = 1e12f;
constexpr int kMaxPolygonVertices = 8;
constexpr float kMinEdgeLength2 = 1.4210855e-14f;
constexpr float kMinPolygonArea = 1.1920929e-7f;
constexpr double kIntegerScale = 1e7;
constexpr double kCleanDistance = 1.415;

// The 2D part of m applied to p: (m00 x + m01 y + m03, m10 x + m11 y + m13).
b2Vec2 MapPoint(const Matrix4x4f& m, const Vector2f& p);

// True when b2PolygonShape::Set builds these points as one convex polygon: 3 to 8 points, at least
// 3 apart by the weld distance, a gift-wrapped hull of 3 to 8 points with edges and area above the
// library's limits.
bool IsValidPolygon(const b2Vec2* points, int count, float weld2);

// The path through m after adding offset, snapped near the axes and welded between consecutive
// points, into out (room for path.size() points). 0 when any point is not finite or lies beyond
// 10^6.
size_t TransformPath(const Polygon2D::TPath& path, const Matrix4x4f& m, const Vector2f& offset, b2Vec2* out, float weld2);

// Convex shapes of at most 8 vertices from the paths under the odd rule, appended to shapes; true
// when at least one was appended.
bool DecomposePolygon(PhysicsScene2D& scene, ColliderShapes2D& shapes, const Polygon2D& paths, const Matrix4x4f& m, const Vector2f& offset,
    float weld);

// One integer path (coordinates times 10^7) per source path. A path with a point that is not
// finite or out of the integer range is rejected (logged) and left empty.
void PathsToIntegerPaths(const Polygon2D& paths, ClipperLib::Paths& out, const Matrix4x4f& m, const Vector2f& offset);
// The union (non-zero fill) of closed paths, cleaned at 1.415 units. False, with a logged error,
// when the clipper refuses the paths.
bool UnionIntegerPaths(const ClipperLib::Paths& paths, ClipperLib::Paths& out);
void IntegerPathsToPaths(const ClipperLib::Paths& paths, Polygon2D& out, float scale);
} // namespace physics2d
