#include "Runtime/GfxDevice/opengles/Tests/CallLayerTest.h"
#include <vector>
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"

namespace glestest
{
GLuint LinkTestProgram(ApiGLES& api)
{
    const BlitterShaderSourceGLES source = GetBlitterShaderSourceGLES(2, true, false, true);
    GLuint vertex = api.CompileShader(0, source.vertex.c_str());
    GLuint fragment = api.CompileShader(4, source.fragment.c_str());
    if (!api.CheckShader(vertex) || !api.CheckShader(fragment))
        return 0;
    GLuint program = api.CreateProgram(vertex, 0, 0, 0, fragment);
    api.LinkProgram(program);
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    return api.CheckProgram(program) ? program : 0;
}

GLuint MakeColorFramebuffer(int32_t width, int32_t height, GLuint& texture)
{
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return framebuffer;
}

std::string PixelText(const uint8_t* rgba, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
    {
        if (i != 0)
            text += "; ";
        text += std::to_string(rgba[i * 4]) + " " + std::to_string(rgba[i * 4 + 1]) + " " + std::to_string(rgba[i * 4 + 2]) + " " + std::to_string(rgba[i * 4 + 3]);
    }
    return text;
}

std::string ReadPixels(int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return PixelText(pixels.data(), width * height);
}
}
