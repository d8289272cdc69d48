// OpenGL ES call layer benchmarks on a surfaceless Mesa context, each against its anchor in the
// same run:
//   BM_TableGetIntegerv / BM_DirectGetIntegerv: 10^6 calls of glGetIntegerv per run through the
//     call layer's table against the same calls straight into libGLESv2.
//   BM_InitGLESExtensionBits / BM_StrcmpExtensionLoop: the bit sets of the driver's list (144
//     names on Mesa) against a plain strcmp loop of each name over the same 145-name table.
//   BM_TranslateGetFormatDesc / BM_SwitchFormatDesc: the GL form of all 147 graphics formats
//     from the translation record against a switch over the same values.
//   BM_AllocateAndUploadChain / BM_RawStorageAndUploadChain: storage and every level of a
//     256 x 256 RGBA8 chain through the call layer against the raw glTexStorage2D and
//     glTexSubImage2D sequence.
//   BM_CachedRedundantBinds / BM_RawRedundantBinds: 10^5 redundant program, texture-unit and
//     enable requests through the state cache (which drops them) against the same GL calls.
//   BM_PoolAcquireRelease / BM_RawBufferCreateDelete: a 1 KiB buffer taken from the pool (with
//     its storage) and given back, against glGenBuffers, glBufferData and glDeleteBuffers.
//   BM_DeviceFrame / BM_RawFrame: one frame of the device over a 64 x 64 back buffer that
//     nothing draws into (BeginFrame, EndFrame with its implicit clear and fence, PresentFrame
//     through the shell's call) against the raw clear, fence and present call.
//   BM_DeviceBlendDepthStates / BM_RawBlendDepthStates: 10^3 binds alternating among 8 interned
//     blend and 8 depth state objects against the GL calls that set each state in full.
//   BM_DeviceQuadDraws / BM_RawQuadDraws: 10^3 draws of a quad, each binding the pass through
//     SetShadersThreadable and drawing with DrawBuffers under a new world matrix, against
//     glUseProgram, glBindBuffer, glVertexAttribPointer, glUniformMatrix4fv and glDrawElements.
//   BM_UniformCacheFlush / BM_RawUniform4fv: 16 changed vec4 values written into a GLSL
//     program's uniform cache and flushed before a draw, against 16 glUniform4fv calls.
//   BM_DeviceUploadTexture2D / BM_RawUploadTexture2D: a 512 x 512 RGBA8 chain of 10 levels
//     through the device's upload against raw glTexStorage2D and glTexSubImage2D.
//   BM_DeviceAlternatingTargets / BM_RawAlternatingTargets: 100 switches between two 64 x 64
//     targets cleared by their load action, each followed by a viewport and the first draw's
//     binding, against raw glBindFramebuffer, glClear and glViewport.
//   BM_DeviceReadbackImage / BM_RawReadPixels: a 64 x 64 RGBA8 target read into an RGBA32 image
//     against raw glReadPixels of the same rectangle.
//   The device benchmarks come last: the device's destruction takes the caps with it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include <string>
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/GfxDevice/ImageReference.h"

namespace
{
constexpr int kCallsPerIteration = 1000;
ApiGLES* s_Api = nullptr;
GLESExtensionList* s_Extensions = nullptr;

void BM_TableGetIntegerv(benchmark::State& state)
{
    GLint value = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerIteration; ++i)
        {
            s_Api->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BM_TableGetIntegerv)->Iterations(1000);

void BM_DirectGetIntegerv(benchmark::State& state)
{
    GLint value = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerIteration; ++i)
        {
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BM_DirectGetIntegerv)->Iterations(1000);

void BM_InitGLESExtensionBits(benchmark::State& state)
{
    for (auto _ : state)
    {
        InitGLESExtensionBits(*s_Extensions);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s_Extensions->size()));
}
BENCHMARK(BM_InitGLESExtensionBits);

