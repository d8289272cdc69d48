#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/Logging/LogAssert.h"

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
    SetRenderTargetsImpl(setup, nullptr, nullptr);
    m_FinalBlitTarget = nullptr;
    SplitCommandBuffer();
}

void GfxDeviceMetalBase::SetRenderTargetsImpl(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depthStencilClear)
{
    EndRenderPass(false);
    m_Encoder.currentSetup = setup;
    ResetViewportAndScissorMetal();
    for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
        for (int32_t c = 0; c < 4; ++c)
            m_PendingClearColors[i][c] = clearColors != nullptr ? clearColors[i][c] : 0.0f;
    m_PendingClearDepth = depthStencilClear != nullptr ? depthStencilClear[0] : 0.0f;
    m_PendingClearStencil = depthStencilClear != nullptr ? int32_t(depthStencilClear[1]) : 0;
}

namespace
{
uint32_t MetalLoadActionOf(int32_t loadAction)
{
    return loadAction == kRenderBufferLoadDontCare ? kMetalLoadActionDontCare : loadAction == kRenderBufferLoadClear ? kMetalLoadActionClear : kMetalLoadActionLoad;
}

// The setup's mip level within the texture's chain, and its slice or depth plane by the
// surface's dimension.
void MetalSetLevelAndSlice(const RenderTargetSetup& setup, const RenderSurfaceMetal& surface, void* texture, ApiMetal::PassAttachment& attachment)
{
    ApiMetal::TextureInfo info;
    ApiMetal::GetTextureInfo(texture, info);
    const int32_t lastLevel = std::max(int32_t(info.mipCount) - 1, 0);
    attachment.level = uint32_t(std::clamp(setup.mipLevel, 0, lastLevel));
    attachment.slice = 0;
    attachment.depthPlane = 0;
    switch (surface.dimension)
    {
        case kTexDim2DArray:
        case kTexDimCubeArray: attachment.slice = uint32_t(std::max(setup.depthSlice, 0)); break;
        case kTexDim3D: attachment.depthPlane = uint32_t(std::max(setup.depthSlice, 0)); break;
        case kTexDimCUBE: attachment.slice = uint32_t(std::clamp(setup.cubemapFace, 0, 5)); break;
        default: break;
    }
}

uint32_t MetalPixelFormatOf(void* texture)
{
    ApiMetal::TextureInfo info;
    return ApiMetal::GetTextureInfo(texture, info) ? info.pixelFormat : 0;
}
} // namespace

bool GfxDeviceMetalBase::PassFormatKeyMetal::operator==(const PassFormatKeyMetal& other) const
{
    return std::equal(colorFormats, colorFormats + RenderTargetSetup::kMaxColorAttachments, other.colorFormats) && sampleCount == other.sampleCount &&
           depthFormat == other.depthFormat && stencilFormat == other.stencilFormat;
}

