#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
uint64_t CurrentContextGLES()
{
    return gGL != nullptr ? gGL->GetCurrentContext() : kNoContextGLES;
}

const char* const kContextLevelNamesGLES[2][13] = {
    {" <OpenGL>", " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>", " <OpenGL 3.2>", " <OpenGL 3.3>", " <OpenGL 4.0>",
     " <OpenGL 4.1>", " <OpenGL 4.2>", " <OpenGL 4.3>", " <OpenGL 4.4>", " <OpenGL 4.5>"},
    {" <OpenGL>", " <OpenGL ES 2.0 (no extensions)>", " <OpenGL ES 3.0 (no extensions)>", " <OpenGL ES 3.1 (no extensions)>",
     " <OpenGL ES 3.1 AEP (no extensions)>", " <OpenGL 3.2 (no extensions)>", " <OpenGL 3.3 (no extensions)>", " <OpenGL 4.0 (no extensions)>",
     " <OpenGL 4.1 (no extensions)>", " <OpenGL 4.2 (no extensions)>", " <OpenGL 4.3 (no extensions)>", " <OpenGL 4.4 (no extensions)>",
     " <OpenGL 4.5 (no extensions)>"},
};
}

const uint32_t kBarrierBitsGLES[kBarrierKindCountGLES] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};

int32_t GetContextLevelGLES(int32_t renderer, int32_t shellRenderingAPI)
{
    int32_t level = renderer == kGfxRendererOpenGLES20 ? 1 : renderer == kGfxRendererOpenGLES3x ? 4 : renderer == kGfxRendererOpenGLES30 ? 12 : 0;
    // The shell's choice narrows the ES 3 family (2 ES 2, 3 ES 3, 4 Metal: kept as the rule is).
    if (level == 4 && shellRenderingAPI >= 2 && shellRenderingAPI <= 5)
        level = shellRenderingAPI - 1;
    return level;
}

const char* GetContextLevelNameGLES(int32_t level, bool clamped)
{
    if (level < 0 || level > 12)
        return "";
    return kContextLevelNamesGLES[clamped && level > 0 ? 1 : 0][level];
}

GfxDeviceGLES::GfxDeviceGLES()
    : m_OwnedTextures(MemLabelIdentifier::GfxDevice)
{
    m_VertexDeclarationCache = KESTU_NEW(VertexDeclarationCacheGLES, MemLabelIdentifier::GfxDevice, IsThreadedVertexDeclarationCacheMode(GetGfxThreadingMode()));
    m_FrameTimingManager = KESTU_NEW(FrameTimingManager, MemLabelIdentifier::GfxDevice);
    UsePlaceholderBackBufferSurfaces(&m_PlaceholderColorGLES, &m_PlaceholderDepthGLES);
}

bool GfxDeviceGLES::Init(int32_t level)
{
    // On the device the shell made the context before; here a shell without one must not lead
    // to GL calls on no context.
    if (!ContextGLES::CreateMaster(level == 1 ? 2 : 3))
    {
        ErrorString("OpenGL ES: the shell has no context to draw with");
        return false;
    }
    m_DeviceState.device = this;
    gDeviceStateGLES = &m_DeviceState;
    if (level == 1)
        m_Renderer = kGfxRendererOpenGLES20;
    else if (level >= 2 && level <= 4)
        m_Renderer = kGfxRendererOpenGLES3x;
    else if (level >= 5 && level <= 12)
        m_Renderer = kGfxRendererOpenGLES30;
    GetContextStateMapGLES();
    ApiGLES& api = GetApiGLES();
    // The caps lower the level to what the context offers.
    api.Init(level);
    m_APILevel = level == 1 ? 2 : 3;
    m_DeviceState.api = &api;
    m_Initialized = true;
    SetActiveContext(reinterpret_cast<void*>(uintptr_t(ContextStateMapGLES::kMasterKey)));
    api.DebugMessage("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The handle's low 32 bits, as the line has always shown them.
    PrintConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n", level >= 1 && level <= 4 ? " ES " : " ",
                 int(caps.gles.majorVersion), int(caps.gles.minorVersion), GetContextLevelNameGLES(caps.gles.level, caps.gles.isClamped),
                 int(uint32_t(api.GetCurrentContext() & 0xFFFFFFFFu)));
    InvalidateState();
    m_State.globalDepthBias = 0.0f;
    m_State.globalSlopeDepthBias = 0.0f;
    m_State.userBackfaceMode = false;
    m_State.stateDirty = true;
    CreateChunkBuffers(*this);
    // The stereo constant buffers are made in this device's uniform-buffer list.
    m_StereoSupport.Initialize(&m_StereoImpl, *this);
    InvokeGfxDeviceEventCallbacks(this, m_Renderer, kGfxDeviceEventInitialize);
    return true;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    if (!m_Initialized)
    {
        KESTU_DELETE(m_VertexDeclarationCache, MemLabelIdentifier::GfxDevice);
        KESTU_DELETE(m_FrameTimingManager, MemLabelIdentifier::GfxDevice);
        m_FrameTimingManager = nullptr;
        return;
    }
    // A context switch while the device goes must not invalidate it.
    if (gDeviceStateGLES == &m_DeviceState)
        gDeviceStateGLES = nullptr;
    // GL objects go in the context that owns them.
    ContextGLES::Acquire();
    InvokeGfxDeviceEventCallbacks(nullptr, m_Renderer, kGfxDeviceEventShutdown);
    ReleaseSharedResources();
    for (TextureID texture : m_OwnedTextures)
    {
        ForgetSparseTextureGLES(texture);
        if (TextureRecordGLES* entry = GetGLTextureRecord(texture); entry != nullptr && entry->name != 0)
        {
            GLuint name = entry->name;
            gGL->DeleteTexture(name);
            entry->name = 0;
        }
    }
    while (m_RegisteredBuffers != nullptr)
        DeleteBuffer(m_RegisteredBuffers);
    ReleaseComputeResources();
    m_UniformBuffers.Clear();
    DestroyBufferManagerGLES();
    KESTU_DELETE(m_VertexDeclarationCache, MemLabelIdentifier::GfxDevice);
    KESTU_DELETE(m_FrameTimingManager, MemLabelIdentifier::GfxDevice);
    m_FrameTimingManager = nullptr;
    m_DeviceState.DeleteSamplers();
    TextureIdMap::Clear();
    ContextGLES::Destroy();
    DestroyContextStateMapGLES();
    // The state objects go last: the blitter's destruction above still held them.
    m_DeviceState.ClearStateCaches();
}

