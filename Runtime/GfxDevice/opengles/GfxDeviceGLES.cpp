#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
const GLenum kGLESBlendFactors[] = {
    GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA,
};
const GLenum kGLESBlendOperations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
const GLenum kGLESCompareFunctions[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kGLESStencilOperations[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const GLenum kGLESWrapModes[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT};

template<size_t N>
GLenum GLESLookup(const GLenum (&table)[N], uint32_t index, GLenum fallback)
{
    return index < N ? table[index] : fallback;
}

// A buffer of the device: a GL buffer, with a CPU copy of the span being written.
class GfxBufferGLES : public GfxBuffer
{
public:
    explicit GfxBufferGLES(const GfxBufferDesc& desc) : GfxBuffer(desc), staging(MemLabelIdentifier::GfxDevice) {}
    GLuint name = 0;
    GLenum target = GL_ARRAY_BUFFER;
    dynamic_array<uint8_t> staging;
    uint64_t writeOffset = 0;
};

GLenum GLESBufferTarget(const GfxBufferDesc& desc)
{
    return (desc.target & GfxBufferDesc::kGfxBufferTargetIndex) != 0 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

// Internal format, format and type of the colour formats this device uploads and renders to.
struct GLESPixelFormat
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    uint32_t bytesPerPixel;
};

bool GetGLESPixelFormat(GraphicsFormat format, bool openGLES3, GLESPixelFormat& out)
{
    switch (format)
    {
        case kFormatRGBA8_SRGB: out = {GLenum(openGLES3 ? GL_SRGB8_ALPHA8 : GL_RGBA), GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
        case kFormatRGBA8_UNorm: out = {GLenum(openGLES3 ? GL_RGBA8 : GL_RGBA), GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
        case kFormatR8_UNorm: out = {GLenum(openGLES3 ? GL_R8 : GL_LUMINANCE), GLenum(openGLES3 ? GL_RED : GL_LUMINANCE), GL_UNSIGNED_BYTE, 1}; return true;
        case kFormatRGBA16_SFloat:
            if (!openGLES3)
                return false;
            out = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
            return true;
        case kFormatRGBA32_SFloat:
            if (!openGLES3)
                return false;
            out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
            return true;
        default: return false;
    }
}

// Bytes of one mip level, or 0 when the level lies past the data.
uint64_t GLESMipBytes(uint32_t bytesPerPixel, int32_t width, int32_t height, int32_t depth)
{
    return uint64_t(std::max(width, 1)) * uint64_t(std::max(height, 1)) * uint64_t(std::max(depth, 1)) * bytesPerPixel;
}

GLenum GLESTextureTarget(TextureDimension dimension)
{
    switch (dimension)
    {
        case kTexDimCUBE: return GL_TEXTURE_CUBE_MAP;
        case kTexDim3D: return GL_TEXTURE_3D;
        case kTexDim2DArray: return GL_TEXTURE_2D_ARRAY;
        default: return GL_TEXTURE_2D;
    }
}
}

void InitFormatCapsGLES(GraphicsCaps& caps, int32_t level)
{
    // The format words of the formats this device makes: sampled, filtered, rendered and
    // blended; multisampled rendering on OpenGL ES 3. Depth formats render (and sample on
    // OpenGL ES 3); the automatic colour formats render and blend.
    const uint8_t noTextureFormats[GraphicsCaps::kTextureFormatBytes] = {};
    const uint8_t noRenderTextureFormats[GraphicsCaps::kRenderTextureFormatBytes] = {};
    caps.InitFormatUsages(0, noTextureFormats, noRenderTextureFormats);
    constexpr uint32_t kSample = 1u << kFormatUsageSample, kLinear = 1u << kFormatUsageLinear, kRender = 1u << kFormatUsageRender, kBlend = 1u << kFormatUsageBlend;
    for (GraphicsFormat format = kFormatNone; format < kGraphicsFormatCount; ++format)
    {
        GLESPixelFormat pixel;
        if (GetGLESPixelFormat(format, level != 1, pixel))
            caps.formatUsages[format] |= kSample | kLinear | kRender | kBlend;
    }
    caps.formatUsages[kFormatD16_UNorm] |= kRender | (level != 1 ? kSample : 0u);
    caps.formatUsages[kFormatD24_UNorm_S8_UInt] |= kRender | (level != 1 ? kSample : 0u);
    caps.formatUsages[kFormatAutoDefault] = kLinear | kRender | kBlend;
    caps.formatUsages[kFormatAutoDefaultHDR] = kLinear | kRender | kBlend;
    if (level != 1)
        caps.formatUsages[kFormatAutoDepth] |= kRender;
    if (level != 1)
        for (uint32_t& usage : caps.formatUsages)
            if ((usage & kRender) != 0)
                usage |= 0xFu << kFormatUsageMSAA2;
    caps.defaultColorFormat = GetActiveColorSpace() == kLinearColorSpace ? kFormatRGBA8_SRGB : kFormatRGBA8_UNorm;
    caps.defaultLDRFormat = kFormatRGBA8_UNorm;
    caps.defaultHDRFormat = caps.IsFormatSupported(kFormatRGBA16_SFloat, kFormatUsageRender, 0) ? kFormatRGBA16_SFloat : caps.defaultColorFormat;
}

GfxDeviceGLES::GfxDeviceGLES(int32_t renderer)
    : m_APILevel(renderer == kGfxRendererOpenGLES20 ? 2 : 3)
    , m_BlendStates(MemLabelIdentifier::GfxDevice)
    , m_DepthStates(MemLabelIdentifier::GfxDevice)
    , m_StencilStates(MemLabelIdentifier::GfxDevice)
    , m_RasterStates(MemLabelIdentifier::GfxDevice)
    , m_OwnedTextures(MemLabelIdentifier::GfxDevice)
{
    m_Renderer = GfxDeviceRenderer(renderer);
    m_FrameTimingManager = KESTU_NEW(FrameTimingManager, MemLabelIdentifier::GfxDevice);

    int32_t level = m_APILevel >= 3 ? 2 : 1;
    ApiGLES& api = GetApiGLES();
    api.Init(level);
    // The caps lower the level to what the context offers.
    m_APILevel = level == 1 ? 2 : 3;
    api.DebugMessage("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    m_VertexDeclarationCache = KESTU_NEW(VertexDeclarationCacheGLES, MemLabelIdentifier::GfxDevice,
                                         IsThreadedVertexDeclarationCacheMode(GetGfxThreadingMode()));
    InvokeGfxDeviceEventCallbacks(nullptr, m_Renderer, kGfxDeviceEventInitialize);
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    ContextGLES::Acquire();
    InvokeGfxDeviceEventCallbacks(nullptr, m_Renderer, kGfxDeviceEventShutdown);
    for (TextureID texture : m_OwnedTextures)
    {
        if (const TextureIdMapEntry* entry = TextureIdMap::GetResource(texture); entry != nullptr && entry->name != 0)
            gGL->glDeleteTextures(1, &entry->name);
    }
    DeleteStateObjects(m_BlendStates);
    DeleteStateObjects(m_DepthStates);
    DeleteStateObjects(m_StencilStates);
    DeleteStateObjects(m_RasterStates);
    while (m_RegisteredBuffers != nullptr)
        DeleteBuffer(m_RegisteredBuffers);
    KESTU_DELETE(m_VertexDeclarationCache, MemLabelIdentifier::GfxDevice);
    KESTU_DELETE(m_FrameTimingManager, MemLabelIdentifier::GfxDevice);
    m_FrameTimingManager = nullptr;
    TextureIdMap::Clear();
    ContextGLES::Destroy();
}

GfxDevice* CreateGfxDeviceGLES(int32_t renderer)
{
    if (!ContextGLES::CreateMaster(renderer == kGfxRendererOpenGLES20 ? 2 : 3))
    {
        ErrorString("OpenGL ES: the shell has no context to draw with");
        return nullptr;
    }
    return KESTU_NEW(GfxDeviceGLES, MemLabelIdentifier::GfxDevice, renderer);
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    if (GLESContextState* state = ApiGLES::GetCurrentContextState())
    {
        state->boundFramebuffer[0] = state->boundFramebuffer[1] = GLESContextState::kUnknownBinding;
        for (GLESContextState::TextureUnit& unit : state->boundTextures)
            unit.name = 0;
    }
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil)
{
    FramebufferGLES::ApplyPendingLoadActions();
    const RenderSurfaceBase* target = m_ActiveColor != nullptr ? m_ActiveColor : m_ActiveDepth;
    if (target != nullptr && target->width > 0)
        gGL->glViewport(0, 0, target->width, target->height);
    const float black[4] = {0, 0, 0, 0};
    ClearCurrentFramebufferGLES(clearFlags, color != nullptr ? color : black, depth, stencil);
    // The clear opened every write mask and the scissor: the bound state's come back.
    const uint8_t colorMask = m_BlendState != nullptr ? m_BlendState->sourceState.renderTargetWriteMask : 0xF;
    gGL->glColorMask((colorMask & 8) != 0, (colorMask & 4) != 0, (colorMask & 2) != 0, (colorMask & 1) != 0);
    gGL->glDepthMask(m_DepthState == nullptr || m_DepthState->sourceState.depthWrite ? GL_TRUE : GL_FALSE);
    gGL->glStencilMask(m_StencilState != nullptr ? m_StencilState->sourceState.writeMask : 0xFF);
    if (m_ScissorEnabled)
        gGL->glEnable(GL_SCISSOR_TEST);
}

// ---------------------------------------------------------------------------------------------
// Render state

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return FindOrMakeStateObject<DeviceBlendState>(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return FindOrMakeStateObject<DeviceDepthState>(m_DepthStates, state);
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return FindOrMakeStateObject<DeviceStencilState>(m_StencilStates, state);
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return FindOrMakeStateObject<DeviceRasterState>(m_RasterStates, state);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    m_BlendState = state;
    const GfxBlendState& blend = state->sourceState;
    if (blend.blendEnabled)
    {
        gGL->glEnable(GL_BLEND);
        gGL->glBlendFuncSeparate(GLESLookup(kGLESBlendFactors, blend.sourceColor, GL_ONE), GLESLookup(kGLESBlendFactors, blend.destinationColor, GL_ZERO),
                            GLESLookup(kGLESBlendFactors, blend.sourceAlpha, GL_ONE), GLESLookup(kGLESBlendFactors, blend.destinationAlpha, GL_ZERO));
        // Min and max exist from OpenGL ES 3 on.
        const uint32_t limit = m_APILevel >= 3 ? 5 : 3;
        gGL->glBlendEquationSeparate(blend.colorOperation < limit ? kGLESBlendOperations[blend.colorOperation] : GL_FUNC_ADD,
                                blend.alphaOperation < limit ? kGLESBlendOperations[blend.alphaOperation] : GL_FUNC_ADD);
    }
    else
        gGL->glDisable(GL_BLEND);
    const uint8_t mask = blend.renderTargetWriteMask;
    gGL->glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
    if (blend.alphaToMask)
        gGL->glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else
        gGL->glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr)
        return;
    m_DepthState = state;
    const GfxDepthState& depth = state->sourceState;
    if (depth.depthFunction == kFuncDisabled)
        gGL->glDisable(GL_DEPTH_TEST);
    else
    {
        gGL->glEnable(GL_DEPTH_TEST);
        gGL->glDepthFunc(GLESLookup(kGLESCompareFunctions, depth.depthFunction, GL_LEQUAL));
    }
    gGL->glDepthMask(depth.depthWrite ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    m_StencilRef = stencilRef;
    if (state == nullptr)
        return;
    m_StencilState = state;
    const GfxStencilState& stencil = state->sourceState;
    if (!stencil.stencilEnabled)
    {
        gGL->glDisable(GL_STENCIL_TEST);
        return;
    }
    gGL->glEnable(GL_STENCIL_TEST);
    const GLenum faces[2] = {GL_FRONT, GL_BACK};
    for (int face = 0; face < 2; ++face)
    {
        gGL->glStencilFuncSeparate(faces[face], GLESLookup(kGLESCompareFunctions, stencil.stencilFunction[face], GL_ALWAYS), stencilRef, stencil.readMask);
        gGL->glStencilOpSeparate(faces[face], GLESLookup(kGLESStencilOperations, stencil.stencilFailOperation[face], GL_KEEP),
                            GLESLookup(kGLESStencilOperations, stencil.stencilZFailOperation[face], GL_KEEP),
                            GLESLookup(kGLESStencilOperations, stencil.stencilPassOperation[face], GL_KEEP));
    }
    gGL->glStencilMask(stencil.writeMask);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    m_RasterState = state;
    ApplyRasterState();
}

void GfxDeviceGLES::ApplyRasterState()
{
    const GfxRasterState raster = m_RasterState != nullptr ? m_RasterState->sourceState : GfxRasterState();
    const int32_t cull = m_State.forcedCullMode != kCullUnknown ? m_State.forcedCullMode : raster.cullMode;
    if (cull == kCullOff)
        gGL->glDisable(GL_CULL_FACE);
    else
    {
        gGL->glEnable(GL_CULL_FACE);
        gGL->glCullFace(cull == kCullFront ? GL_FRONT : GL_BACK);
    }
    const float slope = raster.slopeScaledDepthBias + m_State.globalSlopeDepthBias;
    const float bias = float(raster.depthBias) + m_State.globalDepthBias;
    if (slope != 0.0f || bias != 0.0f)
    {
        gGL->glEnable(GL_POLYGON_OFFSET_FILL);
        gGL->glPolygonOffset(slope, bias);
    }
    else
        gGL->glDisable(GL_POLYGON_OFFSET_FILL);
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // Each flip (texture rendering, the user's request, a mirrored object) swaps the winding.
    const bool flipped = m_State.invertProjectionMatrix != m_State.userBackfaceMode;
    gGL->glFrontFace(flipped != m_NormalizationBackface ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // OpenGL ES encodes by the render target's format: sRGB targets always encode.
    m_SRGBWrite = enable;
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_State.userBackfaceMode == enable)
        return;
    m_State.userBackfaceMode = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int32_t cullMode)
{
    m_State.forcedCullMode = cullMode;
    ApplyRasterState();
}

void GfxDeviceGLES::SetWireframe(bool wireframe)
{
    // OpenGL ES has no line fill mode: the flag is kept for the queries only.
    m_Wireframe = wireframe;
}

bool GfxDeviceGLES::GetWireframe()
{
    return m_Wireframe;
}

void GfxDeviceGLES::SetInvertProjectionMatrix(bool enable)
{
    GfxDevice::SetInvertProjectionMatrix(enable);
    ApplyFrontFace();
}

void GfxDeviceGLES::SetNormalizationBackface(bool enable)
{
    if (m_NormalizationBackface == enable)
        return;
    m_NormalizationBackface = enable;
    ApplyFrontFace();
}

// ---------------------------------------------------------------------------------------------
// Viewport, scissor and textures

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    gGL->glViewport(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
}

RectInt GfxDeviceGLES::GetViewport()
{
    return m_Viewport;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
    gGL->glEnable(GL_SCISSOR_TEST);
    gGL->glScissor(rect.x, rect.y, std::max(rect.width, 0), std::max(rect.height, 0));
}

void GfxDeviceGLES::DisableScissor()
{
    m_ScissorEnabled = false;
    gGL->glDisable(GL_SCISSOR_TEST);
}

bool GfxDeviceGLES::IsScissorEnabled()
{
    return m_ScissorEnabled;
}

RectInt GfxDeviceGLES::GetScissorRect()
{
    return m_Scissor;
}

void GfxDeviceGLES::SetTextures(ShaderType, int32_t count, const GfxTextureBinding* bindings)
{
    for (int32_t i = 0; bindings != nullptr && i < count; ++i)
    {
        const TextureIdMapEntry* entry = TextureIdMap::GetResource(bindings[i].texture);
        gGL->BindTexture(bindings[i].unit, entry != nullptr && entry->target != 0 ? entry->target : GL_TEXTURE_2D, entry != nullptr ? entry->name : 0);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, const GfxTextureParams& params)
{
    const TextureIdMapEntry* entry = TextureIdMap::GetResource(texture);
    if (entry == nullptr || entry->name == 0)
        return;
    const GLenum target = entry->target != 0 ? entry->target : GL_TEXTURE_2D;
    gGL->BindTexture(0, target, entry->name);
    const bool mips = entry->levels > 1;
    const GLint minFilter = params.filter == 0 ? (mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                                               : (mips ? (params.filter == 2 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST) : GL_LINEAR);
    gGL->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    gGL->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, params.filter == 0 ? GL_NEAREST : GL_LINEAR);
    gGL->glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(GLESLookup(kGLESWrapModes, uint32_t(params.wrapU), GL_REPEAT)));
    gGL->glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(GLESLookup(kGLESWrapModes, uint32_t(params.wrapV), GL_REPEAT)));
    if (m_APILevel >= 3 && target == GL_TEXTURE_3D)
        gGL->glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(GLESLookup(kGLESWrapModes, uint32_t(params.wrapW), GL_REPEAT)));
    if (const uint32_t maxAnisotropy = GetGraphicsCaps().maxAnisotropy; maxAnisotropy > 1)
        gGL->glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::clamp<int32_t>(params.anisotropy, 1, int32_t(maxAnisotropy))));
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo* channels)
{
    return channels != nullptr ? m_VertexDeclarationCache->GetVertexDecl(*channels) : nullptr;
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet&)
{
    // No program is bound to take the values until the device makes GPU programs.
}

