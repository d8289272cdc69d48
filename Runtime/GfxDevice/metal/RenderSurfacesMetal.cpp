#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <algorithm>
#include <cmath>
#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Logging/LogAssert.h"

using namespace mtl;

namespace
{
void ReleaseSurfaceTexturesMetal(RenderSurfaceMetal* surface)
{
    AssignRetainedMetal(surface->texture, nullptr);
    AssignRetainedMetal(surface->resolveTexture, nullptr);
    AssignRetainedMetal(surface->stencilTexture, nullptr);
    AssignRetainedMetal(surface->depthResolveTexture, nullptr);
    AssignRetainedMetal(surface->stencilResolveTexture, nullptr);
    surface->ownerDisplay = nullptr;
}

// A surface texture's description: the full mip chain when asked (depth only for 3D), single
// sample under the single-sample hint, shader-write for random write, memoryless when asked and
// supported.
MetalTextureDesc MakeSurfaceDescriptorMetal(const RenderSurfaceMetal& surface, uint32_t pixelFormat, int32_t width, int32_t height)
{
    MetalTextureDesc desc;
    desc.width = width != 0 ? width : surface.width;
    desc.height = height != 0 ? height : surface.height;
    desc.depth = std::max<int32_t>(surface.depth, 1);
    desc.dimension = surface.dimension;
    desc.mipCount = (surface.flags & RenderSurfaceBase::kCreateMipmaps) != 0 ? CalculateMipMapCount3D(desc.width, desc.height, surface.dimension == kTexDim3D ? desc.depth : 1) : 1;
    desc.sampleCount = (surface.msaaHint & 4) != 0 ? 1 : std::max(surface.samples, 1);
    desc.pixelFormat = pixelFormat;
    desc.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget | ((surface.flags & kMetalSurfaceRandomWrite) != 0 ? uint32_t(MTLTextureUsageShaderWrite) : 0u);
    if ((surface.flags & RenderSurfaceBase::kMemoryless) != 0 && GetGraphicsCaps().hasMemorylessRenderTargets)
        desc.resourceOptions = uint64_t(MTLStorageModeMemoryless) << MTLResourceStorageModeShift;
    return desc;
}

void* NewSurfaceTextureMetal(const MetalTextureDesc& desc)
{
    void* descriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalTextureDescriptor));
    if (descriptor == nullptr)
        return nullptr;
    FillMetalTextureDescriptor(descriptor, desc);
    void* texture = ApiMetal::NewTexture(GetMetalProcessState().device, descriptor);
    ApiMetal::Release(descriptor);
    return texture;
}

void CreateSurfaceMainTextureMetal(RenderSurfaceMetal& surface, void*& field, const MetalTextureDesc& desc)
{
    void* texture = NewSurfaceTextureMetal(desc);
    AssignRetainedMetal(field, nullptr);
    field = texture;
    if (texture != nullptr && surface.textureID != 0)
        RegisterNativeTextureMetal(surface.textureID, texture, false);
}

// Single sample, 2D, never memoryless (its contents outlive the pass); labelled after the
// texture it resolves and kept as the ID's second object.
void* CreateResolveTextureMetal(const RenderSurfaceMetal& surface, const MetalTextureDesc& main, void* labelSource)
{
    MetalTextureDesc desc = main;
    desc.sampleCount = 1;
    desc.dimension = kTexDim2D;
    if (((desc.resourceOptions >> MTLResourceStorageModeShift) & 0xF) == MTLStorageModeMemoryless)
        desc.resourceOptions = (desc.resourceOptions & ~(uint64_t(0xF) << MTLResourceStorageModeShift)) | (uint64_t(MTLStorageModePrivate) << MTLResourceStorageModeShift);
    void* texture = NewSurfaceTextureMetal(desc);
    if (texture == nullptr)
        return nullptr;
    if (const char* label = ApiMetal::GetTextureLabel(labelSource))
        ApiMetal::SetLabel(texture, (std::string(label) + " resolved").c_str());
    if (surface.textureID != 0)
        SetTextureIdSecondaryMetal(surface.textureID, texture);
    return texture;
}

// A name given to the surface (its main texture's label) outlives its textures.
void CreateColorSurfaceTexturesMetal(RenderSurfaceMetal& surface, uint32_t format, int32_t width, int32_t height, std::string kept = {})
{
    surface.format = format;
    surface.pixelFormat = GetSurfaceColorFormatMetal(format, (surface.flags & kMetalSurfaceSRGB) != 0);
    if ((surface.flags & RenderSurfaceBase::kDisplaySurface) != 0)
        return;
    if (const char* label = ApiMetal::GetTextureLabel(surface.texture))
        kept = label;
    AssignRetainedMetal(surface.resolveTexture, nullptr);
    const MetalTextureDesc desc = MakeSurfaceDescriptorMetal(surface, surface.pixelFormat, width, height);
    CreateSurfaceMainTextureMetal(surface, surface.texture, desc);
    if (!kept.empty() && surface.texture != nullptr)
        ApiMetal::SetLabel(surface.texture, kept.c_str());
    if (surface.samples >= 2)
        surface.resolveTexture = CreateResolveTextureMetal(surface, desc, surface.texture);
}

