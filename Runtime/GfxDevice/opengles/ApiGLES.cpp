#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include <EGL/egl.h>
#include <dlfcn.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfacesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Word.h"

ApiGLES* gGL = nullptr;

namespace
{
// Made on first use and freed with the device (or the last record), so no static destructor
// frees memory.
ContextStateMapGLES* s_ContextStates = nullptr;

ContextStateGLES* CurrentContextStateGLES()
{
    return s_ContextStates != nullptr ? s_ContextStates->Current() : nullptr;
}

// The running program's own symbol namespace, opened once with local binding.
void* GetProgramSymbolsGLES()
{
    static void* s_Handle = nullptr;
    static std::once_flag s_Once;
    std::call_once(s_Once, [] { s_Handle = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL); });
    return s_Handle;
}

template<typename Slot>
void LookUpGLES(Slot& slot, const char* name, int32_t extension, GLESEntryPointLookup lookup)
{
    slot = reinterpret_cast<Slot>(lookup(name, extension));
}

template<typename Slot>
void LookUpGLESWhereNull(Slot& slot, const char* name, int32_t extension, GLESEntryPointLookup lookup)
{
    if (slot == nullptr)
        LookUpGLES(slot, name, extension, lookup);
}

bool IsESLevelGLES(int32_t level)
{
    return level >= 1 && level <= 4;
}

GLESFramebufferRecord* FindGLESFramebufferRecord(ContextStateGLES& state, const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    for (GLESFramebufferRecord& record : state.framebuffers)
    {
        if (record.color == color && record.depth == depth)
            return &record;
    }
    return nullptr;
}

// Attaches a surface's native object (texture from the ID map, else its renderbuffer).
bool AttachGLESSurface(GLenum attachment, const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    const uint32_t renderbuffer = static_cast<const RenderSurfaceGLES*>(surface)->renderbuffer;
    if (surface->textureID != 0)
    {
        if (TextureRecordGLES* entry = GetGLTextureRecord(surface->textureID); entry != nullptr && entry->name != 0)
        {
            gGL->glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, entry->name, 0);
            return true;
        }
    }
    if (renderbuffer != 0)
    {
        gGL->glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
        return true;
    }
    return false;
}

// The stencil of a depth surface: its separate stencil renderbuffer, else the depth storage
// itself when its format has stencil.
void AttachGLESStencil(const RenderSurfaceBase* depth)
{
    if (depth == nullptr)
        return;
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(depth);
    if (gles->stencilRenderbuffer != 0)
        gGL->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, gles->stencilRenderbuffer);
    else if (IsStencilGraphicsFormat(GetSurfaceGraphicsFormatGLES(depth)))
        AttachGLESSurface(GL_STENCIL_ATTACHMENT, depth);
}

}

namespace
{
// Takes the surface out of a setup's surfaces (colours compacted): whether it was there.
bool ForgetSetupSurfaceGLES(const RenderSurfaceBase* (&colors)[8], int32_t& count, const RenderSurfaceBase*& depth, const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    bool changed = false;
    int32_t kept = 0;
    for (int32_t i = 0; i < count && i < 8; ++i)
    {
        if (colors[i] == surface)
        {
            changed = true;
            continue;
        }
        colors[kept++] = colors[i];
    }
    for (int32_t i = kept; i < 8; ++i)
        colors[i] = nullptr;
    count = kept;
    if (depth == surface)
    {
        depth = nullptr;
        changed = true;
    }
    return changed;
}
}

bool GLESSurfaceHasNativeObject(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    if (static_cast<const RenderSurfaceGLES*>(surface)->renderbuffer != 0)
        return true;
    const TextureRecordGLES* entry = surface->textureID != 0 ? GetGLTextureRecord(surface->textureID) : nullptr;
    return entry != nullptr && entry->name != 0;
}

// ---------------------------------------------------------------------------------------------
// Entry points

void* LookupGLESEntryPoint(const char* name, int32_t extension)
{
    if (name == nullptr)
        return nullptr;
    void* program = GetProgramSymbolsGLES();
    if (void* function = program != nullptr ? dlsym(program, name) : nullptr)
        return function;
    if (extension >= 0 && HasGLESExtension(extension))
        return reinterpret_cast<void*>(eglGetProcAddress(name));
    return nullptr;
}

void LoadGLESBaseEntryPoints(ApiGLES& api, GLESEntryPointLookup lookup)
{
    LookUpGLES(api.glGetString, "glGetString", -1, lookup);
    LookUpGLES(api.glGetIntegerv, "glGetIntegerv", -1, lookup);
    LookUpGLES(api.glGetStringi, "glGetStringi", -1, lookup);
}