GfxDevice* CreateGfxDeviceGLES(int32_t renderer)
{
    const int32_t level = GetContextLevelGLES(renderer, ContextGLES::GetSelectedRenderingAPI());
    GfxDeviceGLES* device = KESTU_NEW(GfxDeviceGLES, MemLabelIdentifier::GfxDevice);
    if (!device->Init(level))
    {
        KESTU_DELETE(device, MemLabelIdentifier::GfxDevice);
        return nullptr;
    }
    return device;
}

int32_t GfxDeviceGLES::GetContextLevel() const
{
    return GetGraphicsCaps().gles.level;
}

void GfxDeviceGLES::SetActiveContext(void* context)
{
    const uint64_t handle = uint64_t(reinterpret_cast<uintptr_t>(context));
    ContextStateMapGLES& registry = GetContextStateMapGLES();
    ApiGLES* api = m_DeviceState.api;
    const uint64_t before = api != nullptr ? api->GetCurrentContext() : kNoContextGLES;
    const bool changed = registry.Select(handle, api);
    if (!m_Initialized || registry.Current() == nullptr)
        return;
    FramebufferGLES::ReleasePendingFramebuffers();
    // Re-selecting the context the device works in keeps what it cached.
    if (!changed && handle != ContextStateMapGLES::kMasterKey && before == api->GetCurrentContext())
        return;
    InvalidateState();
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // GL goes back to its defaults with the state record, the scissor off.
    m_DeviceState.Invalidate();
    FramebufferGLES::Reset();
    m_SentRectsValid[0] = m_SentRectsValid[1] = false;
    m_ScissorEnabled = false;
    m_RequestedRasterState = nullptr;
    ApplyFrontFace();
    // The reset left the call layer believing sRGB writes off: GL is made to agree, then the
    // request is applied again.
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasLinearRendering && caps.gles.hasSRGBWriteControl)
        gGL->glDisable(GL_FRAMEBUFFER_SRGB_EXT);
    m_SRGBWriteApplied = false;
    ApplySRGBWrite();
}