bool GfxDeviceGLES::IsShaderActive(ShaderType)
{
    return false;
}

void GfxDeviceGLES::DestroySubProgram(SubProgram*)
{
}

// ---------------------------------------------------------------------------------------------
// Buffers

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    GfxBufferGLES* buffer = KESTU_NEW(GfxBufferGLES, MemLabelIdentifier::GfxDevice, desc);
    buffer->target = GLESBufferTarget(desc);
    gGL->glGenBuffers(1, &buffer->name);
    gGL->glBindBuffer(buffer->target, buffer->name);
    gGL->glBufferData(buffer->target, GLsizeiptr(desc.size), nullptr, desc.dynamicVBO != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr || data == nullptr)
        return;
    GfxBufferGLES* gles = static_cast<GfxBufferGLES*>(buffer);
    gGL->glBindBuffer(gles->target, gles->name);
    gGL->glBufferSubData(gles->target, 0, GLsizeiptr(buffer->GetSize()), data);
}

void GfxDeviceGLES::UpdateBufferDiscard(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    // A new store lets the driver keep drawing from the old one.
    GfxBufferGLES* gles = static_cast<GfxBufferGLES*>(buffer);
    gGL->glBindBuffer(gles->target, gles->name);
    gGL->glBufferData(gles->target, GLsizeiptr(buffer->GetSize()), data, GL_DYNAMIC_DRAW);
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
    GfxBufferGLES* gles = static_cast<GfxBufferGLES*>(buffer);
    gles->writeOffset = offset;
    gles->staging.resize_uninitialized(size_t(size != 0 ? size : total - offset));
    return gles->staging.data();
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    GfxBufferGLES* gles = static_cast<GfxBufferGLES*>(buffer);
    const uint64_t count = std::min<uint64_t>(bytesWritten, gles->staging.size());
    if (count != 0)
    {
        gGL->glBindBuffer(gles->target, gles->name);
        gGL->glBufferSubData(gles->target, GLintptr(gles->writeOffset), GLsizeiptr(count), gles->staging.data());
    }
    gles->staging.free_storage();
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    GfxBufferGLES* gles = static_cast<GfxBufferGLES*>(buffer);
    UnregisterBuffer(buffer);
    gGL->glDeleteBuffers(1, &gles->name);
    KESTU_DELETE(gles, MemLabelIdentifier::GfxDevice);
}

