// Retargeting a human pose onto the synthetic humanoid: muscle folding of absent bones, the pose
// passes (rotations, hips placement, root and goals, goal pose, fingers, translation offsets), the
// goal hints and frames, and the mass tables and bone centres the body centre rests on.
#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>
#include "Runtime/Animation/Sorvel/HumanLimbSolver.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/HumanRetarget.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"
#include "Runtime/Testing/LogCollector.h"

using namespace sorvel;
using namespace humanoidtest;
using recordtest::AxisAngle;

namespace
{
void ExpectNear3(const float3& expected, const float3& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

float3 ToFloat3(const float4& v)
{
    return MakeFloat3(v.x, v.y, v.z);
}

float3 Mid(const float3& a, const float3& b)
{
    return MakeFloat3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

float3 Rotate(const float4& q, const float3& v)
{
    float3 r;
    Store(r, math::QuatMulVec(Load(q), Load(v)));
    return r;
}

// The retargeting poses of one humanoid, its reference set to the T-pose's body orientation so
// that the rest pose faces along the root.
struct Retarget
{
    explicit Retarget(const SyntheticHumanoidOptions& options = SyntheticHumanoidOptions())
        : humanoid(options), local(humanoid.NewPose()), global(humanoid.NewPose())
    {
        humanoid.human().humanReferenceX.q = IdentityQuaternion();
        humanoid.human().humanReferenceX.q = GetBodyOrientation(humanoid.human(), humanoid.NewGlobalPose(humanoid.defaultPose()));
    }
    bool Run(const HumanPose* goalPose = nullptr, const xform& root = IdentityXform())
    {
        return HumanPoseToSkeletonPose(humanoid.human(), pose, goalPose, root, work, local, global);
    }
    // The local rotation the muscles (x, y, z) give a bone.
    float4 RotationOf(int32_t bone, float x, float y, float z)
    {
        SkeletonPose& scratch = humanoid.NewPose();
        SkeletonNodeMusclesToRotation(humanoid.skeleton(), scratch, MakeFloat4(x, y, z, 0.0f), humanoid.Node(bone));
        return scratch.m_X[humanoid.Node(bone)].q;
    }
    SyntheticHumanoid humanoid;
    SkeletonPose& local;
    SkeletonPose& global;
    HumanPose pose;
    HumanPose work;
};

struct FoldCase
{
    const char* name;
    SyntheticHumanoidOptions options;
    std::vector<std::pair<int, float>> muscles;
    std::vector<std::pair<int, float>> expected; // every other muscle 0
};

SyntheticHumanoidOptions Without(bool SyntheticHumanoidOptions::*a, bool SyntheticHumanoidOptions::*b = nullptr)
{
    SyntheticHumanoidOptions o;
    o.*a = false;
    if (b != nullptr)
        o.*b = false;
    return o;
}
} // namespace

TEST(HumanRetarget, FoldMissingBoneMuscles)
{
    using O = SyntheticHumanoidOptions;
    const FoldCase cases[] = {
        {"all bones", O(), {{5, 0.3f}, {37, 0.4f}}, {{5, 0.3f}, {37, 0.4f}}},
        {"no chest: its twist into the spine's", Without(&O::chest), {{2, 0.1f}, {5, 0.3f}, {3, 0.2f}}, {{2, 0.4f}, {0, 0.2f}}},
        {"no chest nor upper chest: half the upper chest's twist through the chest", Without(&O::chest, &O::upperChest),
            {{5, 0.3f}, {8, 0.4f}, {6, -0.2f}}, {{2, 0.5f}, {0, -0.1f}}},
        {"no upper chest: half into the chest", Without(&O::upperChest), {{7, 0.4f}, {4, 0.1f}}, {{4, 0.3f}}},
        {"no left shoulder", Without(&O::leftShoulder), {{37, 0.4f}, {38, 0.8f}, {39, 0.1f}, {40, -0.2f}, {46, 0.5f}},
            {{39, 0.1f + 0.15f * 0.4f}, {40, -0.2f + 0.28125f * 0.8f}, {46, 0.5f}}},
        {"no neck: into the head's", Without(&O::neck), {{9, 0.1f}, {10, 0.2f}, {11, 0.3f}, {12, 0.5f}}, {{12, 0.6f}, {13, 0.2f}, {14, 0.3f}}},
    };
    for (const FoldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SyntheticHumanoid humanoid(c.options);
        HumanPose pose;
        for (const auto& [muscle, value] : c.muscles)
            pose.m_DoFArray[muscle] = value;
        FoldMissingBoneMuscles(humanoid.human(), pose);
        float expected[kHumanMuscleCount] = {};
        for (const auto& [muscle, value] : c.expected)
            expected[muscle] = value;
        for (int i = 0; i < kHumanMuscleCount; ++i)
            EXPECT_NEAR(expected[i], pose.m_DoFArray[i], 1e-6f) << GetMuscleName(i);
    }
}

TEST(HumanRetarget, PoseAtRestCentresTheBodyOnTheRoot)
{
    Retarget r;
    ASSERT_TRUE(r.Run());
    const SyntheticHumanoid& h = r.humanoid;
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
    {
        const int32_t node = h.Node(bone);
        ExpectSameRotation(r.RotationOf(bone, 0, 0, 0), r.local.m_X[node].q);
        EXPECT_EQ(0, std::memcmp(&h.defaultPose().m_X[node].t, &r.local.m_X[node].t, sizeof(float3))) << GetHumanBoneName(bone);
    }
    EXPECT_EQ(0, std::memcmp(&r.local.m_X[0], &r.work.m_RootX, sizeof(xform)));
    ExpectNear3(MakeFloat3(0, 0, 0), r.local.m_X[0].t, 0.0f);
    ExpectSameRotation(IdentityQuaternion(), r.local.m_X[0].q, 0.0f);

    const xform center = GetBodyCenterX(h.human(), r.humanoid.NewGlobalPose(r.local));
    ExpectNear3(MakeFloat3(0, 0, 0), center.t);
    ExpectSameRotation(IdentityQuaternion(), center.q);

    // Under a moved root the centre lands on the root.
    xform root = IdentityXform();
    root.t = MakeFloat3(1, 0, 2);
    root.q = AxisAngle(0, 1, 0, 0.7f);
    ASSERT_TRUE(r.Run(nullptr, root));
    const xform moved = GetBodyCenterX(h.human(), r.humanoid.NewGlobalPose(r.local));
    ExpectNear3(root.t, moved.t);
    ExpectSameRotation(root.q, moved.q);
}

TEST(HumanRetarget, PoseMusclesAndFingers)
{
    SyntheticHumanoidOptions options;
    options.fingers = true;
    Retarget r(options);
    r.pose.m_DoFArray[40] = 0.3f; // "Left Arm Front-Back"
    r.pose.m_DoFArray[41] = -0.2f; // "Left Arm Twist In-Out"
    r.pose.m_DoFArray[42] = 0.5f; // "Left Forearm Stretch"
    r.pose.m_LeftHandPose.m_DoFArray[4 + 0] = 0.6f; // index "1 Stretched"
    r.pose.m_LeftHandPose.m_DoFArray[4 + 1] = -0.3f; // index "Spread"
    r.pose.m_LeftHandPose.m_DoFArray[4 + 3] = 0.4f; // index "3 Stretched"
    r.pose.m_RightHandPose.m_DoFArray[0] = 0.7f;
    ASSERT_TRUE(r.Run());
    const SyntheticHumanoid& h = r.humanoid;
    ExpectSameRotation(r.RotationOf(kLeftUpperArm, -0.2f, 0.3f, 0.0f), r.local.m_X[h.Node(kLeftUpperArm)].q);
    ExpectSameRotation(r.RotationOf(kLeftLowerArm, 0.0f, 0.0f, 0.5f), r.local.m_X[h.Node(kLeftLowerArm)].q);

    const HandRecord& left = *h.human().leftHand;
    SkeletonPose& expected = r.humanoid.NewPose();
    const int32_t proximal = left.m_HandBoneIndex[3], distal = left.m_HandBoneIndex[5];
    SkeletonNodeMusclesToRotation(h.skeleton(), expected, MakeFloat4(0, -0.3f, 0.6f, 0), proximal);
    SkeletonNodeMusclesToRotation(h.skeleton(), expected, MakeFloat4(0, 0, 0.4f, 0), distal);
    ExpectSameRotation(expected.m_X[proximal].q, r.local.m_X[proximal].q);
    ExpectSameRotation(expected.m_X[distal].q, r.local.m_X[distal].q);
    EXPECT_GT(std::fabs(r.local.m_X[h.human().rightHand->m_HandBoneIndex[0]].q.z), 0.1f);

    // Without the flag the right fingers keep the default pose.
    r.humanoid.human().hasRightHand = false;
    ASSERT_TRUE(r.Run());
    const int32_t thumb = h.human().rightHand->m_HandBoneIndex[0];
    EXPECT_EQ(0, std::memcmp(&h.defaultPose().m_X[thumb], &r.local.m_X[thumb], sizeof(xform)));
}

TEST(HumanRetarget, PoseGoalPoseGivesGoalsAndMusclesButNotWeightsOrHips)
{
    Retarget r;
    r.pose.m_DoFArray[0] = 0.4f; // the spine bends: the hips move
    for (HumanGoal& goal : r.pose.m_GoalArray)
    {
        goal.m_X.t = MakeFloat3(1, 1, 1);
        goal.m_WeightT = 0.7f;
        goal.m_WeightR = 0.6f;
        goal.m_HintWeightT = 0.5f;
    }
    HumanPose goalPose;
    for (int i = 0; i < kHumanGoalCount; ++i)
    {
        goalPose.m_GoalArray[i].m_X.t = MakeFloat3(0.1f * float(i), 0.5f, 0.3f);
        goalPose.m_GoalArray[i].m_WeightT = 0.1f;
    }
    goalPose.m_DoFArray[39] = 0.5f; // "Left Arm Down-Up"

    ASSERT_TRUE(r.Run());
    const xform hipsFromPose = r.local.m_X[r.humanoid.Node(kHips)];
    ASSERT_TRUE(r.Run(&goalPose));
    for (int i = 0; i < kHumanGoalCount; ++i)
    {
        ExpectNear3(goalPose.m_GoalArray[i].m_X.t, r.work.m_GoalArray[i].m_X.t);
        EXPECT_EQ(0.7f, r.work.m_GoalArray[i].m_WeightT);
        EXPECT_EQ(0.6f, r.work.m_GoalArray[i].m_WeightR);
        EXPECT_EQ(0.5f, r.work.m_GoalArray[i].m_HintWeightT);
    }
    EXPECT_EQ(0, std::memcmp(&hipsFromPose, &r.local.m_X[r.humanoid.Node(kHips)], sizeof(xform))) << "the hips come from the first pose";
    ExpectSameRotation(r.RotationOf(kLeftUpperArm, 0, 0, 0.5f), r.local.m_X[r.humanoid.Node(kLeftUpperArm)].q);
    // The goal pose's muscles replace the pose's.
    ExpectSameRotation(r.RotationOf(kSpine, 0, 0, 0), r.local.m_X[r.humanoid.Node(kSpine)].q);
}

TEST(HumanRetarget, PoseRootAndGoalsInAvatarSpace)
{
    Retarget r;
    r.humanoid.human().humanScale = 2.0f;
    const float length = 0.3f;
    r.humanoid.Axes(kLeftFoot).length = length;
    r.humanoid.Axes(kRightFoot).length = 0.2f;
    r.pose.m_RootX.t = MakeFloat3(0, 1, 0);
    r.pose.m_GoalArray[0].m_X.t = MakeFloat3(0, 0, 1);
    r.pose.m_GoalArray[0].m_X.q = AxisAngle(0, 1, 0, 0.5f);
    r.pose.m_GoalArray[2].m_X.t = MakeFloat3(0.5f, 1, 0);
    ASSERT_TRUE(r.Run());
    ExpectNear3(MakeFloat3(0, 2, 0), r.work.m_RootX.t);
    const float3 back = Rotate(AxisAngle(0, 1, 0, 0.5f), MakeFloat3(-length, 0, 0));
    ExpectNear3(MakeFloat3(back.x, back.y, 2 + back.z), r.work.m_GoalArray[0].m_X.t);
    ExpectNear3(MakeFloat3(-0.2f, 0, 0), r.work.m_GoalArray[1].m_X.t);
    ExpectNear3(MakeFloat3(1, 2, 0), r.work.m_GoalArray[2].m_X.t); // hand goals are not moved back

    // A turned, moved root of scale 1: t = R.t + rotate(R.q, k t), q = R.q q.
    xform root = IdentityXform();
    root.t = MakeFloat3(1, 0, 0);
    root.q = AxisAngle(0, 1, 0, 1.5707964f);
    ASSERT_TRUE(r.Run(nullptr, root));
    const float3 hand = Rotate(root.q, MakeFloat3(1, 2, 0));
    ExpectNear3(MakeFloat3(1 + hand.x, hand.y, hand.z), r.work.m_GoalArray[2].m_X.t);
    ExpectSameRotation(root.q, r.work.m_GoalArray[2].m_X.q);
    EXPECT_EQ(0, std::memcmp(&r.local.m_X[0], &r.work.m_RootX, sizeof(xform)));
}

TEST(HumanRetarget, PoseTranslationOffsets)
{
    Retarget r;
    r.humanoid.human().humanScale = 2.0f;
    SkeletonPose& local = r.humanoid.NewPose();
    SkeletonPose& global = r.humanoid.NewPose();
    HumanPose pose;
    pose.m_TDoFArray[0] = MakeFloat3(0.05f, 0, 0); // Spine, from the hips
    pose.m_TDoFArray[6] = MakeFloat3(0.05f, 0, 0); // LeftLowerLeg, along the upper leg's bone axis (-y)
    ApplyTranslationDoF(r.humanoid.human(), pose, r.humanoid.defaultPose(), local, global);
    const SkeletonPose& d = r.humanoid.defaultPose();
    ExpectNear3(Offset(d.m_X[r.humanoid.Node(kSpine)].t, 0.1f, 0, 0), local.m_X[r.humanoid.Node(kSpine)].t);
    ExpectNear3(Offset(d.m_X[r.humanoid.Node(kLeftLowerLeg)].t, 0, -0.1f, 0), local.m_X[r.humanoid.Node(kLeftLowerLeg)].t);
    ExpectNear3(d.m_X[r.humanoid.Node(kChest)].t, local.m_X[r.humanoid.Node(kChest)].t);

    // Without the chest, the upper chest's offset is taken in the spine's frame; the chest's is dropped.
    SyntheticHumanoidOptions options;
    options.chest = false;
    Retarget noChest(options);
    SkeletonPose& l2 = noChest.humanoid.NewPose();
    SkeletonPose& g2 = noChest.humanoid.NewPose();
    l2.m_X[noChest.humanoid.Node(kSpine)].q = AxisAngle(0, 0, 1, 1.5707964f);
    HumanPose p2;
    p2.m_TDoFArray[1] = MakeFloat3(1, 1, 1);
    p2.m_TDoFArray[2] = MakeFloat3(0, 0.05f, 0);
    ApplyTranslationDoF(noChest.humanoid.human(), p2, noChest.humanoid.defaultPose(), l2, g2);
    const int32_t upperChest = noChest.humanoid.Node(kUpperChest);
    ExpectNear3(Offset(noChest.humanoid.defaultPose().m_X[upperChest].t, 0, 0.05f, 0), l2.m_X[upperChest].t);

    // An ancestor without an axes record measures the offset in its own frame.
    SyntheticHumanoidOptions bare;
    bare.withoutAxes = {kLeftUpperLeg};
    Retarget noAxes(bare);
    SkeletonPose& l3 = noAxes.humanoid.NewPose();
    HumanPose p3;
    p3.m_TDoFArray[6] = MakeFloat3(0.05f, 0, 0);
    ApplyTranslationDoF(noAxes.humanoid.human(), p3, noAxes.humanoid.defaultPose(), l3, noAxes.humanoid.NewPose());
    const int32_t knee = noAxes.humanoid.Node(kLeftLowerLeg);
    ExpectNear3(Offset(noAxes.humanoid.defaultPose().m_X[knee].t, 0.05f, 0, 0), l3.m_X[knee].t);

    // Through the whole retargeting only with the flag.
    r.pose.m_TDoFArray[0] = MakeFloat3(0.05f, 0, 0);
    ASSERT_TRUE(r.Run());
    ExpectNear3(d.m_X[r.humanoid.Node(kSpine)].t, r.local.m_X[r.humanoid.Node(kSpine)].t);
    r.humanoid.human().hasTDoF = true;
    ASSERT_TRUE(r.Run());
    ExpectNear3(Offset(d.m_X[r.humanoid.Node(kSpine)].t, 0.1f, 0, 0), r.local.m_X[r.humanoid.Node(kSpine)].t);
}

TEST(HumanRetarget, PoseGoalHintsAndFrames)
{
    Retarget r;
    r.humanoid.human().humanScale = 2.0f;
    SkeletonPose& local = r.humanoid.NewPose();
    local.m_X[r.humanoid.Node(kLeftLowerArm)].q = AxisAngle(0, 0, 1, 0.4f);
    local.m_X[r.humanoid.Node(kLeftFoot)].q = AxisAngle(1, 0, 0, 1.5707964f);
    const SkeletonPose& global = r.humanoid.NewGlobalPose(local);
    const float3 elbow = global.m_X[r.humanoid.Node(kLeftLowerArm)].t;
    const float3 hint = GetGoalHintPosition(r.humanoid.human(), global, 2);
    EXPECT_EQ(0, std::memcmp(&elbow, &hint, sizeof(float) * 3));
    // The turned foot's y axis is +z: the hint sits 0.25 k behind the knee.
    ExpectNear3(Offset(global.m_X[r.humanoid.Node(kLeftLowerLeg)].t, 0, 0, -0.5f), GetGoalHintPosition(r.humanoid.human(), global, 0));
    ExpectNear3(Offset(global.m_X[r.humanoid.Node(kRightLowerLeg)].t, 0, -0.5f, 0), GetGoalHintPosition(r.humanoid.human(), global, 1));

    // Without the elbow there is no hint to give.
    r.humanoid.human().HumanBoneIndex[kLeftLowerArm] = -1;
    ExpectNear3(MakeFloat3(0, 0, 0), GetGoalHintPosition(r.humanoid.human(), global, 2), 0.0f);

    const uint32_t half = 0x3F3504F7u;
    const float4 q2 = GetGoalAxisRotation(2), q3 = GetGoalAxisRotation(3);
    EXPECT_EQ(half, std::bit_cast<uint32_t>(q2.x));
    EXPECT_EQ(half, std::bit_cast<uint32_t>(q2.z));
    EXPECT_EQ(0.0f, q2.y);
    EXPECT_EQ(0.0f, q2.w);
    EXPECT_EQ(half, std::bit_cast<uint32_t>(q3.y));
    EXPECT_EQ(half, std::bit_cast<uint32_t>(q3.w));
    for (const int goal : {0, 1})
    {
        const float4 q = GetGoalAxisRotation(goal);
        EXPECT_EQ(0.5f, q.x);
        EXPECT_EQ(-0.5f, q.y);
        EXPECT_EQ(0.5f, q.z);
        EXPECT_EQ(0.5f, q.w);
    }
}

TEST(HumanRetarget, PoseRefusesAvatarWithoutUpperArmOrShortPoses)
{
    Retarget r;
    SkeletonPose& before = r.humanoid.NewPose();
    SkeletonPoseCopy(r.local, before);
    LogCollector log(LogCollector::kQuietConsole);
    r.humanoid.human().HumanBoneIndex[kRightUpperArm] = -1;
    EXPECT_FALSE(r.Run());
    EXPECT_TRUE(log.Contains("Human pose retargeting skipped: the avatar lacks its hips, an upper arm or an upper leg."));
    EXPECT_TRUE(SamePose(before, r.local));

    Retarget s;
    SkeletonPose shortPose{};
    shortPose.m_Count = 3;
    shortPose.m_X.Set(s.global.m_X.Get());
    EXPECT_FALSE(HumanPoseToSkeletonPose(s.humanoid.human(), s.pose, nullptr, IdentityXform(), s.work, s.local, shortPose));
    EXPECT_TRUE(log.Contains("Human pose retargeting skipped: a pose holds fewer transforms than the human skeleton has nodes."));
}

TEST(HumanRetarget, MassSums)
{
    float values[kHumanBoneCount] = {};
    EXPECT_FLOAT_EQ(82.5f, ComputeBoneMassSums(kHips, values));
    const std::pair<int32_t, float> expected[] = {
        {kHips, 82.5f}, {kSpine, 40.5f}, {kChest, 38.0f}, {kUpperChest, 26.0f}, {kLeftUpperLeg, 15.0f}, {kLeftShoulder, 4.5f}, {kLeftHand, 0.5f}};
    for (const auto& [bone, mass] : expected)
        EXPECT_FLOAT_EQ(mass, values[bone]) << GetHumanBoneName(bone);
    float sum = 0.0f;
    for (const float m : HumanBoneDefaultMass)
        sum += m;
    EXPECT_FLOAT_EQ(82.5f, sum);
    for (int32_t bone = 0; bone < kHumanBoneChildrenCount; ++bone)
    {
        for (int32_t i = 0; i < HumanBoneChildren[bone].count; ++i)
            EXPECT_EQ(bone, HumanBoneParent[HumanBoneChildren[bone].children[i]]);
    }
}

TEST(HumanRetarget, MassBoneCentres)
{
    struct CentreCase
    {
        const char* name;
        SyntheticHumanoidOptions options;
        int32_t bone;
        std::vector<int32_t> bones; // the centre is their mean
    };
    SyntheticHumanoidOptions noChest, noUpperChest, noUpperChestNorNeck, noShoulder, noHand;
    noChest.chest = false;
    noUpperChest.upperChest = false;
    noUpperChestNorNeck.upperChest = false;
    noUpperChestNorNeck.neck = false;
    noShoulder.leftShoulder = false;
    noHand.leftHand = false;
    const CentreCase cases[] = {
        {"hips", {}, kHips, {kLeftUpperLeg, kRightUpperLeg, kSpine}},
        {"upper leg", {}, kRightUpperLeg, {kRightUpperLeg, kRightLowerLeg}},
        {"lower leg", {}, kLeftLowerLeg, {kLeftLowerLeg, kLeftFoot}},
        {"spine", {}, kSpine, {kSpine, kChest}},
        {"chest", {}, kChest, {kChest, kUpperChest}},
        {"chest without upper chest", noUpperChest, kChest, {kChest, kNeck, kLeftShoulder, kRightShoulder}},
        {"chest without upper chest and neck", noUpperChestNorNeck, kChest, {kChest, kLeftUpperArm, kRightUpperArm}},
        {"upper chest", {}, kUpperChest, {kUpperChest, kNeck, kLeftShoulder, kRightShoulder}},
        {"upper chest without a shoulder", noShoulder, kUpperChest, {kUpperChest, kLeftUpperArm, kRightUpperArm}},
        {"neck", {}, kNeck, {kNeck, kHead}},
        {"shoulder", {}, kRightShoulder, {kRightShoulder, kRightUpperArm}},
        {"upper arm", {}, kLeftUpperArm, {kLeftUpperArm, kLeftLowerArm}},
        {"left lower arm from the upper arm", {}, kLeftLowerArm, {kLeftUpperArm, kLeftHand}},
        {"right lower arm from the lower arm", {}, kRightLowerArm, {kRightLowerArm, kRightHand}},
        {"left lower arm without the hand", noHand, kLeftLowerArm, {kLeftUpperArm, kLeftLowerArm}},
        {"head", {}, kHead, {kHead}},
        {"toes", {}, kLeftToes, {kLeftToes}},
    };
    for (const CentreCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SyntheticHumanoid h(c.options);
        SkeletonPose& local = h.NewPose();
        local.m_X[h.Node(kLeftUpperArm)].q = AxisAngle(0, 0, 1, 0.5f);
        const SkeletonPose& global = h.NewGlobalPose(local);
        float3 expected = MakeFloat3(0, 0, 0);
        for (const int32_t b : c.bones)
            expected = Offset(expected, global.m_X[h.Node(b)].t.x, global.m_X[h.Node(b)].t.y, global.m_X[h.Node(b)].t.z);
        const float n = float(c.bones.size());
        ExpectNear3(MakeFloat3(expected.x / n, expected.y / n, expected.z / n), ToFloat3(GetHumanBoneCenter(h.human(), global, c.bone)));
    }
    SyntheticHumanoid h(noChest);
    const SkeletonPose& g = h.NewGlobalPose(h.defaultPose());
    const float3 arms = Mid(g.m_X[h.Node(kLeftUpperArm)].t, g.m_X[h.Node(kRightUpperArm)].t);
    const float3& spine = g.m_X[h.Node(kSpine)].t;
    ExpectNear3(MakeFloat3(spine.x * 0.1f + arms.x * 0.9f, spine.y * 0.1f + arms.y * 0.9f, spine.z * 0.1f + arms.z * 0.9f),
        ToFloat3(GetHumanBoneCenter(h.human(), g, kSpine)));
}

TEST(HumanRetarget, MassWeightsTheBodyCentre)
{
    SyntheticHumanoid h;
    const SkeletonPose& global = h.NewGlobalPose(h.defaultPose());
    std::fill_n(h.human().humanBoneMass, kHumanBoneCount, 0.0f);
    h.human().humanBoneMass[kHead] = 1.0f;
    h.human().humanBoneMass[kLeftFoot] = 3.0f;
    const float3& head = global.m_X[h.Node(kHead)].t;
    const float3& foot = global.m_X[h.Node(kLeftFoot)].t;
    ExpectNear3(MakeFloat3((head.x + 3 * foot.x) / 4, (head.y + 3 * foot.y) / 4, (head.z + 3 * foot.z) / 4), GetBodyCenterX(h.human(), global).t);

    // No mass at all: the hips position rather than 0 / 0.
    h.human().humanBoneMass[kHead] = 0.0f;
    h.human().humanBoneMass[kLeftFoot] = 0.0f;
    const xform center = GetBodyCenterX(h.human(), global);
    ExpectNear3(global.m_X[h.Node(kHips)].t, center.t, 0.0f);
    EXPECT_EQ(1.0f, center.s.x);
}
