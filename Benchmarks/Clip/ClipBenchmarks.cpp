// Clip sampling and building against named anchors in the same run. One iteration samples one
// second forward at 60 Hz. Streamed: 100 curves of 30 irregular keys, EvaluateClip against 100 ×
// AnimationCurve::Evaluate with its cache and against a binary search plus Hermite per curve.
// Dense: 100 regular curves against a plain lerp loop over the same table. Backward seeks: a
// sample at the end then one half a clip back (a replay of the stream) against two samples one
// frame forward each.
// BuildMuscleClip of 200 curves against evaluating those curves at every frame (the sampling a
// build cannot avoid).
// Loading the layout form of that 200-curve clip (curves, run-time form, bindings) against a
// memcpy of its bytes.
// DecompressRotationCurves of one compressed curve of 1,000 keys against copying 1,000 88-byte
// keys; PackedIntVector::UnpackInts of 10,000 6-bit values against a plain bit-extraction loop.
// One line per case prints the engine's time as a ratio of its anchor's.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr int kCurves = 100;
constexpr int kFrames = 60;

std::vector<AnimationCurve> MakeCurves(int count, int keys, bool regular)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<AnimationCurve> curves;
    curves.resize(size_t(count));
    for (AnimationCurve& curve : curves)
    {
        std::vector<Keyframe> k;
        float time = 0.0f;
        for (int i = 0; i < keys; ++i)
        {
            Keyframe key(time, value(rng));
            key.inSlope = key.outSlope = value(rng);
            k.push_back(key);
            time += regular ? 1.0f / 60.0f : (1.0f / float(keys - 1)) * (0.5f + 0.5f * std::fabs(value(rng)) + 0.25f);
        }
        curve.SetKeys(k.data(), k.size());
    }
    return curves;
}

GenericBinding Binding(int i)
{
    GenericBinding binding{};
    binding.attribute = uint32_t(i + 1);
    binding.typeID = 114;
    return binding;
}

struct ClipFixture
{
    std::vector<AnimationCurve> curves;
    sorvel::memory::ChainedAllocator allocator{4096, MemLabelIdentifier::Animation};
    sorvel::memory::HeapAllocator heap{MemLabelIdentifier::Animation};
    dynamic_array<GenericBinding> bindings;
    dynamic_array<PPtr<Object>> objects;
    int32_t indexArray[sorvel::kHumanCurveAttributeCount];
    sorvel::Clip* clip;
    sorvel::ClipMemory* memory;
    sorvel::ClipOutput* output;

    ClipFixture(bool dense)
    {
        curves = MakeCurves(kCurves, dense ? 61 : 30, dense);
        ClipBuilder builder(60.0f, !dense, 0.0f, 1.0f);
        for (int i = 0; i < kCurves; ++i)
            builder.AddFloatCurve(curves[size_t(i)], Binding(i));
        clip = builder.CreateClip(allocator, bindings, objects, indexArray);
        memory = sorvel::CreateClipMemory(*clip, heap);
        output = sorvel::CreateClipOutput(*clip, heap);
    }
};

ClipFixture& Streamed()
{
    static ClipFixture s_Fixture(false);
    return s_Fixture;
}

ClipFixture& Dense()
{
    static ClipFixture s_Fixture(true);
    return s_Fixture;
}

void BM_Streamed_EvaluateClip(benchmark::State& state)
{
    ClipFixture& f = Streamed();
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            sorvel::EvaluateClip(*f.clip, float(frame) / 60.0f, *f.memory, *f.output);
            benchmark::DoNotOptimize(f.output->m_Values[0]);
        }
}

void BM_Streamed_CurveEvaluate(benchmark::State& state)
{
    ClipFixture& f = Streamed();
    std::vector<float> values(kCurves);
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int i = 0; i < kCurves; ++i)
                values[size_t(i)] = f.curves[size_t(i)].Evaluate(float(frame) / 60.0f);
            benchmark::DoNotOptimize(values.data());
        }
}

void BM_Streamed_BinarySearchHermite(benchmark::State& state)
{
    ClipFixture& f = Streamed();
    std::vector<float> values(kCurves);
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const float t = float(frame) / 60.0f;
            for (int i = 0; i < kCurves; ++i)
            {
                const auto& keys = f.curves[size_t(i)].m_Curve;
                size_t lo = 0, hi = keys.size() - 1;
                if (t <= keys[0].time)
                    values[size_t(i)] = keys[0].value;
                else if (t >= keys[hi].time)
                    values[size_t(i)] = keys[hi].value;
                else
                {
                    while (hi - lo > 1)
                    {
                        const size_t mid = (lo + hi) / 2;
                        (keys[mid].time <= t ? lo : hi) = mid;
                    }
                    values[size_t(i)] = InterpolateKeyframe(keys[lo], keys[hi], t);
                }
            }
            benchmark::DoNotOptimize(values.data());
        }
}

