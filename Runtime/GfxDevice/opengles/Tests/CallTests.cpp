// The call layer's calls that are never cached, on Mesa: which draw entry point serves which
// element draw (recorder), the alpha-only clear, framebuffer blits and renderbuffers (pixels and
// objects read back from the driver).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/Tests/CallLayerTest.h"
#include "Runtime/Testing/LogCollector.h"

using glestest::GLESCallRecorder;

namespace
{
class GLESCalls : public glestest::CallLayerTest
{
};
}

TEST_F(GLESCalls, ElementDrawsPickTheirEntryPoint)
{
    struct Case { const char* what; GfxPrimitiveType topology; int32_t indexSize; int32_t baseVertex; uint32_t instances; bool has32Bit; const char* call; };
    const Case cases[] = {
        {"plain", kPrimitiveTriangles, 2, 0, 1, true, "glDrawElements(0x0004, 6, 0x1403, null)"},
        {"32-bit", kPrimitiveLines, 4, 0, 1, true, "glDrawElements(0x0001, 6, 0x1405, null)"},
        {"base vertex", kPrimitiveTriangles, 2, 5, 1, true, "glDrawElementsBaseVertex(0x0004, 6, 0x1403, null, 5)"},
        {"instanced", kPrimitiveTriangleStrip, 2, 0, 3, true, "glDrawElementsInstanced(0x0005, 6, 0x1403, null, 3)"},
        {"instanced with base vertex", kPrimitivePoints, 2, 2, 3, true, "glDrawElementsInstancedBaseVertex(0x0000, 6, 0x1403, null, 3, 2)"},
        {"32-bit without support", kPrimitiveTriangles, 4, 0, 1, false, nullptr},
        {"quads", kPrimitiveQuads, 2, 0, 1, true, nullptr},
    };
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDrawBaseVertex);
    GLESCallRecorder recorder(m_Api);
    const auto none = [](auto...) {};
    recorder.Script<&ApiGLES::glDrawElements>("glDrawElements", none);
    recorder.Script<&ApiGLES::glDrawElementsBaseVertex>("glDrawElementsBaseVertex", none);
    recorder.Script<&ApiGLES::glDrawElementsInstanced>("glDrawElementsInstanced", none);
    recorder.Script<&ApiGLES::glDrawElementsInstancedBaseVertex>("glDrawElementsInstancedBaseVertex", none);
    GraphicsCaps& caps = GetGraphicsCaps();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        caps.has32BitIndexBuffers = c.has32Bit;
        recorder.ClearCalls();
        LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
        m_Api.DrawElements(c.topology, 0, 6, c.baseVertex, c.instances, c.indexSize);
        if (c.call != nullptr)
        {
            EXPECT_EQ(std::vector<std::string>{c.call}, recorder.Calls());
            EXPECT_TRUE(log.Messages().empty());
        }
        else
        {
            EXPECT_TRUE(recorder.Calls().empty());
            ASSERT_EQ(1u, log.Entries().size());
        }
        if (!c.has32Bit)
        {
            EXPECT_EQ(LogTypeWarning, log.Entries()[0].type);
            EXPECT_EQ("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call", log.Entries()[0].message);
        }
    }
    caps.has32BitIndexBuffers = true;
}

TEST_F(GLESCalls, AlphaOnlyClearKeepsTheColourAndOpensTheMaskAgain)
{
    GLuint texture = 0;
    GLuint framebuffer = glestest::MakeColorFramebuffer(1, 1, texture);
    m_Api.BindFramebuffer(kFramebufferDrawGLES, framebuffer, ContextHandle());
    m_Api.BindFramebuffer(kFramebufferReadGLES, framebuffer, ContextHandle());
    const float start[4] = {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f};
    m_Api.Clear(GL_COLOR_BUFFER_BIT, start, 1.0f, 0, false);
    EXPECT_EQ("10 20 30 40", glestest::ReadPixels(1, 1));
    const float color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    m_Api.Clear(GL_COLOR_BUFFER_BIT, color, 1.0f, 0, true);
    // 0.8 x 255 = 204 in alpha alone.
    EXPECT_EQ("10 20 30 204", glestest::ReadPixels(1, 1));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ((std::vector<GLboolean>{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE}), std::vector<GLboolean>(mask, mask + 4));
    ContextObjectGLES record = {framebuffer, ContextHandle()};
    m_Api.DeleteFramebuffer(record, {0, ContextHandle()});
    glDeleteTextures(1, &texture);
}

