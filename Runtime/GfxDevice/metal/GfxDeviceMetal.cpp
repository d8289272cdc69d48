#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/StatesMetal.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/Threads/CappedSemaphore.h"

namespace
{
const char* const kMetalDescriptorClassNames[kMetalDescriptorClassCount] = {
    "MTLDepthStencilDescriptor", "MTLStencilDescriptor", "MTLRenderPipelineDescriptor", "MTLComputePipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor", "MTLRenderPassDescriptor", "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor", "MTLRenderPassDepthAttachmentDescriptor", "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor", "MTLVertexDescriptor", "MTLVertexAttributeDescriptor", "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor", "MTLCompileOptions", "MTLStageInputOutputDescriptor", "MTLHeapDescriptor", "MTLBufferLayoutDescriptor",
    "MTLAttributeDescriptor",
};

constexpr uint32_t kScratchBlockSizeMetal = 4 * 1024 * 1024;
constexpr uint32_t kScratchHeapSizeMetal = 64 * 1024 * 1024;

void InitBackBufferRecordMetal(RenderSurfaceMetal& record, bool colorSurface)
{
    record.samples = 1;
    record.mipCount = 1;
    record.dimension = kTexDim2D;
    record.backBuffer = true;
    record.colorSurface = colorSurface;
}
} // namespace

MetalProcessState& GetMetalProcessState()
{
    static MetalProcessState s_State;
    return s_State;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

GfxDeviceMetalBase::GfxDeviceMetalBase(MemLabelId label)
    : GfxThreadableDevice(label)
    , m_Encoder(*this)
    , m_PassFormatKeys(MemLabelIdentifier::GfxDevice)
    , m_StateCaches(CreateStateCachesMetal())
{
    ClearRandomWriteTargets();
    InvalidateState();
    ResetFrameStats();
    m_Renderer = kGfxRendererMetal;
    m_MaxBufferedFrames = 4;
    m_State.globalDepthBias = 0.0f;
    m_State.globalSlopeDepthBias = 0.0f;
    m_StereoSupport.Initialize(this, *this);
    // Copies into handed-out textures follow the render encoder that ends.
    m_Encoder.SetEndOfEncoderCallback([](void* device) {
        GfxDeviceMetalBase& self = *static_cast<GfxDeviceMetalBase*>(device);
        RunPendingTextureCopiesMetal(self, self.GetTextureBindings());
    }, this);
}

GfxDeviceMetalBase::~GfxDeviceMetalBase()
{
    DestroyStateCachesMetal(m_StateCaches);
}

GfxDeviceMetal::GfxDeviceMetal()
    : GfxDeviceMetalBase(MemLabelIdentifier::GfxDevice)
{
    m_VertexDeclarationCache = KESTU_NEW(VertexDeclarationCacheMetal, MemLabelIdentifier::GfxDevice,
                                         IsThreadedVertexDeclarationCacheMode(GetGfxThreadingMode()));
    MetalProcessState& state = GetMetalProcessState();
    state.gfxDevice = this;
    state.frameSemaphore = KESTU_NEW(CappedSemaphore, MemLabelIdentifier::GfxDevice, m_MaxBufferedFrames);
    state.frameSemaphore->Signal(m_MaxBufferedFrames);
    state.retiredScratchBlocks = &m_RetiredScratchBlocks;
    m_GeneralScratch = KESTU_NEW(MetalScratchBuffer, MemLabelIdentifier::GfxDevice, kMetalScratchGeneral, kScratchBlockSizeMetal, 16, 4);
    m_PrivateScratch = KESTU_NEW(MetalScratchBuffer, MemLabelIdentifier::GfxDevice, kMetalScratchPrivate, kScratchBlockSizeMetal, 1, 4);
    m_PrivateScratch->SetHeapSize(kScratchHeapSizeMetal);
    InitBackBufferRecordMetal(m_BackBufferColorMetal, true);
    InitBackBufferRecordMetal(m_BackBufferDepthMetal, false);
    UsePlaceholderBackBufferSurfaces(&m_BackBufferColorMetal, &m_BackBufferDepthMetal);
    CreateChunkBuffers(*this);
    m_Encoder.constantBuffers.scratch = m_GeneralScratch;
    m_FrameTimingManager = KESTU_NEW(FrameTimingManagerMetal, MemLabelIdentifier::GfxDevice);
    InvokeGfxDeviceEventCallbacks(this, kGfxRendererMetal, kGfxDeviceEventInitialize);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererMetal, kGfxDeviceEventShutdown);
    ReleaseSharedResources();
    while (m_RegisteredBuffers != nullptr)
        DeleteBuffer(m_RegisteredBuffers);
    KESTU_DELETE(m_VertexDeclarationCache, MemLabelIdentifier::GfxDevice);
    m_VertexDeclarationCache = nullptr;
    // Frames may be in flight: their completion handlers signal the semaphore freed below, and
    // buffers complete in commit order.
    ApiMetal::WaitUntilCompleted(m_Encoder.GetLastCommittedCommandBuffer());
    KESTU_DELETE(m_FrameTimingManager, MemLabelIdentifier::GfxDevice);
    m_FrameTimingManager = nullptr;
    MetalProcessState& state = GetMetalProcessState();
    // Nothing is in flight any more: every block goes.
    m_Encoder.constantBuffers.ReleaseChunks();
    m_Encoder.constantBuffers.scratch = nullptr;
    KESTU_DELETE(m_GeneralScratch, MemLabelIdentifier::GfxDevice);
    KESTU_DELETE(m_PrivateScratch, MemLabelIdentifier::GfxDevice);
    m_GeneralScratch = m_PrivateScratch = nullptr;
    ReleaseRetiredScratchBlocksMetal(m_RetiredScratchBlocks, true);
    state.retiredScratchBlocks = nullptr;
    KESTU_DELETE(state.frameSemaphore, MemLabelIdentifier::GfxDevice);
    state.frameSemaphore = nullptr;
    ApiMetal::Release(state.commandQueue);
    state.commandQueue = nullptr;
    TextureIdMap::Clear();
    ReleaseHandedOutTexturesMetal();
    if (state.gfxDevice == this)
        state.gfxDevice = nullptr;
}

