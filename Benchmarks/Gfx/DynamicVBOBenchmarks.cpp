// The dynamic VBO on the OpenGL ES device over Mesa, against the plain GL call sequence, in the
// same run:
//   BM_DynamicVBOSpriteChunks / BM_RawSubDataSprites: 1,000 sprite-sized chunks (4 vertices of 12
//     bytes, 6 indices) a frame, each requested, written, committed and drawn through the device,
//     against the same geometry written with glBufferSubData into one vertex and one index buffer
//     and drawn with 1,000 glDrawElements.
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <cstring>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr int kSprites = 1000;
constexpr int kFrameSide = 64;
glestest::SurfacelessContext* s_Context = nullptr;

const char* const kSpriteProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "out vec4 result;\n"
    "void main() { result = vec4(1.0, 0.0, 1.0, 1.0); }\n"
    "#endif\n";

// Sprite i: a small quad somewhere on the target.
void WriteSprite(int i, float* vertices, uint16_t* indices)
{
    const float x = float(i % 32) / 16.0f - 1.0f;
    const float y = float(i / 32 % 32) / 16.0f - 1.0f;
    const float corners[4][3] = {{x, y, 0}, {x + 0.05f, y, 0}, {x + 0.05f, y + 0.05f, 0}, {x, y + 0.05f, 0}};
    std::memcpy(vertices, corners, sizeof(corners));
    const uint16_t six[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(indices, six, sizeof(six));
}

// The device over a small target with the sprite program bound.
struct SpriteBench
{
    SpriteBench()
        : scope(*s_Context), device(*scope.Device())
    {
        SetRealGfxDevice(&device);
        framebuffer = glestest::MakeColorDepthFramebuffer(kFrameSide, kFrameSide, renderbuffers);
        GetCurrentGLESContextState()->activeFramebuffer = framebuffer;
        device.InvalidateState();
        device.SetViewport(RectInt(0, 0, kFrameSide, kFrameSide));
        GfxRasterState raster;
        raster.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(raster));
        program = CreateGpuProgram(4, reinterpret_cast<const uint8_t*>(kSpriteProgram), std::strlen(kSpriteProgram), &output);
        VertexChannelsInfo channels = {};
        channels.channels[0] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
        declaration = device.GetVertexDeclaration(&channels);
    }
    ~SpriteBench()
    {
        gGL->glFinish();
        ShutdownSharedGeometryBuffers(device);
        device.DestroyGpuProgram(program);
        GetCurrentGLESContextState()->activeFramebuffer = 0;
        device.InvalidateState();
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, renderbuffers);
        SetRealGfxDevice(nullptr);
    }
    GLuint GLProgram() const { return static_cast<GlslGpuProgramGLES*>(program)->GetCurrentVariant()->program; }

    glestest::DeviceScope scope;
    GfxDeviceGLES& device;
    GLuint renderbuffers[2] = {};
    GLuint framebuffer = 0;
    CreateGpuProgramOutput output;
    GpuProgram* program = nullptr;
    VertexDeclaration* declaration = nullptr;
};

void BM_DynamicVBOSpriteChunks(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    SpriteBench bench;
    ShaderPropertySheet sheet;
    dynamic_array<uint8_t> values(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValues(*bench.output.parameters, sheet, values);
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* stageValues[kShaderTypeCount] = {};
    programs[kShaderVertex] = bench.program;
    parameters[kShaderVertex] = bench.output.parameters;
    stageValues[kShaderVertex] = values.data();
    bench.device.SetShadersThreadable(programs, parameters, stageValues);
    DynamicVBO& vbo = *GetDynamicVBO(bench.device);
    for (auto _ : state)
    {
        // One frame: the device's buffers drawn in it come back once the GPU finished it.
        bench.device.BeginFrame();
        for (int i = 0; i < kSprites; ++i)
        {
            DynamicVBOChunk chunk;
            if (!vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, chunk))
            {
                state.SkipWithError("no chunk");
                return;
            }
            WriteSprite(i, static_cast<float*>(chunk.vertices), static_cast<uint16_t*>(chunk.indices));
            vbo.ReleaseChunk(4, 6);
            vbo.DrawChunk(bench.declaration);
        }
        gGL->glFinish();
        bench.device.EndFrame();
        EndOfFrameGfxDeviceCleanup(bench.device);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_DynamicVBOSpriteChunks)->Unit(benchmark::kMicrosecond);

void BM_RawSubDataSprites(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    SpriteBench bench;
    const GLuint program = bench.GLProgram();
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    glBindFramebuffer(GL_FRAMEBUFFER, bench.framebuffer);
    glUseProgram(program);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, 1 << 20, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 128 << 10, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    float vertices[12];
    uint16_t indices[6];
    for (auto _ : state)
    {
        for (int i = 0; i < kSprites; ++i)
        {
            WriteSprite(i, vertices, indices);
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof(indices), indices);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    bench.device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_RawSubDataSprites)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        glestest::SurfacelessContext context;
        s_Context = context.Available() ? &context : nullptr;
        Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_DynamicVBOSpriteChunks", "BM_RawSubDataSprites");
        });
        s_Context = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
