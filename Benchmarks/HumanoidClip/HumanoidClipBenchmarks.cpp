// EvaluateClipRootMotion on its longest path (humanoid clip whose motion comes from its root
// curves with the height from the feet and the offsets, both feet, looping with loop blend,
// crossing a loop, mirrored), EvaluateMuscleClipPose of a clip with all
// 200 humanoid attributes bound, and ComputeClipMuscleAverages with 20 samples of a dense clip.
// Anchor: one HumanPoseAdd of two full poses. After the run one line per case prints the engine's
// time as a ratio of the anchor's.
#include <cmath>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/ClipDataBuilders.h"
#include "Runtime/Animation/Sorvel/ClipRootMotion.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/Memory.h"

using namespace sorvel;

namespace
{
// Every humanoid attribute a on value a, values varying smoothly with the time.
void FillValues(std::vector<float>& values, float time)
{
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.3f * std::sin(float(i) * 0.37f + time);
}

struct Scene
{
    Scene()
    {
        clip = CreateClip(allocator);
        clip->m_ConstantClip.curveCount = kHumanCurveAttributeCount;
        constant = CreateClipMuscleConstant(clip, allocator);
        // The motion derived from the root curves: the longer of the two curve paths.
        for (int32_t a = kHumanMotionCurveCount; a < kHumanCurveAttributeCount; ++a)
            constant->m_IndexArray[a] = a;
        for (uint32_t i = 0; i < constant->m_ValueArrayCount; ++i)
            constant->m_ValueArrayDelta[i] = ValueDelta{0.2f * std::cos(float(i)), 0.2f * std::sin(float(i))};
        constant->m_LoopTime = constant->m_LoopBlend = true;
        constant->m_Mirror = true;
        constant->m_HeightFromFeet = constant->m_KeepOriginalOrientation = constant->m_KeepOriginalPositionXZ = true;
        constant->m_OrientationOffsetY = 30.0f;
        constant->m_StartX = ReadStartXform(*constant, kRootBlock);
        constant->m_StopX = ReadStopXform(*constant, kRootBlock);
        for (int m = 0; m < kHumanMuscleCount; ++m)
            constant->m_DeltaPose.m_DoFArray[m] = 0.01f * float(m);
        previous.resize(kHumanCurveAttributeCount);
        current.resize(kHumanCurveAttributeCount);
        FillValues(previous, 0.0f);
        FillValues(current, 0.1f);
        input = ClipMuscleInput{1.05f, 0.95f, 1.0f, false, 0.0f, true, true};
        for (int m = 0; m < kHumanMuscleCount; ++m)
            other.m_DoFArray[m] = 0.02f * float(m);

        dense = CreateClip(allocator);
        DenseClipBuilder::Initialize(dense->m_DenseClip, 14, allocator, 0.0f, 1.0f, 30.0f);
        for (uint32_t c = 0; c < 14; ++c)
        {
            AnimationCurve curve;
            for (int k = 0; k <= 10; ++k)
                curve.AddKey(Keyframe(float(k) * 0.1f, std::sin(float(k) * 0.1f + float(c))));
            DenseClipBuilder::SampleFloat(dense->m_DenseClip, c, curve);
        }
        denseConstant = CreateClipMuscleConstant(dense, allocator);
        for (int32_t a = 0; a < 14; ++a)
            denseConstant->m_IndexArray[a] = a;
        ComputeClipMuscleStartStop(*denseConstant, true);
    }
    memory::ChainedAllocator allocator{65536, MemLabelIdentifier::Animation};
    Clip* clip = nullptr;
    ClipMuscleConstant* constant = nullptr;
    Clip* dense = nullptr;
    ClipMuscleConstant* denseConstant = nullptr;
    std::vector<float> previous, current;
    ClipMuscleInput input{};
    RootMotionDelta delta{};
    RootMotionRecord record{};
    HumanPose pose, other;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_EvaluateClipRootMotion_Kestu(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
    {
        EvaluateClipRootMotion(*s.constant, s.input, s.previous.data(), s.current.data(), nullptr, s.delta, s.record, true, false);
        benchmark::DoNotOptimize(s.delta.leftFootSpeed);
        benchmark::ClobberMemory();
    }
}

void BM_EvaluateMuscleClipPose_Kestu(benchmark::State& state)
{
    Scene& s = TheScene();
    EvaluateClipRootMotion(*s.constant, s.input, s.previous.data(), s.current.data(), nullptr, s.delta, s.record, true, false);
    for (auto _ : state)
    {
        EvaluateMuscleClipPose(*s.constant, s.input, s.current.data(), s.record, s.pose);
        benchmark::DoNotOptimize(s.pose.m_DoFArray[3]);
        benchmark::ClobberMemory();
    }
}

void BM_ComputeClipMuscleAverages_Kestu(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
    {
        ComputeClipMuscleAverages(*s.denseConstant, 20);
        benchmark::DoNotOptimize(s.denseConstant->m_AverageAngularSpeed);
        benchmark::ClobberMemory();
    }
}

void BM_HumanPoseAdd_Anchor(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
    {
        HumanPoseAdd(s.pose, s.pose, s.other);
        benchmark::DoNotOptimize(s.pose.m_DoFArray[3]);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_EvaluateClipRootMotion_Kestu)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EvaluateMuscleClipPose_Kestu)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ComputeClipMuscleAverages_Kestu)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HumanPoseAdd_Anchor)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_EvaluateClipRootMotion_Kestu", "BM_HumanPoseAdd_Anchor");
        reporter.PrintRatio("BM_EvaluateMuscleClipPose_Kestu", "BM_HumanPoseAdd_Anchor");
        reporter.PrintRatio("BM_ComputeClipMuscleAverages_Kestu", "BM_HumanPoseAdd_Anchor");
    });
    return Kestu::Bench::FinishBenchmarks();
}
