// The camera's mathematics: view and projection matrices, pixel rectangles, validity, frustum
// measures, point conversions, rays and culling parameters.
#include <algorithm>
#include "Runtime/Camera/CameraCullingParameters.h"
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PhysicsInterface.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
// 360 / pi as stored.
constexpr float kCameraDoubleRadiansToDegrees = 114.59156f;
constexpr float kCameraDegreesToRadians = 0.017453292f;

Vector3f MatrixColumn(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

bool HasOffDiagonal3x3(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}

// Truncation of a pixel count, 0 for what is no number or out of range.
int32_t TruncatePixels(float value)
{
    return value > 0.0f && value < 2147483520.0f ? static_cast<int32_t>(value) : 0;
}

// Perspective of the physical lens: the gate fitted to the aspect, the lens shift on the third
// column.
void SetPhysicalProjection(Matrix4x4f& m, const Vector2f& sensor, const Vector2f& lensShift, int32_t gateFit, float focalLength, float nearClip,
    float farClip, float aspect)
{
    const float k = sensor.y * aspect / sensor.x;
    int32_t fit = gateFit;
    if (k == 1.0f)
        fit = kGateFitNone;
    else if (fit == kGateFitFill)
        fit = k > 1.0f ? kGateFitHorizontal : kGateFitVertical;
    else if (fit == kGateFitOverscan)
        fit = k < 1.0f ? kGateFitHorizontal : kGateFitVertical;
    Vector2f shift = lensShift;
    float fieldOfView;
    float projectionAspect = aspect;
    if (fit == kGateFitHorizontal)
    {
        fieldOfView = std::atan(sensor.x / aspect * 0.5f / focalLength) * kCameraDoubleRadiansToDegrees;
        shift.y *= k;
    }
    else
    {
        fieldOfView = std::atan(sensor.y * 0.5f / focalLength) * kCameraDoubleRadiansToDegrees;
        if (fit == kGateFitVertical)
            shift.x *= 1.0f / k;
        else if (fit == kGateFitNone)
            projectionAspect = sensor.x / sensor.y;
    }
    m.SetPerspective(fieldOfView, projectionAspect, nearClip, farClip);
    m.Get(0, 2) = 2.0f * shift.x;
    m.Get(1, 2) = 2.0f * shift.y;
}

bool IsEyeView(int32_t eye)
{
    return eye == kCameraEyeLeft || eye == kCameraEyeRight;
}
} // namespace

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_ImplicitWorldToCameraMatrix)
    {
        // Camera space looks down -z while the camera looks along its Transform's +z; the
        // Transform's scale plays no part.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const GameObject* gameObject = GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
        const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        MultiplyMatrices4x4f(flip, worldToLocal, const_cast<Camera*>(this)->m_WorldToCameraMatrix);
    }
    return m_WorldToCameraMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCameraMatrix = false;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f cameraToWorld;
    if (m_ImplicitWorldToCameraMatrix)
    {
        // The inverse of the implicit view, without inverting it: the Transform's rotation and
        // position, then the flip of z.
        const GameObject* gameObject = GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
        cameraToWorld = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
        cameraToWorld.Scale(Vector3f(1.0f, 1.0f, -1.0f));
        return cameraToWorld;
    }
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), cameraToWorld);
    return cameraToWorld;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionDirty)
    {
        Camera& self = const_cast<Camera&>(*this);
        if (m_projectionMatrixMode == kProjectionPhysical)
            SetPhysicalProjection(self.m_ProjectionMatrix, m_SensorSize, m_LensShift, m_GateFitMode, m_FocalLength, m_NearClip, m_FarClip, m_Aspect);
        else if (m_projectionMatrixMode == kProjectionImplicit)
            CalculateProjectionMatrix(self.m_ProjectionMatrix, m_NearClip, m_FarClip, m_FieldOfView, m_Aspect);
        self.m_ProjectionDirty = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_projectionMatrixMode = kProjectionExplicit;
    // An oblique near plane is not what the non-jittered projection should keep.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_NonJitteredProjectionMatrix = matrix;
        m_ImplicitNonJitteredProjection = false;
    }
}

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix() const
{
    if (m_ImplicitNonJitteredProjection && m_NonJitteredProjectionDirty)
    {
        Camera& self = const_cast<Camera&>(*this);
        if (m_projectionMatrixMode == kProjectionPhysical)
            SetPhysicalProjection(self.m_NonJitteredProjectionMatrix, m_SensorSize, m_LensShift, m_GateFitMode, m_FocalLength, m_NearClip, m_FarClip,
                m_Aspect);
        else
            CalculateProjectionMatrix(self.m_NonJitteredProjectionMatrix, m_NearClip, m_FarClip, m_FieldOfView, m_Aspect);
        self.m_NonJitteredProjectionDirty = false;
    }
    return m_NonJitteredProjectionMatrix;
}

