// Human pose blends against a named anchor in the same run: an override-layer blend at half weight
// and one accumulation step of a mixer, per pose (root, four goals, 55 muscles, 40 finger muscles
// and 21 offsets). Anchor: a plain scalar loop doing the same blend over the pose's 55 + 40 +
// 21 x 3 floats alone. After the run one line per case prints the engine's time as a ratio of the
// anchor's (below 1 the engine is faster). FindHumanCurveAttribute walks its 200 sorted pairs
// linearly; its anchor is std::lower_bound on the same pairs (every attribute looked up once).
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/Sorvel/HumanCurveAttributes.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"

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
// One node under a root with an axes record of the given conversion (limits +-1.2 rad).
struct AxesNode
{
    explicit AxesNode(int32_t conversion)
    {
        nodes[0] = SkeletonNode{-1, -1};
        nodes[1] = SkeletonNode{0, 0};
        axes = SkeletonAxes{MakeFloat4(0.0f, 0.0998f, 0.0f, 0.995f), MakeFloat4(0.0f, 0.0f, 0.1987f, 0.9801f), MakeFloat4(1, -1, 1, 1),
            MakeFloat4(-1.2f, -1.2f, -1.2f, 0), MakeFloat4(1.2f, 1.2f, 1.2f, 0), 0.0f, conversion};
        skeleton.m_NodeCount = 2;
        skeleton.m_Node.Set(nodes);
        skeleton.m_IDCount = 0;
        skeleton.m_AxesCount = 1;
        skeleton.m_AxesArray.Set(&axes);
        pose.m_Count = 2;
        pose.m_X.Set(transforms);
        transforms[0] = transforms[1] = IdentityXform();
    }
    SkeletonNode nodes[2];
    SkeletonAxes axes;
    Skeleton skeleton{};
    SkeletonPose pose{};
    xform transforms[2];
};

std::vector<float4> MuscleSets()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float4> sets(256);
    for (float4& m : sets)
        m = MakeFloat4(d(rng), d(rng), d(rng), 0.0f);
    return sets;
}

void BM_SkeletonNodeMusclesToRotation(benchmark::State& state)
{
    AxesNode node(int32_t(state.range(0)));
    const std::vector<float4> sets = MuscleSets();
    for (auto _ : state)
    {
        for (const float4& m : sets)
            SkeletonNodeMusclesToRotation(node.skeleton, node.pose, m, 1);
        benchmark::DoNotOptimize(node.transforms[1].q.x);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sets.size()));
}

// The half-tangent conversion written with libm: denormalise, wrap, tan of the half angle,
// normalise, then the two frames.
void BM_SkeletonNodeMusclesToRotation_Libm(benchmark::State& state)
{
    AxesNode node(HalfTangent);
    const SkeletonAxes& axes = node.axes;
    const std::vector<float4> sets = MuscleSets();
    for (auto _ : state)
    {
        for (const float4& m : sets)
        {
            float tau[3];
            for (int i = 0; i < 3; ++i)
            {
                const float v = (&m.x)[i];
                const float a = v < 0.0f ? v * -(&axes.lowerLimit.x)[i] : v * (&axes.upperLimit.x)[i];
                float b = std::fabs(a) + 3.14159265f;
                b = b - std::trunc(b / 6.2831853f) * 6.2831853f - 3.14159265f;
                const float h = std::fmin(std::fmax((a < 0.0f ? -b : b) * 0.5f, -1.5707954f), 1.5707954f);
                tau[i] = std::signbit((&axes.signs.x)[i]) ? -std::tan(h) : std::tan(h);
            }
            const math::float4 t = math::QuatNormalize(math::Set(tau[0], tau[1], tau[2], 1.0f));
            Store(node.transforms[1].q,
                math::QuatNormalize(math::QuatMul(math::QuatMul(Load(axes.parentFrame), t), math::QuatConjugate(Load(axes.boneFrame)))));
        }
        benchmark::DoNotOptimize(node.transforms[1].q.x);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sets.size()));
}
} // namespace

BENCHMARK(BM_SkeletonNodeMusclesToRotation)->Arg(HalfTangent)->Arg(SwingTwist)->Arg(TwistSwing)->Arg(Euler);
BENCHMARK(BM_SkeletonNodeMusclesToRotation_Libm);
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
        for (const char* conversion : {"0", "1", "2", "3"})
            reporter.PrintRatio((std::string("BM_SkeletonNodeMusclesToRotation/") + conversion).c_str(), "BM_SkeletonNodeMusclesToRotation_Libm");
    });
    return Kestu::Bench::FinishBenchmarks();
}