void GfxDeviceGLES::BeforePluginRender()
{
    FramebufferGLES::ApplyPendingLoadActions();
    CheckGLErrorsGLES("OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
}

void GfxDeviceGLES::AfterPluginRender()
{
    CheckGLErrorsGLES("OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
    // The plug-in may have changed any GL state behind the call layer.
    InvalidateState();
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil)
{
    const float black[4] = {0, 0, 0, 0};
    if (m_ScissorEnabled)
    {
        // A scissored clear (a camera with a partial viewport) clears only its rectangle: the
        // rest of the target keeps its contents, so the pending load happens first.
        FramebufferGLES::ApplyPendingLoadActions(false);
        SendRect(1, m_Scissor);
        ClearCurrentFramebufferGLES(clearFlags, color != nullptr ? color : black, depth, stencil, true);
        return;
    }
    // The clear covers the whole target: where it clears all the pending don't-care contents, it
    // replaces the implicit load clear.
    FramebufferGLES::ApplyPendingLoadActions(FramebufferGLES::ClearReplacesPendingLoad(clearFlags));
    const RenderSurfaceBase* target = m_ActiveColor != nullptr ? m_ActiveColor : m_ActiveDepth;
    if (target != nullptr && target->width > 0)
        SendRect(0, RectInt(0, 0, target->width, target->height));
    ClearCurrentFramebufferGLES(clearFlags, color != nullptr ? color : black, depth, stencil);
    // The write masks stay open (the bound states say so).
}

// ---------------------------------------------------------------------------------------------
// Textures

void GfxDeviceGLES::SetTextures(ShaderType, int32_t count, const GfxTextureBinding* bindings)
{
    // Every stage shares the GL texture units.
    for (int32_t i = 0; bindings != nullptr && i < count; ++i)
    {
        const TextureRecordGLES* record = GetGLTextureRecord(bindings[i].texture);
        if (record == nullptr)
        {
            // Nothing stays bound from before: an unknown texture samples as texture 0.
            BindTextureUnitGLES(m_DeviceState, 0, GL_TEXTURE_2D, bindings[i].unit, kUnknownSamplerStateGLES);
            continue;
        }
        MarkBarrierUse(kBarrierTextureFetchGLES, record->lastShaderWrite);
        BindTextureUnitGLES(m_DeviceState, record->name, record->target != 0 ? record->target : GL_TEXTURE_2D, bindings[i].unit, kUnknownSamplerStateGLES);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, const GfxTextureParams& params)
{
    if (params.dimension < kTexDim2D || params.dimension > kTexDimCubeArray)
        return;
    TextureRecordGLES* record = GetGLTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name == 0)
    {
        // Sampling set before the first upload: the texture is made for it.
        GLuint name = 0;
        gGL->glGenTextures(1, &name);
        record->name = name;
        record->target = GetGLTextureTargetOfDimension(params.dimension);
        if (std::find(m_OwnedTextures.begin(), m_OwnedTextures.end(), texture) == m_OwnedTextures.end())
            m_OwnedTextures.push_back(texture);
    }
    const GLenum target = record->target != 0 ? record->target : GL_TEXTURE_2D;
    BindTextureUnitGLES(m_DeviceState, record->name, target, 0, kUnknownSamplerStateGLES);
    gGL->SetTextureParameters(target, params, 1);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo* channels)
{
    return channels != nullptr ? m_VertexDeclarationCache->GetVertexDecl(*channels) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Buffers

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    BufferGLES* buffer = KESTU_NEW(BufferGLES, MemLabelIdentifier::GfxDevice, desc);
    buffer->Init(nullptr);
    // Registered at once, so that the device's destruction frees every buffer it made.
    RegisterBuffer(buffer);
    if (buffer->GetUsage() == kDataBufferComputeGLES && desc.computeBufferID != 0)
        RegisterComputeBuffer(desc.computeBufferID, buffer);
    return buffer;
}

void GfxDeviceGLES::RegisterComputeBuffer(ComputeBufferID id, BufferGLES* buffer)
{
    if (id == 0 || buffer == nullptr)
        return;
    BufferGLES** entry = m_ComputeBuffers.FindValue(id);
    if (entry != nullptr)
        *entry = buffer;
    else
        m_ComputeBuffers.Insert(id, buffer);
}

void GfxDeviceGLES::UnregisterComputeBuffer(ComputeBufferID id, const BufferGLES* buffer)
{
    BufferGLES* const* entry = m_ComputeBuffers.FindValue(id);
    if (entry != nullptr && *entry == buffer)
        m_ComputeBuffers.Erase(id);
}

BufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    if (id == 0)
        return nullptr;
    BufferGLES* const* entry = m_ComputeBuffers.FindValue(id);
    return entry != nullptr ? *entry : nullptr;
}

void GfxDeviceGLES::CountBufferUpload(const GfxBuffer& buffer, uint64_t bytes)
{
    m_Stats.AddBufferUpload(buffer.GetDesc().target, bytes);
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    RegisterBuffer(buffer);
    DataBufferGLES* storage = static_cast<BufferGLES*>(buffer)->EnsureDataBuffer(buffer->GetSize());
    if (data != nullptr)
    {
        storage->Upload(0, buffer->GetSize(), data);
        CountBufferUpload(*buffer, buffer->GetSize());
    }
}

void GfxDeviceGLES::UpdateBufferDiscard(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    // A GL buffer the GPU may still read is swapped for a fresh one.
    DataBufferGLES* storage = static_cast<BufferGLES*>(buffer)->EnsureDataBuffer(buffer->GetSize());
    storage->EnsureStorage(buffer->GetSize());
    if (data != nullptr)
    {
        storage->Upload(0, buffer->GetSize(), data);
        CountBufferUpload(*buffer, buffer->GetSize());
    }
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    if (buffer == nullptr)
        return nullptr;
    const uint64_t total = buffer->GetSize();
    if (offset > total || size > total - offset)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return nullptr;
    }
    return static_cast<BufferGLES*>(buffer)->BeginWrite(offset, size);
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
    CountBufferUpload(*buffer, std::min<uint64_t>(bytesWritten, buffer->GetSize()));
}

void GfxDeviceGLES::UpdateConstantBuffer(int32_t bufferID, const void* data, int32_t size)
{
    if (size < 0)
        return;
    m_UniformBuffers.GetOrCreate(UniformBufferListGLES::MakeKey(uint32_t(bufferID), uint32_t(size)), data, uint32_t(size));
}

void GfxDeviceGLES::SetConstantBuffers(const uint64_t* previousKeys, const uint64_t* keys, int32_t count, int32_t instanceCount)
{
    for (int32_t i = 0; previousKeys != nullptr && keys != nullptr && i < count; ++i)
    {
        if (previousKeys[i] == keys[i])
            continue;
        const uint32_t from = m_UniformBuffers.Find(previousKeys[i]);
        const uint32_t to = m_UniformBuffers.GetOrCreate(keys[i], nullptr, 0);
        m_UniformBuffers.MoveBinding(from, to);
    }
    m_InstancingArraySize = instanceCount;
}

