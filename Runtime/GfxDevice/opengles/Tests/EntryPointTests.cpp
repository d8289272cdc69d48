// The entry-point table: which names the loader asks for and in what order, which name fills a
// slot, and what the table holds on Mesa.
#include <gtest/gtest.h>
#include <EGL/egl.h>
#include <dlfcn.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"

using glestest::RecordingLookup;

namespace
{
// The start-up names as the loader must ask them: glIsEnabled comes 40th and again after
// glGetVertexAttribiv.
const char* const kStartupNames[] = {
    "glActiveTexture", "glAttachShader", "glBindAttribLocation", "glBindBuffer", "glBindFramebuffer", "glBindRenderbuffer",
    "glBindTexture", "glBlendEquation", "glBlendEquationSeparate", "glBlendFuncSeparate", "glBufferData", "glBufferSubData",
    "glCheckFramebufferStatus", "glClear", "glClearColor", "glClearDepthf", "glClearStencil", "glColorMask", "glCompileShader",
    "glCompressedTexImage2D", "glCompressedTexSubImage2D", "glCopyTexImage2D", "glCopyTexSubImage2D", "glCreateProgram",
    "glCreateShader", "glCullFace", "glDeleteBuffers", "glDeleteFramebuffers", "glDeleteProgram", "glDeleteRenderbuffers",
    "glDeleteShader", "glDeleteTextures", "glDepthFunc", "glDepthMask", "glDetachShader", "glDisable",
    "glDisableVertexAttribArray", "glDrawArrays", "glDrawElements", "glIsEnabled", "glEnable", "glEnableVertexAttribArray",
    "glFinish", "glFlush", "glFramebufferRenderbuffer", "glGetRenderbufferParameteriv", "glFramebufferTexture2D",
    "glFramebufferTexture3D", "glFrontFace", "glGenBuffers", "glGenerateMipmap", "glGenFramebuffers", "glGenRenderbuffers",
    "glGenTextures", "glGetActiveAttrib", "glGetActiveUniform", "glGetAttribLocation", "glGetError",
    "glGetFramebufferAttachmentParameteriv", "glGetIntegerv", "glGetProgramiv", "glGetProgramInfoLog", "glValidateProgram",
    "glGetShaderiv", "glGetShaderSource", "glGetShaderInfoLog", "glGetShaderPrecisionFormat", "glGetString",
    "glGetTexParameteriv", "glGetUniformiv", "glGetUniformLocation", "glGetVertexAttribiv", "glIsEnabled", "glLinkProgram",
    "glPixelStorei", "glPolygonOffset", "glReadPixels", "glRenderbufferStorage", "glScissor", "glShaderSource",
    "glStencilFuncSeparate", "glStencilMask", "glStencilOpSeparate", "glTexImage2D", "glTexImage2DMultisample",
    "glTexParameterf", "glTexParameteri", "glTexParameteriv", "glTexSubImage2D", "glUniform1fv", "glUniform1i", "glUniform1iv",
    "glUniform1uiv", "glUniform2fv", "glUniform2iv", "glUniform2uiv", "glUniform3fv", "glUniform3iv", "glUniform3uiv",
    "glUniform4fv", "glUniform4iv", "glUniform4uiv", "glUniformMatrix3fv", "glUniformMatrix4fv", "glUseProgram",
    "glVertexAttrib4f", "glVertexAttrib4fv", "glVertexAttribPointer", "glViewport", "glGenQueries", "glDeleteQueries",
    "glBeginQuery", "glEndQuery", "glBindVertexArray", "glIsVertexArray", "glDeleteVertexArrays", "glGenVertexArrays",
    "glBeginTransformFeedback", "glEndTransformFeedback", "glTransformFeedbackVaryings", "glBindTransformFeedback",
    "glDeleteTransformFeedbacks", "glGenTransformFeedbacks", "glTexImage3D", "glTexSubImage3D", "glCompressedTexSubImage3D",
    "glTexStorage2D", "glTexStorage3D", "glBlitFramebuffer", "glRenderbufferStorageMultisample", "glGetStringi",
    "glGetIntegeri_v", "glMapBufferRange", "glUnmapBuffer", "glFlushMappedBufferRange", "glInvalidateFramebuffer",
    "glDrawArraysInstanced", "glDrawElementsInstanced", "glCopyBufferSubData", "glDrawBuffers", "glReadBuffer",
    "glFramebufferTextureLayer", "glFramebufferTexture", "glBindBufferBase", "glGetActiveUniformsiv", "glGetUniformBlockIndex",
    "glGetUniformIndices", "glGetActiveUniformBlockiv", "glGetActiveUniformBlockName", "glUniformBlockBinding",
    "glVertexAttribIPointer", "glGetProgramBinary", "glProgramBinary", "glProgramParameteri", "glGenSamplers",
    "glDeleteSamplers", "glBindSampler", "glSamplerParameteri", "glGetInternalformativ", "glFenceSync", "glClientWaitSync",
    "glDeleteSync", "glProgramUniform1fv", "glProgramUniform1iv", "glProgramUniform2fv", "glProgramUniform2iv",
    "glProgramUniform3fv", "glProgramUniform3iv", "glProgramUniform4fv", "glProgramUniform4iv", "glProgramUniformMatrix2fv",
    "glProgramUniformMatrix3fv", "glProgramUniformMatrix4fv", "glProgramUniformMatrix2x3fv", "glProgramUniformMatrix3x2fv",
    "glProgramUniformMatrix2x4fv", "glProgramUniformMatrix4x2fv", "glProgramUniformMatrix3x4fv", "glProgramUniformMatrix4x3fv",
    "glProgramUniform1uiv", "glProgramUniform2uiv", "glProgramUniform3uiv", "glProgramUniform4uiv", "glBindImageTexture",
    "glDispatchCompute", "glDispatchComputeIndirect", "glGetProgramInterfaceiv", "glGetProgramResourceName",
    "glGetProgramResourceiv", "glDrawArraysIndirect", "glDrawElementsIndirect", "glMemoryBarrier", "glPatchParameteri",
    "glCopyImageSubData", "glTexStorage3DMultisample", "glGetQueryObjectui64v", "glDrawBuffer", "glPolygonMode", "glClearDepth",
    "glDrawElementsBaseVertex", "glDrawElementsInstancedBaseVertex", "glBlendFuncSeparatei", "glBlendEquationi",
    "glBlendEquationSeparatei", "glColorMaski",
};
constexpr size_t kStartupCount = sizeof(kStartupNames) / sizeof(kStartupNames[0]);

class GLESEntryPoints : public testing::Test
{
protected:
    void TearDown() override { glestest::SetExtensionBits({}); }

