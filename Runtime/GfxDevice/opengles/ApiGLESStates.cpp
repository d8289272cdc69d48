// The call layer's state cache: bindings and enables that skip what GL already has, the full
// reset to the GL defaults, and the calls that are never cached (draws, clears, blits,
// renderbuffers, queries).
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
constexpr GLenum kGLSamples = 0x80A9;
constexpr GLenum kGLScaledResolveNicest = 0x90BB;
constexpr GLenum kGLFrontAndBack = 0x0408;
constexpr GLenum kGLLine = 0x1B01;
constexpr GLenum kGLFill = 0x1B02;
constexpr GLenum kGLClipDistance0 = 0x3000;
// Clip distances a context has at least (the GL minimum).
constexpr int kClipDistanceCount = 8;

bool IsESContextLevel(int32_t level)
{
    return level >= 1 && level <= 4;
}

bool HasCompute(const GraphicsCaps& caps)
{
    return (caps.shaderCaps & kShaderCapsCompute) != 0;
}

bool HasInstancing(const GraphicsCaps& caps)
{
    return (caps.shaderCaps & kShaderCapsInstancing) != 0;
}

const void* ByteOffset(uintptr_t offset)
{
    return reinterpret_cast<const void*>(offset);
}
}

// ---------------------------------------------------------------------------------------------
// Context and reset

bool ApiGLES::SetCurrentContextState(uint64_t context)
{
    if (context == kNoContextGLES)
        return false;
    if (context == m_Context)
        return true;
    const bool first = m_Context == kNoContextGLES;
    m_Context = context;
    // The first context is the one the layer has issued into; after a switch nothing cached
    // belongs to the context: everything is issued until the next reset, and the bindings
    // compared even without the cache start unknown.
    if (first)
        return true;
    m_CacheValid = false;
    m_Framebuffers[0] = m_Framebuffers[1] = ContextObjectGLES();
    m_VertexArray = ContextObjectGLES();
    m_StencilState = nullptr;
    m_ActiveUnit = -1;
    return true;
}