void Camera::GetNonJitteredProjectionWithNear(Matrix4x4f& out, float nearDistance) const
{
    out = GetNonJitteredProjectionMatrix();
    out.AdjustDepthRange(nearDistance, m_FarClip);
}

void Camera::CalculateProjectionMatrix(Matrix4x4f& out, float nearDistance, float farDistance, float fieldOfView, float aspect) const
{
    if (m_Orthographic)
    {
        const float width = m_OrthographicSize * m_Aspect;
        out.SetOrtho(-width, width, -m_OrthographicSize, m_OrthographicSize, nearDistance, farDistance);
    }
    else
        out.SetPerspective(fieldOfView, aspect, nearDistance, farDistance);
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    MultiplyMatrices4x4f(GetProjectionMatrix(), GetWorldToCameraMatrix(), const_cast<Camera*>(this)->m_WorldToClipMatrix);
    return m_WorldToClipMatrix;
}

const Matrix4x4f& Camera::GetCullingMatrix() const
{
    if (m_ImplicitCullingMatrix)
        const_cast<Camera*>(this)->m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_projectionMatrixMode == kProjectionImplicit || HasOffDiagonal3x3(m))
        return m_NearClip;
    const Vector3f sum(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(sum);
}

float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_projectionMatrixMode == kProjectionImplicit || HasOffDiagonal3x3(m))
        return m_FarClip;
    const Vector3f difference(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(difference);
}

void Camera::ApplyGateFit()
{
    const float k = m_SensorSize.y * m_Aspect / m_SensorSize.x;
    const int32_t fit = m_GateFitMode;
    // Unlike the projection, no gate fit counts as the vertical one here.
    if ((fit == kGateFitFill && k > 1.0f) || fit == kGateFitHorizontal || (fit == kGateFitOverscan && k < 1.0f))
    {
        m_GateFittedFieldOfView = std::atan(m_SensorSize.x / m_Aspect * 0.5f / m_FocalLength) * kCameraDoubleRadiansToDegrees;
        m_GateFittedLensShift = Vector2f(m_LensShift.x, m_LensShift.y * k);
    }
    else
    {
        m_GateFittedFieldOfView = std::atan(m_SensorSize.y * 0.5f / m_FocalLength) * kCameraDoubleRadiansToDegrees;
        m_GateFittedLensShift = Vector2f(m_LensShift.x / k, m_LensShift.y);
    }
}

Vector3f Camera::GetLensShiftOffset() const
{
    if (!IsPhysicalMode())
        return Vector3f(0.0f, 0.0f, 1.0f);
    const float t = std::tan(m_GateFittedFieldOfView * kCameraDegreesToRadians * 0.5f);
    return Vector3f(m_Aspect * m_GateFittedLensShift.x * 2.0f * t, m_GateFittedLensShift.y * 2.0f * t, 1.0f);
}