    std::vector<std::string> AfterStartup(const RecordingLookup& lookup) const
    {
        const std::vector<std::string>& names = lookup.Names();
        return names.size() < kStartupCount ? std::vector<std::string>() : std::vector<std::string>(names.begin() + kStartupCount, names.end());
    }

    RecordingLookup m_Lookup;
    ApiGLES m_Api;
};
}

TEST_F(GLESEntryPoints, BaseLoadAsksForTheStringAndIntegerQueriesOnly)
{
    LoadGLESBaseEntryPoints(m_Api, &RecordingLookup::Lookup);
    EXPECT_EQ((std::vector<std::string>{"glGetString", "glGetIntegerv", "glGetStringi"}), m_Lookup.Names());
}

TEST_F(GLESEntryPoints, FullLoadAsksTheStartupNamesInOrderThenOnlyForEmptySlots)
{
    // Nothing is found and one extension is listed: every later step asks for its names, the
    // extension groups only for the listed extension.
    glestest::SetExtensionBits({"GL_OES_vertex_array_object"});
    LoadGLESEntryPoints(m_Api, 2, &RecordingLookup::Lookup);
    ASSERT_GE(m_Lookup.Names().size(), kStartupCount);
    EXPECT_EQ(std::vector<std::string>(kStartupNames, kStartupNames + kStartupCount), std::vector<std::string>(m_Lookup.Names().begin(), m_Lookup.Names().begin() + kStartupCount));
    EXPECT_EQ("glIsEnabled", m_Lookup.Names()[39]);
    const std::vector<std::string> later = {
        "glGetTextureParameteriv", "glGetTextureLevelParameteriv",
        "glRenderbufferStorageMultisampleEXT", "glFramebufferTexture2DMultisampleEXT", "glRenderbufferStorageMultisampleIMG",
        "glFramebufferTexture2DMultisampleIMG", "glRenderbufferStorageMultisampleAPPLE", "glResolveMultisampleFramebufferAPPLE",
        "glRenderbufferStorageMultisampleNV",
        "glDebugMessageControlKHR", "glDebugMessageCallbackKHR", "glDebugMessageInsertKHR", "glObjectLabelKHR", "glGetObjectLabelKHR",
        "glPushDebugGroupKHR", "glPopDebugGroupKHR", "glPushGroupMarkerEXT", "glPopGroupMarkerEXT", "glLabelObjectEXT", "glGetObjectLabelEXT",
        "glGenQueriesEXT", "glDeleteQueriesEXT", "glBeginQueryEXT", "glEndQueryEXT", "glGetQueryObjectui64vEXT",
        "glGenQueriesEXT", "glDeleteQueriesEXT", "glBeginQueryEXT", "glEndQueryEXT", "glGetQueryObjectui64vNV",
        "glBindVertexArrayOES", "glDeleteVertexArraysOES", "glGenVertexArraysOES",
        "glTexImage2DMultisample", "glTexStorage2DMultisample",
    };
    EXPECT_EQ(later, AfterStartup(m_Lookup));

    // Everything is found: the later steps ask only for what the start-up left empty.
    RecordingLookup all;
    all.findAll = true;
    glestest::SetExtensionBits({});
    LoadGLESEntryPoints(m_Api, 2, &RecordingLookup::Lookup);
    const std::vector<std::string> empty = {
        "glGetTextureParameteriv", "glGetTextureLevelParameteriv", "glRenderbufferStorageMultisampleEXT",
        "glFramebufferTexture2DMultisampleEXT", "glResolveMultisampleFramebufferAPPLE",
        "glDebugMessageControlKHR", "glDebugMessageCallbackKHR", "glDebugMessageInsertKHR", "glObjectLabelKHR", "glGetObjectLabelKHR",
        "glPushDebugGroupKHR", "glPopDebugGroupKHR", "glPushGroupMarkerEXT", "glPopGroupMarkerEXT", "glLabelObjectEXT", "glGetObjectLabelEXT",
        "glTexStorage2DMultisample",
    };
    EXPECT_EQ(empty, AfterStartup(all));
    // A desktop level asks the debug names without the suffix.
    RecordingLookup desktop;
    ApiGLES desktopApi;
    LoadGLESEntryPoints(desktopApi, 10, &RecordingLookup::Lookup);
    const std::vector<std::string> names = desktop.Names();
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "glDebugMessageControl"));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "glDebugMessageControlKHR"));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "glTexBuffer"));
}