void LoadGLESEntryPoints(ApiGLES& api, int32_t level, GLESEntryPointLookup lookup)
{
    // 1. The start-up names, in order.
#define KESTU_GLES_ENTRY(name) LookUpGLES(api.name, #name, -1, lookup);
#define KESTU_GLES_ENTRY_TYPED(name, type) LookUpGLES(api.name, #name, -1, lookup);
#define KESTU_GLES_ENTRY_AGAIN(name) LookUpGLES(api.name, #name, -1, lookup);
#include "Runtime/GfxDevice/opengles/ApiGLESEntryPoints.def"

    // 2. Indexed blending.
    if (HasGLESExtension(kGL_ARB_draw_buffers_blend))
    {
        LookUpGLESWhereNull(api.glBlendFuncSeparatei, "glBlendFuncSeparateiARB", kGL_ARB_draw_buffers_blend, lookup);
        LookUpGLESWhereNull(api.glBlendEquationi, "glBlendEquationiARB", kGL_ARB_draw_buffers_blend, lookup);
        LookUpGLESWhereNull(api.glBlendEquationSeparatei, "glBlendEquationSeparateiARB", kGL_ARB_draw_buffers_blend, lookup);
    }

    // 3. Texture queries by name.
    LookUpGLES(api.glGetTextureParameteriv, "glGetTextureParameteriv", -1, lookup);
    LookUpGLES(api.glGetTextureLevelParameteriv, "glGetTextureLevelParameteriv", -1, lookup);

    // 4. Multisampling: the render-to-texture form wins over the core one.
    if (void* function = lookup("glRenderbufferStorageMultisampleEXT", kGL_EXT_multisampled_render_to_texture))
        api.glRenderbufferStorageMultisample = reinterpret_cast<decltype(api.glRenderbufferStorageMultisample)>(function);
    LookUpGLESWhereNull(api.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT", kGL_EXT_multisampled_render_to_texture, lookup);
    LookUpGLESWhereNull(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG", kGL_IMG_multisampled_render_to_texture, lookup);
    LookUpGLESWhereNull(api.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG", kGL_IMG_multisampled_render_to_texture, lookup);
    LookUpGLESWhereNull(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE", kGL_APPLE_framebuffer_multisample, lookup);
    LookUpGLESWhereNull(api.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE", kGL_APPLE_framebuffer_multisample, lookup);
    LookUpGLESWhereNull(api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV", kGL_NV_framebuffer_multisample, lookup);

    // 5. Debug output, labels and markers.
    const bool es = IsESLevelGLES(level);
    const int32_t debugExtension = es ? int32_t(kGL_KHR_debug) : -1;
    LookUpGLESWhereNull(api.glDebugMessageControl, es ? "glDebugMessageControlKHR" : "glDebugMessageControl", debugExtension, lookup);
    LookUpGLESWhereNull(api.glDebugMessageCallback, es ? "glDebugMessageCallbackKHR" : "glDebugMessageCallback", debugExtension, lookup);
    LookUpGLESWhereNull(api.glDebugMessageInsert, es ? "glDebugMessageInsertKHR" : "glDebugMessageInsert", debugExtension, lookup);
    LookUpGLESWhereNull(api.glObjectLabel, es ? "glObjectLabelKHR" : "glObjectLabel", debugExtension, lookup);
    LookUpGLESWhereNull(api.glGetObjectLabel, es ? "glGetObjectLabelKHR" : "glGetObjectLabel", debugExtension, lookup);
    LookUpGLESWhereNull(api.glPushDebugGroup, es ? "glPushDebugGroupKHR" : "glPushDebugGroup", debugExtension, lookup);
    LookUpGLESWhereNull(api.glPopDebugGroup, es ? "glPopDebugGroupKHR" : "glPopDebugGroup", debugExtension, lookup);
    LookUpGLESWhereNull(api.glPushGroupMarkerEXT, "glPushGroupMarkerEXT", kGL_EXT_debug_marker, lookup);
    LookUpGLESWhereNull(api.glPopGroupMarkerEXT, "glPopGroupMarkerEXT", kGL_EXT_debug_marker, lookup);
    LookUpGLESWhereNull(api.glLabelObjectEXT, "glLabelObjectEXT", kGL_EXT_debug_label, lookup);
    LookUpGLESWhereNull(api.glGetObjectLabelEXT, "glGetObjectLabelEXT", kGL_EXT_debug_label, lookup);

    // 6. Queries.
    for (int round = 0; round < 2; ++round)
    {
        LookUpGLESWhereNull(api.glGenQueries, "glGenQueriesEXT", kGL_EXT_disjoint_timer_query, lookup);
        LookUpGLESWhereNull(api.glDeleteQueries, "glDeleteQueriesEXT", kGL_EXT_disjoint_timer_query, lookup);
        LookUpGLESWhereNull(api.glBeginQuery, "glBeginQueryEXT", kGL_EXT_disjoint_timer_query, lookup);
        LookUpGLESWhereNull(api.glEndQuery, "glEndQueryEXT", kGL_EXT_disjoint_timer_query, lookup);
        if (round == 0)
            LookUpGLESWhereNull(api.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT", kGL_EXT_disjoint_timer_query, lookup);
    }
    LookUpGLESWhereNull(api.glGetQueryObjectui64v, "glGetQueryObjectui64vNV", kGL_NV_timer_query, lookup);

    // 7. Texture buffers.
    if (level == 3 || level == 4)
        LookUpGLESWhereNull(api.glTexBuffer, "glTexBufferEXT", kGL_EXT_texture_buffer, lookup);
    else if (level >= 10 && level <= 12)
        LookUpGLESWhereNull(api.glTexBuffer, "glTexBuffer", -1, lookup);

    // 8. Texture views.
    if ((level >= 10 && level <= 12) || HasGLESExtension(kGL_ARB_texture_view))
        LookUpGLESWhereNull(api.glTextureView, "glTextureView", -1, lookup);
    else if (HasGLESExtension(kGL_OES_texture_view))
        LookUpGLESWhereNull(api.glTextureView, "glTextureViewOES", kGL_OES_texture_view, lookup);
    else if (HasGLESExtension(kGL_EXT_texture_view))
        LookUpGLESWhereNull(api.glTextureView, "glTextureViewEXT", kGL_EXT_texture_view, lookup);

    // 9. Extension forms of core functions, each group with its extension.
    if (HasGLESExtension(kGL_OES_texture_3D))
    {
        LookUpGLESWhereNull(api.glTexImage3D, "glTexImage3DOES", kGL_OES_texture_3D, lookup);
        LookUpGLESWhereNull(api.glTexSubImage3D, "glTexSubImage3DOES", kGL_OES_texture_3D, lookup);
    }
    if (HasGLESExtension(kGL_OES_vertex_array_object))
    {
        LookUpGLESWhereNull(api.glBindVertexArray, "glBindVertexArrayOES", kGL_OES_vertex_array_object, lookup);
        LookUpGLESWhereNull(api.glDeleteVertexArrays, "glDeleteVertexArraysOES", kGL_OES_vertex_array_object, lookup);
        LookUpGLESWhereNull(api.glGenVertexArrays, "glGenVertexArraysOES", kGL_OES_vertex_array_object, lookup);
    }
    if (HasGLESExtension(kGL_EXT_draw_buffers))
        LookUpGLESWhereNull(api.glDrawBuffers, "glDrawBuffersEXT", kGL_EXT_draw_buffers, lookup);
    else if (HasGLESExtension(kGL_NV_draw_buffers))
        LookUpGLESWhereNull(api.glDrawBuffers, "glDrawBuffersNV", kGL_NV_draw_buffers, lookup);
    if (HasGLESExtension(kGL_NV_read_buffer))
        LookUpGLESWhereNull(api.glReadBuffer, "glReadBufferNV", kGL_NV_read_buffer, lookup);
    if (HasGLESExtension(kGL_NV_framebuffer_blit))
        LookUpGLESWhereNull(api.glBlitFramebuffer, "glBlitFramebufferNV", kGL_NV_framebuffer_blit, lookup);
    if (HasGLESExtension(kGL_EXT_discard_framebuffer))
        LookUpGLESWhereNull(api.glInvalidateFramebuffer, "glDiscardFramebufferEXT", kGL_EXT_discard_framebuffer, lookup);
    if (HasGLESExtension(kGL_EXT_map_buffer_range))
    {
        LookUpGLESWhereNull(api.glMapBufferRange, "glMapBufferRangeEXT", kGL_EXT_map_buffer_range, lookup);
        LookUpGLESWhereNull(api.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", kGL_EXT_map_buffer_range, lookup);
        LookUpGLESWhereNull(api.glUnmapBuffer, "glUnmapBufferOES", kGL_OES_mapbuffer, lookup);
        LookUpGLESWhereNull(api.glUnmapBuffer, "glUnmapBufferEXT", kGL_EXT_map_buffer_range, lookup);
    }
    if (HasGLESExtension(kGL_OES_mapbuffer))
    {
        LookUpGLESWhereNull(api.glMapBuffer, "glMapBufferOES", kGL_OES_mapbuffer, lookup);
        LookUpGLESWhereNull(api.glUnmapBuffer, "glUnmapBufferOES", kGL_OES_mapbuffer, lookup);
    }
    if (HasGLESExtension(kGL_OES_get_program_binary))
    {
        LookUpGLESWhereNull(api.glGetProgramBinary, "glGetProgramBinaryOES", kGL_OES_get_program_binary, lookup);
        LookUpGLESWhereNull(api.glProgramBinary, "glProgramBinaryOES", kGL_OES_get_program_binary, lookup);
    }
    if (HasGLESExtension(kGL_OES_copy_image))
        LookUpGLESWhereNull(api.glCopyImageSubData, "glCopyImageSubDataOES", kGL_OES_copy_image, lookup);
    else if (HasGLESExtension(kGL_EXT_copy_image))
        LookUpGLESWhereNull(api.glCopyImageSubData, "glCopyImageSubDataEXT", kGL_EXT_copy_image, lookup);
    if (HasGLESExtension(kGL_OES_tessellation_shader))
        LookUpGLESWhereNull(api.glPatchParameteri, "glPatchParameteriOES", kGL_OES_tessellation_shader, lookup);
    else if (HasGLESExtension(kGL_EXT_tessellation_shader))
        LookUpGLESWhereNull(api.glPatchParameteri, "glPatchParameteriEXT", kGL_EXT_tessellation_shader, lookup);
    if (HasGLESExtension(kGL_OES_draw_elements_base_vertex))
    {
        LookUpGLESWhereNull(api.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES", kGL_OES_draw_elements_base_vertex, lookup);
        LookUpGLESWhereNull(api.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES", kGL_OES_draw_elements_base_vertex, lookup);
    }
    else if (HasGLESExtension(kGL_EXT_draw_elements_base_vertex))
    {
        LookUpGLESWhereNull(api.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT", kGL_EXT_draw_elements_base_vertex, lookup);
        LookUpGLESWhereNull(api.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT", kGL_EXT_draw_elements_base_vertex, lookup);
    }
    if (HasGLESExtension(kGL_ARB_sparse_texture))
        LookUpGLESWhereNull(api.glTexPageCommitmentARB, "glTexPageCommitmentARB", kGL_ARB_sparse_texture, lookup);
    else if (HasGLESExtension(kGL_EXT_sparse_texture))
        LookUpGLESWhereNull(api.glTexPageCommitmentARB, "glTexPageCommitmentEXT", kGL_EXT_sparse_texture, lookup);
    if (HasGLESExtension(kGL_EXT_texture_storage))
    {
        LookUpGLESWhereNull(api.glTexStorage2D, "glTexStorage2DEXT", kGL_EXT_texture_storage, lookup);
        LookUpGLESWhereNull(api.glTexStorage3D, "glTexStorage3DEXT", kGL_EXT_texture_storage, lookup);
    }
    if (HasGLESExtension(kGL_KHR_blend_equation_advanced))
        LookUpGLESWhereNull(api.glBlendBarrier, "glBlendBarrierKHR", kGL_KHR_blend_equation_advanced, lookup);
    else if (HasGLESExtension(kGL_NV_blend_equation_advanced))
        LookUpGLESWhereNull(api.glBlendBarrier, "glBlendBarrierNV", kGL_NV_blend_equation_advanced, lookup);

    // 10. Multiview.
    if (level >= 2 && level <= 4 && HasGLESExtension(kGL_OVR_multiview))
    {
        LookUpGLESWhereNull(api.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR", kGL_OVR_multiview, lookup);
        if (HasGLESExtension(kGL_OVR_multiview_multisampled_render_to_texture))
            LookUpGLESWhereNull(api.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR", kGL_OVR_multiview_multisampled_render_to_texture, lookup);
    }

    // 11. Multisampled textures and the texture query of direct state access.
    LookUpGLESWhereNull(api.glTexImage2DMultisample, "glTexImage2DMultisample", -1, lookup);
    LookUpGLESWhereNull(api.glTexStorage2DMultisample, "glTexStorage2DMultisample", -1, lookup);
    if (HasGLESExtension(kGL_ARB_direct_state_access))
        LookUpGLESWhereNull(api.glGetTextureParameteriv, "glGetTextureParameteriv", -1, lookup);
}

// ---------------------------------------------------------------------------------------------
// The call layer

ApiGLES::ApiGLES()
    : m_DebugOutput{this}
{
}

ApiGLES::~ApiGLES()
{
    if (gGL == this)
        gGL = nullptr;
}

ApiGLES& GetApiGLES()
{
    static ApiGLES s_ApiGLES;
    return s_ApiGLES;
}

void ApiGLES::Init(int32_t& level)
{
    if (void* current = ContextGLES::GetCurrent())
        SetCurrentContextState(reinterpret_cast<uintptr_t>(current));
    gGL = this;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.level = level;

    GLESExtensionList extensions(MemLabelIdentifier::GfxDevice);
    LoadTable(level, extensions);
    InitGraphicsCapsGLES(*this, caps, level, extensions);
    InitTranslateGLES(m_Translate, caps, level);
}

void ApiGLES::LoadTable(int32_t level, GLESExtensionList& extensions)
{
    LoadGLESBaseEntryPoints(*this);
    GetExtensionStrings(extensions, level);
    InitGLESExtensionBits(extensions);
    LoadGLESEntryPoints(*this, level);
}

void ApiGLES::GetExtensionStrings(GLESExtensionList& extensions, int32_t level) const
{
    if (HasARGV("no-extensions"))
        return;
    const bool singleString = level == 1 || (IsESLevelGLES(level) && BeginsWith(GetDriverString(1), "Adreno (TM) 3"));
    if (singleString)
    {
        const char* text = glGetString != nullptr ? reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)) : nullptr;
        Split(basic_string_ref(text), ' ', extensions);
        return;
    }
    if (glGetIntegerv == nullptr || glGetStringi == nullptr)
        return;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    if (count <= 0)
        return;
    extensions.reserve(size_t(count));
    for (GLint i = 0; i < count; ++i)
    {
        if (const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))))
            extensions.push_back(basic_string_ref(name));
    }
}

bool ApiGLES::QueryExtension(const char* name, int32_t level) const
{
    if (HasARGV("no-extensions") || name == nullptr || *name == '\0')
        return false;
    if (level == 1)
    {
        const char* text = glGetString != nullptr ? reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)) : nullptr;
        const char* at = text != nullptr ? std::strstr(text, name) : nullptr;
        if (at == nullptr)
            return false;
        const char next = at[std::strlen(name)];
        return next == ' ' || next == '\0';
    }
    if (glGetIntegerv == nullptr || glGetStringi == nullptr)
        return false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

const char* ApiGLES::GetDriverString(int32_t i) const
{
    const char* text = glGetString != nullptr && i >= 0 && i <= 3 ? reinterpret_cast<const char*>(glGetString(GLenum(GL_VENDOR + i))) : nullptr;
    return text != nullptr ? text : "";
}

FramebufferBitsGLES ApiGLES::GetFramebufferBits(const GraphicsCaps& caps) const
{
    FramebufferBitsGLES bits;
    if (glGetIntegerv == nullptr)
        return bits;
    glGetIntegerv(GL_RED_BITS, &bits.red);
    glGetIntegerv(GL_GREEN_BITS, &bits.green);
    glGetIntegerv(GL_BLUE_BITS, &bits.blue);
    glGetIntegerv(GL_ALPHA_BITS, &bits.alpha);
    glGetIntegerv(GL_DEPTH_BITS, &bits.depth);
    glGetIntegerv(GL_STENCIL_BITS, &bits.stencil);
    if (caps.hasMSAARenderTextures)
    {
        glGetIntegerv(GL_SAMPLES, &bits.samples);
        glGetIntegerv(GL_SAMPLE_BUFFERS, &bits.sampleBuffers);
    }
    if (caps.gles.hasCoverageSample)
    {
        glGetIntegerv(0x8ED4 /* COVERAGE_SAMPLES_NV */, &bits.coverageSamples);
        glGetIntegerv(0x8ED3 /* COVERAGE_BUFFERS_NV */, &bits.coverageBuffers);
    }
    return bits;
}

void ApiGLES::DebugMessage(const char* text) const
{
    if (!GetGraphicsCaps().gles.hasDebugOutput || m_DebugOutput.api->glDebugMessageInsert == nullptr || text == nullptr)
        return;
    m_DebugOutput.api->glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
}

// ---------------------------------------------------------------------------------------------
// Context states

ContextStateGLES::~ContextStateGLES()
{
    // Its GL objects go with the context.
    KESTU_DELETE(blitter, MemLabelIdentifier::GfxDevice);
}

ContextStateGLES* ContextStateMapGLES::Find(uint64_t key) const
{
    for (const Entry& entry : m_Records)
        if (entry.key == key)
            return entry.record;
    // The shell names the master context by its handle, the device by kMasterKey.
    for (const Entry& entry : m_Records)
        if (entry.record->Context() == key)
            return entry.record;
    return nullptr;
}

ContextStateGLES* ContextStateMapGLES::Insert(uint64_t key, void* context, ApiGLES* api)
{
    ContextStateGLES* record = KESTU_NEW(ContextStateGLES, MemLabelIdentifier::GfxDevice);
    record->handle = context;
    // Vertex arrays belong to the context that makes them: only while it is current.
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    if (api != nullptr && gles.isES31OrDesktop && api->glGenVertexArrays != nullptr && context != nullptr && context == GetCurrentGLESContextHandle() &&
        api->GetCurrentContext() == record->Context())
        record->defaultVertexArray = api->GenVertexArray();
    auto at = std::find_if(m_Records.begin(), m_Records.end(), [key](const Entry& entry) { return entry.key > key; });
    m_Records.insert(at, Entry{key, record});
    if (m_Master == nullptr)
    {
        m_Master = record;
        m_MasterKey = key;
    }
    return record;
}

bool ContextStateMapGLES::Select(uint64_t handle, ApiGLES* api)
{
    ContextStateGLES* before = m_Current;
    if (handle == 0)
    {
        m_Current = nullptr;
        m_CurrentKey = kNoContextGLES;
        return before != nullptr;
    }
    void* context = reinterpret_cast<void*>(uintptr_t(handle));
    if (handle == kMasterKey)
    {
        context = GetCurrentGLESContextHandle();
        if (api != nullptr && context != nullptr)
            api->SetCurrentContextState(reinterpret_cast<uintptr_t>(context));
        if (m_Master != nullptr)
        {
            m_Current = m_Master;
            m_CurrentKey = m_MasterKey;
            return before != m_Current;
        }
    }
    else if (handle == kNoContextGLES)
        return false;
    else if (api != nullptr)
        api->SetCurrentContextState(handle);
    if (handle != m_CurrentKey)
    {
        ContextStateGLES* record = Find(handle);
        if (record == nullptr)
            record = Insert(handle, context, api);
        m_Current = record;
        m_CurrentKey = handle;
    }
    return before != m_Current;
}

void ContextStateMapGLES::Remove(void* context)
{
    for (auto it = m_Records.begin(); it != m_Records.end();)
    {
        if (it->record->handle != context)
        {
            ++it;
            continue;
        }
        ContextStateGLES* record = it->record;
        if (m_Current == record)
        {
            m_Current = nullptr;
            m_CurrentKey = kNoContextGLES;
        }
        if (m_Master == record)
        {
            m_Master = nullptr;
            m_MasterKey = kNoContextGLES;
        }
        it = m_Records.erase(it);
        KESTU_DELETE(record, MemLabelIdentifier::GfxDevice);
    }
}

void ContextStateMapGLES::Clear()
{
    for (Entry& entry : m_Records)
        KESTU_DELETE(entry.record, MemLabelIdentifier::GfxDevice);
    m_Records.clear();
    m_Current = m_Master = nullptr;
    m_CurrentKey = m_MasterKey = kNoContextGLES;
}

ContextStateMapGLES& GetContextStateMapGLES()
{
    if (s_ContextStates == nullptr)
        s_ContextStates = KESTU_NEW(ContextStateMapGLES, MemLabelIdentifier::GfxDevice);
    return *s_ContextStates;
}

void DestroyContextStateMapGLES()
{
    KESTU_DELETE(s_ContextStates, MemLabelIdentifier::GfxDevice);
    s_ContextStates = nullptr;
}

void DestroyGLESContextState(void* contextHandle)
{
    if (s_ContextStates == nullptr)
        return;
    s_ContextStates->Remove(contextHandle);
    if (s_ContextStates->Count() == 0)
        DestroyContextStateMapGLES();
}

ContextStateGLES* GetCurrentGLESContextState()
{
    return CurrentContextStateGLES();
}

void SelectGLESContextState(void* contextHandle)
{
    if (gDeviceStateGLES != nullptr && gDeviceStateGLES->device != nullptr)
    {
        gDeviceStateGLES->device->SetActiveContext(contextHandle);
        return;
    }
    // Selecting none needs no registry.
    if (contextHandle == nullptr && s_ContextStates == nullptr)
        return;
    GetContextStateMapGLES().Select(reinterpret_cast<uintptr_t>(contextHandle), contextHandle != nullptr ? &GetApiGLES() : nullptr);
}

void* GetCurrentGLESContextHandle()
{
    return ContextGLES::GetCurrent();
}

// ---------------------------------------------------------------------------------------------
// Framebuffer records

void FramebufferGLES::RegisterExternalFramebuffer(const RenderSurfaceBase* color, const RenderSurfaceBase* depth, uint32_t framebuffer)
{
    ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr)
        return;
    if (GLESFramebufferRecord* record = FindGLESFramebufferRecord(*state, color, depth))
    {
        if (!record->external && record->name != 0 && record->name != framebuffer && gGL != nullptr)
        {
            ContextObjectGLES made = {record->name, state->Context()};
            gGL->DeleteFramebuffer(made, {0, state->Context()});
        }
        record->name = framebuffer;
        record->external = true;
        return;
    }
    state->framebuffers.push_back({color, depth, framebuffer, true});
}

bool FramebufferKeyGLES::operator==(const FramebufferKeyGLES& other) const
{
    if (colorCount != other.colorCount || hasDepth != other.hasDepth)
        return false;
    for (uint32_t i = 0; i < colorCount && i < 8; ++i)
        if (colorTextures[i] != other.colorTextures[i] || colorRenderbuffers[i] != other.colorRenderbuffers[i])
            return false;
    if (hasDepth != 0 && (depthRenderbuffer != other.depthRenderbuffer || depthTexture != other.depthTexture || stencilRenderbuffer != other.stencilRenderbuffer))
        return false;
    return mipLevel == other.mipLevel && depthSlice == other.depthSlice && cubeFace == other.cubeFace;
}

bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& other) const
{
    if (colorCount != other.colorCount)
        return colorCount < other.colorCount;
    for (uint32_t i = 0; i < colorCount && i < 8; ++i)
    {
        if (colorTextures[i] != other.colorTextures[i])
            return colorTextures[i] < other.colorTextures[i];
        if (colorRenderbuffers[i] != other.colorRenderbuffers[i])
            return colorRenderbuffers[i] < other.colorRenderbuffers[i];
    }
    if (hasDepth != other.hasDepth)
        return hasDepth < other.hasDepth;
    if (hasDepth != 0)
    {
        if (depthRenderbuffer != other.depthRenderbuffer)
            return depthRenderbuffer < other.depthRenderbuffer;
        if (depthTexture != other.depthTexture)
            return depthTexture < other.depthTexture;
        if (stencilRenderbuffer != other.stencilRenderbuffer)
            return stencilRenderbuffer < other.stencilRenderbuffer;
    }
    if (mipLevel != other.mipLevel)
        return mipLevel < other.mipLevel;
    if (depthSlice != other.depthSlice)
        return depthSlice < other.depthSlice;
    return cubeFace < other.cubeFace;
}

bool FramebufferKeyGLES::Uses(uint32_t textureID, uint32_t renderbuffer, uint32_t stencil) const
{
    const auto any = [&](uint32_t value) { return value != 0 && (value == textureID || value == renderbuffer || value == stencil); };
    for (uint32_t i = 0; i < colorCount && i < 8; ++i)
        if ((colorTextures[i] != 0 && colorTextures[i] == textureID) || (colorRenderbuffers[i] != 0 && colorRenderbuffers[i] == renderbuffer))
            return true;
    if (hasDepth == 0)
        return false;
    return (depthTexture != 0 && depthTexture == textureID) || any(depthRenderbuffer) || (stencilRenderbuffer != 0 && (stencilRenderbuffer == renderbuffer || stencilRenderbuffer == stencil));
}

FramebufferKeyGLES MakeFramebufferKeyGLES(const RenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    uint32_t count = uint32_t(std::clamp(setup.colorCount, 0, RenderTargetSetup::kMaxColorAttachments));
    // A single colour surface without storage is a placeholder that is never attached.
    if (count == 1 && !GLESSurfaceHasNativeObject(setup.color[0]))
        count = 0;
    key.colorCount = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* surface = static_cast<const RenderSurfaceGLES*>(setup.color[i]);
        if (surface == nullptr)
            continue;
        key.colorTextures[i] = surface->textureID;
        key.colorRenderbuffers[i] = surface->renderbuffer;
    }
    if (GLESSurfaceHasNativeObject(setup.depth))
    {
        const RenderSurfaceGLES* depth = static_cast<const RenderSurfaceGLES*>(setup.depth);
        key.hasDepth = 1;
        key.depthTexture = depth->textureID;
        key.depthRenderbuffer = depth->renderbuffer;
        key.stencilRenderbuffer = depth->stencilRenderbuffer;
    }
    key.mipLevel = setup.mipLevel;
    key.depthSlice = setup.depthSlice;
    key.cubeFace = setup.cubemapFace;
    return key;
}

void AttachTextureGLES(const RenderTargetSetup& setup, const RenderSurfaceBase& surface, GLenum attachment, const TextureRecordGLES& record)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int32_t mip = setup.mipLevel;
    if (mip != 0 && !caps.gles.hasRenderToMipLevels)
    {
        WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        mip = 0;
    }
    mip = std::clamp(mip, 0, std::max(record.levels - 1, 0));
    switch (surface.dimension)
    {
        case kTexDimCUBE:
            if (setup.depthSlice == -1 && gGL->glFramebufferTexture != nullptr)
                gGL->glFramebufferTexture(GL_FRAMEBUFFER, attachment, record.name, mip);
            else
                gGL->glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(setup.cubemapFace, 0, 5)), record.name, mip);
            return;
        case kTexDim2DArray:
            if (setup.depthSlice == -1 && (surface.flags & kSurfaceMultiviewGLES) != 0 && caps.gles.hasMultiview)
            {
                // Every slice a view, from view 0.
                const GLsizei views = std::max<GLsizei>(surface.depth, 1);
                const bool multisampled = surface.samples > 1 && caps.hasMultiviewMSAA && gGL->glFramebufferTextureMultisampleMultiviewOVR != nullptr;
                for (GLenum target : {attachment, GLenum(GL_DEPTH_STENCIL_ATTACHMENT)})
                {
                    if (multisampled)
                        gGL->glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, target, record.name, mip, surface.samples, 0, views);
                    else if (gGL->glFramebufferTextureMultiviewOVR != nullptr)
                        gGL->glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, target, record.name, mip, 0, views);
                    if (attachment != GL_STENCIL_ATTACHMENT)
                        break;
                }
                return;
            }
            [[fallthrough]];
        case kTexDim3D:
        case kTexDimCubeArray:
            if (setup.depthSlice == -1 && gGL->glFramebufferTexture != nullptr)
                gGL->glFramebufferTexture(GL_FRAMEBUFFER, attachment, record.name, mip);
            else if (gGL->glFramebufferTextureLayer != nullptr)
                gGL->glFramebufferTextureLayer(GL_FRAMEBUFFER, attachment, record.name, mip, std::max(setup.depthSlice, 0));
            return;
        default: break;
    }
    if (record.target == GL_TEXTURE_2D_MULTISAMPLE)
        gGL->glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D_MULTISAMPLE, record.name, 0);
    else if (surface.samples > 1 && caps.hasAutoResolveMSAA && gGL->glFramebufferTexture2DMultisampleEXT != nullptr)
        gGL->glFramebufferTexture2DMultisampleEXT(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, record.name, mip, surface.samples);
    else
        gGL->glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, record.name, mip);
}