Vector2f Camera::GetFrustumSizeAtDistance(float distance) const
{
    if (m_projectionMatrixMode != kProjectionExplicit && m_Orthographic)
    {
        const float height = 2.0f * m_OrthographicSize;
        return Vector2f(height * m_Aspect, height);
    }
    if (m_projectionMatrixMode == kProjectionPhysical)
    {
        const float height = 2.0f * distance * std::tan(m_GateFittedFieldOfView * kCameraDegreesToRadians * 0.5f);
        return Vector2f(height * (m_GateFitMode != kGateFitNone ? m_Aspect : m_SensorSize.x / m_SensorSize.y), height);
    }
    if (m_projectionMatrixMode == kProjectionImplicit)
    {
        const float height = 2.0f * distance * std::tan(m_FieldOfView * kCameraDegreesToRadians * 0.5f);
        return Vector2f(height * m_Aspect, height);
    }
    const Matrix4x4f& projection = GetProjectionMatrix();
    if (HasOffDiagonal3x3(projection))
    {
        const Rectf rect = GetPixelRect();
        const Vector3f first = ScreenToWorldPoint(Vector3f(rect.x, rect.y, distance));
        const Vector3f second = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, distance));
        const Vector3f third = ScreenToWorldPoint(Vector3f(rect.x, rect.y + rect.height, distance));
        return Vector2f(Magnitude(first - second), Magnitude(first - third));
    }
    // The half angle passes through degrees as a float.
    const float halfAngleDegrees = std::atan(1.0f / projection.Get(1, 1)) * (180.0f / 3.14159265f);
    const float height = 2.0f * distance * std::tan(halfAngleDegrees * kCameraDegreesToRadians);
    return Vector2f(projection.Get(1, 1) / projection.Get(0, 0) * height, height);
}

float Camera::GetFrustumWidthAtFar() const
{
    if (m_projectionMatrixMode != kProjectionExplicit)
        return GetFrustumSizeAtDistance(m_FarClip).x;
    const Rectf rect = GetPixelRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    return Magnitude(left - right);
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, int32_t eye, float distance, Vector3f corners[4]) const
{
    Matrix4x4f clipToCamera;
    InvertMatrix4x4Full(IsEyeView(eye) ? Matrix4x4f::identity : GetProjectionMatrix(), clipToCamera);
    const float xs[4] = {viewport.x, viewport.x, viewport.x + viewport.width, viewport.x + viewport.width};
    const float ys[4] = {viewport.y, viewport.y + viewport.height, viewport.y + viewport.height, viewport.y};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f point;
        if (!PerspectiveMultiplyPoint3(clipToCamera, Vector3f(2.0f * xs[i] - 1.0f, 2.0f * ys[i] - 1.0f, 0.95f), point))
        {
            corners[i] = Vector3f();
            continue;
        }
        point.z = -point.z;
        corners[i] = point.z != 0.0f ? point * (distance / point.z) : Vector3f();
    }
}

CameraRenderingParams Camera::GetCameraRenderingParams() const
{
    CameraRenderingParams params;
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    params.worldPosition = MatrixColumn(GetCameraToWorldMatrix(), 3);
    params.stereoSeparation = m_StereoSeparation;
    return params;
}

Vector2f Camera::GetRenderTargetSize(bool, bool scaled) const
{
    if (const RenderTexture* texture = GetTargetTexture())
    {
        Vector2f size(float(texture->GetWidth()), float(texture->GetHeight()));
        if (scaled && texture->IsDynamicallyScalable())
            size = Vector2f(std::ceil(size.x * GetScalableBufferManager().GetWidthScaleFactor()),
                std::ceil(size.y * GetScalableBufferManager().GetHeightScaleFactor()));
        return size;
    }
    // Without a head-mounted display the stereo case never arises.
    if (const RenderSurfaceBase* color = m_TargetColorBuffers[0])
    {
        Vector2f size(float(color->width), float(color->height));
        if (!color->backBuffer && scaled && (color->flags & RenderSurfaceBase::kDynamicallyScalable) != 0)
            size = Vector2f(std::ceil(size.x * GetScalableBufferManager().GetWidthScaleFactor()),
                std::ceil(size.y * GetScalableBufferManager().GetHeightScaleFactor()));
        return size;
    }
    const ScreenManager& screen = GetScreenManager();
    return Vector2f(float(screen.GetWidth()), float(screen.GetHeight()));
}

