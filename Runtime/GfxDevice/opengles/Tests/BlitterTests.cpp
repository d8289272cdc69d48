// The device's blitter on Mesa (the first textured quad: texels drawn 1:1 and read back with
// glReadPixels), its program texts by level and variant, and the GL error reports.
#include <gtest/gtest.h>
#include <cmath>
#include <deque>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/CallLayerTest.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Testing/LogCollector.h"

using glestest::GLESCallRecorder;

namespace
{
// Texels from the bottom row up: red, green; blue, white at half alpha.
const uint8_t kTexels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

// The device over a surfaceless context, drawing into a 2 x 2 RGBA8 framebuffer of its own.
class GLESBlitter : public glestest::GLESDeviceTest
{
protected:
    void SetUp() override
    {
        glestest::GLESDeviceTest::SetUp();
        if (!HasDevice())
            return;
        m_Framebuffer = glestest::MakeColorFramebuffer(2, 2, m_Target);
        gGL->BindFramebuffer(kFramebufferDrawGLES, m_Framebuffer, gGL->GetCurrentContext());
        Device().SetViewport(RectInt(0, 0, 2, 2));
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            ContextObjectGLES framebuffer = {m_Framebuffer, gGL->GetCurrentContext()};
            gGL->DeleteFramebuffer(framebuffer, {0, gGL->GetCurrentContext()});
            gGL->DeleteTexture(m_Target);
        }
        glestest::GLESDeviceTest::TearDown();
    }

    TextureID UploadTexels(GraphicsFormat format, const uint8_t* texels)
    {
        const TextureID texture = Device().CreateTextureID();
        Device().UploadTexture2D(texture, kTexDim2D, texels, 16, 2, 2, format, 1, 0, 0);
        return texture;
    }

    std::string Pixels()
    {
        gGL->BindFramebuffer(kFramebufferReadGLES, m_Framebuffer, gGL->GetCurrentContext());
        return glestest::ReadPixels(2, 2);
    }

    GLuint m_Framebuffer = 0;
    GLuint m_Target = 0;
};

// The call layer of the test's own for the error reports.
class GLESErrors : public glestest::CallLayerTest
{
};
}

TEST_F(GLESBlitter, TheFirstTexturedQuadGivesBackItsTexels)
{
    // The triangle (-1, 3, 0, 2), (-1, -1, 0, 0), (3, -1, 2, 0) puts the pixel centres x = -0.5
    // and 0.5 on u = 0.25 and 0.75, the texel centres: exact whatever the filter.
    const TextureID texture = UploadTexels(kFormatRGBA8_UNorm, kTexels);
    struct Case { bool alpha; const char* pixels; };
    const Case cases[] = {
        {false, "255 0 0 255; 0 255 0 255; 0 0 255 255; 255 255 255 255"},
        {true, "255 0 0 255; 0 255 0 255; 0 0 255 255; 255 255 255 128"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alpha ? "keeps alpha" : "opaque");
        BlitterGLES blitter;
        ASSERT_TRUE(blitter.CreateShader(Device(), c.alpha, false));
        EXPECT_EQ(0u, blitter.sampler);
        BlitTextureGLES(blitter, Device(), texture);
        EXPECT_EQ(c.pixels, Pixels());
        blitter.Destroy();
        EXPECT_EQ(0u, blitter.program);
    }
    EXPECT_EQ(0u, glGetError());
    Device().DeleteTexture(texture);
}

