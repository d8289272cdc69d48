// Render maths the cameras and render loops share: rounding float rectangles to pixels,
// projecting points between world and screen through a camera's matrices, and the frustum
// planes of a matrix.
#pragma once
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

// x and y rounded half up; the right and top edges rounded the same way, negative ones (and
// values that are no numbers) giving 0.
RectInt RectfToRectInt(const Rectf& rect);

// The screen point (pixels of the viewport; z the distance along the camera's forward axis) of a
// world point; false and (0, 0, 0) when it lies on the camera plane (|w| <= 1e-7).
bool ProjectPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport, Vector3f& out);
// The world point of a screen point at the distance z along the camera's forward axis; false
// and (0, 0, 0) when the point cannot be unprojected (an empty viewport, the camera plane, a
// degenerate matrix).
bool UnprojectPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport, Vector3f& out);

// Left, right, bottom, top, near and far planes of a matrix, normals of unit length.
void ComputeFrustumPlanes(const Matrix4x4f& matrix, Plane planes[6]);
