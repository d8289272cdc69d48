// The sprite-mask stencil states on the real OpenGL ES 3 device (Mesa, surfaceless EGL): a red
// quad over an 8 x 2 target whose left four columns hold stencil 1 lands inside the mask, outside
// it, or everywhere.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MaskInteractionStencil.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"

namespace
{
constexpr int kWidth = 8;
constexpr int kHeight = 2;
constexpr int kMaskColumns = 4;

// Two triangles over the whole target from the vertex index; every fragment red.
const char* const kVertexSource = R"(#version 300 es
void main()
{
    vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
}
)";
const char* const kFragmentSource = R"(#version 300 es
precision mediump float;
out vec4 color;
void main()
{
    color = vec4(1.0, 0.0, 0.0, 1.0);
}
)";

GLuint Compile(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(GL_TRUE, compiled);
    return shader;
}

class MaskInteractionStencilGLES : public glestest::GLESDeviceTest
{
protected:
    void SetUp() override
    {
        glestest::GLESDeviceTest::SetUp();
        if (!HasDevice())
            return;
        m_Device = &Device();

        m_Framebuffer = glestest::MakeColorDepthFramebuffer(kWidth, kHeight, m_Renderbuffers);
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));

        m_Program = glCreateProgram();
        const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexSource);
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentSource);
        glAttachShader(m_Program, vertex);
        glAttachShader(m_Program, fragment);
        glLinkProgram(m_Program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        ASSERT_EQ(GL_TRUE, linked);
        glGenVertexArrays(1, &m_VertexArray);
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteVertexArrays(1, &m_VertexArray);
        glDeleteProgram(m_Program);
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteRenderbuffers(2, m_Renderbuffers);
        m_Device = nullptr;
        glestest::GLESDeviceTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }

    // Colour and stencil 0, then stencil 1 in the mask's columns (a scissored clear); the state
    // of the interaction bound through the device; the quad drawn; the pixels read back, bottom
    // row first.
    std::vector<uint8_t> DrawWithInteraction(int32_t interaction)
    {
        // The enables go through the call layer: the device's stencil state trusts its cache.
        gGL->Disable(kGLESDepthTest);
        gGL->Disable(kGLESBlend);
        gGL->Disable(kGLESCullFace);
        gGL->Disable(kGLESStencilTest);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilMask(0xFF);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gGL->Enable(kGLESScissorTest);
        glScissor(0, 0, kMaskColumns, kHeight);
        glClearStencil(1);
        glClear(GL_STENCIL_BUFFER_BIT);
        gGL->Disable(kGLESScissorTest);

        const DeviceStencilState* state = CreateMaskInteractionStencilState(interaction);
        EXPECT_NE(nullptr, state);
        SetMaskInteractionStencilState(*m_Device, state);
        glUseProgram(m_Program);
        glBindVertexArray(m_VertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);
        glUseProgram(0);

        std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0xCD);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        return pixels;
    }

    // Red where the predicate holds for the column, clear elsewhere.
    template<class Predicate>
    static std::vector<uint8_t> Expected(Predicate red)
    {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const bool drawn = red(x);
                pixels.insert(pixels.end(), {uint8_t(drawn ? 255 : 0), 0, 0, uint8_t(drawn ? 255 : 0)});
            }
        return pixels;
    }

    GraphicsCaps m_SavedCaps = GetGraphicsCaps();
    GfxDevice* m_Device = nullptr;
    GLuint m_Renderbuffers[2] = {};
    GLuint m_Framebuffer = 0;
    GLuint m_Program = 0;
    GLuint m_VertexArray = 0;
};
} // namespace

TEST_F(MaskInteractionStencilGLES, DrawsInsideAndOutside)
{
    EXPECT_EQ(Expected([](int x) { return x < kMaskColumns; }), DrawWithInteraction(kSpriteMaskInteractionVisibleInside)) << "inside the mask";
    EXPECT_EQ(Expected([](int x) { return x >= kMaskColumns; }), DrawWithInteraction(kSpriteMaskInteractionVisibleOutside)) << "outside the mask";
    EXPECT_EQ(Expected([](int) { return true; }), DrawWithInteraction(kSpriteMaskInteractionNone)) << "no interaction";
}