Rectf Camera::GetPixelRect(bool scaled) const
{
    const Vector2f size = GetRenderTargetSize(false, scaled);
    const Rectf& viewport = m_NormalizedViewPortRect;
    const float left = std::max(size.x * viewport.x, 0.0f);
    const float bottom = std::max(size.y * viewport.y, 0.0f);
    const float right = std::min(size.x * (viewport.x + viewport.width), size.x);
    const float top = std::min(size.y * (viewport.y + viewport.height), size.y);
    return Rectf(left, bottom, std::max(right - left, 0.0f), std::max(top - bottom, 0.0f));
}

RectInt Camera::GetScreenViewportRect(bool scaled) const
{
    return RectfToRectInt(GetPixelRect(scaled));
}

bool Camera::IsValidToRender() const
{
    const Rectf& viewport = m_NormalizedViewPortRect;
    if (viewport.width <= 0.00001f || viewport.height <= 0.00001f)
        return false;
    if (viewport.x >= 1.0f || viewport.x + viewport.width <= 0.0f || viewport.y >= 1.0f || viewport.y + viewport.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

bool Camera::IsTargetDynamicallyScaled() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_CurrentTarget != nullptr)
        return caps.hasDynamicResolution && (m_CurrentTarget->GetCreationFlags() & RenderTexture::kFlagDynamicallyScalable) != 0;
    if (m_TargetColorBuffers[0] != nullptr)
        return (m_TargetColorBuffers[0]->flags & RenderSurfaceBase::kDynamicallyScalable) != 0;
    if (m_TargetDepthBuffer != nullptr)
        return (m_TargetDepthBuffer->flags & RenderSurfaceBase::kDynamicallyScalable) != 0;
    return m_AllowDynamicResolution && caps.hasDynamicResolution;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& world, int32_t eye) const
{
    Vector3f screen;
    if (IsEyeView(eye))
        ProjectPoint(world, Matrix4x4f::identity, Matrix4x4f::identity, GetScreenViewportRect(), screen);
    else
        ProjectPoint(world, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetScreenViewportRect(), screen);
    return screen;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world, int32_t eye) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(world, eye));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f((screen.x - rect.x) / rect.width, (screen.y - rect.y) / rect.height, screen.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport, int32_t eye) const
{
    const Rectf rect = GetPixelRect();
    return ScreenToWorldPoint(Vector3f(rect.x + viewport.x * rect.width, rect.y + viewport.y * rect.height, viewport.z), eye);
}

bool Camera::UnprojectPoint(const Vector3f& screen, const RectInt& rect, int32_t eye, Vector3f& out) const
{
    if (IsEyeView(eye))
        return ::UnprojectPoint(screen, Matrix4x4f::identity, Matrix4x4f::identity, rect, out);
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    return ::UnprojectPoint(screen, GetCameraToWorldMatrix(), clipToWorld, rect, out);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen, int32_t eye) const
{
    const RectInt rect = GetScreenViewportRect();
    Vector3f world;
    if (!UnprojectPoint(screen, rect, eye, world))
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", screen.x, screen.y, screen.z, rect.x, rect.y,
            rect.width, rect.height);
    return world;
}

