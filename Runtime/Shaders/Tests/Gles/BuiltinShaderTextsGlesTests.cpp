// The GLSL texts of the built-in shaders content uses by name ("Sprites/Default", "Unlit/Texture",
// from Tools/ContentBuild/Shaders) and of the blit shaders, cut into their stages as the OpenGL ES back end cuts them,
// compiled and linked on the real device (Mesa, surfaceless EGL), drawn over a 64 x 64 target and
// read back against the colours the maths gives (pixel centres at +0.5, round to nearest).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/ShaderSourceHelpers.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"

namespace
{
constexpr int kSide = 64;

std::string ReadShaderText(const char* file)
{
    std::ifstream in(std::string(KESTU_SHADER_SOURCES_DIR) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

GLuint CompileStage(GLenum stage, const std::string& text)
{
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        ADD_FAILURE() << log << "\n" << text;
    }
    return shader;
}

// One pixel, bottom row first as glReadPixels gives them.
struct Pixel
{
    int r, g, b, a;
};

void ExpectNear(const Pixel& expected, const uint8_t* actual, const char* what)
{
    EXPECT_NEAR(expected.r, actual[0], 1) << what;
    EXPECT_NEAR(expected.g, actual[1], 1) << what;
    EXPECT_NEAR(expected.b, actual[2], 1) << what;
    EXPECT_NEAR(expected.a, actual[3], 1) << what;
}

int Unorm(double value)
{
    return int(std::lround(std::fmin(std::fmax(value, 0.0), 1.0) * 255.0));
}

class BuiltinShaderTextsGles : public glestest::GLESDeviceTest
{
protected:
    void SetUp() override
    {
        glestest::GLESDeviceTest::SetUp();
        if (!HasDevice())
            return;
        m_Framebuffer = glestest::MakeColorDepthFramebuffer(kSide, kSide, m_Renderbuffers);
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        glGenVertexArrays(1, &m_VertexArray);
        glGenBuffers(1, &m_Buffer);
        glGenTextures(1, &m_Texture);
        m_Ready = true;
    }
    void TearDown() override
    {
        if (m_Ready)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteProgram(m_Program);
            glDeleteTextures(1, &m_Texture);
            glDeleteBuffers(1, &m_Buffer);
            glDeleteVertexArrays(1, &m_VertexArray);
            glDeleteFramebuffers(1, &m_Framebuffer);
            glDeleteRenderbuffers(2, m_Renderbuffers);
            // The raw calls went past the call layer's cache.
            Device().InvalidateState();
        }
        glestest::GLESDeviceTest::TearDown();
    }

    // The file's VERTEX and FRAGMENT blocks (each starts with its own "#version"; the text
    // outside them is comments), linked.
    bool Link(const char* file)
    {
        const std::string text = ReadShaderText(file);
        if (text.empty())
            return false;
        const basic_string source(text.data(), text.size());
        const basic_string vertex = ExtractIfdefSection("VERTEX", source, nullptr);
        const basic_string fragment = ExtractIfdefSection("FRAGMENT", source, nullptr);
        const GLuint stages[2] = {CompileStage(GL_VERTEX_SHADER, std::string(vertex.c_str())),
                                  CompileStage(GL_FRAGMENT_SHADER, std::string(fragment.c_str()))};
        m_Program = glCreateProgram();
        for (GLuint stage : stages)
        {
            glAttachShader(m_Program, stage);
            glDeleteShader(stage);
        }
        glLinkProgram(m_Program);
        GLint linked = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
            return false;
        glUseProgram(m_Program);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (const char* matrix : {"kestu_ObjectToWorld", "kestu_MatrixVP"})
            glUniformMatrix4fv(glGetUniformLocation(m_Program, matrix), 1, GL_FALSE, identity);
        glUniform1i(glGetUniformLocation(m_Program, "_MainTex"), 0);
        return true;
    }

    // A texture of RGBA8 texels, bottom row first, sampled nearest and repeated.
    void SetTexture(int width, int height, const std::vector<uint8_t>& texels)
    {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }

    // A quad from clip-space x0 to x1 over the whole height, uv 0..1, with one vertex colour, fed
    // to the inputs the builder binds ("in_POSITION0", "in_COLOR0", "in_TEXCOORD0").
    void DrawQuad(float x0, float x1, const float color[4])
    {
        struct Vertex
        {
            float position[3];
            float color[4];
            float uv[2];
        };
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        Vertex vertices[6];
        for (int i = 0; i < 6; ++i)
            vertices[i] = {{corners[i][0] != 0 ? x1 : x0, corners[i][1] * 2 - 1, 0}, {color[0], color[1], color[2], color[3]}, {corners[i][0], corners[i][1]}};
        glBindVertexArray(m_VertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STREAM_DRAW);
        const struct
        {
            const char* name;
            GLint size;
            size_t offset;
        } inputs[] = {{"in_POSITION0", 3, 0}, {"in_COLOR0", 4, 12}, {"in_TEXCOORD0", 2, 28}};
        for (const auto& input : inputs)
        {
            const GLint location = glGetAttribLocation(m_Program, input.name);
            if (location < 0)
                continue;
            glEnableVertexAttribArray(GLuint(location));
            glVertexAttribPointer(GLuint(location), input.size, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(input.offset));
        }
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);
    }

