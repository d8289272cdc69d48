#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/StatesMetal.h"
#include <algorithm>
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
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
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
    m_DefaultDepthFormat = 2;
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
    ReleaseFinalBlitMetal();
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
    DestroyInternalClearShaderMetal();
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
    // Its patch kernel's pipelines are keyed by the program's address.
    if (ComputePipelineCacheMetal* pipelines = GetComputePipelinesMetal())
        RemoveStageInputPipelinesMetal(*pipelines, program);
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

namespace
{
const char kFinalBlitSourceMetal[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct BlitInput { float4 position [[attribute(0)]]; };\n"
    "struct BlitVaryings { float4 position [[position]]; float2 uv; };\n"
    "vertex BlitVaryings vprog(BlitInput input [[stage_in]])\n"
    "{\n"
    "    BlitVaryings output;\n"
    "    output.position = float4(input.position.xy, 0.0, 1.0);\n"
    "    output.uv = input.position.zw;\n"
    "    return output;\n"
    "}\n"
    "fragment half4 fshader(BlitVaryings input [[stage_in]], texture2d<half> source [[texture(0)]])\n"
    "{\n"
    "    constexpr sampler blitSampler(address::clamp_to_edge, filter::linear);\n"
    "    return source.sample(blitSampler, input.uv);\n"
    "}\n";

// x, y, u, v of the four corners, and the two triangles over them.
const float kFinalBlitVerticesMetal[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
const uint16_t kFinalBlitIndicesMetal[6] = {0, 1, 2, 2, 3, 0};
constexpr uint64_t kIdentityRemapKeyMetal = 0x0123456701234567ull;
constexpr uint32_t kMetalVertexFloat4 = 31;

void* NewFilledBufferMetal(const void* data, size_t size)
{
    void* buffer = ApiMetal::NewBuffer(GetMetalDevice(), size, 0);
    if (void* contents = buffer != nullptr ? ApiMetal::BufferContents(buffer) : nullptr)
        std::memcpy(contents, data, size);
    return buffer;
}
} // namespace

bool GfxDeviceMetalBase::PrepareFinalBlitMetal(uint32_t pixelFormat)
{
    FinalBlitRecordMetal& blit = m_FinalBlit;
    if (!blit.prepared)
    {
        blit.prepared = true;
        blit.library = CompileMetalLibrary(kFinalBlitSourceMetal, sizeof(kFinalBlitSourceMetal) - 1, kIdentityRemapKeyMetal);
        if (blit.library != nullptr)
        {
            blit.vertexFunction = ApiMetal::NewFunctionWithName(blit.library, "vprog");
            blit.fragmentFunction = ApiMetal::NewFunctionWithName(blit.library, "fshader");
        }
        blit.vertexBuffer = NewFilledBufferMetal(kFinalBlitVerticesMetal, sizeof(kFinalBlitVerticesMetal));
        blit.indexBuffer = NewFilledBufferMetal(kFinalBlitIndicesMetal, sizeof(kFinalBlitIndicesMetal));
        blit.vertexDescriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalVertexDescriptor));
        if (blit.vertexDescriptor != nullptr)
        {
            ApiMetal::VertexAttribute attribute;
            attribute.format = kMetalVertexFloat4;
            ApiMetal::SetVertexAttribute(blit.vertexDescriptor, 0, attribute);
            ApiMetal::VertexLayout layout;
            layout.stride = 16;
            ApiMetal::SetVertexLayout(blit.vertexDescriptor, 0, layout);
        }
    }
    if (blit.vertexFunction == nullptr || blit.fragmentFunction == nullptr)
        return false;
    if (blit.pipeline != nullptr && blit.pixelFormat == pixelFormat)
        return true;
    if (blit.pipeline != nullptr)
        ApiMetal::Release(blit.pipeline);
    blit.pipeline = nullptr;
    blit.pixelFormat = pixelFormat;
    void* descriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalRenderPipelineDescriptor));
    if (descriptor == nullptr)
        return true;
    ApiMetal::PipelineColorAttachment color;
    color.pixelFormat = pixelFormat;
    ApiMetal::SetPipelineColorAttachment(descriptor, 0, color);
    ApiMetal::PipelineDescription description;
    description.vertexFunction = blit.vertexFunction;
    description.fragmentFunction = blit.fragmentFunction;
    description.vertexDescriptor = blit.vertexDescriptor;
    description.label = "Final Blit";
    ApiMetal::SetPipelineDescriptor(descriptor, description);
    ApiMetal::ErrorText error;
    blit.pipeline = ApiMetal::NewRenderPipelineState(GetMetalDevice(), descriptor, error);
    ApiMetal::Release(descriptor);
    if (blit.pipeline == nullptr)
        ErrorStringMsg("Metal: Error creating pipeline state: %s\n%s\n", error.present ? error.description : "<unknown>", error.failureReason);
    return true;
}

