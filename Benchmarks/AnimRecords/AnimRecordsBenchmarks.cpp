// The animation records' hot paths against named anchors in the same run: a mixer's accumulation
// of two inputs completed from defaults, and a layer blend, over 256 floats and 64 quaternions
// (anchors: a plain scalar loop doing the same arithmetic, and glm's quaternions when installed);
// CopyBlob of a controller memory with 10 state machines (anchor: memcpy of the blob's bytes);
// 10^5 small allocations from a chained allocator (anchor: glibc malloc and free); quaternion
// normalisation by the refined reciprocal square root (anchor: 1/sqrtf). After the run one line
// per case prints the engine's time as a ratio of each anchor's (below 1 the engine is faster).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Animation/Sorvel/Tests/ControllerMemoryFixture.h"
#if defined(KESTU_BENCH_HAVE_GLM)
#include <glm/gtc/quaternion.hpp>
#endif

using namespace sorvel;

namespace
{
constexpr uint32_t kFloats = 256;
constexpr uint32_t kQuaternions = 64;

// The value arrays of a mixer with two inputs and of a layer over them, and the same numbers in
// plain arrays for the anchors.
struct BlendData
{
    sorvel::memory::HeapAllocator allocator{MemLabelIdentifier::Animation};
    ValueArrayConstant* layout;
    ValueArray *a, *b, *defaults, *accumulator, *result;
    ValueArrayMask *all, *touched, *written;
    ValueArrayWeight* weights;

    std::vector<float> fa, fb, fd, fAcc, fWeight;
    std::vector<float> qa, qb, qd, qAcc, qWeight; // four floats per quaternion
    std::vector<char> flags, touchedFlags;