void GfxDeviceGLES::SetBindingIds(int32_t left, int32_t right, int32_t mono, int32_t size, const void*)
{
    if (size < 0)
        return;
    m_UniformBuffers.LinkStereoBuffers(uint32_t(left), uint32_t(right), uint32_t(mono), uint32_t(size));
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    const DataBufferGLES* storage = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    return storage != nullptr ? reinterpret_cast<void*>(uintptr_t(storage->GetName())) : nullptr;
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    UnregisterComputeBuffer(buffer->GetComputeBufferID(), static_cast<BufferGLES*>(buffer));
    ReleaseComputeBuffer(*static_cast<BufferGLES*>(buffer));
    KESTU_DELETE(static_cast<BufferGLES*>(buffer), MemLabelIdentifier::GfxDevice);
}

// ---------------------------------------------------------------------------------------------
// Render surfaces

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!source.IsValid() || !destination.IsValid())
        return;
    if (!source.object->colorSurface || !destination.object->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureRecordGLES* target = GetGLTextureRecord(destination.object->textureID);
    if (target == nullptr || target->name == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    IssueBarrierIfNeeded(kBarrierFramebufferGLES, target->lastShaderWrite);
    FramebufferGLES::ApplyPendingLoadActions();
    ResolveColorSurfaceGLES(*this, destination.object, source.object);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    if (!depth.IsValid())
        return;
    if (const TextureRecordGLES* target = GetGLTextureRecord(depth.object->textureID))
        IssueBarrierIfNeeded(kBarrierFramebufferGLES, target->lastShaderWrite);
    FramebufferGLES::ApplyPendingLoadActions(true);
    ResolveDepthIntoTextureGLES(*this, depth.object);
}

void GfxDeviceGLES::RegisterRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous)
{
    if (surface != nullptr)
        ShareSurfaceTextureGLES(*static_cast<RenderSurfaceGLES*>(surface), previous);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& surface)
{
    // Its contents need not be kept: the next use clears or invalidates them.
    if (surface.IsValid())
        FramebufferGLES::DiscardContents(surface.object);
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < m_ActiveSetup.colorCount ? m_ActiveSetup.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return m_ActiveSetup.depth;
}

int32_t GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return m_ActiveSetup.colorCount;
}

size_t GfxDeviceGLES::GetRenderSurfaceStructSize(bool)
{
    return sizeof(RenderSurfaceGLES);
}

RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool colorSurface)
{
    return CreateDisplayRenderSurfaceGLES(colorSurface);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || name == nullptr || !GetGraphicsCaps().gles.hasDebugLabel || !GLESSurfaceHasNativeObject(surface))
        return;
    if (surface->textureID == 0)
    {
        gGL->SetObjectLabel(kLabelRenderbuffer, static_cast<RenderSurfaceGLES*>(surface)->renderbuffer, name);
        return;
    }
    // An ID out of range is reported by the lookup and labels nothing.
    if (const TextureRecordGLES* record = GetGLTextureRecord(surface->textureID); record != nullptr && record->name != 0)
        gGL->SetObjectLabel(kLabelTexture, record->name, name);
    else if (static_cast<RenderSurfaceGLES*>(surface)->renderbuffer != 0)
        gGL->SetObjectLabel(kLabelRenderbuffer, static_cast<RenderSurfaceGLES*>(surface)->renderbuffer, name);
}

void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    auto& mipmapped = m_DeviceState.autoMipmapSurfaces;
    mipmapped.erase(std::remove(mipmapped.begin(), mipmapped.end(), surface), mipmapped.end());
    FramebufferGLES::ForgetSurface(surface);
    ForgetRenderSurface(surface);
    KESTU_DELETE(static_cast<RenderSurfaceGLES*>(surface), MemLabelIdentifier::GfxDevice);
}

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    if (surface == nullptr)
        return false;
    if (gGL->GetTranslate().GetFormatDesc(format).internalFormat == 0 || IsCompressedGraphicsFormat(format))
    {
        ErrorStringMsg("OpenGL ES: graphics format %d (%s) cannot be rendered into", int(format), GetGraphicsFormatName(format));
        return false;
    }
    AssignTextureIDToRenderSurface(surface);
    return CreateColorSurfaceStorageGLES(*this, *static_cast<RenderSurfaceGLES*>(surface), format);
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat)
{
    if (surface == nullptr)
        return false;
    surface->depthFormat = depthFormat;
    // The base passes the depth graphics format; anything else takes the device's default.
    const GraphicsFormat requested = GraphicsFormat(depthFormat);
    const bool depthOrStencil = IsDepthGraphicsFormat(requested) || IsStencilGraphicsFormat(requested);
    const GraphicsFormat format = depthOrStencil && gGL->GetTranslate().GetFormatDesc(requested).internalFormat != 0 ? requested
                                  : m_APILevel >= 3                                                                    ? kFormatD24_UNorm_S8_UInt
                                                                                                                       : kFormatD16_UNorm;
    AssignTextureIDToRenderSurface(surface);
    return CreateDepthSurfaceStorageGLES(*this, *static_cast<RenderSurfaceGLES*>(surface), format);
}

