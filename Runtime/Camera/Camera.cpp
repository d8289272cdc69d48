#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraAnimationBinding.h"
#include "Runtime/Camera/CameraCommandBufferServices.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Renderer/LODGroupManager.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LazyStaticObject.h"

IMPLEMENT_REGISTER_CLASS(Camera, 20, .classFlag = true, .initialize = &Camera::InitializeClass, .cleanup = &Camera::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
const ColorRGBAf kDefaultBackgroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
constexpr float kDefaultFieldOfView = 60.0f;
constexpr float kDefaultNear = 0.3f;
constexpr float kDefaultFar = 1000.0f;
constexpr float kDefaultOrthographicSize = 5.0f;
constexpr float kDefaultFocalLength = 50.0f;
constexpr float kDefaultStereoSeparation = 0.022f;
constexpr float kDefaultStereoConvergence = 10.0f;
const Vector2f kDefaultSensorSize(36.0f, 24.0f);
// 360 / pi as stored, and the focal-length bounds that keep the physical field of view within
// [0.00001, 179] degrees.
constexpr float kDoubleRadiansToDegrees = 114.59156f;
constexpr float kMinFocalLengthDivisor = 114.58831f;
constexpr float kMaxFocalLengthDivisor = 8.7266457e-8f;
constexpr float kMinSensorSize = 0.1f;

// Cameras are constructed on the loading thread too (objects read from files), so the list is
// guarded; everything else about cameras happens on the main thread.
Mutex s_AllCamerasMutex;
LazyStaticObject s_AllCameras(MemLabelIdentifier::Permanent);

dynamic_array<Camera*>* CreateAllCameras()
{
    s_AllCameras.SetRootNames("Managers", "AllCameras");
    return static_cast<dynamic_array<Camera*>*>(s_AllCameras.Create(sizeof(dynamic_array<Camera*>),
        [](void* memory, MemLabelId) -> void* { return new (memory) dynamic_array<Camera*>(MemLabelIdentifier::DynamicArray); },
        alignof(dynamic_array<Camera*>)));
}

InitCleanupCallback s_AllCamerasNode([](void*) { CreateAllCameras(); },
    [](void*) {
        if (s_AllCameras.Get() != nullptr)
            s_AllCameras.Destroy<dynamic_array<Camera*>>();
    });

Vector3f TransformPositionOf(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f();
}

// The live object of a reference when it is of the class (stored references are not trusted to
// name one); loaded on demand like every reference.
template<class T>
T* DereferenceAs(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// Replaces a value that is no finite number; true when it did.
bool ReplaceNonFinite(float& value, float replacement)
{
    if (IsFinite(value))
        return false;
    value = replacement;
    return true;
}

// Size-less temporary render textures take the current camera's pixel size.
bool CurrentCameraPixelSize(int32_t& width, int32_t& height)
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return false;
    const Rectf rect = camera->GetPixelRect();
    width = int32_t(std::lround(rect.width));
    height = int32_t(std::lround(rect.height));
    return true;
}

// No XR display here: a texture target in stereo target mode takes the camera's own rectangle.
bool RenderingCameraViewport(const RenderTexture* texture, bool stereoTarget, int32_t targetWidth, int32_t targetHeight, RectInt& viewport)
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr || !camera->IsRendering())
        return false;
    Rectf rect = camera->GetPixelRect();
    if (texture != nullptr && stereoTarget)
    {
        const Rectf& normalized = camera->GetNormalizedViewportRect();
        rect = Rectf(normalized.x * float(targetWidth), normalized.y * float(targetHeight), normalized.width * float(targetWidth),
            normalized.height * float(targetHeight));
    }
    viewport = RectInt(int32_t(std::lround(rect.x)), int32_t(std::lround(rect.y)), int32_t(std::lround(rect.width)), int32_t(std::lround(rect.height)));
    return true;
}

// A copy blit from the active target covers the rendering camera's pixel rectangle.
bool BlitCameraRect(RectInt& rect)
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr || !camera->IsRendering())
        return false;
    rect = RectfToRectInt(camera->GetPixelRect());
    return true;
}
} // namespace

dynamic_array<Camera*>& AllCameras()
{
    dynamic_array<Camera*>* cameras = s_AllCameras.Get<dynamic_array<Camera*>>();
    return cameras != nullptr ? *cameras : *CreateAllCameras();
}

