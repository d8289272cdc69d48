#include "Runtime/Camera/RenderMath.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/ScreenManager.h"

namespace
{
// Truncation toward zero of a value that must fit an int32; what does not fit, or is no number,
// gives 0 (or the nearest limit).
int32_t TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t RoundHalfUp(float value)
{
    const float shifted = value + 0.5f;
    return TruncateToInt(shifted >= 0.0f ? shifted : shifted - 0.99999994f);
}

int32_t RoundEdge(float value)
{
    const float shifted = value + 0.5f;
    return shifted > 0.0f ? TruncateToInt(shifted) : 0;
}

// m x (x, y, z, w).
void TransformHomogeneous(const Matrix4x4f& m, float x, float y, float z, float w, float out[4])
{
    for (int r = 0; r < 4; ++r)
        out[r] = m.Get(r, 0) * x + m.Get(r, 1) * y + m.Get(r, 2) * z + m.Get(r, 3) * w;
}

Vector3f Column(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}
} // namespace

RectInt RectfToRectInt(const Rectf& rect)
{
    const int32_t x = RoundHalfUp(rect.x);
    const int32_t y = RoundHalfUp(rect.y);
    const int32_t right = RoundEdge(rect.x + rect.width);
    const int32_t top = RoundEdge(rect.y + rect.height);
    return RectInt(x, y, int32_t(int64_t(right) - x), int32_t(int64_t(top) - y));
}

bool ProjectPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport, Vector3f& out)
{
    float clip[4];
    TransformHomogeneous(worldToClip, point.x, point.y, point.z, 1.0f, clip);
    if (!(std::fabs(clip[3]) > 1e-7f))
    {
        out = Vector3f();
        return false;
    }
    const Vector3f position = Column(cameraToWorld, 3);
    const Vector3f back = Column(cameraToWorld, 2);
    out.x = float(viewport.x) + (clip[0] / clip[3] + 1.0f) * float(viewport.width) * 0.5f;
    out.y = float(viewport.y) + (clip[1] / clip[3] + 1.0f) * float(viewport.height) * 0.5f;
    out.z = -Dot(point - position, back);
    return true;
}

bool UnprojectPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport, Vector3f& out)
{
    out = Vector3f();
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    const float ndcX = (screen.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
    const float ndcY = (screen.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
    float q[4];
    TransformHomogeneous(clipToWorld, ndcX, ndcY, 0.95f, 1.0f, q);
    // Written so that values that are no numbers (a degenerate matrix) fail too.
    if (!(std::fabs(q[3]) > 1e-7f))
        return false;
    const Vector3f point(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
    const Vector3f position = Column(cameraToWorld, 3);
    const Vector3f back = Column(cameraToWorld, 2);
    const float distance = -Dot(point - position, back);
    if (!(std::fabs(distance) >= 1e-6f))
        return false;
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    if (orthographic)
        out = point + back * (distance - screen.z);
    else
        out = position + (point - position) * (screen.z / distance);
    return true;
}

namespace
{
// Row r3 + sign x row r of the matrix, as plane (normal, distance) before normalising.
void FrustumPlaneRows(const Matrix4x4f& m, int index, Vector3f& normal, float& distance)
{
    const float* e = m.GetPtr();
    const int row = index / 2;
    const float sign = (index & 1) == 0 ? 1.0f : -1.0f;
    normal = Vector3f(e[3] + sign * e[row], e[7] + sign * e[4 + row], e[11] + sign * e[8 + row]);
    distance = e[15] + sign * e[12 + row];
}

Plane NormalisedPlane(const Vector3f& normal, float distance)
{
    const float inverseLength = 1.0f / Magnitude(normal);
    return Plane(normal * inverseLength, distance * inverseLength);
}
} // namespace

void ComputeFrustumPlanes(const Matrix4x4f& m, Plane planes[6])
{
    for (int i = 0; i < 6; ++i)
    {
        Vector3f normal;
        float distance;
        FrustumPlaneRows(m, i, normal, distance);
        planes[i] = NormalisedPlane(normal, distance);
    }
}

void ComputeFrustumPlanesSafeFar(const Matrix4x4f& m, Plane planes[6])
{
    ComputeFrustumPlanes(m, planes);
    Vector3f normal;
    float distance;
    FrustumPlaneRows(m, 5, normal, distance);
    // Far out the difference of two nearly equal rows is noise: tiny components are none, and
    // the normal is scaled to its largest component before its length is taken.
    float largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(normal[axis]) <= 1e-16f)
            normal[axis] = 0.0f;
        largest = std::max(largest, std::fabs(normal[axis]));
    }
    if (largest == 0.0f)
    {
        planes[5] = Plane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
        return;
    }
    planes[5] = NormalisedPlane(normal / largest, distance / largest);
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void SetupPixelScreen(int32_t displayIndex)
{
    const Rectf rect = GetScreenManager().GetDisplayRect(displayIndex);
    GfxDevice& device = *GetGfxDevice();
    device.SetViewport(RectfToRectInt(rect));
    LoadPixelMatrix(rect, device, true);
}

void SetViewportFromRect(const Rectf& rect)
{
    GetGfxDevice()->SetViewport(RectfToRectInt(rect));
}

void RefreshDeviceFrustum(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4f(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    Plane planes[6];
    ComputeFrustumPlanes(viewProjection, planes);
    device.SetCachedFrustum(planes);
}

SavedDeviceMatrices::SavedDeviceMatrices(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

SavedDeviceMatrices::~SavedDeviceMatrices()
{
    m_Device.SetProjectionMatrix(m_Projection);
    // Setting the view resets the world matrix: the world goes back last.
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    RefreshDeviceFrustum(m_Device);
}

SavedViewProjection::SavedViewProjection(GfxDevice& device) : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix()) {}

SavedViewProjection::~SavedViewProjection()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    RefreshDeviceFrustum(m_Device);
}

DeviceStereoScope::DeviceStereoScope(GfxDevice& device) : m_Device(device), m_Active(device.GetSinglePassStereo() != 0)
{
    if (m_Active)
        m_Device.SaveStereoConstants();
}

DeviceStereoScope::~DeviceStereoScope()
{
    if (m_Active)
        m_Device.RestoreStereoConstants();
}
