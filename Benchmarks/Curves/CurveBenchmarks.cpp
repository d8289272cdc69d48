// Animation-curve and gradient evaluation against plain scalar code in the same run:
// AnimationCurve::Evaluate with steadily increasing times (cache hits), random times (segment
// lookup) and weighted segments (the Bezier solve, never cached), each against a direct scalar
// Hermite of the segment; Gradient::Evaluate4Packed and Gradient::BuildOptimized against a plain
// scalar evaluation and table build. The engine cases count heap allocations (heap_allocs).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/AllocationCounter.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"

using Kestu::Bench::g_Allocations;
using Kestu::Bench::g_CountAllocations;

namespace
{
constexpr int kKeyCount = 64;
constexpr int kSampleCount = 4096;

struct CurveData
{
    AnimationCurve plain;
    AnimationCurve weighted;
    std::vector<float> increasing;
    std::vector<float> random;
};

CurveData& Data()
{
    static CurveData data = [] {
        CurveData d;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f), gap(0.25f, 1.75f), weight(0.1f, 0.9f);
        float time = 0.0f;
        for (int i = 0; i < kKeyCount; ++i)
        {
            Keyframe key(time, value(rng));
            key.inSlope = value(rng);
            key.outSlope = value(rng);
            d.plain.m_Curve.push_back(key);
            key.weightedMode = 3;
            key.inWeight = weight(rng);
            key.outWeight = weight(rng);
            d.weighted.m_Curve.push_back(key);
            time += gap(rng);
        }
        const float last = time - 0.001f;
        std::uniform_real_distribution<float> anyTime(0.0f, last);
        for (int i = 0; i < kSampleCount; ++i)
        {
            d.increasing.push_back(last * float(i) / float(kSampleCount));
            d.random.push_back(anyTime(rng));
        }
        return d;
    }();
    return data;
}

// The anchor: the Hermite of one segment written out.
inline float Hermite(const Keyframe& l, const Keyframe& r, float t)
{
    const float dx = r.time - l.time;
    const float u = (t - l.time) / dx;
    const float u2 = u * u, u3 = u2 * u;
    return (2.0f * u3 - 3.0f * u2 + 1.0f) * l.value + (u3 - 2.0f * u2 + u) * dx * l.outSlope + (u3 - u2) * dx * r.inSlope +
           (3.0f * u2 - 2.0f * u3) * r.value;
}

// Engine evaluation of the samples, allocations counted.
void EvaluateCurve(benchmark::State& state, AnimationCurve& curve, const std::vector<float>& times)
{
    curve.InvalidateCache();
    g_Allocations = 0;
    g_CountAllocations = true;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : times)
            sum += curve.Evaluate(t);
        benchmark::DoNotOptimize(sum);
    }
    g_CountAllocations = false;
    state.counters["heap_allocs"] = double(g_Allocations.load());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(times.size()));
}

void BM_Kestu_CurveIncreasing(benchmark::State& state) { EvaluateCurve(state, Data().plain, Data().increasing); }
void BM_Kestu_CurveRandom(benchmark::State& state) { EvaluateCurve(state, Data().plain, Data().random); }
void BM_Kestu_CurveWeighted(benchmark::State& state) { EvaluateCurve(state, Data().weighted, Data().random); }

// Increasing times: the segment found by stepping forward from the last one.
void BM_Hermite_CurveIncreasing(benchmark::State& state)
{
    const AnimationCurve& curve = Data().plain;
    const Keyframe* keys = curve.m_Curve.data();
    for (auto _ : state)
    {
        float sum = 0.0f;
        int i = 0;
        for (float t : Data().increasing)
        {
            while (keys[i + 1].time <= t)
                ++i;
            sum += Hermite(keys[i], keys[i + 1], t);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSampleCount);
}

// Random times: a binary search over the key times, then the Hermite.
void BM_Hermite_CurveRandom(benchmark::State& state)
{
    const AnimationCurve& curve = Data().plain;
    const Keyframe* keys = curve.m_Curve.data();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : Data().random)
        {
            const Keyframe* upper = std::upper_bound(keys, keys + kKeyCount, t, [](float v, const Keyframe& k) { return v < k.time; });
            sum += Hermite(upper[-1], upper[0], t);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSampleCount);
}

// Plain scalar gradient evaluation: clamp into the key range, find the key, interpolate.
float ScalarChannel(const Gradient& g, const uint16_t* times, int count, int channel, float t)
{
    if (count < 2)
        return 1.0f;
    const float x = std::min(std::max(t * 65535.0f, float(times[0])), float(times[count - 1]));
    int j = 1;
    while (j < count - 1 && float(times[j]) < x)
        ++j;
    const float f = std::min((x - times[j - 1]) / std::max(float(times[j] - times[j - 1]), 1e-6f), 1.0f);
    const float v0 = (&g.m_Keys[j - 1].r)[channel], v1 = (&g.m_Keys[j].r)[channel];
    return v0 + f * (v1 - v0);
}

inline uint32_t PackByte(float v) { return uint32_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); }

uint32_t ScalarEvaluatePacked(const Gradient& g, float t)
{
    uint32_t packed = 0;
    for (int c = 0; c < 3; ++c)
        packed |= PackByte(ScalarChannel(g, g.m_ColorTimes, g.m_NumColorKeys, c, t)) << (8 * c);
    return packed | PackByte(ScalarChannel(g, g.m_AlphaTimes, g.m_NumAlphaKeys, 3, t)) << 24;
}

