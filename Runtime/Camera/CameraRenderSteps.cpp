// The steps of a camera's render: binding its target and viewport, loading its matrices and
// built-in shader values, the scene through the perform-render object, the post-render
// messages, the halo step with "OnRenderObject", the background clear and the skybox, and the
// camera's callbacks around command-buffer events.
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BillboardParams.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"

namespace
{
// Positions of the camera's values in the device's block, looked up once.
struct CameraBuiltinSlots
{
    int32_t cameraPosition = -1;
    int32_t projectionParams = -1;
    int32_t screenParams = -1;
    int32_t zBufferParams = -1;
    int32_t orthoParams = -1;
    int32_t worldToCamera = -1;
    int32_t cameraToWorld = -1;
    int32_t cameraProjection = -1;
    int32_t cameraInvProjection = -1;

    CameraBuiltinSlots()
    {
        BuiltinPropertyNameIndex::FindVector("_WorldSpaceCameraPos", &cameraPosition);
        BuiltinPropertyNameIndex::FindVector("_ProjectionParams", &projectionParams);
        BuiltinPropertyNameIndex::FindVector("_ScreenParams", &screenParams);
        BuiltinPropertyNameIndex::FindVector("_ZBufferParams", &zBufferParams);
        BuiltinPropertyNameIndex::FindVector("kestu_OrthoParams", &orthoParams);
        BuiltinPropertyNameIndex::FindMatrix("kestu_WorldToCamera", &worldToCamera);
        BuiltinPropertyNameIndex::FindMatrix("kestu_CameraToWorld", &cameraToWorld);
        BuiltinPropertyNameIndex::FindMatrix("kestu_CameraProjection", &cameraProjection);
        BuiltinPropertyNameIndex::FindMatrix("kestu_CameraInvProjection", &cameraInvProjection);
    }
};

const CameraBuiltinSlots& GetCameraBuiltinSlots()
{
    static const CameraBuiltinSlots s_Slots;
    return s_Slots;
}

// The render-callback code the event runs, -1 for none.
int32_t RenderCallbackCodeOf(int32_t event)
{
    switch (event)
    {
        case kCameraEventBeforeForwardOpaque:
            return 1;
        case kCameraEventBeforeForwardAlpha:
            return 0;
        case kCameraEventAfterForwardAlpha:
            return 2;
        default:
            return -1;
    }
}

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}
} // namespace

void Camera::SetupRender(RenderLoopContext* context, uint32_t renderFlags)
{
    SetupRender(context, GetCameraRenderingParams(), renderFlags);
}

void Camera::SetupRender(RenderLoopContext* context, const CameraRenderingParams& params, uint32_t renderFlags)
{
    GfxDevice& device = *GetGfxDevice();
    // Mono: this program has no stereo module.
    if (RenderBufferManagerExists())
        GetRenderBufferManager().SetStereoTargetMode(0);
    m_UsingHDRTarget = m_CurrentTarget != nullptr && IsHDRRenderTextureFormat(RenderTextureFormat(m_CurrentTarget->GetRenderTextureDesc().colorFormat));
    device.SetSRGBWrite(IsLinearColorSpace());
    if ((renderFlags & kRenderFlagSetViewport) != 0)
        ApplyViewport();
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    SetupShaderCameraProperties(context, params);
    const bool faceCameraPosition = GetQualitySettings().GetCurrent().billboardsFaceCameraPosition;
    if (ShaderPassContext* passContext = GetGlobalShaderPassContext())
        SetupBillboardCameraParams(passContext->keywords, device.GetBuiltinParamValues(), faceCameraPosition, params.worldToCamera, params.worldPosition);
}

void Camera::SetupShaderCameraProperties(RenderLoopContext*, const CameraRenderingParams& params)
{
    GfxDevice& device = *GetGfxDevice();
    SetBuiltinTimeParams(-1.0f);
    const CameraBuiltinSlots& slots = GetCameraBuiltinSlots();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.dirty = 1;

    builtins.vectors[slots.cameraPosition] = Vector4f(params.worldPosition.x, params.worldPosition.y, params.worldPosition.z, 0.0f);
    // Camera space with z pointing forward: the view's third row negated.
    Matrix4x4f worldToCamera = params.worldToCamera;
    for (int column = 0; column < 4; ++column)
        worldToCamera.Get(2, column) = -worldToCamera.Get(2, column);
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    builtins.matrices[slots.worldToCamera] = worldToCamera;
    builtins.matrices[slots.cameraToWorld] = cameraToWorld;
    RefreshDeviceFrustum(device);

    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    builtins.vectors[slots.projectionParams] =
        Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane, farPlane, farPlane == 0.0f ? 1.0f : 1.0f / farPlane);
    const Rectf pixels = GetPixelRect(true);
    builtins.vectors[slots.screenParams] = Vector4f(pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height);
    const float ratio = farPlane / (nearPlane == 0.0f ? 1.0f : nearPlane);
    builtins.vectors[slots.zBufferParams] = GetGraphicsCaps().usesReverseZ
                                                ? Vector4f(ratio - 1.0f, 1.0f, (ratio - 1.0f) / farPlane, 1.0f / farPlane)
                                                : Vector4f(1.0f - ratio, ratio, (1.0f - ratio) / farPlane, ratio / farPlane);
    const Matrix4x4f& projection = params.projection;
    const bool affine = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f;
    builtins.vectors[slots.orthoParams] = Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, affine ? 1.0f : 0.0f);
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(projection, inverseProjection);
    builtins.matrices[slots.cameraProjection] = projection;
    builtins.matrices[slots.cameraInvProjection] = inverseProjection;

    device.SetStereoMatrix(kCameraEyeMono, kStereoMatrixKind17, inverseProjection);
    device.SetStereoMatrix(kCameraEyeMono, kStereoMatrixKind4, worldToCamera);
    device.SetStereoMatrix(kCameraEyeMono, kStereoMatrixKind5, cameraToWorld);
}