void GfxDeviceMetalBase::OpenRenderPassMetal(uint32_t clearFlags, const float clearColor[4], float depth, int32_t stencil)
{
    void* pass = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalRenderPassDescriptor));
    if (pass == nullptr)
    {
        ErrorString("Metal: no render pass descriptor; nothing is drawn");
        return;
    }
    const RenderTargetSetup& setup = m_Encoder.currentSetup;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool deferredStores = caps.metal.usesDeferredStoreActions;
    const bool storeAndResolve = caps.metal.hasStoreAndMultisampleResolve;
    const float noColor[4] = {0, 0, 0, 0};
    PassFormatKeyMetal key;
    const int32_t colorCount = std::clamp(setup.colorCount, 0, int32_t(RenderTargetSetup::kMaxColorAttachments));
    for (int32_t i = 0; i < colorCount; ++i)
    {
        RenderSurfaceMetal* surface = AsMetalSurface(setup.color[i]);
        if (surface == nullptr)
            continue;
        MetalFetchDrawableOf(surface);
        if (surface->texture == nullptr)
            continue;
        void* resolve = nullptr;
        if (surface->samples >= 2)
        {
            const TextureIdEntryMetal* target = surface->resolveTarget != nullptr ? GetTextureIdEntryMetal(surface->resolveTarget->textureID) : nullptr;
            resolve = target != nullptr && target->texture != nullptr ? target->texture : surface->resolveTexture;
        }
        void* render = surface->texture;
        if (resolve != nullptr && (surface->msaaHint & 4) != 0 && !storeAndResolve)
        {
            render = resolve;
            resolve = nullptr;
        }
        ApiMetal::PassAttachment attachment;
        attachment.texture = render;
        attachment.resolveTexture = resolve;
        MetalSetLevelAndSlice(setup, *surface, render, attachment);
        const bool clear = (clearFlags & kGfxClearColor) != 0;
        const float* value = clear ? (clearColor != nullptr ? clearColor : noColor) : m_PendingClearColors[i];
        for (int32_t c = 0; c < 4; ++c)
            attachment.clearColor[c] = value[c];
        attachment.loadAction = clear ? kMetalLoadActionClear : MetalLoadActionOf(setup.colorLoadAction[i]);
        ApiMetal::TextureInfo info;
        ApiMetal::GetTextureInfo(render, info);
        attachment.storeAction = deferredStores ? kMetalStoreActionUnknown : GetMetalStoreAction(setup.colorStoreAction[i], surface->msaaHint, info.storageMode, resolve != nullptr, false);
        ApiMetal::SetPassAttachment(pass, i, attachment);
        key.colorFormats[i] = info.pixelFormat;
        if (i == 0)
            key.sampleCount = render == surface->texture ? uint32_t(std::max(surface->samples, 1)) : 1;
    }
    if (RenderSurfaceMetal* surface = AsMetalSurface(setup.depth); surface != nullptr && (surface->texture != nullptr || surface->stencilTexture != nullptr))
    {
        const uint32_t depthStore = setup.depthStoreAction == kRenderBufferStoreDontCare ? kMetalStoreActionDontCare : kMetalStoreActionStore;
        if (surface->texture != nullptr)
        {
            // The device's depth range is reversed.
            ApiMetal::PassAttachment attachment;
            attachment.texture = surface->texture;
            MetalSetLevelAndSlice(setup, *surface, surface->texture, attachment);
            const bool clear = (clearFlags & kGfxClearDepth) != 0;
            attachment.clearColor[0] = 1.0 - (clear ? depth : m_PendingClearDepth);
            attachment.loadAction = clear ? kMetalLoadActionClear : MetalLoadActionOf(setup.depthLoadAction);
            attachment.storeAction = deferredStores ? kMetalStoreActionUnknown : depthStore;
            ApiMetal::SetPassAttachment(pass, ApiMetal::kDepthAttachment, attachment);
            key.depthFormat = MetalPixelFormatOf(surface->texture);
        }
        if (surface->stencilTexture != nullptr)
        {
            ApiMetal::PassAttachment attachment;
            attachment.texture = surface->stencilTexture;
            MetalSetLevelAndSlice(setup, *surface, surface->stencilTexture, attachment);
            const bool clear = (clearFlags & kGfxClearStencil) != 0;
            attachment.clearColor[0] = double(uint8_t(clear ? stencil : m_PendingClearStencil));
            attachment.loadAction = clear ? kMetalLoadActionClear : MetalLoadActionOf(setup.depthLoadAction);
            attachment.storeAction = deferredStores ? kMetalStoreActionUnknown : depthStore;
            ApiMetal::SetPassAttachment(pass, ApiMetal::kStencilAttachment, attachment);
            key.stencilFormat = MetalPixelFormatOf(surface->stencilTexture);
        }
    }
    m_Encoder.BeginRenderEncoding(pass);
    ApiMetal::Release(pass);
    InvalidateState();
    int16_t index = -1;
    for (size_t i = 0; i < m_PassFormatKeys.size(); ++i)
    {
        if (m_PassFormatKeys[i] == key)
        {
            index = int16_t(i);
            break;
        }
    }
    if (index < 0)
    {
        index = int16_t(m_PassFormatKeys.size());
        m_PassFormatKeys.push_back(key);
    }
    m_Encoder.passFormatIndex = index;
}

