#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <utility>
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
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
} // namespace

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

void GfxDeviceMetal::EndEncodingAndCommit(int32_t waitMode)
{
    void* committed = std::exchange(m_CommandBuffer, nullptr);
    if (committed == nullptr)
        return;
    ApiMetal::CommitCommandBuffer(committed);
    if (waitMode == kCommitAndWait)
        ApiMetal::WaitUntilCompleted(committed);
    ApiMetal::Release(committed);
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