void Camera::ApplyViewport()
{
    RenderTexture::CreateIfNeeded(m_CurrentTarget);
    const bool backBuffer = SetRenderTarget();
    GetGfxDevice()->SetViewport(RectfToRectInt(backBuffer ? GetPixelRect(true) : GetTargetRect()));
}

bool Camera::SetRenderTarget()
{
    if (m_CurrentTarget != nullptr)
    {
        RenderTexture::SetActive(m_CurrentTarget, 0, m_TargetCubemapFace, 0, RenderTexture::kFlagDontSetViewport);
        return false;
    }
    // Explicit buffers render through the texture that owns colour buffer 0; none (or the back
    // buffer's surface) is the screen.
    RenderSurfaceBase* const color = m_TargetColorBuffers[0];
    RenderTexture* const owner = color != nullptr && !color->backBuffer ? m_TargetBufferTextures[0] : nullptr;
    RenderTexture::SetActive(owner, 0, -1, 0, RenderTexture::kFlagDontSetViewport);
    m_CurrentTarget = owner;
    return owner == nullptr;
}

Rectf Camera::GetTargetRect() const
{
    if (m_CurrentTarget != nullptr && m_CurrentTarget != GetTargetTexture())
        return Rectf(0.0f, 0.0f, float(m_CurrentTarget->GetWidth()), float(m_CurrentTarget->GetHeight()));
    return GetPixelRect(true);
}

void Camera::RenderScene(CullResults& results, uint32_t renderFlags, PerformRenderFunction* perform)
{
    if (!IsValidToRender())
        return;
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    if (stack != nullptr && stack->NeedsTargetInitialization())
        GrabTargetIntoIntermediate();
    if (m_RenderLoop != nullptr && results.sharedRenderData != nullptr)
        CreateRenderLoopContext(*this, *results.sharedRenderData, *m_RenderLoop);
    if (perform != nullptr)
        perform->Perform(this, results.renderingPath, &results);
    PostRender(renderFlags);
}

void Camera::GrabTargetIntoIntermediate()
{
    // The earlier contents of the final target are copied into the stack's intermediate texture.
    RenderTexture* const finalTarget = GetTargetTexture();
    if (m_CurrentTarget == nullptr || m_CurrentTarget == finalTarget)
        return;
    GfxDevice& device = *GetGfxDevice();
    RenderTexture* const previous = RenderTexture::GetActive();
    const RectInt rect = RectfToRectInt(GetPixelRect(true));
    RenderTexture::SetActive(finalTarget, 0, -1, 0, RenderTexture::kFlagDontSetViewport);
    const int32_t width = std::min(m_CurrentTarget->GetWidth(), rect.width);
    const int32_t height = std::min(m_CurrentTarget->GetHeight(), rect.height);
    RenderSurfaceHandle color{m_CurrentTarget->GetColorSurface()};
    RenderSurfaceHandle depth{m_CurrentTarget->GetDepthSurface()};
    if (width > 0 && height > 0)
        device.GrabIntoRenderTexture(color, depth, rect.x, rect.y, width, height);
    if (m_ClearFlags == kCameraClearNothing)
    {
        RenderTexture::SetActive(m_CurrentTarget, 0, -1, 0, RenderTexture::kFlagDontSetViewport);
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear((kGfxClearDepth | kGfxClearStencil), black, 1.0f, 0);
    }
    RenderTexture::SetActive(previous, 0, -1, 0, RenderTexture::kFlagDontSetViewport);
}

