#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"

namespace
{
void MetalReleaseSurfaceTextures(RenderSurfaceMetal* surface)
{
    AssignRetainedMetal(surface->texture, nullptr);
    AssignRetainedMetal(surface->resolveTexture, nullptr);
    AssignRetainedMetal(surface->stencilTexture, nullptr);
    surface->ownerDisplay = nullptr;
}

// A surface that stands for a display's drawable gets the drawable's texture on first use in
// the frame: as its resolve texture when it is multisampled and resolves into the display,
// else as its own texture.
void MetalFetchDrawableOf(RenderSurfaceMetal* surface)
{
    if (surface == nullptr || surface->ownerDisplay == nullptr)
        return;
    void* drawable = AcquireDrawableTexture(surface->ownerDisplay);
    if (drawable == nullptr)
        return;
    surface->ownerDisplay = nullptr;
    if (surface->resolveTexture != nullptr)
    {
        AssignRetainedMetal(surface->resolveTexture, drawable);
        if (surface->textureID != 0)
            SetTextureIdSecondaryMetal(surface->textureID, drawable);
    }
    else
        RegisterSurfaceMTLTexture(surface, drawable);
}
} // namespace

void* GfxDeviceMetalBase::GetActiveColorTexture() const
{
    const RenderSurfaceMetal* active = AsMetalSurface(m_ActiveColor);
    if (active == nullptr)
        return nullptr;
    return active->resolveTexture != nullptr ? active->resolveTexture : active->texture;
}

void GfxDeviceMetalBase::FetchDrawablesOfActiveTargets()
{
    for (int i = 0; i < m_ActiveSetup.colorCount; ++i)
        MetalFetchDrawableOf(AsMetalSurface(m_ActiveSetup.color[i]));
}

namespace
{
// The words that name the targets: colour and depth surfaces, count, mip, face and slice.
bool SameRenderTargetsMetal(const RenderTargetSetup& a, const RenderTargetSetup& b)
{
    for (int i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
    {
        if (a.color[i] != b.color[i])
            return false;
    }
    return a.depth == b.depth && a.colorCount == b.colorCount && a.mipLevel == b.mipLevel && a.cubemapFace == b.cubemapFace && a.depthSlice == b.depthSlice;
}
} // namespace

void GfxDeviceMetalBase::SetRenderTargets(const RenderTargetSetup& setup)
{
    RenderTargetSetup& current = m_Encoder.currentSetup;
    if (SameRenderTargetsMetal(setup, current))
    {
        current.flags = setup.flags;
        for (int i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
        {
            current.colorLoadAction[i] = setup.colorLoadAction[i];
            if (current.colorStoreAction[i] != kRenderBufferStoreDontCare)
                current.colorStoreAction[i] = setup.colorStoreAction[i];
        }
        current.depthLoadAction = setup.depthLoadAction;
        if (current.depthStoreAction != kRenderBufferStoreDontCare)
            current.depthStoreAction = setup.depthStoreAction;
        return;
    }
    ++m_Stats.counters.stateChanges[6];
    EndRenderPass(false);
    current = setup;
    m_FinalBlitTarget = nullptr;
    SplitCommandBuffer();
}

void GfxDeviceMetal::Clear(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    FetchDrawablesOfActiveTargets();
    m_Encoder.EnsureCommandBuffer();
    if (RenderSurfaceMetal* surface = AsMetalSurface(m_ActiveColor); surface != nullptr && (flags & kGfxClearColor) && color != nullptr)
    {
        ApiMetal::ClearColor(surface->texture, color);
        // The multisampled clear resolves at the end of the pass.
        ApiMetal::ClearColor(surface->resolveTexture, color);
    }
    if (RenderSurfaceMetal* surface = AsMetalSurface(m_ActiveDepth))
    {
        if (flags & kGfxClearDepth)
            ApiMetal::ClearDepth(surface->texture, depth);
        if (flags & kGfxClearStencil)
            ApiMetal::ClearStencil(surface->stencilTexture, stencil);
    }
}

RenderSurfaceBase* GfxDeviceMetalBase::AllocRenderSurface(bool colorSurface)
{
    return CreateDisplayRenderSurfaceMetal(colorSurface);
}

void GfxDeviceMetalBase::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    MetalReleaseSurfaceTextures(metal);
    ForgetRenderSurface(surface);
    KESTU_DELETE(metal, MemLabelIdentifier::GfxDevice);
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceMetal* from = AsMetalSurface(source.object);
    RenderSurfaceMetal* to = AsMetalSurface(destination.object);
    if (from != nullptr && to != nullptr && from->texture != nullptr && to->texture != nullptr)
        ApiMetal::CopyTexture(to->texture, from->texture);
}

void GfxDeviceMetalBase::DiscardContents(RenderSurfaceHandle&)
{
}

RenderSurfaceBase* GfxDeviceMetalBase::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < m_ActiveSetup.colorCount ? m_ActiveSetup.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceMetalBase::GetActiveRenderDepthSurface()
{
    return m_ActiveSetup.depth;
}

int32_t GfxDeviceMetalBase::GetActiveRenderTargetCount()
{
    return m_ActiveSetup.colorCount;
}

size_t GfxDeviceMetalBase::GetRenderSurfaceStructSize(bool)
{
    return sizeof(RenderSurfaceMetal);
}

bool GfxDeviceMetalBase::CreateColorRenderSurfacePlatform(RenderSurfaceBase*, GraphicsFormat)
{
    // Render textures' Metal textures come with the device's texture creation.
    return false;
}

bool GfxDeviceMetalBase::CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int32_t)
{
    return false;
}

