// The humanoid IK pass on the synthetic humanoid: position goals with stretch, hints, rotation
// goals, weights, call order, and avatars missing bones or axes records.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/Sorvel/HumanIK.h"
#include "Runtime/Animation/Sorvel/HumanLimbSolver.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"
#include "Runtime/Testing/LogCollector.h"

using namespace sorvel;
using namespace humanoidtest;
using recordtest::AxisAngle;
using recordtest::QuatProduct;

namespace
{
constexpr int32_t kLeftFootGoal = 0, kLeftHandGoal = 2;

// A humanoid with bent elbows and knees, its three poses, and an IK request.
struct Body
{
    explicit Body(const SyntheticHumanoidOptions& options = SyntheticHumanoidOptions())
        : humanoid(options), local(humanoid.NewPose()), global(humanoid.NewPose()), work(humanoid.NewPose())
    {
        for (const int32_t bone : {kLeftLowerArm, kRightLowerArm})
            local.m_X[humanoid.Node(bone)].q = AxisAngle(0, 0, 1, 0.4f);
        for (const int32_t bone : {kLeftLowerLeg, kRightLowerLeg})
            local.m_X[humanoid.Node(bone)].q = AxisAngle(1, 0, 0, 0.3f);
        if (humanoid.Node(kLeftHand) >= 0 && humanoid.skeleton().m_Node[humanoid.Node(kLeftHand)].m_AxesId >= 0)
            humanoid.Axes(kLeftHand).boneFrame = AxisAngle(0, 1, 0, 0.2f);
    }
    void Run()
    {
        SkeletonPoseLocalToGlobal(humanoid.skeleton(), local, global);
        HumanApplyIK(humanoid.human(), pose, local, global, work);
    }
    const xform& Final(int32_t bone) { return humanoid.NewGlobalPose(local).m_X[humanoid.Node(bone)]; }
    float3 Start(int32_t bone) { return humanoid.NewGlobalPose(local).m_X[humanoid.Node(bone)].t; }

    SyntheticHumanoid humanoid;
    SkeletonPose& local;
    SkeletonPose& global;
    SkeletonPose& work;
    HumanPose pose;
};

} // namespace

TEST(HumanIK, PositionGoalPutsTheEndOnTheTarget)
{
    const struct
    {
        int32_t goal;
        int32_t end;
        float x, y, z;
    } cases[] = {{0, kLeftFoot, 0.1f, 0.2f, 0.2f}, {1, kRightFoot, -0.1f, 0.1f, -0.2f}, {2, kLeftHand, -0.2f, -0.1f, 0.2f}, {3, kRightHand, 0.2f, -0.1f, 0.1f}};
    for (const auto& c : cases)
    {
        Body body;
        const float3 target = Offset(body.Start(c.end), c.x, c.y, c.z);
        body.pose.m_GoalArray[c.goal].m_X.t = target;
        body.pose.m_GoalArray[c.goal].m_WeightT = 1.0f;
        body.Run();
        EXPECT_NEAR(0.0f, Distance(target, body.Final(c.end).t), 1e-4f) << "goal " << c.goal;
    }
}

TEST(HumanIK, HalfWeightStretchesAgainstTheHalfWayTarget)
{
    SyntheticHumanoidOptions options;
    Body body(options);
    body.humanoid.human().legMaxStretch = 0.1f;
    // A straight leg; half way to the goal the target lies at 1.02 of the leg's length.
    body.local.m_X[body.humanoid.Node(kLeftLowerLeg)].q = IdentityQuaternion();
    const float3 foot = body.Start(kLeftFoot);
    body.pose.m_GoalArray[kLeftFootGoal].m_X.t = Offset(foot, 0.0f, 0.0f, 0.34978f);
    body.pose.m_GoalArray[kLeftFootGoal].m_WeightT = 0.5f;
    body.Run();
    const float k = 1.0f + 0.05f * 0.7f * 0.7f; // x = (1.02 - 0.95) / (2 * 0.05)
    EXPECT_NEAR(-0.45f * k, body.local.m_X[body.humanoid.Node(kLeftLowerLeg)].t.y, 2e-5f);
    EXPECT_NEAR(-0.42f * k, body.local.m_X[body.humanoid.Node(kLeftFoot)].t.y, 2e-5f);
}

TEST(HumanIK, HintAloneTurnsTheBendPlane)
{
    Body body;
    const float3 shoulder = body.Start(kLeftUpperArm);
    const float3 hand = body.Start(kLeftHand);
    const float3 elbow = body.Start(kLeftLowerArm);
    body.pose.m_GoalArray[kLeftHandGoal].m_HintT = Offset(elbow, 0.0f, 0.0f, 0.5f);
    body.pose.m_GoalArray[kLeftHandGoal].m_HintWeightT = 1.0f;
    body.Run();
    EXPECT_NEAR(0.0f, Distance(hand, body.Final(kLeftHand).t), 1e-5f);
    const float3 turned = body.Final(kLeftLowerArm).t;
    EXPECT_GT(turned.z - shoulder.z, 0.05f) << "the elbow swung towards the hint";
}

