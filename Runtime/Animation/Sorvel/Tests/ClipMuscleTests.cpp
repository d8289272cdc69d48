// Muscle clip constants: creation, the clip time of a normalised time, the curve readers, the
// start/stop step, loop blending of the evaluated pose and the motion averages.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/Sorvel/Clip.h"
#include "Runtime/Animation/Sorvel/ClipRootMotion.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/Tests/ClipMuscleTestSupport.h"

using namespace sorvel;
using namespace cliptest;
using recordtest::AxisAngle;

namespace
{
// Hands out heap blocks and keeps each request's alignment.
class AlignmentRecordingAllocator : public RuntimeBaseAllocator
{
public:
    ~AlignmentRecordingAllocator()
    {
        for (void* block : blocks)
            heap.Deallocate(block);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = heap.Allocate(size, alignment);
        blocks.push_back(block);
        alignments.push_back(alignment);
        return block;
    }
    void Deallocate(void*) override {}

    memory::HeapAllocator heap{MemLabelIdentifier::Animation};
    std::vector<void*> blocks;
    std::vector<size_t> alignments;
};

ClipMuscleInput MuscleInput(float t, float p = 0.0f, float speed = 1.0f)
{
    ClipMuscleInput input{};
    input.normalizedTime = t;
    input.previousNormalizedTime = p;
    input.speed = speed;
    return input;
}
} // namespace

TEST(ClipMuscle, ConstantCreation)
{
    AlignmentRecordingAllocator allocator;
    Clip clip{};
    clip.m_StreamedClip.curveCount = 2;
    clip.m_DenseClip.m_CurveCount = 3;
    clip.m_ConstantClip.curveCount = 1;
    const ClipMuscleConstant* constant = CreateClipMuscleConstant(&clip, allocator);
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(2u, allocator.alignments.size());
    EXPECT_EQ(16u, allocator.alignments[0]);
    EXPECT_EQ(4u, allocator.alignments[1]);
    EXPECT_EQ(&clip, constant->m_Clip.Get());
    EXPECT_EQ(0.0f, constant->m_StartTime);
    EXPECT_EQ(1.0f, constant->m_StopTime);
    EXPECT_TRUE(constant->m_KeepOriginalPositionY);
    EXPECT_TRUE(constant->m_StartAtOrigin);
    for (bool b : {constant->m_Mirror, constant->m_LoopTime, constant->m_LoopBlend, constant->m_LoopBlendOrientation, constant->m_LoopBlendPositionY,
             constant->m_LoopBlendPositionXZ, constant->m_KeepOriginalOrientation, constant->m_KeepOriginalPositionXZ, constant->m_HeightFromFeet})
        EXPECT_FALSE(b);
    EXPECT_EQ(0.0f, constant->m_Level);
    EXPECT_EQ(0.0f, constant->m_CycleOffset);
    for (int32_t index : constant->m_IndexArray)
        EXPECT_EQ(-1, index);
    ASSERT_EQ(6u, constant->m_ValueArrayCount);
    EXPECT_EQ(6u, GetClipCurveCount(*constant));
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(0.0f, constant->m_ValueArrayDelta[i].m_Start);
        EXPECT_EQ(0.0f, constant->m_ValueArrayDelta[i].m_Stop);
    }
    EXPECT_EQ(0u, constant->m_ValueArrayReferencePoseCount);

    Clip empty{};
    const ClipMuscleConstant* bare = CreateClipMuscleConstant(&empty, allocator);
    ASSERT_NE(nullptr, bare);
    EXPECT_TRUE(bare->m_ValueArrayDelta.IsNull());
    EXPECT_EQ(0u, bare->m_ValueArrayCount);
    EXPECT_EQ(3u, allocator.alignments.size()) << "no delta array for a clip without curves";
}

TEST(ClipMuscle, TimeInCycle)
{
    struct Case
    {
        bool loop;
        bool negative;
        float t, offset, speed;
        float position;
        int32_t cycles;
    } const cases[] = {
        {true, false, 2.25f, 0.0f, 1.0f, 0.25f, 2},
        {true, true, -0.25f, 0.0f, 1.0f, 0.75f, 0},
        {false, false, 1.5f, 0.0f, 1.0f, 1.0f, 0},
        {true, false, 0.25f, 0.0f, -1.0f, 0.75f, 0},
        {true, false, 0.25f, 0.0f, -0.0f, 0.75f, 0},
        {true, false, 0.5f, 0.75f, 1.0f, 0.25f, 1},
    };
    for (const Case& c : cases)
    {
        float position = -1.0f, span = 0.0f;
        int32_t cycles = -1;
        const float time = ComputeClipTime(c.loop, position, cycles, c.negative, c.t, 1.0f, 3.0f, c.offset, c.speed, span);
        EXPECT_FLOAT_EQ(c.position, position) << c.t << " speed " << c.speed;
        EXPECT_EQ(c.cycles, cycles) << c.t;
        EXPECT_FLOAT_EQ(2.0f, span);
        EXPECT_FLOAT_EQ(1.0f + 2.0f * c.position, time) << c.t;
    }
}

