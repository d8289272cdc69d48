// HumanPoseToSkeletonPose of a pose with every muscle, finger muscle and translation offset set
// on the synthetic avatar (25 human bones, three phalanges per finger, translation offsets on),
// and HumanDistributeTwist of its limbs, per avatar. Anchor: one SkeletonPoseLocalToGlobal of the
// same skeleton, the single full pass the retargeting makes. After the run one line per case
// prints the engine's time as a ratio of the anchor's.
#include <cmath>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/Sorvel/HumanRetarget.h"
#include "Runtime/Animation/Sorvel/HumanTwist.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"

using namespace sorvel;
using namespace humanoidtest;

namespace
{
SyntheticHumanoidOptions WithFingers()
{
    SyntheticHumanoidOptions options;
    options.fingers = true;
    return options;
}

struct Scene
{
    Scene() : humanoid(WithFingers()), local(humanoid.NewPose()), global(humanoid.NewPose()), work(humanoid.NewPose())
    {
        humanoid.human().hasTDoF = true;
        for (int i = 0; i < kHumanMuscleCount; ++i)
            pose.m_DoFArray[i] = 0.4f * std::sin(float(i));
        for (int i = 0; i < kHandMuscleCount; ++i)
        {
            pose.m_LeftHandPose.m_DoFArray[i] = 0.3f * std::cos(float(i));
            pose.m_RightHandPose.m_DoFArray[i] = -0.3f * std::cos(float(i));
        }
        for (int i = 0; i < kHumanTDoFCount; ++i)
            pose.m_TDoFArray[i] = MakeFloat3(0.01f, 0.0f, -0.01f);
        root = IdentityXform();
        root.t = MakeFloat3(1.0f, 0.0f, 2.0f);
        HumanPoseToSkeletonPose(humanoid.human(), pose, nullptr, root, workPose, local, global);
        SkeletonPoseCopy(local, retargeted);
    }
    SyntheticHumanoid humanoid;
    SkeletonPose& local;
    SkeletonPose& global;
    SkeletonPose& work;
    SkeletonPose& retargeted = humanoid.NewPose();
    HumanPose pose;
    HumanPose workPose;
    xform root;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_HumanPoseToSkeletonPose_Kestu(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
    {
        HumanPoseToSkeletonPose(s.humanoid.human(), s.pose, nullptr, s.root, s.workPose, s.local, s.global);
        benchmark::DoNotOptimize(s.local.m_X[1].t.x);
        benchmark::ClobberMemory();
    }
}

void BM_HumanDistributeTwist_Kestu(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
    {
        SkeletonPoseCopy(s.retargeted, s.local);
        HumanDistributeTwist(s.humanoid.human(), s.local, s.work);
        benchmark::DoNotOptimize(s.local.m_X[5].q.x);
        benchmark::ClobberMemory();
    }
}

void BM_SkeletonPoseLocalToGlobal_Anchor(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
    {
        SkeletonPoseLocalToGlobal(s.humanoid.skeleton(), s.retargeted, s.global);
        benchmark::DoNotOptimize(s.global.m_X[5].t.x);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_HumanPoseToSkeletonPose_Kestu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HumanDistributeTwist_Kestu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkeletonPoseLocalToGlobal_Anchor)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_HumanPoseToSkeletonPose_Kestu", "BM_SkeletonPoseLocalToGlobal_Anchor");
        reporter.PrintRatio("BM_HumanDistributeTwist_Kestu", "BM_SkeletonPoseLocalToGlobal_Anchor");
    });
    return Kestu::Bench::FinishBenchmarks();
}