    BlendData()
    {
        layout = CreateValueArrayConstant(kFloatValueType, kFloats + kQuaternions, allocator);
        for (uint32_t i = 0; i < kQuaternions; ++i)
            layout->m_ValueArray[kFloats + i] = ValueConstant{0, kQuaternionValueType, i};
        a = CreateValueArray(*layout, allocator);
        b = CreateValueArray(*layout, allocator);
        defaults = CreateValueArray(*layout, allocator);
        accumulator = CreateValueArray(*layout, allocator);
        result = CreateValueArray(*layout, allocator);
        all = CreateValueArrayMask(*layout, allocator);
        touched = CreateValueArrayMask(*layout, allocator);
        written = CreateValueArrayMask(*layout, allocator);
        weights = CreateValueArrayWeight(*layout, allocator);
        SetValueArrayMask(*all, true);

        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (uint32_t i = 0; i < kFloats; ++i)
        {
            a->m_FloatValues[i] = d(rng);
            b->m_FloatValues[i] = d(rng);
            defaults->m_FloatValues[i] = d(rng);
        }
        for (uint32_t i = 0; i < kQuaternions; ++i)
        {
            for (ValueArray* v : {a, b, defaults})
            {
                const math::float4 q = math::QuatNormalize(math::Set(d(rng), d(rng), d(rng), d(rng)));
                Store(v->m_QuaternionValues[i], q);
            }
        }
        fa.assign(a->m_FloatValues.Get(), a->m_FloatValues.Get() + kFloats);
        fb.assign(b->m_FloatValues.Get(), b->m_FloatValues.Get() + kFloats);
        fd.assign(defaults->m_FloatValues.Get(), defaults->m_FloatValues.Get() + kFloats);
        fAcc.assign(kFloats, 0.0f);
        fWeight.assign(kFloats, 0.0f);
        const auto quaternions = [](const ValueArray* v) {
            const float* first = &v->m_QuaternionValues[0].x;
            return std::vector<float>(first, first + 4 * kQuaternions);
        };
        qa = quaternions(a);
        qb = quaternions(b);
        qd = quaternions(defaults);
        qAcc.assign(4 * kQuaternions, 0.0f);
        qWeight.assign(kQuaternions, 0.0f);
        flags.assign(kFloats + kQuaternions, 1);
        touchedFlags.assign(kFloats + kQuaternions, 0);
    }
};

BlendData& Data()
{
    static BlendData data;
    return data;
}

void BM_Accumulate_Kestu(benchmark::State& state)
{
    BlendData& d = Data();
    for (auto _ : state)
    {
        SetValueArrayMask(*d.touched, false);
        ValueArrayAccumulate(*d.a, *d.all, *d.accumulator, *d.touched, *d.weights, 0.3f);
        ValueArrayAccumulate(*d.b, *d.all, *d.accumulator, *d.touched, *d.weights, 0.2f);
        ValueArrayCompleteWithDefaults(d.defaults, *d.touched, *d.weights, *d.accumulator);
        benchmark::DoNotOptimize(d.accumulator->m_FloatValues[3]);
    }
}

// The same arithmetic as plain scalar code.
void ScalarAccumulate(BlendData& d, const std::vector<float>& f, const std::vector<float>& q, float w)
{
    for (uint32_t i = 0; i < kFloats; ++i)
    {
        if (!d.flags[i])
            continue;
        if (!d.touchedFlags[i])
        {
            d.fWeight[i] = 0.0f;
            d.fAcc[i] = 0.0f;
            d.touchedFlags[i] = 1;
        }
        d.fWeight[i] += w;
        d.fAcc[i] += w * f[i];
    }
    for (uint32_t i = 0; i < kQuaternions; ++i)
    {
        char& touched = d.touchedFlags[kFloats + i];
        float* acc = &d.qAcc[4 * i];
        if (!touched)
        {
            d.qWeight[i] = 0.0f;
            acc[0] = acc[1] = acc[2] = acc[3] = 0.0f;
            touched = 1;
        }
        d.qWeight[i] += w;
        const float* v = &q[4 * i];
        const float dot = acc[0] * v[0] + acc[1] * v[1] + acc[2] * v[2] + acc[3] * v[3];
        const float s = dot < 0.0f ? -w : w;
        for (int k = 0; k < 4; ++k)
            acc[k] += s * v[k];
    }
}

void ScalarComplete(BlendData& d)
{
    for (uint32_t i = 0; i < kFloats; ++i)
    {
        if (d.touchedFlags[i] && d.fWeight[i] < 1.0f)
            d.fAcc[i] += (1.0f - d.fWeight[i]) * d.fd[i];
    }
    for (uint32_t i = 0; i < kQuaternions; ++i)
    {
        float* acc = &d.qAcc[4 * i];
        if (d.qWeight[i] < 1.0f)
        {
            const float* v = &d.qd[4 * i];
            const float dot = acc[0] * v[0] + acc[1] * v[1] + acc[2] * v[2] + acc[3] * v[3];
            const float s = dot < 0.0f ? -(1.0f - d.qWeight[i]) : (1.0f - d.qWeight[i]);
            for (int k = 0; k < 4; ++k)
                acc[k] += s * v[k];
        }
        const float length2 = acc[0] * acc[0] + acc[1] * acc[1] + acc[2] * acc[2] + acc[3] * acc[3];
        const float inverse = 1.0f / std::sqrt(length2);
        for (int k = 0; k < 4; ++k)
            acc[k] *= inverse;
    }
}

void BM_Accumulate_Scalar(benchmark::State& state)
{
    BlendData& d = Data();
    for (auto _ : state)
    {
        std::fill(d.touchedFlags.begin(), d.touchedFlags.end(), 0);
        ScalarAccumulate(d, d.fa, d.qa, 0.3f);
        ScalarAccumulate(d, d.fb, d.qb, 0.2f);
        ScalarComplete(d);
        benchmark::DoNotOptimize(d.fAcc[3]);
    }
}

void BM_LayerBlend_Kestu(benchmark::State& state)
{
    BlendData& d = Data();
    for (auto _ : state)
    {
        SetValueArrayMask(*d.written, false);
        ValueArrayLayerBlend(*d.a, *d.b, *d.all, false, *d.result, *d.written, 0.6f);
        benchmark::DoNotOptimize(d.result->m_QuaternionValues[5].w);
    }
}

void BM_LayerBlend_Scalar(benchmark::State& state)
{
    BlendData& d = Data();
    const float w = 0.6f;
    for (auto _ : state)
    {
        std::fill(d.touchedFlags.begin(), d.touchedFlags.end(), 0);
        for (uint32_t i = 0; i < kFloats; ++i)
        {
            if (!d.flags[i])
                continue;
            const float u = d.touchedFlags[i] ? d.fAcc[i] : d.fa[i];
            d.fAcc[i] = w * d.fb[i] + (1.0f - w) * u;
            d.touchedFlags[i] = 1;
        }
        for (uint32_t i = 0; i < kQuaternions; ++i)
        {
            const float* u = &d.qa[4 * i];
            const float* v = &d.qb[4 * i];
            float* r = &d.qAcc[4 * i];
            const float dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + u[3] * v[3];
            const float sign = dot < 0.0f ? -1.0f : 1.0f;
            float length2 = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                r[k] = u[k] + w * (sign * v[k] - u[k]);
                length2 += r[k] * r[k];
            }
            const float inverse = 1.0f / std::sqrt(length2);
            for (int k = 0; k < 4; ++k)
                r[k] *= inverse;
            d.touchedFlags[kFloats + i] = 1;
        }
        benchmark::DoNotOptimize(d.qAcc[21]);
    }
}