void GfxDeviceGLES::AssignTextureIDToRenderSurface(RenderSurfaceBase* surface)
{
    // Multisampled layered targets resolve slice by slice through a texture of their own.
    if (surface->textureID == 0 && surface->depth >= 2 && surface->samples >= 2)
        surface->textureID = CreateTextureID();
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    bool active = m_ActiveSetup.depth == surface;
    for (int32_t i = 0; i < m_ActiveSetup.colorCount; ++i)
        active = active || m_ActiveSetup.color[i] == surface;
    FramebufferGLES::ForgetSurface(surface);
    auto& mipmapped = m_DeviceState.autoMipmapSurfaces;
    mipmapped.erase(std::remove(mipmapped.begin(), mipmapped.end(), surface), mipmapped.end());
    if (active && !surface->backBuffer)
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    // Without the surface the active setup falls back to the back buffer.
    FramebufferGLES::Restore();
    DestroySurfaceStorageGLES(*this, *gles);
}

// ---------------------------------------------------------------------------------------------
// Textures

namespace
{
// Whether GL work was finished before the first texture upload of this frame (the caps quirk).
bool s_FinishedBeforeFirstUpload = false;
}

TextureRecordGLES* GfxDeviceGLES::PrepareTextureUpload(TextureID texture, uint32_t target)
{
    TextureRecordGLES* record = GetOrCreateGLTextureRecord(texture);
    if (record == nullptr)
        return nullptr;
    const bool owned = std::find(m_OwnedTextures.begin(), m_OwnedTextures.end(), texture) != m_OwnedTextures.end();
    if (record->name != 0 && !owned)
    {
        // A texture from outside the device: it is not the device's to fill.
        ErrorStringMsg("OpenGL ES: texture %u is not the device's to upload to", texture);
        return nullptr;
    }
    if (GetGraphicsCaps().gles.finishBeforeFirstTextureUpload && record->name != 0 && !s_FinishedBeforeFirstUpload)
    {
        gGL->glFinish();
        s_FinishedBeforeFirstUpload = true;
    }
    MarkBarrierUse(kBarrierTextureUpdateGLES, record->lastShaderWrite);
    // Immutable storage keeps its size and format: each upload makes the texture anew (and its
    // image view with it).
    if (record->name != 0)
    {
        GLuint name = record->name;
        m_DeviceState.ForgetTexture(name);
        gGL->DeleteTexture(name);
    }
    gGL->DeleteTexture(record->viewName);
    record->viewName = 0;
    GLuint name = 0;
    gGL->glGenTextures(1, &name);
    record->name = name;
    record->target = target;
    if (!owned)
        m_OwnedTextures.push_back(texture);
    return record;
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount,
                                    uint32_t, int32_t)
{
    if (width <= 0 || height <= 0 || gGL->GetTranslate().GetFormatDesc(format).internalFormat == 0)
    {
        ErrorStringMsg("OpenGL ES: cannot upload a %dx%d texture of graphics format %d", int(width), int(height), int(format));
        return;
    }
    if (TextureRecordGLES* record = PrepareTextureUpload(texture, GetGLTextureTargetOfDimension(dimension == kTexDimNone ? kTexDim2D : dimension)))
        UploadTextureImageGLES(*record, format, data, uint64_t(std::max(size, 0)), 0, width, height, 1, mipCount);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height, GraphicsFormat format, uint32_t)
{
    TextureRecordGLES* record = GetOrCreateGLTextureRecord(texture);
    if (record == nullptr || data == nullptr)
        return;
    const uint64_t bytes = width > 0 && height > 0 ? ComputeGraphicsFormatMipSize(width, height, format) : 0;
    if (bytes == 0 || bytes > uint64_t(std::max(size, 0)))
    {
        ErrorStringMsg("OpenGL ES: texture %u update of %dx%d holds %d bytes", texture, int(width), int(height), int(size));
        return;
    }
    if (record->name == 0)
    {
        GLuint name = 0;
        gGL->glGenTextures(1, &name);
        record->name = name;
        record->target = GL_TEXTURE_2D;
        m_OwnedTextures.push_back(texture);
    }
    MarkBarrierUse(kBarrierTextureUpdateGLES, record->lastShaderWrite);
    UploadTextureRegionGLES(record->name, format, data, mip, x, y, width, height);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, GraphicsFormat format, int32_t mipCount, uint32_t)
{
    if (edge <= 0 || faceDataSize < 0 || gGL->GetTranslate().GetFormatDesc(format).internalFormat == 0)
        return;
    if (TextureRecordGLES* record = PrepareTextureUpload(texture, GL_TEXTURE_CUBE_MAP))
        UploadTextureImageGLES(*record, format, data, uint64_t(std::max(size, 0)), uint64_t(faceDataSize), edge, edge, 1, mipCount);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t)
{
    if (m_APILevel < 3 || width <= 0 || height <= 0 || depth <= 0 || gGL->GetTranslate().GetFormatDesc(format).internalFormat == 0)
        return;
    if (TextureRecordGLES* record = PrepareTextureUpload(texture, GL_TEXTURE_3D))
        UploadTextureImageGLES(*record, format, data, uint64_t(std::max(size, 0)), 0, width, height, depth, mipCount);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, uint32_t)
{
    if (m_APILevel < 3 || width <= 0 || height <= 0 || depth <= 0 || gGL->GetTranslate().GetFormatDesc(format).internalFormat == 0)
        return;
    if (TextureRecordGLES* record = PrepareTextureUpload(texture, GL_TEXTURE_2D_ARRAY))
    {
        // The size is one slice's (all its mips): the slices follow each other.
        const uint64_t sliceSize = uint64_t(std::max(size, 0));
        UploadTextureImageGLES(*record, format, data, sliceSize * uint64_t(depth), sliceSize, width, height, depth, mipCount);
    }
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, int32_t count, GraphicsFormat format, int32_t mipCount,
                                           uint32_t)
{
    if (m_APILevel < 3 || edge <= 0 || count <= 0 || faceDataSize < 0 || count > 0x7FFFFFFF / 6 || gGL->GetTranslate().GetFormatDesc(format).internalFormat == 0)
        return;
    if (TextureRecordGLES* record = PrepareTextureUpload(texture, GetGLTextureTargetOfDimension(kTexDimCubeArray)))
        UploadTextureImageGLES(*record, format, data, uint64_t(std::max(size, 0)), uint64_t(faceDataSize), edge, edge, count * 6, mipCount);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureRecordGLES* record = GetGLTextureRecord(texture);
    if (record == nullptr)
        return;
    GLuint name = record->name;
    GLuint view = record->viewName;
    ForgetSparseTextureGLES(texture);
    m_DeviceState.ForgetTexture(name);
    TextureIdMap::RemoveResource(texture);
    m_OwnedTextures.erase(std::remove(m_OwnedTextures.begin(), m_OwnedTextures.end(), texture), m_OwnedTextures.end());
    gGL->DeleteTexture(view);
    gGL->DeleteTexture(name);
}