void ApiGLES::Reset(DeviceStateGLES& deviceState)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    const int32_t level = gles.level;
    // The engine's record of this context (its back buffer and default vertex array), when the
    // record selected is this context's.
    ContextStateGLES* contextState = GetCurrentGLESContextState();
    if (contextState != nullptr && contextState->Context() != m_Context)
        contextState = nullptr;

    // 1.
    m_DeviceState = &deviceState;
    m_ResetContext = m_Context;
    m_ResetThread = Thread::GetCurrentThreadID();
    m_CacheValid = false;
    m_EnabledCaps = 0;

    // 2.
    glDisable(GL_DEPTH_TEST);
    Disable(kGLESBlend);
    Disable(kGLESSampleAlphaToCoverage);
    Disable(kGLESStencilTest);
    Disable(kGLESPolygonOffsetFill);
    Disable(kGLESScissorTest);
    Enable(kGLESDither);
    if (gles.isDesktopLevel && caps.hasMSAARenderTextures)
        Enable(kGLESMultisample);
    if (gles.forceDesktopContext)
        Enable(kGLESSeamlessCubeMap);
    if (gles.isDesktopLevel)
        Enable(kGLESProgramPointSize);

    // 3.
    glDepthMask(GL_FALSE);
    Enable(kGLESDepthTest);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    {
        glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glStencilMask(0xFF);
    m_StencilState = nullptr;
    m_StencilReference = 0;

    // 4.
    SetCullMode(2);
    glFrontFace(GL_CW);
    SetPolygonMode(false);
    if (gles.hasClipDistance)
    {
        m_ClipDistances = (1u << kClipDistanceCount) - 1;
        SetClipDistances(0);
    }
    m_ClipDistances = 0;

    // 5.
    const int32_t units = std::min<int32_t>(int32_t(caps.maxTextureUnits), kTextureUnits);
    for (GLuint& sampler : m_Samplers)
        sampler = kNoObjectGLES;
    if (gles.hasSamplerObjects)
    {
        for (int32_t unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);
    }

    // 6.
    BindBufferTarget(0, kBufferArrayGLES);
    BindBufferTarget(0, kBufferElementArrayGLES);
    if (gles.hasDrawIndirect)
        BindBufferTarget(0, kBufferDrawIndirectGLES);
    if (gles.hasCopyBuffer)
    {
        BindBufferTarget(0, kBufferCopyReadGLES);
        BindBufferTarget(0, kBufferCopyWriteGLES);
    }
    const int32_t uniformSlots = gles.hasUniformBuffers ? std::clamp(gles.maxUniformBufferBindings, 0, kUniformBufferSlots) : 0;
    for (int32_t slot = 0; slot < uniformSlots; ++slot)
    {
        m_UniformBuffers[slot] = kNoObjectGLES;
        BindUniformBuffer(slot, 0);
    }
    const int32_t feedbackSlots = std::clamp(gles.maxTransformFeedbackBuffers, 0, kTransformFeedbackSlots);
    for (int32_t slot = 0; slot < feedbackSlots; ++slot)
    {
        m_TransformFeedbackBuffers[slot] = kNoObjectGLES;
        BindTransformFeedbackBuffer(slot, 0);
    }
    if (HasCompute(caps))
    {
        for (int32_t slot = 0; slot < std::clamp(gles.maxStorageBufferBindings, 0, kStorageBufferSlots); ++slot)
        {
            m_StorageBuffers[slot] = kNoObjectGLES;
            BindShaderStorageBuffer(slot, 0);
        }
        for (int32_t slot = 0; slot < std::clamp(gles.maxAtomicCounterBufferBindings, 0, kAtomicCounterSlots); ++slot)
        {
            m_AtomicCounterBuffers[slot] = kNoObjectGLES;
            BindAtomicCounterBuffer(slot, 0);
        }
        BindBufferTarget(0, kBufferDispatchIndirectGLES);
    }

    // 7.
    SetProgram(0);
    m_ActiveUnit = -1;
    for (int32_t unit = units - 1; unit >= 0; --unit)
        BindTextureOnUnit(unit, 0, GL_TEXTURE_2D);

    // 8.
    if (level >= 2)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // 9.
    m_Framebuffers[0] = m_Framebuffers[1] = ContextObjectGLES();
    BindFramebuffer(kFramebufferDrawGLES, contextState != nullptr ? contextState->backBufferFramebuffer : 0, m_Context);
    BindFramebuffer(kFramebufferReadGLES, 0, m_Context);

    // 10.
    if (gles.isES31OrDesktop && glGenVertexArrays != nullptr && glBindVertexArray != nullptr)
    {
        GLuint defaultVertexArray = 0;
        if (contextState != nullptr)
        {
            ContextObjectGLES& vertexArray = contextState->defaultVertexArray;
            if (vertexArray.name == kNoObjectGLES || vertexArray.context != m_Context || !IsVertexArray(vertexArray.name, vertexArray.context))
                vertexArray = GenVertexArray();
            defaultVertexArray = vertexArray.name;
        }
        m_VertexArray = ContextObjectGLES();
        BindVertexArray(defaultVertexArray, m_Context);
    }
    else
        m_VertexArray = {0, m_Context};

    // 11.
    const int32_t attributes = std::clamp(gles.maxVertexAttribs, 0, kVertexAttributes);
    for (int32_t index = 0; index < attributes; ++index)
        DisableVertexAttrib(uint32_t(index));
    m_EnabledAttribs = 0;

    // 12.
    m_CacheValid = true;
}

// ---------------------------------------------------------------------------------------------
// Programs, framebuffers, enables

void ApiGLES::SetProgram(GLuint program, bool usesPatches)
{
    m_ProgramUsesPatches = usesPatches;
    if (Skip(m_Program == program))
        return;
    m_Program = program;
    glUseProgram(program);
}

