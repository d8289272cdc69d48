#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include <cstring>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

namespace glestest
{
void InstallTargetAsBackBuffer(GfxDeviceGLES& device, GLuint framebuffer, const GLuint renderbuffers[2], int32_t side, RenderSurfaceBase* surfaces[2])
{
    surfaces[0] = CreateRenderSurfaceFromGLTextureGLES(nullptr, true, 0, renderbuffers[0], GL_RGBA8, side, side, 1, true);
    surfaces[1] = CreateRenderSurfaceFromGLTextureGLES(nullptr, false, 0, renderbuffers[1], GL_DEPTH24_STENCIL8, side, side, 1, true);
    device.SetBackBufferColorDepthSurface(surfaces[0], surfaces[1]);
    FramebufferGLES::RegisterExternalFramebuffer(surfaces[0], surfaces[1], framebuffer);
}

void RemoveTargetBackBuffer(GfxDeviceGLES& device, RenderSurfaceBase* surfaces[2])
{
    if (surfaces[0] == nullptr)
        return;
    device.SetBackBufferColorDepthSurface(nullptr, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        device.DeallocRenderSurface(surfaces[i]);
        surfaces[i] = nullptr;
    }
}

void GLESDeviceTest::SetUp()
{
    KESTU_REQUIRE_GLES_CONTEXT(m_Context);
    m_Scope.emplace(m_Context, &m_CreationConsole, 11, m_ShellRenderingAPI);
    ASSERT_NE(nullptr, m_Scope->Device());
    SetGfxDevice(m_Scope->Device());
}

void GLESDeviceTest::TearDown()
{
    if (!m_Scope.has_value())
        return;
    if (m_Scope->Device() != nullptr)
        SetGfxDevice(nullptr);
    m_Scope.reset();
}

GLESTargetTest::GLESTargetTest(int32_t side, float red, float green, float blue, float alpha)
    : m_Side(side), m_ClearColor{red, green, blue, alpha}
{
}

void GLESTargetTest::SetUp()
{
    GLESDeviceTest::SetUp();
    if (!HasDevice())
        return;
    SetRealGfxDevice(&Device());
    m_Framebuffer = MakeColorDepthFramebuffer(m_Side, m_Side, m_Renderbuffers);
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    glClearColor(m_ClearColor[0], m_ClearColor[1], m_ClearColor[2], m_ClearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    GetCurrentGLESContextState()->backBufferFramebuffer = m_Framebuffer;
    GetCurrentGLESContextState()->activeFramebuffer = m_Framebuffer;
    // The raw calls above went past the call layer's cache.
    Device().InvalidateState();
    Device().SetViewport(RectInt(0, 0, m_Side, m_Side));
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    Device().SetRasterState(Device().CreateRasterState(raster));
}

void GLESTargetTest::TearDown()
{
    if (HasDevice())
    {
        for (GfxBuffer* buffer : m_Buffers)
            Device().DeleteBuffer(buffer);
        m_Buffers.clear();
        for (GpuProgram* program : m_Programs)
            Device().DestroyGpuProgram(program);
        m_Programs.clear();
        RemoveTargetBackBuffer(Device(), m_BackBufferSurfaces);
        GetCurrentGLESContextState()->backBufferFramebuffer = 0;
        GetCurrentGLESContextState()->activeFramebuffer = 0;
        Device().InvalidateState();
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteRenderbuffers(2, m_Renderbuffers);
        SetRealGfxDevice(nullptr);
    }
    m_Outputs.clear();
    GLESDeviceTest::TearDown();
}

void GLESTargetTest::UseTargetAsBackBuffer()
{
    if (m_BackBufferSurfaces[0] == nullptr)
        InstallTargetAsBackBuffer(Device(), m_Framebuffer, m_Renderbuffers, m_Side, m_BackBufferSurfaces);
}

GfxBuffer* GLESTargetTest::MakeBuffer(uint32_t target, const void* data, uint64_t size, uint32_t stride)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    GfxBuffer* buffer = Device().CreateBuffer(desc);
    Device().UpdateBuffer(buffer, data, 0);
    m_Buffers.push_back(buffer);
    return buffer;
}

GpuProgram* GLESTargetTest::MakeProgram(const std::string& text, const char* shaderName)
{
    auto output = std::make_unique<CreateGpuProgramOutput>();
    output->shaderName = shaderName;
    GpuProgram* program = CreateGpuProgram(4, reinterpret_cast<const uint8_t*>(text.data()), text.size(), output.get());
    if (program == nullptr)
        return nullptr;
    m_Programs.push_back(program);
    m_Outputs.push_back(std::move(output));
    return program;
}

const CreateGpuProgramOutput& GLESTargetTest::OutputOf(const GpuProgram* program) const
{
    for (size_t i = 0; i < m_Programs.size(); ++i)
        if (m_Programs[i] == program)
            return *m_Outputs[i];
    static const CreateGpuProgramOutput none;
    ADD_FAILURE() << "not a program of the test";
    return none;
}

const GpuProgramParameters& GLESTargetTest::ParametersOf(const GpuProgram* program) const
{
    static const GpuProgramParameters s_None;
    const GpuProgramParameters* parameters = OutputOf(program).parameters;
    return parameters != nullptr ? *parameters : s_None;
}

void GLESTargetTest::BindProgram(GpuProgram* program, const ShaderPropertySheet& sheet)
{
    GfxStageProgram stage;
    stage.parameters = OutputOf(program).parameters;
    stage.program = program;
    GfxPassPrograms pass;
    pass.stages[kShaderVertex] = &stage;
    SetShaders(Device(), &pass, &sheet, nullptr);
}
}
