// Shader compilation and program linking on Mesa, with the driver's answers scripted through the
// call recorder where a test needs a driver that fails without a log.
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/Testing/LogCollector.h"

using glestest::GLESCallRecorder;

namespace
{
const char* const kVertex =
    "#version 300 es\n"
    "in vec4 in_POSITION0;\n"
    "out vec4 color;\n"
    "void main() { color = in_POSITION0; gl_Position = in_POSITION0; }\n";
const char* const kFragment =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in vec4 color;\n"
    "out vec4 result;\n"
    "void main() { result = color; }\n";
// Reads a vec3 where the vertex stage writes a vec4: compiles, does not link.
const char* const kMismatchedFragment =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in vec3 color;\n"
    "out vec4 result;\n"
    "void main() { result = vec4(color, 1.0); }\n";
const char* const kBroken =
    "#version 300 es\n"
    "void main() { gl_Position = undeclared_thing; }\n";

class GLSLCompileGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        KESTU_REQUIRE_GLES_CONTEXT(m_Context);
        glestest::InitCallLayer(m_Api, m_Caps);
    }

    GLuint Compiled(int32_t stage, const char* source)
    {
        GLuint shader = m_Api.CompileShader(stage, source);
        EXPECT_TRUE(m_Api.CheckShader(shader));
        return shader;
    }

    glestest::SurfacelessContext m_Context;
    ApiGLES m_Api;
    GraphicsCaps m_Caps;
};
}

TEST_F(GLSLCompileGLES, AFailureWithoutALogNamesItAndLeavesNoShader)
{
    GLESCallRecorder recorder(m_Api);
    recorder.Script<&ApiGLES::glGetShaderiv>("glGetShaderiv", [](GLuint, GLenum, GLint* value) { *value = 0; });
    recorder.Wrap<&ApiGLES::glDeleteShader>("glDeleteShader");
    GLuint shader = m_Api.CompileShader(0, kVertex);
    const GLuint name = shader;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(m_Api.CheckShader(shader));
    EXPECT_EQ(kNoObjectGLES, shader);
    EXPECT_EQ((std::vector<std::string>{"GLSL compilation failed, no infolog provided"}), log.MessagesOf({LogTypeError}));
    EXPECT_EQ(1, recorder.Count("glDeleteShader(" + glestest::RecordedArgument(name) + ")"));
}

TEST_F(GLSLCompileGLES, TheDriversLogGoesToTheConsoleAsOneLine)
{
    // Mesa's own log of the same source, read straight from the driver.
    const GLuint reference = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(reference, 1, &kBroken, nullptr);
    glCompileShader(reference);
    char expected[4096] = {};
    glGetShaderInfoLog(reference, sizeof(expected) - 1, nullptr, expected);
    glDeleteShader(reference);
    ASSERT_NE(0u, std::strlen(expected));

    GLuint shader = m_Api.CompileShader(0, kBroken);
    filetest::ConsoleCapture console;
    EXPECT_FALSE(m_Api.CheckShader(shader));
    EXPECT_EQ(kNoObjectGLES, shader);
    EXPECT_EQ(std::string(expected) + "\n", console.Text());
}

TEST_F(GLSLCompileGLES, AnAbsurdLogLengthIsReadInABoundedBuffer)
{
    GLESCallRecorder recorder(m_Api);
    recorder.Script<&ApiGLES::glGetShaderiv>("glGetShaderiv", [](GLuint, GLenum name, GLint* value) { *value = name == GL_INFO_LOG_LENGTH ? INT_MAX : 0; });
    GLsizei asked = 0;
    recorder.Script<&ApiGLES::glGetShaderInfoLog>("glGetShaderInfoLog", [&asked](GLuint, GLsizei size, GLsizei* length, GLchar* text) {
        asked = size;
        std::memcpy(text, "bounded", 8);
        *length = INT_MAX; // a driver that lies twice
    });
    GLuint shader = m_Api.CompileShader(4, kFragment);
    filetest::ConsoleCapture console;
    EXPECT_FALSE(m_Api.CheckShader(shader));
    EXPECT_EQ(64 * 1024, asked);
    EXPECT_EQ(0u, console.Text().find("bounded"));
}

TEST_F(GLSLCompileGLES, StagesMapToTheirShaderTypes)
{
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glCreateShader>("glCreateShader");
    struct Case { int32_t stage; GLenum type; };
    for (const Case& c : {Case{0, GL_VERTEX_SHADER}, Case{3, GL_GEOMETRY_SHADER}, Case{4, GL_FRAGMENT_SHADER}, Case{5, GL_COMPUTE_SHADER}})
    {
        recorder.ClearCalls();
        GLuint shader = m_Api.CompileShader(c.stage, "");
        EXPECT_EQ((std::vector<std::string>{"glCreateShader(" + glestest::RecordedArgument(c.type) + ")"}), recorder.Calls());
        m_Api.DeleteShader(shader);
    }
    recorder.ClearCalls();
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(kNoObjectGLES, m_Api.CompileShader(6, kVertex));
    EXPECT_EQ(kNoObjectGLES, m_Api.CompileShader(-1, kVertex));
    EXPECT_EQ(0, recorder.Count("glCreateShader")) << "no stage past the table";
    EXPECT_EQ(2, log.Count("no shader stage"));
}