void GfxDeviceMetalBase::BeginRenderPass(const RenderPassSetup* pass)
{
    if (pass == nullptr)
        return;
    RenderTargetSetup setup;
    float clearColors[RenderTargetSetup::kMaxColorAttachments][4] = {};
    float depthStencilClear[2] = {};
    for (size_t i = 0; i < pass->attachments.size(); ++i)
    {
        const RenderPassAttachment& attachment = pass->attachments[i];
        if (int32_t(i) == pass->depthAttachment)
        {
            setup.depth = attachment.surface;
            setup.depthLoadAction = RenderBufferLoadAction(attachment.loadAction);
            setup.depthStoreAction = RenderBufferStoreAction(attachment.storeAction);
            depthStencilClear[0] = attachment.clearDepth;
            depthStencilClear[1] = float(attachment.clearStencil);
            continue;
        }
        if (setup.colorCount >= RenderTargetSetup::kMaxColorAttachments)
            continue;
        const int32_t slot = setup.colorCount++;
        setup.color[slot] = attachment.surface;
        setup.colorLoadAction[slot] = RenderBufferLoadAction(attachment.loadAction);
        setup.colorStoreAction[slot] = RenderBufferStoreAction(attachment.storeAction);
        std::copy(attachment.clearColor, attachment.clearColor + 4, clearColors[slot]);
    }
    if (!pass->attachments.empty())
    {
        const RenderPassAttachment& first = pass->attachments[0];
        setup.cubemapFace = first.GetCubeFace();
        setup.mipLevel = first.GetMipLevel();
        setup.depthSlice = first.GetDepthSlice();
    }
    m_PassDepthAttachment = pass->depthAttachment;
    ++m_Stats.counters.stateChanges[6];
    SetRenderTargetsImpl(setup, clearColors, depthStencilClear);
    m_FinalBlitTarget = nullptr;
    SplitCommandBuffer();
    NextSubPass();
}

namespace
{
// Nibble i: the Metal index of the sub-pass's i-th attachment. The depth attachment takes no
// colour slot, so those after it move down one; indices stay within a nibble's eight slots.
uint32_t MetalSubPassMap(const dynamic_array<int32_t>& attachments, int32_t depthAttachment, bool inputs)
{
    uint32_t map = 0;
    for (uint32_t i = 0; i < 8; ++i)
    {
        int32_t index = int32_t(i);
        if (i < attachments.size())
        {
            index = attachments[i];
            if (inputs && index == depthAttachment)
                index = 7;
            else if (depthAttachment >= 0 && index > depthAttachment)
                --index;
        }
        map |= uint32_t(std::clamp(index, 0, 7)) << (4 * i);
    }
    return map;
}
} // namespace

void GfxDeviceMetalBase::NextSubPass()
{
    const RenderPassSetup& pass = GetRenderPass();
    const int32_t current = GetCurrentSubPass();
    if (current < 0 || size_t(current) >= pass.subPasses.size())
        return;
    const RenderSubPass& subPass = pass.subPasses[size_t(current)];
    m_SubPassOutputMap = MetalSubPassMap(subPass.colorAttachments, m_PassDepthAttachment, false);
    m_SubPassInputMap = MetalSubPassMap(subPass.inputAttachments, m_PassDepthAttachment, true);
}

void GfxDeviceMetalBase::EndRenderPass()
{
    m_SubPassInputMap = m_SubPassOutputMap = kIdentitySubPassMapMetal;
}

RectInt GfxDeviceMetalBase::GetFullTargetRectMetal() const
{
    const RenderTargetSetup& setup = m_Encoder.currentSetup;
    const RenderSurfaceBase* surface = setup.colorCount > 0 ? setup.color[0] : nullptr;
    if (surface == nullptr)
        return RectInt(0, 0, 0, 0);
    const bool scaled = surface->scaledWidth != 0 && surface->scaledHeight != 0;
    const int32_t shift = std::clamp(setup.mipLevel, 0, 15);
    return RectInt(0, 0, (scaled ? surface->scaledWidth : surface->width) >> shift, (scaled ? surface->scaledHeight : surface->height) >> shift);
}

void GfxDeviceMetalBase::ResetViewportAndScissorMetal()
{
    m_Encoder.viewport = m_Encoder.scissor = GetFullTargetRectMetal();
}

void GfxDeviceMetalBase::EnsureRenderPassMetal()
{
    if (!m_Encoder.IsInRenderEncoder())
        OpenRenderPassMetal(0, nullptr, 0.0f, 0);
}

void GfxDeviceMetal::Clear(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    // Outside a pass the clear is the load actions of the pass it opens.
    if (!m_Encoder.IsInRenderEncoder())
    {
        OpenRenderPassMetal(flags, color, depth, stencil);
        return;
    }
    if (RenderSurfaceMetal* surface = AsMetalSurface(m_ActiveColor); surface != nullptr && (flags & kGfxClearColor) && color != nullptr)
    {
        ApiMetal::ClearColor(surface->texture, color);
        // The multisampled clear resolves at the end of the pass.
        ApiMetal::ClearColor(surface->resolveTexture, color);
    }
    if (RenderSurfaceMetal* surface = AsMetalSurface(m_ActiveDepth))
    {
        if (flags & kGfxClearDepth)
            ApiMetal::ClearDepth(surface->texture, 1.0f - depth);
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
