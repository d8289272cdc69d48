// The one fixture of the tests that work through the OpenGL ES device on Mesa: a surfaceless
// OpenGL ES 3 context, the device made over it (DeviceScope: the shell's calls answer that
// context) and installed as the process's device. Without EGL the test skips, or fails under
// KESTU_REQUIRE_GLES=1.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"

class CreateGpuProgramOutput;
class GpuProgram;
class GpuProgramParameters;
class ShaderPropertySheet;

namespace glestest
{
// A program drawing "_MainTex" times the vertex colour, placed through the built-in matrices
// (inputs: position, colour, uv 0).
inline constexpr const char* kTintedTextureProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform mat4 kestu_MatrixVP;\n"
    "uniform mat4 kestu_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 uv;\n"
    "out vec4 tint;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * in_POSITION0); uv = in_TEXCOORD0; tint = in_COLOR0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 uv;\n"
    "in vec4 tint;\n"
    "out vec4 result;\n"
    "void main() { result = texture(_MainTex, uv) * tint; }\n"
    "#endif\n";

// The offscreen target's two renderbuffers wrapped as display surfaces and installed as the
// device's back buffer, the framebuffer registered for them (the device writes no colour to its
// own placeholder back buffer); surfaces receives both. Removing them puts the placeholders back.
void InstallTargetAsBackBuffer(GfxDeviceGLES& device, GLuint framebuffer, const GLuint renderbuffers[2], int32_t side, RenderSurfaceBase* surfaces[2]);
void RemoveTargetBackBuffer(GfxDeviceGLES& device, RenderSurfaceBase* surfaces[2]);

class GLESDeviceTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Whether SetUp made the device (false once it skipped or failed).
    bool HasDevice() const { return m_Scope.has_value() && m_Scope->Device() != nullptr; }
    GfxDeviceGLES& Device() const { return *m_Scope->Device(); }
    DeviceScope& Scope() { return *m_Scope; }
    // What the device printed while it was made.
    const std::string& CreationConsole() const { return m_CreationConsole; }

    SurfacelessContext m_Context;
    // The rendering interface the shell reports (0: ES 3, the device at level 2; 4: level 3,
    // OpenGL ES 3.1); set before SetUp.
    int32_t m_ShellRenderingAPI = 0;

private:
    std::optional<DeviceScope> m_Scope;
    std::string m_CreationConsole;
};

// The device drawing into an offscreen RGBA8 target with depth and stencil of side x side pixels,
// which is its back buffer and active target while the test runs: cleared to the colour, the
// viewport over it, no face culled. The device is also the real device, so the engine's program
// factory makes GLSL programs for it.
class GLESTargetTest : public GLESDeviceTest
{
protected:
    GLESTargetTest(int32_t side, float red, float green, float blue, float alpha);
    void SetUp() override;
    void TearDown() override;

    // A GLSL program of type 4 through the engine's factory, destroyed with the test (null when
    // the factory makes none); its parameters.
    GpuProgram* MakeProgram(const std::string& text, const char* shaderName = nullptr);
    const GpuProgramParameters& ParametersOf(const GpuProgram* program) const;
    const CreateGpuProgramOutput& OutputOf(const GpuProgram* program) const;
    // The pass of the one program bound through the graphics helper with the sheet's values.
    void BindProgram(GpuProgram* program, const ShaderPropertySheet& sheet);
    // A device buffer holding the data, deleted with the test.
    GfxBuffer* MakeBuffer(uint32_t target, const void* data, uint64_t size, uint32_t stride);
    // Makes the device's back buffer two display surfaces that wrap the target's renderbuffers
    // and framebuffer, as the display's surfaces wrap the shell's in the player, so that what a
    // camera draws into the back buffer lands in the target (the device's own back-buffer records
    // have no native objects: the device would take them for placeholders and write no colour).
    // Undone at tear-down.
    void UseTargetAsBackBuffer();

    int32_t m_Side;
    float m_ClearColor[4];
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {};
    RenderSurfaceBase* m_BackBufferSurfaces[2] = {};
    // Buffers the test made; deleted at tear-down.
    std::vector<GfxBuffer*> m_Buffers;

private:
    std::vector<GpuProgram*> m_Programs;
    std::vector<std::unique_ptr<CreateGpuProgramOutput>> m_Outputs;
};
}
