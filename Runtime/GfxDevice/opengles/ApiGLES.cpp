#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
constinit const BootConfig::Parameter<bool> g_GLESNoExtensions("no-extensions", false);

// Made with the first state and freed with the last, so no static destructor frees memory.
dynamic_array<GLESContextState*>* s_GLESContextStates = nullptr;
GLESContextState* s_CurrentGLESContextState = nullptr;
void* s_GLESMasterContext = nullptr;

GLESEntryPoints LoadGLESEntryPoints()
{
    GLESEntryPoints points;
    points.renderbufferStorageMultisampleAPPLE = reinterpret_cast<decltype(points.renderbufferStorageMultisampleAPPLE)>(eglGetProcAddress("glRenderbufferStorageMultisampleAPPLE"));
    points.resolveMultisampleFramebufferAPPLE = reinterpret_cast<decltype(points.resolveMultisampleFramebufferAPPLE)>(eglGetProcAddress("glResolveMultisampleFramebufferAPPLE"));
    points.discardFramebufferEXT = reinterpret_cast<decltype(points.discardFramebufferEXT)>(eglGetProcAddress("glDiscardFramebufferEXT"));
    return points;
}

GLESFramebufferRecord* FindGLESFramebufferRecord(GLESContextState& state, const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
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
        if (TextureIdMapEntry* entry = TextureIdMap::GetResource(surface->textureID); entry != nullptr && entry->name != 0)
        {
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, entry->name, 0);
            return true;
        }
    }
    if (renderbuffer != 0)
    {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
        return true;
    }
    return false;
}

bool GLESSurfaceHasNativeObject(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    if (static_cast<const RenderSurfaceGLES*>(surface)->renderbuffer != 0)
        return true;
    const TextureIdMapEntry* entry = surface->textureID != 0 ? TextureIdMap::GetResource(surface->textureID) : nullptr;
    return entry != nullptr && entry->name != 0;
}

const char* const kBlitVertexSource =
    "#version 100\n"
    "attribute vec2 a_Position;\n"
    "varying vec2 v_UV;\n"
    "void main() { v_UV = a_Position * 0.5 + 0.5; gl_Position = vec4(a_Position, 0.0, 1.0); }\n";
const char* const kBlitFragmentSource =
    "#version 100\n"
    "precision mediump float;\n"
    "uniform sampler2D u_Texture;\n"
    "varying vec2 v_UV;\n"
    "void main() { gl_FragColor = texture2D(u_Texture, v_UV); }\n";
// Linear rendering into an sRGB-less display buffer: encode on the way out.
const char* const kBlitFragmentSourceSRGB =
    "#version 100\n"
    "precision mediump float;\n"
    "uniform sampler2D u_Texture;\n"
    "varying vec2 v_UV;\n"
    "void main() { vec4 c = texture2D(u_Texture, v_UV); gl_FragColor = vec4(pow(c.rgb, vec3(1.0 / 2.2)), c.a); }\n";

struct BlitterGLESState
{
    GLuint programs[2] = {};
    GLuint vertexBuffer = 0;
    bool failed = false;
};
BlitterGLESState s_BlitterGLES;

GLuint CompileBlitShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        ErrorStringMsg("OpenGL ES blit shader failed to compile: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkBlitProgram(const char* fragmentSource)
{
    GLuint vertex = CompileBlitShader(GL_VERTEX_SHADER, kBlitVertexSource);
    GLuint fragment = CompileBlitShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (vertex == 0 || fragment == 0)
    {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "a_Position");
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        ErrorString("OpenGL ES blit program failed to link");
        glDeleteProgram(program);
        return 0;
    }
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_Texture"), 0);
    return program;
}
}