// ---------------------------------------------------------------------------------------------
// Frame, readback

void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasAdvancedBlend && !caps.hasCoherentAdvancedBlend && gGL->glBlendBarrier != nullptr)
        gGL->glBlendBarrier();
}

void GfxDeviceGLES::BeginFrame()
{
    m_State.insideFrame = true;
    m_State.stateDirty = true;
    // The back buffer's earlier contents are never loaded: the first draw, clear or read of the
    // frame clears (or invalidates) them.
    FramebufferGLES::BeginBackBufferFrame();
}

void GfxDeviceGLES::EndFrame()
{
    FramebufferGLES::ApplyPendingBackBufferLoad();
    FramebufferGLES::DiscardBackBufferDepthStencil();
    // The pool fences the frame and takes back buffers whose frames the GPU finished.
    GetBufferManagerGLES().AdvanceFrame();
    m_Stats.backEnd.stateObjects = m_DeviceState.StateObjectCount();
    s_FinishedBeforeFirstUpload = false;
    m_State.insideFrame = false;
    m_State.stateDirty = true;
}

void GfxDeviceGLES::PresentFrame()
{
    if (GetGraphicsCaps().gles.clearAlphaBeforePresent)
    {
        if (const ContextStateGLES* state = GetCurrentGLESContextState())
            gGL->BindFramebuffer(kFramebufferDrawGLES, state->backBufferFramebuffer, state->Context());
        const float opaque[4] = {0, 0, 0, 1};
        gGL->Clear(GL_COLOR_BUFFER_BIT, opaque, 1.0f, 0, true);
    }
    // The shell swaps the display's buffers when it is told of the frame.
    ContextGLES::Present(m_Stats);
}

bool GfxDeviceGLES::IsValidState()
{
    return ContextGLES::IsValid();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    bool needsReset = false;
    if (!ContextGLES::HandleInvalidState(&needsReset))
        return false;
    if (needsReset)
    {
        // The context that owned every GL object is gone: nothing of it is deleted, all is made
        // again. Systems caching device objects drop them first and make them again at the end.
        GetGfxDeviceResourceCallbacks().releaseResources.Invoke();
        GetBufferManagerGLES().InvalidateAll();
        ReloadGraphicsResources(7);
        ContextStateMapGLES& registry = GetContextStateMapGLES();
        for (size_t i = 0; i < registry.Count(); ++i)
        {
            ContextStateGLES* state = registry.RecordAt(i);
            FramebufferGLES::DestroyAll(*state);
            state->defaultVertexArray = ContextObjectGLES();
        }
        BlitterGLES::Record() = BlitterGLES();
        registry.Select(0, nullptr);
        registry.Select(ContextStateMapGLES::kMasterKey, m_DeviceState.api);
        InvalidateState();
        GetGfxDeviceResourceCallbacks().recreateResources.Invoke();
        return true;
    }
    InvalidateState();
    return true;
}

void GfxDeviceGLES::Flush()
{
    gGL->glFlush();
}