// ---------------------------------------------------------------------------------------------
// Render surfaces

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (m_APILevel < 3 || !source.IsValid() || !destination.IsValid())
        return;
    RenderTargetSetup from;
    from.InitSingle(source.object, nullptr);
    RenderTargetSetup to;
    to.InitSingle(destination.object, nullptr);
    gGL->BindFramebuffer(1, FramebufferGLES::GetOrCreateFramebuffer(from));
    gGL->BindFramebuffer(0, FramebufferGLES::GetOrCreateFramebuffer(to));
    gGL->glBlitFramebuffer(0, 0, source.object->width, source.object->height, 0, 0, destination.object->width, destination.object->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The active target is bound again before the next draw.
    if (GLESContextState* state = ApiGLES::GetCurrentContextState())
        gGL->BindFramebuffer(0, state->activeFramebuffer);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle&)
{
    // The contents become undefined; keeping them is what OpenGL ES does without a load action.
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

void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    FramebufferGLES::ForgetSurface(surface);
    ForgetRenderSurface(surface);
    KESTU_DELETE(static_cast<RenderSurfaceGLES*>(surface), MemLabelIdentifier::GfxDevice);
}

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    GLESPixelFormat pixel;
    if (surface == nullptr || !GetGLESPixelFormat(format, m_APILevel >= 3, pixel))
        return false;
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    gles->internalFormat = pixel.internalFormat;
    gles->ownsObjects = true;
    if (surface->samples > 1 && m_APILevel >= 3)
    {
        gGL->glGenRenderbuffers(1, &gles->renderbuffer);
        gGL->glBindRenderbuffer(GL_RENDERBUFFER, gles->renderbuffer);
        gGL->glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->samples, pixel.internalFormat, surface->width, surface->height);
        return gGL->glGetError() == GL_NO_ERROR;
    }
    GLuint texture = 0;
    gGL->glGenTextures(1, &texture);
    gGL->BindTexture(0, GL_TEXTURE_2D, texture);
    gGL->glTexImage2D(GL_TEXTURE_2D, 0, GLint(pixel.internalFormat), surface->width, surface->height, 0, pixel.format, pixel.type, nullptr);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    RegisterSurfaceGLTexture(surface, texture);
    return gGL->glGetError() == GL_NO_ERROR;
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat)
{
    if (surface == nullptr)
        return false;
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    surface->depthFormat = depthFormat;
    gles->internalFormat = m_APILevel >= 3 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT16;
    gles->ownsObjects = true;
    gGL->glGenRenderbuffers(1, &gles->renderbuffer);
    gGL->glBindRenderbuffer(GL_RENDERBUFFER, gles->renderbuffer);
    if (surface->samples > 1 && m_APILevel >= 3)
        gGL->glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->samples, gles->internalFormat, surface->width, surface->height);
    else
        gGL->glRenderbufferStorage(GL_RENDERBUFFER, gles->internalFormat, surface->width, surface->height);
    return gGL->glGetError() == GL_NO_ERROR;
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    FramebufferGLES::ForgetSurface(surface);
    if (!gles->ownsObjects)
        return;
    if (gles->renderbuffer != 0)
        gGL->glDeleteRenderbuffers(1, &gles->renderbuffer);
    gles->renderbuffer = 0;
    if (surface->textureID != 0)
    {
        if (const TextureIdMapEntry* entry = TextureIdMap::GetResource(surface->textureID); entry != nullptr && entry->name != 0)
        {
            gGL->UnbindTextureFromAllUnits(entry->name);
            gGL->glDeleteTextures(1, &entry->name);
        }
        TextureIdMap::RemoveResource(surface->textureID);
    }
    gles->ownsObjects = false;
}