TEST(HumanIK, RotationGoalTurnsTheEndAndTwistsTheLowerBoneOnly)
{
    Body body;
    const float4 goal = QuatProduct(AxisAngle(0, 1, 0, 0.5f), AxisAngle(1, 0, 0, 1.2f));
    const float4 frame = body.humanoid.Axes(kLeftHand).boneFrame;
    const float4 lowerFrame = body.humanoid.Axes(kLeftLowerArm).boneFrame;
    float4 axisBefore;
    Store(axisBefore, QuaternionXAxis(Load(QuatProduct(body.Final(kLeftLowerArm).q, lowerFrame))));
    body.pose.m_GoalArray[kLeftHandGoal].m_X.q = goal;
    body.pose.m_GoalArray[kLeftHandGoal].m_WeightR = 3.0f;
    body.Run();
    ExpectSameRotation(goal, QuatProduct(body.Final(kLeftHand).q, frame), 1e-5f);
    float4 axisAfter;
    Store(axisAfter, QuaternionXAxis(Load(QuatProduct(body.Final(kLeftLowerArm).q, lowerFrame))));
    EXPECT_NEAR(axisBefore.x, axisAfter.x, 1e-5f);
    EXPECT_NEAR(axisBefore.y, axisAfter.y, 1e-5f);
    EXPECT_NEAR(axisBefore.z, axisAfter.z, 1e-5f);
}

TEST(HumanIK, WeightsAboveOneActAsOneAndZeroOrBelowSkip)
{
    auto run = [](float weightT, float weightR, float hint) {
        auto body = std::make_unique<Body>();
        HumanGoal& goal = body->pose.m_GoalArray[kLeftHandGoal];
        goal.m_X.t = Offset(body->Start(kLeftHand), -0.1f, -0.2f, 0.1f);
        goal.m_X.q = AxisAngle(0, 0, 1, 0.3f);
        goal.m_HintT = Offset(body->Start(kLeftLowerArm), 0, 0, 1);
        goal.m_WeightT = weightT;
        goal.m_WeightR = weightR;
        goal.m_HintWeightT = hint;
        body->Run();
        return body;
    };
    EXPECT_TRUE(SamePose(run(1, 1, 1)->local, run(4, 2, 9)->local));
    const auto untouched = std::make_unique<Body>();
    for (const float w : {0.0f, -1.0f, std::nanf("")})
        EXPECT_TRUE(SamePose(untouched->local, run(w, w, w)->local)) << w;
}

TEST(HumanIK, PositionGoalsAndHintsRunBeforeRotationGoals)
{
    Body body;
    const float3 target = Offset(body.Start(kLeftHand), -0.15f, -0.2f, 0.15f);
    const float4 goal = AxisAngle(0, 0, 1, -0.6f);
    HumanGoal& hand = body.pose.m_GoalArray[kLeftHandGoal];
    hand.m_X.t = target;
    hand.m_X.q = goal;
    hand.m_WeightT = 1.0f;
    hand.m_WeightR = 1.0f;
    body.Run();
    const xform& end = body.Final(kLeftHand);
    EXPECT_NEAR(0.0f, Distance(target, end.t), 1e-4f);
    ExpectSameRotation(goal, QuatProduct(end.q, body.humanoid.Axes(kLeftHand).boneFrame), 1e-5f);
}

