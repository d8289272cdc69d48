#include "Runtime/GfxDevice/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ApiMetal.h"
#include "Runtime/GfxDevice/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Utilities/SystemInfo.h"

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

// A buffer of the Metal device: its bytes in memory the device keeps.
class GfxBufferMetal : public GfxBuffer
{
public:
    explicit GfxBufferMetal(const GfxBufferDesc& desc) : GfxBuffer(desc), bytes(MemLabelIdentifier::GfxDevice)
    {
        bytes.resize_initialized(size_t(desc.size), 0);
    }
    dynamic_array<uint8_t> bytes;
};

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
    , m_BlendStates(MemLabelIdentifier::GfxDevice)
    , m_DepthStates(MemLabelIdentifier::GfxDevice)
    , m_StencilStates(MemLabelIdentifier::GfxDevice)
    , m_RasterStates(MemLabelIdentifier::GfxDevice)
{
    ApiMetal::Retain(m_Device);
    m_Renderer = kGfxRendererMetal;
    m_MaxBufferedFrames = 4;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.usesMinusOneToOneClipDepth = false;
    s_GfxDeviceMetal = this;
    m_VertexDeclarationCache = KESTU_NEW(VertexDeclarationCacheMetal, MemLabelIdentifier::GfxDevice,
                                         IsThreadedVertexDeclarationCacheMode(GetGfxThreadingMode()));
    InvokeGfxDeviceEventCallbacks(this, kGfxRendererMetal, kGfxDeviceEventInitialize);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererMetal, kGfxDeviceEventShutdown);
    while (m_RegisteredBuffers != nullptr)
        DeleteBuffer(m_RegisteredBuffers);
    DeleteStateObjects(m_BlendStates);
    DeleteStateObjects(m_DepthStates);
    DeleteStateObjects(m_StencilStates);
    DeleteStateObjects(m_RasterStates);
    KESTU_DELETE(m_VertexDeclarationCache, MemLabelIdentifier::GfxDevice);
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
    m_State.insideFrame = true;
    GetOrCreateCommandBuffer();
}

void GfxDeviceMetal::EndFrame()
{
    m_State.insideFrame = false;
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

void GfxDeviceMetal::SetRenderTargets(const RenderTargetSetup& setup)
{
    ++m_Stats.counters.stateChanges[6];
    for (int i = 0; i < setup.colorCount; ++i)
        MetalFetchDrawableOf(AsMetalSurface(setup.color[i]));
    m_FinalBlitTarget = nullptr;
}

void GfxDeviceMetal::Clear(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    GetOrCreateCommandBuffer();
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

void GfxDeviceMetal::DeleteTexture(TextureID textureID)
{
    // The map only points at textures their owners keep; the ID stays the owner's to free.
    TextureIdMap::RemoveResource(textureID);
}

void GfxDeviceMetal::PresentFrame()
{
    GetOrCreateCommandBuffer();
    SendFrameStatsToShell();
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

// Render state, buffers and textures are kept here until the device encodes draws with them.

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return FindOrMakeStateObject<DeviceBlendState>(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return FindOrMakeStateObject<DeviceDepthState>(m_DepthStates, state);
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return FindOrMakeStateObject<DeviceStencilState>(m_StencilStates, state);
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return FindOrMakeStateObject<DeviceRasterState>(m_RasterStates, state);
}

void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state)
{
    m_BlendState = state;
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    m_RasterState = state;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    m_DepthState = state;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    m_StencilState = state;
    m_StencilRef = stencilRef;
}

void GfxDeviceMetal::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool GfxDeviceMetal::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    m_State.userBackfaceMode = enable;
}

void GfxDeviceMetal::SetForceCullMode(int32_t cullMode)
{
    m_State.forcedCullMode = cullMode;
}

void GfxDeviceMetal::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
}

bool GfxDeviceMetal::GetWireframe()
{
    return m_Wireframe;
}

void GfxDeviceMetal::SetNormalizationBackface(bool enable)
{
    m_NormalizationBackface = enable;
}

void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
}

RectInt GfxDeviceMetal::GetViewport()
{
    return m_Viewport;
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
}

void GfxDeviceMetal::DisableScissor()
{
    m_ScissorEnabled = false;
}

bool GfxDeviceMetal::IsScissorEnabled()
{
    return m_ScissorEnabled;
}

