// The twist pass on the synthetic humanoid: factor 1 and 0, a pure twist halved, the limits an
// Euler record does not apply on the way back, the order of the lower and upper pairs, avatars
// missing a hand or an axes record, and the animator's twist step onto the avatar skeleton.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/HumanTwist.h"
#include "Runtime/Animation/Sorvel/SkeletonAxes.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"
#include "Runtime/Testing/LogCollector.h"

using namespace sorvel;
using namespace humanoidtest;
using recordtest::AxisAngle;
using recordtest::QuatProduct;

namespace
{
const int32_t kLimbBones[] = {kLeftUpperArm, kLeftLowerArm, kLeftHand, kRightUpperArm, kRightLowerArm, kRightHand,
    kLeftUpperLeg, kLeftLowerLeg, kLeftFoot, kRightUpperLeg, kRightLowerLeg, kRightFoot};

void SetTwistFactors(Human& human, float factor)
{
    human.upperArmTwistScale = human.lowerArmTwistScale = human.upperLegTwistScale = human.lowerLegTwistScale = factor;
}

// Twisted and bent limbs: each limb bone turned about its bone axis and a little off it.
void BendLimbs(SyntheticHumanoid& h, SkeletonPose& local)
{
    float angle = 0.2f;
    for (const int32_t bone : kLimbBones)
    {
        const int32_t node = h.Node(bone);
        if (node < 0)
            continue;
        // The bone frames' x axes: +x (left arm), -x (right arm), -y (legs).
        const float4 frame = h.skeleton().m_Node[node].m_AxesId >= 0 ? h.Axes(bone).boneFrame : IdentityQuaternion();
        float4 twist;
        Store(twist, math::QuatMul(math::QuatMul(Load(frame), Load(AxisAngle(1, 0, 0, angle))), math::QuatConjugate(Load(frame))));
        local.m_X[node].q = QuatProduct(AxisAngle(0, 0.6f, 0.8f, 0.15f), twist);
        angle += 0.07f;
    }
}

// The rotation of node relative to the parent of top.
float4 RelativeTo(const SyntheticHumanoid& h, const SkeletonPose& local, int32_t top, int32_t node)
{
    math::float4 q = Load(local.m_X[node].q);
    for (int32_t n = node; n != top;)
    {
        n = h.skeleton().m_Node[n].m_ParentId;
        q = math::QuatMul(Load(local.m_X[n].q), q);
    }
    float4 r;
    Store(r, math::QuatNormalize(q));
    return r;
}

float TwistMuscle(const SyntheticHumanoid& h, const SkeletonPose& local, int32_t bone)
{
    return SkeletonNodeRotationToMuscles(h.skeleton(), local, h.Node(bone)).x;
}
} // namespace

TEST(HumanTwist, FactorOneKeepsEveryOrientation)
{
    for (const int32_t conversion : {HalfTangent, SwingTwist, TwistSwing})
    {
        SCOPED_TRACE(conversion);
        SyntheticHumanoidOptions options;
        options.conversion = conversion;
        SyntheticHumanoid h(options);
        SetTwistFactors(h.human(), 1.0f);
        SkeletonPose& local = h.NewPose();
        BendLimbs(h, local);
        SkeletonPose& before = h.NewPose();
        SkeletonPoseCopy(local, before);
        HumanDistributeTwist(h.human(), local, h.NewPose());
        for (const int32_t bone : kLimbBones)
            ExpectSameRotation(before.m_X[h.Node(bone)].q, local.m_X[h.Node(bone)].q, 1e-4f);
    }
}

