// Muscle conversions of a node's axes record, the fast trigonometry they use, bone-axis keeping,
// and the synthetic humanoid the solver tests stand on.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/Sorvel/FastMath.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"
#include "Runtime/Utilities/CRC32.h"

using namespace sorvel;
using namespace humanoidtest;
using recordtest::AxisAngle;
using recordtest::QuatProduct;

namespace
{
SkeletonAxes MakeAxes(int32_t conversion, float lower = -1.0f, float upper = 1.0f)
{
    return SkeletonAxes{IdentityQuaternion(), IdentityQuaternion(), MakeFloat4(1, 1, 1, 1), MakeFloat4(lower, lower, lower, 0),
        MakeFloat4(upper, upper, upper, 0), 0.0f, conversion};
}

// The left forearm of the synthetic humanoid, its axes record replaced.
struct Forearm
{
    explicit Forearm(const SkeletonAxes& record) : node(humanoid.Node(humanoidtest::kLeftLowerArm)), pose(humanoid.NewPose())
    {
        humanoid.Axes(humanoidtest::kLeftLowerArm) = record;
    }
    float4 Muscles(const float4& q)
    {
        pose.m_X[node].q = q;
        return SkeletonNodeRotationToMuscles(humanoid.skeleton(), pose, node);
    }
    float4 Rotation(const float4& m)
    {
        SkeletonNodeMusclesToRotation(humanoid.skeleton(), pose, m, node);
        return pose.m_X[node].q;
    }
    SyntheticHumanoid humanoid;
    int32_t node;
    SkeletonPose& pose;
};
} // namespace

TEST(SkeletonAxes, HalfTangentOfAPureRotationAboutX)
{
    Forearm arm(MakeAxes(HalfTangent));
    const float4 m = arm.Muscles(AxisAngle(1, 0, 0, 0.8f));
    EXPECT_NEAR(0.8f, m.x, 1e-5f);
    EXPECT_NEAR(0.0f, m.y, 1e-6f);
    EXPECT_NEAR(0.0f, m.z, 1e-6f);
    ExpectSameRotation(AxisAngle(1, 0, 0, 0.4f), arm.Rotation(MakeFloat4(0.4f, 0, 0, 0)));

    SkeletonAxes negative = MakeAxes(HalfTangent);
    negative.signs.x = -1.0f;
    Forearm reversed(negative);
    EXPECT_NEAR(-0.8f, reversed.Muscles(AxisAngle(1, 0, 0, 0.8f)).x, 1e-5f);
    ExpectSameRotation(AxisAngle(1, 0, 0, 0.8f), reversed.Rotation(MakeFloat4(-0.8f, 0, 0, 0)));
}

TEST(SkeletonAxes, LimitsNormaliseEachSide)
{
    const struct
    {
        float lower;
        float muscle;
    } cases[] = {{-1.0f, -0.5f}, {-0.25f, -2.0f}, {0.0f, 0.0f}, {0.3f, -0.5f}};
    for (const auto& c : cases)
    {
        Forearm arm(MakeAxes(HalfTangent, c.lower, 1.0f));
        EXPECT_NEAR(c.muscle, arm.Muscles(AxisAngle(1, 0, 0, -0.5f)).x, 1e-5f) << "lower limit " << c.lower;
    }
    // Upper side: a limit of 2 halves, back again doubles.
    Forearm arm(MakeAxes(HalfTangent, -1.0f, 2.0f));
    EXPECT_NEAR(0.4f, arm.Muscles(AxisAngle(0, 0, 1, 0.8f)).z, 1e-5f);
    ExpectSameRotation(AxisAngle(0, 0, 1, 0.8f), arm.Rotation(MakeFloat4(0, 0, 0.4f, 0)));
}

TEST(SkeletonAxes, TinyScalarPartDividesByAPositiveEpsilon)
{
    for (const float w : {5e-7f, -5e-7f})
    {
        Forearm arm(MakeAxes(HalfTangent, -4.0f, 4.0f));
        const float4 m = arm.Muscles(MakeFloat4(1.0f, 0.0f, 0.0f, w));
        EXPECT_NEAR(2.0f * std::atan(1e6f) / 4.0f, m.x, 1e-5f) << "w " << w;
    }
}

TEST(SkeletonAxes, RoundTripsGiveTheRotationOrItsNegative)
{
    const float4 rotations[] = {QuatProduct(AxisAngle(0, 1, 0, 0.5f), AxisAngle(1, 0, 0, 0.7f)),
        QuatProduct(AxisAngle(1, 0, 0, -0.9f), AxisAngle(0, 0.6f, 0.8f, 0.6f)), AxisAngle(0.48f, 0.6f, 0.64f, -1.2f)};
    for (const int32_t conversion : {int32_t(HalfTangent), int32_t(SwingTwist), int32_t(TwistSwing), 7})
    {
        SkeletonAxes axes = MakeAxes(conversion, -2.0f, 2.5f);
        axes.parentFrame = AxisAngle(0, 1, 0, 0.3f);
        axes.boneFrame = AxisAngle(0, 0, 1, -0.4f);
        axes.signs = MakeFloat4(1, -1, 1, 1);
        Forearm arm(axes);
        for (const float4& q : rotations)
            ExpectSameRotation(q, arm.Rotation(arm.Muscles(q)));
    }
}

