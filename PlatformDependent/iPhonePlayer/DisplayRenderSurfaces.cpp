#include "PlatformDependent/iPhonePlayer/DisplayRenderSurfaces.h"
#include <GLES3/gl3.h>
#include <algorithm>
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/FramebufferDepthMemoryless.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/ColorGamut.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
constexpr int32_t kDisplaySurfaceApiMetal = 4;

bool DisplaySurfacesUseGLES()
{
    const int32_t api = GetSelectedRenderingAPI();
    return api == 2 || api == 3;
}
}

RenderSurfaceBase* CreateRenderSurfaceFromGLTexture(RenderSurfaceBase* surface, bool colorSurface, uint32_t texture, uint32_t renderbuffer, uint32_t internalFormat, const DisplaySurfaceDescription& description)
{
    return CreateRenderSurfaceFromGLTextureGLES(surface, colorSurface, texture, renderbuffer, internalFormat, description.width, description.height, description.samples, description.backBuffer != 0);
}

RenderSurfaceBase* CreateRenderSurfaceFromMTLTexture(RenderSurfaceBase* surface, bool colorSurface, void* texture, const DisplaySurfaceDescription& description)
{
    if (surface == nullptr)
        surface = CreateDisplayRenderSurfaceMetal(colorSurface);
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    ApiMetal::TextureInfo info;
    ApiMetal::GetTextureInfo(texture, info);
    const bool memoryless = GetGraphicsCaps().hasMemorylessRenderTargets && info.storageMode == mtl::MTLStorageModeMemoryless;
    ResetDisplayRenderSurfaceMetal(surface, description.width, description.height, description.samples, description.backBuffer != 0);
    const uint32_t textureID = texture != nullptr ? RegisterSurfaceMTLTexture(surface, texture) : metal->textureID;
    SetupDisplayRenderSurfaceMetal(surface, description.width, description.height, description.samples, description.backBuffer != 0, kTexDim2D, textureID, info.pixelFormat,
                                   memoryless ? uint32_t(RenderSurfaceBase::kMemoryless) : 0u);
    metal->colorSurface = colorSurface;
    return surface;
}

RenderSurfaceBase* CreateRenderSurfaceFromMTLTextureWithResolve(RenderSurfaceBase* surface, void* texture, void* resolveTexture, const DisplaySurfaceDescription& description, void* ownerDisplay)
{
    surface = CreateRenderSurfaceFromMTLTexture(surface, true, texture, description);
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    if (resolveTexture != nullptr)
    {
        ApiMetal::Retain(resolveTexture);
        metal->resolveTexture = resolveTexture;
        if (metal->textureID != 0)
            SetTextureIdSecondaryMetal(metal->textureID, resolveTexture);
    }
    metal->ownerDisplay = ownerDisplay;
    return surface;
}

RenderSurfaceBase* CreateDepthRenderSurfaceFromMTLTextures(RenderSurfaceBase* surface, void* depthTexture, void* stencilTexture, const DisplaySurfaceDescription& description)
{
    surface = CreateRenderSurfaceFromMTLTexture(surface, false, depthTexture, description);
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    ApiMetal::Retain(stencilTexture);
    metal->stencilTexture = stencilTexture;
    return surface;
}

RenderSurfaceBase* RecreateDisplayRenderSurface(RenderSurfaceBase* surface, bool colorSurface, const DisplaySurfaceDescription& description)
{
    const bool metal = GetSelectedRenderingAPI() == kDisplaySurfaceApiMetal;
    if (surface == nullptr)
    {
        if (metal)
            surface = CreateDisplayRenderSurfaceMetal(colorSurface);
        else if (DisplaySurfacesUseGLES())
            surface = CreateDisplayRenderSurfaceGLES(colorSurface);
        else
            return nullptr;
    }
    else if (surface->textureID != 0 && IsGfxDeviceCreated())
    {
        // The shell owns the native texture; the surface owns its ID.
        GetRealGfxDevice()->UnregisterNativeTexture(surface->textureID);
        FreeTextureID(surface->textureID);
        surface->textureID = 0;
    }
    if (metal)
    {
        ResetDisplayRenderSurfaceMetal(surface, description.width, description.height, description.samples, description.backBuffer != 0);
        surface->colorSurface = colorSurface;
        return surface;
    }
    // A placeholder: no native object, so a framebuffer pairs it with nothing.
    CreateRenderSurfaceFromGLTextureGLES(surface, colorSurface, 0, 0, 0, description.width, description.height, description.samples, description.backBuffer != 0);
    return surface;
}

void DestroyDisplayRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (!IsGfxDeviceCreated() && GetSelectedRenderingAPI() == kDisplaySurfaceApiMetal)
    {
        ResetDisplayRenderSurfaceMetal(surface, 0, 0, 1, false);
        if (surface->textureID != 0)
            FreeTextureID(surface->textureID);
        KESTU_DELETE(static_cast<RenderSurfaceMetal*>(surface), MemLabelIdentifier::GfxDevice);
        return;
    }
    if (!IsGfxDeviceCreated())
    {
        // The device is gone (it frees what it made); the record alone remains to free.
        FramebufferGLES::ForgetSurface(surface);
        if (surface->textureID != 0)
        {
            TextureIdMap::RemoveResource(surface->textureID);
            FreeTextureID(surface->textureID);
        }
        KESTU_DELETE(static_cast<RenderSurfaceGLES*>(surface), MemLabelIdentifier::GfxDevice);
        return;
    }
    GfxDevice& device = *GetRealGfxDevice();
    if (surface->textureID != 0)
    {
        device.UnregisterNativeTexture(surface->textureID);
        FreeTextureID(surface->textureID);
    }
    surface->textureID = 0;
    GetGfxDevice()->DeallocRenderSurface(surface);
}

void SetDisplayRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!IsGfxDeviceCreated())
        return;
    RenderTargetSetup setup;
    setup.InitSingle(color, depth);
    // Memoryless attachments live in tile memory only: nothing to load or store.
    if (color != nullptr && (color->flags & RenderSurfaceBase::kMemoryless))
    {
        setup.colorLoadAction[0] = kRenderBufferLoadDontCare;
        setup.colorStoreAction[0] = kRenderBufferStoreDontCare;
    }
    if (depth != nullptr && (depth->flags & RenderSurfaceBase::kMemoryless))
    {
        setup.depthLoadAction = kRenderBufferLoadDontCare;
        setup.depthStoreAction = kRenderBufferStoreDontCare;
    }
    GetRealGfxDevice()->SetRenderTargetsCommon(setup);
}

void SetDisplayBlitSource(LowerResBlitTexture* texture, int32_t api, uintptr_t nativeTexture, int32_t width, int32_t height)
{
    texture->SetSourceSize(width, height, api == kDisplaySurfaceApiMetal);
    // The blit texture's ID names the source's native texture in the device's own record.
    if (api == kDisplaySurfaceApiMetal)
        RegisterNativeTextureMetal(texture->GetTextureID(), reinterpret_cast<void*>(nativeTexture), false);
    else if (TextureRecordGLES* record = GetOrCreateGLTextureRecord(texture->GetTextureID()))
    {
        record->name = uint32_t(nativeTexture);
        record->target = GL_TEXTURE_2D;
    }
}

void BlitSurfaceToDisplay(RenderSurfaceBase* source, RenderSurfaceBase* displayColor, RenderSurfaceBase* displayDepth)
{
    if (source == nullptr || displayColor == nullptr || !IsGfxDeviceCreated())
        return;
    LowerResBlitTexture* blit = GetLowerResBlitTexture();
    const bool metal = GetSelectedRenderingAPI() == kDisplaySurfaceApiMetal;
    if (TextureIdMap::GetResource(source->textureID) == nullptr)
        return;
    if (metal)
    {
        const RenderSurfaceMetal* metalSource = static_cast<const RenderSurfaceMetal*>(source);
        void* native = metalSource->resolveTexture != nullptr ? metalSource->resolveTexture : metalSource->texture;
        SetDisplayBlitSource(blit, kDisplaySurfaceApiMetal, reinterpret_cast<uintptr_t>(native), source->width, source->height);
    }
    else
        SetDisplayBlitSource(blit, GetSelectedRenderingAPI(), GetGLTextureRecord(source->textureID)->name, source->width, source->height);

    RenderTargetSetup setup;
    setup.InitSingle(displayColor, displayDepth);
    setup.cubemapFace = -1;
    setup.colorLoadAction[0] = kRenderBufferLoadDontCare;
    setup.depthLoadAction = kRenderBufferLoadDontCare;
    setup.colorStoreAction[0] = kRenderBufferStoreStore;
    setup.depthStoreAction = kRenderBufferStoreStore;
    GfxDevice& device = *GetRealGfxDevice();
    if (metal)
    {
        // The display's drawable is fetched here, not by binding the target.
        RenderSurfaceMetal* display = static_cast<RenderSurfaceMetal*>(displayColor);
        void* drawable = display->texture;
        if (display->ownerDisplay != nullptr)
        {
            drawable = AcquireDrawableTexture(display->ownerDisplay);
            display->ownerDisplay = nullptr;
        }
        if (!device.SetRenderTargetsCommon(setup) || drawable == nullptr)
            return;
        FinalBlitMetal(drawable);
        BlitTextureIdMetal(blit->GetTextureID(), false);
        return;
    }
    GfxDeviceGLES* gles = dynamic_cast<GfxDeviceGLES*>(&device);
    if (gles == nullptr || !device.SetRenderTargetsCommon(setup))
        return;
    FramebufferGLES::ApplyPendingLoadActions();
    const float transparent[4] = {0, 0, 0, 0};
    ClearCurrentFramebufferGLES(kGfxClearColor, transparent, 1.0f, 0);
    // Opaque over the whole display; linear rendering keeps its stored (sRGB) values.
    BlitterGLES& blitter = BlitterGLES::Record();
    if (blitter.CreateShader(*gles, false, IsLinearColorSpaceActive()))
        blitter.BlitRect(*gles, source->width, source->height, blit->GetTextureID(), 0, 0, source->width, source->height, RectInt(0, 0, displayColor->width, displayColor->height));
}

