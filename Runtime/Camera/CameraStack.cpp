#include "Runtime/Camera/CameraStack.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
Camera* CameraOfID(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

bool TierWantsHDR()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useHDR;
}

bool IsDeferredPath(int32_t path)
{
    return path == 2 || path == 3;
}

// Formats whose values may exceed 1: the half and float formats and the packed float one.
bool IsHDRTargetFormat(int32_t format)
{
    switch (format)
    {
        case 2:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 22:
            return true;
        default:
            return false;
    }
}
} // namespace

CameraStackKey CameraStackKey::Of(const Camera& camera)
{
    CameraStackKey key;
    key.viewport = camera.GetNormalizedViewportRect();
    key.targetTexture = camera.GetTargetTexture();
    RenderSurfaceBase* const backBuffer = IsGfxDeviceCreated() ? GetGfxDevice()->GetBackBufferColorSurface() : nullptr;
    for (int32_t i = 0; i < CameraState::kMaxTargetBuffers; ++i)
    {
        key.colorBuffers[i] = camera.m_TargetColorBuffers[i];
        if (key.colorBuffers[i] != nullptr && key.colorBuffers[i] != backBuffer && !key.colorBuffers[i]->backBuffer)
            ++key.colorBufferCount;
    }
    key.depthBuffer = camera.m_TargetDepthBuffer;
    key.targetDisplay = camera.GetTargetDisplay();
    return key;
}

bool CameraStackKey::operator==(const CameraStackKey& other) const
{
    return targetDisplay == other.targetDisplay && stereoEnabled == other.stereoEnabled && stereoEyeCount == other.stereoEyeCount &&
           viewport.x == other.viewport.x && viewport.y == other.viewport.y && viewport.width == other.viewport.width &&
           viewport.height == other.viewport.height && targetTexture == other.targetTexture &&
           std::equal(colorBuffers, colorBuffers + 8, other.colorBuffers) && depthBuffer == other.depthBuffer;
}

int32_t GetMSAASampleCount()
{
    if (!GetGraphicsCaps().hasMSAARenderTextures)
        return 1;
    return std::clamp(GetQualitySettings().GetCurrent().antiAliasing, 1, 8);
}

void BuildCameraStacks(const dynamic_array<int32_t>& cameraIDs, dynamic_array<CameraStack>& stacks)
{
    stacks.clear();
    const bool dynamicResolution = GetGraphicsCaps().hasDynamicResolution;
    for (int32_t instanceID : cameraIDs)
    {
        Camera* camera = CameraOfID(instanceID);
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        const CameraStackKey key = CameraStackKey::Of(*camera);
        if (stacks.empty() || stacks.back().key != key)
        {
            stacks.push_back(CameraStack(MemLabelIdentifier::Renderer));
            stacks.back().key = key;
        }
        CameraStack& stack = stacks.back();
        stack.cameras.push_back(instanceID);
        stack.needsIntermediate |= camera->m_ForceIntoRT || camera->HasImageFilters();
        stack.hdr |= camera->m_HDR;
        stack.deferred |= IsDeferredPath(camera->GetRenderingPath());
        stack.antiAliased |= camera->m_AllowMSAA;
        stack.dynamicResolution |= camera->m_AllowDynamicResolution && dynamicResolution;
        stack.hasCommandBuffers |= camera->GetRenderEvents().GetCommandBufferCount() != 0;
    }
    const bool tierHDR = TierWantsHDR();
    const int32_t samples = GetMSAASampleCount();
    for (CameraStack& stack : stacks)
    {
        if (stack.deferred || samples <= 1)
            stack.antiAliased = false;
        if (!tierHDR)
            stack.hdr = false;
    }
}

CameraStackRenderingState::CameraStackRenderingState()
    : builtinRTs()
    , intermediate(nullptr)
    , intermediateAllocated(false)
    , targetType(kCameraStackTargetBackBuffer)
    , currentCamera(0)
    , firstCamera(0)
    , lastCamera(0)
    , key()
    , eyeIndex(0)
    , needsIntermediate(false)
    , hdr(false)
    , deferred(false)
    , antiAliased(false)
    , dynamicResolution(false)
    , firstStack(false)
    , hasCommandBuffers(false)
{
}