CameraState::CameraState()
    : m_SensorSize(kDefaultSensorSize)
    , m_LensShift()
    , m_FocalLength(kDefaultFocalLength)
    , m_GateFitMode(kGateFitHorizontal)
    , m_WorldToCameraMatrix(Matrix4x4f::identity)
    , m_ProjectionMatrix(Matrix4x4f::identity)
    , m_WorldToClipMatrix(Matrix4x4f::identity)
    , m_NonJitteredProjectionMatrix(Matrix4x4f::identity)
    , m_FieldOfView(kDefaultFieldOfView)
    , m_CullingMatrix(Matrix4x4f::identity)
    , m_TargetTexture()
    , m_TargetColorBuffers()
    , m_TargetColorBufferCount(1)
    , m_TargetDepthBuffer(nullptr)
    , m_TargetBufferTextures()
    , m_TargetDisplay(0)
    , m_TargetEye(3)
    , m_ReplacementShader()
    , m_ReplacementTag(MemLabelIdentifier::String)
    , m_ClearFlags(kCameraClearSkybox)
    , m_BackGroundColor(kDefaultBackgroundColor)
    , m_NormalizedViewPortRect()
    , m_CullingMask(0xFFFFFFFFu)
    , m_EventMask(0xFFFFFFFFu)
    , m_Depth(0.0f)
    , m_Velocity()
    , m_LastPosition()
    , m_OrthographicSize(kDefaultOrthographicSize)
    , m_NearClip(kDefaultNear)
    , m_FarClip(kDefaultFar)
    , m_RenderingPath(-1)
    , m_LayerCullDistances()
    , m_Aspect(1.0f)
    , m_OpaqueSortMode(0)
    , m_TransparencySortMode(0)
    , m_TransparencySortAxis(0.0f, 0.0f, 1.0f)
    , m_ImplicitTransparencySortSettings(true)
    , m_DepthTextureMode(0)
    , m_ProjectionDirty(true)
    , m_NonJitteredProjectionDirty(true)
    , m_ImplicitWorldToCameraMatrix(true)
    , m_projectionMatrixMode(kProjectionImplicit)
    , m_ImplicitNonJitteredProjection(true)
    , m_ImplicitCullingMatrix(true)
    , m_ImplicitAspect(true)
    , m_Orthographic(false)
    , m_OcclusionCulling(true)
    , m_LayerCullSpherical(false)
    , m_HDR(true)
    , m_UsingHDRTarget(false)
    , m_AllowMSAA(true)
    , m_AllowDynamicResolution(false)
    , m_ForceIntoRT(false)
    , m_ClearStencilAfterLightingPass(false)
    , m_StereoSeparation(kDefaultStereoSeparation)
    , m_StereoConvergence(kDefaultStereoConvergence)
{
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->m_TransparencySortMode;
        m_TransparencySortAxis = settings->m_TransparencySortAxis;
    }
}

void CameraState::Reset()
{
    m_SensorSize = kDefaultSensorSize;
    m_LensShift = Vector2f();
    m_FocalLength = kDefaultFocalLength;
    m_FieldOfView = kDefaultFieldOfView;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = kDefaultBackgroundColor;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_Depth = 0.0f;
    m_OrthographicSize = kDefaultOrthographicSize;
    m_NearClip = kDefaultNear;
    m_FarClip = kDefaultFar;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    m_TransparencySortMode = settings != nullptr ? settings->m_TransparencySortMode : 0;
    m_TransparencySortAxis = settings != nullptr ? settings->m_TransparencySortAxis : Vector3f(0.0f, 0.0f, 1.0f);
    m_ImplicitTransparencySortSettings = true;
    m_ProjectionDirty = true;
    m_NonJitteredProjectionDirty = true;
    m_projectionMatrixMode = kProjectionImplicit;
    m_Orthographic = false;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
}

Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , CameraState()
    , m_IsRendering(false)
    , m_IsStandaloneRendering(false)
    , m_IsCulling(false)
    , m_JitteredProjectionForTransparent(true)
    , m_CurrentTarget(nullptr)
    , m_PreviousWorldToClip(Matrix4x4f::identity)
    , m_CurrentWorldToClip(Matrix4x4f::identity)
    , m_GateFittedFieldOfView(kDefaultFieldOfView)
    , m_GateFittedLensShift()
    , m_RenderEvents(kCameraEventCount)
    , m_RenderLoop(CreateRenderLoop())
    , m_ShadowCache(ShadowMapCache::Create())
    , m_DepthTexture(nullptr)
    , m_DepthNormalsTexture(nullptr)
    , m_ODSWorldTexture(nullptr)
    , m_ODSWorldShader(nullptr)
    , m_RenderCallbacks(MemLabelIdentifier::Renderer)
{
    MutexLockScope lock(s_AllCamerasMutex);
    AllCameras().push_back(this);
}