// ---------------------------------------------------------------------------------------------
// Textures

uint32_t GfxDeviceGLES::GetOrCreateOwnedTexture(TextureID texture, uint32_t target)
{
    if (const TextureIdMapEntry* entry = TextureIdMap::GetResource(texture); entry != nullptr && entry->name != 0)
    {
        if (std::find(m_OwnedTextures.begin(), m_OwnedTextures.end(), texture) != m_OwnedTextures.end())
            return entry->name;
        // A name the shell owns: the device leaves it alone.
        ErrorStringMsg("OpenGL ES: texture %u is not the device's to upload to", texture);
        return 0;
    }
    TextureIdMapEntry entry;
    gGL->glGenTextures(1, &entry.name);
    entry.target = target;
    if (!TextureIdMap::UpdateResource(texture, entry))
    {
        gGL->glDeleteTextures(1, &entry.name);
        return 0;
    }
    m_OwnedTextures.push_back(texture);
    return entry.name;
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, int32_t size, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount, uint32_t, int32_t)
{
    GLESPixelFormat pixel;
    if (width <= 0 || height <= 0 || !GetGLESPixelFormat(format, m_APILevel >= 3, pixel))
    {
        ErrorStringMsg("OpenGL ES: cannot upload a %dx%d texture of graphics format %d", int(width), int(height), int(format));
        return;
    }
    const uint32_t name = GetOrCreateOwnedTexture(texture, GL_TEXTURE_2D);
    if (name == 0)
        return;
    gGL->BindTexture(0, GL_TEXTURE_2D, name);
    uint64_t offset = 0;
    int32_t level = 0;
    for (; level < std::max(mipCount, 1); ++level)
    {
        const int32_t w = std::max(width >> level, 1);
        const int32_t h = std::max(height >> level, 1);
        const uint64_t bytes = GLESMipBytes(pixel.bytesPerPixel, w, h, 1);
        // Levels the data does not hold are left out, never read past the data.
        const bool present = data != nullptr && offset + bytes <= uint64_t(std::max(size, 0));
        if (data != nullptr && !present)
            break;
        gGL->glTexImage2D(GL_TEXTURE_2D, level, GLint(pixel.internalFormat), w, h, 0, pixel.format, pixel.type, present ? data + offset : nullptr);
        offset += bytes;
    }
    if (TextureIdMapEntry* entry = TextureIdMap::GetResource(texture))
        entry->levels = std::max(level, 1);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, level > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height, GraphicsFormat format, uint32_t)
{
    GLESPixelFormat pixel;
    const TextureIdMapEntry* entry = TextureIdMap::GetResource(texture);
    if (entry == nullptr || entry->name == 0 || data == nullptr || !GetGLESPixelFormat(format, m_APILevel >= 3, pixel))
        return;
    if (width <= 0 || height <= 0 || GLESMipBytes(pixel.bytesPerPixel, width, height, 1) > uint64_t(std::max(size, 0)))
    {
        ErrorStringMsg("OpenGL ES: texture %u update of %dx%d holds %d bytes", texture, int(width), int(height), int(size));
        return;
    }
    gGL->BindTexture(0, GL_TEXTURE_2D, entry->name);
    gGL->glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, width, height, pixel.format, pixel.type, data);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, GraphicsFormat format, int32_t, uint32_t)
{
    GLESPixelFormat pixel;
    if (edge <= 0 || !GetGLESPixelFormat(format, m_APILevel >= 3, pixel))
        return;
    const uint64_t faceBytes = GLESMipBytes(pixel.bytesPerPixel, edge, edge, 1);
    if (data != nullptr && (faceDataSize < 0 || uint64_t(faceDataSize) < faceBytes || uint64_t(faceDataSize) * 6 > uint64_t(std::max(size, 0))))
    {
        ErrorStringMsg("OpenGL ES: cube texture %u of edge %d holds %d bytes", texture, int(edge), int(size));
        return;
    }
    const uint32_t name = GetOrCreateOwnedTexture(texture, GL_TEXTURE_CUBE_MAP);
    if (name == 0)
        return;
    gGL->BindTexture(0, GL_TEXTURE_CUBE_MAP, name);
    for (int face = 0; face < 6; ++face)
        gGL->glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(pixel.internalFormat), edge, edge, 0, pixel.format, pixel.type, data != nullptr ? data + size_t(face) * size_t(faceDataSize) : nullptr);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t, uint32_t)
{
    GLESPixelFormat pixel;
    if (m_APILevel < 3 || width <= 0 || height <= 0 || depth <= 0 || !GetGLESPixelFormat(format, true, pixel))
        return;
    if (data != nullptr && GLESMipBytes(pixel.bytesPerPixel, width, height, depth) > uint64_t(std::max(size, 0)))
    {
        ErrorStringMsg("OpenGL ES: 3D texture %u of %dx%dx%d holds %d bytes", texture, int(width), int(height), int(depth), int(size));
        return;
    }
    const uint32_t name = GetOrCreateOwnedTexture(texture, GL_TEXTURE_3D);
    if (name == 0)
        return;
    gGL->BindTexture(0, GL_TEXTURE_3D, name);
    gGL->glTexImage3D(GL_TEXTURE_3D, 0, GLint(pixel.internalFormat), width, height, depth, 0, pixel.format, pixel.type, data);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    auto owned = std::find(m_OwnedTextures.begin(), m_OwnedTextures.end(), texture);
    if (owned != m_OwnedTextures.end())
    {
        if (const TextureIdMapEntry* entry = TextureIdMap::GetResource(texture); entry != nullptr && entry->name != 0)
        {
            gGL->UnbindTextureFromAllUnits(entry->name);
            gGL->glDeleteTextures(1, &entry->name);
        }
        m_OwnedTextures.erase(owned);
    }
    // Display surfaces wrap GL names the shell owns: only the ID goes.
    TextureIdMap::RemoveResource(texture);
    ::FreeTextureID(texture);
}