void BM_StrcmpExtensionLoop(benchmark::State& state)
{
    const char* table[kGLESExtensionCount];
    for (int32_t i = 0; i < kGLESExtensionCount; ++i)
        table[i] = GetGLESExtensionName(i);
    uint32_t bits[(kGLESExtensionCount + 31) / 32];
    for (auto _ : state)
    {
        std::memset(bits, 0, sizeof(bits));
        for (const basic_string_ref& name : *s_Extensions)
        {
            // The driver's names are C strings.
            for (int32_t i = 0; i < kGLESExtensionCount; ++i)
            {
                if (std::strcmp(name.data(), table[i]) == 0)
                {
                    bits[i / 32] |= 1u << (i % 32);
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(bits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s_Extensions->size()));
}
BENCHMARK(BM_StrcmpExtensionLoop);

void BM_TranslateGetFormatDesc(benchmark::State& state)
{
    const TranslateGLES& translate = s_Api->GetTranslate();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
        {
            benchmark::DoNotOptimize(format);
            sum += translate.GetFormatDesc(format).internalFormat;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kGraphicsFormatCount);
}
BENCHMARK(BM_TranslateGetFormatDesc);

// The internal formats of Mesa's level-2 record, written as a switch.
GLenum SwitchInternalFormat(GraphicsFormat format)
{
    switch (format)
    {
        case 1: return GL_SR8_EXT; case 2: return GL_SRG8_EXT; case 3: case 56: case 87: return GL_SRGB8; case 4: case 57: return GL_SRGB8_ALPHA8;
        case 5: case 54: return GL_R8; case 6: return GL_RG8; case 7: case 58: return GL_RGB8; case 8: case 59: case 88: return GL_RGBA8;
        case 9: return GL_R8_SNORM; case 10: return GL_RG8_SNORM; case 11: case 60: return GL_RGB8_SNORM; case 12: case 61: return GL_RGBA8_SNORM;
        case 13: return GL_R8UI; case 14: return GL_RG8UI; case 15: case 62: return GL_RGB8UI; case 16: case 63: return GL_RGBA8UI;
        case 17: return GL_R8I; case 18: return GL_RG8I; case 19: case 64: return GL_RGB8I; case 20: case 65: return GL_RGBA8I;
        case 21: case 55: return GL_R16_EXT; case 22: return GL_RG16_EXT; case 23: return GL_RGB16_EXT; case 24: return GL_RGBA16_EXT;
        case 25: return GL_R16_SNORM_EXT; case 26: return GL_RG16_SNORM_EXT; case 27: return GL_RGB16_SNORM_EXT; case 28: return GL_RGBA16_SNORM_EXT;
        case 29: return GL_R16UI; case 30: return GL_RG16UI; case 31: return GL_RGB16UI; case 32: return GL_RGBA16UI;
        case 33: return GL_R16I; case 34: return GL_RG16I; case 35: return GL_RGB16I; case 36: return GL_RGBA16I;
        case 37: return GL_R32UI; case 38: return GL_RG32UI; case 39: return GL_RGB32UI; case 40: return GL_RGBA32UI;
        case 41: return GL_R32I; case 42: return GL_RG32I; case 43: return GL_RGB32I; case 44: return GL_RGBA32I;
        case 45: return GL_R16F; case 46: return GL_RG16F; case 47: return GL_RGB16F; case 48: return GL_RGBA16F;
        case 49: return GL_R32F; case 50: return GL_RG32F; case 51: return GL_RGB32F; case 52: case 89: return GL_RGBA32F;
        case 53: return GL_LUMINANCE; case 66: case 67: case 142: case 143: case 145: return GL_RGBA4; case 68: case 69: return GL_RGB565;
        case 70: case 71: case 72: return GL_RGB5_A1; case 73: return GL_RGB9_E5; case 74: return GL_R11F_G11F_B10F;
        case 75: case 78: return GL_RGB10_A2; case 76: case 79: return GL_RGB10_A2UI;
        case 90: return GL_DEPTH_COMPONENT16; case 91: return GL_DEPTH_COMPONENT24; case 92: case 144: return GL_DEPTH24_STENCIL8;
        case 93: return GL_DEPTH_COMPONENT32F; case 94: return GL_DEPTH32F_STENCIL8; case 95: return GL_STENCIL_INDEX8;
        case 96: return 0x8C4D; case 97: return 0x83F1; case 98: return 0x8C4E; case 99: return 0x83F2; case 100: return 0x8C4F; case 101: return 0x83F3;
        case 102: return 0x8DBB; case 103: return 0x8DBC; case 104: return 0x8DBD; case 105: return 0x8DBE;
        case 106: return 0x8E8F; case 107: return 0x8E8E; case 108: return 0x8E8D; case 109: return 0x8E8C;
        case 110: return 0x8A54; case 111: return 0x8C01; case 112: return 0x8A55; case 113: return 0x8C00;
        case 114: return 0x8A56; case 115: return 0x8C03; case 116: return 0x8A57; case 117: return 0x8C02;
        case 118: case 120: return 0x9274; case 119: return 0x9275; case 121: return 0x9277; case 122: return 0x9276; case 123: return 0x9279; case 124: return 0x9278;
        case 125: return 0x9270; case 126: return 0x9271; case 127: return 0x9272; case 128: return 0x9273;
        case 129: return 0x93D0; case 130: return 0x93B0; case 131: return 0x93D2; case 132: return 0x93B2; case 133: return 0x93D4; case 134: return 0x93B4;
        case 135: return 0x93D7; case 136: return 0x93B7; case 137: return 0x93DB; case 138: return 0x93BB; case 139: return 0x93DD; case 140: return 0x93BD;
        default: return 0;
    }
}

void BM_SwitchFormatDesc(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
        {
            benchmark::DoNotOptimize(format);
            sum += SwitchInternalFormat(format);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kGraphicsFormatCount);
}
BENCHMARK(BM_SwitchFormatDesc);

constexpr int32_t kChainSize = 256;
constexpr int32_t kChainLevels = 9;

const std::vector<uint8_t>& ChainTexels()
{
    static const std::vector<uint8_t> s_Texels(size_t(kChainSize) * kChainSize * 4, 0x7F);
    return s_Texels;
}

void BM_AllocateAndUploadChain(benchmark::State& state)
{
    const uint8_t* texels = ChainTexels().data();
    for (auto _ : state)
    {
        GLuint texture = s_Api->CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, kChainLevels, 1, kChainSize, kChainSize, 1);
        for (int32_t level = 0; level < kChainLevels; ++level)
        {
            const int32_t side = std::max(kChainSize >> level, 1);
            s_Api->UploadTextureLevel(texture, GL_TEXTURE_2D, 0, kFormatRGBA8_UNorm, level, side, side, 1, side * side * 4, texels);
        }
        s_Api->DeleteTexture(texture);
        glFinish();
    }
}
BENCHMARK(BM_AllocateAndUploadChain)->Unit(benchmark::kMicrosecond);

// The anchor of the uploads: raw storage for an RGBA8 chain, every level uploaded (from the same
// texels, or from the next level's when the levels are packed), the texture deleted and the work
// finished.
void RawStorageAndUploadChain(int32_t size, int32_t levels, const uint8_t* texels, bool packedLevels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, size, size);
    size_t offset = 0;
    for (int32_t level = 0; level < levels; ++level)
    {
        const int32_t side = std::max(size >> level, 1);
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, texels + offset);
        if (packedLevels)
            offset += size_t(side) * size_t(side) * 4;
    }
    glDeleteTextures(1, &texture);
    glFinish();
}

