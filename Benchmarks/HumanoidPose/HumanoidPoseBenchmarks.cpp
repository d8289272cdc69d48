// Human pose blends against a named anchor in the same run: an override-layer blend at half weight
// and one accumulation step of a mixer, per pose (root, four goals, 55 muscles, 40 finger muscles
// and 21 offsets). Anchor: a plain scalar loop doing the same blend over the pose's 55 + 40 +
// 21 x 3 floats alone. After the run one line per case prints the engine's time as a ratio of the
// anchor's (below 1 the engine is faster). FindHumanCurveAttribute walks its 200 sorted pairs
// linearly; its anchor is std::lower_bound on the same pairs (every attribute looked up once).
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/Sorvel/HumanCurveAttributes.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"

using namespace sorvel;

namespace
{
constexpr int kScalarCount = kHumanMuscleCount + 2 * kHandMuscleCount + 3 * kHumanTDoFCount;

HumanPose RandomPose(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    HumanPose pose;
    for (xform* x : {&pose.m_RootX, &pose.m_GoalArray[0].m_X, &pose.m_GoalArray[1].m_X, &pose.m_GoalArray[2].m_X, &pose.m_GoalArray[3].m_X})
    {
        x->t = MakeFloat3(d(rng), d(rng), d(rng));
        Store(x->q, math::QuatNormalize(math::Set(d(rng), d(rng), d(rng), d(rng))));
    }
    for (float& muscle : pose.m_DoFArray)
        muscle = d(rng);
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = d(rng);
        pose.m_RightHandPose.m_DoFArray[i] = d(rng);
    }
    for (float3& offset : pose.m_TDoFArray)
        offset = MakeFloat3(d(rng), d(rng), d(rng));
    return pose;
}

struct Poses
{
    HumanPose base, layer;
    std::vector<float> scalarBase, scalarLayer;
    Poses()
    {
        std::mt19937 rng(11);
        base = RandomPose(rng);
        layer = RandomPose(rng);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int i = 0; i < kScalarCount; ++i)
        {
            scalarBase.push_back(d(rng));
            scalarLayer.push_back(d(rng));
        }
    }
};

const Poses& Data()
{
    static const Poses poses;
    return poses;
}

void BM_HumanPoseBlendOverride_Kestu(benchmark::State& state)
{
    HumanPose pose = Data().base;
    const HumanPoseMask mask = HumanPoseMaskFull();
    for (auto _ : state)
    {
        HumanPoseBlendOverride(pose, Data().layer, mask, 0.5f);
        benchmark::DoNotOptimize(pose.m_DoFArray[3]);
        benchmark::ClobberMemory();
    }
}

void BM_HumanPoseBlendOverride_Scalar(benchmark::State& state)
{
    std::vector<float> pose = Data().scalarBase;
    const std::vector<float>& layer = Data().scalarLayer;
    const float w = 0.5f;
    for (auto _ : state)
    {
        for (int i = 0; i < kScalarCount; ++i)
            pose[i] = (1.0f - w) * pose[i] + w * layer[i];
        benchmark::DoNotOptimize(pose[3]);
        benchmark::ClobberMemory();
    }
}

void BM_HumanPoseAccumulate_Kestu(benchmark::State& state)
{
    HumanPose accumulator;
    HumanPoseAccumulateBegin(accumulator);
    for (auto _ : state)
    {
        HumanPoseAccumulate(accumulator, Data().layer, 0.25f);
        benchmark::DoNotOptimize(accumulator.m_DoFArray[3]);
        benchmark::ClobberMemory();
    }
}

void BM_HumanPoseAccumulate_Scalar(benchmark::State& state)
{
    std::vector<float> accumulator(kScalarCount, 0.0f);
    const std::vector<float>& layer = Data().scalarLayer;
    for (auto _ : state)
    {
        for (int i = 0; i < kScalarCount; ++i)
            accumulator[i] += 0.25f * layer[i];
        benchmark::DoNotOptimize(accumulator[3]);
        benchmark::ClobberMemory();
    }
}
// The attributes' hashes in index order.
std::vector<uint32_t> AttributeHashes()
{
    std::vector<uint32_t> hashes(kHumanCurveAttributeCount);
    for (const HumanCurveAttributeHash& pair : GetHumanCurveAttributeTable().hashes)
        hashes[pair.index] = pair.hash;
    return hashes;
}

void BM_FindHumanCurveAttribute_Linear(benchmark::State& state)
{
    const std::vector<uint32_t> hashes = AttributeHashes();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (uint32_t hash : hashes)
            sum += FindHumanCurveAttribute(hash);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_FindHumanCurveAttribute_LowerBound(benchmark::State& state)
{
    const std::vector<uint32_t> hashes = AttributeHashes();
    const HumanCurveAttributeHash* first = GetHumanCurveAttributeTable().hashes;
    const HumanCurveAttributeHash* last = first + kHumanCurveAttributeCount;
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (uint32_t hash : hashes)
        {
            const HumanCurveAttributeHash* found =
                std::lower_bound(first, last, hash, [](const HumanCurveAttributeHash& pair, uint32_t h) { return pair.hash < h; });
            sum += found != last && found->hash == hash ? found->index : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(BM_FindHumanCurveAttribute_Linear);
BENCHMARK(BM_FindHumanCurveAttribute_LowerBound);
BENCHMARK(BM_HumanPoseBlendOverride_Kestu);
BENCHMARK(BM_HumanPoseBlendOverride_Scalar);
BENCHMARK(BM_HumanPoseAccumulate_Kestu);
BENCHMARK(BM_HumanPoseAccumulate_Scalar);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_HumanPoseBlendOverride_Kestu", "BM_HumanPoseBlendOverride_Scalar");
        reporter.PrintRatio("BM_HumanPoseAccumulate_Kestu", "BM_HumanPoseAccumulate_Scalar");
        reporter.PrintRatio("BM_FindHumanCurveAttribute_Linear", "BM_FindHumanCurveAttribute_LowerBound");
    });
    return Kestu::Bench::FinishBenchmarks();
}
