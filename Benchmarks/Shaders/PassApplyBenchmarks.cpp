// Pass application:
//   BM_FindBestVariant / BM_FindBestVariant_ScalarPopcountLoop: the best of 64 variants for a
//     requested keyword set against the same scoring as a plain loop of __builtin_popcountll over
//     the four words, no exclusions.
//   BM_ApplyPassCachedGLES / BM_RawPassSequenceGLES: 10^3 applications of the "Sprites/Default"
//     pass on the OpenGL ES device (Mesa), alternating between two materials of different
//     colours (the variant and state objects cached after the first), against the plain GL
//     sequence a pass change needs: glUseProgram, three glUniform4fv, glBindTexture,
//     glBlendFunc and glDepthMask, with the same alternating values.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"

namespace
{
constexpr int kVariantCount = 64;

// 64 variants of up to six keywords among 0..255 (a fixed pseudo-random pattern), and a request
// of five of them.
struct Variants
{
    std::vector<ShaderKeywordSet> sets;
    ShaderKeywordSet requested;

    Variants()
    {
        uint32_t seed = 12345u;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i < kVariantCount; ++i)
        {
            ShaderKeywordSet set;
            const int count = int(next() % 7);
            for (int k = 0; k < count; ++k)
                set.Enable(ShaderKeyword(next() % 256));
            sets.push_back(set);
        }
        for (int k = 0; k < 5; ++k)
            requested.Enable(ShaderKeyword(next() % 256));
    }
};

const Variants& TheVariants()
{
    static const Variants variants;
    return variants;
}

void BM_FindBestVariant(benchmark::State& state)
{
    const Variants& v = TheVariants();
    for (auto _ : state)
        benchmark::DoNotOptimize(ShaderLab::FindBestVariant(v.requested, v.sets.data(), kVariantCount, nullptr, 0));
}