void GfxDeviceMetalBase::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (RenderSurfaceMetal* metal = AsMetalSurface(surface))
        MetalReleaseSurfaceTextures(metal);
}

RenderSurfaceBase* CreateDisplayRenderSurfaceMetal(bool colorSurface)
{
    RenderSurfaceMetal* surface = KESTU_NEW(RenderSurfaceMetal, MemLabelIdentifier::GfxDevice);
    surface->colorSurface = colorSurface;
    surface->flags = RenderSurfaceBase::kDisplaySurface;
    return surface;
}

void ResetDisplayRenderSurfaceMetal(RenderSurfaceBase* surface, int32_t width, int32_t height, int32_t samples, bool backBuffer)
{
    if (surface == nullptr)
        return;
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    MetalReleaseSurfaceTextures(metal);
    if (metal->textureID != 0)
        UnregisterNativeTextureMetal(metal->textureID);
    metal->width = metal->scaledWidth = uint16_t(width);
    metal->height = metal->scaledHeight = uint16_t(height);
    metal->samples = samples;
    metal->backBuffer = backBuffer;
    metal->flags = RenderSurfaceBase::kDisplaySurface;
}

uint32_t RegisterSurfaceMTLTexture(RenderSurfaceBase* surface, void* texture)
{
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    if (metal->textureID == 0)
        metal->textureID = CreateTextureID();
    AssignRetainedMetal(metal->texture, texture);
    RegisterNativeTextureMetal(metal->textureID, texture, false);
    return metal->textureID;
}

void SetupDisplayRenderSurfaceMetal(RenderSurfaceBase* surface, int32_t width, int32_t height, int32_t samples, bool backBuffer, uint32_t textureID, uint32_t pixelFormat, uint32_t flags)
{
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    samples = std::clamp(samples, 1, 4);
    void* mtlDevice = GetMetalProcessState().device != nullptr ? GetMetalProcessState().device : GetMetalDevice();
    if (samples > 1 && mtlDevice != nullptr && !ApiMetal::DeviceSupportsSampleCount(mtlDevice, samples))
        samples = 4;
    metal->width = metal->scaledWidth = uint16_t(width);
    metal->height = metal->scaledHeight = uint16_t(height);
    metal->samples = samples;
    metal->backBuffer = backBuffer;
    metal->textureID = textureID;
    metal->pixelFormat = pixelFormat;
    metal->flags = RenderSurfaceBase::kDisplaySurface | flags;
}