TEST(ClipMuscle, TimeCurveReaders)
{
    MuscleConstant clip(8);
    for (int32_t j = 0; j < 6; ++j)
        clip.Bind(kRootBlock + j);
    std::vector<float> values = clip.Values();
    values[0] = 1.0f;
    values[3] = 0.0f;
    const xform root = ReadValuesXform(*clip.constant, values.data(), kRootBlock);
    ExpectXformNear(ClipX(1, 0, 0), root, 0.0f, "rotation w unbound reads 1", true);
    EXPECT_EQ(1.0f, root.s.x);
    ExpectXformNear(IdentityXform(), ReadValuesXform(*clip.constant, values.data(), kMotionBlock), 0.0f, "all unbound", true);

    // Start and stop through the deltas; an index beyond the values reads as unbound.
    clip.SetStart(kRootBlock, ClipX(2, 3, 4, MakeFloat4(0, 0, 0, 0)));
    clip.SetStop(kRootBlock, ClipX(-2, 0, 0, MakeFloat4(0, 0, 3, 0)));
    EXPECT_EQ(3.0f, ReadStartXform(*clip.constant, kRootBlock).t.y);
    const float n = 1.0f / std::sqrt(10.0f);
    ExpectXformNear(ClipX(-2, 0, 0, MakeFloat4(0, 0, 3 * n, n)), ReadStopXform(*clip.constant, kRootBlock), 1e-6f, "normalised, w unbound", true);
    clip.constant->m_IndexArray[kRootBlock] = 8;
    EXPECT_EQ(0.0f, ReadStartXform(*clip.constant, kRootBlock).t.x);

    // The pose keeps its goal weights and hints, the look-at fields and the hands' grab values.
    MuscleConstant human(200);
    for (int32_t a = 0; a < kHumanCurveAttributeCount; ++a)
        human.Bind(a);
    std::vector<float> all = human.Values();
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = float(i) * 0.001f;
    HumanPose pose;
    pose.m_LookAtPosition = MakeFloat3(7, 8, 9);
    pose.m_LookAtWeight = MakeFloat4(0.1f, 0.2f, 0.3f, 0.4f);
    pose.m_GoalArray[2].m_WeightT = 0.5f;
    pose.m_GoalArray[2].m_WeightR = 0.6f;
    pose.m_GoalArray[2].m_HintT = MakeFloat3(1, 2, 3);
    pose.m_GoalArray[2].m_HintWeightT = 0.7f;
    pose.m_GoalArray[2].m_X.s = MakeFloat3(2, 2, 2, 2);
    pose.m_LeftHandPose.m_GrabX.t = MakeFloat3(5, 5, 5);
    pose.m_RightHandPose.m_Grab = 0.9f;
    ReadValuesHumanPose(*human.constant, all.data(), pose);
    EXPECT_EQ(7.0f, pose.m_LookAtPosition.x);
    EXPECT_EQ(0.4f, pose.m_LookAtWeight.w);
    EXPECT_EQ(0.5f, pose.m_GoalArray[2].m_WeightT);
    EXPECT_EQ(0.6f, pose.m_GoalArray[2].m_WeightR);
    EXPECT_EQ(3.0f, pose.m_GoalArray[2].m_HintT.z);
    EXPECT_EQ(0.7f, pose.m_GoalArray[2].m_HintWeightT);
    EXPECT_EQ(2.0f, pose.m_GoalArray[2].m_X.s.y);
    EXPECT_EQ(5.0f, pose.m_LeftHandPose.m_GrabX.t.x);
    EXPECT_EQ(0.9f, pose.m_RightHandPose.m_Grab);
    EXPECT_FLOAT_EQ(0.007f, pose.m_RootX.t.x);
    EXPECT_FLOAT_EQ(0.028f, pose.m_GoalArray[2].m_X.t.x);
    EXPECT_FLOAT_EQ(0.042f, pose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.096f, pose.m_DoFArray[54]);
    EXPECT_FLOAT_EQ(0.097f, pose.m_LeftHandPose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.117f, pose.m_RightHandPose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.139f, pose.m_TDoFArray[0].z);
    EXPECT_FLOAT_EQ(0.199f, pose.m_TDoFArray[20].z);

    for (uint32_t i = 0; i < human.constant->m_ValueArrayCount; ++i)
        human.constant->m_ValueArrayDelta[i].m_Start = -all[i];
    HumanPose start;
    ReadStartHumanPose(*human.constant, human.constant->m_ValueArrayDelta.Get(), start);
    EXPECT_FLOAT_EQ(-0.042f, start.m_DoFArray[0]);
}