void BM_RawStorageAndUploadChain(benchmark::State& state)
{
    for (auto _ : state)
        RawStorageAndUploadChain(kChainSize, kChainLevels, ChainTexels().data(), false);
}
BENCHMARK(BM_RawStorageAndUploadChain)->Unit(benchmark::kMicrosecond);

// A linked program and a texture for the redundant binds.
GLuint s_Program = 0;
GLuint s_Texture = 0;
constexpr int kBindsPerIteration = 1000;

void BM_CachedRedundantBinds(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kBindsPerIteration; ++i)
        {
            s_Api->SetProgram(s_Program);
            s_Api->BindTextureOnUnit(3, s_Texture, GL_TEXTURE_2D);
            s_Api->Enable(kGLESBlend);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBindsPerIteration * 3);
}
BENCHMARK(BM_CachedRedundantBinds)->Iterations(100);

void BM_RawRedundantBinds(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kBindsPerIteration; ++i)
        {
            glUseProgram(s_Program);
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, s_Texture);
            glEnable(GL_BLEND);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBindsPerIteration * 3);
}
BENCHMARK(BM_RawRedundantBinds)->Iterations(100);

constexpr uint64_t kPoolBufferSize = 1024;

void BM_PoolAcquireRelease(benchmark::State& state)
{
    BufferManagerGLES& pool = GetBufferManagerGLES();
    for (auto _ : state)
    {
        DataBufferGLES* buffer = pool.AcquireBuffer(kPoolBufferSize, kDataBufferStaticVertexGLES, false);
        buffer->EnsureStorage(kPoolBufferSize);
        benchmark::DoNotOptimize(buffer->GetName());
        pool.ReleaseBuffer(buffer);
    }
}
BENCHMARK(BM_PoolAcquireRelease);