// ---------------------------------------------------------------------------------------------
// Frame, readback

void GfxDeviceGLES::BeginFrame()
{
    m_State.insideFrame = true;
}

void GfxDeviceGLES::EndFrame()
{
    m_State.insideFrame = false;
}

void GfxDeviceGLES::PresentFrame()
{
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
    return ContextGLES::HandleInvalidState(&needsReset);
}

void GfxDeviceGLES::Finish()
{
    gGL->glFinish();
}

bool GfxDeviceGLES::CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    FramebufferGLES::ApplyPendingLoadActions();
    if (GLESContextState* state = ApiGLES::GetCurrentContextState())
        gGL->BindFramebuffer(1, state->activeFramebuffer);
    gGL->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gGL->glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return gGL->glGetError() == GL_NO_ERROR;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    // Images come with the textures' CPU side; until then there is nothing to read into.
    return false;
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!color.IsValid())
        return;
    const TextureIdMapEntry* entry = TextureIdMap::GetResource(color.object->textureID);
    if (entry == nullptr || entry->name == 0)
        return;
    if (GLESContextState* state = ApiGLES::GetCurrentContextState())
        gGL->BindFramebuffer(1, state->activeFramebuffer);
    gGL->BindTexture(0, GL_TEXTURE_2D, entry->name);
    gGL->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

