// Lighting helper benchmarks, each against its anchor in the same run:
//   BM_LightAttenuation4 / BM_ScalarAttenuation: 1/(1 + 25 d2 / r2) over 10^6 squared distances,
//     four lanes at a time against a scalar loop of the same formula.
//   BM_EncodeRGB9E5 / BM_GlmPackF3x9E1x5: 10^4 colours into shared-exponent words (a speed
//     comparison only: the two choose the exponent differently at exact powers of two).
//   BM_GammaToLinearSpace4 / BM_PowfGammaToLinear: the sRGB decode of 10^6 values in [0, 1],
//     four lanes at a time against a direct powf((x + 0.055) / 1.055, 2.4) loop.
//   BM_BuildForwardLightsBlock / BM_PartialSortLightLists: the forward light blocks of 10^4
//     objects with 8 lights each (two per pixel, four vertex lights, the rest into the SH)
//     against a std::partial_sort of each object's index/importance list and a copy of it.
// Both sides of a pair are compiled with -O2 whatever the build's level for test code, so that
// the ratio compares the kernels, not the compiler settings.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <vector>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/LightAttenuationMath.h"
#include "Runtime/Math/RGB9E5.h"
#if defined(KESTU_BENCH_HAVE_GLM)
#include <glm/gtc/packing.hpp>
#endif

#define KESTU_BENCH_KERNEL __attribute__((optimize("O2")))

namespace
{
constexpr size_t kValueCount = 1000000;
constexpr size_t kColorCount = 10000;

struct Inputs
{
    std::vector<float> squaredDistances, squaredRanges, gammaValues, colors, out;
    Inputs() : squaredDistances(kValueCount), squaredRanges(kValueCount), gammaValues(kValueCount), colors(kColorCount * 3), out(kValueCount)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> distance(0.0f, 400.0f), range(1.0f, 400.0f), unit(0.0f, 1.0f), hdr(0.0f, 64.0f);
        for (size_t i = 0; i < kValueCount; ++i)
        {
            squaredDistances[i] = distance(random);
            squaredRanges[i] = range(random);
            gammaValues[i] = unit(random);
        }
        for (float& channel : colors)
            channel = hdr(random);
    }
};

Inputs& Data()
{
    static Inputs inputs;
    return inputs;
}

KESTU_BENCH_KERNEL void BM_LightAttenuation4(benchmark::State& state)
{
    Inputs& data = Data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kValueCount; i += 4)
            math::Store(&data.out[i], LightAttenuation4(math::Load(&data.squaredDistances[i]), math::Load(&data.squaredRanges[i])));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValueCount));
}

KESTU_BENCH_KERNEL void BM_ScalarAttenuation(benchmark::State& state)
{
    Inputs& data = Data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kValueCount; ++i)
            data.out[i] = 1.0f / (1.0f + (25.0f / data.squaredRanges[i]) * data.squaredDistances[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValueCount));
}

KESTU_BENCH_KERNEL void BM_EncodeRGB9E5(benchmark::State& state)
{
    const std::vector<float>& colors = Data().colors;
    for (auto _ : state)
    {
        uint32_t combined = 0;
        for (size_t i = 0; i < kColorCount; ++i)
            combined ^= EncodeRGB9E5(colors[i * 3], colors[i * 3 + 1], colors[i * 3 + 2]);
        benchmark::DoNotOptimize(combined);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kColorCount));
}

#if defined(KESTU_BENCH_HAVE_GLM)
KESTU_BENCH_KERNEL void BM_GlmPackF3x9E1x5(benchmark::State& state)
{
    const std::vector<float>& colors = Data().colors;
    for (auto _ : state)
    {
        uint32_t combined = 0;
        for (size_t i = 0; i < kColorCount; ++i)
            combined ^= glm::packF3x9_E1x5(glm::vec3(colors[i * 3], colors[i * 3 + 1], colors[i * 3 + 2]));
        benchmark::DoNotOptimize(combined);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kColorCount));
}
#endif

KESTU_BENCH_KERNEL void BM_GammaToLinearSpace4(benchmark::State& state)
{
    Inputs& data = Data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kValueCount; i += 4)
            math::Store(&data.out[i], GammaToLinearSpace(math::Load(&data.gammaValues[i])));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValueCount));
}

KESTU_BENCH_KERNEL void BM_PowfGammaToLinear(benchmark::State& state)
{
    Inputs& data = Data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kValueCount; ++i)
            data.out[i] = std::pow((data.gammaValues[i] + 0.055f) / 1.055f, 2.4f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValueCount));
}
constexpr int32_t kObjectCount = 10000;
constexpr int32_t kLightsPerObject = 8;

// Eight point lights and, per object, its eight lights sorted by importance (a shuffled order).
struct ForwardInputs
{
    std::deque<SharedLightData> data;
    ActiveLights lights;
    std::vector<PerObjectLightEntry> entries;
    RenderNode node;
    ForwardLightSettings settings;