TEST_F(GLSLCompileGLES, ProgramsAttachTheirStagesInOrderAndLink)
{
    GLuint vertex = Compiled(0, kVertex);
    GLuint fragment = Compiled(4, kFragment);
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glAttachShader>("glAttachShader");
    recorder.Wrap<&ApiGLES::glDetachShader>("glDetachShader");
    GLuint program = m_Api.CreateProgram(vertex, 0, 0, 0, fragment);
    const std::string name = glestest::RecordedArgument(program);
    EXPECT_EQ((std::vector<std::string>{"glAttachShader(" + name + ", " + glestest::RecordedArgument(vertex) + ")",
                                        "glAttachShader(" + name + ", " + glestest::RecordedArgument(fragment) + ")"}),
              recorder.Calls());
    m_Api.LinkProgram(program);
    EXPECT_TRUE(m_Api.CheckProgram(program));
    m_Api.DetachShaders(program, vertex, 0, 0, 0, fragment);
    EXPECT_EQ(2, recorder.Count("glDetachShader(" + name));
    m_Api.DeleteShader(vertex);
    m_Api.DeleteShader(fragment);
    m_Api.DeleteProgram(program);
    EXPECT_EQ(kNoObjectGLES, program);
}

TEST_F(GLSLCompileGLES, AFailedLinkOfTheBoundProgramUnbindsItFirst)
{
    GLuint vertex = Compiled(0, kVertex);
    GLuint fragment = Compiled(4, kFragment);
    GLuint mismatched = Compiled(4, kMismatchedFragment);
    GLuint program = m_Api.CreateProgram(vertex, 0, 0, 0, fragment);
    m_Api.LinkProgram(program);
    ASSERT_TRUE(m_Api.CheckProgram(program));
    m_Api.SetProgram(program);

    // Relinked with a fragment stage that does not match: the program stays bound and fails.
    m_Api.DetachShaders(program, 0, 0, 0, 0, fragment);
    glAttachShader(program, mismatched);
    m_Api.LinkProgram(program);
    char driverLog[4096] = {};
    glGetProgramInfoLog(program, sizeof(driverLog) - 1, nullptr, driverLog);
    ASSERT_NE(0u, std::strlen(driverLog));

    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glUseProgram>("glUseProgram");
    recorder.Wrap<&ApiGLES::glDeleteProgram>("glDeleteProgram");
    const std::string name = glestest::RecordedArgument(program);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(m_Api.CheckProgram(program));
    EXPECT_EQ(kNoObjectGLES, program);
    EXPECT_EQ(0u, m_Api.GetProgram());
    EXPECT_EQ((std::vector<std::string>{"glUseProgram(0x0000)", "glDeleteProgram(" + name + ")"}), recorder.Calls());
    EXPECT_EQ((std::vector<std::string>{"-------- GLSL link error: " + std::string(driverLog) + "\n\n"}), log.MessagesOf({LogTypeError}));
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(0, current);
    for (GLuint* shader : {&vertex, &fragment, &mismatched})
        m_Api.DeleteShader(*shader);
}

TEST_F(GLSLCompileGLES, AFailedLinkWithoutALogSaysSo)
{
    GLuint program = m_Api.CreateProgramName();
    GLESCallRecorder recorder(m_Api);
    recorder.Script<&ApiGLES::glGetProgramiv>("glGetProgramiv", [](GLuint, GLenum, GLint* value) { *value = 0; });
    recorder.Wrap<&ApiGLES::glUseProgram>("glUseProgram");
    recorder.Wrap<&ApiGLES::glDeleteProgram>("glDeleteProgram");
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(m_Api.CheckProgram(program));
    EXPECT_EQ((std::vector<std::string>{"-------- GLSL link failed, no info log provided."}), log.MessagesOf({LogTypeError}));
    EXPECT_EQ(0, recorder.Count("glUseProgram")) << "not the current program";
    EXPECT_EQ(1, recorder.Count("glDeleteProgram"));

    // The names of no program end the check after the report, and deletion leaves them alone.
    recorder.ClearCalls();
    for (GLuint none : {GLuint(0), kNoObjectGLES})
    {
        GLuint copy = none;
        EXPECT_FALSE(m_Api.CheckProgram(copy));
        m_Api.DeleteProgram(copy);
        GLuint shader = none;
        m_Api.DeleteShader(shader);
        EXPECT_EQ(kNoObjectGLES, shader);
    }
    EXPECT_EQ(0, recorder.Count("glDeleteProgram"));
    EXPECT_EQ(0, recorder.Count("glGetProgramiv")) << "no driver query for a name of no program";
}

TEST_F(GLSLCompileGLES, AComputeProgramLinksOnMesa)
{
    const char* const compute =
        "#version 310 es\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) buffer Data { uint values[]; };\n"
        "void main() { values[gl_GlobalInvocationID.x] = 7u; }\n";
    GLuint shader = Compiled(5, compute);
    GLuint program = m_Api.CreateComputeProgram(shader);
    EXPECT_TRUE(m_Api.CheckProgram(program));
    m_Api.DeleteShader(shader);
    m_Api.DeleteProgram(program);
}