TEST_F(GLESEntryPoints, ExtensionFormsFillOnlyTheSlotsTheCoreLeftEmpty)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> extensions;
        std::vector<std::string> found;
        const char* slotHolds; // the name whose function ends in the slot, or "" for none
        int slot;              // 0 glDrawBuffers, 1 glRenderbufferStorageMultisample
    };
    const Case cases[] = {
        {"extension form of a missing core function", {"GL_EXT_draw_buffers"}, {"glDrawBuffersEXT"}, "glDrawBuffersEXT", 0},
        {"core function found", {"GL_EXT_draw_buffers"}, {"glDrawBuffers", "glDrawBuffersEXT"}, "glDrawBuffers", 0},
        {"extension not listed", {}, {"glDrawBuffersEXT"}, "", 0},
        {"the NV form only without the EXT extension", {"GL_EXT_draw_buffers", "GL_NV_draw_buffers"}, {"glDrawBuffersNV"}, "", 0},
        {"render-to-texture form replaces the core one", {}, {"glRenderbufferStorageMultisample", "glRenderbufferStorageMultisampleEXT"}, "glRenderbufferStorageMultisampleEXT", 1},
        {"APPLE form while still empty", {}, {"glRenderbufferStorageMultisampleAPPLE"}, "glRenderbufferStorageMultisampleAPPLE", 1},
        {"APPLE form never over the core one", {}, {"glRenderbufferStorageMultisample", "glRenderbufferStorageMultisampleAPPLE"}, "glRenderbufferStorageMultisample", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        glestest::SetExtensionBits(c.extensions);
        RecordingLookup lookup;
        lookup.found.insert(c.found.begin(), c.found.end());
        ApiGLES api;
        LoadGLESEntryPoints(api, 2, &RecordingLookup::Lookup);
        void* expected = *c.slotHolds != '\0' ? RecordingLookup::AddressOf(c.slotHolds) : nullptr;
        void* actual = c.slot == 0 ? reinterpret_cast<void*>(api.glDrawBuffers) : reinterpret_cast<void*>(api.glRenderbufferStorageMultisample);
        EXPECT_EQ(expected, actual);
    }
}