TEST_F(GLESBlitter, RegionsScaleTheCoordinatesAndLeaveViewportAndScissor)
{
    const TextureID texture = UploadTexels(kFormatRGBA8_UNorm, kTexels);
    GfxTextureParams point;
    point.filter = 0;
    point.wrapU = point.wrapV = point.wrapW = 1;
    point.samplerUsage = 2;
    Device().SetTextureParams(texture, point);
    BlitterGLES blitter;
    ASSERT_TRUE(blitter.CreateShader(Device(), true, false));
    Device().SetViewport(RectInt(1, 1, 1, 1));
    Device().SetScissorRect(RectInt(0, 1, 2, 1));

    GLESCallRecorder recorder(*gGL);
    std::vector<float> sent;
    recorder.Script<&ApiGLES::glUniform4fv>("glUniform4fv", [&sent, next = gGL->glUniform4fv](GLint location, GLsizei count, const GLfloat* value) {
        sent.assign(value, value + 4);
        next(location, count, value);
    });
    // (0, 0, 512, 512) of a 1024 x 1024 source over the whole target.
    blitter.BlitRect(Device(), 1024, 1024, texture, 0, 0, 512, 512, RectInt(0, 0, 2, 2));
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f}), sent);
    recorder.Unscript<&ApiGLES::glUniform4fv>();
    // The lower left quarter of the texels is the red one: every pixel samples it.
    EXPECT_EQ("255 0 0 255; 255 0 0 255; 255 0 0 255; 255 0 0 255", Pixels());

    const RectInt viewport = Device().GetViewport();
    const RectInt scissor = Device().GetScissorRect();
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 1}), (std::vector<int32_t>{viewport.x, viewport.y, viewport.width, viewport.height}));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 1}), (std::vector<int32_t>{scissor.x, scissor.y, scissor.width, scissor.height}));
    EXPECT_TRUE(Device().IsScissorEnabled());
    GLint glViewport[4] = {}, glScissor[4] = {};
    glGetIntegerv(GL_VIEWPORT, glViewport);
    glGetIntegerv(GL_SCISSOR_BOX, glScissor);
    EXPECT_EQ((std::vector<GLint>{1, 1, 1, 1}), std::vector<GLint>(glViewport, glViewport + 4));
    EXPECT_EQ((std::vector<GLint>{0, 1, 2, 1}), std::vector<GLint>(glScissor, glScissor + 4));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    Device().DisableScissor();
    blitter.Destroy();
    Device().DeleteTexture(texture);
}

TEST_F(GLESBlitter, ProgramTextsFollowTheLevelAndTheVariant)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    GLESCallRecorder recorder(*gGL);
    std::vector<std::string> sources;
    recorder.Script<&ApiGLES::glShaderSource>("glShaderSource", [&sources, next = gGL->glShaderSource](GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length) {
        sources.push_back(text[0]);
        next(shader, count, text, length);
    });
    struct Case { int32_t level; const char* vertexStart; const char* fragmentStart; const char* output; };
    const Case cases[] = {
        {1, "\n#define ATTRIBUTE_IN attribute\n", "\n#define ATTRIBUTE_IN attribute\n", "gl_FragColor"},
        {2, "#version 300 es\n", "#version 300 es\n", "out vec4 fragColor"},
    };
    const int32_t level = caps.gles.level;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        caps.gles.level = c.level;
        sources.clear();
        BlitterGLES blitter;
        EXPECT_TRUE(blitter.CreateShader(Device(), false, false)) << "Mesa compiles both";
        ASSERT_EQ(2u, sources.size());
        EXPECT_EQ(0u, sources[0].find(c.vertexStart));
        EXPECT_EQ(0u, sources[1].find(c.fragmentStart));
        EXPECT_NE(std::string::npos, sources[1].find(c.output));
        EXPECT_NE(std::string::npos, sources[1].find("FRAG_COLOR = vec4(c.rgb, 1.0);"));
        blitter.Destroy();
    }
    caps.gles.level = level;

    // sRGB output where the caps control decoding: a sampler that skips it, no conversion.
    ASSERT_TRUE(caps.gles.hasSRGBDecode);
    sources.clear();
    BlitterGLES srgb;
    ASSERT_TRUE(srgb.CreateShader(Device(), false, true));
    ASSERT_NE(0u, srgb.sampler);
    GLint decode = 0;
    glGetSamplerParameteriv(srgb.sampler, GL_TEXTURE_SRGB_DECODE_EXT, &decode);
    EXPECT_EQ(GL_SKIP_DECODE_EXT, decode);
    ASSERT_EQ(2u, sources.size());
    EXPECT_EQ(std::string::npos, sources[1].find("LinearToSRGB"));
    srgb.Destroy();
    EXPECT_EQ(GetBlitterShaderSourceGLES(2, true, true, false).fragment.find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);") != std::string::npos, true);
}