void BM_RawBufferCreateDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(kPoolBufferSize), nullptr, GL_STATIC_DRAW);
        benchmark::DoNotOptimize(buffer);
        glDeleteBuffers(1, &buffer);
    }
}
BENCHMARK(BM_RawBufferCreateDelete);

constexpr int kFrameSide = 64;
glestest::SurfacelessContext* s_Context = nullptr;

void RawPresent(const KestuFrameStats* stats)
{
    benchmark::DoNotOptimize(stats);
}

void BM_RawFrame(benchmark::State& state)
{
    GLuint renderbuffers[2] = {};
    const GLuint framebuffer = glestest::MakeColorDepthFramebuffer(kFrameSide, kFrameSide, renderbuffers);
    GLsync fence = nullptr;
    KestuFrameStats stats = {};
    for (auto _ : state)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glClearColor(0, 0, 0, 1);
        glClearDepthf(1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (fence != nullptr)
        {
            glClientWaitSync(fence, 0, 0);
            glDeleteSync(fence);
        }
        fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        RawPresent(&stats);
    }
    glFinish();
    glDeleteSync(fence);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
}
BENCHMARK(BM_RawFrame)->Unit(benchmark::kMicrosecond);

void BM_DeviceFrame(benchmark::State& state)
{
    glestest::DeviceScope scope(*s_Context);
    GfxDeviceGLES& device = *scope.Device();
    GLuint renderbuffers[2] = {};
    const GLuint framebuffer = glestest::MakeColorDepthFramebuffer(kFrameSide, kFrameSide, renderbuffers);
    GetCurrentGLESContextState()->backBufferFramebuffer = framebuffer;
    device.InvalidateState();
    for (auto _ : state)
    {
        device.BeginFrame();
        device.EndFrame();
        device.PresentFrame();
    }
    gGL->glFinish();
    GetCurrentGLESContextState()->backBufferFramebuffer = 0;
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
}
BENCHMARK(BM_DeviceFrame)->Unit(benchmark::kMicrosecond);

constexpr int kStateObjects = 8;
constexpr int kStateBindsPerIteration = 1000;

// Blend state i: alpha blending from factor i on, every other one opaque; depth state i: compare
// function 1 + i % 7, writes on odd i.
GfxBlendState BenchBlendState(int i)
{
    GfxBlendState blend;
    if ((i & 1) != 0)
    {
        blend.renderTarget[0].sourceColor = uint8_t(2 + i % 8);
        blend.renderTarget[0].destinationColor = 10;
    }
    return blend;
}
GfxDepthState BenchDepthState(int i)
{
    GfxDepthState depth;
    depth.depthFunction = CompareFunction(1 + i % 7);
    depth.depthWrite = (i & 1) != 0;
    return depth;
}