void Camera::RenderHalosAndOnRenderObject(RenderLoopContext* context, uint32_t, CameraCallback callback)
{
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    ExecuteCommandBuffers(kCameraEventBeforeHaloAndLensFlares, context, queue);
    // No halo or lens-flare layer component exists in this program: nothing is drawn here.
    if (callback != nullptr)
        callback(*this);
    ExecuteCommandBuffers(kCameraEventAfterHaloAndLensFlares, context, queue);
    GetRenderManager().InvokeOnRenderObject();
}

void Camera::RenderGUILayer(RenderLoopContext*, uint32_t)
{
    const GUILayer* layer = GetGameObject().QueryComponent<GUILayer>();
    GUIElementManager* manager = GetGUIElementManagerPtr();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (layer == nullptr || !layer->GetEnabled() || manager == nullptr || context == nullptr)
        return;
    manager->RenderGUIElements(m_CullingMask, *context, GetPixelRect(true));
}

void Camera::Clear(uint32_t clearKind, const ColorRGBAf& color, bool hasSkybox, bool colorOnly, const Rectf& rect)
{
    uint32_t flags;
    switch (clearKind)
    {
        case kCameraClearSkybox:
            flags = hasSkybox && !GetGraphicsCaps().requiresFullClears ? (kGfxClearDepth | kGfxClearStencil) : kGfxClearAll;
            break;
        case kCameraClearNothing:
            return;
        case kCameraClearDepthOnly:
            flags = (kGfxClearDepth | kGfxClearStencil);
            break;
        default:
            flags = kGfxClearAll;
            break;
    }
    if (colorOnly)
        flags &= kGfxClearColor;
    GfxDevice& device = *GetGfxDevice();
    device.SetScissorRect(RectfToRectInt(rect));
    const float values[4] = {color.r, color.g, color.b, color.a};
    GraphicsHelper::Clear(flags, values, 1.0f, 0);
    device.DisableScissor();
}

void Camera::ClearBackground(bool colorOnly)
{
    Material* const skybox = GetSkyboxMaterial();
    uint32_t kind = m_ClearFlags;
    ColorRGBAf color = m_BackGroundColor;
    if (skybox != nullptr && m_ClearFlags == kCameraClearSkybox)
        color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    else if (IsLinearColorSpace())
        color = GammaToLinearSpace(color);
    Clear(kind, color, skybox != nullptr, colorOnly, GetTargetRect());
}

Material* Camera::GetSkyboxMaterial() const
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? static_cast<Material*>(settings->m_SkyboxMaterial) : nullptr;
}

void Camera::RenderSkybox()
{
    Material* const skybox = GetSkyboxMaterial();
    if (m_ClearFlags != kCameraClearSkybox || skybox == nullptr)
        return;
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    ExecuteCommandBuffers(kCameraEventBeforeSkybox, nullptr, queue);
    ::RenderSkybox(skybox, *this);
    ExecuteCommandBuffers(kCameraEventAfterSkybox, nullptr, queue);
}

void Camera::AddRenderCallback(RenderEventCallback function, void* userData, int32_t eventCode)
{
    for (const RenderCallbackEntry& entry : m_RenderCallbacks)
        if (entry.function == function && entry.userData == userData && entry.eventCode == eventCode)
            return;
    m_RenderCallbacks.push_back(RenderCallbackEntry{function, userData, eventCode});
}

void Camera::RemoveRenderCallback(RenderEventCallback function, void* userData, int32_t eventCode)
{
    for (size_t i = 0; i < m_RenderCallbacks.size(); ++i)
    {
        const RenderCallbackEntry& entry = m_RenderCallbacks[i];
        if (entry.function == function && entry.userData == userData && entry.eventCode == eventCode)
        {
            m_RenderCallbacks.erase(m_RenderCallbacks.begin() + i);
            return;
        }
    }
}

void Camera::ExecuteCommandBuffers(int32_t event, RenderLoopContext*, RenderNodeQueue& queue)
{
    const int32_t code = RenderCallbackCodeOf(event);
    if (code >= 0)
    {
        // A callback may remove itself: walk a copy.
        const dynamic_array<RenderCallbackEntry> callbacks(m_RenderCallbacks);
        for (const RenderCallbackEntry& entry : callbacks)
            if (entry.eventCode == code && entry.function != nullptr)
                entry.function(*this, entry.userData);
    }
    if (m_RenderEvents.IsValidEvent(event) && !m_RenderEvents.GetCommandBuffers(event).empty())
        if (ShaderPassContext* passContext = GetGlobalShaderPassContext())
            ExecuteCommandBuffersForEvent(m_RenderEvents, event, -1, *passContext, queue);
}

bool Camera::HasCommandBuffersWithFlag() const
{
    for (int32_t event = 0; event < m_RenderEvents.GetEventCount(); ++event)
        for (const RenderingCommandBuffer* buffer : m_RenderEvents.GetCommandBuffers(event))
            if (buffer != nullptr && (buffer->GetFlags() & 1) != 0)
                return true;
    return false;
}
