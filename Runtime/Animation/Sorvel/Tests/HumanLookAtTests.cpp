// The look-at stage: weights, the spine chain, neck and head, eyes, the clamp cone and the aim
// rotation, on the synthetic humanoid whose head looks along +z (head frame -y onto +z, eyes'
// -x onto +z).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/Sorvel/HumanLookAt.h"
#include "Runtime/Animation/Sorvel/SkeletonChain.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"

using namespace sorvel;
using namespace humanoidtest;
using recordtest::AxisAngle;
using recordtest::QuatProduct;

namespace
{
struct Looker
{
    explicit Looker(const SyntheticHumanoidOptions& options = SyntheticHumanoidOptions())
        : humanoid(options), local(humanoid.NewPose()), global(humanoid.NewPose())
    {
        humanoid.Axes(kHead).boneFrame = AxisAngle(1, 0, 0, -0.5f * kPi);
        for (const int32_t eye : {kLeftEye, kRightEye})
        {
            if (humanoid.Node(eye) >= 0)
                humanoid.Axes(eye).boneFrame = AxisAngle(0, 1, 0, 0.5f * kPi);
        }
        SkeletonPoseLocalToGlobal(humanoid.skeleton(), local, global);
    }
    void Look(const float3& target, const float4& weights) { HumanLookAt(humanoid.human(), target, weights, local, global); }
    math::float4 HeadFrame(const SkeletonPose& g) const
    {
        return math::QuatNormalize(math::QuatMul(Load(g.m_X[humanoid.Node(kHead)].q), Load(humanoid.Axes(kHead).boneFrame)));
    }
    // The rotation that would turn node fully at weight 1 from the pose g.
    float4 Aim(const SkeletonPose& g, int32_t bone, const float3& origin, const float3& target) const
    {
        float4 r;
        Store(r, ComputeAimRotation(g.m_X[humanoid.Node(bone)], Load(origin), HeadFrame(g), math::Set(0, 1, 0, 0), Load(target), 1.0f));
        return r;
    }
    SyntheticHumanoid humanoid;
    SkeletonPose& local;
    SkeletonPose& global;
};

float4 Weighted(const float4& r, float k)
{
    float4 q;
    Store(q, math::QuatNormalize(math::Set(k * r.x, k * r.y, k * r.z, r.w)));
    return q;
}

const float3 kTarget = MakeFloat3(0.6f, 1.9f, 1.0f);
} // namespace

TEST(HumanLookAt, WeightsAreClampedAndZeroChangesNothing)
{
    Looker zero;
    SkeletonPose& before = zero.humanoid.NewPose();
    zero.Look(kTarget, MakeFloat4(0, 0, 0, 0));
    EXPECT_TRUE(SamePose(before, zero.local));
    zero.Look(kTarget, MakeFloat4(-1, -2, -0.5f, -3));
    EXPECT_TRUE(SamePose(before, zero.local)) << "negative weights act as 0";

    Looker one, many;
    one.Look(kTarget, MakeFloat4(0.5f, 1, 1, 1));
    many.Look(kTarget, MakeFloat4(0.5f, 7, 2, 1e9f));
    EXPECT_TRUE(SamePose(one.local, many.local)) << "weights above 1 act as 1";
}

TEST(HumanLookAt, BodyChainSharesTheTurn)
{
    Looker full;
    const float4 spineAim = full.Aim(full.global, kSpine, full.global.m_X[full.humanoid.Node(kHead)].t, kTarget);
    const float4 spineBefore = full.global.m_X[full.humanoid.Node(kSpine)].q;
    full.Look(kTarget, MakeFloat4(0, 1, 0, 0));
    SkeletonPose& after = full.humanoid.NewGlobalPose(full.local);
    ExpectSameRotation(QuatProduct(Weighted(spineAim, 0.5f), spineBefore), after.m_X[full.humanoid.Node(kSpine)].q, 1e-5f);
    EXPECT_NE(0.0f, full.local.m_X[full.humanoid.Node(kChest)].q.x + full.local.m_X[full.humanoid.Node(kChest)].q.y);
    // The last bone takes the rest: from the final pose little is left to turn (the head moved
    // with it, so its look point's distance changed a little).
    const float4 rest = full.Aim(after, kUpperChest, after.m_X[full.humanoid.Node(kHead)].t, kTarget);
    EXPECT_GT(spineAim.w, 0.9f);
    EXPECT_LT(spineAim.w, 0.995f);
    ExpectSameRotation(IdentityQuaternion(), rest, 3e-3f);

    SyntheticHumanoidOptions noChest;
    noChest.chest = false;
    Looker partial(noChest);
    const float4 aim = partial.Aim(partial.global, kSpine, partial.global.m_X[partial.humanoid.Node(kHead)].t, kTarget);
    const float4 upperChest = partial.local.m_X[partial.humanoid.Node(kUpperChest)].q;
    partial.Look(kTarget, MakeFloat4(0, 1, 0, 0));
    SkeletonPose& turned = partial.humanoid.NewGlobalPose(partial.local);
    ExpectSameRotation(QuatProduct(aim, IdentityQuaternion()), turned.m_X[partial.humanoid.Node(kSpine)].q, 1e-5f);
    EXPECT_EQ(0, std::memcmp(&upperChest, &partial.local.m_X[partial.humanoid.Node(kUpperChest)].q, sizeof(float4)));
}

