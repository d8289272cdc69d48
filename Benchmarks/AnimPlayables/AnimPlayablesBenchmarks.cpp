// The animation playables' passes against named anchors in the same run: a mixer's animation
// pass with 2, 4 and 8 inputs over 64 floats and 16 transforms (anchor: a plain weighted-sum loop
// over the same numbers, quaternions sign-aligned and normalised), and a layer mixer's animation
// pass with 3 layers under skeleton masks (anchor: a naive per-value lerp loop with the same
// flags). After the run one line per case prints the engine's time as a ratio of its anchor's
// (below 1 the engine is faster).
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"

using namespace sorvel;

namespace
{
constexpr uint32_t kFloats = 64;
constexpr uint32_t kTransforms = 16;

// Copies its values into the output, all written.
class ValuesSource : public AnimationPlayable
{
public:
    explicit ValuesSource(const ValueArray* values) : m_Values(values) {}
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
        AnimationPlayableEvaluationOutput& output) override
    {
        ValueArrayCopy(*m_Values, *output.nodeState->m_Values);
        SetValueArrayMask(*output.nodeState->m_ValuesMask, true);
    }

private:
    const ValueArray* m_Values;
};

struct Scene
{
    sorvel::memory::HeapAllocator allocator{MemLabelIdentifier::Animation};
    ValueArrayConstant* layout;
    ValueArray* defaults;
    std::vector<ValueArray*> inputs;
    AnimationNodeState* state;
    AnimationPlayableEvaluationConstant constant;
    AnimationPlayableEvaluationInput input;
    // The same numbers for the anchors: per input, floats then 3 + 4 + 3 per transform.
    std::vector<std::vector<float>> plain;
    std::vector<float> plainDefaults;