    std::vector<uint8_t> ReadBack()
    {
        std::vector<uint8_t> pixels(kSide * kSide * 4, 0xCD);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        return pixels;
    }

    void Clear(float r, float g, float b, float a)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glViewport(0, 0, kSide, kSide);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    bool m_Ready = false;
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {};
    GLuint m_VertexArray = 0;
    GLuint m_Buffer = 0;
    GLuint m_Texture = 0;
    GLuint m_Program = 0;
};
} // namespace

// The sprite shader multiplies the texel by the vertex colour, the tint and the renderer colour,
// writes the result premultiplied, mirrors x by _Flip, and is blended One, OneMinusSrcAlpha (its
// pass's state) over the target.
TEST_F(BuiltinShaderTextsGles, SpriteShaderTintsPremultipliesAndFlips)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(Link("Sprites-Default.glsl"));
    const uint8_t texel[4] = {200, 100, 50, 128};
    SetTexture(1, 1, std::vector<uint8_t>(texel, texel + 4));
    glUniform4f(glGetUniformLocation(m_Program, "_Color"), 1.0f, 1.0f, 0.5f, 1.0f);
    glUniform4f(glGetUniformLocation(m_Program, "_RendererColor"), 0.5f, 1.0f, 1.0f, 0.75f);
    glUniform4f(glGetUniformLocation(m_Program, "_Flip"), -1.0f, 1.0f, 1.0f, 1.0f);

    Clear(0.0f, 0.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Given over the right half; the flip puts it on the left.
    const float vertexColor[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    DrawQuad(0.0f, 1.0f, vertexColor);
    const std::vector<uint8_t> pixels = ReadBack();

    const double tint[4] = {1.0 * 1.0 * 0.5, 0.5 * 1.0 * 1.0, 1.0 * 0.5 * 1.0, 1.0 * 1.0 * 0.75};
    double color[4];
    for (int i = 0; i < 4; ++i)
        color[i] = texel[i] / 255.0 * tint[i];
    const double alpha = color[3];
    const double background[4] = {0.0, 0.0, 1.0, 1.0};
    Pixel sprite;
    sprite.r = Unorm(color[0] * alpha + background[0] * (1.0 - alpha));
    sprite.g = Unorm(color[1] * alpha + background[1] * (1.0 - alpha));
    sprite.b = Unorm(color[2] * alpha + background[2] * (1.0 - alpha));
    sprite.a = Unorm(alpha + background[3] * (1.0 - alpha));
    for (int x : {0, 17, 31})
        ExpectNear(sprite, &pixels[size_t((20 * kSide + x) * 4)], "left half");
    for (int x : {32, 50, 63})
        ExpectNear(Pixel{0, 0, 255, 255}, &pixels[size_t((20 * kSide + x) * 4)], "right half");
}

// The unlit texture shader samples at uv × _MainTex_ST.xy + _MainTex_ST.zw: tiled twice across
// and shifted a quarter up, a 2 x 2 texture repeats in four columns and its rows swap halfway.
TEST_F(BuiltinShaderTextsGles, UnlitTextureShaderTilesAndOffsetsItsTexture)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(Link("Unlit-Texture.glsl"));
    // Bottom row red, green; top row blue, white.
    const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    SetTexture(2, 2, texels);
    glUniform4f(glGetUniformLocation(m_Program, "_MainTex_ST"), 2.0f, 1.0f, 0.0f, 0.25f);
    Clear(0.0f, 0.0f, 0.0f, 0.0f);
    const float white[4] = {1, 1, 1, 1};
    DrawQuad(-1.0f, 1.0f, white);
    const std::vector<uint8_t> pixels = ReadBack();

    for (int y = 0; y < kSide; y += 7)
        for (int x = 0; x < kSide; x += 5)
        {
            const double u = (x + 0.5) / kSide * 2.0;
            const double v = (y + 0.5) / kSide + 0.25;
            const int column = int(std::floor((u - std::floor(u)) * 2.0));
            const int row = int(std::floor((v - std::floor(v)) * 2.0));
            const uint8_t* texel = &texels[size_t((row * 2 + column) * 4)];
            const Pixel expected{texel[0], texel[1], texel[2], texel[3]};
            ExpectNear(expected, &pixels[size_t((y * kSide + x) * 4)], ("pixel " + std::to_string(x) + ", " + std::to_string(y)).c_str());
        }
}

