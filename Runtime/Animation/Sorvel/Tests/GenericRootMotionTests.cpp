// Skeleton poses from and into values, and the generic root motion transfer over small root motion
// skeletons whose results are computed by hand (GenericRootMotion).
#include <gtest/gtest.h>
#include <cmath>
#include <initializer_list>
#include <vector>
#include "Runtime/Animation/Sorvel/SkeletonValues.h"
#include "Runtime/Animation/Sorvel/Tests/ClipMuscleTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/ValueLayoutTestSupport.h"

using namespace sorvel;

namespace
{
const float kRootHalfSqrt2 = std::sqrt(0.5f);
const float4 kRootQuarterTurnY = MakeFloat4(0.0f, kRootHalfSqrt2, 0.0f, kRootHalfSqrt2);

// Four avatar nodes in a line (ids 10-13), four positions, rotations and scales in the values;
// node i bound to value i unless a test unbinds it. The bind pose puts node i at (0, 0, 10 + i),
// the default pose at (0, 0.5 i, 0).
class GenericRootMotionScene : public testing::Test
{
protected:
    GenericRootMotionScene()
        : layout({kPositionValueType, kPositionValueType, kPositionValueType, kPositionValueType, kQuaternionValueType, kQuaternionValueType,
              kQuaternionValueType, kQuaternionValueType, kScaleValueType, kScaleValueType, kScaleValueType, kScaleValueType})
        , values(layout.Values())
    {
        skeleton = Chain({10, 11, 12, 13});
        bindPose = CreateSkeletonPose(skeleton, allocator);
        defaultPose = CreateSkeletonPose(skeleton, allocator);
        for (uint32_t i = 0; i < 4; ++i)
        {
            bindPose->m_X[i] = ClipX(0.0f, 0.0f, 10.0f + float(i));
            defaultPose->m_X[i] = ClipX(0.0f, 0.5f * float(i), 0.0f);
            bindings[i] = ValueIndexTriple{int32_t(i), int32_t(i), int32_t(i)};
            values.m_PositionValues[i] = MakeFloat3(float(i), 1.0f, 2.0f);
            values.m_QuaternionValues[i] = IdentityQuaternion();
            values.m_ScaleValues[i] = MakeFloat3(1.0f, 1.0f, 1.0f);
        }
    }
    ~GenericRootMotionScene() override
    {
        for (SkeletonPose* pose : poses)
            DestroySkeletonPose(pose, allocator);
        if (avatar != nullptr)
            DestroyAvatarConstant(avatar, allocator);
        for (Skeleton* s : skeletons)
            DestroySkeleton(s, allocator);
        DestroySkeletonPose(defaultPose, allocator);
        DestroySkeletonPose(bindPose, allocator);
    }

    Skeleton* Chain(std::initializer_list<uint32_t> ids)
    {
        std::vector<int32_t> parents;
        for (size_t i = 0; i < ids.size(); ++i)
            parents.push_back(int32_t(i) - 1);
        skeletons.push_back(CreateSkeleton(uint32_t(ids.size()), parents.data(), std::data(ids), allocator));
        return skeletons.back();
    }
    SkeletonPose& Pose(const Skeleton* of)
    {
        poses.push_back(CreateSkeletonPose(of, allocator));
        return *poses.back();
    }
    // A generic avatar whose root motion skeleton has these ids and whose bone is the avatar node
    // of the last of them.
    const AvatarConstant& Avatar(std::initializer_list<uint32_t> rootChain, int32_t boneIndex)
    {
        rootMotionSkeleton = Chain(rootChain);
        avatar = CreateAvatarConstant(skeleton, bindPose, defaultPose, nullptr, rootMotionSkeleton, boneIndex, IdentityXform(), allocator);
        return *avatar;
    }

    recordtest::CheckedAllocator allocator;
    TestValueLayout layout;
    ValueArray& values;
    Skeleton* skeleton = nullptr;
    Skeleton* rootMotionSkeleton = nullptr;
    SkeletonPose* bindPose = nullptr;
    SkeletonPose* defaultPose = nullptr;
    AvatarConstant* avatar = nullptr;
    ValueIndexTriple bindings[4];
    std::vector<Skeleton*> skeletons;
    std::vector<SkeletonPose*> poses;
};

xform RootMarker()
{
    return ClipX(-7.0f, -7.0f, -7.0f);
}
} // namespace