TEST_F(GLESBlitter, SRGBOutputKeepsTheStoredValuesOrConvertsThem)
{
    // Skipping decoding, an sRGB texture's stored bytes come out as they are.
    const uint8_t texels[16] = {128, 64, 255, 255, 10, 200, 30, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    const TextureID stored = UploadTexels(kFormatRGBA8_SRGB, texels);
    BlitterGLES skipping;
    ASSERT_TRUE(skipping.CreateShader(Device(), false, true));
    BlitTextureGLES(skipping, Device(), stored);
    EXPECT_EQ(glestest::PixelText(texels, 4), Pixels());
    skipping.Destroy();

    // Without decode control the program encodes linear values itself.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.hasSRGBDecode = false;
    const TextureID linear = UploadTexels(kFormatRGBA8_UNorm, texels);
    BlitterGLES converting;
    ASSERT_TRUE(converting.CreateShader(Device(), false, true));
    EXPECT_EQ(0u, converting.sampler);
    BlitTextureGLES(converting, Device(), linear);
    caps.gles.hasSRGBDecode = true;
    gGL->BindFramebuffer(kFramebufferReadGLES, m_Framebuffer, gGL->GetCurrentContext());
    uint8_t pixels[16] = {};
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (int i = 0; i < 16; ++i)
    {
        const double c = texels[i] / 255.0;
        const double encoded = (i % 4) == 3 ? 1.0 : c < 0.003130 ? c * 12.92 : std::pow(c, 0.41666) * 1.055 - 0.055;
        EXPECT_NEAR(std::lround(encoded * 255.0), pixels[i], 1) << "byte " << i;
    }
    converting.Destroy();
    Device().DeleteTexture(stored);
    Device().DeleteTexture(linear);
}

TEST_F(GLESBlitter, TextureIDsOutOfRangeAreReportedAndNotDrawn)
{
    BlitterGLES blitter;
    ASSERT_TRUE(blitter.CreateShader(Device(), false, false));
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glDrawElements>("glDrawElements");
    LogCollector log(LogCollector::kQuietConsole);
    BlitTextureGLES(blitter, Device(), 0x100000);
    EXPECT_EQ(std::vector<std::string>{"Resource ID out of range in GetResource: 1048576 (max is 1048575)"}, log.Messages());
    // An ID without a texture draws nothing either, silently.
    BlitTextureGLES(blitter, Device(), 77);
    EXPECT_EQ(1u, log.Messages().size());
    EXPECT_EQ(0, recorder.Count("glDrawElements"));
    blitter.Destroy();
}

TEST_F(GLESErrors, PendingErrorsAreReportedByNameUpToTheLimit)
{
    std::deque<GLenum> pending;
    GLESCallRecorder recorder(m_Api);
    recorder.Script<&ApiGLES::glGetError>("glGetError", [&pending]() -> GLenum {
        if (pending.empty())
            return GL_NO_ERROR;
        const GLenum error = pending.front();
        pending.pop_front();
        return error;
    });
    struct Case { GLenum code; const char* text; };
    const Case cases[] = {
        {0x0500, "P: GL_INVALID_ENUM: enum argument out of range"},
        {0x0501, "P: GL_INVALID_VALUE: Numeric argument out of range"},
        {0x0502, "P: GL_INVALID_OPERATION: Operation illegal in current state"},
        {0x0503, "P: GL_STACK_OVERFLOW_KHR: OpenGL stack overflow"},
        {0x0504, "P: GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"},
        {0x0505, "P: GL_OUT_OF_MEMORY: Not enough memory left to execute command"},
        {0x0506, "P: GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"},
        {0x9999, "P: Unknown error"},
    };
    {
        LogCollector log(LogCollector::kQuietConsole);
        std::vector<std::string> expected;
        for (const Case& c : cases)
        {
            pending.push_back(c.code);
            expected.push_back(c.text);
        }
        const int32_t line = __LINE__;
        EXPECT_FALSE(CheckGLErrorsGLES("P", __FILE__, line));
        EXPECT_EQ(expected, log.Messages());
        for (const LogCollector::Entry& entry : log.Entries())
        {
            EXPECT_EQ(LogTypeAssert, entry.type);
            EXPECT_EQ(line, entry.line);
            EXPECT_EQ(__FILE__, entry.file);
        }
    }

    // Twelve pending: eleven reports, then the line that stops reading.
    pending.assign(12, GL_INVALID_ENUM);
    LogCollector log(LogCollector::kQuietConsole);
    filetest::ConsoleCapture console;
    EXPECT_FALSE(CheckGLErrorsGLES(nullptr, __FILE__, __LINE__));
    EXPECT_EQ(11, log.Count("GL_INVALID_ENUM: enum argument out of range"));
    EXPECT_NE(std::string::npos, console.Text().find("GLES: error count exceeds 10, stop reporting errors\n"));
    EXPECT_EQ(1u, pending.size()) << "the twelfth is not read";
    pending.clear();
    EXPECT_TRUE(CheckGLErrorsGLES("P", __FILE__, __LINE__));

    // A layer without glGetError has nothing to report.
    recorder.Unscript<&ApiGLES::glGetError>();
    const auto getError = m_Api.glGetError;
    m_Api.glGetError = nullptr;
    EXPECT_TRUE(CheckGLErrorsGLES("P", __FILE__, __LINE__));
    m_Api.glGetError = getError;
}
