// Geometry of camera and light volumes: frustum corners and slices, bounding spheres of
// slices, the part of a frustum inside a box with its extrusion along a direction, light
// pyramids and the clip-space box a convex polyhedron covers. Shadow cascades fit their
// volumes with the first ones, lights find their screen rectangles with the last ones.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

// Corners in the order of the clip cube's corners (-1, -1, -1), (1, -1, -1), (1, 1, -1),
// (-1, 1, -1), then the same at z = 1: corner i + 4 lies behind corner i.
constexpr int kFrustumCornerCount = 8;

// A convex polyhedron: faceCount faces of vertexCounts[f] vertices each, stored face after face.
struct ViewVolumePolyhedron
{
    const uint8_t* vertexCounts;
    int32_t faceCount;
    const Vector3f* vertices;
};

// The clip cube's corners through the clip-to-world matrix; (0, 0, 0) where |w| <= 1e-7.
void ComputeFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[kFrustumCornerCount]);
// The slice between depth fractions nearFraction and farFraction (0 the near face, 1 the far).
void SliceFrustumCorners(const Vector3f corners[kFrustumCornerCount], float nearFraction, float farFraction, Vector3f out[kFrustumCornerCount]);
// A sphere around the slice: around the far face's diagonal or the near face's when it holds
// the other face's corners, else through corners 0, 3, 5 and 7.
void ComputeFrustumBoundingSphere(const Vector3f corners[kFrustumCornerCount], Vector3f& centre, float& radius);
// The sphere through four points (determinants in double precision); false, nothing written,
// when the points are coplanar.
bool ComputeSphereThroughFourPoints(const Vector3f points[4], Vector3f& centre, float& radius);
// Appends the vertices of the frustum's faces clipped to the box, each followed by where a ray
// from it towards -direction leaves the box (when it meets the box). Nothing when no face is left.
void ClipFrustumToBoxAndExtrude(const Vector3f corners[kFrustumCornerCount], const Vector3f& direction, const MinMaxAABB& box, dynamic_array<Vector3f>& out);
// Appends the part of the polygon on the inner side of the plane (n . p + d >= 0) to out, and
// the points where its edges cross the plane to capPoints. Fewer than 3 points, or more than
// 255, give nothing. False when no point is left.
bool ClipPolygonByPlane(const Vector3f* points, size_t count, const Plane& plane, dynamic_array<Vector3f>& out, dynamic_array<Vector3f>& capPoints);
// Point 0 the matrix's translation, points 1 to 4 the matrix applied to (-h, -h, distance),
// (h, -h, distance), (h, h, distance), (-h, h, distance) with h = distance / divisor.
void ComputePyramidPoints(const Matrix4x4f& m, float distance, float divisor, Vector3f points[5]);
// The normalised-device box the polyhedron covers through the matrix after clipping behind the
// eye (w >= 0) and at the near plane (z + w >= 0), clamped to [-1, 1]; empty (minimum +inf,
// maximum -inf) when nothing is in view. At most 8 faces and 64 vertices, before and after each
// clipping step: a larger polyhedron gives the empty box.
void ComputeClippedNDCBounds(const ViewVolumePolyhedron& polyhedron, const Matrix4x4f& m, MinMaxAABB& box);

// The empty min/max box.
MinMaxAABB EmptyMinMaxAABB();