void ApiGLES::BindFramebuffer(int32_t target, GLuint name, uint64_t context)
{
    const int32_t index = target == kFramebufferReadGLES ? 1 : 0;
    ContextObjectGLES& cached = m_Framebuffers[index];
    // Compared whether or not the cache is valid.
    if ((name == 0 && cached.name == 0) || (cached.name == name && cached.context == context))
        return;
    const GLenum glTarget = m_Translate.GetFramebufferTarget(index);
    const GLuint bound = name != 0 && context != m_Context ? kNoObjectGLES : name;
    glBindFramebuffer(glTarget, bound);
    const ContextObjectGLES record = {name, context};
    if (glTarget == GL_FRAMEBUFFER)
        m_Framebuffers[0] = m_Framebuffers[1] = record;
    else
        cached = record;
}

ContextObjectGLES ApiGLES::GenFramebuffer()
{
    ContextObjectGLES framebuffer = {0, m_Context};
    glGenFramebuffers(1, &framebuffer.name);
    return framebuffer;
}

void ApiGLES::DeleteFramebuffer(ContextObjectGLES& framebuffer, ContextObjectGLES fallback)
{
    if (framebuffer.name == 0 || framebuffer == ContextObjectGLES())
        return;
    if (fallback == framebuffer)
        fallback = {0, m_Context};
    for (int32_t target : {kFramebufferDrawGLES, kFramebufferReadGLES})
    {
        if (GetFramebufferBinding(target) == framebuffer)
            BindFramebuffer(target, fallback.name, fallback.context);
    }
    const GLuint name = framebuffer.context == m_Context ? framebuffer.name : kNoObjectGLES;
    glDeleteFramebuffers(1, &name);
    framebuffer = ContextObjectGLES();
}

void ApiGLES::Enable(CapabilityGLES capability)
{
    if (capability < 0 || capability >= kCapabilityCountGLES)
        return;
    const uint32_t bit = 1u << capability;
    if (Skip((m_EnabledCaps & bit) != 0))
        return;
    glEnable(kCapabilityGLES[capability]);
    m_EnabledCaps |= bit;
}

void ApiGLES::Disable(CapabilityGLES capability)
{
    if (capability < 0 || capability >= kCapabilityCountGLES)
        return;
    const uint32_t bit = 1u << capability;
    if (Skip((m_EnabledCaps & bit) == 0))
        return;
    glDisable(kCapabilityGLES[capability]);
    m_EnabledCaps &= ~bit;
}

// ---------------------------------------------------------------------------------------------
// Textures and samplers

void ApiGLES::ActivateTextureUnit(int32_t unit)
{
    if (unit < 0 || unit >= kTextureUnits || Skip(m_ActiveUnit == unit))
        return;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    m_ActiveUnit = unit;
}

void ApiGLES::BindTexture(GLuint name, GLenum target)
{
    if (m_ActiveUnit < 0)
        ActivateTextureUnit(0);
    TextureUnitBindingGLES& bound = m_Textures[m_ActiveUnit];
    if (Skip(bound.name == name))
        return;
    glBindTexture(target, name);
    bound = {name, target};
}

void ApiGLES::BindTextureOnUnit(int32_t unit, GLuint name, GLenum target)
{
    if (unit < 0 || unit >= kTextureUnits)
        return;
    if (Skip(m_Textures[unit].name == name))
        return;
    ActivateTextureUnit(unit);
    glBindTexture(target, name);
    m_Textures[unit] = {name, target};
}

void ApiGLES::UnbindTextureFromAllUnits(GLuint name)
{
    if (name == 0 || name == kNoObjectGLES)
        return;
    const int32_t previous = m_ActiveUnit;
    const int32_t units = std::min<int32_t>(int32_t(GetGraphicsCaps().maxTextureUnits), kTextureUnits);
    for (int32_t unit = 0; unit < units; ++unit)
    {
        if (m_Textures[unit].name != name)
            continue;
        ActivateTextureUnit(unit);
        glBindTexture(m_Textures[unit].target, 0);
        m_Textures[unit].name = 0;
    }
    if (previous >= 0)
        ActivateTextureUnit(previous);
}