void RetargetCamerasOfDisplay(RenderSurfaceBase*, RenderSurfaceBase*)
{
    if (DisplaySurfacesUseGLES())
        glFinish();
}

int32_t GetDisplaySurfaceSampleCount()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? std::clamp(settings->GetCurrent().antiAliasing, 1, 4) : 1;
}

bool IsLinearColorSpaceActive()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

int32_t GetColorGamutInUse()
{
    SetMainScreenGamutQuery(&DisplayHasWideColorGamut);
    return GetActiveColorGamut();
}

bool GetMetalFramebufferOnly()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->metalFramebufferOnly;
}

bool UseMemorylessDepth()
{
    return GetGraphicsCaps().hasMemorylessRenderTargets && IsFramebufferDepthMemoryless(GetFramebufferDepthMemorylessFlag());
}

bool GetDisableDepthAndStencilBuffers()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}

void KestuSetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color == nullptr)
        return;
    const bool ownership = IsGfxDeviceCreated() && !IsRealGfxDeviceThread();
    if (ownership)
        GetGfxDevice()->AcquireThreadOwnership();
    if (IsGfxDeviceCreated())
    {
        // OpenGL ES: the pair's framebuffer (registered by the shell) becomes the back buffer.
        // Metal hands the surfaces over as they are.
        if (GetSelectedRenderingAPI() != kDisplaySurfaceApiMetal)
        {
            RenderTargetSetup setup;
            setup.InitSingle(color, depth);
            FramebufferGLES::SetBackBuffer(setup);
        }
        GetRealGfxDevice()->SetBackBufferColorDepthSurface(color, depth);
    }
    SetScreenSize(color->width, color->height);
    SetDisplayRenderTargets(color, depth);
    if (GetSelectedRenderingAPI() == kDisplaySurfaceApiMetal)
        BeginDisplayFrameMetal(color, depth);
    if (ownership)
        GetGfxDevice()->ReleaseThreadOwnership();
}

void KestuRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    FramebufferGLES::RegisterExternalFramebuffer(color, depth, framebuffer);
}

void KestuBindGLESFramebuffer(int32_t index, uint32_t framebuffer)
{
    if (gGL != nullptr)
        gGL->BindFramebuffer(index == 1 ? kFramebufferReadGLES : kFramebufferDrawGLES, framebuffer, gGL->GetCurrentContext());
    else
        glBindFramebuffer(index == 1 ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, framebuffer);
}

void KestuSetGLESContextState(void* contextHandle)
{
    SelectGLESContextState(contextHandle);
}

void KestuUnbindGLESTexture(uint32_t texture)
{
    if (gGL != nullptr)
        gGL->UnbindTextureFromAllUnits(texture);
    if (gDeviceStateGLES != nullptr)
        gDeviceStateGLES->ForgetTexture(texture);
}

void KestuForgetGLESContextState(void* contextHandle)
{
    ContextGLES::ForgetContext(contextHandle);
    DestroyGLESContextState(contextHandle);
}