RectInt GfxDeviceMetal::GetScissorRect()
{
    return m_Scissor;
}

void GfxDeviceMetal::SetTextures(ShaderType, int32_t, const GfxTextureBinding*)
{
}

void GfxDeviceMetal::SetTextureParams(TextureID, const GfxTextureParams&)
{
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo* channels)
{
    return channels != nullptr ? m_VertexDeclarationCache->GetVertexDecl(*channels) : nullptr;
}

void GfxDeviceMetal::SetShaderPropertiesCopied(const ShaderPropertySheet&)
{
}

bool GfxDeviceMetal::IsShaderActive(ShaderType)
{
    return false;
}

void GfxDeviceMetal::DestroySubProgram(SubProgram*)
{
}

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc)
{
    GfxBufferMetal* buffer = KESTU_NEW(GfxBufferMetal, MemLabelIdentifier::GfxDevice, desc);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer != nullptr && data != nullptr)
        std::memcpy(static_cast<GfxBufferMetal*>(buffer)->bytes.data(), data, static_cast<GfxBufferMetal*>(buffer)->bytes.size());
}

void GfxDeviceMetal::UpdateBufferDiscard(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    UpdateBuffer(buffer, data, flags);
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    if (buffer == nullptr)
        return nullptr;
    dynamic_array<uint8_t>& bytes = static_cast<GfxBufferMetal*>(buffer)->bytes;
    if (offset > bytes.size() || size > bytes.size() - offset)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return nullptr;
    }
    return bytes.data() + offset;
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer*, uint64_t)
{
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    KESTU_DELETE(static_cast<GfxBufferMetal*>(buffer), MemLabelIdentifier::GfxDevice);
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceMetal* from = AsMetalSurface(source.object);
    RenderSurfaceMetal* to = AsMetalSurface(destination.object);
    if (from != nullptr && to != nullptr && from->texture != nullptr && to->texture != nullptr)
        ApiMetal::CopyTexture(to->texture, from->texture);
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle&)
{
}

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < m_ActiveSetup.colorCount ? m_ActiveSetup.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderDepthSurface()
{
    return m_ActiveSetup.depth;
}

int32_t GfxDeviceMetal::GetActiveRenderTargetCount()
{
    return m_ActiveSetup.colorCount;
}

size_t GfxDeviceMetal::GetRenderSurfaceStructSize(bool)
{
    return sizeof(RenderSurfaceMetal);
}

bool GfxDeviceMetal::CreateColorRenderSurfacePlatform(RenderSurfaceBase*, GraphicsFormat)
{
    // Render textures' Metal textures come with the device's texture creation.
    return false;
}

bool GfxDeviceMetal::CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int32_t)
{
    return false;
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (RenderSurfaceMetal* metal = AsMetalSurface(surface))
        MetalReleaseSurfaceTextures(metal);
}

void GfxDeviceMetal::UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t, int32_t)
{
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, GraphicsFormat, uint32_t)
{
}

void GfxDeviceMetal::UploadTextureCube(TextureID, const uint8_t*, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t)
{
}

void GfxDeviceMetal::UploadTexture3D(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t)
{
}

void GfxDeviceMetal::Finish()
{
}

bool GfxDeviceMetal::CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*)
{
    return false;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t, int32_t, int32_t, int32_t)
{
}

void GfxDeviceMetal::BeforeDrawCall()
{
    GetOrCreateCommandBuffer();
}

