// OpenGL ES call layer benchmarks on a surfaceless Mesa context, each against its anchor in the
// same run:
//   BM_TableGetIntegerv / BM_DirectGetIntegerv: 10^6 calls of glGetIntegerv per run through the
//     call layer's table against the same calls straight into libGLESv2.
//   BM_InitGLESExtensionBits / BM_StrcmpExtensionLoop: the bit sets of the driver's list (144
//     names on Mesa) against a plain strcmp loop of each name over the same 145-name table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"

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
        s_Api = &api;
        s_Extensions = &extensions;
        std::printf("Driver: %s, %zu extension names\n", api.GetDriverString(1), extensions.size());
        Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_TableGetIntegerv/iterations:1000", "BM_DirectGetIntegerv/iterations:1000");
            reporter.PrintRatio("BM_InitGLESExtensionBits", "BM_StrcmpExtensionLoop");
        });
        s_Api = nullptr;
        s_Extensions = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
