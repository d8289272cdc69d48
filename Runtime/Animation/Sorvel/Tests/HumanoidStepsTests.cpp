// The humanoid avatar steps on the synthetic humanoid: the pivot between the feet and its weight,
// the accumulated avatar transform, the goals, the foot limiter with its thresholds, the IK step
// and the write into the avatar skeleton.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/Sorvel/HumanRetarget.h"
#include "Runtime/Animation/Sorvel/HumanoidSteps.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"

using namespace sorvel;
using namespace humanoidtest;
using recordtest::AxisAngle;

namespace
{
// The synthetic humanoid as an avatar (its human skeleton is the avatar skeleton) with its data
// set; the motion output cleared.
struct Avatar
{
    Avatar() : heap(MemLabelIdentifier::Animation)
    {
        Skeleton* skeleton = const_cast<Skeleton*>(&humanoid.skeleton());
        SkeletonPose* pose = const_cast<SkeletonPose*>(&humanoid.defaultPose());
        constant = CreateAvatarConstant(skeleton, pose, pose, &humanoid.human(), nullptr, -1, IdentityXform(), heap);
        input = CreateAvatarInput(*constant, heap);
        memory = CreateAvatarMemory(*constant, heap);
        workspace = CreateAvatarWorkspace(*constant, heap);
        output = CreateAvatarOutput(*constant, false, heap);
        RootMotionDelta* delta = NewRuntimeRecord<RootMotionDelta>(&heap);
        ResetRootMotionDelta(*delta);
        output->m_Motion.Set(delta);
        for (OffsetPtr<SkeletonPose>& work : workspace->m_HumanSkeletonPose)
            SkeletonPoseCopy(humanoid.defaultPose(), *work);
        memory->m_FirstFrame = false;
        input->m_DeltaTime = 1.0f;
    }
    ~Avatar()
    {
        DestroyAvatarOutput(output, heap);
        DestroyAvatarWorkspace(workspace, heap);
        DestroyAvatarMemory(memory, heap);
        DestroyAvatarInput(input, heap);
        DestroyAvatarConstant(constant, heap);
    }

    RootMotionDelta& motion() { return *output->m_Motion; }
    HumanGoal& goal(int32_t i) { return output->m_HumanGoalPose->m_GoalArray[i]; }
    SkeletonPose& work(int i) { return *workspace->m_HumanSkeletonPose[i]; }