void CreateDepthSurfaceTexturesMetal(RenderSurfaceMetal& surface, int32_t depthFormat, int32_t width, int32_t height, std::string kept = {})
{
    surface.depthFormat = depthFormat;
    if (surface.dimension == kTexDim3D)
        surface.dimension = kTexDim2D;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool resolves = (surface.flags & kMetalSurfaceNoResolve) == 0;
    if ((surface.flags & RenderSurfaceBase::kDisplaySurface) == 0)
    {
        if (const char* label = ApiMetal::GetTextureLabel(surface.texture))
            kept = label;
        ReleaseSurfaceTexturesMetal(&surface);
        MetalTextureDesc desc = MakeSurfaceDescriptorMetal(surface, MTLPixelFormatDepth32Float, width, height);
        CreateSurfaceMainTextureMetal(surface, surface.texture, desc);
        if (!kept.empty() && surface.texture != nullptr)
            ApiMetal::SetLabel(surface.texture, kept.c_str());
        const bool resolveNow = surface.samples >= 2 && resolves && caps.metal.hasMultisampleDepthResolve;
        if (resolveNow)
            surface.depthResolveTexture = CreateResolveTextureMetal(surface, desc, surface.texture);
        if (depthFormat == 2)
        {
            desc.pixelFormat = MTLPixelFormatStencil8;
            surface.stencilTexture = NewSurfaceTextureMetal(desc);
            if (resolveNow)
                surface.stencilResolveTexture = CreateResolveTextureMetal(surface, desc, surface.stencilTexture);
        }
    }
    if (resolves && !caps.metal.hasMultisampleDepthResolve)
        CreateSingleSampleDepthTexturesMetal(surface, depthFormat);
}

void DestroySurfaceTexturesMetal(RenderSurfaceMetal& surface)
{
    if (surface.textureID != 0)
        UnregisterNativeTextureMetal(surface.textureID);
    ReleaseSurfaceTexturesMetal(&surface);
}

} // namespace