void BM_DeviceBlendDepthStates(benchmark::State& state)
{
    glestest::DeviceScope scope(*s_Context);
    GfxDeviceGLES& device = *scope.Device();
    const DeviceBlendState* blends[kStateObjects];
    const DeviceDepthState* depths[kStateObjects];
    for (int i = 0; i < kStateObjects; ++i)
    {
        blends[i] = device.CreateBlendState(BenchBlendState(i));
        depths[i] = device.CreateDepthState(BenchDepthState(i));
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kStateBindsPerIteration; ++i)
        {
            device.SetBlendState(blends[i % kStateObjects]);
            device.SetDepthState(depths[(i * 3) % kStateObjects]);
        }
        benchmark::ClobberMemory();
    }
    gGL->glFinish();
}
BENCHMARK(BM_DeviceBlendDepthStates)->Iterations(100);

void BM_RawBlendDepthStates(benchmark::State& state)
{
    static const GLenum kFactors[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                      GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
    static const GLenum kCompares[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
    for (auto _ : state)
    {
        for (int i = 0; i < kStateBindsPerIteration; ++i)
        {
            const int b = i % kStateObjects;
            const int d = (i * 3) % kStateObjects;
            if ((b & 1) != 0)
            {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(kFactors[2 + b % 8], GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
                glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            }
            else
                glDisable(GL_BLEND);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
            glDepthFunc(kCompares[1 + d % 7]);
            glDepthMask((d & 1) != 0 ? GL_TRUE : GL_FALSE);
        }
        benchmark::ClobberMemory();
    }
    glFinish();
}
BENCHMARK(BM_RawBlendDepthStates)->Iterations(100);

// ---- Programs and draws: a quad through the device's program binding and draw, and the
// uniform cache's flush, each against the raw GL calls.
constexpr int kQuadDrawsPerIteration = 1000;
constexpr int kFlushedVectors = 16;
const char* const kBenchQuadProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform mat4 kestu_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_ObjectToWorld * in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform vec4 _Color;\n"
    "out vec4 result;\n"
    "void main() { result = _Color; }\n"
    "#endif\n";

// The device over a 64 x 64 target with the quad program, a 4-vertex quad and its indices.
struct QuadBench
{
    explicit QuadBench(const char* text)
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
        program = CreateGpuProgram(4, reinterpret_cast<const uint8_t*>(text), std::strlen(text), &output);
        const float vertices[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GfxBufferDesc desc;
        desc.size = sizeof(vertices);
        desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
        vertexBuffer = device.CreateBuffer(desc);
        device.UpdateBuffer(vertexBuffer, vertices, 0);
        desc.size = sizeof(indices);
        desc.target = GfxBufferDesc::kGfxBufferTargetIndex;
        desc.stride = 2;
        indexBuffer = device.CreateBuffer(desc);
        device.UpdateBuffer(indexBuffer, indices, 0);
        VertexChannelsInfo channels = {};
        channels.channels[0] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
        declaration = device.GetVertexDeclaration(&channels);
    }
    ~QuadBench()
    {
        gGL->glFinish();
        device.DeleteBuffer(vertexBuffer);
        device.DeleteBuffer(indexBuffer);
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
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
};

// The world matrix of draw i: a small shift, so that every draw sends its matrix.
Matrix4x4f BenchWorld(int i)
{
    Matrix4x4f world = Matrix4x4f::identity;
    world.Get(0, 3) = float(i % 7) * 0.01f;
    return world;
}

void BM_DeviceQuadDraws(benchmark::State& state)
{
    QuadBench bench(kBenchQuadProgram);
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 0, 1, 1));
    dynamic_array<uint8_t> values(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValues(*bench.output.parameters, sheet, values);
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* stageValues[kShaderTypeCount] = {};
    programs[kShaderVertex] = bench.program;
    parameters[kShaderVertex] = bench.output.parameters;
    stageValues[kShaderVertex] = values.data();
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    const VertexStreamSource stream{bench.vertexBuffer, 12};
    for (auto _ : state)
    {
        for (int i = 0; i < kQuadDrawsPerIteration; ++i)
        {
            bench.device.SetShadersThreadable(programs, parameters, stageValues);
            bench.device.SetWorldMatrix(BenchWorld(i));
            bench.device.DrawBuffers(bench.indexBuffer, 2, &stream, 1, &range, 1, bench.declaration);
        }
        gGL->glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuadDrawsPerIteration);
}
BENCHMARK(BM_DeviceQuadDraws)->Unit(benchmark::kMicrosecond);

void BM_RawQuadDraws(benchmark::State& state)
{
    QuadBench bench(kBenchQuadProgram);
    const GLuint program = bench.GLProgram();
    const GLint world = glGetUniformLocation(program, "kestu_ObjectToWorld");
    const GLuint vertices = GLuint(reinterpret_cast<uintptr_t>(bench.device.GetNativeBufferPointer(bench.vertexBuffer)));
    const GLuint indices = GLuint(reinterpret_cast<uintptr_t>(bench.device.GetNativeBufferPointer(bench.indexBuffer)));
    // The device binds its target at its first draw; the raw loop binds it itself.
    glBindFramebuffer(GL_FRAMEBUFFER, bench.framebuffer);
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "_Color"), 1, 0, 1, 1);
    glEnableVertexAttribArray(0);
    for (auto _ : state)
    {
        for (int i = 0; i < kQuadDrawsPerIteration; ++i)
        {
            glUseProgram(program);
            glBindBuffer(GL_ARRAY_BUFFER, vertices);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            glUniformMatrix4fv(world, 1, GL_FALSE, BenchWorld(i).GetPtr());
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuadDrawsPerIteration);
}
BENCHMARK(BM_RawQuadDraws)->Unit(benchmark::kMicrosecond);

std::string FlushProgramText()
{
    std::string text = "#version 300 es\n#ifdef VERTEX\n";
    std::string sum = "vec4(0.0)";
    for (int i = 0; i < kFlushedVectors; ++i)
    {
        text += "uniform vec4 _V" + std::to_string(i) + ";\n";
        sum += " + _V" + std::to_string(i);
    }
    text += "void main() { gl_Position = " + sum + "; }\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision mediump float;\nout vec4 result;\nvoid main() { result = vec4(1.0); }\n#endif\n";
    return text;
}

void BM_UniformCacheFlush(benchmark::State& state)
{
    const std::string text = FlushProgramText();
    QuadBench bench(text.c_str());
    GlslGpuProgramGLES& program = *static_cast<GlslGpuProgramGLES*>(bench.program);
    uint32_t stamp = 2;
    float values[4] = {0, 0, 0, 1};
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kFlushedVectors; ++i)
        {
            values[0] = float(stamp) + float(i);
            program.WriteUniform(uint32_t(i), values, 4, stamp);
        }
        program.PrepareForDraw(stamp + 1, 0);
        ++stamp;
    }
    state.SetItemsProcessed(state.iterations() * kFlushedVectors);
}
BENCHMARK(BM_UniformCacheFlush);