TEST(HumanIK, MissingBonesSkipExactlyTheirSteps)
{
    struct Case
    {
        const char* name;
        SyntheticHumanoidOptions options;
        bool leftHandReached;
        bool leftHandRotated;
    };
    Case cases[6];
    cases[0] = {"no chest", {}, true, true};
    cases[0].options.chest = false;
    cases[0].options.upperChest = false;
    cases[1] = {"no neck", {}, true, true};
    cases[1].options.neck = false;
    cases[2] = {"no left shoulder", {}, true, true};
    cases[2].options.leftShoulder = false;
    cases[3] = {"no eyes", {}, true, true};
    cases[3].options.eyes = false;
    cases[4] = {"no left hand", {}, false, false};
    cases[4].options.leftHand = false;
    cases[5] = {"left hand without axes", {}, true, false};
    cases[5].options.withoutAxes = {kLeftHand};
    for (const Case& c : cases)
    {
        Body body(c.options);
        const Body reference(c.options);
        body.pose.m_LookAtPosition = MakeFloat3(0.5f, 1.8f, 1.0f);
        // No body weight: a turned spine would carry the arms away from their targets.
        body.pose.m_LookAtWeight = MakeFloat4(0.5f, 0.0f, 1.0f, 1.0f);
        float3 targets[kHumanGoalCount];
        for (int32_t g = 0; g < kHumanGoalCount; ++g)
        {
            const int32_t end = LimbTable[g].end;
            if (body.humanoid.Node(end) < 0)
                targets[g] = MakeFloat3(0.3f, 1.2f, 0.2f);
            else
            {
                // Feet up, hands in towards the body: within reach after the look-at turns the spine.
                const float3 start = body.Start(end);
                targets[g] = Offset(start, g < 2 ? 0.05f : (start.x > 0.0f ? -0.15f : 0.15f), 0.1f, 0.1f);
            }
            HumanGoal& goal = body.pose.m_GoalArray[g];
            goal.m_X.t = targets[g];
            goal.m_X.q = AxisAngle(0, 1, 0, 0.4f);
            goal.m_HintT = MakeFloat3(0.0f, 1.0f, 2.0f);
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
        }
        body.Run();
        for (int32_t g = 0; g < kHumanGoalCount; ++g)
        {
            const int32_t end = LimbTable[g].end;
            if (body.humanoid.Node(end) < 0)
                continue;
            const bool left = g == kLeftHandGoal;
            EXPECT_EQ(left ? c.leftHandReached : true, Distance(targets[g], body.Final(end).t) < 1e-3f) << c.name << " goal " << g;
            const float4 frame = left && !c.leftHandRotated ? IdentityQuaternion() : body.humanoid.Axes(end).boneFrame;
            const float4 q = QuatProduct(body.Final(end).q, frame);
            const float dot = std::fabs(q.x * 0 + q.y * std::sin(0.2f) + q.z * 0 + q.w * std::cos(0.2f));
            EXPECT_EQ(left ? c.leftHandRotated : true, dot > 0.9999f) << c.name << " goal " << g;
        }
        // Every step at once, the spine included: the pass stays inside the skeleton and finite.
        Body full(c.options);
        full.pose = body.pose;
        full.pose.m_LookAtWeight = MakeFloat4(1.0f, 1.0f, 1.0f, 1.0f);
        full.Run();
        for (uint32_t n = 0; n < full.local.m_Count; ++n)
        {
            const xform& x = full.local.m_X[n];
            EXPECT_TRUE(std::isfinite(x.t.x + x.t.y + x.t.z + x.q.x + x.q.y + x.q.z + x.q.w)) << c.name << " node " << n;
        }
        if (!c.leftHandReached)
        {
            for (const int32_t bone : {kLeftUpperArm, kLeftLowerArm})
            {
                const int32_t node = body.humanoid.Node(bone);
                EXPECT_EQ(0, std::memcmp(&reference.local.m_X[node], &body.local.m_X[node], sizeof(xform))) << c.name;
            }
        }
    }
}

TEST(HumanIK, EvaluationStepRunsOnceAndClearsTheRequest)
{
    Body body;
    const float3 target = Offset(body.Start(kLeftFoot), 0.1f, 0.2f, 0.2f);
    body.pose.m_GoalArray[kLeftFootGoal].m_X.t = target;
    body.pose.m_GoalArray[kLeftFootGoal].m_WeightT = 1.0f;
    body.pose.m_GoalArray[3].m_HintWeightT = 0.5f;
    body.pose.m_LookAtWeight = MakeFloat4(0.0f, 0.0f, 0.0f, 0.2f);
    xform left = IdentityXform(), right = IdentityXform();
    ASSERT_TRUE(EvaluateHumanIK(&body.humanoid.human(), body.pose, body.local, body.global, body.work, left, right));
    EXPECT_NEAR(0.0f, Distance(target, body.Final(kLeftFoot).t), 1e-4f);
    EXPECT_EQ(target.y, left.t.y);
    EXPECT_FALSE(HumanPoseWantsIK(body.pose)) << "weights cleared: the request lasts one evaluation";
    EXPECT_EQ(target.y, body.pose.m_GoalArray[kLeftFootGoal].m_X.t.y) << "the goal itself stays";

    SkeletonPose& before = body.humanoid.NewPose();
    SkeletonPoseCopy(body.local, before);
    EXPECT_FALSE(EvaluateHumanIK(&body.humanoid.human(), body.pose, body.local, body.global, body.work, left, right));
    EXPECT_TRUE(SamePose(before, body.local));
    EXPECT_FALSE(EvaluateHumanIK(nullptr, body.pose, body.local, body.global, body.work, left, right));

    // A pose shorter than the skeleton is refused with an error, not read past its end.
    LogCollector log(LogCollector::kQuietConsole);
    body.pose.m_GoalArray[0].m_WeightT = 1.0f;
    SkeletonPose shortPose{};
    shortPose.m_Count = 3;
    shortPose.m_X.Set(body.work.m_X.Get());
    EXPECT_FALSE(EvaluateHumanIK(&body.humanoid.human(), body.pose, body.local, body.global, shortPose, left, right));
    EXPECT_TRUE(log.Contains("Humanoid IK skipped: a pose holds fewer transforms than the human skeleton has nodes."));
    EXPECT_TRUE(SamePose(before, body.local));
}
