#include "Runtime/Graphics/RenderTexture.h"
#include <algorithm>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/Logging/LogAssert.h"

IMPLEMENT_REGISTER_CLASS(RenderTexture, 84, .initialize = &RenderTexture::InitializeClass, .cleanup = &RenderTexture::CleanupClass);

namespace
{
RenderTexture::SurfaceReleasedCallback s_SurfaceReleased = nullptr;
RenderTexture::DestroyedCallback s_Destroyed = nullptr;
RenderTexture* s_Active = nullptr;

// The render textures whose surfaces exist, in creation order.
dynamic_array<RenderTexture*>& CreatedTextures()
{
    static dynamic_array<RenderTexture*> textures{MemLabelIdentifier::Texture};
    return textures;
}

void MakeBackBufferActive()
{
    RenderTexture::SetActive(nullptr);
}
}

void RenderTexture::InitializeClass()
{
    SetBackBufferActivationFunction(&MakeBackBufferActive);
}

void RenderTexture::CleanupClass()
{
    SetBackBufferActivationFunction(nullptr);
    s_Active = nullptr;
}

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_Width(256)
    , m_Height(256)
    , m_Flags(0x82)
    , m_ColorSurface(nullptr)
    , m_DepthSurface(nullptr)
    , m_CreateFailureLogged(false)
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
    const uint32_t surfaceFlags = ((m_Flags & kFlagDynamicallyScalable) != 0 ? RenderSurfaceBase::kDynamicallyScalable : 0u)
        | ((m_Flags & kFlagMipMap) != 0 ? RenderSurfaceBase::kCreateMipmaps : 0u);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(GetTextureID(), m_Width, m_Height, 1, 1, kTexDim2D,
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
    RenderSurfaceTextureMap::Insert(m_ColorSurface, this);
    RenderSurfaceTextureMap::Insert(m_DepthSurface, this);
    CreatedTextures().push_back(this);
    return true;
}

void RenderTexture::Release()
{
    if (!IsCreated())
        return;
    if (s_Active == this)
    {
        WarningString("Releasing render texture that is set to be RenderTexture.active!");
        SetActive(nullptr);
        s_Active = nullptr;
    }
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        if (s_SurfaceReleased != nullptr)
            s_SurfaceReleased(*this, *surface);
        RenderSurfaceTextureMap::Remove(*surface);
        RenderSurfaceHandle handle{*surface};
        if (IsGfxDeviceCreated())
            GetGfxDevice()->DestroyRenderSurface(handle);
        *surface = nullptr;
    }
    dynamic_array<RenderTexture*>& created = CreatedTextures();
    for (auto it = created.begin(); it != created.end(); ++it)
        if (*it == this)
        {
            created.erase(it);
            break;
        }
}

void RenderTexture::ReleaseAllRenderTextures()
{
    // Each release takes its texture off the list.
    const dynamic_array<RenderTexture*> created(CreatedTextures());
    for (RenderTexture* texture : created)
        texture->Release();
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
    GfxDevice& device = *GetGfxDevice();
    if (texture != nullptr && !texture->Create())
    {
        // Cameras and blits would otherwise draw into whatever target was active before.
        if (!texture->m_CreateFailureLogged)
        {
            texture->m_CreateFailureLogged = true;
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, texture->GetInstanceID(),
                "RenderTexture '%s' could not be created; rendering to the back buffer", texture->GetName());
        }
        texture = nullptr;
    }
    RenderSurfaceBase* color;
    if (texture == nullptr)
    {
        SetBackBufferActive(device);
        color = device.GetBackBufferColorSurface(0);
    }
    else
    {
        RenderTargetSetup setup;
        setup.InitSingle(texture->m_ColorSurface, texture->m_DepthSurface);
        color = texture->m_ColorSurface != nullptr ? texture->m_ColorSurface : texture->m_DepthSurface;
        // A texture without mips has only level 0; a level past the last selects the last.
        const int32_t mips = std::max<int32_t>(color->mipCount, 1);
        setup.mipLevel = (color->flags & RenderSurfaceBase::kCreateMipmaps) != 0 ? std::clamp(mipLevel, 0, mips - 1) : 0;
        setup.cubemapFace = face;
        setup.depthSlice = depthSlice;
        if (!device.SetRenderTargetsCommon(setup))
        {
            SetBackBufferActive(device);
            texture = nullptr;
            color = device.GetBackBufferColorSurface(0);
        }
        mipLevel = setup.mipLevel;
    }
    s_Active = texture;
    if ((flags & kFlagDontSetViewport) == 0 && color != nullptr)
    {
        const int32_t level = texture != nullptr ? mipLevel : 0;
        const int32_t width = std::max(color->scaledWidth >> level, 1);
        const int32_t height = std::max(color->scaledHeight >> level, 1);
        if (color->scaledWidth > 0 && color->scaledHeight > 0)
            device.SetViewport(RectInt{0, 0, width, height});
    }
    return true;
}

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    return index == 0 ? s_Active : nullptr;
}