    SyntheticHumanoid humanoid;
    memory::HeapAllocator heap;
    AvatarConstant* constant = nullptr;
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;
};

xform At(float x, float y, float z, const float4& q = IdentityQuaternion())
{
    return xform{MakeFloat3(x, y, z), q, MakeFloat3(1, 1, 1, 1)};
}

void ExpectNear(const float3& expected, const float3& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
} // namespace

TEST(HumanoidSteps, PivotWeightFollowsTheFootDeltas)
{
    struct Case
    {
        float left, right, gain, weight;
    };
    // Equal lengths give 0.5 whatever the gain; a shorter left step moves the pivot left.
    const Case cases[] = {{0.3f, 0.3f, 1.0f, 0.5f}, {0.1f, 0.3f, 1.0f, 0.25f}, {0.1f, 0.3f, 0.5f, 0.375f}, {0.0f, 0.0f, 1.0f, 0.5f}};
    for (const Case& c : cases)
    {
        Avatar a;
        a.memory->m_FirstFrame = true;
        a.memory->m_PivotWeight = 0.9f;
        RootMotionDelta& m = a.motion();
        m.deltaTime = 1.0f;
        m.horizontalMotionWeight = c.gain;
        m.leftFootX = At(-0.2f, 0.0f, 0.0f);
        m.rightFootX = At(0.2f, 0.0f, 0.4f);
        m.leftFootDeltaX = At(0.0f, 0.0f, c.left);
        m.rightFootDeltaX = At(c.right, 0.0f, 0.0f);
        ComputeAvatarPivot(*a.constant, *a.input, *a.memory, *a.workspace, *a.output);
        EXPECT_FLOAT_EQ(c.weight, a.memory->m_PivotWeight) << c.left << " " << c.right << " " << c.gain;
        ExpectNear(MakeFloat3(-0.2f + 0.4f * c.weight, 0.0f, 0.4f * c.weight), a.memory->m_Pivot);
    }
}

TEST(HumanoidSteps, LeadingZeroKeepsThePivotWeight)
{
    Avatar a;
    a.memory->m_FirstFrame = true;
    a.memory->m_PivotWeight = 0.8f;
    RootMotionDelta& m = a.motion();
    m.deltaTime = 0.0f;
    m.horizontalMotionWeight = 1.0f;
    m.leftFootX = At(-1.0f, 0.0f, 0.0f);
    m.rightFootX = At(1.0f, 0.0f, 0.0f);
    m.leftFootDeltaX = At(0.0f, 0.0f, 0.5f);
    ComputeAvatarPivot(*a.constant, *a.input, *a.memory, *a.workspace, *a.output);
    EXPECT_EQ(0.8f, a.memory->m_PivotWeight);
    ExpectNear(MakeFloat3(0.6f, 0.0f, 0.0f), a.memory->m_Pivot);
}

// After the first frame the root delta takes the pivot's drift; the workspace transform is the
// avatar transform moved by the delta in human scales.
TEST(HumanoidSteps, PivotDriftCorrectsTheRootDelta)
{
    Avatar a;
    a.humanoid.human().humanScale = 2.0f;
    a.memory->m_PivotWeight = 0.5f;
    a.memory->m_Pivot = MakeFloat3(0.1f, 5.0f, 0.3f);
    a.memory->m_AvatarX = At(0.0f, 0.0f, 1.0f);
    a.input->m_PivotCorrectionScale = 0.5f;
    RootMotionDelta& m = a.motion();
    m.deltaTime = 1.0f;
    m.horizontalMotionWeight = 1.0f;
    m.deltaPosition = float4{0.0f, 0.0f, 1.0f, 0.0f};
    m.leftFootX = At(-0.2f, 0.0f, 0.0f);
    m.rightFootX = At(0.2f, 0.0f, 0.4f);
    ComputeAvatarPivot(*a.constant, *a.input, *a.memory, *a.workspace, *a.output);
    // The predicted pivot is (0, 0, 1.2): the feet under the delta; k = 0.5.
    EXPECT_NEAR(0.05f, m.deltaPosition.x, 1e-6f);
    EXPECT_NEAR(0.0f, m.deltaPosition.y, 1e-6f);
    EXPECT_NEAR(1.0f + 0.5f * (0.3f - 1.2f), m.deltaPosition.z, 1e-6f);
    ExpectNear(MakeFloat3(0.1f, 0.0f, 1.0f + 2.0f * 0.55f), a.workspace->m_X.t);
}

TEST(HumanoidSteps, AvatarTransformAccumulatesInHumanScales)
{
    Avatar a;
    a.humanoid.human().humanScale = 2.0f;
    a.memory->m_AvatarX = At(0.0f, 0.0f, 1.0f, AxisAngle(0, 1, 0, 0.5f * kPi));
    a.motion().deltaPosition = float4{1.0f, 0.0f, 0.0f, 0.0f};
    AccumulateAvatarX(*a.constant, *a.input, *a.output, *a.memory);
    ExpectNear(MakeFloat3(0.0f, 0.0f, -1.0f), a.memory->m_AvatarX.t);

    // A generic avatar: the delta as it is.
    memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    AvatarConstant* generic = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), heap);
    a.memory->m_AvatarX = IdentityXform();
    AccumulateAvatarX(*generic, *a.input, *a.output, *a.memory);
    ExpectNear(MakeFloat3(1.0f, 0.0f, 0.0f), a.memory->m_AvatarX.t);
    DestroyAvatarConstant(generic, heap);
}

TEST(HumanoidSteps, UnmovedFootKeepsItsTransformApartFromTheSpacing)
{
    Avatar a;
    a.humanoid.human().feetSpacing = 0.1f;
    a.input->m_LimitFeetSpeed = true;
    const xform previous = At(0.3f, 0.0f, 0.2f, AxisAngle(0, 1, 0, 0.5f * kPi));
    a.memory->m_LeftFootX = previous;
    a.memory->m_RightFootX = previous;
    a.goal(0).m_X = previous;
    a.goal(1).m_X = previous;
    LimitFootGoal(0, *a.constant, *a.input, *a.memory, *a.workspace, *a.output);
    LimitFootGoal(1, *a.constant, *a.input, *a.memory, *a.workspace, *a.output);
    // (0, 0, -+0.1) turned a quarter about y is (-+0.1, 0, 0).
    ExpectNear(MakeFloat3(0.2f, 0.0f, 0.2f), a.goal(0).m_X.t);
    ExpectNear(MakeFloat3(0.4f, 0.0f, 0.2f), a.goal(1).m_X.t);
    ExpectSameRotation(previous.q, a.goal(0).m_X.q);
    EXPECT_EQ(1.0f, a.goal(0).m_WeightT);
    EXPECT_EQ(1.0f, a.goal(1).m_WeightR);
    ExpectNear(previous.t, a.memory->m_LeftFootX.t);
}