void BM_FindBestVariant_ScalarPopcountLoop(benchmark::State& state)
{
    const Variants& v = TheVariants();
    for (auto _ : state)
    {
        int best = -1;
        int bestScore = INT32_MIN;
        for (int i = 0; i < kVariantCount; ++i)
        {
            int matched = 0;
            int extra = 0;
            for (int w = 0; w < 4; ++w)
            {
                matched += __builtin_popcountll(v.sets[size_t(i)].words[w] & v.requested.words[w]);
                extra += __builtin_popcountll(v.sets[size_t(i)].words[w] & ~v.requested.words[w]);
            }
            const int score = matched - 16 * extra;
            if (score > bestScore)
            {
                best = i;
                bestScore = score;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}

BENCHMARK(BM_FindBestVariant);
BENCHMARK(BM_FindBestVariant_ScalarPopcountLoop);

constexpr int kAppliesPerIteration = 1000;
constexpr int kTargetSide = 64;
glestest::SurfacelessContext* s_Context = nullptr;

// The device over a 64 x 64 target, the sprite shader built from its GLSL text, a white texture
// and two material sheets (red and green tints); each material applied once.
struct PassApplyBench
{
    PassApplyBench()
        : scope(*s_Context), device(*scope.Device()), materials{ShaderPropertySheet(MemLabelIdentifier::Shader), ShaderPropertySheet(MemLabelIdentifier::Shader)}
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        framebuffer = glestest::MakeColorDepthFramebuffer(kTargetSide, kTargetSide, renderbuffers);
        GetCurrentGLESContextState()->activeFramebuffer = framebuffer;
        device.InvalidateState();
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        *shader->GetParsedForm() = passapplytest::SpritesDefault(passapplytest::ReadShaderText("Sprites-Default.glsl"));
        shader->ParseAndBuild();
        shader->PostParse();
        ShaderLab::RuntimeShader* runtime = shader->GetShaderLabShader();
        pass = runtime != nullptr && runtime->GetActiveSubShader() != nullptr ? runtime->GetActiveSubShader()->GetPass(0) : nullptr;
        const uint8_t white[4] = {255, 255, 255, 255};
        texture = device.CreateTextureID();
        device.UploadTexture2D(texture, kTexDim2D, white, sizeof(white), 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
        for (int i = 0; i < 2; ++i)
        {
            if (runtime != nullptr)
                materials[i].CopyFrom(*runtime->GetDefaultProperties());
            materials[i].SetVector(FastPropertyName("_Color"), Vector4f(float(1 - i), float(i), 0.0f, 1.0f));
            materials[i].SetTextureWithID(FastPropertyName("_MainTex"), texture, kTexDim2D);
        }
        if (pass == nullptr)
            return;
        ShaderLab::SubProgramSet programs;
        for (ShaderPropertySheet& material : materials)
            channels = pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, &programs, nullptr);
        if (programs.stages[1] != nullptr && programs.stages[1]->GetGpuProgram() != nullptr)
            glProgram = static_cast<GlslGpuProgramGLES*>(programs.stages[1]->GetGpuProgram())->GetCurrentVariant()->program;
    }
    ~PassApplyBench()
    {
        glFinish();
        DestroySingleObject(shader);
        device.DeleteTexture(texture);
        GetCurrentGLESContextState()->activeFramebuffer = 0;
        device.InvalidateState();
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, renderbuffers);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    bool Ready() const { return pass != nullptr && channels == 0x19u && glProgram != 0; }

    glestest::DeviceScope scope;
    GfxDeviceGLES& device;
    GLuint renderbuffers[2] = {};
    GLuint framebuffer = 0;
    Shader* shader = nullptr;
    ShaderLab::Pass* pass = nullptr;
    TextureID texture = 0;
    ShaderPropertySheet materials[2];
    uint32_t channels = 0;
    GLuint glProgram = 0;
};

void BM_ApplyPassCachedGLES(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    PassApplyBench bench;
    if (!bench.Ready())
    {
        state.SkipWithError("the sprite pass was not applied");
        return;
    }
    ShaderPassContext& context = *GetGlobalShaderPassContext();
    for (auto _ : state)
    {
        for (int i = 0; i < kAppliesPerIteration; ++i)
            benchmark::DoNotOptimize(bench.pass->ApplyPass(0, &bench.materials[i & 1], context, bench.shader, 0, nullptr, nullptr, nullptr));
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kAppliesPerIteration);
}
BENCHMARK(BM_ApplyPassCachedGLES)->Unit(benchmark::kMicrosecond);

void BM_RawPassSequenceGLES(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    PassApplyBench bench;
    if (!bench.Ready())
    {
        state.SkipWithError("the sprite pass was not applied");
        return;
    }
    const GLuint program = bench.glProgram;
    const GLint uniforms[3] = {glGetUniformLocation(program, "_Color"), glGetUniformLocation(program, "_RendererColor"), glGetUniformLocation(program, "_Flip")};
    const GLuint texture = GLuint(reinterpret_cast<uintptr_t>(bench.device.GetNativeTexturePointer(bench.texture)));
    const float values[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    const float one[4] = {1, 1, 1, 1};
    for (auto _ : state)
    {
        for (int i = 0; i < kAppliesPerIteration; ++i)
        {
            glUseProgram(program);
            glUniform4fv(uniforms[0], 1, values[i & 1]);
            glUniform4fv(uniforms[1], 1, one);
            glUniform4fv(uniforms[2], 1, one);
            glBindTexture(GL_TEXTURE_2D, texture);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kAppliesPerIteration);
}
BENCHMARK(BM_RawPassSequenceGLES)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    {
        glestest::SurfacelessContext context;
        s_Context = context.Available() ? &context : nullptr;
        if (s_Context == nullptr)
            std::fprintf(stderr, "kestu_bench_pass_apply: no OpenGL ES through EGL here; the GLES pair is skipped\n");
        Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_FindBestVariant", "BM_FindBestVariant_ScalarPopcountLoop");
            reporter.PrintRatio("BM_ApplyPassCachedGLES", "BM_RawPassSequenceGLES");
        });
        s_Context = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
