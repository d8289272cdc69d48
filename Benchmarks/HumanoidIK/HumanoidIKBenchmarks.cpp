// The humanoid IK pass on a synthetic avatar with four position and rotation goals, hints and a
// look-at, per avatar; anchor: the same number of SkeletonChainLocalToGlobal calls the pass makes
// (32), alone. The solvers' sine and cosine and arc cosine against libm on the same angles; the
// largest error over the sweep is printed with the ratios (below 1 the engine is faster).
#include <cmath>
#include <cstdio>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/Sorvel/FastMath.h"
#include "Runtime/Animation/Sorvel/HumanIK.h"
#include "Runtime/Animation/Sorvel/HumanLimbSolver.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"

using namespace sorvel;
using namespace humanoidtest;

namespace
{
float4 Rotation(float x, float y, float z, float angle)
{
    return MakeFloat4(x * std::sin(angle / 2), y * std::sin(angle / 2), z * std::sin(angle / 2), std::cos(angle / 2));
}

struct Scene
{
    Scene() : local(humanoid.NewPose()), entry(humanoid.NewPose()), global(humanoid.NewPose()), work(humanoid.NewPose())
    {
        for (const int32_t bone : {kLeftLowerArm, kRightLowerArm})
            entry.m_X[humanoid.Node(bone)].q = Rotation(0, 0, 1, 0.4f);
        for (const int32_t bone : {kLeftLowerLeg, kRightLowerLeg})
            entry.m_X[humanoid.Node(bone)].q = Rotation(1, 0, 0, 0.3f);
        SkeletonPose& g = humanoid.NewGlobalPose(entry);
        for (int32_t i = 0; i < kHumanGoalCount; ++i)
        {
            HumanGoal& goal = pose.m_GoalArray[i];
            const float3& end = g.m_X[humanoid.Node(LimbTable[i].end)].t;
            goal.m_X.t = MakeFloat3(end.x + 0.05f, end.y + 0.1f, end.z + 0.1f);
            goal.m_X.q = Rotation(0, 1, 0, 0.5f);
            goal.m_HintT = MakeFloat3(end.x, end.y, end.z + 1.0f);
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
        }
        pose.m_LookAtPosition = MakeFloat3(0.5f, 1.8f, 1.0f);
        pose.m_LookAtWeight = MakeFloat4(0.5f, 1.0f, 1.0f, 1.0f);
    }
    SyntheticHumanoid humanoid;
    SkeletonPose& local;
    SkeletonPose& entry;
    SkeletonPose& global;
    SkeletonPose& work;
    HumanPose pose;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_HumanApplyIK_Kestu(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
    {
        SkeletonPoseCopy(s.entry, s.local);
        SkeletonPoseLocalToGlobal(s.humanoid.skeleton(), s.local, s.global);
        HumanApplyIK(s.humanoid.human(), s.pose, s.local, s.global, s.work);
        benchmark::DoNotOptimize(s.local.m_X[5].q.x);
        benchmark::ClobberMemory();
    }
}

void BM_HumanApplyIK_ChainUpdates(benchmark::State& state)
{
    Scene& s = TheScene();
    const int32_t hand = s.humanoid.Node(kLeftHand);
    const int32_t hips = s.humanoid.Node(kHips);
    for (auto _ : state)
    {
        SkeletonPoseCopy(s.entry, s.local);
        SkeletonPoseLocalToGlobal(s.humanoid.skeleton(), s.local, s.global);
        for (int i = 0; i < 32; ++i)
            SkeletonChainLocalToGlobal(s.humanoid.skeleton(), s.local, s.global, hand, hips);
        benchmark::DoNotOptimize(s.global.m_X[hand].q.x);
        benchmark::ClobberMemory();
    }
}

std::vector<float> Angles()
{
    std::vector<float> angles(1024);
    for (size_t i = 0; i < angles.size(); ++i)
        angles[i] = -3.14159265f + 6.2831853f * float(i) / float(angles.size());
    return angles;
}

void BM_SinCos_Fast(benchmark::State& state)
{
    const std::vector<float> angles = Angles();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float a : angles)
        {
            float s, c;
            FastSinCos(a, s, c);
            sum += s + c;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_SinCos_Libm(benchmark::State& state)
{
    const std::vector<float> angles = Angles();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float a : angles)
            sum += std::sin(a) + std::cos(a);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Acos_Fast(benchmark::State& state)
{
    const std::vector<float> angles = Angles();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float a : angles)
            sum += FastAcos(a * 0.3183f);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Acos_Libm(benchmark::State& state)
{
    const std::vector<float> angles = Angles();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float a : angles)
            sum += std::acos(a * 0.3183f);
        benchmark::DoNotOptimize(sum);
    }
}

void PrintLargestErrors()
{
    float sine = 0.0f, cosine = 0.0f, arc = 0.0f;
    for (float a : Angles())
    {
        float s, c;
        FastSinCos(a, s, c);
        sine = std::fmax(sine, std::fabs(s - std::sin(a)));
        cosine = std::fmax(cosine, std::fabs(c - std::cos(a)));
        arc = std::fmax(arc, std::fabs(FastAcos(a * 0.3183f) - std::acos(a * 0.3183f)));
    }
    std::printf("largest error against libm: sin %.3g, cos %.3g, acos %.3g\n", sine, cosine, arc);
}
} // namespace

BENCHMARK(BM_HumanApplyIK_Kestu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HumanApplyIK_ChainUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SinCos_Fast);
BENCHMARK(BM_SinCos_Libm);
BENCHMARK(BM_Acos_Fast);
BENCHMARK(BM_Acos_Libm);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_HumanApplyIK_Kestu", "BM_HumanApplyIK_ChainUpdates");
        reporter.PrintRatio("BM_SinCos_Fast", "BM_SinCos_Libm");
        reporter.PrintRatio("BM_Acos_Fast", "BM_Acos_Libm");
        PrintLargestErrors();
    });
    return Kestu::Bench::FinishBenchmarks();
}