Camera::~Camera()
{
    DeleteRenderLoop(m_RenderLoop);
    ShadowMapCache::Destroy(m_ShadowCache);
}

void Camera::InitializeClass()
{
    // The names the camera's passes and textures use, interned once.
    for (const char* name : {"_CameraDepthTexture", "_CameraDepthNormalsTexture", "_CameraODSWorldTexture", "_LastCameraDepthTexture",
             "_LastCameraDepthNormalsTexture", "_Reflection", "_MainTex", "_Texel", "_Level", "_Scale", "_Radius", "_TexA", "_TexB", "_value"})
        static_cast<void>(FastPropertyName(name));
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    RenderTexture::SetCameraCallbacks(&Camera::OnRenderTextureReleased, &Camera::OnRenderTextureDestroyed, &RenderingCameraViewport);
    RenderBufferManager::SetCurrentCameraPixelSizeFunction(&CurrentCameraPixelSize);
    SetBlitCameraRectFunction(&BlitCameraRect);
    InstallCameraCommandBufferServices(true);
    CreateCameraAnimationBinding();
}

void Camera::CleanupClass()
{
    DestroyCameraAnimationBinding();
    RenderTexture::SetCameraCallbacks(nullptr, nullptr, nullptr);
    SetBlitCameraRectFunction(nullptr);
    InstallCameraCommandBufferServices(false);
    ForgetBlitMaterials();
    ForgetCubeFilterMaterials();
    RenderBufferManager::SetCurrentCameraPixelSizeFunction(nullptr);
}

void Camera::Reset()
{
    Behaviour::Reset();
    CameraState::Reset();
}

bool Camera::ReplaceNonFiniteSettings()
{
    bool replaced = false;
    replaced |= ReplaceNonFinite(m_NearClip, kDefaultNear);
    replaced |= ReplaceNonFinite(m_FarClip, kDefaultFar);
    replaced |= ReplaceNonFinite(m_OrthographicSize, kDefaultOrthographicSize);
    replaced |= ReplaceNonFinite(m_FieldOfView, kDefaultFieldOfView);
    replaced |= ReplaceNonFinite(m_SensorSize.x, kDefaultSensorSize.x);
    replaced |= ReplaceNonFinite(m_SensorSize.y, kDefaultSensorSize.y);
    replaced |= ReplaceNonFinite(m_LensShift.x, 0.0f);
    replaced |= ReplaceNonFinite(m_LensShift.y, 0.0f);
    replaced |= ReplaceNonFinite(m_FocalLength, kDefaultFocalLength);
    replaced |= ReplaceNonFinite(m_NormalizedViewPortRect.x, 0.0f);
    replaced |= ReplaceNonFinite(m_NormalizedViewPortRect.y, 0.0f);
    replaced |= ReplaceNonFinite(m_NormalizedViewPortRect.width, 1.0f);
    replaced |= ReplaceNonFinite(m_NormalizedViewPortRect.height, 1.0f);
    replaced |= ReplaceNonFinite(m_Depth, 0.0f);
    replaced |= ReplaceNonFinite(m_StereoSeparation, kDefaultStereoSeparation);
    replaced |= ReplaceNonFinite(m_StereoConvergence, kDefaultStereoConvergence);
    return replaced;
}