Ray Camera::ScreenPointToRay(const Vector2f& screen, int32_t eye) const
{
    const RectInt rect = GetScreenViewportRect();
    Vector3f nearPoint;
    if (UnprojectPoint(Vector3f(screen.x, screen.y, m_NearClip), rect, eye, nearPoint))
    {
        if (m_Orthographic)
        {
            const Vector3f forward = -MatrixColumn(GetCameraToWorldMatrix(), 2);
            return Ray(nearPoint, Normalize(forward));
        }
        Vector3f farPoint;
        if (UnprojectPoint(Vector3f(screen.x, screen.y, m_NearClip + 1000.0f), rect, eye, farPoint))
            return Ray(nearPoint, Normalize(farPoint - nearPoint));
    }
    if (rect.x > 0 || rect.y > 0 || rect.width > 0 || rect.height > 0)
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", screen.x, screen.y, rect.x, rect.y, rect.width,
            rect.height);
    return Ray(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& viewport, int32_t eye) const
{
    Matrix4x4f clipToCamera;
    InvertMatrix4x4Full(IsEyeView(eye) ? Matrix4x4f::identity : GetProjectionMatrix(), clipToCamera);
    Vector3f point;
    if (!PerspectiveMultiplyPoint3(clipToCamera,
            Vector3f(2.0f * viewport.x - 1.0f, 2.0f * viewport.y - 1.0f, 2.0f * ((viewport.z - m_NearClip) / m_FarClip) - 1.0f), point))
        return Vector3f(0.0f, 0.0f, viewport.z);
    return Vector3f(point.x, point.y, viewport.z);
}

GameObject* Camera::RaycastTry(const Ray& ray, float distance) const
{
    // Null for the whole run in this player: it has no 3D physics module.
    IPhysicsQuery* physics = GetPhysicsQueryInterface();
    if (physics == nullptr || !(distance >= 1.1920929e-7f))
        return nullptr;
    const float length = Magnitude(ray.m_Direction);
    if (!(length > 0.00001f))
        return nullptr;
    return physics->RaycastClosestGameObject(Ray(ray.m_Origin, ray.m_Direction / length), distance, int32_t(m_CullingMask & m_EventMask & ~0x4u));
}

GameObject* Camera::RaycastTry2D(const Ray& ray, float distance) const
{
    IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
    // Written so that a distance that is no number is refused too.
    if (physics == nullptr || !(distance >= 1.1920929e-7f) || GetGameObjectPtr() == nullptr)
        return nullptr;
    const float length = Magnitude(ray.m_Direction);
    if (!(length > 0.00001f))
        return nullptr;
    const uint32_t mask = m_CullingMask & m_EventMask & ~0x4u;
    RaycastHit2D hit;
    if (!physics->GetRayIntersection(physics->GetPhysicsSceneHandle(GetGameObject()), ray.m_Origin, ray.m_Direction / length, int32_t(mask), hit,
            distance))
        return nullptr;
    return physics->GetCollisionGameObject(hit);
}

void Camera::CalculateCullingParameters(SceneCullingParameters& parameters) const
{
    parameters.cullingMatrix = GetCullingMatrix();
    const Vector3f position = GetPosition();
    parameters.position = position;
    parameters.cullingPlaneCount = 6;
    // With an implicit view the near and far planes are exact: the matrix's own lose precision far out.
    const float baseDistance = CalculateCameraFrustumPlanes(parameters.cullingPlanes, parameters.cullingMatrix, GetCameraToWorldMatrix(),
        position, m_NearClip, m_FarClip, m_ImplicitWorldToCameraMatrix);

    LODParameters& lod = parameters.lodParameters;
    lod.isOrthographic = m_Orthographic;
    lod.cameraPosition = position;
    lod.fieldOfView = IsPhysicalMode() ? m_GateFittedFieldOfView : m_FieldOfView;
    lod.orthoSize = m_OrthographicSize;
    lod.cameraPixelHeight = TruncatePixels(GetPixelRect().height);
    parameters.cullingMask = m_CullingMask;
    parameters.sceneMask = SceneCullingParameters::kDefaultSceneCullingMask;
    if (m_LayerCullSpherical)
    {
        for (int i = 0; i < kLayerCount; ++i)
            parameters.layerCullDistances[i] = m_LayerCullDistances[i];
        parameters.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        for (int i = 0; i < kLayerCount; ++i)
            parameters.layerCullDistances[i] = baseDistance + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);
        parameters.layerCullMode = kLayerCullPlanar;
    }
}