void ApiGLES::BindSampler(int32_t unit, GLuint sampler)
{
    if (unit < 0 || unit >= kTextureUnits || glBindSampler == nullptr || Skip(m_Samplers[unit] == sampler))
        return;
    glBindSampler(GLuint(unit), sampler);
    m_Samplers[unit] = sampler;
}

// ---------------------------------------------------------------------------------------------
// Buffers and vertex arrays

int32_t ApiGLES::UpdateKind(int32_t kind) const
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    return gles.bindBuffersToOwnTarget || gles.genericBufferTarget == 0 ? kind : gles.genericBufferTarget;
}

GLenum ApiGLES::BindBufferTarget(GLuint name, int32_t kind)
{
    if (kind < 0 || kind >= kBufferKindCountGLES)
        return 0;
    const GLenum target = kBufferTargetGLES[kind];
    if (kind <= kBufferDrawIndirectGLES)
    {
        if (Skip(m_Buffers[kind] == name))
            return target;
        m_Buffers[kind] = name;
    }
    glBindBuffer(target, name);
    return target;
}

GLenum ApiGLES::BindBuffer(GLuint name, int32_t kind)
{
    return BindBufferTarget(name, UpdateKind(kind));
}

void ApiGLES::UnbindBuffer(int32_t kind)
{
    kind = UpdateKind(kind);
    if (kind < 0 || kind >= kBufferKindCountGLES)
        return;
    glBindBuffer(kBufferTargetGLES[kind], 0);
    if (kind <= kBufferDrawIndirectGLES)
        m_Buffers[kind] = 0;
}

void ApiGLES::BindElementArrayBuffer(GLuint name)
{
    BindBufferTarget(name, kBufferElementArrayGLES);
    if (m_DeviceState != nullptr)
        m_DeviceState->matricesDirty = true;
}

void ApiGLES::BindIndexedBuffer(GLenum target, GLuint* slots, int32_t slotCount, int32_t slot, GLuint name)
{
    if (slot < 0 || slot >= slotCount || glBindBufferBase == nullptr || Skip(slots[slot] == name))
        return;
    glBindBufferBase(target, GLuint(slot), name);
    slots[slot] = name;
}

void ApiGLES::BindUniformBuffer(int32_t slot, GLuint name)
{
    BindIndexedBuffer(GL_UNIFORM_BUFFER, m_UniformBuffers, kUniformBufferSlots, slot, name);
}

void ApiGLES::BindTransformFeedbackBuffer(int32_t slot, GLuint name)
{
    BindIndexedBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackBuffers, kTransformFeedbackSlots, slot, name);
}

void ApiGLES::BindShaderStorageBuffer(int32_t slot, GLuint name)
{
    BindIndexedBuffer(GL_SHADER_STORAGE_BUFFER, m_StorageBuffers, kStorageBufferSlots, slot, name);
}

void ApiGLES::BindAtomicCounterBuffer(int32_t slot, GLuint name)
{
    BindIndexedBuffer(GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterBuffers, kAtomicCounterSlots, slot, name);
}

ContextObjectGLES ApiGLES::GenVertexArray()
{
    ContextObjectGLES vertexArray = {0, m_Context};
    if (glGenVertexArrays != nullptr)
        glGenVertexArrays(1, &vertexArray.name);
    return vertexArray;
}

void ApiGLES::BindVertexArray(GLuint name, uint64_t context)
{
    if (glBindVertexArray == nullptr)
        return;
    if (Skip(m_VertexArray.name == name && m_VertexArray.context == context) || (name == 0 && m_VertexArray.name == 0))
        return;
    glBindVertexArray(name != 0 && context != m_Context ? kNoObjectGLES : name);
    m_VertexArray = {name, context};
}

bool ApiGLES::IsVertexArray(GLuint name, uint64_t context) const
{
    return glIsVertexArray != nullptr && context == m_Context && glIsVertexArray(name) == GL_TRUE;
}