void BM_Dense_EvaluateClip(benchmark::State& state)
{
    ClipFixture& f = Dense();
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            sorvel::EvaluateClip(*f.clip, float(frame) / 60.0f + 0.004f, *f.memory, *f.output);
            benchmark::DoNotOptimize(f.output->m_Values[0]);
        }
}

void BM_Dense_PlainLerp(benchmark::State& state)
{
    ClipFixture& f = Dense();
    const sorvel::DenseClip& dense = f.clip->m_DenseClip;
    const float* table = dense.m_SampleArray.Get();
    std::vector<float> values(kCurves);
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const float x = (float(frame) / 60.0f + 0.004f) * 60.0f;
            const int i = std::min(int(x), dense.m_FrameCount - 2);
            const float fraction = x - float(i);
            const float* p = table + size_t(i) * kCurves;
            for (int c = 0; c < kCurves; ++c)
                values[size_t(c)] = p[c] + fraction * (p[c + kCurves] - p[c]);
            benchmark::DoNotOptimize(values.data());
        }
}

// One sample half a clip back (a replay from the stream's start up to 0.5) after one at the end.
void BM_BackwardSeek_Replay(benchmark::State& state)
{
    ClipFixture& f = Streamed();
    for (auto _ : state)
    {
        sorvel::EvaluateClip(*f.clip, 0.99f, *f.memory, *f.output);
        sorvel::EvaluateClip(*f.clip, 0.5f, *f.memory, *f.output);
        benchmark::DoNotOptimize(f.output->m_Values[0]);
    }
}

// The anchor: two samples one frame forward each, the common case the cache is made for.
void BM_BackwardSeek_ForwardFrames(benchmark::State& state)
{
    ClipFixture& f = Streamed();
    int frame = 0;
    for (auto _ : state)
    {
        for (int step = 0; step < 2; ++step, frame = (frame + 1) % kFrames)
            sorvel::EvaluateClip(*f.clip, float(frame) / 60.0f, *f.memory, *f.output);
        benchmark::DoNotOptimize(f.output->m_Values[0]);
    }
}

std::vector<AnimationCurve>& BuildCurves()
{
    static std::vector<AnimationCurve> s_Curves = MakeCurves(200, 30, false);
    return s_Curves;
}

void BM_Build_BuildMuscleClip(benchmark::State& state)
{
    AnimationClip* clip = ProduceObject<AnimationClip>();
    const TypeRecord* type = FindTypeByName("GameObject");
    char name[16];
    for (size_t i = 0; i < BuildCurves().size(); ++i)
    {
        std::snprintf(name, sizeof(name), "v%zu", i);
        clip->AddFloatCurve(BuildCurves()[i], "", type, name);
    }
    for (auto _ : state)
    {
        clip->BuildMuscleClip();
        benchmark::DoNotOptimize(clip->GetMuscleClip());
    }
    DestroySingleObject(clip);
}

void BM_Build_EvaluateEveryFrame(benchmark::State& state)
{
    std::vector<float> values(BuildCurves().size());
    for (auto _ : state)
        for (int frame = 0; frame <= kFrames; ++frame)
        {
            for (size_t i = 0; i < BuildCurves().size(); ++i)
                values[i] = BuildCurves()[i].Evaluate(float(frame) / 60.0f);
            benchmark::DoNotOptimize(values.data());
        }
}
// The layout bytes of a built clip of the 200 build curves.
const std::vector<uint8_t>& ClipBytes()
{
    static std::vector<uint8_t> s_Bytes = [] {
        AnimationClip* clip = ProduceObject<AnimationClip>();
        const TypeRecord* type = FindTypeByName("GameObject");
        char name[16];
        for (size_t i = 0; i < BuildCurves().size(); ++i)
        {
            std::snprintf(name, sizeof(name), "v%zu", i);
            clip->AddFloatCurve(BuildCurves()[i], "", type, name);
        }
        clip->BuildMuscleClip();
        dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
        WriteValueLayout(*clip, written);
        DestroySingleObject(clip);
        return std::vector<uint8_t>(written.begin(), written.end());
    }();
    return s_Bytes;
}

void BM_Load_LayoutRead(benchmark::State& state)
{
    std::vector<uint8_t> bytes = ClipBytes();
    uint8_t* block = bytes.data();
    AnimationClip* clip = ProduceObject<AnimationClip>();
    for (auto _ : state)
    {
        MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
        LayoutBinaryReader reader;
        reader.BeginReading(cacher, 0, bytes.size());
        clip->VirtualRedirectTransfer(reader);
        reader.EndReading();
        benchmark::DoNotOptimize(clip->GetMuscleClip());
    }
    DestroySingleObject(clip);
}

void BM_Load_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = ClipBytes();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

constexpr int kRotationKeys = 1000;