void AcquireDrawableForSurfaceMetal(RenderSurfaceMetal* surface)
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
    ClearStaleSurfaceHintsMetal(setup);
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
    return loadAction == kRenderBufferLoadDontCare ? MTLLoadActionDontCare : loadAction == kRenderBufferLoadClear ? MTLLoadActionClear : MTLLoadActionLoad;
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
        AcquireDrawableForSurfaceMetal(surface);
        if (surface->texture == nullptr)
            continue;
        void* resolve = nullptr;
        if (surface->samples >= 2 && (surface->resolveTarget != nullptr || (surface->flags & kMetalSurfaceNoResolve) == 0))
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
        attachment.loadAction = clear ? MTLLoadActionClear : MetalLoadActionOf(setup.colorLoadAction[i]);
        ApiMetal::TextureInfo info;
        ApiMetal::GetTextureInfo(render, info);
        attachment.storeAction = deferredStores ? MTLStoreActionUnknown : GetMetalStoreAction(setup.colorStoreAction[i], surface->msaaHint, info.storageMode, resolve != nullptr, false);
        ApiMetal::SetPassAttachment(pass, i, attachment);
        key.colorFormats[i] = info.pixelFormat;
        if (i == 0)
            key.sampleCount = render == surface->texture ? uint32_t(std::max(surface->samples, 1)) : 1;
    }
    if (RenderSurfaceMetal* surface = AsMetalSurface(setup.depth))
    {
        // Under the single-sample hint a multisampled depth surface renders into its
        // single-sample companions, made on first use.
        const bool singleSample = (surface->msaaHint & 4) != 0 && !storeAndResolve;
        if (surface->samples > 1 && singleSample && surface->depthResolveTexture == nullptr)
        {
            const int32_t format = surface->depthFormat != 0 ? surface->depthFormat : GetDefaultDepthFormat();
            CreateSingleSampleDepthTexturesMetal(*surface, format);
        }
        const bool resolveDepth = !singleSample && caps.metal.hasMultisampleDepthResolve && !storeAndResolve;
        const uint32_t depthStore = setup.depthStoreAction == kRenderBufferStoreDontCare ? MTLStoreActionDontCare : MTLStoreActionStore;
        if (void* texture = singleSample && surface->depthResolveTexture != nullptr ? surface->depthResolveTexture : surface->texture)
        {
            // The device's depth range is reversed.
            ApiMetal::PassAttachment attachment;
            attachment.texture = texture;
            MetalSetLevelAndSlice(setup, *surface, texture, attachment);
            const bool clear = (clearFlags & kGfxClearDepth) != 0;
            attachment.clearColor[0] = 1.0 - (clear ? depth : m_PendingClearDepth);
            attachment.loadAction = clear ? MTLLoadActionClear : MetalLoadActionOf(setup.depthLoadAction);
            attachment.storeAction = depthStore;
            if (resolveDepth && surface->depthResolveTexture != nullptr)
            {
                attachment.resolveTexture = surface->depthResolveTexture;
                attachment.storeAction = MTLStoreActionMultisampleResolve;
            }
            if (deferredStores)
                attachment.storeAction = MTLStoreActionUnknown;
            ApiMetal::SetPassAttachment(pass, ApiMetal::kDepthAttachment, attachment);
            key.depthFormat = MetalPixelFormatOf(texture);
        }
        if (void* texture = singleSample && surface->stencilResolveTexture != nullptr ? surface->stencilResolveTexture : surface->stencilTexture)
        {
            ApiMetal::PassAttachment attachment;
            attachment.texture = texture;
            MetalSetLevelAndSlice(setup, *surface, texture, attachment);
            const bool clear = (clearFlags & kGfxClearStencil) != 0;
            attachment.clearColor[0] = double(uint8_t(clear ? stencil : m_PendingClearStencil));
            attachment.loadAction = clear ? MTLLoadActionClear : MetalLoadActionOf(setup.depthLoadAction);
            attachment.storeAction = depthStore;
            if (resolveDepth && surface->stencilResolveTexture != nullptr)
            {
                attachment.resolveTexture = surface->stencilResolveTexture;
                attachment.storeAction = MTLStoreActionMultisampleResolve;
            }
            // Single-sampled stencil starts each pass cleared: the multisampled one is not kept.
            if (singleSample && surface->stencilResolveTexture != nullptr && caps.metal.hasMultisampleDepthResolve)
                attachment.loadAction = MTLLoadActionClear;
            if (deferredStores)
                attachment.storeAction = MTLStoreActionUnknown;
            ApiMetal::SetPassAttachment(pass, ApiMetal::kStencilAttachment, attachment);
            key.stencilFormat = MetalPixelFormatOf(texture);
        }
    }
    m_Encoder.BeginRenderEncoding(pass);
    ApiMetal::Release(pass);
    InvalidateState();
    ApplyViewportAndScissorMetal(true, true, true);
    m_Encoder.passFormatIndex = FindOrAddPassFormatMetal(key);
}