void GfxDeviceGLES::BeforeDrawCall()
{
    FramebufferGLES::ApplyPendingLoadActions();
}

void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    ++m_Stats.counters.stateChanges[6];
    FramebufferGLES::Activate(setup);
}

// ---------------------------------------------------------------------------------------------

GLESContextState* GetActiveContextStateGLES()
{
    return ApiGLES::GetCurrentContextState();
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
    TextureIdMapEntry entry;
    entry.name = texture;
    entry.target = GL_TEXTURE_2D;
    TextureIdMap::UpdateResource(surface->textureID, entry);
    return surface->textureID;
}

RenderSurfaceBase* CreateRenderSurfaceFromGLTextureGLES(RenderSurfaceBase* surface, bool colorSurface, uint32_t texture, uint32_t renderbuffer, uint32_t internalFormat, int32_t width, int32_t height, int32_t samples, bool backBuffer)
{
    if (surface == nullptr)
        surface = CreateDisplayRenderSurfaceGLES(colorSurface);
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    // A rebuilt surface may wrap other objects now: framebuffers made from the old ones go.
    FramebufferGLES::ForgetSurface(surface);
    if (texture != 0)
        RegisterSurfaceGLTexture(surface, texture);
    else if (surface->textureID != 0)
        TextureIdMap::RemoveResource(surface->textureID);
    gles->renderbuffer = renderbuffer;
    gles->internalFormat = internalFormat;
    gles->colorSurface = colorSurface;
    gles->width = gles->scaledWidth = uint16_t(width);
    gles->height = gles->scaledHeight = uint16_t(height);
    gles->samples = samples;
    gles->backBuffer = backBuffer;
    gles->flags = RenderSurfaceBase::kDisplaySurface;
    return surface;
}