void GfxDeviceGLES::Finish()
{
    gGL->glFinish();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    ContextGLES::Acquire();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    if (IsValidState())
        gGL->glFlush();
    ContextGLES::Release();
}

// ---------------------------------------------------------------------------------------------
// Memory barriers

void GfxDeviceGLES::MarkBarrierUse(BarrierKindGLES kind, uint64_t lastShaderWrite)
{
    if (kind >= 0 && kind < kBarrierKindCountGLES && m_LastBarriers[kind] < lastShaderWrite)
        m_PendingBarriers |= kBarrierBitsGLES[kind];
}

void GfxDeviceGLES::FlushPendingBarriers()
{
    // A shader write of this operation recorded counter + 1: the counter must pass it, or the
    // barrier a later read issues would not cover the write and be issued again.
    if (m_PendingBarriers == 0 && !m_ShaderWritesSinceFlush)
        return;
    m_ShaderWritesSinceFlush = false;
    const uint32_t issued = m_PendingBarriers & m_NeededBarriers;
    if (issued != 0)
    {
        if (gGL->glMemoryBarrier != nullptr)
            gGL->glMemoryBarrier(issued);
        for (int32_t kind = 0; kind < kBarrierKindCountGLES; ++kind)
            if ((issued & kBarrierBitsGLES[kind]) != 0)
                m_LastBarriers[kind] = m_BarrierCommandCounter;
        m_PendingBarriers &= ~issued;
    }
    ++m_BarrierCommandCounter;
    m_NeededBarriers = kBarriersNeededByDrawGLES;
}

void GfxDeviceGLES::IssueBarrierIfNeeded(BarrierKindGLES kind, uint64_t lastShaderWrite)
{
    if (kind < 0 || kind >= kBarrierKindCountGLES || m_LastBarriers[kind] >= lastShaderWrite)
        return;
    if (gGL->glMemoryBarrier != nullptr)
        gGL->glMemoryBarrier(kBarrierBitsGLES[kind]);
    m_LastBarriers[kind] = m_BarrierCommandCounter;
    ++m_BarrierCommandCounter;
    m_PendingBarriers &= ~kBarrierBitsGLES[kind];
}

// ---------------------------------------------------------------------------------------------
// Vertex attributes

void BindVertexAttributesGLES(uint32_t channelMask, const VertexDeclarationGLES& declaration, const GfxVertexStreamGLES* streams, int32_t streamCount, uint32_t firstVertex,
                              uint32_t dynamicSize)
{
    const int32_t maxAttributes = std::clamp(GetGraphicsCaps().gles.maxVertexAttribs, 0, int32_t(ApiGLES::kVertexAttributes));
    uint32_t bound = 0;
    int32_t index = 0;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const int32_t attribute = index++;
        const VertexChannelInfo& info = declaration.channels.channels[channel];
        if (info.stream == 0 && info.offset == 0 && info.format == 0 && info.dimension == 0)
            continue;
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
        if (info.stream < streamCount && streams != nullptr)
        {
            buffer = streams[info.stream].buffer;
            stride = streams[info.stream].stride;
        }
        else if (info.stream == streamCount && dynamicSize != 0 && IsGfxDeviceCreated())
            buffer = GetRealGfxDevice()->GetChunkBuffer(0, dynamicSize, stride);
        const DataBufferGLES* storage = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
        if (storage == nullptr)
            continue;
        if (attribute >= maxAttributes)
        {
            PrintConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", attribute, maxAttributes);
            continue;
        }
        gGL->SetVertexAttrib(uint32_t(attribute), storage->GetName(), info.format, info.dimension & 0xF, int32_t(stride), uintptr_t(info.offset) + uintptr_t(firstVertex) * stride);
        bound |= 1u << attribute;
    }
    for (int32_t attribute = 1; attribute < maxAttributes; ++attribute)
        if ((bound & (1u << attribute)) == 0)
            gGL->DisableVertexAttrib(uint32_t(attribute));
}

// ---------------------------------------------------------------------------------------------
// Readback

bool GfxDeviceGLES::CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    ImageReference image(width, height, width * 4, kTexFormatRGBA32, rgba32);
    return ReadbackImage(&image, x, y, width, height, 0, 0);
}

bool GfxDeviceGLES::ReadbackImage(ImageReference* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY)
{
    if (image == nullptr)
        return false;
    FramebufferGLES::ApplyPendingLoadActions();
    if (ContextStateGLES* state = GetCurrentGLESContextState())
        gGL->BindFramebuffer(kFramebufferDrawGLES, state->activeFramebuffer, state->Context());
    const bool read = ReadbackImageGLES(*this, *image, x, y, width, height, destinationX, destinationY);
    return read && CheckGLErrorsGLES("OpenGL ES: ReadbackImage", __FILE__, __LINE__);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!color.IsValid() || color.object->backBuffer)
        return;
    FramebufferGLES::ApplyPendingLoadActions();
    if (ContextStateGLES* state = GetCurrentGLESContextState())
        gGL->BindFramebuffer(kFramebufferDrawGLES, state->activeFramebuffer, state->Context());
    GrabIntoRenderTextureGLES(*this, color.object, x, y, width, height);
}