uint32_t FramebufferGLES::GetOrCreateFramebuffer(const RenderTargetSetup& setup)
{
    ContextStateGLES* state = CurrentContextStateGLES();
    const RenderSurfaceBase* color = setup.colorCount > 0 ? setup.color[0] : nullptr;
    if (state == nullptr || gGL == nullptr)
        return 0;
    // The shell's display framebuffers go by their surfaces.
    for (const GLESFramebufferRecord& record : state->framebuffers)
        if (record.external && record.color == color && record.depth == setup.depth)
            return record.name;
    const FramebufferKeyGLES key = MakeFramebufferKeyGLES(setup);
    for (const GLESFramebufferRecord& record : state->framebuffers)
        if (!record.external && record.key == key)
            return record.name;
    if (key.colorCount == 0 && key.hasDepth == 0)
        return 0;
    // Made without disturbing what is bound.
    const ContextObjectGLES previous = gGL->GetFramebufferBinding(kFramebufferDrawGLES);
    const ContextObjectGLES framebuffer = gGL->GenFramebuffer();
    gGL->BindFramebuffer(kFramebufferDrawGLES, framebuffer.name, framebuffer.context);
    GLenum drawBuffers[RenderTargetSetup::kMaxColorAttachments];
    for (uint32_t i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceBase* surface = setup.color[i];
        const bool storage = GLESSurfaceHasNativeObject(surface);
        drawBuffers[i] = storage ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GLenum(GL_NONE);
        if (!storage)
            continue;
        const TextureRecordGLES* record = surface->textureID != 0 ? GetGLTextureRecord(surface->textureID) : nullptr;
        if (record != nullptr && record->name != 0)
            AttachTextureGLES(setup, *surface, GLenum(GL_COLOR_ATTACHMENT0 + i), *record);
        else
            AttachGLESSurface(GLenum(GL_COLOR_ATTACHMENT0 + i), surface);
    }
    if (key.hasDepth != 0)
    {
        const TextureRecordGLES* record = setup.depth->textureID != 0 ? GetGLTextureRecord(setup.depth->textureID) : nullptr;
        if (record != nullptr && record->name != 0)
        {
            AttachTextureGLES(setup, *setup.depth, GL_DEPTH_ATTACHMENT, *record);
            if (IsStencilGraphicsFormat(GetSurfaceGraphicsFormatGLES(setup.depth)))
                AttachTextureGLES(setup, *setup.depth, GL_STENCIL_ATTACHMENT, *record);
        }
        else
        {
            AttachGLESSurface(GL_DEPTH_ATTACHMENT, setup.depth);
            AttachGLESStencil(setup.depth);
        }
    }
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    if (key.colorCount == 0 && gGL->glDrawBuffers != nullptr)
    {
        const GLenum none = GL_NONE;
        gGL->DrawBuffers(1, &none);
    }
    else if (key.colorCount > 1 && gles.hasMultipleRenderTargets)
        gGL->DrawBuffers(int32_t(key.colorCount), drawBuffers);
    gGL->BindFramebuffer(kFramebufferDrawGLES, previous.name, previous.context);
    GLESFramebufferRecord record;
    record.color = color;
    record.depth = setup.depth;
    record.name = framebuffer.name;
    record.key = key;
    state->framebuffers.push_back(record);
    return framebuffer.name;
}