void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Stored floats are untrusted: a NaN passes every clamp below, and would reach every matrix.
    if (ReplaceNonFiniteSettings())
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "Camera '%s' had non-finite settings; defaults used",
            GetName());
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    const float storedNear = m_NearClip, storedFar = m_FarClip;
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
    if (m_Orthographic)
    {
        m_projectionMatrixMode = kProjectionImplicit;
        m_ImplicitNonJitteredProjection = true;
    }
    else
    {
        if (m_projectionMatrixMode == kProjectionPhysical)
        {
            m_SensorSize.x = std::max(m_SensorSize.x, kMinSensorSize);
            m_SensorSize.y = std::max(m_SensorSize.y, kMinSensorSize);
            if (m_ImplicitAspect)
                ResetAspect();
            FieldOfViewFromFocalLength();
        }
        if (m_projectionMatrixMode != kProjectionExplicit)
            m_ImplicitNonJitteredProjection = true;
    }
    const float storedFieldOfView = m_FieldOfView;
    m_FieldOfView = std::clamp(m_FieldOfView, kMinFieldOfView, kMaxFieldOfView);
    // Such a camera would draw nothing, not even its clear, without a word.
    if (m_NearClip != storedNear || m_FarClip != storedFar || m_FieldOfView != storedFieldOfView)
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "Camera '%s' cannot draw with near %g, far %g and field of view %g: it uses near %g, far %g and field of view %g", GetName(),
            storedNear, storedFar, storedFieldOfView, m_NearClip, m_FarClip, m_FieldOfView);
}

namespace
{
Camera::ImageFilterReregistration s_ImageFilterReregistration = nullptr;
}

void Camera::SetImageFilterReregistration(ImageFilterReregistration function)
{
    s_ImageFilterReregistration = function;
}

void Camera::PostLoad(int32_t mode)
{
    // Loaded values are brought into their ranges before the camera joins the registry.
    CheckConsistency();
    Behaviour::PostLoad(mode);
    // A changed depth or target takes its place in the registry's lists.
    if ((mode & 1) == 0 && IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
    }
    if ((mode & 4) != 0 && s_ImageFilterReregistration != nullptr)
        s_ImageFilterReregistration(*this);
    m_ProjectionDirty = true;
    m_NonJitteredProjectionDirty = true;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::CleanupBeforeDestroy()
{
    ReleaseRenderLoopContext(*m_RenderLoop);
    ReleaseDepthTextures();
    ReleaseODSWorldTexture();
    m_RenderEvents.ClearAll();
    if (RenderTexture* target = GetTargetTexture())
        target->Release();
    {
        MutexLockScope lock(s_AllCamerasMutex);
        dynamic_array<Camera*>& cameras = AllCameras();
        for (size_t i = 0; i < cameras.size(); ++i)
        {
            if (cameras[i] == this)
            {
                cameras[i] = cameras.back();
                cameras.pop_back();
                break;
            }
        }
    }
    if (LODGroupManager* lod = GetLODGroupManagerPtr())
        lod->RemoveCameraData(GetInstanceID());
    if (PerCameraIntermediateRendererMap* perCamera = GetPerCameraIntermediateRenderers(); perCamera != nullptr && GetInstanceID() != 0)
        PerCameraIntermediateRenderers::Release(*perCamera, GetInstanceID());
    Behaviour::CleanupBeforeDestroy();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f();
    // The first frame shows no camera motion.
    Matrix4x4f projection = GetProjectionMatrix();
    if (IsGfxDeviceCreated())
        GetGfxDevice()->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesMinusOneToOneClipDepth, false);
    MultiplyMatrices4x4f(projection, GetWorldToCameraMatrix(), m_CurrentWorldToClip);
    m_PreviousWorldToClip = m_CurrentWorldToClip;
}

void Camera::RemoveFromManager()
{
    if (PerCameraIntermediateRendererMap* perCamera = GetPerCameraIntermediateRenderers())
        PerCameraIntermediateRenderers::ClearFrom(*perCamera, GetInstanceID(), 0);
    GetRenderManager().RemoveCamera(this);
}

Vector3f Camera::GetPosition() const
{
    return TransformPositionOf(*this);
}

void Camera::SetNear(float value)
{
    m_NearClip = value;
    m_ProjectionDirty = m_NonJitteredProjectionDirty = true;
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    m_ProjectionDirty = m_NonJitteredProjectionDirty = true;
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    m_ProjectionDirty = m_NonJitteredProjectionDirty = true;
}

void Camera::SetOrthographic(bool orthographic)
{
    if (orthographic == m_Orthographic)
        return;
    m_projectionMatrixMode = kProjectionImplicit;
    m_Orthographic = orthographic;
    m_ProjectionDirty = m_NonJitteredProjectionDirty = true;
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
    if (IsPhysicalMode())
        FieldOfViewFromFocalLength();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ProjectionDirty = m_NonJitteredProjectionDirty = true;
    m_ImplicitAspect = false;
    if (IsPhysicalMode())
        ApplyGateFit();
}

