#include "Runtime/GfxDevice/GfxDeviceMetal.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ApiMetal.h"
#include "Runtime/GfxDevice/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
const char* const kMetalDescriptorClassNames[] = {
    "MTLDepthStencilDescriptor", "MTLStencilDescriptor", "MTLRenderPipelineDescriptor", "MTLComputePipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor", "MTLRenderPassDescriptor", "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor", "MTLRenderPassDepthAttachmentDescriptor", "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor", "MTLVertexDescriptor", "MTLVertexAttributeDescriptor", "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor", "MTLCompileOptions", "MTLStageInputOutputDescriptor", "MTLHeapDescriptor", "MTLBufferLayoutDescriptor",
    "MTLAttributeDescriptor",
};
constexpr int kMetalDescriptorClassCount = int(sizeof(kMetalDescriptorClassNames) / sizeof(kMetalDescriptorClassNames[0]));
void* s_MetalDescriptorClasses[kMetalDescriptorClassCount] = {};
GfxDeviceMetal* s_GfxDeviceMetal = nullptr;

// Replaces a retained handle.
void MetalAssignRetained(void*& field, void* value)
{
    if (field == value)
        return;
    ApiMetal::Retain(value);
    ApiMetal::Release(field);
    field = value;
}

void MetalReleaseSurfaceTextures(RenderSurfaceMetal* surface)
{
    MetalAssignRetained(surface->texture, nullptr);
    MetalAssignRetained(surface->resolveTexture, nullptr);
    MetalAssignRetained(surface->stencilTexture, nullptr);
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
        MetalAssignRetained(surface->resolveTexture, drawable);
        if (surface->textureID != 0)
            SetTextureIdSecondaryMetal(surface->textureID, drawable);
    }
    else
        RegisterSurfaceMTLTexture(surface, drawable);
}
}

GfxDeviceMetal::GfxDeviceMetal(void* mtlDevice)
    : m_Device(mtlDevice)
{
    ApiMetal::Retain(m_Device);
    m_Renderer = kGfxRendererMetal;
    s_GfxDeviceMetal = this;
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    ApiMetal::Release(m_CommandBuffer);
    m_CommandBuffer = nullptr;
    ApiMetal::Release(m_Device);
    TextureIdMap::Clear();
    if (s_GfxDeviceMetal == this)
        s_GfxDeviceMetal = nullptr;
}

void* GfxDeviceMetal::GetOrCreateCommandBuffer()
{
    if (m_CommandBuffer == nullptr)
        m_CommandBuffer = ApiMetal::NewCommandBuffer(GetMainDisplayCommandQueue());
    return m_CommandBuffer;
}

void GfxDeviceMetal::BeginFrame()
{
    GfxDevice::BeginFrame();
    GetOrCreateCommandBuffer();
}

void GfxDeviceMetal::SetRenderTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    setup.InitSingle(color, depth);
    SetRenderTargetsCommon(setup);
}

RenderSurfaceMetal* GfxDeviceMetal::AsMetalSurface(RenderSurfaceBase* surface) const
{
    if (surface == nullptr || surface == &m_BackBufferColor || surface == &m_BackBufferDepth)
        return nullptr;
    return static_cast<RenderSurfaceMetal*>(surface);
}

void* GfxDeviceMetal::GetActiveColorTexture() const
{
    const RenderSurfaceMetal* active = AsMetalSurface(m_ActiveColor);
    if (active == nullptr)
        return nullptr;
    return active->resolveTexture != nullptr ? active->resolveTexture : active->texture;
}

void GfxDeviceMetal::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    for (int i = 0; i < setup.colorCount; ++i)
        MetalFetchDrawableOf(AsMetalSurface(setup.color[i]));
    GfxDevice::SetRenderTargetsImpl(setup);
    m_FinalBlitTarget = nullptr;
}

void GfxDeviceMetal::Clear(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    GetOrCreateCommandBuffer();
    if (RenderSurfaceMetal* surface = AsMetalSurface(m_ActiveColor); surface != nullptr && (flags & kGfxClearColor))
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

RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool colorSurface)
{
    return CreateDisplayRenderSurfaceMetal(colorSurface);
}

void GfxDeviceMetal::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    MetalReleaseSurfaceTextures(metal);
    ForgetRenderSurface(surface);
    KESTU_DELETE(metal, MemLabelIdentifier::GfxDevice);
}

void GfxDeviceMetal::DeleteTexture(uint32_t textureID)
{
    // The map only points at textures their owners keep.
    TextureIdMap::RemoveResource(textureID);
    FreeTextureID(textureID);
}