CameraStackRenderingState::~CameraStackRenderingState()
{
    ReleaseTemporaries();
}

void CameraStackRenderingState::SetupForStack(const CameraStack& stack, bool isFirstStack)
{
    needsIntermediate = stack.needsIntermediate;
    hdr = stack.hdr;
    deferred = stack.deferred;
    antiAliased = stack.antiAliased && GetMSAASampleCount() > 1;
    dynamicResolution = stack.dynamicResolution;
    hasCommandBuffers = stack.hasCommandBuffers;
    key = stack.key;
    firstStack = isFirstStack;
    firstCamera = stack.cameras.empty() ? 0 : stack.cameras.front();
    lastCamera = stack.cameras.empty() ? 0 : stack.cameras.back();
    currentCamera = firstCamera;
    ComputeTargetType();
}

void CameraStackRenderingState::SetupForSingleCamera(Camera& camera)
{
    firstStack = true;
    needsIntermediate = camera.m_ForceIntoRT || camera.HasImageFilters();
    hdr = camera.m_HDR && TierWantsHDR();
    deferred = IsDeferredPath(camera.GetRenderingPath());
    antiAliased = !deferred && camera.m_AllowMSAA && GetMSAASampleCount() > 1;
    dynamicResolution = camera.m_AllowDynamicResolution && GetGraphicsCaps().hasDynamicResolution;
    hasCommandBuffers = camera.GetRenderEvents().GetCommandBufferCount() != 0;
    key = CameraStackKey::Of(camera);
    currentCamera = firstCamera = lastCamera = camera.GetInstanceID();
    ComputeTargetType();
    camera.SetCurrentTarget(GetOrCreateIntermediateTarget());
}

void CameraStackRenderingState::ComputeTargetType()
{
    if (RenderTexture* texture = key.targetTexture)
    {
        const RenderTextureDesc& desc = texture->GetRenderTextureDesc();
        const bool depthFormat = desc.colorFormat == 1 || desc.colorFormat == 3;
        if (hdr && !IsHDRTargetFormat(desc.colorFormat) && desc.colorFormat != 9 && !depthFormat)
            targetType = kCameraStackTargetIntermediate;
        else if (deferred && desc.antiAliasing > 1)
            targetType = kCameraStackTargetIntermediate;
        else
            targetType = kCameraStackTargetCameraTarget;
        return;
    }
    if (!deferred && key.colorBufferCount > 0)
        targetType = kCameraStackTargetCameraTarget;
    else if (needsIntermediate || hdr || deferred)
        targetType = kCameraStackTargetIntermediate;
    else
        targetType = dynamicResolution ? kCameraStackTargetIntermediate : kCameraStackTargetBackBuffer;
}