#if defined(KESTU_BENCH_HAVE_GLM)
glm::quat GlmQuat(const float* q)
{
    return glm::quat(q[3], q[0], q[1], q[2]);
}

void BM_Accumulate_Glm(benchmark::State& state)
{
    BlendData& d = Data();
    std::vector<glm::quat> qa(kQuaternions), qb(kQuaternions), qd(kQuaternions), acc(kQuaternions);
    for (uint32_t i = 0; i < kQuaternions; ++i)
    {
        qa[i] = GlmQuat(&d.qa[4 * i]);
        qb[i] = GlmQuat(&d.qb[4 * i]);
        qd[i] = GlmQuat(&d.qd[4 * i]);
    }
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kFloats; ++i)
        {
            const float sum = 0.3f * d.fa[i] + 0.2f * d.fb[i];
            d.fAcc[i] = sum + 0.5f * d.fd[i];
        }
        for (uint32_t i = 0; i < kQuaternions; ++i)
        {
            glm::quat q = qa[i] * 0.3f;
            q = q + (glm::dot(q, qb[i]) < 0.0f ? -qb[i] : qb[i]) * 0.2f;
            q = q + (glm::dot(q, qd[i]) < 0.0f ? -qd[i] : qd[i]) * 0.5f;
            acc[i] = glm::normalize(q);
        }
        benchmark::DoNotOptimize(acc[5].w);
        benchmark::DoNotOptimize(d.fAcc[3]);
    }
}

void BM_LayerBlend_Glm(benchmark::State& state)
{
    BlendData& d = Data();
    std::vector<glm::quat> qa(kQuaternions), qb(kQuaternions), result(kQuaternions);
    for (uint32_t i = 0; i < kQuaternions; ++i)
    {
        qa[i] = GlmQuat(&d.qa[4 * i]);
        qb[i] = GlmQuat(&d.qb[4 * i]);
    }
    const float w = 0.6f;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kFloats; ++i)
            d.fAcc[i] = w * d.fb[i] + (1.0f - w) * d.fa[i];
        for (uint32_t i = 0; i < kQuaternions; ++i)
        {
            const glm::quat v = glm::dot(qa[i], qb[i]) < 0.0f ? -qb[i] : qb[i];
            result[i] = glm::normalize(qa[i] + (v - qa[i]) * w);
        }
        benchmark::DoNotOptimize(result[5].w);
        benchmark::DoNotOptimize(d.fAcc[3]);
    }
}
BENCHMARK(BM_Accumulate_Glm);
BENCHMARK(BM_LayerBlend_Glm);
#endif

// ---- CopyBlob ----

struct ControllerData
{
    sorvel::memory::ChainedAllocator chain{4096, MemLabelIdentifier::Animation};
    sorvel::ControllerMemory* memory;
    size_t blobSize = 0;

    ControllerData()
    {
        ValueArrayConstant* layout = CreateValueArrayConstant(kFloatValueType, 19, chain);
        for (uint32_t i = 0; i < 6; ++i)
            layout->m_ValueArray[13 + i] = ValueConstant{0, kBoolValueType, i};
        memory = recordtest::BuildControllerMemory(10, 9, CreateValueArray(*layout, chain), chain);
        sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
        heap.Deallocate(CopyBlob(*memory, heap, blobSize));
    }
};