void FramebufferGLES::SetBackBuffer(const RenderTargetSetup& setup)
{
    const uint32_t framebuffer = GetOrCreateFramebuffer(setup);
    if (ContextStateGLES* state = CurrentContextStateGLES())
        state->backBufferFramebuffer = framebuffer;
}

void FramebufferGLES::Activate(const RenderTargetSetup& setup)
{
    // What the target that is left did not need to keep goes first.
    ApplyStoreActions();
    const uint32_t framebuffer = GetOrCreateFramebuffer(setup);
    ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr)
        return;
    state->activeKey = MakeFramebufferKeyGLES(setup);
    state->activeKeyValid = true;
    // Loading the target that waits to be bound already keeps what is pending for it: contents
    // not yet defined stay to be cleared (or invalidated).
    const bool again = state->pendingBind && state->activeFramebuffer == framebuffer;
    state->pendingBind = true;
    state->activeFramebuffer = framebuffer;
    const int32_t count = std::clamp(setup.colorCount, 0, RenderTargetSetup::kMaxColorAttachments);
    state->requestedColorCount = count;
    for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
    {
        state->requestedColor[i] = i < count ? setup.color[i] : nullptr;
        state->requestedStoreActions[i] = i < count ? setup.colorStoreAction[i] : kRenderBufferStoreStore;
        const int32_t load = i < count ? setup.colorLoadAction[i] : kRenderBufferLoadLoad;
        if (!again || load != kRenderBufferLoadLoad)
            state->pendingActions[i] = load;
    }
    state->requestedDepth = setup.depth;
    state->requestedStoreActions[8] = setup.depth != nullptr ? setup.depthStoreAction : kRenderBufferStoreStore;
    const int32_t depthLoad = setup.depth != nullptr ? setup.depthLoadAction : kRenderBufferLoadLoad;
    if (!again || depthLoad != kRenderBufferLoadLoad)
        state->pendingActions[8] = depthLoad;
    state->requestedValid = true;
    // Multisampled layered targets resolve slice by slice through a framebuffer of their own.
    const RenderSurfaceBase* first = count > 0 ? setup.color[0] : nullptr;
    if (first != nullptr && first->depth >= 2 && first->samples >= 2 && state->extraFramebuffer == 0)
        state->extraFramebuffer = gGL->GenFramebuffer().name;
}