TEST(ClipMuscle, LoopBlendWeights)
{
    MuscleConstant clip(1);
    clip.Bind(42);
    std::vector<float> values = clip.Values();
    values[0] = 0.5f;
    clip.constant->m_DeltaPose.m_DoFArray[0] = 1.0f;
    RootMotionRecord record{};
    record.rootInMotionX = IdentityXform();

    struct Case
    {
        float t, speed, clipOffset, inputOffset;
        bool loopTime, loopBlend;
        float weight;
    } const cases[] = {
        {0.3f, 1.0f, 0.0f, 0.0f, true, true, 0.3f},
        {0.3f, -1.0f, 0.0f, 0.0f, true, true, 0.7f},
        {0.3f, -0.0f, 0.0f, 0.0f, true, true, 0.7f},
        {1.7f, 1.0f, 0.0f, 0.0f, true, true, 0.7f},
        {-0.25f, 1.0f, 0.0f, 0.0f, true, true, 0.75f},
        {0.3f, 1.0f, 0.5f, 0.1f, true, true, 0.9f},
        {0.2f, 1.0f, -0.5f, 0.0f, true, true, -0.3f},
        {0.3f, 1.0f, 0.0f, 0.0f, true, false, 0.0f},
        {0.3f, 1.0f, 0.0f, 0.0f, false, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        clip.constant->m_LoopTime = c.loopTime;
        clip.constant->m_LoopBlend = c.loopBlend;
        clip.constant->m_CycleOffset = c.clipOffset;
        ClipMuscleInput input = MuscleInput(c.t, 0.0f, c.speed);
        input.cycleOffset = c.inputOffset;
        HumanPose pose;
        EvaluateMuscleClipPose(*clip.constant, input, values.data(), record, pose);
        EXPECT_NEAR(0.5f + c.weight, pose.m_DoFArray[0], 1e-5f) << "t " << c.t << " speed " << c.speed << " offsets " << c.clipOffset;
    }
}

TEST(ClipMuscle, LoopBlendMirrorAndPlacement)
{
    MuscleConstant clip(8);
    clip.Bind(42 + 37); // the first left arm muscle: mirroring moves it to the right arm
    clip.BindBlock(kLeftFootBlock);
    std::vector<float> values = clip.Values();
    values[0] = 0.5f;
    clip.Set(values, kLeftFootBlock, ClipX(1, 0, 0));
    RootMotionRecord record{};
    record.rootInMotionX = ClipX(0, 2, 0, AxisAngle(0, 1, 0, 1.5707964f));

    HumanPose plain, both, one;
    EvaluateMuscleClipPose(*clip.constant, MuscleInput(0.3f), values.data(), record, plain);
    clip.constant->m_Mirror = true;
    ClipMuscleInput mirrored = MuscleInput(0.3f);
    mirrored.mirror = true;
    EvaluateMuscleClipPose(*clip.constant, mirrored, values.data(), record, both);
    EvaluateMuscleClipPose(*clip.constant, MuscleInput(0.3f), values.data(), record, one);
    for (int m = 0; m < kHumanMuscleCount; ++m)
        EXPECT_EQ(plain.m_DoFArray[m], both.m_DoFArray[m]) << "a mirrored clip on a mirroring state is not mirrored, muscle " << m;
    EXPECT_EQ(0.0f, one.m_DoFArray[37]);
    EXPECT_EQ(0.5f, one.m_DoFArray[46]);

    ExpectXformNear(record.rootInMotionX, plain.m_RootX, 0.0f, "the root in motion", true);
    ExpectXformNear(ClipX(0, 2, -1, record.rootInMotionX.q), plain.m_GoalArray[0].m_X, 1e-6f, "the goal under the root");
}

TEST(ClipMuscle, LoopBlendStartStopDeltaPose)
{
    DenseMuscleClip clip({42, kLeftFootBlock + 1, kRootBlock + 2}, {[](float t) { return 1.0f - 0.75f * t; }, [](float) { return 0.25f; },
                                                                     [](float t) { return 2.0f * t; }});
    ComputeClipMuscleStartStop(*clip.constant, true);
    EXPECT_NEAR(1.0f, clip.constant->m_ValueArrayDelta[0].m_Start, 1e-5f);
    EXPECT_NEAR(0.25f, clip.constant->m_ValueArrayDelta[0].m_Stop, 1e-5f);
    EXPECT_NEAR(0.75f, clip.constant->m_DeltaPose.m_DoFArray[0], 1e-5f) << "start relative to stop";
    EXPECT_NEAR(0.25f, clip.constant->m_LeftFootStartX.t.y, 1e-6f);
    EXPECT_NEAR(2.0f, clip.constant->m_StopX.t.z, 1e-5f);

    DenseMuscleClip generic({42}, {[](float t) { return t; }});
    ComputeClipMuscleStartStop(*generic.constant, false);
    EXPECT_EQ(0.0f, generic.constant->m_DeltaPose.m_DoFArray[0]) << "no delta pose for a non-humanoid clip";
}

TEST(ClipMuscle, AveragesOfTheMotion)
{
    struct Case
    {
        const char* name;
        int32_t attributes[2];
        int curves;
        bool loopBlendXZ, loopBlendOrientation;
        float speedZ, angular;
    } const cases[] = {
        {"forward motion", {kMotionBlock + 2}, 1, false, false, 1.0f, 0.0f},
        {"forward root", {kRootBlock + 2}, 1, false, false, 1.0f, 0.0f},
        {"forward root locked in xz", {kRootBlock + 2}, 1, true, false, 0.0f, 0.0f},
        {"turning motion", {kMotionBlock + 4, kMotionBlock + 6}, 2, false, false, 0.0f, 0.5f},
        {"turning root", {kRootBlock + 4, kRootBlock + 6}, 2, false, false, 0.0f, 0.5f},
        {"turning root, start heading", {kRootBlock + 4, kRootBlock + 6}, 2, false, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        std::vector<std::function<float(float)>> curves;
        if (c.curves == 1)
            curves = {[](float t) { return t; }};
        else
            curves = {[](float t) { return std::sin(0.25f * t); }, [](float t) { return std::cos(0.25f * t); }};
        DenseMuscleClip clip(std::vector<int32_t>(c.attributes, c.attributes + c.curves), curves);
        clip.constant->m_LoopBlendPositionXZ = c.loopBlendXZ;
        clip.constant->m_LoopBlendOrientation = c.loopBlendOrientation;
        ComputeClipMuscleStartStop(*clip.constant, false);
        ComputeClipMuscleAverages(*clip.constant, 20);
        EXPECT_NEAR(0.0f, clip.constant->m_AverageSpeed.x, 1e-4f) << c.name;
        EXPECT_NEAR(0.0f, clip.constant->m_AverageSpeed.y, 1e-4f) << c.name;
        EXPECT_NEAR(c.speedZ, clip.constant->m_AverageSpeed.z, 1e-4f) << c.name;
        EXPECT_NEAR(c.angular, clip.constant->m_AverageAngularSpeed, 1e-3f) << c.name;
        EXPECT_FALSE(ClipHasHumanCurves(*clip.constant)) << c.name;
    }
}

TEST(ClipMuscle, AveragesHeading)
{
    struct Case
    {
        float4 q, heading;
    } const cases[] = {
        {MakeFloat4(1, 0, 0, 0), IdentityQuaternion()},
        {MakeFloat4(0.3487f, 0.5812f, -0.2325f, 0.6975f), MakeFloat4(0, 0.6402f, 0, 0.7682f)},
        {AxisAngle(0, 1, 0, 0.5f), AxisAngle(0, 1, 0, 0.5f)},
    };
    for (const Case& c : cases)
    {
        const float4 h = HeadingOf(c.q);
        EXPECT_NEAR(c.heading.x, h.x, 1e-4f);
        EXPECT_NEAR(c.heading.y, h.y, 1e-4f);
        EXPECT_NEAR(c.heading.z, h.z, 1e-4f);
        EXPECT_NEAR(c.heading.w, h.w, 1e-4f);
    }
    MuscleConstant clip(1);
    clip.Bind(kHumanRootCurveEnd);
    EXPECT_TRUE(ClipHasHumanCurves(*clip.constant)) << "a goal curve is a humanoid curve";
}