ControllerData& Controller()
{
    static ControllerData data;
    return data;
}

void BM_CopyBlob_Kestu(benchmark::State& state)
{
    ControllerData& d = Controller();
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    for (auto _ : state)
    {
        size_t size = 0;
        void* block = CopyBlob(*d.memory, heap, size);
        benchmark::DoNotOptimize(block);
        heap.Deallocate(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.blobSize));
}

void BM_CopyBlob_Memcpy(benchmark::State& state)
{
    ControllerData& d = Controller();
    std::vector<uint8_t> source(d.blobSize, 1), destination(d.blobSize);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), d.blobSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.blobSize));
}

// ---- allocation ----

constexpr int kAllocations = 100000;

void BM_SmallAllocations_Chained(benchmark::State& state)
{
    sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
    for (auto _ : state)
    {
        for (int i = 0; i < kAllocations; ++i)
            benchmark::DoNotOptimize(chain.Allocate(24 + (i & 7) * 4, 8));
        chain.Reset();
    }
}

void BM_SmallAllocations_Malloc(benchmark::State& state)
{
    std::vector<void*> blocks(kAllocations);
    for (auto _ : state)
    {
        for (int i = 0; i < kAllocations; ++i)
        {
            blocks[i] = std::malloc(24 + (i & 7) * 4);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (void* block : blocks)
            std::free(block);
    }
}

// ---- normalisation ----

constexpr size_t kNormalize = 1024;

std::vector<float>& Quaternions()
{
    static std::vector<float> values = [] {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> d(-2.0f, 2.0f);
        std::vector<float> v(4 * kNormalize);
        for (float& x : v)
            x = d(rng);
        return v;
    }();
    return values;
}

void BM_Normalize_Kestu(benchmark::State& state)
{
    const std::vector<float>& input = Quaternions();
    std::vector<float> output(input.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < kNormalize; ++i)
            math::Store(&output[4 * i], math::QuatNormalize(math::Load(&input[4 * i])));
        benchmark::DoNotOptimize(output[17]);
    }
}

void BM_Normalize_InverseSqrtf(benchmark::State& state)
{
    const std::vector<float>& input = Quaternions();
    std::vector<float> output(input.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < kNormalize; ++i)
        {
            const float* q = &input[4 * i];
            const float length2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
            const float inverse = length2 > 1e-30f ? 1.0f / sqrtf(length2) : 0.0f;
            for (int k = 0; k < 4; ++k)
                output[4 * i + k] = q[k] * inverse;
        }
        benchmark::DoNotOptimize(output[17]);
    }
}
} // namespace

BENCHMARK(BM_Accumulate_Kestu);
BENCHMARK(BM_Accumulate_Scalar);
BENCHMARK(BM_LayerBlend_Kestu);
BENCHMARK(BM_LayerBlend_Scalar);
BENCHMARK(BM_CopyBlob_Kestu);
BENCHMARK(BM_CopyBlob_Memcpy);
BENCHMARK(BM_SmallAllocations_Chained);
BENCHMARK(BM_SmallAllocations_Malloc);
BENCHMARK(BM_Normalize_Kestu);
BENCHMARK(BM_Normalize_InverseSqrtf);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    std::printf("CopyBlob of a controller memory with 10 state machines: %zu bytes\n", Controller().blobSize);
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_Accumulate_Kestu", "BM_Accumulate_Scalar");
        reporter.PrintRatio("BM_Accumulate_Kestu", "BM_Accumulate_Glm");
        reporter.PrintRatio("BM_LayerBlend_Kestu", "BM_LayerBlend_Scalar");
        reporter.PrintRatio("BM_LayerBlend_Kestu", "BM_LayerBlend_Glm");
        reporter.PrintRatio("BM_CopyBlob_Kestu", "BM_CopyBlob_Memcpy");
        reporter.PrintRatio("BM_SmallAllocations_Chained", "BM_SmallAllocations_Malloc");
        reporter.PrintRatio("BM_Normalize_Kestu", "BM_Normalize_InverseSqrtf");
    });
    return Kestu::Bench::FinishBenchmarks();
}