void FramebufferGLES::BindRequested()
{
    ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr)
        return;
    for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
        state->boundColor[i] = state->requestedColor[i];
    state->boundColorCount = state->requestedColorCount;
    state->boundDepth = state->requestedDepth;
    state->boundFramebuffer = state->activeFramebuffer;
    state->boundValid = true;
    gGL->BindFramebuffer(kFramebufferDrawGLES, state->boundFramebuffer, state->Context());
    if (gDeviceStateGLES != nullptr && gDeviceStateGLES->device != nullptr)
        static_cast<GfxDeviceGLES*>(gDeviceStateGLES->device)->ApplyViewportAndScissor();
}

void FramebufferGLES::BindBackBuffer()
{
    ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr)
        return;
    GfxDevice* device = gDeviceStateGLES != nullptr ? gDeviceStateGLES->device : nullptr;
    for (const RenderSurfaceBase*& color : state->boundColor)
        color = nullptr;
    state->boundColor[0] = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    state->boundColorCount = 1;
    state->boundDepth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    state->boundFramebuffer = state->backBufferFramebuffer;
    state->boundValid = true;
    gGL->BindFramebuffer(kFramebufferDrawGLES, state->boundFramebuffer, state->Context());
    if (device != nullptr)
        static_cast<GfxDeviceGLES*>(device)->ApplyViewportAndScissor();
}

