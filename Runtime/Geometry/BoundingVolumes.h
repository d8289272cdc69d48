// Boxes placed by matrices, box corners, point-to-box distance and containment tests that
// renderers, particles, text, culling and the 2D colliders share. None allocates.
#pragma once
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

struct Capsule
{
    Vector3f start;
    Vector3f end;
    float radius;
};

struct Sphere
{
    Vector3f center;
    float radius;
};

// The box placed by m: the centre through the matrix, the extents through the absolute 3x3 part.
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out);
// The box around the eight placed corners; equal to TransformAABB for affine matrices.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out);
// The min/max box around the eight placed corners.
void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out);
// Corner k: centre +- extent on x by bit 0 of k, y by bit 1, z by bit 2 (set: plus).
void GetAABBCorners(const AABB& box, Vector3f corners[8]);
// 0 inside the box and on its surface.
float SqrDistancePointAABB(const Vector3f& point, const AABB& box);
// Touching faces count as inside.
bool IsAABBInsideAABB(const AABB& inner, const AABB& outer);
// Both end points strictly within the sphere's radius shrunk by the capsule's.
bool IsCapsuleInsideSphere(const Capsule& capsule, const Sphere& sphere);