void ApiGLES::SetVertexAttrib(uint32_t index, GLuint buffer, uint32_t format, int32_t components, int32_t stride, uintptr_t offset)
{
    if (index >= uint32_t(kVertexAttributes))
        return;
    const uint32_t bit = 1u << index;
    // 1.
    if (stride != 0)
    {
        if (!Skip((m_EnabledAttribs & bit) != 0))
        {
            glEnableVertexAttribArray(index);
            m_EnabledAttribs |= bit;
        }
    }
    else
        DisableVertexAttrib(index);
    // 2.
    const VertexAttribGLES record = {buffer, format, components, stride, offset};
    if (Skip(m_Attribs[index] == record))
        return;
    m_Attribs[index] = record;
    // 3. The array target itself, whatever the caps' kind for updates.
    BindBufferTarget(buffer, kBufferArrayGLES);
    // 4.
    if (stride != 0)
    {
        const VertexFormatGLES& gl = m_Translate.GetVertexFormat(format);
        if (gl.kind == kVertexFormatKindInteger && glVertexAttribIPointer != nullptr)
            glVertexAttribIPointer(index, components, gl.type, stride, ByteOffset(offset));
        else
            glVertexAttribPointer(index, components, gl.type, gl.kind == kVertexFormatKindNormalized ? GL_TRUE : GL_FALSE, stride, ByteOffset(offset));
        return;
    }
    // 5.
    static const GLfloat kConstants[][4] = {{0, 0, -1, 0}, {1, 0, 0, -1}, {0, 0, 1, 0}, {1, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    int32_t constant = 5;
    if (format == 0)
        constant = offset == 0 ? 0 : 1;
    else if (offset == 0)
        constant = 2;
    else if (offset == 4)
        constant = 3;
    else if (offset == 8)
        constant = 4;
    glVertexAttrib4fv(index, kConstants[constant]);
}

void ApiGLES::DisableVertexAttrib(uint32_t index)
{
    if (index >= uint32_t(kVertexAttributes))
        return;
    const uint32_t bit = 1u << index;
    m_Attribs[index] = VertexAttribGLES();
    if (Skip((m_EnabledAttribs & bit) == 0))
        return;
    glDisableVertexAttribArray(index);
    m_EnabledAttribs &= ~bit;
}

// ---------------------------------------------------------------------------------------------
// Fixed-function state

void ApiGLES::SetStencilState(const DeviceStencilState* state, int32_t reference)
{
    // Compared whether or not the cache is valid.
    if (state == nullptr || (state == m_StencilState && reference == m_StencilReference))
        return;
    m_StencilState = state;
    m_StencilReference = reference;
    const GfxStencilState& stencil = state->sourceState;
    if (stencil.stencilEnabled)
        Enable(kGLESStencilTest);
    else
        Disable(kGLESStencilTest);
    DepthStencilStateGLES gl;
    ConvertDepthStencilStateGLES(gl, stencil);
    const GLenum faces[2] = {GL_FRONT, GL_BACK};
    for (int face = 0; face < 2; ++face)
    {
        glStencilFuncSeparate(faces[face], gl.compare[face], reference, stencil.readMask);
        glStencilOpSeparate(faces[face], gl.failOperation[face], gl.depthFailOperation[face], gl.passOperation[face]);
    }
    glStencilMask(stencil.writeMask);
}

void ApiGLES::SetPolygonMode(bool wireframe)
{
    if (!GetGraphicsCaps().gles.isDesktopProfile || glPolygonMode == nullptr || Skip(m_Wireframe == wireframe))
        return;
    m_Wireframe = wireframe;
    if (wireframe)
        Enable(kGLESPolygonOffsetLine);
    else
        Disable(kGLESPolygonOffsetLine);
    glPolygonMode(kGLFrontAndBack, wireframe ? kGLLine : kGLFill);
}

void ApiGLES::SetCullMode(int32_t mode)
{
    if (mode < 0 || mode > 2 || Skip(m_CullMode == mode))
        return;
    m_CullMode = mode;
    if (mode == 0)
    {
        Disable(kGLESCullFace);
        return;
    }
    glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
    Enable(kGLESCullFace);
}

void ApiGLES::SetClipDistances(uint32_t mask)
{
    if (!GetGraphicsCaps().gles.hasClipDistance)
        return;
    mask &= (1u << kClipDistanceCount) - 1;
    for (uint32_t bit = 0; ((m_ClipDistances | mask) >> bit) != 0; ++bit)
    {
        const uint32_t flag = 1u << bit;
        if (((m_ClipDistances ^ mask) & flag) == 0)
            continue;
        if ((mask & flag) != 0)
            glEnable(kGLClipDistance0 + bit);
        else
            glDisable(kGLClipDistance0 + bit);
    }
    m_ClipDistances = mask;
}

void ApiGLES::SetPatchVertices(int32_t count)
{
    if (glPatchParameteri == nullptr || Skip(m_PatchVertices == count))
        return;
    glPatchParameteri(GL_PATCH_VERTICES, count);
    m_PatchVertices = count;
}

// ---------------------------------------------------------------------------------------------
// Draws and dispatches

bool ApiGLES::DrawPrimitive(GfxPrimitiveType topology, bool patches, GLenum& primitive) const
{
    if (patches)
    {
        primitive = GL_PATCHES;
        return true;
    }
    // Quads have no GL primitive (the table's 0 would draw points): the caller emulates them.
    const uint32_t index = uint32_t(topology);
    if (index >= sizeof(kTopologyGLES) / sizeof(kTopologyGLES[0]) || topology == kPrimitiveQuads)
    {
        LogMessageOnce(FormatString("OpenGL ES: primitive topology %d has no GL primitive; skipped draw call", int(topology)), kLogModeError, 0);
        return false;
    }
    primitive = kTopologyGLES[index];
    return true;
}

void ApiGLES::DrawArrays(GfxPrimitiveType topology, uint32_t first, uint32_t count, uint32_t instances)
{
    GLenum primitive = 0;
    if (!DrawPrimitive(topology, m_ProgramUsesPatches, primitive))
        return;
    if (instances > 1 && HasInstancing(GetGraphicsCaps()) && glDrawArraysInstanced != nullptr)
        glDrawArraysInstanced(primitive, GLint(first), GLsizei(count), GLsizei(instances));
    else
        glDrawArrays(primitive, GLint(first), GLsizei(count));
}

void ApiGLES::DrawElements(GfxPrimitiveType topology, uintptr_t offset, uint32_t count, int32_t baseVertex, uint32_t instances, int32_t indexSize)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // 1.
    if (indexSize == 4 && !caps.has32BitIndexBuffers)
    {
        WarningString("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
        return;
    }
    // 2.
    GLenum primitive = 0;
    if (!DrawPrimitive(topology, m_ProgramUsesPatches, primitive))
        return;
    const GLenum type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const bool instanced = instances > 1 && HasInstancing(caps);
    // 3.
    if (baseVertex != 0 && caps.gles.hasDrawBaseVertex)
    {
        if (instanced && glDrawElementsInstancedBaseVertex != nullptr)
            glDrawElementsInstancedBaseVertex(primitive, GLsizei(count), type, ByteOffset(offset), GLsizei(instances), baseVertex);
        else
            glDrawElementsBaseVertex(primitive, GLsizei(count), type, ByteOffset(offset), baseVertex);
        return;
    }
    // 4.
    if (instanced && glDrawElementsInstanced != nullptr)
        glDrawElementsInstanced(primitive, GLsizei(count), type, ByteOffset(offset), GLsizei(instances));
    else
        glDrawElements(primitive, GLsizei(count), type, ByteOffset(offset));
}

void ApiGLES::DrawArraysIndirect(GfxPrimitiveType topology, GLuint buffer, uintptr_t offset)
{
    GLenum primitive = 0;
    if (!DrawPrimitive(topology, m_ProgramUsesPatches, primitive) || glDrawArraysIndirect == nullptr)
        return;
    BindBufferTarget(buffer, kBufferDrawIndirectGLES);
    glDrawArraysIndirect(primitive, ByteOffset(offset));
}

void ApiGLES::DrawElementsIndirect(GfxPrimitiveType topology, GLuint buffer, uintptr_t offset, int32_t indexSize)
{
    GLenum primitive = 0;
    if (!DrawPrimitive(topology, m_ProgramUsesPatches, primitive) || glDrawElementsIndirect == nullptr)
        return;
    BindBufferTarget(buffer, kBufferDrawIndirectGLES);
    glDrawElementsIndirect(primitive, indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, ByteOffset(offset));
}

void ApiGLES::DrawTransformFeedback(GfxPrimitiveType topology, uint32_t count)
{
    // Feedback captures the topology's primitive; the draw itself is patches for a patch program.
    GLenum primitive = 0;
    if (!DrawPrimitive(topology, false, primitive) || glBeginTransformFeedback == nullptr)
        return;
    glBeginTransformFeedback(primitive);
    glDrawArrays(m_ProgramUsesPatches ? GLenum(GL_PATCHES) : primitive, 0, GLsizei(count));
    glEndTransformFeedback();
}

void ApiGLES::Dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    if (glDispatchCompute != nullptr)
        glDispatchCompute(x, y, z);
}

void ApiGLES::DispatchIndirect(GLuint buffer, uintptr_t offset)
{
    if (glDispatchComputeIndirect == nullptr)
        return;
    BindBufferTarget(buffer, kBufferDispatchIndirectGLES);
    glDispatchComputeIndirect(GLintptr(offset));
}

// ---------------------------------------------------------------------------------------------
// Clears, blits, renderbuffers

void ApiGLES::Clear(GLbitfield bits, const float color[4], float depth, int32_t stencil, bool alphaOnly)
{
    if (bits == 0)
        return;
    if (alphaOnly)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((bits & GL_COLOR_BUFFER_BIT) != 0 && color != nullptr)
        glClearColor(color[0], color[1], color[2], color[3]);
    if ((bits & GL_DEPTH_BUFFER_BIT) != 0)
    {
        if (IsESContextLevel(GetGraphicsCaps().gles.level) || glClearDepth == nullptr)
            glClearDepthf(depth);
        else
            glClearDepth(double(depth));
    }
    if ((bits & GL_STENCIL_BUFFER_BIT) != 0)
        glClearStencil(stencil);
    glClear(bits);
    if (alphaOnly)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ApiGLES::DrawBuffers(int32_t count, const GLenum* buffers)
{
    if (count <= 0 || buffers == nullptr)
        return;
    if ((count > 1 || IsESContextLevel(GetGraphicsCaps().gles.level) || glDrawBuffer == nullptr) && glDrawBuffers != nullptr)
        glDrawBuffers(count, buffers);
    else if (glDrawBuffer != nullptr)
        glDrawBuffer(buffers[0]);
}

void ApiGLES::BlitFramebuffer(ContextObjectGLES source, int32_t readBuffer, ContextObjectGLES destination, ContextObjectGLES resolve,
                              const RectInt& sourceRect, const RectInt& destinationRect, int32_t maskKind)
{
    if (glBlitFramebuffer == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // 1.
    const ContextObjectGLES previousDraw = m_Framebuffers[0];
    const ContextObjectGLES previousRead = m_Framebuffers[1];
    BindFramebuffer(kFramebufferDrawGLES, source.name, source.context);
    const bool multisampled = GetInteger(kGLSamples) != 0;
    const bool scaled = sourceRect.width != destinationRect.width || sourceRect.height != destinationRect.height;
    // 2.
    const GLenum filter = !scaled ? GL_NEAREST : multisampled ? kGLScaledResolveNicest : GL_LINEAR;
    const GLbitfield mask = TranslateFixedGLES(kBlitMaskGLES, uint32_t(maskKind), GL_COLOR_BUFFER_BIT);
    // 3. Desktop contexts with linear rendering convert depth blits of sRGB framebuffers.
    const bool srgbOff = caps.hasLinearRendering && caps.gles.isDesktopProfile && IsEnabled(kGLESFramebufferSRGB) && (maskKind & 1) != 0;
    if (srgbOff)
        Disable(kGLESFramebufferSRGB);
    // 4.
    const GLint savedReadBuffer = glReadBuffer != nullptr ? GetInteger(GL_READ_BUFFER) : 0;
    BindFramebuffer(kFramebufferReadGLES, source.name, source.context);
    const bool readBufferChanged = readBuffer != 1 && glReadBuffer != nullptr;
    if (readBufferChanged)
        glReadBuffer(TranslateFixedGLES(kReadBufferGLES, uint32_t(readBuffer), GL_COLOR_ATTACHMENT0));
    // 5.
    const GLint sx0 = sourceRect.x, sy0 = sourceRect.y, sx1 = sourceRect.x + sourceRect.width, sy1 = sourceRect.y + sourceRect.height;
    const GLint dx0 = destinationRect.x, dy0 = destinationRect.y, dx1 = destinationRect.x + destinationRect.width, dy1 = destinationRect.y + destinationRect.height;
    if (scaled && multisampled && !caps.gles.hasMultisampleBlitScaled)
    {
        BindFramebuffer(kFramebufferDrawGLES, resolve.name, resolve.context);
        glBlitFramebuffer(sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask, GL_NEAREST);
        BindFramebuffer(kFramebufferReadGLES, resolve.name, resolve.context);
        BindFramebuffer(kFramebufferDrawGLES, destination.name, destination.context);
        glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(kFramebufferDrawGLES, destination.name, destination.context);
        glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    }
    // 6.
    BindFramebuffer(kFramebufferReadGLES, previousRead.name, previousRead.context);
    if (readBufferChanged)
        glReadBuffer(GLenum(savedReadBuffer));
    BindFramebuffer(kFramebufferDrawGLES, previousDraw.name, previousDraw.context);
    if (srgbOff)
        Enable(kGLESFramebufferSRGB);
}

void ApiGLES::BlitFramebufferSimple(ContextObjectGLES source, int32_t readBuffer, ContextObjectGLES destination, int32_t width, int32_t height, int32_t maskKind)
{
    if (!GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    const RectInt rect(0, 0, width, height);
    BlitFramebuffer(source, readBuffer, destination, ContextObjectGLES(), rect, rect, maskKind);
}

GLuint ApiGLES::CreateRenderbuffer(int32_t samples, GraphicsFormat format, int32_t width, int32_t height)
{
    const GLenum internalFormat = m_Translate.GetFormatDesc(format).internalFormat;
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1 && GetGraphicsCaps().hasMSAARenderTextures && glRenderbufferStorageMultisample != nullptr)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void ApiGLES::DeleteRenderbuffer(GLuint& name)
{
    if (name == 0 || name == kNoObjectGLES)
        return;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &name);
    name = kNoObjectGLES;
}

GLint ApiGLES::GetInteger(GLenum name) const
{
    GLint value = 0;
    if (glGetIntegerv != nullptr)
        glGetIntegerv(name, &value);
    return value;
}

void ApiGLES::SetObjectLabel(int32_t objectType, GLuint name, const char* label)
{
    if (!GetGraphicsCaps().gles.hasDebugLabel || glLabelObjectEXT == nullptr || label == nullptr)
        return;
    const GLenum space = m_Translate.GetLabelNamespace(objectType);
    if (space != 0)
        glLabelObjectEXT(space, name, 0, label);
}

void ApiGLES::GetObjectLabel(int32_t objectType, GLuint name, GLsizei bufferSize, GLsizei* length, char* label)
{
    if (!GetGraphicsCaps().gles.hasDebugLabel || glGetObjectLabelEXT == nullptr)
        return;
    const GLenum space = m_Translate.GetLabelNamespace(objectType);
    if (space != 0)
        glGetObjectLabelEXT(space, name, bufferSize, length, label);
}

void ApiGLES::Submit(int32_t mode)
{
    if (mode == 0)
        glFlush();
    else if (mode == 1)
        glFinish();
}