void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Flag 0x10 binds at once (and always activates).
    constexpr uint32_t kBindImmediately = 0x10;
    const bool immediate = (setup.flags & kBindImmediately) != 0;
    if (!immediate && FramebufferGLES::IsActiveSetup(setup))
        return;
    ++m_Stats.counters.stateChanges[6];
    FramebufferGLES::Activate(setup);
    if (immediate)
        FramebufferGLES::ApplyPendingLoadActions();
}

// ---------------------------------------------------------------------------------------------

ContextStateGLES* GetActiveContextStateGLES()
{
    return GetCurrentGLESContextState();
}

RenderSurfaceBase* CreateDisplayRenderSurfaceGLES(bool colorSurface)
{
    RenderSurfaceGLES* surface = KESTU_NEW(RenderSurfaceGLES, MemLabelIdentifier::GfxDevice);
    surface->colorSurface = colorSurface;
    surface->flags = RenderSurfaceBase::kDisplaySurface;
    return surface;
}

uint32_t RegisterSurfaceGLTexture(RenderSurfaceBase* surface, uint32_t texture)
{
    if (surface->textureID == 0)
        surface->textureID = CreateTextureID();
    // A surface wraps a texture anew: the record starts over.
    TextureRecordGLES* record = KESTU_NEW(TextureRecordGLES, MemLabelIdentifier::GfxDevice);
    record->name = texture;
    record->target = GL_TEXTURE_2D;
    record->format = GetSurfaceGraphicsFormatGLES(surface);
    record->width = std::max<int32_t>(surface->width, 1);
    record->height = std::max<int32_t>(surface->height, 1);
    record->depth = 1;
    record->levels = 1;
    TextureIdMap::UpdateResource(surface->textureID, record);
    return surface->textureID;
}

RenderSurfaceBase* SetupExternalRenderSurfaceGLES(RenderSurfaceBase* surface, bool colorSurface, TextureDimension dimension, TextureID textureID, uint32_t renderbuffer,
                                                  GraphicsFormat format, uint32_t flags, int32_t width, int32_t height, int32_t slices, int32_t samples, bool backBuffer)
{
    if (surface == nullptr)
        surface = CreateDisplayRenderSurfaceGLES(colorSurface);
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    // A rebuilt surface may wrap other objects now: framebuffers made from the old ones go.
    FramebufferGLES::ForgetSurface(surface);
    gles->textureID = textureID;
    gles->renderbuffer = renderbuffer;
    gles->stencilRenderbuffer = 0;
    gles->format = format;
    gles->colorSurface = colorSurface;
    gles->width = gles->scaledWidth = uint16_t(std::clamp(width, 0, 0xFFFF));
    gles->height = gles->scaledHeight = uint16_t(std::clamp(height, 0, 0xFFFF));
    gles->depth = uint16_t(std::clamp(slices, 1, 0xFFFF));
    gles->samples = std::clamp(samples, 1, std::max(GetGraphicsCaps().gles.maxSamples, 1));
    gles->flags = flags;
    gles->dimension = dimension;
    gles->backBuffer = backBuffer;
    gles->mipCount = uint8_t((flags & RenderSurfaceBase::kCreateMipmaps) != 0 ? CalculateMipMapCount3D(gles->width, gles->height, 1) : 1);
    // Memoryless contents are never loaded or stored.
    const bool memoryless = (flags & RenderSurfaceBase::kMemoryless) != 0;
    gles->loadAction = memoryless ? kRenderBufferLoadDontCare : kRenderBufferLoadLoad;
    gles->storeAction = memoryless ? kRenderBufferStoreDontCare : kRenderBufferStoreStore;
    if (TextureRecordGLES* record = textureID != 0 ? GetGLTextureRecord(textureID) : nullptr)
    {
        record->format = format;
        record->width = std::max<int32_t>(gles->width, 1);
        record->height = std::max<int32_t>(gles->height, 1);
        record->depth = 1;
        record->levels = 1;
    }
    return surface;
}

RenderSurfaceBase* CreateRenderSurfaceFromGLTextureGLES(RenderSurfaceBase* surface, bool colorSurface, uint32_t texture, uint32_t renderbuffer, uint32_t internalFormat, int32_t width, int32_t height, int32_t samples, bool backBuffer)
{
    if (surface == nullptr)
        surface = CreateDisplayRenderSurfaceGLES(colorSurface);
    const GraphicsFormat format = internalFormat != 0 ? GetGraphicsFormatFromGLInternalFormat(internalFormat) : kFormatNone;
    // The shell keeps the storage: the surface stays a display surface.
    SetupExternalRenderSurfaceGLES(surface, colorSurface, kTexDim2D, surface->textureID, renderbuffer, format, RenderSurfaceBase::kDisplaySurface, width, height, 1, samples, backBuffer);
    static_cast<RenderSurfaceGLES*>(surface)->internalFormat = internalFormat;
    if (texture != 0)
        RegisterSurfaceGLTexture(surface, texture);
    else if (surface->textureID != 0)
        TextureIdMap::RemoveResource(surface->textureID);
    return surface;
}