dynamic_array<CompressedAnimationCurve>& CompressedRotation()
{
    static dynamic_array<CompressedAnimationCurve> s_Records = [] {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        AnimationCurveTpl<Quaternionf> curve;
        for (int i = 0; i < kRotationKeys; ++i)
        {
            KeyframeTpl<Quaternionf> key(float(i) / 30.0f, Normalize(Quaternionf(value(rng), value(rng), value(rng), value(rng))));
            key.inSlope = key.outSlope = Quaternionf(value(rng), value(rng), value(rng), value(rng));
            curve.m_Curve.push_back(key);
        }
        AnimationClip* clip = ProduceObject<AnimationClip>();
        clip->AddRotationCurve(curve, "Hips");
        dynamic_array<CompressedAnimationCurve> records;
        clip->CompressRotationCurves(records);
        DestroySingleObject(clip);
        return records;
    }();
    return s_Records;
}

void BM_Rotation_DecompressRotationCurves(benchmark::State& state)
{
    AnimationClip* clip = ProduceObject<AnimationClip>();
    for (auto _ : state)
    {
        clip->DecompressRotationCurves(CompressedRotation());
        benchmark::DoNotOptimize(clip->GetRotationCurves().data());
    }
    DestroySingleObject(clip);
}

void BM_Rotation_CopyKeys(benchmark::State& state)
{
    static_assert(sizeof(KeyframeTpl<Quaternionf>) == 88, "the uncompressed key");
    const std::vector<KeyframeTpl<Quaternionf>> source(kRotationKeys);
    dynamic_array<KeyframeTpl<Quaternionf>> copy;
    for (auto _ : state)
    {
        copy.assign(source.data(), source.data() + source.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

constexpr size_t kPackedInts = 10000;

const PackedIntVector& PackedInts()
{
    static PackedIntVector s_Vector = [] {
        std::vector<uint32_t> values(kPackedInts);
        for (size_t i = 0; i < kPackedInts; ++i)
            values[i] = uint32_t((i * 37) & 63);
        PackedIntVector v;
        v.PackInts(values.data(), values.size());
        return v;
    }();
    return s_Vector;
}

void BM_Unpack_UnpackInts(benchmark::State& state)
{
    std::vector<uint32_t> out(kPackedInts);
    for (auto _ : state)
    {
        PackedInts().UnpackInts(out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Unpack_PlainBitLoop(benchmark::State& state)
{
    std::vector<uint32_t> out(kPackedInts);
    const uint8_t* data = PackedInts().m_Data.data();
    const uint32_t bits = PackedInts().m_BitSize;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kPackedInts; ++i)
        {
            const size_t pos = i * bits;
            uint32_t word = data[pos >> 3];
            if ((pos & 7) + bits > 8)
                word |= uint32_t(data[(pos >> 3) + 1]) << 8;
            out[i] = (word >> (pos & 7)) & ((1u << bits) - 1u);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
} // namespace

const TestModules kClipBenchModules = {.modules = {"Animation"}};

BENCHMARK(BM_Streamed_EvaluateClip);
BENCHMARK(BM_Streamed_CurveEvaluate);
BENCHMARK(BM_Streamed_BinarySearchHermite);
BENCHMARK(BM_Dense_EvaluateClip);
BENCHMARK(BM_Dense_PlainLerp);
BENCHMARK(BM_BackwardSeek_Replay);
BENCHMARK(BM_BackwardSeek_ForwardFrames);
BENCHMARK(BM_Build_BuildMuscleClip);
BENCHMARK(BM_Build_EvaluateEveryFrame);
BENCHMARK(BM_Load_LayoutRead);
BENCHMARK(BM_Load_Memcpy);
BENCHMARK(BM_Rotation_DecompressRotationCurves);
BENCHMARK(BM_Rotation_CopyKeys);
BENCHMARK(BM_Unpack_UnpackInts);
BENCHMARK(BM_Unpack_PlainBitLoop);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kClipBenchModules);
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_Streamed_EvaluateClip", "BM_Streamed_CurveEvaluate");
        reporter.PrintRatio("BM_Streamed_EvaluateClip", "BM_Streamed_BinarySearchHermite");
        reporter.PrintRatio("BM_Dense_EvaluateClip", "BM_Dense_PlainLerp");
        reporter.PrintRatio("BM_BackwardSeek_Replay", "BM_BackwardSeek_ForwardFrames");
        reporter.PrintRatio("BM_Build_BuildMuscleClip", "BM_Build_EvaluateEveryFrame");
        reporter.PrintRatio("BM_Load_LayoutRead", "BM_Load_Memcpy");
        reporter.PrintRatio("BM_Rotation_DecompressRotationCurves", "BM_Rotation_CopyKeys");
        reporter.PrintRatio("BM_Unpack_UnpackInts", "BM_Unpack_PlainBitLoop");
    });
    return Kestu::Bench::FinishBenchmarks();
}