// The blit shaders of the built-in set compile and link on the device.
TEST_F(BuiltinShaderTextsGles, BlitShadersCompileAndLink)
{
    if (!HasDevice())
        return;
    for (const char* file : {"Internal-BlitCopy.glsl", "Internal-BlitCopyDepth.glsl", "Internal-BlitCopyWithDepth.glsl", "Internal-BlitToDepth.glsl", "Internal-BlitTexArraySlice.glsl",
             "Internal-BlitTexArraySliceToDepth.glsl", "Internal-ConvertTexture.glsl"})
    {
        EXPECT_TRUE(Link(file)) << file;
        glDeleteProgram(m_Program);
        m_Program = 0;
    }
}

// The hidden shaders of the cameras' depth-normals texture and motion vectors compile and link
// on the device (what they write is theirs to decide; the passes that use them are checked
// elsewhere).
TEST_F(BuiltinShaderTextsGles, DepthNormalsAndMotionVectorShadersLink)
{
    if (!HasDevice())
        return;
    for (const char* file : {"Internal-DepthNormalsTexture.glsl", "Internal-MotionVectors.glsl", "Internal-MotionVectorsCamera.glsl"})
    {
        EXPECT_TRUE(Link(file)) << file;
        glDeleteProgram(m_Program);
        m_Program = 0;
    }
}

// The conversion shader unfolds the cube face "_faceIndex" names over the quad, row for row as the
// face is stored: a cube of 2 x 2 faces whose texel (column c, row r) of face f is
// (40 f, 100 c, 100 r), drawn once per face, shows that texel in the quarter (c, r) of the target.
TEST_F(BuiltinShaderTextsGles, ConvertTextureUnfoldsTheFaceItIsGiven)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(Link("Internal-ConvertTexture.glsl"));
    glUniform4f(glGetUniformLocation(m_Program, "_MainTex_ST"), 1.0f, 1.0f, 0.0f, 0.0f);
    GLuint cube = 0;
    glGenTextures(1, &cube);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int face = 0; face < 6; ++face)
    {
        std::vector<uint8_t> texels;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                texels.insert(texels.end(), {uint8_t(40 * face), uint8_t(100 * column), uint8_t(100 * row), 255});
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const float white[4] = {1, 1, 1, 1};
    for (int face = 0; face < 6; ++face)
    {
        glUniform1f(glGetUniformLocation(m_Program, "_faceIndex"), float(face));
        Clear(0.0f, 0.0f, 0.0f, 0.0f);
        DrawQuad(-1.0f, 1.0f, white);
        const std::vector<uint8_t> pixels = ReadBack();
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                const uint8_t* pixel = &pixels[size_t((y * kSide + x) * 4)];
                const int column = x / (kSide / 2), row = y / (kSide / 2);
                wrong += pixel[0] != 40 * face || pixel[1] != 100 * column || pixel[2] != 100 * row || pixel[3] != 255;
            }
        EXPECT_EQ(0, wrong) << "face " << face;
    }
    glDeleteTextures(1, &cube);
}