GfxDeviceMetal* GetGfxDeviceMetal()
{
    return s_GfxDeviceMetal != nullptr && IsGfxDeviceCreated() && GetRealGfxDevice() == s_GfxDeviceMetal ? s_GfxDeviceMetal : nullptr;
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

void InitGraphicsCapsMetal(GraphicsCaps& caps, void* device)
{
    caps.rendererString = basic_string("Apple GPU", MemLabelIdentifier::String);
    caps.vendorString = basic_string("Apple", MemLabelIdentifier::String);
    caps.descriptionString = basic_string("Metal", MemLabelIdentifier::String);
    caps.versionString = basic_string("Metal", MemLabelIdentifier::String);
    caps.driverVersionString = basic_string("Metal", MemLabelIdentifier::String);
    // Four and eight render targets, instancing and compute, without geometry shaders.
    caps.shaderCaps = 0x10CFEB | 0x10;
    caps.videoMemoryMB = float(EstimateGraphicsMemoryMB());
    caps.usesMinusOneToOneClipDepth = false;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = 16384;
    caps.maxTextureArraySlices = 2048;
    caps.maxColorRenderTargets = 8;
    caps.maxTextureUnits = 31;
    caps.maxAnisotropy = 16;
    caps.maxConstantBufferSize = 65536;
    caps.copyTextureSupport = 0x1F;
    caps.hasDynamicResolution = true;
    caps.hasLinearRendering = true;
    caps.hasMemorylessRenderTargets = ApiMetal::DeviceSupportsMemorylessRenderTargets(device);
    caps.defaultColorFormat = kFormatRGBA8_SRGB;
    caps.defaultLDRFormat = kFormatRGBA8_UNorm;
    caps.defaultHDRFormat = kFormatRGBA16_SFloat;

    // The Metal lists of sampled texture formats and of render-texture formats.
    uint32_t multisample = 0;
    for (int32_t samples : {2, 4, 8})
        if (ApiMetal::DeviceSupportsSampleCount(device, samples))
            multisample |= samples == 2 ? 0x200u : samples == 4 ? 0x400u : 0x800u;
    uint8_t textureFormats[GraphicsCaps::kTextureFormatBytes] = {};
    const int kSampledRanges[][2] = {{1, 9}, {13, 22}, {30, 34}, {41, 47}, {48, 59}, {62, 63}};
    for (const auto& range : kSampledRanges)
        for (int i = range[0]; i <= range[1]; ++i)
            textureFormats[i] = 1;
    uint8_t renderTextureFormats[GraphicsCaps::kRenderTextureFormatBytes] = {};
    for (int j : {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 28})
        renderTextureFormats[j] = 1;
    caps.InitFormatUsages(multisample | 0x110, textureFormats, renderTextureFormats);
    for (GraphicsFormat format : {kFormatRGBA16_UInt, kFormatR32_SInt, kFormatRG32_SInt, kFormatRGBA32_SInt})
        caps.formatUsages[format] &= ~0x10u;
    caps.formatUsages[kFormatRGBA32_SFloat] &= ~0x1E10u;
    for (GraphicsFormat format : {kFormatNone, kFormatAutoDefault, kFormatAutoDefaultHDR, kFormatAutoDepth, kFormatAutoShadow})
        caps.formatUsages[format] = multisample | 0x119;
    for (GraphicsFormat format : {kFormatD24_UNorm_S8_UInt, kFormatD32_SFloat, kFormatD32_SFloat_S8_UInt})
        caps.formatUsages[format] |= 0x9;
}

GfxDevice* CreateGfxDeviceMetal()
{
    ResolveMetalDescriptorClasses();
    MainDisplayInitRendering();
    void* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    PatchMTLHeapDescriptorClass(GetMetalDescriptorClass("MTLHeapDescriptor"));
    InitGraphicsCapsMetal(GetGraphicsCaps(), device);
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
    if (TextureRecordMetal* record = GetOrCreateTextureRecordMetal(metal->textureID))
        record->object = texture;
    return metal->textureID;
}

void SetTextureIdSecondaryMetal(uint32_t textureID, void* texture)
{
    if (TextureRecordMetal* record = GetOrCreateTextureRecordMetal(textureID))
        record->secondaryObject = texture;
}

TextureRecordMetal* GetTextureRecordMetal(uint32_t textureID)
{
    return GetTextureIdRecordOfKind<TextureRecordMetal>(textureID);
}

TextureRecordMetal* GetOrCreateTextureRecordMetal(uint32_t textureID)
{
    return GetOrCreateTextureIdRecord<TextureRecordMetal>(textureID);
}

void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    if (TextureRecordMetal* record = GetOrCreateTextureRecordMetal(texture))
        record->object = reinterpret_cast<void*>(nativeTexture);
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
    const TextureRecordMetal* entry = GetTextureRecordMetal(textureID);
    if (device == nullptr || entry == nullptr || entry->object == nullptr)
        return;
    void* destination = device->GetFinalBlitTarget();
    if (destination == nullptr)
        destination = device->GetActiveColorTexture();
    if (destination != nullptr)
        ApiMetal::CopyTexture(destination, entry->object);
}