void GfxDeviceMetal::PresentFrameForwarded(int32_t)
{
    ++m_FrameStats.frames;
    GetOrCreateCommandBuffer();
    KestuFrameStats stats = {};
    stats.counters64a[0] = m_FrameStats.frames;
    stats.counters32a[0] = int32_t(m_FrameStats.drawCalls);
    AppControllerPresent(&stats);
    void* committed = m_CommandBuffer;
    m_CommandBuffer = nullptr;
    ApiMetal::CommitCommandBuffer(committed);
    ApiMetal::Release(committed);
    m_FinalBlitTarget = nullptr;
    EndDisplaysFrameRendering();
    StartDisplaysFrameRendering();
    if (RenderSurfaceBase* color = GetMainDisplayRenderColorBuffer())
        SetBackBufferColorDepthSurface(color, GetMainDisplayRenderDepthBuffer());
}

GfxDeviceMetal* GetGfxDeviceMetal()
{
    return s_GfxDeviceMetal != nullptr && IsGfxDeviceCreated() && &GetRealGfxDevice() == s_GfxDeviceMetal ? s_GfxDeviceMetal : nullptr;
}

void ResolveMetalDescriptorClasses()
{
    void* bundle = GetMetalBundle();
    for (int i = 0; i < kMetalDescriptorClassCount; ++i)
        s_MetalDescriptorClasses[i] = ApiMetal::ClassNamed(bundle, kMetalDescriptorClassNames[i]);
}

void* GetMetalDescriptorClass(const char* name)
{
    for (int i = 0; i < kMetalDescriptorClassCount; ++i)
    {
        if (std::strcmp(kMetalDescriptorClassNames[i], name) == 0)
            return s_MetalDescriptorClasses[i];
    }
    return nullptr;
}

GfxDevice* CreateGfxDeviceMetal()
{
    ResolveMetalDescriptorClasses();
    AppControllerInitMainDisplayRendering();
    void* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    PatchMTLHeapDescriptorClass(GetMetalDescriptorClass("MTLHeapDescriptor"));
    GetGraphicsCaps().hasMemorylessRenderTargets = ApiMetal::DeviceSupportsMemorylessRenderTargets(device);
    return KESTU_NEW(GfxDeviceMetal, MemLabelIdentifier::GfxDevice, device);
}

void* GetMetalCurrentCommandBuffer()
{
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    return device != nullptr ? device->GetCurrentCommandBuffer() : nullptr;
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
        TextureIdMap::RemoveResource(metal->textureID);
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
    MetalAssignRetained(metal->texture, texture);
    TextureIdMapEntry entry;
    if (const TextureIdMapEntry* existing = TextureIdMap::GetResource(metal->textureID))
        entry = *existing;
    entry.object = texture;
    TextureIdMap::UpdateResource(metal->textureID, entry);
    return metal->textureID;
}

void SetTextureIdSecondaryMetal(uint32_t textureID, void* texture)
{
    TextureIdMapEntry entry;
    if (const TextureIdMapEntry* existing = TextureIdMap::GetResource(textureID))
        entry = *existing;
    entry.secondaryObject = texture;
    TextureIdMap::UpdateResource(textureID, entry);
}

void SetupDisplayRenderSurfaceMetal(RenderSurfaceBase* surface, int32_t width, int32_t height, int32_t samples, bool backBuffer, uint32_t textureID, uint32_t pixelFormat, uint32_t flags)
{
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    samples = std::clamp(samples, 1, 4);
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    void* mtlDevice = device != nullptr ? device->GetMTLDevice() : GetMetalDevice();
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

void BeginDisplayFrameMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    if (device == nullptr || color == nullptr)
        return;
    device->SetBackBufferColorDepthSurface(color, depth);
}

void FinalBlitMetal(void* drawableTexture)
{
    if (GfxDeviceMetal* device = GetGfxDeviceMetal())
    {
        device->GetOrCreateCommandBuffer();
        device->SetFinalBlitTarget(drawableTexture);
    }
}

void BlitTextureIdMetal(uint32_t textureID, uint32_t)
{
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    const TextureIdMapEntry* entry = TextureIdMap::GetResource(textureID);
    if (device == nullptr || entry == nullptr || entry->object == nullptr)
        return;
    void* destination = device->GetFinalBlitTarget();
    if (destination == nullptr)
        destination = device->GetActiveColorTexture();
    if (destination != nullptr)
        ApiMetal::CopyTexture(destination, entry->object);
}
