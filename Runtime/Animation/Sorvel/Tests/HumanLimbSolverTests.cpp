// The two-bone limb solver, stretch and hint, and the twist transfer of rotation goals, on the
// synthetic humanoid's left arm (upper arm, forearm, hand along +x in the T-pose).
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/Sorvel/HumanLimbSolver.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"

using namespace sorvel;
using namespace humanoidtest;
using recordtest::AxisAngle;
using recordtest::QuatProduct;

namespace
{
float3 Direction(const float3& from, const float3& to)
{
    const float d = Distance(from, to);
    return MakeFloat3((to.x - from.x) / d, (to.y - from.y) / d, (to.z - from.z) / d);
}

float Dot(const float3& a, const float3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// v without its part along the unit vector u.
float3 Perpendicular(const float3& v, const float3& u)
{
    const float d = Dot(v, u);
    return MakeFloat3(v.x - d * u.x, v.y - d * u.y, v.z - d * u.z);
}

float Angle(const float3& a, const float3& b)
{
    return std::acos(std::fmin(1.0f, Dot(a, b) / std::sqrt(Dot(a, a) * Dot(b, b))));
}

float3 XAxis(const float4& q)
{
    float4 a;
    Store(a, QuaternionXAxis(Load(q)));
    return MakeFloat3(a.x, a.y, a.z);
}

// The left arm with its elbow bent by elbowBend about z; local, global and work poses.
struct Arm
{
    explicit Arm(float elbowBend = 0.4f, const SyntheticHumanoidOptions& options = SyntheticHumanoidOptions())
        : humanoid(options), local(humanoid.NewPose()), work(humanoid.NewPose()), global(humanoid.NewPose())
    {
        top = humanoid.Node(kLeftUpperArm);
        middle = humanoid.Node(kLeftLowerArm);
        end = humanoid.Node(kLeftHand);
        local.m_X[middle].q = AxisAngle(0, 0, 1, elbowBend);
        Refresh();
    }
    void Refresh() { SkeletonPoseLocalToGlobal(humanoid.skeleton(), local, global); }
    // The end's position from the local pose alone.
    float3 EndPosition()
    {
        SkeletonPose& check = humanoid.NewGlobalPose(local);
        return check.m_X[end].t;
    }
    SyntheticHumanoid humanoid;
    SkeletonPose& local;
    SkeletonPose& work;
    SkeletonPose& global;
    int32_t top, middle, end;
};

xform Goal(const float3& t)
{
    xform goal = IdentityXform();
    goal.t = t;
    return goal;
}
} // namespace

TEST(HumanLimb, ReachableTargetsAreReachedAtFullWeight)
{
    const float offsets[][3] = {{0.2f, -0.3f, 0.1f}, {0.0f, -0.4f, 0.2f}, {0.5f, 0.1f, 0.0f}, {-0.1f, 0.05f, 0.3f}, {0.05f, 0.0f, 0.0f}};
    for (const auto& o : offsets)
    {
        Arm arm;
        const float3 target = Offset(arm.global.m_X[arm.top].t, o[0], o[1], o[2]);
        HumanSolveLimb(arm.humanoid.skeleton(), arm.top, arm.middle, arm.end, Goal(target), arm.local, arm.global, 1.0f);
        const float3 reached = arm.EndPosition();
        EXPECT_NEAR(0.0f, Distance(target, reached), 1e-4f) << o[0] << " " << o[1] << " " << o[2];
    }
}

TEST(HumanLimb, TargetBeyondReachStraightensTheLimbTowardsIt)
{
    Arm arm;
    const float3 p = arm.global.m_X[arm.top].t;
    const float3 target = Offset(p, 0.6f, -0.6f, 0.2f);
    HumanSolveLimb(arm.humanoid.skeleton(), arm.top, arm.middle, arm.end, Goal(target), arm.local, arm.global, 1.0f);
    const float3 e = arm.EndPosition();
    EXPECT_NEAR(0.57f, Distance(p, e), 1e-4f) << "fully straight: upper arm 0.3 plus forearm 0.27";
    const float d = Distance(p, target);
    EXPECT_NEAR(0.0f, Distance(Offset(p, (target.x - p.x) * 0.57f / d, (target.y - p.y) * 0.57f / d, (target.z - p.z) * 0.57f / d), e), 1e-4f);
}

TEST(HumanLimb, ZeroWeightRestoresTheEntryRotations)
{
    Arm arm;
    const float4 top = arm.local.m_X[arm.top].q;
    const float4 middle = arm.local.m_X[arm.middle].q;
    HumanSolveLimb(arm.humanoid.skeleton(), arm.top, arm.middle, arm.end, Goal(Offset(arm.global.m_X[arm.top].t, 0.1f, -0.3f, 0.2f)), arm.local,
        arm.global, 0.0f);
    ExpectSameRotation(top, arm.local.m_X[arm.top].q, 1e-6f);
    ExpectSameRotation(middle, arm.local.m_X[arm.middle].q, 1e-6f);
}

TEST(HumanLimb, StretchStartsShortOfFullReach)
{
    const struct
    {
        float h;
        float ratio;
        float k;
    } cases[] = {{0.1f, 0.95f, 1.00625f}, {0.1f, 0.85f, 1.0f}, {0.1f, 1.2f, 1.1f}, {0.0f, 1.2f, 1.0f}, {0.0f, 0.5f, 1.0f}};
    for (const auto& c : cases)
    {
        Arm arm(0.0f);
        const float3 target = Offset(arm.global.m_X[arm.top].t, 0.57f * c.ratio, 0.0f, 0.0f);
        HumanStretchLimb(arm.humanoid.skeleton(), arm.top, arm.middle, arm.end, target, c.h, arm.local, arm.global);
        EXPECT_NEAR(0.3f * c.k, arm.local.m_X[arm.middle].t.x, 1e-6f) << c.h << " " << c.ratio;
        EXPECT_NEAR(0.27f * c.k, arm.local.m_X[arm.end].t.x, 1e-6f) << c.h << " " << c.ratio;
        EXPECT_EQ(0.0f, arm.local.m_X[arm.end].t.y);
    }
}

TEST(HumanLimb, HintTurnsTheBendPlaneByItsWeight)
{
    // Nothing on a straight limb or with the hint on the axis line.
    {
        Arm straight(0.0f);
        const float4 before = straight.local.m_X[straight.top].q;
        HumanApplyLimbHint(straight.humanoid.skeleton(), straight.top, straight.middle, straight.end, MakeFloat3(0.4f, 1.0f, 0.5f), straight.local,
            straight.global, 1.0f, 0.05f);
        EXPECT_EQ(before.z, straight.local.m_X[straight.top].q.z);
        EXPECT_EQ(before.w, straight.local.m_X[straight.top].q.w);
        Arm bent(1.0f);
        const float4 top = bent.local.m_X[bent.top].q;
        const float3 p = bent.global.m_X[bent.top].t;
        HumanApplyLimbHint(bent.humanoid.skeleton(), bent.top, bent.middle, bent.end, p, bent.local, bent.global, 1.0f, 0.05f);
        EXPECT_EQ(top.w, bent.local.m_X[bent.top].q.w);
    }
    // The hint lies in front of the elbow (+z); the bend direction turns about the shoulder-to-hand
    // axis onto it, or by the weighted part of that arc.
    for (const float weight : {1.0f, 0.6f})
    {
        Arm arm(1.0f);
        const float3 p = arm.global.m_X[arm.top].t;
        const float3 m = arm.global.m_X[arm.middle].t;
        const float3 e = arm.global.m_X[arm.end].t;
        const float3 hint = Offset(m, 0.0f, 0.0f, 0.5f);
        HumanApplyLimbHint(arm.humanoid.skeleton(), arm.top, arm.middle, arm.end, hint, arm.local, arm.global, weight, 0.05f);
        SkeletonPose& after = arm.humanoid.NewGlobalPose(arm.local);
        EXPECT_NEAR(0.0f, Distance(e, after.m_X[arm.end].t), 1e-5f) << "the axis stays";
        const float3 u = Direction(p, e);
        const float3 before = Perpendicular(Offset(m, -p.x, -p.y, -p.z), u);
        const float3 turned = Perpendicular(Offset(after.m_X[arm.middle].t, -p.x, -p.y, -p.z), u);
        const float3 wanted = Perpendicular(Offset(hint, -p.x, -p.y, -p.z), u);
        const float full = Angle(before, wanted);
        EXPECT_NEAR(2.0f * std::atan(weight * std::tan(full / 2.0f)), Angle(before, turned), 1e-4f) << "weight " << weight;
    }
}

TEST(HumanTwistTransfer, TwistBelowToleranceChangesNothing)
{
    Arm arm;
    arm.local.m_X[arm.end].q = AxisAngle(1, 0, 0, 0.0005f);
    const float4 middle = arm.local.m_X[arm.middle].q;
    HumanTransferTwist(arm.humanoid.human(), arm.local, arm.work, kLeftLowerArm, kLeftHand, 1, 0.05f);
    EXPECT_EQ(middle.z, arm.local.m_X[arm.middle].q.z);
    EXPECT_FLOAT_EQ(AxisAngle(1, 0, 0, 0.0005f).x, arm.local.m_X[arm.end].q.x);
}

TEST(HumanTwistTransfer, IterationsKeepTheEndAndTheMiddleAxisWhileTheTwistShrinks)
{
    float previousTwist = 1e9f;
    for (const int32_t iterations : {1, 2, 3, 4})
    {
        SyntheticHumanoidOptions options;
        options.conversion = SwingTwist;
        Arm arm(0.5f, options);
        arm.humanoid.Axes(kLeftHand).parentFrame = AxisAngle(0, 1, 0, 0.2f);
        arm.humanoid.Axes(kLeftLowerArm).boneFrame = AxisAngle(0, 0, 1, 0.1f);
        arm.local.m_X[arm.end].q = QuatProduct(AxisAngle(0, 0, 1, 0.4f), AxisAngle(1, 0, 0, 1.1f));
        const float4 relative = QuatProduct(arm.local.m_X[arm.middle].q, arm.local.m_X[arm.end].q);
        const float3 axis = XAxis(QuatProduct(arm.local.m_X[arm.middle].q, arm.humanoid.Axes(kLeftLowerArm).boneFrame));
        const float twistBefore = HumanNodeTwistDegrees(arm.humanoid.skeleton(), arm.local, arm.end);
        HumanTransferTwist(arm.humanoid.human(), arm.local, arm.work, kLeftLowerArm, kLeftHand, iterations, 0.05f);
        ExpectSameRotation(relative, QuatProduct(arm.local.m_X[arm.middle].q, arm.local.m_X[arm.end].q), 1e-5f);
        const float3 after = XAxis(QuatProduct(arm.local.m_X[arm.middle].q, arm.humanoid.Axes(kLeftLowerArm).boneFrame));
        EXPECT_NEAR(axis.x, after.x, 1e-5f);
        EXPECT_NEAR(axis.y, after.y, 1e-5f);
        EXPECT_NEAR(axis.z, after.z, 1e-5f);
        const float twist = HumanNodeTwistDegrees(arm.humanoid.skeleton(), arm.local, arm.end);
        EXPECT_LT(twist, twistBefore) << iterations;
        EXPECT_LE(twist, previousTwist + 1e-4f) << iterations;
        previousTwist = twist;
    }
}

TEST(HumanTwistTransfer, GoalRotationAtTheCurrentRotationStillMovesTheTwist)
{
    Arm arm;
    arm.local.m_X[arm.end].q = AxisAngle(1, 0, 0, 0.9f);
    arm.Refresh();
    const float4 target = arm.global.m_X[arm.end].q;
    const float4 middle = arm.local.m_X[arm.middle].q;
    HumanSetGoalRotation(arm.humanoid.human(), target, 2, arm.local, arm.global, arm.work);
    SkeletonPose& after = arm.humanoid.NewGlobalPose(arm.local);
    ExpectSameRotation(target, after.m_X[arm.end].q, 1e-5f);
    EXPECT_GT(std::fabs(middle.x - arm.local.m_X[arm.middle].q.x), 0.1f) << "the forearm took the twist";
    EXPECT_LT(HumanNodeTwistDegrees(arm.humanoid.skeleton(), arm.local, arm.end), 1.0f);
}