    Scene()
    {
        layout = CreateValueArrayConstant(kFloatValueType, kFloats + 3 * kTransforms, allocator);
        for (uint32_t t = 0; t < kTransforms; ++t)
        {
            const uint32_t id = 1000 + t;
            layout->m_ValueArray[kFloats + 3 * t] = ValueConstant{id, kPositionValueType, t};
            layout->m_ValueArray[kFloats + 3 * t + 1] = ValueConstant{id, kQuaternionValueType, t};
            layout->m_ValueArray[kFloats + 3 * t + 2] = ValueConstant{id, kScaleValueType, t};
        }
        defaults = CreateValueArray(*layout, allocator);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (int i = 0; i < 8; ++i)
        {
            ValueArray* values = CreateValueArray(*layout, allocator);
            std::vector<float> numbers;
            for (uint32_t f = 0; f < kFloats; ++f)
                numbers.push_back(values->m_FloatValues[f] = value(rng));
            for (uint32_t t = 0; t < kTransforms; ++t)
            {
                float4 q = MakeFloat4(value(rng), value(rng), value(rng), value(rng));
                const float n = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                q = MakeFloat4(q.x * n, q.y * n, q.z * n, q.w * n);
                values->m_PositionValues[t] = MakeFloat3(value(rng), value(rng), value(rng));
                values->m_QuaternionValues[t] = q;
                values->m_ScaleValues[t] = MakeFloat3(1.0f, 1.0f, 1.0f);
                const float3& p = values->m_PositionValues[t];
                numbers.insert(numbers.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, 1.0f, 1.0f, 1.0f});
            }
            inputs.push_back(values);
            plain.push_back(numbers);
        }
        plainDefaults.assign(plain[0].size(), 0.0f);
        state = CreateAnimationNodeState(*layout, false, 0, allocator);
        constant.valuesConstant = layout;
        constant.bindingValuesConstant = layout;
        constant.defaultValues = defaults;
        CreateEvaluationInputMasks(input, *layout, allocator);
        SetValueArrayMask(*input.mask, true);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_MixInputs_Kestu(benchmark::State& state)
{
    Scene& s = TheScene();
    const int n = int(state.range(0));
    PlayableGraph* graph = PlayableGraph::Create("MixInputs");
    AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    for (int i = 0; i < n; ++i)
    {
        Playable::Connect(graph->CreatePlayable<ValuesSource>(s.inputs[size_t(i)]), 0, mixer, -1);
        mixer->SetInputWeight(i, 1.0f / float(n));
    }
    ReallocateAnimationPlayables(*mixer, s.constant);
    AnimationPlayableEvaluationOutput output;
    output.nodeState = s.state;
    for (auto _ : state)
    {
        mixer->ProcessAnimation(s.constant, s.input, output);
        benchmark::DoNotOptimize(s.state->m_Values->m_FloatValues[3]);
    }
    GetDirectorManager().DestroyAllGraphs();
}

void BM_MixInputs_WeightedSum(benchmark::State& state)
{
    Scene& s = TheScene();
    const int n = int(state.range(0));
    const size_t count = s.plain[0].size();
    std::vector<float> result(count);
    for (auto _ : state)
    {
        std::fill(result.begin(), result.end(), 0.0f);
        for (int i = 0; i < n; ++i)
        {
            const std::vector<float>& in = s.plain[size_t(i)];
            const float w = 1.0f / float(n);
            for (uint32_t f = 0; f < kFloats; ++f)
                result[f] += w * in[f];
            for (uint32_t t = 0; t < kTransforms; ++t)
            {
                const size_t b = kFloats + 10 * t;
                for (int k = 0; k < 3; ++k)
                    result[b + k] += w * in[b + k];
                const float dot = result[b + 3] * in[b + 3] + result[b + 4] * in[b + 4] + result[b + 5] * in[b + 5] + result[b + 6] * in[b + 6];
                const float sign = dot < 0.0f ? -w : w;
                for (int k = 3; k < 7; ++k)
                    result[b + k] += sign * in[b + k];
                for (int k = 7; k < 10; ++k)
                    result[b + k] += w * in[b + k];
            }
        }
        for (uint32_t t = 0; t < kTransforms; ++t)
        {
            float* q = &result[kFloats + 10 * t + 3];
            const float inverse = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (int k = 0; k < 4; ++k)
                q[k] *= inverse;
        }
        benchmark::DoNotOptimize(result[3]);
    }
}

void BM_MixLayers_Kestu(benchmark::State& state)
{
    Scene& s = TheScene();
    PlayableGraph* graph = PlayableGraph::Create("MixLayers");
    AnimationLayerMixerPlayable* mixer = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    for (int i = 0; i < 3; ++i)
    {
        Playable::Connect(graph->CreatePlayable<ValuesSource>(s.inputs[size_t(i)]), 0, mixer, -1);
        mixer->SetInputWeight(i, i == 0 ? 1.0f : 0.5f);
        // Each layer sees every other transform.
        std::vector<SkeletonMaskElement> elements;
        for (uint32_t t = 0; t < kTransforms; ++t)
            elements.push_back(SkeletonMaskElement{1000 + t, (t + uint32_t(i)) % 2 == 0 ? 1.0f : 0.0f});
        SkeletonMask* mask = CreateSkeletonMask(uint32_t(elements.size()), elements.data(), s.allocator);
        mixer->SetLayerMask(i, HumanPoseMaskFull(), mask);
        DestroySkeletonMask(mask, s.allocator);
    }
    ReallocateAnimationPlayables(*mixer, s.constant);
    AnimationPlayableEvaluationOutput output;
    output.nodeState = s.state;
    for (auto _ : state)
    {
        mixer->ProcessAnimation(s.constant, s.input, output);
        benchmark::DoNotOptimize(s.state->m_Values->m_FloatValues[3]);
    }
    GetDirectorManager().DestroyAllGraphs();
}

void BM_MixLayers_NaiveLerp(benchmark::State& state)
{
    Scene& s = TheScene();
    const size_t count = s.plain[0].size();
    std::vector<float> result(count);
    std::vector<char> written(count);
    for (auto _ : state)
    {
        std::fill(written.begin(), written.end(), 0);
        for (int i = 0; i < 3; ++i)
        {
            const std::vector<float>& in = s.plain[size_t(i)];
            const float w = i == 0 ? 1.0f : 0.5f;
            for (size_t v = 0; v < count; ++v)
            {
                const bool passes = v < kFloats || ((v - kFloats) / 10 + size_t(i)) % 2 == 0;
                if (!passes)
                    continue;
                const float u = written[v] ? result[v] : s.plainDefaults[v];
                result[v] = u + w * (in[v] - u);
                written[v] = 1;
            }
        }
        for (uint32_t t = 0; t < kTransforms; ++t)
        {
            float* q = &result[kFloats + 10 * t + 3];
            const float length2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
            const float inverse = length2 > 1e-30f ? 1.0f / std::sqrt(length2) : 0.0f;
            for (int k = 0; k < 4; ++k)
                q[k] *= inverse;
        }
        benchmark::DoNotOptimize(result[3]);
    }
}
} // namespace

BENCHMARK(BM_MixInputs_Kestu)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_MixInputs_WeightedSum)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_MixLayers_Kestu);
BENCHMARK(BM_MixLayers_NaiveLerp);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatios("BM_MixInputs_Kestu", "BM_MixInputs_WeightedSum");
        reporter.PrintRatio("BM_MixLayers_Kestu", "BM_MixLayers_NaiveLerp");
    });
    return Kestu::Bench::FinishBenchmarks();
}