// The same table as BuildOptimized from standard containers and the scalar evaluation.
void ScalarBuildOptimized(const Gradient& g, OptimizedGradient& out)
{
    std::vector<float> times;
    for (int i = 0; i < g.m_NumColorKeys; ++i)
        times.push_back(g.m_ColorTimes[i] / 65535.0f);
    for (int i = 0; i < g.m_NumAlphaKeys; ++i)
        times.push_back(g.m_AlphaTimes[i] / 65535.0f);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.size() < 16)
        times.push_back(1.0f);
    else
        times[15] = 1.0f;
    out.count = int32_t(times.size());
    while (times.size() % 4 != 0)
        times.push_back(1.0f);
    for (size_t i = 0; i < times.size(); ++i)
    {
        out.times[i] = times[i];
        out.colors[i] = ScalarEvaluatePacked(g, times[i]);
        out.inverseSegmentLengths[i] = i == 0 ? 0.0f : 1.0f / std::max(times[i] - times[i - 1], 1e-6f);
    }
}

Gradient& SampleGradient()
{
    static Gradient gradient = [] {
        Gradient g;
        GradientColorKey colors[6];
        GradientAlphaKey alphas[4];
        for (int i = 0; i < 6; ++i)
            colors[i] = GradientColorKey{ColorRGBAf(float(i % 2), float(i % 3) / 2.0f, float(5 - i) / 5.0f), float(i) / 5.0f};
        for (int i = 0; i < 4; ++i)
            alphas[i] = GradientAlphaKey{float(i % 2), 0.1f + 0.25f * float(i)};
        g.SetColorKeys(colors, 6);
        g.SetAlphaKeys(alphas, 4);
        return g;
    }();
    return gradient;
}

void BM_Kestu_GradientEvaluate(benchmark::State& state)
{
    const Gradient& g = SampleGradient();
    const std::vector<float>& times = Data().increasing;
    const float scale = 1.0f / times.back();
    g_Allocations = 0;
    g_CountAllocations = true;
    for (auto _ : state)
    {
        __m128i sum = _mm_setzero_si128();
        for (size_t i = 0; i < times.size(); i += 4)
            sum = _mm_xor_si128(sum, g.Evaluate4Packed(_mm_mul_ps(math::Load(&times[i]), math::Splat(scale))));
        benchmark::DoNotOptimize(sum);
    }
    g_CountAllocations = false;
    state.counters["heap_allocs"] = double(g_Allocations.load());
    state.SetItemsProcessed(int64_t(state.iterations()) * kSampleCount);
}

void BM_Reference_GradientEvaluate(benchmark::State& state)
{
    const Gradient& g = SampleGradient();
    const std::vector<float>& times = Data().increasing;
    const float scale = 1.0f / times.back();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (float t : times)
            sum ^= ScalarEvaluatePacked(g, t * scale);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSampleCount);
}

void BM_Kestu_GradientBuildOptimized(benchmark::State& state)
{
    const Gradient& g = SampleGradient();
    OptimizedGradient table;
    g_Allocations = 0;
    g_CountAllocations = true;
    for (auto _ : state)
    {
        g.BuildOptimized(table);
        benchmark::DoNotOptimize(table);
    }
    g_CountAllocations = false;
    state.counters["heap_allocs"] = double(g_Allocations.load());
}

void BM_Reference_GradientBuildOptimized(benchmark::State& state)
{
    const Gradient& g = SampleGradient();
    OptimizedGradient table;
    for (auto _ : state)
    {
        ScalarBuildOptimized(g, table);
        benchmark::DoNotOptimize(table);
    }
}

BENCHMARK(BM_Kestu_CurveIncreasing);
BENCHMARK(BM_Hermite_CurveIncreasing);
BENCHMARK(BM_Kestu_CurveRandom);
BENCHMARK(BM_Hermite_CurveRandom);
BENCHMARK(BM_Kestu_CurveWeighted);
BENCHMARK(BM_Kestu_GradientEvaluate);
BENCHMARK(BM_Reference_GradientEvaluate);
BENCHMARK(BM_Kestu_GradientBuildOptimized);
BENCHMARK(BM_Reference_GradientBuildOptimized);
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    Data();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("Evaluate, increasing times (cache hits) vs direct Hermite", "BM_Kestu_CurveIncreasing", "BM_Hermite_CurveIncreasing");
        reporter.PrintLabelledRatio("Evaluate, random times (lookup) vs search + Hermite", "BM_Kestu_CurveRandom", "BM_Hermite_CurveRandom");
        reporter.PrintLabelledRatio("Evaluate, weighted segments vs search + Hermite", "BM_Kestu_CurveWeighted", "BM_Hermite_CurveRandom");
        reporter.PrintLabelledRatio("Gradient::Evaluate4Packed vs scalar evaluation", "BM_Kestu_GradientEvaluate", "BM_Reference_GradientEvaluate");
        reporter.PrintLabelledRatio("Gradient::BuildOptimized vs scalar build", "BM_Kestu_GradientBuildOptimized", "BM_Reference_GradientBuildOptimized");
    });
    return Kestu::Bench::FinishBenchmarks();
}
