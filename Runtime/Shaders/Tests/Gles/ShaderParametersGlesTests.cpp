// Values fetched from property sheets and the device's built-ins on the real OpenGL ES 3 device
// (Mesa, surfaceless EGL): a program is compiled and linked through the engine's GL layer, its
// values are prepared from a local sheet, the global sheet and the built-in time values, handed
// to its uniforms and read back from GL.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"

namespace
{
const char* const kVertexSource =
    "#version 300 es\n"
    "uniform vec4 _SheetTint;\n"
    "uniform float _SheetScale;\n"
    "uniform vec4 _Time;\n"
    "void main() { gl_Position = _SheetTint * _SheetScale + _Time; }\n";
const char* const kFragmentSource =
    "#version 300 es\n"
    "precision mediump float;\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0); }\n";

class ShadersGles : public glestest::GLESDeviceTest
{
protected:
    void SetUp() override
    {
        glestest::GLESDeviceTest::SetUp();
        if (!HasDevice())
            return;
        m_Device = &Device();
        CreateGlobalShaderPassContext();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_Program != 0)
                gGL->DeleteProgram(m_Program);
            DestroyGlobalShaderPassContext();
        }
        m_Device = nullptr;
        glestest::GLESDeviceTest::TearDown();
    }

    // Compiled, linked and made current through the engine's GL layer.
    bool Link()
    {
        GLuint vertex = gGL->CompileShader(0, kVertexSource);
        GLuint fragment = gGL->CompileShader(4, kFragmentSource);
        if (!gGL->CheckShader(vertex) || !gGL->CheckShader(fragment))
            return false;
        m_Program = gGL->CreateProgram(vertex, 0, 0, 0, fragment);
        gGL->LinkProgram(m_Program);
        gGL->DetachShaders(m_Program, vertex, 0, 0, 0, fragment);
        gGL->DeleteShader(vertex);
        gGL->DeleteShader(fragment);
        if (!gGL->CheckProgram(m_Program))
            return false;
        gGL->SetProgram(m_Program);
        return true;
    }
    // The block's global value group handed to the uniforms its entries name: an entry's position
    // picks its parameter, whose index is the uniform's location.
    void ApplyGlobalGroup(const GpuProgramParameters& params, const dynamic_array<uint8_t>& block)
    {
        const dynamic_array<GpuProgramValueParameter>& values = params.GetValueParams();
        const uint8_t* cursor = block.data();
        for (;;)
        {
            uint32_t header;
            std::memcpy(&header, cursor, sizeof(header));
            cursor += sizeof(header);
            if ((header & 0xFFFFu) == 0xFFFFu)
                return;
            const size_t k = header & 0xFFFFu;
            const GLsizei slots = GLsizei(header >> 16);
            const GLint location = values[k].index;
            if (k < params.GetFloatCount())
            {
                gGL->glUniform1fv(location, slots, reinterpret_cast<const float*>(cursor));
                cursor += 4 * size_t(slots);
            }
            else
            {
                gGL->glUniform4fv(location, slots, reinterpret_cast<const float*>(cursor));
                cursor += 16 * size_t(slots);
            }
        }
    }
    std::vector<float> Uniform(const char* name, int components)
    {
        std::vector<float> value(4, -99.0f);
        // Read back by the driver's own entry point, past the engine's GL layer.
        glGetUniformfv(m_Program, glGetUniformLocation(m_Program, name), value.data());
        value.resize(size_t(components));
        return value;
    }

    GfxDevice* m_Device = nullptr;
    GLuint m_Program = 0;
};
} // namespace

TEST_F(ShadersGles, GlobalSheetReachesUniform)
{
    ASSERT_TRUE(Link());
    GpuProgramParameters params;
    for (const char* name : {"_SheetTint", "_Time"})
        params.AddValueParam(name, gGL->glGetUniformLocation(m_Program, name), 0, 0, 4, -1, -1, nullptr);
    params.AddValueParam("_SheetScale", gGL->glGetUniformLocation(m_Program, "_SheetScale"), 0, 0, 1, -1, -1, nullptr);
    params.MakeReady();
    for (const GpuProgramValueParameter& value : params.GetValueParams())
        ASSERT_GE(value.index, 0) << value.name.GetName();

    // The tint only in the global sheet; the scale in both, the local one winning; _Time from the
    // device's built-in values.
    ShaderPropertySheet* global = GetGlobalShaderPropertySheet();
    global->SetVector(FastPropertyName("_SheetTint"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    global->SetFloat(FastPropertyName("_SheetScale"), 9.0f);
    ShaderPropertySheet local;
    local.SetFloat(FastPropertyName("_SheetScale"), 2.0f);
    SetBuiltinTimeParams(3.0f);

    dynamic_array<uint8_t> block(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValuesWithGlobals(params, &local, global, block, 0, nullptr, nullptr);
    ApplyGlobalGroup(params, block);
    ASSERT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError());

    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}), Uniform("_SheetTint", 4));
    EXPECT_EQ((std::vector<float>{2.0f}), Uniform("_SheetScale", 1));
    EXPECT_EQ((std::vector<float>{3.0f * 0.05f, 3.0f, 6.0f, 9.0f}), Uniform("_Time", 4));
}