void FramebufferGLES::Restore()
{
    const ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr)
        return;
    GfxDevice* device = gDeviceStateGLES != nullptr ? gDeviceStateGLES->device : nullptr;
    if (!state->boundValid || !state->requestedValid)
    {
        if (state->requestedValid)
        {
            BindRequested();
            return;
        }
        if (device != nullptr)
        {
            // Through the device, so that its active setup is the back buffer's as well.
            RenderTargetSetup setup;
            setup.InitSingle(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface());
            device->SetRenderTargetsCommon(setup);
        }
        if (!state->boundValid)
            BindBackBuffer();
    }
}

void FramebufferGLES::InvalidateAttachments(uint32_t colorMask, bool depth, bool separateStencil)
{
    const ContextStateGLES* state = CurrentContextStateGLES();
    // The PowerVR rule: load actions are clears and nothing is invalidated.
    if (state == nullptr || gGL == nullptr || !GetGraphicsCaps().gles.useInvalidateFramebuffer || gGL->glInvalidateFramebuffer == nullptr)
        return;
    const bool isDefault = state->boundFramebuffer == 0;
    GLenum attachments[RenderTargetSetup::kMaxColorAttachments + 2];
    GLsizei count = 0;
    for (uint32_t i = 0; i < uint32_t(RenderTargetSetup::kMaxColorAttachments); ++i)
    {
        if ((colorMask & (1u << i)) == 0)
            continue;
        if (!isDefault)
            attachments[count++] = GLenum(GL_COLOR_ATTACHMENT0 + i);
        else if (i == 0)
            attachments[count++] = GL_COLOR;
    }
    bool stencil = false;
    if (depth && (!isDefault || (state->boundDepth != nullptr && IsDepthGraphicsFormat(GetSurfaceGraphicsFormatGLES(state->boundDepth)))))
    {
        attachments[count++] = isDefault ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        stencil = true;
    }
    if (stencil && separateStencil)
    {
        const GLenum stencilAttachment = isDefault ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
        gGL->glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &stencilAttachment);
    }
    else if (stencil)
        attachments[count++] = isDefault ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    if (count > 0)
        gGL->glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void FramebufferGLES::ApplyStoreActions()
{
    ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr || !state->boundValid)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    uint32_t mask = 0;
    for (int32_t i = 0; i < state->boundColorCount; ++i)
    {
        const RenderSurfaceBase* surface = state->boundColor[i];
        if (state->pendingActions[9 + i] != kRenderBufferStoreDontCare)
            continue;
        // Samples rendered to a texture that resolves by itself are never stored.
        if (surface != nullptr && surface->samples > 1 && (surface->flags & RenderSurfaceBase::kMemoryless) != 0 && caps.hasAutoResolveMSAA)
            continue;
        mask |= 1u << i;
    }
    const bool depth = state->boundDepth != nullptr && state->pendingActions[17] == kRenderBufferStoreDontCare;
    for (int32_t i = 9; i < 18; ++i)
        state->pendingActions[i] = kRenderBufferStoreStore;
    if (mask == 0 && !depth)
        return;
    gGL->BindFramebuffer(kFramebufferDrawGLES, state->boundFramebuffer, state->Context());
    InvalidateAttachments(mask, depth, false);
}

void FramebufferGLES::DiscardDepthStencil(bool backBufferOnly, bool separateStencil)
{
    const ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr || !GetGraphicsCaps().gles.useInvalidateFramebuffer)
        return;
    const ContextObjectGLES bound = gGL->GetFramebufferBinding(kFramebufferDrawGLES);
    if (backBufferOnly && (bound.name != state->backBufferFramebuffer || (bound.name != 0 && bound.context != state->Context())))
        return;
    InvalidateAttachments(0, true, separateStencil);
}