TEST(SkeletonAxes, SwingAndTwistSplitsReadTheTwistLane)
{
    // Swing about z then a twist about x: the x lane is tan of half the twist in either order.
    const float4 twist = AxisAngle(1, 0, 0, 0.6f);
    const float4 swing = AxisAngle(0, 0, 1, 0.5f);
    Forearm swingTwist(MakeAxes(SwingTwist, -kPi, kPi));
    const float4 m = swingTwist.Muscles(QuatProduct(swing, twist));
    EXPECT_NEAR(0.6f / kPi, m.x, 1e-5f);
    EXPECT_NEAR(0.0f, m.y, 1e-5f);
    EXPECT_NEAR(0.5f / kPi, m.z, 1e-5f);
    Forearm twistSwing(MakeAxes(TwistSwing, -kPi, kPi));
    const float4 n = twistSwing.Muscles(QuatProduct(twist, swing));
    EXPECT_NEAR(0.6f / kPi, n.x, 1e-5f);
    EXPECT_NEAR(0.5f / kPi, n.z, 1e-5f);
}

TEST(SkeletonAxes, EulerHalvesByTheLimitsOneWayOnly)
{
    Forearm arm(MakeAxes(Euler, -2.0f, 2.0f));
    const float4 q = EulerToQuaternion(0.3f, -0.2f, 0.5f, 0);
    ExpectSameRotation(QuatProduct(AxisAngle(0, 0, 1, 0.5f), QuatProduct(AxisAngle(0, 1, 0, -0.2f), AxisAngle(1, 0, 0, 0.3f))), q, 1e-5f);
    const float4 m = arm.Muscles(q);
    EXPECT_NEAR(0.15f, m.x, 1e-5f);
    EXPECT_NEAR(-0.1f, m.y, 1e-5f);
    EXPECT_NEAR(0.25f, m.z, 1e-5f);
    ExpectSameRotation(EulerToQuaternion(0.15f, -0.1f, 0.25f, 0), arm.Rotation(m), 1e-5f);
}

// Filled before the first test runs, two sign rows per rotation order; filling it again changes
// nothing.
TEST(SkeletonAxes, TheEulerSignTableIsFilledAtStartUp)
{
    const float rows[12][4] = {{1, 1, 1, 1}, {-1, 1, -1, 1}, {1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, 1}, {-1, 1, 1, 1}, {1, 1, 1, 1},
        {-1, 1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}, {1, -1, 1, 1}, {1, 1, 1, -1}};
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < 12; ++i)
        {
            EXPECT_EQ(rows[i][0], EulerSignTable[i].x) << i;
            EXPECT_EQ(rows[i][1], EulerSignTable[i].y) << i;
            EXPECT_EQ(rows[i][2], EulerSignTable[i].z) << i;
            EXPECT_EQ(rows[i][3], EulerSignTable[i].w) << i;
        }
        InitEulerSignTable();
    }
}

TEST(SkeletonAxes, AnglesBeyondAHalfTurnWrap)
{
    Forearm arm(MakeAxes(HalfTangent));
    const float4 wrapped = arm.Rotation(MakeFloat4(1.5f * kPi, 0, 0, 0));
    ExpectSameRotation(AxisAngle(1, 0, 0, -0.5f * kPi), wrapped, 1e-5f);
    ExpectSameRotation(arm.Rotation(MakeFloat4(-0.5f * kPi, 0, 0, 0)), wrapped, 1e-6f);
}

TEST(SkeletonAxes, NodeWithoutAxesUsesTheRotationItself)
{
    SyntheticHumanoidOptions options;
    options.withoutAxes = {humanoidtest::kHead};
    SyntheticHumanoid humanoid(options);
    SkeletonPose& pose = humanoid.NewPose();
    const int32_t head = humanoid.Node(humanoidtest::kHead);
    pose.m_X[head].q = MakeFloat4(0.2f, 0.4f, -0.2f, 0.5f);
    const float4 m = SkeletonNodeRotationToMuscles(humanoid.skeleton(), pose, head);
    EXPECT_FLOAT_EQ(0.4f, m.x);
    EXPECT_FLOAT_EQ(0.8f, m.y);
    EXPECT_FLOAT_EQ(-0.4f, m.z);
    SkeletonNodeMusclesToRotation(humanoid.skeleton(), pose, MakeFloat4(0.0f, 0.0f, 1.0f, 9.0f), head);
    ExpectSameRotation(MakeFloat4(0.0f, 0.0f, 0.70710678f, 0.70710678f), pose.m_X[head].q, 1e-6f);
    const float4 former = pose.m_X[head].q;
    float4 slot = AxisAngle(0, 1, 0, 1.0f);
    SkeletonKeepBoneAxis(humanoid.skeleton(), former, slot, head);
    EXPECT_EQ(AxisAngle(0, 1, 0, 1.0f).y, slot.y) << "no axes record, nothing written";
}