    ForwardInputs() : entries(size_t(kObjectCount * kLightsPerObject))
    {
        std::memset(&node, 0, sizeof(node));
        node.rendererData.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        settings.pixelLightCount = 2;
        for (int32_t i = 0; i < kLightsPerObject; ++i)
        {
            SharedLightData& light = data.emplace_back(MemLabelIdentifier::Renderer);
            light.m_Type = kLightPoint;
            light.m_Range = 20.0f;
            light.m_LocalToWorld.SetTranslate(Vector3f(float(i), 1.0f, 0.0f));
            ActiveLight& active = lights.lights.push_back();
            active = ActiveLight();
            active.light = &light;
            active.type = kLightPoint;
        }
        std::mt19937 random(5);
        std::uniform_real_distribution<float> importance(0.0f, 10.0f);
        for (int32_t o = 0; o < kObjectCount; ++o)
        {
            PerObjectLightEntry* list = &entries[size_t(o * kLightsPerObject)];
            for (int32_t i = 0; i < kLightsPerObject; ++i)
                list[i] = PerObjectLightEntry{i, importance(random)};
            std::sort(list, list + kLightsPerObject, [](const PerObjectLightEntry& a, const PerObjectLightEntry& b) { return a.importance > b.importance; });
        }
    }
};

ForwardInputs& Forward()
{
    static ForwardInputs inputs;
    return inputs;
}

KESTU_BENCH_KERNEL void BM_BuildForwardLightsBlock(benchmark::State& state)
{
    ForwardInputs& data = Forward();
    dynamic_array<uint8_t> buffer(MemLabelIdentifier::TempAlloc);
    for (auto _ : state)
    {
        buffer.clear();
        for (int32_t o = 0; o < kObjectCount; ++o)
            BuildForwardLightsBlock(buffer, &data.entries[size_t(o * kLightsPerObject)], kLightsPerObject, data.lights, data.node, nullptr, false,
                data.settings, 0.0f, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

KESTU_BENCH_KERNEL void BM_PartialSortLightLists(benchmark::State& state)
{
    const ForwardInputs& data = Forward();
    std::vector<PerObjectLightEntry> scratch(kLightsPerObject);
    std::vector<PerObjectLightEntry> out(size_t(kObjectCount * kLightsPerObject));
    for (auto _ : state)
    {
        for (int32_t o = 0; o < kObjectCount; ++o)
        {
            const PerObjectLightEntry* list = &data.entries[size_t(o * kLightsPerObject)];
            std::copy(list, list + kLightsPerObject, scratch.begin());
            std::partial_sort(scratch.begin(), scratch.begin() + 6, scratch.end(),
                [](const PerObjectLightEntry& a, const PerObjectLightEntry& b) { return a.importance > b.importance; });
            std::copy(scratch.begin(), scratch.end(), out.begin() + o * kLightsPerObject);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}
} // namespace

BENCHMARK(BM_LightAttenuation4);
BENCHMARK(BM_ScalarAttenuation);
BENCHMARK(BM_EncodeRGB9E5);
#if defined(KESTU_BENCH_HAVE_GLM)
BENCHMARK(BM_GlmPackF3x9E1x5);
#endif
BENCHMARK(BM_GammaToLinearSpace4);
BENCHMARK(BM_PowfGammaToLinear);
BENCHMARK(BM_BuildForwardLightsBlock);
BENCHMARK(BM_PartialSortLightLists);

// Draw submission and sprite outlines (DrawSubmissionBenchmarks.cpp).
void SetUpDrawSubmissionBenchmarks();
void TearDownDrawSubmissionBenchmarks();
void PrintDrawSubmissionRatios(Kestu::Bench::RatioReporter& reporter);
// Reflection probe texture sets (ReflectionProbeBenchmarks.cpp).
void SetUpReflectionProbeBenchmarks();
void TearDownReflectionProbeBenchmarks();
void PrintReflectionProbeRatios(Kestu::Bench::RatioReporter& reporter);
// Shadow-caster culling jobs (ShadowCasterBenchmarks.cpp).
void SetUpShadowCasterBenchmarks();
void TearDownShadowCasterBenchmarks();
void PrintShadowCasterRatios(Kestu::Bench::RatioReporter& reporter);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Data();
    Forward();
    SetUpDrawSubmissionBenchmarks();
    SetUpReflectionProbeBenchmarks();
    SetUpShadowCasterBenchmarks();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_LightAttenuation4", "BM_ScalarAttenuation");
#if defined(KESTU_BENCH_HAVE_GLM)
        reporter.PrintRatio("BM_EncodeRGB9E5", "BM_GlmPackF3x9E1x5");
#endif
        reporter.PrintRatio("BM_GammaToLinearSpace4", "BM_PowfGammaToLinear");
        reporter.PrintRatio("BM_BuildForwardLightsBlock", "BM_PartialSortLightLists");
        PrintDrawSubmissionRatios(reporter);
        PrintReflectionProbeRatios(reporter);
        PrintShadowCasterRatios(reporter);
    });
    TearDownShadowCasterBenchmarks();
    TearDownReflectionProbeBenchmarks();
    TearDownDrawSubmissionBenchmarks();
    return Kestu::Bench::FinishBenchmarks();
}