void BM_RawUniform4fv(benchmark::State& state)
{
    const std::string text = FlushProgramText();
    QuadBench bench(text.c_str());
    const GLuint program = bench.GLProgram();
    GLint locations[kFlushedVectors];
    for (int i = 0; i < kFlushedVectors; ++i)
        locations[i] = glGetUniformLocation(program, ("_V" + std::to_string(i)).c_str());
    glUseProgram(program);
    uint32_t stamp = 2;
    float values[4] = {0, 0, 0, 1};
    for (auto _ : state)
    {
        for (int i = 0; i < kFlushedVectors; ++i)
        {
            values[0] = float(stamp) + float(i);
            glUniform4fv(locations[i], 1, values);
        }
        ++stamp;
    }
    state.SetItemsProcessed(state.iterations() * kFlushedVectors);
}
BENCHMARK(BM_RawUniform4fv);

constexpr int32_t kUploadSize = 512;
constexpr int32_t kUploadLevels = 10;

const std::vector<uint8_t>& UploadChainTexels()
{
    static const std::vector<uint8_t> s_Texels = [] {
        size_t bytes = 0;
        for (int32_t level = 0; level < kUploadLevels; ++level)
            bytes += size_t(std::max(kUploadSize >> level, 1)) * size_t(std::max(kUploadSize >> level, 1)) * 4;
        return std::vector<uint8_t>(bytes, 0x5A);
    }();
    return s_Texels;
}