TEST(HumanTwist, FactorZeroMovesTheTwistIntoTheBoneBelow)
{
    SyntheticHumanoid h;
    SkeletonPose& local = h.NewPose();
    BendLimbs(h, local);
    const float4 hand = RelativeTo(h, local, h.Node(kLeftUpperArm), h.Node(kLeftHand));
    const float4 lowerArm = RelativeTo(h, local, h.Node(kLeftUpperArm), h.Node(kLeftLowerArm));
    const float formerTwist = TwistMuscle(h, local, kLeftUpperArm);
    ASSERT_GT(std::fabs(formerTwist), 0.1f);
    const math::float4 formerAxis = QuaternionXAxis(Load(local.m_X[h.Node(kLeftUpperArm)].q));

    HumanScaleBoneTwist(h.human(), local, h.NewPose(), kLeftUpperArm, kLeftLowerArm, 0.0f);
    EXPECT_NEAR(0.0f, TwistMuscle(h, local, kLeftUpperArm), 2e-3f);
    ExpectSameRotation(lowerArm, RelativeTo(h, local, h.Node(kLeftUpperArm), h.Node(kLeftLowerArm)), 1e-4f);
    ExpectSameRotation(hand, RelativeTo(h, local, h.Node(kLeftUpperArm), h.Node(kLeftHand)), 1e-4f);
    const math::float4 axis = QuaternionXAxis(Load(local.m_X[h.Node(kLeftUpperArm)].q));
    EXPECT_NEAR(1.0f, math::Lane<0>(math::Dot3(axis, formerAxis)), 1e-5f) << "the bone axis stays";
}

TEST(HumanTwist, PureTwistIsScaled)
{
    SyntheticHumanoid h;
    SkeletonPose& local = h.NewPose();
    const int32_t lowerArm = h.Node(kLeftLowerArm);
    local.m_X[lowerArm].q = AxisAngle(1, 0, 0, 0.8f);
    HumanScaleBoneTwist(h.human(), local, h.NewPose(), kLeftLowerArm, kLeftHand, 0.5f);
    ExpectSameRotation(AxisAngle(1, 0, 0, 0.4f), local.m_X[lowerArm].q, 1e-5f);
    // The hand took the other half.
    ExpectSameRotation(AxisAngle(1, 0, 0, 0.4f), local.m_X[h.Node(kLeftHand)].q, 1e-5f);
}

TEST(HumanTwist, EulerRecordDoesNotApplyTheLimitsBack)
{
    SyntheticHumanoidOptions options;
    options.conversion = Euler;
    options.limit = 0.5f;
    SyntheticHumanoid h(options);
    SkeletonPose& local = h.NewPose();
    const int32_t upperArm = h.Node(kLeftUpperArm);
    local.m_X[upperArm].q = QuatProduct(AxisAngle(0, 0, 1, 0.2f), AxisAngle(1, 0, 0, 0.3f));
    const float4 before = local.m_X[upperArm].q;
    const float4 hand = RelativeTo(h, local, upperArm, h.Node(kLeftHand));
    HumanScaleBoneTwist(h.human(), local, h.NewPose(), kLeftUpperArm, kLeftLowerArm, 1.0f);
    const float4& after = local.m_X[upperArm].q;
    const float dot = std::fabs(before.x * after.x + before.y * after.y + before.z * after.z + before.w * after.w);
    EXPECT_LT(dot, 0.9999f) << "factor 1 still changes the top bone";
    ExpectSameRotation(hand, RelativeTo(h, local, upperArm, h.Node(kLeftHand)), 1e-4f);
}

TEST(HumanTwist, WholePassKeepsTheHandsAndFeet)
{
    SyntheticHumanoid h;
    h.human().lowerArmTwistScale = 0.3f;
    h.human().upperArmTwistScale = 0.6f;
    SkeletonPose& local = h.NewPose();
    BendLimbs(h, local);
    const SkeletonPose& before = h.NewGlobalPose(local);
    SkeletonPose& lowerOnly = h.NewPose();
    SkeletonPoseCopy(local, lowerOnly);
    HumanScaleBoneTwist(h.human(), lowerOnly, h.NewPose(), kLeftLowerArm, kLeftHand, 0.3f);

    HumanDistributeTwist(h.human(), local, h.NewPose());
    const SkeletonPose& after = h.NewGlobalPose(local);
    for (const int32_t bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot})
        ExpectSameRotation(before.m_X[h.Node(bone)].q, after.m_X[h.Node(bone)].q, 1e-4f);
    const float4& a = lowerOnly.m_X[h.Node(kLeftLowerArm)].q;
    const float4& b = local.m_X[h.Node(kLeftLowerArm)].q;
    EXPECT_LT(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 0.9999f) << "the upper pair re-orients the lower arm";
    for (uint32_t n = 0; n < local.m_Count; ++n)
    {
        EXPECT_EQ(0, std::memcmp(&lowerOnly.m_X[n].t, &local.m_X[n].t, sizeof(float3))) << "translations stay";
        EXPECT_EQ(0, std::memcmp(&lowerOnly.m_X[n].s, &local.m_X[n].s, sizeof(float3))) << "scales stay";
    }
}