int16_t GfxDeviceMetalBase::FindOrAddPassFormatMetal(const PassFormatKeyMetal& key)
{
    for (size_t i = 0; i < m_PassFormatKeys.size(); ++i)
    {
        if (m_PassFormatKeys[i] == key)
            return int16_t(i);
    }
    m_PassFormatKeys.push_back(key);
    return int16_t(m_PassFormatKeys.size() - 1);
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

namespace
{
const char kInternalClearSourceMetal[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct ClearGlobals { float4x4 kestu_ObjectToWorld; float4x4 kestu_MatrixVP; };\n"
    "struct ClearInput { float4 position [[attribute(0)]]; half4 color [[attribute(3)]]; };\n"
    "struct ClearVaryings { float4 position [[position]]; half4 color; };\n"
    "vertex ClearVaryings mtlClearVertexShader(ClearInput input [[stage_in]], constant ClearGlobals& globals [[buffer(0)]])\n"
    "{\n"
    "    ClearVaryings output;\n"
    "    output.position = globals.kestu_MatrixVP * (globals.kestu_ObjectToWorld * float4(input.position.xyz, 1.0));\n"
    "    output.color = input.color;\n"
    "    return output;\n"
    "}\n"
    "fragment half4 mtlClearFragmentShader(ClearVaryings input [[stage_in]])\n"
    "{\n"
    "    return input.color;\n"
    "}\n";
} // namespace

bool GfxDeviceMetal::CreateInternalClearShaderMetal()
{
    InternalClearShaderMetal& shader = m_InternalClear;
    if (shader.vertex != nullptr)
        return shader.valid;
    shader.vertex = KESTU_NEW(GpuProgramMetal, MemLabelIdentifier::GfxDevice, kShaderVertex);
    shader.fragment = KESTU_NEW(GpuProgramMetal, MemLabelIdentifier::GfxDevice, kShaderFragment);
    shader.vertex->SetName("Hidden/InternalClearMetal");
    shader.fragment->SetName("Hidden/InternalClearMetal");
    const size_t length = sizeof(kInternalClearSourceMetal) - 1;
    shader.valid = CreateFromMetalSource(*shader.vertex, kShaderVertex, kInternalClearSourceMetal, length, "mtlClearVertexShader") &&
                   CreateFromMetalSource(*shader.fragment, kShaderFragment, kInternalClearSourceMetal, length, "mtlClearFragmentShader");
    // Position and colour only.
    shader.vertex->m_VertexInputMask = (1 << kShaderChannelVertex) | (1 << kShaderChannelColor);
    for (int32_t& input : shader.vertex->m_ChannelMap)
        input = -1;
    shader.vertex->m_ChannelMap[kShaderChannelVertex] = 0;
    shader.vertex->m_ChannelMap[kShaderChannelColor] = 3;
    shader.vertexParameters = KESTU_NEW(GpuProgramParameters, MemLabelIdentifier::GfxDevice);
    GpuProgramConstantBuffer& globals = shader.vertexParameters->GetConstantBuffers().push_back();
    globals.name.Init("VGlobals");
    globals.size = 128;
    globals.bindIndex = 0;
    shader.vertexParameters->AddMatrixParam("kestu_ObjectToWorld", 0, 0, 0, 4, 4, 0, -1, nullptr);
    shader.vertexParameters->AddMatrixParam("kestu_MatrixVP", 64, 0, 0, 4, 4, 0, -1, nullptr);
    shader.vertexParameters->MakeReady();
    shader.fragmentParameters = KESTU_NEW(GpuProgramParameters, MemLabelIdentifier::GfxDevice);
    shader.fragmentParameters->MakeReady();
    return shader.valid;
}

void GfxDeviceMetal::DestroyInternalClearShaderMetal()
{
    InternalClearShaderMetal& shader = m_InternalClear;
    if (shader.vertex != nullptr)
        KESTU_DELETE(shader.vertex, MemLabelIdentifier::GfxDevice);
    if (shader.fragment != nullptr)
        KESTU_DELETE(shader.fragment, MemLabelIdentifier::GfxDevice);
    if (shader.vertexParameters != nullptr)
        KESTU_DELETE(shader.vertexParameters, MemLabelIdentifier::GfxDevice);
    if (shader.fragmentParameters != nullptr)
        KESTU_DELETE(shader.fragmentParameters, MemLabelIdentifier::GfxDevice);
    shader = InternalClearShaderMetal();
}

void GfxDeviceMetal::Clear(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    // Outside a pass the clear is the load actions of the pass it opens.
    if (!m_Encoder.IsInRenderEncoder())
    {
        OpenRenderPassMetal(flags, color, depth, stencil);
        return;
    }
    // Inside one it is a quad drawn over the whole target with the clear's own states.
    if (!CreateInternalClearShaderMetal())
        return;
    const DeviceBlendState* savedBlend = m_Encoder.blendState;
    const DeviceRasterState* savedRaster = m_Encoder.rasterState;
    const DeviceDepthState* savedDepth = m_Encoder.depthState;
    const DeviceStencilState* savedStencil = m_Encoder.stencilState;
    const int32_t savedStencilRef = m_Encoder.stencilRef;
    int32_t savedPoolStates[kMetalConstantPoolCount];
    for (int32_t i = 0; i < kMetalConstantPoolCount; ++i)
        savedPoolStates[i] = m_Encoder.constantBuffers.pools[i].state;
    GpuProgram* savedPrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* savedParameters[kShaderTypeCount] = {};
    for (int32_t stage = 1; stage < kShaderTypeCount; ++stage)
    {
        savedPrograms[stage] = m_StagePrograms[stage];
        savedParameters[stage] = m_StageParameters[stage];
    }

    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = m_InternalClear.vertex;
    programs[kShaderFragment] = m_InternalClear.fragment;
    parameters[kShaderVertex] = m_InternalClear.vertexParameters;
    parameters[kShaderFragment] = m_InternalClear.fragmentParameters;
    // The two matrices are per-draw built-ins: the draw writes them.
    SetShadersThreadable(programs, parameters, nullptr);

    GfxBlendState blend;
    for (int32_t target = 0; target < GfxBlendState::kRenderTargetCount; ++target)
    {
        GfxRenderTargetBlendState& rt = blend.renderTarget[target];
        rt.sourceColor = rt.sourceAlpha = 1;
        rt.destinationColor = rt.destinationAlpha = 0;
        rt.renderTargetWriteMask = target == 0 && (flags & kGfxClearColor) == 0 ? 0 : 0xF;
    }
    blend.separateMRTBlend = true;
    GfxDepthState depthState;
    depthState.depthFunction = kFuncAlways;
    depthState.depthWrite = (flags & kGfxClearDepth) != 0;
    GfxStencilState stencilState;
    stencilState.stencilEnabled = (flags & kGfxClearStencil) != 0;
    stencilState.readMask = stencilState.writeMask = 0xFF;
    for (int32_t face = 0; face < 2; ++face)
    {
        stencilState.stencilFunction[face] = kFuncAlways;
        stencilState.stencilPassOperation[face] = stencilState.stencilEnabled ? 1 : 0;
        stencilState.stencilFailOperation[face] = stencilState.stencilZFailOperation[face] = 0;
    }
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    raster.depthBias = 0;
    raster.slopeScaledDepthBias = 0.0f;
    raster.depthClip = true;
    SetBlendState(CreateBlendState(blend));
    SetRasterState(CreateRasterState(raster));
    SetDepthState(CreateDepthState(depthState));
    SetStencilState(CreateStencilState(stencilState), 0);

    const bool wireframe = GetWireframe();
    SetWireframe(false);
    const Matrix4x4f savedWorld = GetWorldMatrix();
    const Matrix4x4f savedView = GetViewMatrix();
    const Matrix4x4f savedProjection = GetProjectionMatrix();
    // The full-screen orthographic projection (0..1 on both axes, near -1, far 100).
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    SetProjectionMatrix(projection);
    SetViewMatrix(Matrix4x4f::identity);
    SetWorldMatrix(Matrix4x4f::identity);

    const float none[4] = {};
    const float* quadColor = color != nullptr ? color : none;
    ImmediateBegin(kPrimitiveQuads, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
    ImmediateColor(quadColor[0], quadColor[1], quadColor[2], quadColor[3]);
    ImmediateVertex(0.0f, 0.0f, -100.0f);
    ImmediateVertex(0.0f, 1.0f, -100.0f);
    ImmediateVertex(1.0f, 1.0f, -100.0f);
    ImmediateVertex(1.0f, 0.0f, -100.0f);
    ImmediateEnd();

    SetWireframe(wireframe);
    SetShadersThreadable(savedPrograms, savedParameters, nullptr);
    for (int32_t i = 0; i < kMetalConstantPoolCount; ++i)
        m_Encoder.constantBuffers.pools[i].state = savedPoolStates[i];
    SetBlendState(savedBlend);
    SetDepthState(savedDepth);
    SetStencilState(savedStencil, savedStencilRef);
    SetRasterState(savedRaster);
    SetWorldMatrix(savedWorld);
    SetViewMatrix(savedView);
    SetProjectionMatrix(savedProjection);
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
    ReleaseSurfaceTexturesMetal(metal);
    ForgetRenderSurface(surface);
    // No later pass opens on, or reads the hints of, the freed record.
    RenderTargetSetup& setup = m_Encoder.currentSetup;
    for (RenderSurfaceBase*& color : setup.color)
    {
        if (color == surface)
            color = nullptr;
    }
    if (setup.depth == surface)
        setup.depth = nullptr;
    KESTU_DELETE(metal, MemLabelIdentifier::GfxDevice);
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceMetal* from = AsMetalSurface(source.object);
    RenderSurfaceMetal* to = AsMetalSurface(destination.object);
    if (from == nullptr || to == nullptr || from == to)
        return;
    void* resolved = from->resolveTexture != nullptr ? from->resolveTexture : from->texture;
    if (resolved == nullptr)
        return;
    // A memoryless source has nothing to copy from after its pass: both IDs share its texture.
    if ((from->flags & RenderSurfaceBase::kMemoryless) != 0)
    {
        AssignRetainedMetal(to->texture, resolved);
        if (to->textureID != 0)
            RegisterNativeTextureMetal(to->textureID, resolved, false);
        return;
    }
    // A source that resolves into a surface of its own: the destination takes the texture the
    // pass resolves it into.
    if (from->resolveTarget != nullptr)
    {
        void* target = m_Encoder.GetResolveTexture(from);
        if (target == nullptr)
            return;
        AssignRetainedMetal(to->texture, target);
        if (to->textureID != 0)
            RegisterNativeTextureMetal(to->textureID, target, false);
        return;
    }
    if (to->texture == nullptr)
        return;
    // The source's attachment is resolved as well as stored when its pass ends here.
    m_Encoder.SetHasResolve(from, true);
    EndRenderPass(true);
    void* blit = m_Encoder.GetBlitEncoder();
    // A smaller destination takes what fits: a copy past its edge is invalid.
    ApiMetal::Region region;
    region.width = std::min(from->width, to->width);
    region.height = std::min(from->height, to->height);
    ApiMetal::BlitCopyTexture(blit, resolved, 0, 0, region, to->texture, 0, 0, 0, 0, 0);
    ApiMetal::EndEncoding(blit);
    ApiMetal::Release(blit);
}

void GfxDeviceMetalBase::DiscardContents(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    if (surface == nullptr)
        return;
    surface->loadAction = kRenderBufferLoadDontCare;
    RenderTargetSetup& setup = m_Encoder.currentSetup;
    const int32_t colorCount = std::clamp(setup.colorCount, 0, int32_t(RenderTargetSetup::kMaxColorAttachments));
    for (int32_t i = 0; i < colorCount; ++i)
    {
        if (setup.color[i] == surface)
            setup.colorStoreAction[i] = kRenderBufferStoreDontCare;
    }
    if (setup.depth == surface)
        setup.depthStoreAction = kRenderBufferStoreDontCare;
}

void GfxDeviceMetalBase::SetRenderSurfaceMSAAHint(RenderSurfaceBase* surface, uint32_t hint)
{
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    if (metal == nullptr)
        return;
    if ((hint & 4) != 0 && !GetGraphicsCaps().metal.hasStoreAndMultisampleResolve && metal->texture != nullptr)
    {
        // A bound attachment cannot switch to single-sample.
        const RenderTargetSetup& setup = m_Encoder.currentSetup;
        bool bound = setup.depth != nullptr && AsMetalSurface(setup.depth)->texture == metal->texture;
        const int32_t colorCount = std::clamp(setup.colorCount, 0, int32_t(RenderTargetSetup::kMaxColorAttachments));
        for (int32_t i = 0; i < colorCount && !bound; ++i)
            bound = setup.color[i] != nullptr && AsMetalSurface(setup.color[i])->texture == metal->texture;
        if (bound)
            hint &= ~4u;
    }
    metal->msaaHint = hint;
}

void GfxDeviceMetalBase::ClearStaleSurfaceHintsMetal(const RenderTargetSetup& next)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.metal.hasStoreAndMultisampleResolve || caps.metal.hasMultisampleDepthResolve)
        return;
    const RenderTargetSetup& previous = m_Encoder.currentSetup;
    const int32_t colorCount = std::clamp(previous.colorCount, 0, int32_t(RenderTargetSetup::kMaxColorAttachments));
    for (int32_t i = 0; i < colorCount; ++i)
    {
        RenderSurfaceMetal* surface = AsMetalSurface(previous.color[i]);
        const RenderSurfaceBase* replacement = i < next.colorCount ? next.color[i] : nullptr;
        if (surface != nullptr && surface->samples > 1 && replacement != previous.color[i])
            surface->msaaHint = 0;
    }
    if (RenderSurfaceMetal* surface = AsMetalSurface(previous.depth); surface != nullptr && surface->samples > 1 && next.depth != previous.depth)
        surface->msaaHint = 0;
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

uint32_t GetSurfaceColorFormatMetal(uint32_t renderTextureFormat, bool sRGB)
{
    // Linear and sRGB pixel formats by RenderTextureFormat; 0 where Metal has none.
    static constexpr uint32_t kFormats[29][2] = {
        {MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB}, // 0
        {MTLPixelFormatInvalid, MTLPixelFormatInvalid}, // 1
        {MTLPixelFormatRGBA16Float, MTLPixelFormatRGBA16Float}, // 2
        {MTLPixelFormatInvalid, MTLPixelFormatInvalid}, // 3
        {MTLPixelFormatB5G6R5Unorm, MTLPixelFormatB5G6R5Unorm}, // 4
        {MTLPixelFormatABGR4Unorm, MTLPixelFormatABGR4Unorm}, // 5
        {MTLPixelFormatA1BGR5Unorm, MTLPixelFormatA1BGR5Unorm}, // 6
        {MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB}, // 7
        {MTLPixelFormatRGB10A2Unorm, MTLPixelFormatRGB10A2Unorm}, // 8
        {MTLPixelFormatRG11B10Float, MTLPixelFormatRG11B10Float}, // 9
        {MTLPixelFormatRGBA16Unorm, MTLPixelFormatRGBA16Unorm}, // 10
        {MTLPixelFormatRGBA32Float, MTLPixelFormatRGBA32Float}, // 11
        {MTLPixelFormatRG32Float, MTLPixelFormatRG32Float}, // 12
        {MTLPixelFormatRG16Float, MTLPixelFormatRG16Float}, // 13
        {MTLPixelFormatR32Float, MTLPixelFormatR32Float}, // 14
        {MTLPixelFormatR16Float, MTLPixelFormatR16Float}, // 15
        {MTLPixelFormatR8Unorm, MTLPixelFormatR8Unorm_sRGB}, // 16
        {MTLPixelFormatRGBA32Uint, MTLPixelFormatRGBA32Uint}, // 17
        {MTLPixelFormatRG32Uint, MTLPixelFormatRG32Uint}, // 18
        {MTLPixelFormatR32Uint, MTLPixelFormatR32Uint}, // 19
        {MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB}, // 20
        {MTLPixelFormatInvalid, MTLPixelFormatInvalid}, // 21
        {MTLPixelFormatRG11B10Float, MTLPixelFormatRG11B10Float}, // 22
        {MTLPixelFormatRG16Unorm, MTLPixelFormatRG16Unorm}, // 23
        {MTLPixelFormatRGBA16Uint, MTLPixelFormatRGBA16Uint}, // 24
        {MTLPixelFormatRG8Unorm, MTLPixelFormatRG8Unorm_sRGB}, // 25
        {MTLPixelFormatBGRA10_XR, MTLPixelFormatBGRA10_XR_sRGB}, // 26
        {MTLPixelFormatBGR10_XR, MTLPixelFormatBGR10_XR_sRGB}, // 27
        {MTLPixelFormatR16Unorm, MTLPixelFormatR16Unorm}, // 28
    };
    return renderTextureFormat < 29 ? kFormats[renderTextureFormat][sRGB ? 1 : 0] : 0;
}

void CreateSingleSampleDepthTexturesMetal(RenderSurfaceMetal& surface, int32_t depthFormat)
{
    surface.depthFormat = depthFormat;
    if (surface.dimension == kTexDim3D)
        surface.dimension = kTexDim2D;
    if ((surface.flags & RenderSurfaceBase::kDisplaySurface) != 0 || (surface.msaaHint & 4) == 0)
        return;
    const char* depthLabel = ApiMetal::GetTextureLabel(surface.texture);
    const std::string depthName = depthLabel != nullptr ? depthLabel : "";
    const char* stencilLabel = ApiMetal::GetTextureLabel(surface.stencilTexture);
    const std::string stencilName = stencilLabel != nullptr ? stencilLabel : "";
    ReleaseSurfaceTexturesMetal(&surface);
    MetalTextureDesc desc = MakeSurfaceDescriptorMetal(surface, MTLPixelFormatDepth32Float, surface.width, surface.height);
    surface.depthResolveTexture = NewSurfaceTextureMetal(desc);
    if (surface.depthResolveTexture != nullptr && !depthName.empty())
        ApiMetal::SetLabel(surface.depthResolveTexture, depthName.c_str());
    if (depthFormat == 2)
    {
        desc.pixelFormat = MTLPixelFormatStencil8;
        surface.stencilResolveTexture = NewSurfaceTextureMetal(desc);
        if (surface.stencilResolveTexture != nullptr && !stencilName.empty())
            ApiMetal::SetLabel(surface.stencilResolveTexture, stencilName.c_str());
    }
}

namespace
{
void ClampSurfaceSampleCountMetal(RenderSurfaceMetal& surface)
{
    surface.samples = ClampSampleCountMetal(surface.samples);
}

// Under dynamic resolution: the textures are made again at the scaled size, under the names
// they had.
void ResizeRenderSurfaceMetal(RenderSurfaceMetal& surface, float widthScale, float heightScale)
{
    const int32_t width = std::clamp(int32_t(std::ceil(double(surface.width) * std::clamp(widthScale, 0.0f, 1.0f))), 1, int32_t(surface.width));
    const int32_t height = std::clamp(int32_t(std::ceil(double(surface.height) * std::clamp(heightScale, 0.0f, 1.0f))), 1, int32_t(surface.height));
    if (width == surface.scaledWidth && height == surface.scaledHeight)
        return;
    surface.scaledWidth = uint16_t(width);
    surface.scaledHeight = uint16_t(height);
    const char* label = ApiMetal::GetTextureLabel(surface.texture);
    const std::string name = label != nullptr ? label : "";
    DestroySurfaceTexturesMetal(surface);
    if (surface.colorSurface)
        CreateColorSurfaceTexturesMetal(surface, surface.format, width, height, name);
    else
        CreateDepthSurfaceTexturesMetal(surface, surface.depthFormat, width, height, name);
}
} // namespace

bool GfxDeviceMetalBase::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    if (metal == nullptr)
        return false;
    ClampSurfaceSampleCountMetal(*metal);
    if (IsSRGBGraphicsFormat(format))
        metal->flags |= kMetalSurfaceSRGB;
    CreateColorSurfaceTexturesMetal(*metal, uint32_t(GetRenderTextureFormatFromGraphicsFormat(format)), 0, 0);
    return true;
}

bool GfxDeviceMetalBase::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat)
{
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    if (metal == nullptr)
        return false;
    ClampSurfaceSampleCountMetal(*metal);
    // 0 none, 1 depth, 2 depth with stencil.
    CreateDepthSurfaceTexturesMetal(*metal, std::clamp(depthFormat, 0, 2), 0, 0);
    return true;
}

