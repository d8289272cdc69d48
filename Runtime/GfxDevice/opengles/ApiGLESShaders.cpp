// The call layer's shader and program operations: compile, link and report what the driver
// says when either fails.
#include <algorithm>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"

namespace
{
// A driver that answers an absurd log length must not make the layer allocate it.
constexpr GLint kMaxInfoLogBytes = 64 * 1024;

// The info log of a shader or program, read into a buffer of the driver's length (at most
// kMaxInfoLogBytes); empty when the driver has none.
template<typename GetLog>
void ReadInfoLog(GLint length, GetLog getLog, dynamic_array<char>& log)
{
    length = std::min(length, kMaxInfoLogBytes);
    log.resize_initialized(size_t(length) + 1, '\0');
    GLsizei written = 0;
    getLog(length, &written, log.data());
    log[size_t(std::clamp<GLsizei>(written, 0, length))] = '\0';
}
}

GLuint ApiGLES::CompileShader(int32_t stage, const char* source)
{
    const GLenum type = TranslateFixedGLES(kShaderStageGLES, uint32_t(stage), 0);
    if (type == 0 || source == nullptr)
    {
        ErrorStringMsg("OpenGL ES: no shader stage %d to compile", int(stage));
        return kNoObjectGLES;
    }
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool ApiGLES::CheckShader(GLuint& shader)
{
    GLint status = 0;
    if (shader != 0 && shader != kNoObjectGLES)
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    if (shader != 0 && shader != kNoObjectGLES)
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        dynamic_array<char> log(MemLabelIdentifier::TempAlloc);
        ReadInfoLog(length, [this, shader](GLint size, GLsizei* written, char* text) { glGetShaderInfoLog(shader, size, written, text); }, log);
        PrintConsole("%s\n", log.data());
    }
    else
        ErrorString("GLSL compilation failed, no infolog provided");
    DeleteShader(shader);
    return false;
}

void ApiGLES::DeleteShader(GLuint& shader)
{
    if (shader != 0 && shader != kNoObjectGLES)
        glDeleteShader(shader);
    shader = kNoObjectGLES;
}

GLuint ApiGLES::CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry, GLuint fragment)
{
    const GLuint program = glCreateProgram();
    for (GLuint shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
    {
        if (shader != 0)
            glAttachShader(program, shader);
    }
    return program;
}

GLuint ApiGLES::CreateComputeProgram(GLuint compute)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, compute);
    glLinkProgram(program);
    return program;
}

void ApiGLES::LinkProgram(GLuint program)
{
    glLinkProgram(program);
}

bool ApiGLES::CheckProgram(GLuint& program)
{
    const bool named = program != 0 && program != kNoObjectGLES;
    GLint status = 0;
    if (named)
        glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    if (named)
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        dynamic_array<char> log(MemLabelIdentifier::TempAlloc);
        ReadInfoLog(length, [this, program](GLint size, GLsizei* written, char* text) { glGetProgramInfoLog(program, size, written, text); }, log);
        ErrorStringMsg("-------- GLSL link error: %s\n\n", log.data());
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    if (!named)
        return false;
    DeleteProgram(program);
    return false;
}

void ApiGLES::DetachShaders(GLuint program, GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry, GLuint fragment)
{
    for (GLuint shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
    {
        if (shader != 0)
            glDetachShader(program, shader);
    }
}

GLuint ApiGLES::CreateProgramName()
{
    return glCreateProgram();
}

void ApiGLES::DeleteProgram(GLuint& program)
{
    if (program == 0 || program == kNoObjectGLES)
        return;
    if (m_Program == program)
    {
        m_Program = 0;
        m_ProgramUsesPatches = false;
        glUseProgram(0);
    }
    // A later program may get the name: the device's record must not take it for this one.
    if (m_DeviceState != nullptr && m_DeviceState->program == program)
        m_DeviceState->program = kNoObjectGLES;
    glDeleteProgram(program);
    program = kNoObjectGLES;
}