void Camera::ResetAspect()
{
    const Rectf rect = GetPixelRect();
    m_Aspect = rect.height == 0.0f ? 1.0f : rect.width / rect.height;
    m_ProjectionDirty = m_NonJitteredProjectionDirty = true;
    m_ImplicitAspect = true;
    if (IsPhysicalMode())
        ApplyGateFit();
}

void Camera::SetFieldOfView(float degrees)
{
    // Written so that a value that is no number ends at the lower bound too.
    if (!(degrees >= kMinFieldOfView))
        degrees = kMinFieldOfView;
    else if (degrees > kMaxFieldOfView)
        degrees = kMaxFieldOfView;
    m_FieldOfView = degrees;
    m_ProjectionDirty = m_NonJitteredProjectionDirty = true;
    if (IsPhysicalMode())
        m_FocalLength = m_SensorSize.y * 0.5f / std::tan(degrees * (3.14159265f / 180.0f) * 0.5f);
}

void Camera::SetFieldOfViewUnlessPhysical(float degrees)
{
    if (!IsPhysicalMode())
        SetFieldOfView(degrees);
}

float Camera::GetFieldOfView() const
{
    if (IsPhysicalMode())
        return std::atan(m_SensorSize.y * 0.5f / m_FocalLength) * kDoubleRadiansToDegrees;
    return m_FieldOfView;
}

void Camera::SetFocalLength(float millimetres)
{
    m_FocalLength = millimetres;
    if (IsPhysicalMode())
        FieldOfViewFromFocalLength();
}

void Camera::FieldOfViewFromFocalLength()
{
    const float halfHeight = m_SensorSize.y * 0.5f;
    m_FocalLength = std::max(m_FocalLength, halfHeight / kMinFocalLengthDivisor);
    m_FocalLength = std::min(m_FocalLength, halfHeight / kMaxFocalLengthDivisor);
    m_FieldOfView = std::atan(halfHeight / m_FocalLength) * kDoubleRadiansToDegrees;
    m_ProjectionDirty = m_NonJitteredProjectionDirty = true;
    ApplyGateFit();
}

void Camera::SetTransparencySortMode(int32_t mode)
{
    m_TransparencySortMode = mode;
    m_ImplicitTransparencySortSettings = false;
}

void Camera::SetTransparencySortAxis(const Vector3f& axis)
{
    const float length = Magnitude(axis);
    m_TransparencySortAxis = length > 0.00001f ? axis / length : Vector3f(0.0f, 0.0f, 1.0f);
    m_ImplicitTransparencySortSettings = false;
}

RenderTexture* Camera::GetTargetTexture() const
{
    return DereferenceAs<RenderTexture>(m_TargetTexture.GetInstanceID());
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture != nullptr)
    {
        texture->Create();
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
    }
    else if (IsGfxDeviceCreated())
    {
        color = GetGfxDevice()->GetBackBufferColorSurface();
        depth = GetGfxDevice()->GetBackBufferDepthSurface();
    }
    RenderTexture* const textures[1] = {texture};
    SetTargetBuffersImpl(texture, 1, &color, depth, textures);
}