void GfxDeviceMetalBase::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (RenderSurfaceMetal* metal = AsMetalSurface(surface))
        DestroySurfaceTexturesMetal(*metal);
}

void GfxDeviceMetalBase::SetRenderSurfaceDynamicScale(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    if (metal != nullptr && GetGraphicsCaps().hasDynamicResolution && std::isfinite(widthScale) && std::isfinite(heightScale))
        ResizeRenderSurfaceMetal(*metal, widthScale, heightScale);
}

namespace
{
void MetalLabelResolved(void* texture, void* resolved)
{
    if (const char* label = ApiMetal::GetTextureLabel(texture); label != nullptr && resolved != nullptr)
        ApiMetal::SetLabel(resolved, (std::string(label) + " resolved").c_str());
}
} // namespace

void GfxDeviceMetalBase::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    if (metal == nullptr || name == nullptr || (metal->flags & RenderSurfaceBase::kDisplaySurface) != 0)
        return;
    const std::string label = std::string(name) + (metal->samples > 1 ? " MSAA" : "");
    if (metal->texture != nullptr)
        ApiMetal::SetLabel(metal->texture, label.c_str());
    if (metal->colorSurface)
    {
        MetalLabelResolved(metal->texture, metal->resolveTexture);
        return;
    }
    if (metal->stencilTexture != nullptr)
        ApiMetal::SetLabel(metal->stencilTexture, label.c_str());
    MetalLabelResolved(metal->texture, metal->depthResolveTexture);
    MetalLabelResolved(metal->stencilTexture, metal->stencilResolveTexture);
}