// The suite shares its name with the motion record, so the fixture is named apart.
#define GENERIC_ROOT_MOTION_TEST(name) \
    GTEST_TEST_(GenericRootMotion, name, GenericRootMotionScene, ::testing::internal::GetTypeId<GenericRootMotionScene>())

GENERIC_ROOT_MOTION_TEST(APoseTakesTheBoundComponentsAndTheBindPoseForTheRest)
{
    bindings[1].quaternion = -1;
    bindings[2] = ValueIndexTriple{-1, -1, -1};
    bindings[3].position = 99; // outside the values: unbound
    values.m_QuaternionValues[1] = kRootQuarterTurnY;
    values.m_QuaternionValues[0] = kRootQuarterTurnY;
    SkeletonPose& pose = Pose(skeleton);
    for (uint32_t i = 0; i < 4; ++i)
        pose.m_X[i] = RootMarker();
    const int32_t filter[4] = {-1, -1, -1, 5};

    SkeletonPoseFromValues(*skeleton, *bindPose, values, bindings, pose, filter, true);
    ExpectXformNear(RootMarker(), pose.m_X[0], 0.0f, "the skip-root flag leaves node 0");
    ExpectXformNear(ClipX(1.0f, 1.0f, 2.0f), pose.m_X[1], 0.0f, "an unbound rotation from the bind pose");
    ExpectXformNear(bindPose->m_X[2], pose.m_X[2], 0.0f, "a node bound nowhere takes the bind pose");
    ExpectXformNear(RootMarker(), pose.m_X[3], 0.0f, "a filtered node keeps its output");

    SkeletonPoseFromValues(*skeleton, *bindPose, values, bindings, pose, nullptr, false);
    ExpectXformNear(ClipX(0.0f, 1.0f, 2.0f, kRootQuarterTurnY), pose.m_X[0], 0.0f, "without the flag the root is read");
    ExpectXformNear(ClipX(0.0f, 0.0f, 13.0f), pose.m_X[3], 0.0f, "without a filter every node is read");

    // Written back, the pose leaves the values as they were.
    std::vector<float3> positions(values.m_PositionValues.Get(), values.m_PositionValues.Get() + 4);
    std::vector<float4> rotations(values.m_QuaternionValues.Get(), values.m_QuaternionValues.Get() + 4);
    ValuesFromSkeletonPose(4, pose, bindings, values);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(positions[i].x, values.m_PositionValues[i].x) << i;
        EXPECT_EQ(positions[i].z, values.m_PositionValues[i].z) << i;
        EXPECT_EQ(rotations[i].y, values.m_QuaternionValues[i].y) << i;
    }
}

GENERIC_ROOT_MOTION_TEST(AChainFromItsStopNodeOrFromNoNodeDoesNothing)
{
    const AvatarConstant& generic = Avatar({10, 11, 12}, 2);
    SkeletonPose& local = Pose(rootMotionSkeleton);
    for (uint32_t i = 0; i < 3; ++i)
        local.m_X[i] = RootMarker();
    const int32_t* map = generic.m_RootMotionSkeletonIndexArray.Get();
    FillRootMotionChain(*rootMotionSkeleton, *bindPose, values, bindings, map, local, 1, 1);
    FillRootMotionChain(*rootMotionSkeleton, *bindPose, values, bindings, map, local, -1, 0);
    for (uint32_t i = 0; i < 3; ++i)
        ExpectXformNear(RootMarker(), local.m_X[i], 0.0f, "untouched");

    // From the bone up to the root: the root itself stays out.
    bindings[1].position = -1;
    FillRootMotionChain(*rootMotionSkeleton, *bindPose, values, bindings, map, local, 2, 0);
    ExpectXformNear(RootMarker(), local.m_X[0], 0.0f, "the stop node");
    ExpectXformNear(ClipX(0.0f, 0.0f, 11.0f), local.m_X[1], 0.0f, "an unbound position from the bind pose");
    ExpectXformNear(ClipX(2.0f, 1.0f, 2.0f), local.m_X[2], 0.0f, "the bone");

    local.m_X[2] = ClipX(4.0f, 5.0f, 6.0f);
    WriteRootMotionChain(*rootMotionSkeleton, local, bindings, map, values, 2, 0);
    EXPECT_EQ(4.0f, values.m_PositionValues[2].x);
    EXPECT_EQ(1.0f, values.m_PositionValues[1].x) << "an unbound component is not written";
    EXPECT_EQ(0.0f, values.m_PositionValues[0].x) << "nor the stop node";
}

