#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

IMPLEMENT_REGISTER_CLASS(RenderTexture, 84);

namespace
{
RenderTexture::SurfaceReleasedCallback s_SurfaceReleased = nullptr;
RenderTexture::DestroyedCallback s_Destroyed = nullptr;
}

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_Width(256)
    , m_Height(256)
    , m_Flags(0x82)
    , m_ColorSurface(nullptr)
    , m_DepthSurface(nullptr)
{
}

RenderTexture::~RenderTexture() = default;

void RenderTexture::CleanupBeforeDestroy()
{
    Release();
    if (s_Destroyed != nullptr)
        s_Destroyed(*this);
    Texture::CleanupBeforeDestroy();
}

bool RenderTexture::SetWidth(int32_t width)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting width of already created render texture is not supported!", GetInstanceID());
        return false;
    }
    m_Width = width;
    return true;
}

bool RenderTexture::SetHeight(int32_t height)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting height of already created render texture is not supported!", GetInstanceID());
        return false;
    }
    m_Height = height;
    return true;
}

bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    if (!IsGfxDeviceCreated() || m_Width <= 0 || m_Height <= 0)
        return false;
    GfxDevice& device = *GetGfxDevice();
    const uint32_t surfaceFlags = (m_Flags & kFlagDynamicallyScalable) != 0 ? RenderSurfaceBase::kDynamicallyScalable : 0u;
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), m_Width, m_Height, 1, 1, kTexDim2D,
        kFormatRGBA8_UNorm, surfaceFlags);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(TextureID(), m_Width, m_Height, 1, 1, kTexDim2D, kFormatD24_UNorm_S8_UInt,
        surfaceFlags);
    m_ColorSurface = color.object;
    m_DepthSurface = depth.object;
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ErrorStringObject("RenderTexture.Create failed", GetInstanceID());
        Release();
        return false;
    }
    return true;
}

void RenderTexture::Release()
{
    if (!IsCreated())
        return;
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        if (s_SurfaceReleased != nullptr)
            s_SurfaceReleased(*this, *surface);
        RenderSurfaceHandle handle{*surface};
        if (IsGfxDeviceCreated())
            GetGfxDevice()->DestroyRenderSurface(handle);
        *surface = nullptr;
    }
}

bool RenderTexture::IsDynamicallyScalable() const
{
    return (m_Flags & kFlagDynamicallyScalable) != 0 && GetGraphicsCaps().hasDynamicResolution;
}

void RenderTexture::SetCameraCallbacks(SurfaceReleasedCallback surfaceReleased, DestroyedCallback destroyed)
{
    s_SurfaceReleased = surfaceReleased;
    s_Destroyed = destroyed;
}

bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t face, int32_t depthSlice, uint32_t flags)
{
    if (!IsGfxDeviceCreated())
        return false;
    // Render textures are not bound as targets yet: every request selects the back buffer.
    SetBackBufferActive(*GetGfxDevice());
    return true;
}