void GfxDeviceMetalBase::ReleaseFinalBlitMetal()
{
    FinalBlitRecordMetal& blit = m_FinalBlit;
    for (void* object : {blit.pipeline, blit.vertexDescriptor, blit.indexBuffer, blit.vertexBuffer, blit.fragmentFunction, blit.vertexFunction, blit.library})
    {
        if (object != nullptr)
            ApiMetal::Release(object);
    }
    blit = FinalBlitRecordMetal();
}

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

void GfxDeviceMetalBase::BlitTextureMetal(void* source, void* destination, bool keepAspect, uint32_t sourceSlice, uint32_t sourceLevel, uint32_t destinationSlice,
                                          uint32_t destinationLevel)
{
    ApiMetal::TextureInfo from;
    ApiMetal::TextureInfo to;
    if (!ApiMetal::GetTextureInfo(source, from) || !ApiMetal::GetTextureInfo(destination, to))
        return;
    if (sourceSlice >= GetTextureSliceCountMetal(source) || sourceLevel >= from.mipCount || destinationSlice >= std::max(GetTextureSliceCountMetal(destination), to.depth) ||
        destinationLevel >= to.mipCount)
        return;
    // The blit samples a 2D texture's first level.
    void* view = nullptr;
    if (from.textureType != mtl::MTLTextureType2D || sourceSlice != 0 || sourceLevel != 0)
    {
        if (!GetGraphicsCaps().metal.hasTextureViews)
            return;
        view = ApiMetal::NewTextureView(source, from.pixelFormat, mtl::MTLTextureType2D, sourceLevel, 1, sourceSlice, 1);
        if (view == nullptr)
            return;
        source = view;
    }
    struct ViewRelease
    {
        void* view;
        ~ViewRelease() { ApiMetal::Release(view); }
    } release{view};
    if (!PrepareFinalBlitMetal(to.pixelFormat))
        return;
    EndRenderPass(true);
    const RectInt whole(0, 0, int32_t(std::max(to.width >> destinationLevel, 1u)), int32_t(std::max(to.height >> destinationLevel, 1u)));
    const int32_t sourceWidth = int32_t(std::max(from.width >> sourceLevel, 1u));
    const int32_t sourceHeight = int32_t(std::max(from.height >> sourceLevel, 1u));
    const RectInt rect = keepAspect ? AspectFitRect(sourceWidth, sourceHeight, whole.width, whole.height) : whole;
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
    attachment.level = destinationLevel;
    if (to.textureType == mtl::MTLTextureType3D)
        attachment.depthPlane = destinationSlice;
    else
        attachment.slice = destinationSlice;
    attachment.loadAction = letterbox ? mtl::MTLLoadActionClear : mtl::MTLLoadActionDontCare;
    attachment.storeAction = mtl::MTLStoreActionStore;
    ApiMetal::SetPassAttachment(pass, 0, attachment);
    m_Encoder.BeginRenderEncoding(pass);
    ApiMetal::Release(pass);
    InvalidateState();
    void* encoder = m_Encoder.GetRenderEncoder();
    if (!m_Encoder.IsInRenderEncoder() || encoder == nullptr)
        return;
    if (letterbox)
        ApiMetal::SetViewport(encoder, rect.x, rect.y, rect.width, rect.height);
    if (m_FinalBlit.pipeline != nullptr)
    {
        ApiMetal::SetRenderPipelineState(encoder, m_FinalBlit.pipeline);
        ApiMetal::SetCullMode(encoder, mtl::MTLCullModeNone);
        SetBufferBindingMetal(1, 0, m_FinalBlit.vertexBuffer, 0, true);
        ApiMetal::SetEncoderTexture(encoder, 2, source, 0);
        ApiMetal::DrawIndexedPrimitives(encoder, mtl::MTLPrimitiveTypeTriangle, 6, mtl::MTLIndexTypeUInt16, m_FinalBlit.indexBuffer, 0, 1);
    }
    m_Encoder.EndRenderEncoding();
}