TEST(SkeletonAxes, KeepBoneAxisLeavesOnlyTheTwist)
{
    SyntheticHumanoid humanoid;
    SkeletonAxes& axes = humanoid.Axes(humanoidtest::kLeftLowerArm);
    axes.boneFrame = AxisAngle(0, 0, 1, 0.7f);
    const int32_t node = humanoid.Node(humanoidtest::kLeftLowerArm);
    const float4 former = AxisAngle(0.36f, 0.48f, 0.8f, 0.9f);
    // Twisted about the bone axis only: unchanged.
    const float4 bone = QuatProduct(former, axes.boneFrame);
    const float4 twisted = QuatProduct(QuatProduct(bone, AxisAngle(1, 0, 0, 0.6f)), MakeFloat4(0, 0, -axes.boneFrame.z, axes.boneFrame.w));
    float4 slot = twisted;
    SkeletonKeepBoneAxis(humanoid.skeleton(), former, slot, node);
    ExpectSameRotation(twisted, slot, 1e-6f);
    // Swung away: the bone axis comes back to the former one.
    slot = QuatProduct(AxisAngle(0, 1, 0, 0.8f), twisted);
    SkeletonKeepBoneAxis(humanoid.skeleton(), former, slot, node);
    float4 expectedAxis, axis;
    Store(expectedAxis, QuaternionXAxis(Load(bone)));
    Store(axis, QuaternionXAxis(Load(QuatProduct(slot, axes.boneFrame))));
    EXPECT_NEAR(expectedAxis.x, axis.x, 1e-5f);
    EXPECT_NEAR(expectedAxis.y, axis.y, 1e-5f);
    EXPECT_NEAR(expectedAxis.z, axis.z, 1e-5f);
}

TEST(SkeletonAxes, FastTrigonometryFollowsLibm)
{
    float worstSin = 0.0f, worstCos = 0.0f, worstAcos = 0.0f;
    for (int i = 0; i <= 20000; ++i)
    {
        const float a = -kPi + 2.0f * kPi * float(i) / 20000.0f;
        float s, c;
        FastSinCos(a, s, c);
        worstSin = std::fmax(worstSin, std::fabs(s - std::sin(a)));
        worstCos = std::fmax(worstCos, std::fabs(c - std::cos(a)));
        const float x = -1.0f + 2.0f * float(i) / 20000.0f;
        worstAcos = std::fmax(worstAcos, std::fabs(FastAcos(x) - std::acos(x)));
    }
    EXPECT_LT(worstSin, 2e-6f);
    EXPECT_LT(worstCos, 2e-6f);
    EXPECT_LT(worstAcos, 1e-5f);
    EXPECT_FLOAT_EQ(kPi / 2.0f, FastAcos(0.0f));
    EXPECT_FLOAT_EQ(kPi, FastAcos(-1.0f));
    EXPECT_EQ(1.0f, FastFourthPowerOfComplement(0.0f));
    EXPECT_EQ(0.0f, FastFourthPowerOfComplement(1.0f));
    EXPECT_NEAR(0.0625f, FastFourthPowerOfComplement(0.5f), 1e-3f);
}

TEST(SyntheticHumanoid, SwitchesDropBonesAndReparentTheirChildren)
{
    SyntheticHumanoidOptions options;
    options.chest = false;
    options.neck = false;
    options.leftHand = false;
    options.fingers = true;
    SyntheticHumanoid humanoid(options);
    const Skeleton& skeleton = humanoid.skeleton();
    EXPECT_EQ(-1, humanoid.Node(humanoidtest::kChest));
    EXPECT_EQ(-1, humanoid.Node(humanoidtest::kLeftHand));
    const int32_t upperChest = humanoid.Node(humanoidtest::kUpperChest);
    EXPECT_EQ(humanoid.Node(humanoidtest::kSpine), skeleton.m_Node[upperChest].m_ParentId);
    EXPECT_EQ(upperChest, skeleton.m_Node[humanoid.Node(humanoidtest::kHead)].m_ParentId);
    EXPECT_EQ(CRC32OfText("Head"), skeleton.m_ID[humanoid.Node(humanoidtest::kHead)]);
    EXPECT_EQ(-1, humanoid.human().leftHand->m_HandBoneIndex[0]);
    EXPECT_NE(-1, humanoid.human().rightHand->m_HandBoneIndex[14]);
    // The T-pose puts the right hand where the layout says.
    SkeletonPose& global = humanoid.NewGlobalPose(humanoid.defaultPose());
    const float3& hand = global.m_X[humanoid.Node(humanoidtest::kRightHand)].t;
    EXPECT_FLOAT_EQ(-0.72f, hand.x);
    EXPECT_FLOAT_EQ(1.45f, hand.y);
}