TEST(HumanTwist, SkipsPairsWithoutBonesOrAxes)
{
    SyntheticHumanoidOptions options;
    options.leftHand = false;
    options.withoutAxes = {kRightLowerArm};
    SyntheticHumanoid h(options);
    SkeletonPose& local = h.NewPose();
    BendLimbs(h, local);
    SkeletonPose& before = h.NewPose();
    SkeletonPoseCopy(local, before);
    HumanDistributeTwist(h.human(), local, h.NewPose());
    // The left lower arm's pair has no hand and the right's no axes record: only the upper pairs
    // turn those lower arms.
    SkeletonPose& expected = h.NewPose();
    SkeletonPoseCopy(before, expected);
    HumanScaleBoneTwist(h.human(), expected, h.NewPose(), kLeftUpperArm, kLeftLowerArm, h.human().upperArmTwistScale);
    HumanScaleBoneTwist(h.human(), expected, h.NewPose(), kRightUpperArm, kRightLowerArm, h.human().upperArmTwistScale);
    for (const int32_t bone : {kLeftUpperArm, kLeftLowerArm, kRightUpperArm, kRightLowerArm, kRightHand})
        ExpectSameRotation(expected.m_X[h.Node(bone)].q, local.m_X[h.Node(bone)].q, 1e-6f);
    ExpectSameRotation(before.m_X[h.Node(kRightHand)].q, local.m_X[h.Node(kRightHand)].q, 0.0f);
}

TEST(HumanTwist, EvaluateWritesTheAvatarSkeleton)
{
    SyntheticHumanoid h;
    memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    Skeleton* skeleton = h.human().skeleton.Get();
    AvatarConstant* constant = CreateAvatarConstant(skeleton, nullptr, nullptr, &h.human(), nullptr, -1, IdentityXform(), allocator);
    ASSERT_NE(nullptr, constant);
    SkeletonPose& local = h.NewPose();
    BendLimbs(h, local);
    SkeletonPose& twisted = h.NewPose();
    SkeletonPose& avatar = h.NewPose();
    ASSERT_TRUE(EvaluateHumanTwist(*constant, local, twisted, h.NewPose(), avatar));
    SkeletonPose& expected = h.NewPose();
    SkeletonPoseCopy(local, expected);
    HumanDistributeTwist(h.human(), expected, h.NewPose());
    EXPECT_TRUE(SamePose(expected, twisted));
    EXPECT_TRUE(SamePose(expected, avatar));

    LogCollector log(LogCollector::kQuietConsole);
    SkeletonPose shortPose{};
    shortPose.m_Count = 3;
    shortPose.m_X.Set(twisted.m_X.Get());
    EXPECT_FALSE(EvaluateHumanTwist(*constant, local, shortPose, h.NewPose(), avatar));
    EXPECT_TRUE(log.Contains("Humanoid twist skipped: a pose holds fewer transforms than the human skeleton has nodes."));
    DestroyAvatarConstant(constant, allocator);

    AvatarConstant* generic = CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), allocator);
    ASSERT_NE(nullptr, generic);
    EXPECT_FALSE(EvaluateHumanTwist(*generic, local, twisted, h.NewPose(), avatar));
    DestroyAvatarConstant(generic, allocator);
}