GLESContextState* GetGLESContextState(void* contextHandle)
{
    if (contextHandle == nullptr)
        return nullptr;
    if (s_GLESContextStates == nullptr)
        s_GLESContextStates = KESTU_NEW(dynamic_array<GLESContextState*>, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
    for (GLESContextState* state : *s_GLESContextStates)
    {
        if (state->handle == contextHandle)
            return state;
    }
    GLESContextState* state = KESTU_NEW(GLESContextState, MemLabelIdentifier::GfxDevice);
    state->handle = contextHandle;
    s_GLESContextStates->push_back(state);
    return state;
}

void DestroyGLESContextState(void* contextHandle)
{
    if (s_GLESContextStates == nullptr)
        return;
    auto it = std::find_if(s_GLESContextStates->begin(), s_GLESContextStates->end(), [contextHandle](const GLESContextState* state) { return state->handle == contextHandle; });
    if (it == s_GLESContextStates->end())
        return;
    GLESContextState* state = *it;
    if (s_CurrentGLESContextState == state)
        s_CurrentGLESContextState = nullptr;
    s_GLESContextStates->erase(it);
    KESTU_DELETE(state, MemLabelIdentifier::GfxDevice);
    if (s_GLESContextStates->empty())
    {
        KESTU_DELETE(s_GLESContextStates, MemLabelIdentifier::GfxDevice);
        s_GLESContextStates = nullptr;
    }
}

void* GetCurrentGLESContextHandle()
{
    return s_CurrentGLESContextState != nullptr ? s_CurrentGLESContextState->handle : nullptr;
}

GLESEntryPoints& GetGLESEntryPoints()
{
    static GLESEntryPoints s_Points = LoadGLESEntryPoints();
    return s_Points;
}

void ApiGLES::SetCurrentContextState(GLESContextState* state)
{
    s_CurrentGLESContextState = state;
}

GLESContextState* ApiGLES::GetCurrentContextState()
{
    return s_CurrentGLESContextState;
}

void ApiGLES::BindFramebuffer(int index, uint32_t framebuffer)
{
    GLESContextState* state = s_CurrentGLESContextState;
    const int slot = index == 1 ? 1 : 0;
    if (state != nullptr && state->boundFramebuffer[slot] == framebuffer)
        return;
    glBindFramebuffer(slot == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, framebuffer);
    if (state != nullptr)
        state->boundFramebuffer[slot] = framebuffer;
}

void ApiGLES::BindTexture(int unit, uint32_t target, uint32_t texture)
{
    if (unit < 0 || unit >= GLESContextState::kTextureUnits)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(target, texture);
    if (s_CurrentGLESContextState != nullptr)
        s_CurrentGLESContextState->boundTextures[unit] = texture;
}

void ApiGLES::UnbindTextureFromAllUnits(uint32_t texture)
{
    GLESContextState* state = s_CurrentGLESContextState;
    if (state == nullptr || texture == 0)
        return;
    for (int unit = 0; unit < GLESContextState::kTextureUnits; ++unit)
    {
        if (state->boundTextures[unit] != texture)
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        state->boundTextures[unit] = 0;
    }
    glActiveTexture(GL_TEXTURE0);
}

bool ApiGLES::ExtensionStringHas(const char* extensions, const char* name)
{
    if (extensions == nullptr || name == nullptr || *name == '\0')
        return false;
    const size_t length = strlen(name);
    for (const char* at = strstr(extensions, name); at != nullptr; at = strstr(at + 1, name))
    {
        const bool startsWord = at == extensions || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool ApiGLES::HasExtension(const char* name)
{
    if (g_GLESNoExtensions || name == nullptr)
        return false;
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    if (major >= 3)
    {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            if (extension != nullptr && strcmp(extension, name) == 0)
                return true;
        }
        return false;
    }
    return ExtensionStringHas(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

bool ContextGLES::CreateMaster()
{
    if (s_GLESMasterContext == nullptr)
        s_GLESMasterContext = GetProbeGLESContext();
    if (s_GLESMasterContext == nullptr)
    {
        ErrorString("OpenGL ES: the shell has no context to share objects with");
        return false;
    }
    ApiGLES::SetCurrentContextState(GetGLESContextState(s_GLESMasterContext));
    return true;
}

void* ContextGLES::GetMaster()
{
    return s_GLESMasterContext;
}

void ContextGLES::DestroyMaster()
{
    if (s_GLESMasterContext != nullptr)
        DestroyGLESContextState(s_GLESMasterContext);
    s_GLESMasterContext = nullptr;
}

void FramebufferGLES::RegisterExternalFramebuffer(const RenderSurfaceBase* color, const RenderSurfaceBase* depth, uint32_t framebuffer)
{
    GLESContextState* state = s_CurrentGLESContextState;
    if (state == nullptr)
        return;
    if (GLESFramebufferRecord* record = FindGLESFramebufferRecord(*state, color, depth))
    {
        if (!record->external && record->name != 0 && record->name != framebuffer)
            glDeleteFramebuffers(1, &record->name);
        record->name = framebuffer;
        record->external = true;
        return;
    }
    state->framebuffers.push_back({color, depth, framebuffer, true});
}

uint32_t FramebufferGLES::GetOrCreateFramebuffer(const RenderTargetSetup& setup)
{
    GLESContextState* state = s_CurrentGLESContextState;
    const RenderSurfaceBase* color = setup.colorCount > 0 ? setup.color[0] : nullptr;
    if (state == nullptr)
        return 0;
    if (GLESFramebufferRecord* record = FindGLESFramebufferRecord(*state, color, setup.depth))
        return record->name;
    if (!GLESSurfaceHasNativeObject(color) && !GLESSurfaceHasNativeObject(setup.depth))
        return 0;
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    ApiGLES::BindFramebuffer(0, framebuffer);
    AttachGLESSurface(GL_COLOR_ATTACHMENT0, color);
    AttachGLESSurface(GL_DEPTH_ATTACHMENT, setup.depth);
    state->framebuffers.push_back({color, setup.depth, framebuffer, false});
    return framebuffer;
}

void FramebufferGLES::Activate(const RenderTargetSetup& setup)
{
    const uint32_t framebuffer = GetOrCreateFramebuffer(setup);
    ApiGLES::BindFramebuffer(0, framebuffer);
    GLESContextState* state = s_CurrentGLESContextState;
    if (state == nullptr)
        return;
    state->activeFramebuffer = framebuffer;
    state->pendingColorClear = setup.colorCount > 0 && setup.colorLoadAction[0] == kRenderBufferLoadClear;
    state->pendingColorDontCare = setup.colorCount > 0 && setup.colorLoadAction[0] == kRenderBufferLoadDontCare;
    state->pendingDepthClear = setup.depth != nullptr && setup.depthLoadAction == kRenderBufferLoadClear;
    state->pendingDepthDontCare = setup.depth != nullptr && setup.depthLoadAction == kRenderBufferLoadDontCare;
}

void FramebufferGLES::ApplyPendingLoadActions()
{
    GLESContextState* state = s_CurrentGLESContextState;
    if (state == nullptr)
        return;
    ApiGLES::BindFramebuffer(0, state->activeFramebuffer);
    if (state->pendingColorDontCare || state->pendingDepthDontCare)
    {
        GLenum attachments[3];
        GLsizei count = 0;
        const bool isDefault = state->activeFramebuffer == 0;
        if (state->pendingColorDontCare)
            attachments[count++] = isDefault ? GL_COLOR : GL_COLOR_ATTACHMENT0;
        if (state->pendingDepthDontCare)
        {
            attachments[count++] = isDefault ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
            attachments[count++] = isDefault ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
        }
        GfxDevice* device = IsGfxDeviceCreated() ? &GetRealGfxDevice() : nullptr;
        if (device != nullptr && device->GetRenderer() != kGfxRendererOpenGLES20)
            glInvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, count, attachments);
    }
    const float black[4] = {0, 0, 0, 0};
    const uint32_t clearFlags = (state->pendingColorClear ? kGfxClearColor : 0u) | (state->pendingDepthClear ? kGfxClearDepth | kGfxClearStencil : 0u);
    if (clearFlags != 0)
        ClearCurrentFramebufferGLES(clearFlags, black, 1.0f, 0);
    state->pendingColorClear = state->pendingColorDontCare = false;
    state->pendingDepthClear = state->pendingDepthDontCare = false;
}

void FramebufferGLES::ForgetSurface(const RenderSurfaceBase* surface)
{
    if (s_GLESContextStates == nullptr)
        return;
    for (GLESContextState* state : *s_GLESContextStates)
    {
        auto& records = state->framebuffers;
        for (auto it = records.begin(); it != records.end();)
        {
            if (it->color != surface && it->depth != surface)
            {
                ++it;
                continue;
            }
            // Framebuffers made here belong to that context: delete them only while it is current.
            if (!it->external && it->name != 0 && state == s_CurrentGLESContextState)
                glDeleteFramebuffers(1, &it->name);
            for (uint32_t& bound : state->boundFramebuffer)
            {
                if (bound == it->name)
                    bound = GLESContextState::kUnknownBinding;
            }
            it = records.erase(it);
        }
    }
}

void ClearCurrentFramebufferGLES(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    GLbitfield mask = 0;
    glDisable(GL_SCISSOR_TEST);
    if (flags & kGfxClearColor)
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(color[0], color[1], color[2], color[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kGfxClearDepth)
    {
        glDepthMask(GL_TRUE);
        glClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kGfxClearStencil)
    {
        glStencilMask(0xFF);
        glClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask != 0)
        glClear(mask);
}

bool BlitterGLES::CreateShader()
{
    if (s_BlitterGLES.programs[0] != 0)
        return true;
    if (s_BlitterGLES.failed)
        return false;
    s_BlitterGLES.programs[0] = LinkBlitProgram(kBlitFragmentSource);
    s_BlitterGLES.programs[1] = LinkBlitProgram(kBlitFragmentSourceSRGB);
    if (s_BlitterGLES.programs[0] == 0 || s_BlitterGLES.programs[1] == 0)
    {
        Destroy();
        s_BlitterGLES.failed = true;
        return false;
    }
    const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenBuffers(1, &s_BlitterGLES.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, s_BlitterGLES.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    return true;
}

void BlitterGLES::Destroy()
{
    for (GLuint& program : s_BlitterGLES.programs)
    {
        if (program != 0)
            glDeleteProgram(program);
        program = 0;
    }
    if (s_BlitterGLES.vertexBuffer != 0)
        glDeleteBuffers(1, &s_BlitterGLES.vertexBuffer);
    s_BlitterGLES = BlitterGLESState();
}

bool BlitTextureGLES(uint32_t textureID, int32_t width, int32_t height, bool srgbDecode)
{
    const TextureIdMapEntry* entry = TextureIdMap::GetResource(textureID);
    if (entry == nullptr || entry->name == 0 || !BlitterGLES::CreateShader())
        return false;
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(s_BlitterGLES.programs[srgbDecode ? 1 : 0]);
    ApiGLES::BindTexture(0, GL_TEXTURE_2D, entry->name);
    glBindBuffer(GL_ARRAY_BUFFER, s_BlitterGLES.vertexBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    return true;
}