void GfxDeviceMetal::AdvanceScratchFrames()
{
    AdvanceScratchFrameMetal(*m_GeneralScratch);
    AdvanceScratchFrameMetal(*m_PrivateScratch);
    ReleaseRetiredScratchBlocksMetal(m_RetiredScratchBlocks, false);
}

GfxDeviceMetalBase* GetGfxDeviceMetal()
{
    GfxDeviceMetal* device = GetMetalProcessState().gfxDevice;
    return device != nullptr && IsGfxDeviceCreated() && GetRealGfxDevice() == device ? device : nullptr;
}

void ResolveMetalDescriptorClasses()
{
    void* bundle = GetMetalBundle();
    void** classes = GetMetalProcessState().descriptorClasses;
    for (int i = 0; i < kMetalDescriptorClassCount; ++i)
        classes[i] = ApiMetal::ClassNamed(bundle, kMetalDescriptorClassNames[i]);
}

void* GetMetalDescriptorClass(MetalDescriptorClass descriptorClass)
{
    return descriptorClass >= 0 && descriptorClass < kMetalDescriptorClassCount ? GetMetalProcessState().descriptorClasses[descriptorClass] : nullptr;
}

void* GetMetalDescriptorClass(const char* name)
{
    for (int i = 0; i < kMetalDescriptorClassCount; ++i)
    {
        if (std::strcmp(kMetalDescriptorClassNames[i], name) == 0)
            return GetMetalProcessState().descriptorClasses[i];
    }
    return nullptr;
}

GfxDevice* CreateGfxDeviceMetal()
{
    ResolveMetalDescriptorClasses();
    MainDisplayInitRendering();
    MetalProcessState& state = GetMetalProcessState();
    void* device = GetMetalDevice();
    ApiMetal::Retain(device);
    ApiMetal::Release(state.device);
    state.device = device;
    if (device == nullptr)
        return nullptr;
    PatchMTLHeapDescriptorClass(GetMetalDescriptorClass(kMetalHeapDescriptor));
    GfxDeviceMetal::InitCaps(GetGraphicsCaps());
    return KESTU_NEW(GfxDeviceMetal, MemLabelIdentifier::GfxDevice);
}

// ---------------------------------------------------------------------------------------------
// State, stereo and native access

void GfxDeviceMetalBase::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
    m_Encoder.stencilRef = -1;
    m_LastPipelineState = nullptr;
    // A new encoder has nothing bound: every buffer is bound again.
    m_Encoder.constantBuffers.OnInvalidateState();
    ForgetBufferBindingsMetal();
}