TEST_F(GLESCalls, FramebufferBlitsFilterByTheSizes)
{
    // 4 x 4 quadrants from the bottom left: red, green below; blue, white above.
    GLuint sourceTexture = 0, destinationTexture = 0;
    const ContextObjectGLES source = {glestest::MakeColorFramebuffer(4, 4, sourceTexture), ContextHandle()};
    const ContextObjectGLES destination = {glestest::MakeColorFramebuffer(2, 2, destinationTexture), ContextHandle()};
    m_Api.BindFramebuffer(kFramebufferDrawGLES, source.name, source.context);
    const float quadrants[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    glEnable(GL_SCISSOR_TEST);
    for (int q = 0; q < 4; ++q)
    {
        glScissor((q % 2) * 2, (q / 2) * 2, 2, 2);
        m_Api.Clear(GL_COLOR_BUFFER_BIT, quadrants[q], 1.0f, 0, false);
    }
    glDisable(GL_SCISSOR_TEST);
    // Something else bound before: the blit puts it back.
    m_Api.BindFramebuffer(kFramebufferDrawGLES, 0, ContextHandle());
    m_Api.BindFramebuffer(kFramebufferReadGLES, 0, ContextHandle());

    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glBlitFramebuffer>("glBlitFramebuffer");
    m_Api.BlitFramebuffer(source, 1, destination, ContextObjectGLES(), RectInt(0, 0, 4, 4), RectInt(0, 0, 2, 2), 0);
    EXPECT_EQ(1, recorder.Count("glBlitFramebuffer(0, 0, 4, 4, 0, 0, 2, 2, 0x4000, 0x2601)")) << "linear between sizes";
    EXPECT_EQ(1, recorder.Count("glBlitFramebuffer("));
    EXPECT_EQ(0, Integer(GL_DRAW_FRAMEBUFFER_BINDING));
    EXPECT_EQ(0, Integer(GL_READ_FRAMEBUFFER_BINDING));
    // Each destination centre falls on the middle of one uniform quadrant.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, destination.name);
    EXPECT_EQ("255 0 0 255; 0 255 0 255; 0 0 255 255; 255 255 255 255", glestest::ReadPixels(2, 2));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);

    recorder.ClearCalls();
    m_Api.BlitFramebufferSimple(source, 1, destination, 2, 2, 0);
    EXPECT_EQ(1, recorder.Count("glBlitFramebuffer(0, 0, 2, 2, 0, 0, 2, 2, 0x4000, 0x2600)")) << "nearest at one size";
    EXPECT_EQ(1, recorder.Count("glBlitFramebuffer("));

    for (ContextObjectGLES framebuffer : {source, destination})
        m_Api.DeleteFramebuffer(framebuffer, {0, ContextHandle()});
    glDeleteTextures(1, &sourceTexture);
    glDeleteTextures(1, &destinationTexture);
}

TEST_F(GLESCalls, RenderbuffersAreMultisampledWhereAsked)
{
    ASSERT_EQ(4, GetGraphicsCaps().gles.maxSamples) << "Mesa's GL_MAX_SAMPLES (measured)";
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glRenderbufferStorageMultisample>("glRenderbufferStorageMultisample");
    recorder.Wrap<&ApiGLES::glRenderbufferStorage>("glRenderbufferStorage");
    struct Case { int32_t samples; const char* call; GLint stored; };
    for (const Case& c : {Case{4, "glRenderbufferStorageMultisample(0x8D41, 4, 0x8058, 8, 8)", 4}, Case{1, "glRenderbufferStorage(0x8D41, 0x8058, 8, 8)", 0}})
    {
        recorder.ClearCalls();
        GLuint renderbuffer = m_Api.CreateRenderbuffer(c.samples, kFormatRGBA8_UNorm, 8, 8);
        EXPECT_EQ(std::vector<std::string>{c.call}, recorder.Calls());
        EXPECT_EQ(0, Integer(GL_RENDERBUFFER_BINDING));
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        GLint samples = -1;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        EXPECT_EQ(c.stored, samples);
        const GLuint name = renderbuffer;
        m_Api.DeleteRenderbuffer(renderbuffer);
        EXPECT_EQ(kNoObjectGLES, renderbuffer);
        EXPECT_FALSE(glIsRenderbuffer(name));
    }
}

TEST_F(GLESCalls, ObjectLabelsGoThroughTheDebugLabelExtension)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDebugLabel) << "Mesa lists GL_EXT_debug_label";
    GLuint texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 1, 1, 2, 2, 1);
    m_Api.SetObjectLabel(kLabelTexture, texture, "Checker");
    char label[32] = {};
    GLsizei length = 0;
    m_Api.GetObjectLabel(kLabelTexture, texture, sizeof(label), &length, label);
    EXPECT_EQ(7, length);
    EXPECT_STREQ("Checker", label);
    EXPECT_EQ(0u, glGetError());
    m_Api.DeleteTexture(texture);
}