TEST(HumanLookAt, NeckTakesHalfAndTheHeadTheSquare)
{
    Looker looker;
    const int32_t neck = looker.humanoid.Node(kNeck), head = looker.humanoid.Node(kHead);
    // Eye centre: the head turned by the default pose's mean eye offset.
    const float3 centre = MakeFloat3(0.0f, 1.68f, 0.08f);
    const float4 neckAim = looker.Aim(looker.global, kNeck, centre, kTarget);
    const float4 neckBefore = looker.global.m_X[neck].q;
    looker.Look(kTarget, MakeFloat4(0, 0, 0.6f, 0));
    SkeletonPose& after = looker.humanoid.NewGlobalPose(looker.local);
    ExpectSameRotation(QuatProduct(Weighted(neckAim, 0.3f), neckBefore), after.m_X[neck].q, 1e-5f);
    EXPECT_NE(0.0f, looker.local.m_X[head].q.y);

    // At full weight three head turns leave nothing to turn.
    Looker fullWeight;
    fullWeight.Look(kTarget, MakeFloat4(0, 0, 1, 0));
    SkeletonPose& done = fullWeight.humanoid.NewGlobalPose(fullWeight.local);
    const xform& h = done.m_X[head];
    float4 centreNow;
    Store(centreNow, _mm_add_ps(Load(h.t), math::QuatMulVec(Load(h.q), math::Set(0.0f, 0.08f, 0.08f, 0.0f))));
    ExpectSameRotation(IdentityQuaternion(), fullWeight.Aim(done, kHead, MakeFloat3(centreNow.x, centreNow.y, centreNow.z), kTarget), 2e-3f);
}

TEST(HumanLookAt, OneEyeUsesTheHeadAsEyeCentre)
{
    SyntheticHumanoidOptions options;
    options.leftEyeOnly = true;
    Looker looker(options);
    const int32_t head = looker.humanoid.Node(kHead), eye = looker.humanoid.Node(kLeftEye);
    const float4 eyeBefore = looker.local.m_X[eye].q;
    looker.Look(kTarget, MakeFloat4(0, 0, 1, 1));
    SkeletonPose& after = looker.humanoid.NewGlobalPose(looker.local);
    ExpectSameRotation(IdentityQuaternion(), looker.Aim(after, kHead, after.m_X[head].t, kTarget), 2e-3f);
    EXPECT_NE(eyeBefore.y, looker.local.m_X[eye].q.y);
    EXPECT_EQ(-1, looker.humanoid.Node(kRightEye));
}

TEST(HumanLookAt, ClampPullsTargetsIntoTheCone)
{
    const struct
    {
        float c;
        float offDegrees;
        float expectedDegrees;
        float distanceFactor;
    } cases[] = {{0.5f, 30, 30, 1.0f}, {0.5f, 90, 90, 1.0f}, {0.5f, 150, 40.1f, 0.98f}, {1.0f, 30, 29.7f, 1.008f}, {1.0f, 90, 63.4f, 1.118f},
        {1.0f, 150, 29.7f, 1.008f}};
    const math::float4 frame = Load(AxisAngle(1, 0, 0, -0.5f * kPi)); // sight along +z
    const math::float4 eyes = math::Set(0.0f, 1.6f, 0.0f, 0.0f);
    for (const auto& c : cases)
    {
        const float a = c.offDegrees * kPi / 180.0f;
        const math::float4 target = _mm_add_ps(eyes, math::Set(2.0f * std::sin(a), 0.0f, 2.0f * std::cos(a), 0.0f));
        float4 moved;
        Store(moved, _mm_sub_ps(LookAtClampTarget(eyes, frame, target, c.c), eyes));
        const float distance = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z);
        EXPECT_NEAR(c.expectedDegrees, std::atan2(moved.x, moved.z) * 180.0f / kPi, 0.1f) << c.c << " " << c.offDegrees;
        EXPECT_NEAR(2.0f * c.distanceFactor, distance, 2.0f * 0.002f) << c.c << " " << c.offDegrees;
    }
}

TEST(HumanLookAt, AimRotationIsTheIdentityAtZeroWeightOrOnTheLine)
{
    const xform bone = IdentityXform();
    const math::float4 frame = Load(AxisAngle(1, 0, 0, -0.5f * kPi));
    const math::float4 up = math::Set(0, 1, 0, 0);
    float4 r;
    Store(r, ComputeAimRotation(bone, math::Set(0, 0.5f, 0, 0), frame, up, math::Set(1.0f, 2.0f, 3.0f, 0.0f), 0.0f));
    ExpectSameRotation(IdentityQuaternion(), r, 1e-6f);
    for (const float k : {0.3f, 1.0f})
    {
        Store(r, ComputeAimRotation(bone, math::Set(0, 0.5f, 0, 0), frame, up, math::Set(0.0f, 0.5f, 4.0f, 0.0f), k));
        ExpectSameRotation(IdentityQuaternion(), r, 1e-6f);
    }
}