void GfxDeviceMetalBase::AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    RenderSurfaceMetal* to = AsMetalSurface(destination);
    const RenderSurfaceMetal* from = AsMetalSurface(source);
    if (to == nullptr || from == nullptr || to == from)
        return;
    const bool same = to->textureID == from->textureID && to->width == from->width && to->height == from->height;
    const uint32_t hint = same ? to->msaaHint : from->msaaHint;
    const uint32_t format = same ? to->format : from->format;
    ReleaseSurfaceTexturesMetal(to);
    static_cast<RenderSurfaceBase&>(*to) = static_cast<const RenderSurfaceBase&>(*from);
    // Both records hold the textures: each releases its own references.
    for (void* RenderSurfaceMetal::*field : {&RenderSurfaceMetal::texture, &RenderSurfaceMetal::resolveTexture, &RenderSurfaceMetal::stencilTexture,
                                             &RenderSurfaceMetal::depthResolveTexture, &RenderSurfaceMetal::stencilResolveTexture})
        AssignRetainedMetal(to->*field, from->*field);
    to->pixelFormat = from->pixelFormat;
    to->msaaHint = hint;
    to->format = format;
    if (from->colorSurface)
        to->ownerDisplay = from->ownerDisplay;
}

void GfxDeviceMetalBase::RegisterRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID)
{
    if (RenderSurfaceMetal* metal = AsMetalSurface(surface); metal != nullptr && metal->textureID != 0 && metal->texture != nullptr)
        RegisterNativeTextureMetal(metal->textureID, metal->texture, false);
}