void FramebufferGLES::DiscardContents(RenderSurfaceBase* surface)
{
    ContextStateGLES* state = CurrentContextStateGLES();
    if (surface == nullptr)
        return;
    if (state != nullptr && !state->pendingBind && state->boundValid)
    {
        for (int32_t i = 0; i < state->boundColorCount; ++i)
            if (state->boundColor[i] == surface)
                state->pendingActions[9 + i] = kRenderBufferStoreDontCare;
        if (state->boundDepth == surface && state->requestedDepth == surface)
            state->pendingActions[17] = kRenderBufferStoreDontCare;
    }
    surface->loadAction = kRenderBufferLoadDontCare;
}

BlitterGLES* FramebufferGLES::GetBlitter(GfxDeviceGLES& device)
{
    ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr)
        return nullptr;
    if (state->blitter == nullptr)
        state->blitter = KESTU_NEW(BlitterGLES, MemLabelIdentifier::GfxDevice);
    // Alpha kept, no sRGB conversion: a plain copy.
    state->blitter->CreateShader(device, true, false);
    return state->blitter;
}

uint32_t FramebufferGLES::GetFramebufferForColor(RenderSurfaceBase* surface)
{
    RenderTargetSetup setup;
    setup.InitSingle(surface, nullptr);
    return GetOrCreateFramebuffer(setup);
}

uint32_t FramebufferGLES::GetFramebufferForColorSlice(RenderSurfaceBase* surface, int32_t slice)
{
    RenderTargetSetup setup;
    setup.InitSingle(surface, nullptr);
    setup.depthSlice = slice;
    return GetOrCreateFramebuffer(setup);
}

uint32_t FramebufferGLES::GetFramebufferForDepth(RenderSurfaceBase* surface)
{
    RenderTargetSetup setup;
    setup.InitSingle(nullptr, surface);
    return GetOrCreateFramebuffer(setup);
}

void FramebufferGLES::DestroyAll(ContextStateGLES& state)
{
    // The objects went with the context: nothing is deleted in GL.
    state.framebuffers.clear();
    state.releasedFramebuffers.clear();
    state.backBufferFramebuffer = 0;
    state.activeFramebuffer = 0;
    state.boundFramebuffer = 0;
    state.extraFramebuffer = 0;
    state.boundValid = state.requestedValid = state.activeKeyValid = false;
    state.pendingBind = true;
    if (state.blitter != nullptr)
    {
        *state.blitter = BlitterGLES();
        KESTU_DELETE(state.blitter, MemLabelIdentifier::GfxDevice);
        state.blitter = nullptr;
    }
}

void FramebufferGLES::Reset()
{
    // The active framebuffer is bound again at its next use in any case.
    if (ContextStateGLES* state = CurrentContextStateGLES())
        state->activeKeyValid = false;
}

void UpdateAutoMipmapsGLES(DeviceStateGLES& deviceState)
{
    // What was rendered into before this target gets its mips now.
    for (RenderSurfaceBase* surface : deviceState.autoMipmapSurfaces)
        if (const TextureRecordGLES* record = GetGLTextureRecord(surface->textureID); record != nullptr && record->name != 0)
            gGL->GenerateMipmaps(record->name, record->target);
    deviceState.autoMipmapSurfaces.clear();
    if (deviceState.device == nullptr)
        return;
    const uint32_t automatic = RenderSurfaceBase::kCreateMipmaps | kSurfaceAutoGenerateMipsGLES;
    const RenderTargetSetup& setup = deviceState.device->GetActiveRenderTargetSetup();
    for (int32_t i = 0; i < setup.colorCount && i < RenderTargetSetup::kMaxColorAttachments; ++i)
        if (setup.color[i] != nullptr && (setup.color[i]->flags & automatic) == automatic)
            deviceState.autoMipmapSurfaces.push_back(setup.color[i]);
}

bool FramebufferGLES::IsActiveSetup(const RenderTargetSetup& setup)
{
    const ContextStateGLES* state = CurrentContextStateGLES();
    return state != nullptr && state->activeKeyValid && state->activeKey == MakeFramebufferKeyGLES(setup);
}

bool FramebufferGLES::IsBindPending()
{
    const ContextStateGLES* state = CurrentContextStateGLES();
    return state != nullptr && state->pendingBind;
}

void FramebufferGLES::ApplyPendingLoadActions(bool skipClear)
{
    ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr)
        return;
    if (!state->pendingBind)
    {
        // Copies may have bound other framebuffers since.
        gGL->BindFramebuffer(kFramebufferDrawGLES, state->activeFramebuffer, state->Context());
        return;
    }
    BindRequested();
    for (int32_t i = 0; i < 9; ++i)
        state->pendingActions[9 + i] = state->requestedStoreActions[i];
    if (gDeviceStateGLES != nullptr)
        UpdateAutoMipmapsGLES(*gDeviceStateGLES);
    state->pendingBind = false;

    uint32_t dontCareMask = 0;
    int32_t dontCareCount = 0;
    for (int32_t i = 0; i < state->boundColorCount; ++i)
        if (state->pendingActions[i] == kRenderBufferLoadDontCare)
        {
            dontCareMask |= 1u << i;
            ++dontCareCount;
        }
    const bool depthDontCare = state->boundDepth != nullptr && state->pendingActions[8] == kRenderBufferLoadDontCare;
    const bool colorClear = state->boundColorCount > 0 && state->pendingActions[0] == kRenderBufferLoadClear;
    const bool depthClear = state->boundDepth != nullptr && state->pendingActions[8] == kRenderBufferLoadClear;
    for (int32_t i = 0; i < 9; ++i)
        state->pendingActions[i] = kRenderBufferLoadLoad;

    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    bool clearDontCare = false;
    if (dontCareMask != 0 || depthDontCare)
    {
        if (gles.useInvalidateFramebuffer)
            InvalidateAttachments(dontCareMask, depthDontCare, false);
        else if (gles.useClearForLoadActions && !skipClear)
        {
            // Tiled GPUs load nothing of a cleared target; a target only partly don't care keeps
            // the rest, so it is invalidated instead (which these caps never do).
            if (dontCareCount == state->boundColorCount)
                clearDontCare = true;
            else
                InvalidateAttachments(dontCareMask, depthDontCare, false);
        }
    }
    const bool clearColor = colorClear || (clearDontCare && (dontCareMask & 1u) != 0);
    const bool clearDepth = depthClear || (clearDontCare && depthDontCare);
    const float black[4] = {0, 0, 0, 0};
    const float opaqueBlack[4] = {0, 0, 0, 1};
    const uint32_t clearFlags = (clearColor ? kGfxClearColor : 0u) | (clearDepth ? kGfxClearDepth | kGfxClearStencil : 0u);
    if (clearFlags != 0)
        ClearCurrentFramebufferGLES(clearFlags, colorClear ? black : opaqueBlack, 1.0f, 0);
}

bool FramebufferGLES::ClearReplacesPendingLoad(uint32_t clearFlags)
{
    const ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || !state->pendingBind)
        return false;
    bool colorDontCare = false;
    for (int32_t i = 0; i < state->requestedColorCount; ++i)
        colorDontCare = colorDontCare || state->pendingActions[i] == kRenderBufferLoadDontCare;
    const bool depthDontCare = state->requestedDepth != nullptr && state->pendingActions[8] == kRenderBufferLoadDontCare;
    if (!colorDontCare && !depthDontCare)
        return false;
    const bool color = !colorDontCare || (clearFlags & kGfxClearColor) != 0;
    const bool depth = !depthDontCare || (clearFlags & (kGfxClearDepth | kGfxClearStencil)) == (kGfxClearDepth | kGfxClearStencil);
    return color && depth;
}

