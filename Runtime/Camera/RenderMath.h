// Render maths the cameras, render loops and screen-space drawing share: orthographic matrices
// for drawing in pixels or in 0..1, rounding float rectangles to pixels, projecting points
// between world and screen through a camera's matrices, the frustum planes of a matrix, and
// scopes that put the device's matrices back (refreshing its cached frustum).
//
// Main thread: the device functions act on the device they are given or the main one.
#pragma once
#include <cstdint>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;

// Projection orthographic over the rectangle (near -1, far 100); with setView the view becomes
// the identity.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView);
// Projection orthographic over 0..1 with the given planes, view the identity.
void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane);
// The main device's viewport over the display's pixel rectangle, and its pixel matrices.
void SetupPixelScreen(int32_t displayIndex);
// The main device's viewport over the rectangle, rounded to pixels.
void SetViewportFromRect(const Rectf& rect);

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
// The same with the far plane normalised robustly, so that an infinitely far plane (a normal of
// zero) comes out as (0, 1, 0) with distance 0.
void ComputeFrustumPlanesSafeFar(const Matrix4x4f& matrix, Plane planes[6]);

// The device's cached frustum from its device projection times its view.
void RefreshDeviceFrustum(GfxDevice& device);

// The device's world, view and projection, set back (projection, view, world) when the scope
// ends; then the cached frustum is refreshed.
class SavedDeviceMatrices
{
public:
    explicit SavedDeviceMatrices(GfxDevice& device);
    ~SavedDeviceMatrices();
    SavedDeviceMatrices(const SavedDeviceMatrices&) = delete;
    SavedDeviceMatrices& operator=(const SavedDeviceMatrices&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for view and projection only.
class SavedViewProjection
{
public:
    explicit SavedViewProjection(GfxDevice& device);
    ~SavedViewProjection();
    SavedViewProjection(const SavedViewProjection&) = delete;
    SavedViewProjection& operator=(const SavedViewProjection&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// While single-pass stereo is on, the device's stereo constants are saved for the scope and put
// back at its end; otherwise the scope does nothing.
class DeviceStereoScope
{
public:
    explicit DeviceStereoScope(GfxDevice& device);
    ~DeviceStereoScope();
    DeviceStereoScope(const DeviceStereoScope&) = delete;
    DeviceStereoScope& operator=(const DeviceStereoScope&) = delete;

    bool IsActive() const { return m_Active; }

private:
    GfxDevice& m_Device;
    bool m_Active;
};