void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle destination)
{
    const RenderSurfaceMetal* from = AsMetalSurface(m_Encoder.currentSetup.depth);
    const RenderSurfaceMetal* to = AsMetalSurface(destination.object);
    if (from == nullptr || to == nullptr || from->texture == nullptr || to->texture == nullptr || from == to)
        return;
    EndRenderPass(true);
    void* blit = m_Encoder.GetBlitEncoder();
    ApiMetal::Region region;
    region.width = std::min(from->width, to->width);
    region.height = std::min(from->height, to->height);
    ApiMetal::BlitCopyTexture(blit, from->texture, 0, 0, region, to->texture, 0, 0, 0, 0, 0);
    ApiMetal::EndEncoding(blit);
    ApiMetal::Release(blit);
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
    ReleaseSurfaceTexturesMetal(metal);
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

void SetupDisplayRenderSurfaceMetal(RenderSurfaceBase* surface, int32_t width, int32_t height, int32_t samples, bool backBuffer, TextureDimension dimension, uint32_t textureID,
                                    uint32_t pixelFormat, uint32_t flags)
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
    metal->dimension = dimension;
    metal->depth = 1;
    if ((flags & RenderSurfaceBase::kMemoryless) != 0)
    {
        metal->loadAction = kRenderBufferLoadDontCare;
        metal->storeAction = kRenderBufferStoreDontCare;
    }
    if ((flags & RenderSurfaceBase::kCreateMipmaps) != 0)
        metal->mipCount = uint8_t(CalculateMipMapCount3D(width, height, 1));
}