void GfxDeviceMetalBase::SetInvertProjectionMatrix(bool enable)
{
    if (GetInvertProjectionMatrix() == enable)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    // The front-face winding follows the flag.
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::ApplyScissorRects(const RectInt[2])
{
    m_Encoder.scissorEnabled = true;
}

void GfxDeviceMetalBase::SetActiveEye(int32_t, bool)
{
    // The eye index and the stereo globals go into the stereo constant buffers, which no
    // program of this device has yet.
}

void GfxDeviceMetalBase::InitStereoConstantBuffer(int32_t, uint64_t, const void*)
{
}

void GfxDeviceMetalBase::UploadStereoRecord(int32_t, const StereoGlobalsRecord&)
{
}

void GfxDeviceMetalBase::UpdateStereoRecord64(int32_t, uint32_t, const void*)
{
}

void GfxDeviceMetalBase::UpdateStereoRecord16(int32_t, uint32_t, const void*)
{
}

void* GfxDeviceMetalBase::GetNativeGfxDevice()
{
    return GetMetalProcessState().device;
}

// ---------------------------------------------------------------------------------------------
// Programs, draws and readback

bool GfxDeviceMetalBase::IsShaderActive(ShaderType stage)
{
    if (stage == kShaderHull || stage == kShaderDomain)
    {
        const GpuProgramMetal* vertex = dynamic_cast<const GpuProgramMetal*>(m_StagePrograms[kShaderVertex]);
        return vertex != nullptr && vertex->m_PatchType != 0;
    }
    return GetStageProgram(stage) != nullptr;
}

void GfxDeviceMetalBase::DestroySubProgram(SubProgram*)
{
    // A sub-program destroys its GPU program itself (DestroyGpuProgram).
}

void GfxDeviceMetalBase::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    KESTU_DELETE(program, MemLabelIdentifier::GfxDevice);
    for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (m_StagePrograms[stage] == program)
        {
            m_StagePrograms[stage] = nullptr;
            m_StageParameters[stage] = nullptr;
        }
    }
}

void GfxDeviceMetalBase::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                                              const uint8_t* const values[kShaderTypeCount])
{
    EnsureRenderPassMetal();
    BindStagePrograms(programs, parameters, values);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo* channels)
{
    return channels != nullptr ? m_VertexDeclarationCache->GetVertexDecl(*channels) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The final blit

void FinalBlitMetal(void* drawableTexture)
{
    if (GfxDeviceMetalBase* device = GetGfxDeviceMetal())
    {
        device->GetEncoderState().EnsureCommandBuffer();
        device->SetFinalBlitTarget(drawableTexture);
    }
}

void BlitTextureIdMetal(uint32_t textureID, bool keepAspect)
{
    GfxDeviceMetalBase* device = GetGfxDeviceMetal();
    const TextureIdEntryMetal* entry = GetTextureIdEntryMetal(textureID);
    if (device == nullptr || entry == nullptr || entry->texture == nullptr)
        return;
    void* destination = device->GetFinalBlitTarget();
    if (destination == nullptr)
        destination = device->GetActiveColorTexture();
    device->BlitTextureMetal(entry->texture, destination, keepAspect);
}

void GfxDeviceMetalBase::BlitTextureMetal(void* source, void* destination, bool keepAspect)
{
    ApiMetal::TextureInfo from;
    ApiMetal::TextureInfo to;
    if (!ApiMetal::GetTextureInfo(source, from) || !ApiMetal::GetTextureInfo(destination, to))
        return;
    EndRenderPass(true);
    const RectInt whole(0, 0, int32_t(to.width), int32_t(to.height));
    const RectInt rect = keepAspect ? AspectFitRect(int32_t(from.width), int32_t(from.height), whole.width, whole.height) : whole;
    const bool letterbox = !(rect == whole);
    void* pass = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalRenderPassDescriptor));
    if (pass == nullptr)
    {
        ErrorString("Metal: no render pass descriptor; nothing is blitted");
        return;
    }
    // The letterbox is the pass's clear to opaque black.
    ApiMetal::PassAttachment attachment;
    attachment.texture = destination;
    attachment.loadAction = letterbox ? kMetalLoadActionClear : kMetalLoadActionDontCare;
    attachment.storeAction = kMetalStoreActionStore;
    ApiMetal::SetPassAttachment(pass, 0, attachment);
    m_Encoder.BeginRenderEncoding(pass);
    ApiMetal::Release(pass);
    InvalidateState();
    if (!m_Encoder.IsInRenderEncoder())
        return;
    // The software GPU has no pipelines: the quad's pixels are the source scaled into the rectangle.
    ApiMetal::Region region;
    region.x = uint32_t(rect.x);
    region.y = uint32_t(rect.y);
    region.width = uint32_t(rect.width);
    region.height = uint32_t(rect.height);
    ApiMetal::CopyTextureIntoRect(destination, source, region);
    m_Encoder.EndRenderEncoding();
}
