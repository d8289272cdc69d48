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
void GLESDeviceTest::SetUp()
{
    KESTU_REQUIRE_GLES_CONTEXT(m_Context);
    m_Scope.emplace(m_Context, &m_CreationConsole);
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
        if (m_BackBufferSurfaces[0] != nullptr)
        {
            Device().SetBackBufferColorDepthSurface(nullptr, nullptr);
            for (RenderSurfaceBase*& surface : m_BackBufferSurfaces)
            {
                Device().DeallocRenderSurface(surface);
                surface = nullptr;
            }
        }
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
    if (m_BackBufferSurfaces[0] != nullptr)
        return;
    RenderSurfaceBase* color = CreateRenderSurfaceFromGLTextureGLES(nullptr, true, 0, m_Renderbuffers[0], GL_RGBA8, m_Side, m_Side, 1, true);
    RenderSurfaceBase* depth = CreateRenderSurfaceFromGLTextureGLES(nullptr, false, 0, m_Renderbuffers[1], GL_DEPTH24_STENCIL8, m_Side, m_Side, 1, true);
    m_BackBufferSurfaces[0] = color;
    m_BackBufferSurfaces[1] = depth;
    Device().SetBackBufferColorDepthSurface(color, depth);
    FramebufferGLES::RegisterExternalFramebuffer(color, depth, m_Framebuffer);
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