GENERIC_ROOT_MOTION_TEST(TheBoneKeepsItsPlacementUnderTheMovedRoot)
{
    // root -> hips (avatar node 2), hips at (1, 0, 2).
    const AvatarConstant& generic = Avatar({10, 12}, 2);
    ASSERT_EQ(2, generic.m_RootMotionSkeletonIndexArray[1]);
    values.m_PositionValues[2] = MakeFloat3(1.0f, 0.0f, 2.0f);
    struct Case
    {
        const char* what;
        xform root;
        xform hips;
    };
    const Case cases[] = {
        {"an identity root", IdentityXform(), ClipX(1.0f, 0.0f, 2.0f)},
        // inv(root) . hips: (1, 0, 2) - (1, 0, 0) turned back by a quarter turn about y.
        {"a moved and turned root", ClipX(1.0f, 0.0f, 0.0f, kRootQuarterTurnY), ClipX(-2.0f, 0.0f, 0.0f, MakeFloat4(0.0f, -kRootHalfSqrt2, 0.0f, kRootHalfSqrt2))},
    };
    for (const Case& c : cases)
    {
        values.m_PositionValues[2] = MakeFloat3(1.0f, 0.0f, 2.0f);
        values.m_QuaternionValues[2] = IdentityQuaternion();
        SkeletonPose& local = Pose(rootMotionSkeleton);
        SkeletonPose& global = Pose(rootMotionSkeleton);
        TransferGenericRootMotion(generic, bindings, c.root, values, local, global);
        ExpectXformNear(IdentityXform(), local.m_X[0], 0.0f, c.what);
        ExpectXformNear(c.hips, local.m_X[1], 1e-5f, c.what);
        const xform written = ClipX(values.m_PositionValues[2].x, values.m_PositionValues[2].y, values.m_PositionValues[2].z, values.m_QuaternionValues[2]);
        ExpectXformNear(c.hips, written, 1e-5f, c.what);
        // Only the bone is rewritten.
        EXPECT_EQ(0.0f, values.m_PositionValues[0].x) << c.what;
        EXPECT_EQ(2.0f, values.m_PositionValues[0].z) << c.what;
        EXPECT_EQ(1.0f, values.m_PositionValues[1].x) << c.what;
        EXPECT_EQ(3.0f, values.m_PositionValues[3].x) << c.what;
    }
}

GENERIC_ROOT_MOTION_TEST(TheBonesBetweenReturnToTheDefaultPose)
{
    // root -> spine -> hips: the spine animated to (0, 1, 0), the hips at (1, 0, 2) below it.
    const AvatarConstant& generic = Avatar({10, 11, 12}, 2);
    values.m_PositionValues[1] = MakeFloat3(0.0f, 1.0f, 0.0f);
    values.m_PositionValues[2] = MakeFloat3(1.0f, 0.0f, 2.0f);
    SkeletonPose& local = Pose(rootMotionSkeleton);
    SkeletonPose& global = Pose(rootMotionSkeleton);
    TransferGenericRootMotion(generic, bindings, IdentityXform(), values, local, global);
    // The spine's default (0, 0.5, 0); the hips keep their animated (1, 1, 2) below it.
    EXPECT_FLOAT_EQ(0.5f, values.m_PositionValues[1].y);
    EXPECT_FLOAT_EQ(0.0f, values.m_PositionValues[1].x);
    EXPECT_FLOAT_EQ(1.0f, values.m_PositionValues[2].x);
    EXPECT_FLOAT_EQ(0.5f, values.m_PositionValues[2].y);
    EXPECT_FLOAT_EQ(2.0f, values.m_PositionValues[2].z);
    EXPECT_EQ(0.0f, values.m_PositionValues[0].x) << "the root's values stay";
    EXPECT_EQ(1.0f, values.m_PositionValues[0].y);

    // A root motion skeleton of one node has no bone to transfer.
    AvatarConstant* single = CreateAvatarConstant(skeleton, bindPose, defaultPose, nullptr, Chain({10}), 0, IdentityXform(), allocator);
    ASSERT_NE(nullptr, single);
    const float before = values.m_PositionValues[0].x;
    TransferGenericRootMotion(*single, bindings, ClipX(5.0f, 0.0f, 0.0f), values, local, global);
    EXPECT_EQ(before, values.m_PositionValues[0].x);
    EXPECT_EQ(0.5f, values.m_PositionValues[2].y);
    DestroyAvatarConstant(single, allocator);
}