void BM_DeviceUploadTexture2D(benchmark::State& state)
{
    glestest::DeviceScope scope(*s_Context);
    GfxDeviceGLES& device = *scope.Device();
    const std::vector<uint8_t>& texels = UploadChainTexels();
    const TextureID texture = device.CreateTextureID();
    for (auto _ : state)
    {
        device.UploadTexture2D(texture, kTexDim2D, texels.data(), int32_t(texels.size()), kUploadSize, kUploadSize, kFormatRGBA8_UNorm, kUploadLevels, 0, 0);
        gGL->glFinish();
    }
    device.DeleteTexture(texture);
    device.FreeTextureID(texture);
}
BENCHMARK(BM_DeviceUploadTexture2D)->Unit(benchmark::kMicrosecond);

void BM_RawUploadTexture2D(benchmark::State& state)
{
    for (auto _ : state)
        RawStorageAndUploadChain(kUploadSize, kUploadLevels, UploadChainTexels().data(), true);
}
BENCHMARK(BM_RawUploadTexture2D)->Unit(benchmark::kMicrosecond);

constexpr int32_t kTargetSide = 64;
constexpr int32_t kTargetSwitches = 100;

void BM_DeviceAlternatingTargets(benchmark::State& state)
{
    glestest::DeviceScope scope(*s_Context);
    GfxDeviceGLES& device = *scope.Device();
    RenderSurfaceHandle colors[2];
    RenderTargetSetup setups[2];
    for (int i = 0; i < 2; ++i)
    {
        colors[i] = device.CreateRenderColorSurface(device.CreateTextureID(), kTargetSide, kTargetSide, 1, 1, kTexDim2D, kFormatRGBA8_UNorm, 0);
        setups[i].InitSingle(colors[i].object, nullptr);
        setups[i].colorLoadAction[0] = kRenderBufferLoadClear;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kTargetSwitches; ++i)
        {
            device.SetRenderTargetsCommon(setups[i & 1]);
            device.SetViewport(RectInt(0, 0, kTargetSide, kTargetSide));
            device.BeforeDrawCall();
        }
        gGL->glFinish();
    }
    device.SetRenderTargets(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
    for (RenderSurfaceHandle& color : colors)
    {
        const TextureID texture = color.object->textureID;
        device.DestroyRenderSurface(color);
        device.FreeTextureID(texture);
    }
}
BENCHMARK(BM_DeviceAlternatingTargets)->Unit(benchmark::kMicrosecond);

void BM_RawAlternatingTargets(benchmark::State& state)
{
    GLuint textures[2] = {};
    GLuint framebuffers[2] = {};
    glGenTextures(2, textures);
    glGenFramebuffers(2, framebuffers);
    for (int i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kTargetSide, kTargetSide);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kTargetSwitches; ++i)
        {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[i & 1]);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glViewport(0, 0, kTargetSide, kTargetSide);
        }
        glFinish();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(2, textures);
}
BENCHMARK(BM_RawAlternatingTargets)->Unit(benchmark::kMicrosecond);