void FramebufferGLES::BeginBackBufferFrame()
{
    ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr)
        return;
    ApplyStoreActions();
    GfxDevice* device = gDeviceStateGLES != nullptr ? gDeviceStateGLES->device : nullptr;
    state->activeFramebuffer = state->backBufferFramebuffer;
    state->activeKeyValid = false;
    for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
    {
        state->requestedColor[i] = nullptr;
        state->requestedStoreActions[i] = kRenderBufferStoreStore;
        state->pendingActions[i] = kRenderBufferLoadDontCare;
    }
    state->requestedColor[0] = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    state->requestedColorCount = 1;
    state->requestedDepth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    state->requestedStoreActions[8] = kRenderBufferStoreStore;
    state->pendingActions[8] = kRenderBufferLoadDontCare;
    state->requestedValid = true;
    state->pendingBind = true;
    gGL->BindFramebuffer(kFramebufferDrawGLES, state->activeFramebuffer, state->Context());
}

void FramebufferGLES::ApplyPendingBackBufferLoad()
{
    const ContextStateGLES* state = CurrentContextStateGLES();
    if (state != nullptr && state->activeFramebuffer == state->backBufferFramebuffer && state->pendingBind)
        ApplyPendingLoadActions();
}

void FramebufferGLES::DiscardBackBufferDepthStencil()
{
    DiscardDepthStencil(true, false);
}

void FramebufferGLES::ForgetSurface(const RenderSurfaceBase* surface)
{
    if (s_ContextStates == nullptr)
        return;
    for (size_t i = 0; i < s_ContextStates->Count(); ++i)
    {
        ContextStateGLES* state = s_ContextStates->RecordAt(i);
        state->activeKeyValid = false;
        if (ForgetSetupSurfaceGLES(state->requestedColor, state->requestedColorCount, state->requestedDepth, surface))
            state->requestedValid = false;
        if (ForgetSetupSurfaceGLES(state->boundColor, state->boundColorCount, state->boundDepth, surface))
            state->boundValid = false;
        // Slices of layered surfaces are read through it: made again when needed.
        if (state->extraFramebuffer != 0 && gGL != nullptr && gGL->GetCurrentContext() == state->Context())
        {
            ContextObjectGLES extra = {state->extraFramebuffer, state->Context()};
            gGL->DeleteFramebuffer(extra, {state->backBufferFramebuffer, state->Context()});
            state->extraFramebuffer = 0;
        }
        auto& records = state->framebuffers;
        for (auto it = records.begin(); it != records.end();)
        {
            const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(surface);
            const bool uses = !it->external && surface != nullptr && it->key.Uses(surface->textureID, gles->renderbuffer, gles->stencilRenderbuffer);
            if (it->color != surface && it->depth != surface && !uses)
            {
                ++it;
                continue;
            }
            // Framebuffers made here belong to that context: delete them only while the call
            // layer works in it (it rebinds the back buffer where one was bound).
            if (!it->external && it->name != 0 && gGL != nullptr && gGL->GetCurrentContext() == state->Context())
            {
                ContextObjectGLES made = {it->name, state->Context()};
                gGL->DeleteFramebuffer(made, {state->backBufferFramebuffer != it->name ? state->backBufferFramebuffer : 0u, state->Context()});
            }
            else if (!it->external && it->name != 0)
                state->releasedFramebuffers.push_back(it->name);
            if (state->backBufferFramebuffer == it->name)
                state->backBufferFramebuffer = 0;
            if (state->activeFramebuffer == it->name)
                state->activeFramebuffer = 0;
            it = records.erase(it);
        }
    }
}

void FramebufferGLES::ReleasePendingFramebuffers()
{
    ContextStateGLES* state = CurrentContextStateGLES();
    if (state == nullptr || gGL == nullptr || gGL->GetCurrentContext() != state->Context())
        return;
    for (uint32_t name : state->releasedFramebuffers)
    {
        ContextObjectGLES made = {name, state->Context()};
        gGL->DeleteFramebuffer(made, {state->backBufferFramebuffer != name ? state->backBufferFramebuffer : 0u, state->Context()});
    }
    state->releasedFramebuffers.clear();
}

void ClearCurrentFramebufferGLES(uint32_t flags, const float color[4], float depth, int32_t stencil, bool scissored)
{
    GLbitfield mask = 0;
    if (scissored)
        gGL->Enable(kGLESScissorTest);
    else
        gGL->Disable(kGLESScissorTest);
    const bool clearColor = (flags & kGfxClearColor) != 0;
    const bool clearDepth = (flags & kGfxClearDepth) != 0;
    const bool clearStencil = (flags & kGfxClearStencil) != 0;
    mask |= clearColor ? GL_COLOR_BUFFER_BIT : 0u;
    mask |= clearDepth ? GL_DEPTH_BUFFER_BIT : 0u;
    mask |= clearStencil ? GL_STENCIL_BUFFER_BIT : 0u;
    if (clearColor && GetGraphicsCaps().gles.hasCoverageSample)
        mask |= 0x8000; // the coverage buffer
    if (gDeviceStateGLES != nullptr && gDeviceStateGLES->device != nullptr)
    {
        // Through the state cache: the opened masks stay as the bound states' own.
        GfxDeviceGLES& device = *static_cast<GfxDeviceGLES*>(gDeviceStateGLES->device);
        device.OpenWriteMasksForClear(clearColor, device.GetActiveRenderTargetCount(), clearDepth, clearStencil);
    }
    else
    {
        if (clearColor)
            gGL->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (clearDepth)
            gGL->glDepthMask(GL_TRUE);
        if (clearStencil)
            gGL->glStencilMask(0xFF);
    }
    gGL->Clear(mask, color, depth, stencil, false);
}

// ---------------------------------------------------------------------------------------------
// GL errors

const char* GetGLErrorTextGLES(GLenum error)
{
    switch (error)
    {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM: enum argument out of range";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE: Numeric argument out of range";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case GL_STACK_OVERFLOW_KHR: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case GL_STACK_UNDERFLOW_KHR: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

void ReportGLErrorGLES(const char* prefix, const char* text, const char* file, int32_t line)
{
    if (prefix != nullptr && *prefix != '\0')
        DebugStringToFile(FormatString("%s: %s", prefix, text).c_str(), kLogModeAssert, file, line);
    else
        DebugStringToFile(text, kLogModeAssert, file, line);
}

bool CheckGLErrorsGLES(const char* prefix, const char* file, int32_t line)
{
    // A driver that keeps answering errors must not keep the check going.
    constexpr int kMaxReportedErrors = 11;
    if (gGL == nullptr || gGL->glGetError == nullptr)
        return true;
    int reported = 0;
    for (GLenum error = gGL->glGetError(); error != GL_NO_ERROR; error = gGL->glGetError())
    {
        ReportGLErrorGLES(prefix, GetGLErrorTextGLES(error), file, line);
        if (++reported == kMaxReportedErrors)
        {
            PrintConsole("GLES: error count exceeds %i, stop reporting errors\n", kMaxReportedErrors - 1);
            break;
        }
    }
    return reported == 0;
}