TEST_F(GLESEntryPoints, MesaTableHoldsWhatTheDriverExportsAndNoStubs)
{
    glestest::SurfacelessContext context;
    KESTU_REQUIRE_GLES_CONTEXT(context);
    GLESExtensionList extensions(MemLabelIdentifier::GfxDevice);
    m_Api.LoadTable(2, extensions);
    // The start-up lookup of the desktop timer query finds nothing.
    EXPECT_EQ(nullptr, LookupGLESEntryPoint("glGetQueryObjectui64v", -1));

    EXPECT_NE(nullptr, m_Api.glTexStorage2D);
    EXPECT_NE(nullptr, m_Api.glDrawElementsBaseVertex);
    EXPECT_NE(nullptr, m_Api.glBlendFuncSeparatei);
    EXPECT_NE(nullptr, m_Api.glCopyImageSubData);
    EXPECT_NE(nullptr, m_Api.glDispatchCompute);
    EXPECT_EQ(nullptr, m_Api.glDrawBuffer);
    EXPECT_EQ(nullptr, m_Api.glPolygonMode);
    EXPECT_EQ(nullptr, m_Api.glClearDepth);
    EXPECT_EQ(nullptr, m_Api.glTexImage2DMultisample);
    // GL_EXT_debug_label is listed though the program exports neither function: EGL has them.
    ASSERT_TRUE(HasGLESExtension(kGL_EXT_debug_label));
    EXPECT_NE(nullptr, m_Api.glLabelObjectEXT);
    EXPECT_NE(nullptr, m_Api.glGetObjectLabelEXT);
    // The timer query comes in its listed extension form.
    ASSERT_TRUE(HasGLESExtension(kGL_EXT_disjoint_timer_query));
    EXPECT_EQ(reinterpret_cast<void*>(eglGetProcAddress("glGetQueryObjectui64vEXT")), reinterpret_cast<void*>(m_Api.glGetQueryObjectui64v));
    // EGL answers stubs for names the driver lacks; with their extensions unlisted they stay out,
    // and the core multisample storage is kept.
    EXPECT_NE(nullptr, reinterpret_cast<void*>(eglGetProcAddress("glRenderbufferStorageMultisampleAPPLE")));
    EXPECT_EQ(nullptr, LookupGLESEntryPoint("glRenderbufferStorageMultisampleAPPLE", kGL_APPLE_framebuffer_multisample));
    EXPECT_EQ(nullptr, LookupGLESEntryPoint("glRenderbufferStorageMultisampleEXT", kGL_EXT_multisampled_render_to_texture));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "glRenderbufferStorageMultisample"), reinterpret_cast<void*>(m_Api.glRenderbufferStorageMultisample));
    EXPECT_EQ(nullptr, m_Api.glResolveMultisampleFramebufferAPPLE);
    EXPECT_EQ(nullptr, m_Api.glFramebufferTexture2DMultisampleEXT);
    EXPECT_EQ(nullptr, m_Api.glPushGroupMarkerEXT) << "GL_EXT_debug_marker is not listed";

    // The table's functions are the driver's: a call through it reaches the context.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))), reinterpret_cast<const char*>(m_Api.glGetString(GL_RENDERER)));
}
