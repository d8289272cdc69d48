// The fixture of the call layer's tests on Mesa: a surfaceless context at level 2, the process's
// caps filled from it, a call layer of the test's own working in that context and published as
// the active one, reset into the GL defaults through a state record of its own.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"

namespace glestest
{
class CallLayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KESTU_REQUIRE_GLES_CONTEXT(m_Context);
        ASSERT_EQ(2, InitCallLayer(m_Api, GetGraphicsCaps()));
        m_Api.SetCurrentContextState(ContextHandle());
        m_SavedApi = gGL;
        gGL = &m_Api;
        m_State.api = &m_Api;
        m_Api.Reset(m_State);
        m_Ready = true;
    }

    void TearDown() override
    {
        if (!m_Ready)
            return;
        gGL = m_SavedApi;
        GetGraphicsCaps().Shutdown();
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }

    uint64_t ContextHandle() const { return reinterpret_cast<uintptr_t>(m_Context.Context()); }

    GLint Integer(GLenum name) const
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    SurfacelessContext m_Context;
    ApiGLES m_Api;
    DeviceStateGLES m_State;
    ApiGLES* m_SavedApi = nullptr;
    bool m_Ready = false;
};

// A program of the blitter's texts at level 2, linked on the current context (0 when not).
GLuint LinkTestProgram(ApiGLES& api);
// A framebuffer with an RGBA8 texture of the size attached (its texture in texture).
GLuint MakeColorFramebuffer(int32_t width, int32_t height, GLuint& texture);
// The RGBA8 pixels of the bound read framebuffer, rows from the bottom.
std::string ReadPixels(int32_t width, int32_t height);
// Pixels as "r g b a" groups joined by "; ", for readable comparisons.
std::string PixelText(const uint8_t* rgba, int32_t count);
}