// A step of 0.3 in a second against the limit of the body's speed plus the clip's.
TEST(HumanoidSteps, FootSpeedLimitThresholds)
{
    struct Case
    {
        float clipSpeed, moved;
    };
    const Case cases[] = {{0.1f, 0.0f}, {0.2f, 0.2f}, {0.6f, 0.3f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        Avatar a;
        a.input->m_LimitFeetSpeed = true;
        a.memory->m_LeftFootX = At(0.3f, 0.0f, 0.2f);
        a.goal(0).m_X = At(0.6f, 0.0f, 0.2f);
        a.workspace->m_X = a.memory->m_AvatarX; // the body stands still
        a.motion().leftFootSpeed = c.clipSpeed;
        LimitFootGoal(0, *a.constant, *a.input, *a.memory, *a.workspace, *a.output);
        EXPECT_NEAR(0.3f + c.moved, a.goal(0).m_X.t.x, 1e-6f) << c.clipSpeed;
        EXPECT_NEAR(0.3f + c.moved, a.memory->m_LeftFootX.t.x, 1e-6f) << c.clipSpeed;
    }
}

TEST(HumanoidSteps, FootTurnIsLimitedToo)
{
    Avatar a;
    a.input->m_LimitFeetSpeed = true;
    a.memory->m_LeftFootX = At(0.3f, 0.0f, 0.2f);
    a.goal(0).m_X = At(0.3f, 0.0f, 0.2f, AxisAngle(0, 1, 0, 1.0f));
    a.workspace->m_X = a.memory->m_AvatarX;
    a.motion().leftFootAngularSpeed = 0.5f; // of the whole 1 rad
    LimitFootGoal(0, *a.constant, *a.input, *a.memory, *a.workspace, *a.output);
    ExpectSameRotation(AxisAngle(0, 1, 0, 0.5f), a.goal(0).m_X.q, 2e-4f);

    a.motion().leftFootAngularSpeed = 0.17453292f; // not above the floor: no turn at all
    a.memory->m_LeftFootX = At(0.3f, 0.0f, 0.2f);
    a.goal(0).m_X = At(0.3f, 0.0f, 0.2f, AxisAngle(0, 1, 0, 1.0f));
    LimitFootGoal(0, *a.constant, *a.input, *a.memory, *a.workspace, *a.output);
    ExpectSameRotation(IdentityQuaternion(), a.goal(0).m_X.q);
}

// A frame of step 0 after the first one (a pause, a manual evaluation) would divide by it.
TEST(HumanoidSteps, ZeroStepSkipsTheLimiter)
{
    Avatar a;
    a.input->m_LimitFeetSpeed = true;
    a.input->m_DeltaTime = 0.0f;
    a.memory->m_LeftFootX = At(0.3f, 0.0f, 0.2f);
    a.goal(0).m_X = At(0.6f, 0.0f, 0.2f, AxisAngle(0, 1, 0, 1.0f));
    LimitFootGoal(0, *a.constant, *a.input, *a.memory, *a.workspace, *a.output);
    ExpectNear(MakeFloat3(0.6f, 0.0f, 0.2f), a.goal(0).m_X.t);
    ExpectSameRotation(AxisAngle(0, 1, 0, 1.0f), a.goal(0).m_X.q);
    ExpectNear(MakeFloat3(0.3f, 0.0f, 0.2f), a.memory->m_LeftFootX.t);
}

TEST(HumanoidSteps, GoalsSitOnTheirEndBones)
{
    Avatar a;
    a.memory->m_AvatarX = At(0.0f, 0.0f, 2.0f);
    a.output->m_HumanPoseBase->m_GoalArray[2].m_WeightT = 0.7f;
    a.output->m_HumanGoalPose->m_LookAtWeight = float4{1, 1, 1, 1};
    PrepareHumanGoals(*a.constant, *a.input, *a.output, *a.memory, *a.workspace, true);
    const SkeletonPose& global = a.work(1);
    ExpectNear(global.m_X[a.humanoid.Node(kLeftHand)].t, a.goal(2).m_X.t);
    ExpectNear(global.m_X[a.humanoid.Node(kRightHand)].t, a.goal(3).m_X.t);
    EXPECT_NEAR(2.0f, a.goal(2).m_X.t.z - a.humanoid.NewGlobalPose(a.humanoid.defaultPose()).m_X[a.humanoid.Node(kLeftHand)].t.z, 0.2f)
        << "under the avatar transform";
    for (int32_t i = 0; i < kHumanGoalCount; ++i)
    {
        EXPECT_EQ(0.0f, a.goal(i).m_WeightT) << i;
        EXPECT_EQ(0.0f, a.goal(i).m_WeightR) << i;
    }
    EXPECT_EQ(0.0f, a.output->m_HumanGoalPose->m_LookAtWeight.w);

    a.input->m_FeetPivotActive = true;
    PrepareHumanGoals(*a.constant, *a.input, *a.output, *a.memory, *a.workspace, true);
    EXPECT_EQ(1.0f, a.goal(0).m_WeightT);
    EXPECT_EQ(1.0f, a.goal(1).m_WeightR);
    EXPECT_EQ(0.0f, a.goal(2).m_WeightT);
}

TEST(HumanoidSteps, NoWeightsNoHintsSkipTheGlobalPoseButCopyTheFeet)
{
    Avatar a;
    a.work(1).m_X[5].t = MakeFloat3(9, 9, 9);
    a.goal(0).m_X = At(1.0f, 0.0f, 0.0f);
    a.goal(1).m_X = At(-1.0f, 0.0f, 0.0f);
    a.goal(0).m_HintT = MakeFloat3(7, 7, 7);
    SolveHumanIK(*a.constant, *a.output, *a.memory, *a.workspace, false);
    EXPECT_EQ(9.0f, a.work(1).m_X[5].t.x) << "no global pose";
    EXPECT_EQ(7.0f, a.goal(0).m_HintT.x);
    ExpectNear(MakeFloat3(1.0f, 0.0f, 0.0f), a.memory->m_LeftFootX.t);
    ExpectNear(MakeFloat3(-1.0f, 0.0f, 0.0f), a.memory->m_RightFootX.t);

    SolveHumanIK(*a.constant, *a.output, *a.memory, *a.workspace, true);
    EXPECT_NE(9.0f, a.work(1).m_X[5].t.x) << "the hints need the global pose";
    ExpectNear(GetGoalHintPosition(a.humanoid.human(), a.work(1), 0), a.goal(0).m_HintT);
}

TEST(HumanoidSteps, IKRequestLastsOneEvaluation)
{
    Avatar a;
    a.output->m_HumanGoalPose->m_RootX = a.humanoid.defaultPose().m_X[0];
    a.work(0).m_X[a.humanoid.Node(kLeftLowerArm)].q = AxisAngle(0, 0, 1, 0.4f); // a bent elbow
    const xform hand = a.humanoid.NewGlobalPose(a.work(0)).m_X[a.humanoid.Node(kLeftHand)];
    a.goal(2).m_X = At(hand.t.x - 0.1f, hand.t.y - 0.1f, hand.t.z);
    a.goal(2).m_WeightT = 1.0f;
    SolveHumanIK(*a.constant, *a.output, *a.memory, *a.workspace, false);
    EXPECT_EQ(0.0f, a.goal(2).m_WeightT);
    const float3 reached = a.humanoid.NewGlobalPose(a.work(0)).m_X[a.humanoid.Node(kLeftHand)].t;
    EXPECT_NEAR(hand.t.x - 0.1f, reached.x, 1e-3f);
    EXPECT_NEAR(hand.t.y - 0.1f, reached.y, 1e-3f);
    ExpectNear(a.goal(0).m_X.t, a.memory->m_LeftFootX.t);
}

// The human root takes the avatar transform's place with the hips kept where they were.
TEST(HumanoidSteps, HumanPoseIsWrittenUnderTheAvatarTransform)
{
    Avatar a;
    SkeletonPose& human = a.work(0);
    human.m_X[0] = At(0.0f, 1.0f, 0.0f, AxisAngle(0, 1, 0, 0.3f));
    human.m_X[a.humanoid.Node(kHead)].q = AxisAngle(1, 0, 0, 0.2f);
    a.memory->m_AvatarX = At(2.0f, 0.0f, 0.0f);
    const xform hips = XformMul(human.m_X[0], human.m_X[1]);
    WriteHumanPoseToSkeleton(*a.constant, *a.output, *a.memory, *a.workspace);
    const SkeletonPose& out = *a.output->m_SkeletonPose;
    ExpectNear(MakeFloat3(2.0f, 0.0f, 0.0f), out.m_X[0].t);
    const xform placed = XformMul(out.m_X[0], out.m_X[1]);
    ExpectNear(hips.t, placed.t);
    ExpectSameRotation(hips.q, placed.q);
    ExpectSameRotation(AxisAngle(1, 0, 0, 0.2f), out.m_X[a.humanoid.Node(kHead)].q);
}