void BM_DeviceReadbackImage(benchmark::State& state)
{
    glestest::DeviceScope scope(*s_Context);
    GfxDeviceGLES& device = *scope.Device();
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), kTargetSide, kTargetSide, 1, 1, kTexDim2D, kFormatRGBA8_UNorm, 0);
    device.SetRenderTargets(color.object, nullptr);
    const float gray[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    device.Clear(kGfxClearColor, gray, 1.0f, 0);
    std::vector<uint8_t> pixels(size_t(kTargetSide) * kTargetSide * 4);
    ImageReference image(kTargetSide, kTargetSide, kTargetSide * 4, kTexFormatRGBA32, pixels.data());
    for (auto _ : state)
    {
        device.ReadbackImage(&image, 0, 0, kTargetSide, kTargetSide, 0, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
    device.SetRenderTargets(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
    const TextureID texture = color.object->textureID;
    device.DestroyRenderSurface(color);
    device.FreeTextureID(texture);
}
BENCHMARK(BM_DeviceReadbackImage)->Unit(benchmark::kMicrosecond);

void BM_RawReadPixels(benchmark::State& state)
{
    GLuint renderbuffers[2] = {};
    const GLuint framebuffer = glestest::MakeColorDepthFramebuffer(kTargetSide, kTargetSide, renderbuffers);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> pixels(size_t(kTargetSide) * kTargetSide * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        glReadPixels(0, 0, kTargetSide, kTargetSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
}
BENCHMARK(BM_RawReadPixels)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        glestest::SurfacelessContext context;
        if (!context.Available())
        {
            std::fprintf(stderr, "kestu_bench_gles: no OpenGL ES through EGL here\n");
            Kestu::Bench::FinishBenchmarks();
            return 1;
        }
        ApiGLES api;
        GLESExtensionList extensions(MemLabelIdentifier::GfxDevice);
        api.LoadTable(2, extensions);
        glestest::InitCallLayer(api, GetGraphicsCaps());
        s_Api = &api;
        s_Extensions = &extensions;
        // The cache drops requests only after a reset; the pool's buffers go through the
        // active layer.
        gGL = &api;
        DeviceStateGLES deviceState;
        deviceState.api = &api;
        api.Reset(deviceState);
        const BlitterShaderSourceGLES source = GetBlitterShaderSourceGLES(2, false, false, true);
        GLuint vertex = api.CompileShader(0, source.vertex.c_str());
        GLuint fragment = api.CompileShader(4, source.fragment.c_str());
        s_Program = api.CreateProgram(vertex, 0, 0, 0, fragment);
        api.LinkProgram(s_Program);
        api.DeleteShader(vertex);
        api.DeleteShader(fragment);
        s_Texture = api.CreateTexture(GL_TEXTURE_2D, kFormatRGBA8_UNorm, 1, 1, 4, 4, 1);
        s_Context = &context;
        std::printf("Driver: %s, %zu extension names\n", api.GetDriverString(1), extensions.size());
        Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_TableGetIntegerv/iterations:1000", "BM_DirectGetIntegerv/iterations:1000");
            reporter.PrintRatio("BM_InitGLESExtensionBits", "BM_StrcmpExtensionLoop");
            reporter.PrintRatio("BM_TranslateGetFormatDesc", "BM_SwitchFormatDesc");
            reporter.PrintRatio("BM_AllocateAndUploadChain", "BM_RawStorageAndUploadChain");
            reporter.PrintRatio("BM_CachedRedundantBinds/iterations:100", "BM_RawRedundantBinds/iterations:100");
            reporter.PrintRatio("BM_PoolAcquireRelease", "BM_RawBufferCreateDelete");
            reporter.PrintRatio("BM_DeviceFrame", "BM_RawFrame");
            reporter.PrintRatio("BM_DeviceQuadDraws", "BM_RawQuadDraws");
            reporter.PrintRatio("BM_UniformCacheFlush", "BM_RawUniform4fv");
            reporter.PrintRatio("BM_DeviceBlendDepthStates/iterations:100", "BM_RawBlendDepthStates/iterations:100");
            reporter.PrintRatio("BM_DeviceUploadTexture2D", "BM_RawUploadTexture2D");
            reporter.PrintRatio("BM_DeviceAlternatingTargets", "BM_RawAlternatingTargets");
            reporter.PrintRatio("BM_DeviceReadbackImage", "BM_RawReadPixels");
        });
        DestroyBufferManagerGLES();
        api.DeleteTexture(s_Texture);
        api.DeleteProgram(s_Program);
        gGL = nullptr;
        s_Api = nullptr;
        s_Extensions = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