void Camera::SetTargetBuffersImpl(RenderTexture* texture, int32_t count, RenderSurfaceBase* const* colorBuffers, RenderSurfaceBase* depthBuffer,
    RenderTexture* const* bufferTextures)
{
    // The copies below fill fixed arrays of eight.
    Assert(count >= 1 && count <= kMaxTargetBuffers);
    count = std::clamp(count, 1, int32_t(kMaxTargetBuffers));
    const int32_t textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    if (textureID == m_TargetTexture.GetInstanceID())
    {
        if (texture != nullptr)
            return;
        bool same = count == m_TargetColorBufferCount && depthBuffer == m_TargetDepthBuffer;
        for (int32_t i = 0; same && i < count; ++i)
            same = colorBuffers[i] == m_TargetColorBuffers[i];
        if (same)
            return;
    }
    const bool added = IsAddedToManager();
    const bool current = GetRenderManager().GetCurrentCamera() == this;
    const bool targetedScreen = GetTargetTexture() == nullptr && m_TargetBufferTextures[0] == nullptr;

    m_TargetTexture = PPtr<RenderTexture>(textureID);
    m_CurrentTarget = texture;
    for (int32_t i = 0; i < kMaxTargetBuffers; ++i)
    {
        m_TargetColorBuffers[i] = i < count ? colorBuffers[i] : nullptr;
        m_TargetBufferTextures[i] = i < count ? bufferTextures[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depthBuffer;
    if (m_ImplicitAspect)
        ResetAspect();
    if (!added)
        return;
    // A camera changing its target while it renders itself only redirects the stack it renders
    // in; the registry is left alone.
    if (m_IsRendering && current && (!targetedScreen || m_IsStandaloneRendering) && (texture != nullptr || bufferTextures[0] != nullptr))
        return;
    GetRenderManager().RemoveCamera(this);
    GetRenderManager().AddCamera(this);
}

void Camera::OnRenderTextureReleased(RenderTexture& texture, RenderSurfaceBase* surface)
{
    MutexLockScope lock(s_AllCamerasMutex);
    for (Camera* camera : AllCameras())
    {
        bool bufferMatched = surface != nullptr && surface == camera->m_TargetDepthBuffer;
        for (int32_t i = 0; i < camera->m_TargetColorBufferCount && i < kMaxTargetBuffers; ++i)
            bufferMatched |= surface != nullptr && surface == camera->m_TargetColorBuffers[i];
        if (bufferMatched || camera->m_TargetTexture.GetInstanceID() == texture.GetInstanceID())
        {
            camera->m_TargetColorBuffers[0] = nullptr;
            camera->m_TargetDepthBuffer = nullptr;
            camera->m_TargetColorBufferCount = 1;
        }
        if (camera->m_CurrentTarget == &texture)
            camera->m_CurrentTarget = nullptr;
        if (bufferMatched && camera->GetTargetTexture() == nullptr && camera->GetEnabled())
            DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, camera->GetInstanceID(),
                "Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera with name '%s'.",
                camera->GetName());
    }
}

void Camera::OnRenderTextureDestroyed(RenderTexture& texture)
{
    MutexLockScope lock(s_AllCamerasMutex);
    for (Camera* camera : AllCameras())
    {
        if (camera->m_TargetTexture.GetInstanceID() != texture.GetInstanceID() || texture.GetInstanceID() == 0)
            continue;
        camera->SetTargetTexture(nullptr);
        if (camera->GetEnabled())
            DebugStringToFile("Releasing render texture that is set as Camera.targetTexture!", kLogModeError, __FILE__, __LINE__, camera->GetInstanceID());
    }
}

void Camera::UpdateVelocity()
{
    const TimeManager* time = GetTimeManagerPtr();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // A frame of a few microseconds would blow a tiny move up into a huge velocity.
    const float inverseDelta = delta > 0.00001f ? 1.0f / delta : 1.0f;
    const Vector3f position = GetPosition();
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    m_LastPosition = position;
}

int32_t GetCameraTargetFormat(bool hdr, bool deferred, bool defaultLdr)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const auto supported = [&caps](GraphicsFormat format) { return caps.IsFormatSupported(format, kFormatUsageRender, 0); };
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const TierGraphicsSettings tier = settings != nullptr ? settings->GetTierSettings(caps.activeTier) : TierGraphicsSettings();
    const bool gles2 = IsGfxDeviceCreated() && GetGfxDevice()->GetRenderer() == kGfxRendererOpenGLES20;
    constexpr GraphicsFormat kHalfFloat = 48;
    constexpr GraphicsFormat kPackedFloat = 74;
    constexpr GraphicsFormat kTenBitColor = 75;
    if (tier.useHDR && hdr && !(deferred && gles2))
    {
        if (tier.hdrMode == 1 && supported(kHalfFloat))
            return kRTFormatRGBAHalf;
        if (tier.hdrMode == 2 && supported(kPackedFloat))
            return kRTFormatRG11B10Float;
        if (supported(kHalfFloat))
            return kRTFormatRGBAHalf;
    }
    if (!defaultLdr && supported(kTenBitColor))
        return kRTFormatRGB10A2;
    return kRTFormatDefault;
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->imageFilters.AddImageFilter(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->imageFilters.RemoveImageFilter(filter);
}

bool Camera::HasImageFilters() const
{
    return !m_RenderLoop->imageFilters.IsEmpty();
}