void CameraStackRenderingState::SetCurrentCamera(Camera* camera)
{
    currentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

Camera* CameraStackRenderingState::GetCurrentCamera() const
{
    return CameraOfID(currentCamera);
}

RenderTexture* CameraStackRenderingState::GetTargetForCamera(bool toIntermediate) const
{
    switch (targetType)
    {
        case kCameraStackTargetBackBuffer:
            return nullptr;
        case kCameraStackTargetCameraTarget:
        {
            if (key.targetTexture != nullptr)
                return key.targetTexture;
            const Camera* camera = GetCurrentCamera();
            if (camera != nullptr && !IsLastCameraInStack())
                return camera->m_TargetBufferTextures[0];
            return nullptr;
        }
        case kCameraStackTargetIntermediate:
            if (!toIntermediate && IsLastCameraInStack())
            {
                const Camera* camera = GetCurrentCamera();
                return camera != nullptr ? camera->GetTargetTexture() : nullptr;
            }
            return intermediate;
        default:
            // Stereo targets need the stereo module, which this program does not have.
            return intermediate;
    }
}

RenderTexture* CameraStackRenderingState::GetFinalTarget() const
{
    if (targetType == kCameraStackTargetBackBuffer)
        return nullptr;
    const Camera* camera = GetCurrentCamera();
    return camera != nullptr ? camera->GetTargetTexture() : nullptr;
}

RenderTexture* CameraStackRenderingState::GetOrCreateIntermediateTarget()
{
    if (targetType == kCameraStackTargetCameraTarget)
        return key.targetTexture;
    if (targetType == kCameraStackTargetBackBuffer)
        return nullptr;
    if (intermediate != nullptr || !RenderBufferManagerExists())
        return intermediate;
    const int32_t samples = antiAliased ? GetMSAASampleCount() : 1;
    const int32_t format = GetCameraTargetFormat(hdr, deferred, false);
    uint32_t flags = 0;
    if (IsTargetDynamicallyScalable())
        flags |= RenderBufferManager::kRequestDynamicallyScalable;
    // The camera's own size (-1), 24-bit depth, read-write by the colour space, created at once.
    intermediate = GetRenderBufferManager().GetTempBufferFromSettings(-1, -1, 1, 2, format, 0, flags, samples, 0);
    intermediateAllocated = intermediate != nullptr;
    return intermediate;
}

bool CameraStackRenderingState::IsLastCameraInStack() const
{
    return currentCamera == lastCamera;
}

bool CameraStackRenderingState::NeedsTargetInitialization() const
{
    if (targetType == kCameraStackTargetCameraTarget || targetType == kCameraStackTargetBackBuffer || currentCamera != firstCamera)
        return false;
    const Camera* camera = GetCurrentCamera();
    return camera != nullptr && (camera->m_ClearFlags == kCameraClearDepthOnly || camera->m_ClearFlags == kCameraClearNothing);
}

bool CameraStackRenderingState::IsTargetDynamicallyScalable() const
{
    if (key.targetTexture != nullptr)
        return key.targetTexture->IsDynamicallyScalable();
    if (key.colorBuffers[0] != nullptr)
        return (key.colorBuffers[0]->flags & RenderSurfaceBase::kDynamicallyScalable) != 0;
    if (key.depthBuffer != nullptr)
        return (key.depthBuffer->flags & RenderSurfaceBase::kDynamicallyScalable) != 0;
    return dynamicResolution;
}

RenderTexture* CameraStackRenderingState::GetTemporaryBuiltinRT(int32_t type, int32_t width, int32_t height, int32_t depthFormat,
    int32_t colorFormat, int32_t readWrite, uint32_t creationFlags, int32_t antiAliasing)
{
    if (type == kBuiltinRTCurrentActive)
        return RenderTexture::GetActive();
    if (type < 0 || type >= kBuiltinRTCount)
    {
        ErrorStringMsg("Unknown builtin render texture type %i", type);
        return nullptr;
    }
    if (builtinRTs[type] != nullptr)
        return builtinRTs[type];
    if (IsTargetDynamicallyScalable())
        creationFlags |= RenderBufferManager::kRequestDynamicallyScalable;
    RenderTexture* texture = RenderBufferManagerExists()
                                 ? GetRenderBufferManager().GetTempBufferFromSettings(width, height, 1, depthFormat, colorFormat, readWrite,
                                       creationFlags, antiAliasing, 0)
                                 : nullptr;
    if (texture == nullptr)
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, 0,
            "Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)", type, width, height,
            colorFormat, depthFormat);
    builtinRTs[type] = texture;
    return texture;
}

RenderTexture* CameraStackRenderingState::GetCachedBuiltinRT(int32_t type) const
{
    return type >= 0 && type < kBuiltinRTCount ? builtinRTs[type] : nullptr;
}

void CameraStackRenderingState::ReleaseTemporaries()
{
    const bool pool = RenderBufferManagerExists();
    for (RenderTexture*& texture : builtinRTs)
    {
        if (texture != nullptr && pool)
            GetRenderBufferManager().ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    if (intermediateAllocated && intermediate != nullptr && pool)
        GetRenderBufferManager().ReleaseTempBuffer(intermediate);
    intermediate = nullptr;
    intermediateAllocated = false;
}

CameraStackRenderingScope::CameraStackRenderingScope(Camera& camera)
    : m_State()
    , m_PreviousCamera(GetRenderManager().GetCurrentCamera())
    , m_PreviousStack(GetRenderManager().GetCurrentCameraStack())
{
    GetRenderManager().SetCurrentCameraAndStack(&camera, &m_State);
    m_State.SetupForSingleCamera(camera);
}

CameraStackRenderingScope::~CameraStackRenderingScope()
{
    m_State.ReleaseTemporaries();
    GetRenderManager().SetCurrentCameraAndStack(m_PreviousCamera, m_PreviousStack);
}
