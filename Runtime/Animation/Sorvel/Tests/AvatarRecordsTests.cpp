#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"

using namespace sorvel;

namespace
{
const float kHalfSqrt2 = std::sqrt(0.5f);

// Skeletons of the given ids; node i's parent is i - 1.
Skeleton* Chain(std::initializer_list<uint32_t> ids, RuntimeBaseAllocator& allocator)
{
    std::vector<int32_t> parents;
    for (size_t i = 0; i < ids.size(); ++i)
        parents.push_back(int32_t(i) - 1);
    return CreateSkeleton(uint32_t(ids.size()), parents.data(), std::data(ids), allocator);
}
}

TEST(AvatarRecords, AnEmptyAvatarConstantLinksNothingAndGetsNoPoses)
{
    recordtest::CheckedAllocator allocator;
    AvatarConstant* constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), allocator);
    ASSERT_NE(nullptr, constant);
    EXPECT_TRUE(constant->m_AvatarSkeleton.IsNull() && constant->m_AvatarSkeletonPose.IsNull() && constant->m_DefaultPose.IsNull());
    EXPECT_TRUE(constant->m_Human.IsNull() && constant->m_RootMotionSkeleton.IsNull() && constant->m_RootMotionSkeletonPose.IsNull());
    EXPECT_TRUE(constant->m_HumanSkeletonIndexArray.IsNull() && constant->m_HumanSkeletonReverseIndexArray.IsNull() &&
                constant->m_RootMotionSkeletonIndexArray.IsNull() && constant->m_SkeletonNameIDArray.IsNull());
    EXPECT_EQ(-1, constant->m_RootMotionBoneIndex);
    EXPECT_EQ(1.0f, constant->m_RootMotionBoneX.q.w);
    EXPECT_FALSE(HasHumanSkeleton(*constant));
    EXPECT_EQ(1u, allocator.Allocations());

    for (bool humanSkeletonOnly : {false, true})
    {
        const size_t before = allocator.Allocations();
        AvatarWorkspace* workspace = CreateAvatarWorkspace(*constant, allocator);
        AvatarOutput* output = CreateAvatarOutput(*constant, humanSkeletonOnly, allocator);
        EXPECT_EQ(before + 2, allocator.Allocations()) << "only the two records";
        for (const OffsetPtr<SkeletonPose>& pose : workspace->m_HumanSkeletonPose)
            EXPECT_TRUE(pose.IsNull());
        EXPECT_TRUE(output->m_SkeletonPose.IsNull() && output->m_SkeletonMatrixPose.IsNull() && output->m_HumanPose.IsNull());
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
    }
    DestroyAvatarConstant(constant, allocator);
}

TEST(AvatarRecords, HumanAndRootMotionSkeletonsMapOntoTheAvatarSkeleton)
{
    recordtest::CheckedAllocator allocator;
    Skeleton* avatar = Chain({10, 20, 30, 40}, allocator);
    Skeleton* humanSkeleton = Chain({20, 99, 40}, allocator);
    Human human{};
    human.skeleton.Set(humanSkeleton);
    AvatarConstant* constant = CreateAvatarConstant(avatar, nullptr, nullptr, &human, nullptr, -1, IdentityXform(), allocator);
    ASSERT_EQ(3u, constant->m_HumanSkeletonIndexCount);
    EXPECT_EQ(1, constant->m_HumanSkeletonIndexArray[0]);
    EXPECT_EQ(-1, constant->m_HumanSkeletonIndexArray[1]); // id 99 is not in the avatar skeleton
    EXPECT_EQ(3, constant->m_HumanSkeletonIndexArray[2]);
    ASSERT_EQ(4u, constant->m_HumanSkeletonReverseIndexCount);
    const int32_t reverse[4] = {-1, 0, -1, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(reverse[i], constant->m_HumanSkeletonReverseIndexArray[i]) << i; // nothing maps back to human node 1
    EXPECT_TRUE(HasHumanSkeleton(*constant));

    // A human with nodes and an avatar skeleton: working poses and three human poses.
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*constant, allocator);
    for (const OffsetPtr<SkeletonPose>& pose : workspace->m_HumanSkeletonPose)
    {
        ASSERT_FALSE(pose.IsNull());
        EXPECT_EQ(3u, pose->m_Count);
        EXPECT_EQ(1.0f, pose->m_X[2].q.w);
    }
    AvatarOutput* output = CreateAvatarOutput(*constant, false, allocator);
    ASSERT_FALSE(output->m_SkeletonPose.IsNull() || output->m_SkeletonMatrixPose.IsNull() || output->m_HumanGoalPose.IsNull());
    EXPECT_EQ(4u, output->m_SkeletonMatrixPose->m_Count);
    EXPECT_EQ(1.0f, output->m_SkeletonMatrixPose->m_X[3].c2.z);
    EXPECT_EQ(0.0f, output->m_SkeletonMatrixPose->m_X[3].c3.w);
    AvatarOutput* humanOnly = CreateAvatarOutput(*constant, true, allocator);
    EXPECT_FALSE(humanOnly->m_SkeletonPose.IsNull());
    EXPECT_TRUE(humanOnly->m_SkeletonMatrixPose.IsNull());
    DestroyAvatarOutput(humanOnly, allocator);
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarConstant(constant, allocator);

    // Without a human, a root motion bone maps the root motion skeleton instead.
    Skeleton* rootChain = Chain({10, 30}, allocator);
    AvatarConstant* generic = CreateAvatarConstant(avatar, nullptr, nullptr, nullptr, rootChain, 2, IdentityXform(), allocator);
    ASSERT_EQ(2u, generic->m_RootMotionSkeletonIndexCount);
    EXPECT_EQ(0, generic->m_RootMotionSkeletonIndexArray[0]);
    EXPECT_EQ(2, generic->m_RootMotionSkeletonIndexArray[1]);
    EXPECT_TRUE(generic->m_HumanSkeletonIndexArray.IsNull());
    DestroyAvatarConstant(generic, allocator);
    DestroySkeleton(rootChain, allocator);
    DestroySkeleton(humanSkeleton, allocator);
    DestroySkeleton(avatar, allocator);
}

TEST(AvatarRecords, FirstFrameLastsWhileTheStepIsZero)
{
    recordtest::CheckedAllocator allocator;
    AvatarConstant empty{};
    AvatarMemory* memory = CreateAvatarMemory(empty, allocator);
    EXPECT_TRUE(memory->m_FirstFrame);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);
    EXPECT_EQ(0.5f, memory->m_PivotWeight);
    const float steps[4] = {0.0f, 0.0f, 1.0f / 60.0f, 0.0f};
    const bool expected[4] = {true, true, false, false};
    for (int i = 0; i < 4; ++i)
    {
        UpdateAvatarMemoryFirstFrame(*memory, steps[i]);
        EXPECT_EQ(expected[i], memory->m_FirstFrame) << i;
    }
    DestroyAvatarMemory(memory, allocator);

    AvatarInput* input = CreateAvatarInput(empty, allocator);
    EXPECT_EQ(-1, input->m_TargetIndex);
    EXPECT_EQ(1.0f, input->m_TargetNormalizedTime);
    EXPECT_EQ(1.0f, input->m_PivotCorrectionScale);
    EXPECT_FALSE(input->m_LimitFeetSpeed || input->m_FeetPivotActive);
    DestroyAvatarInput(input, allocator);
}

TEST(AvatarRecords, NodeStatesHoldTheirHumanPosesByFlag)
{
    recordtest::CheckedAllocator allocator;
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatValueType, 2, allocator);
    AnimationNodeState* generic = CreateAnimationNodeState(*layout, false, 0, allocator);
    AnimationNodeState* both = CreateAnimationNodeState(*layout, true, 0, allocator);
    AnimationNodeState* one = CreateAnimationNodeState(*layout, true, 1, allocator);
    EXPECT_TRUE(generic->m_HumanPose.IsNull() && generic->m_HumanPoseBase.IsNull());
    EXPECT_FALSE(both->m_HumanPose.IsNull() || both->m_HumanPoseBase.IsNull());
    EXPECT_FALSE(one->m_HumanPose.IsNull());
    EXPECT_TRUE(one->m_HumanPoseBase.IsNull());
    EXPECT_EQ(1.0f, both->m_Motion->deltaRotation.w);
    EXPECT_EQ(2u, both->m_Values->m_FloatCount);

    // Copying into the one-pose state copies the first pose (and the rest of the state).
    both->m_HumanPose->m_DoFArray[3] = 0.5f;
    both->m_HumanPoseBase->m_DoFArray[3] = 0.75f;
    both->m_Values->m_FloatValues[1] = 9.0f;
    both->m_ValuesMask->m_FloatValues[1] = true;
    both->m_Motion->deltaPosition = MakeFloat4(1, 2, 3, 0);
    CopyAnimationNodeState(*both, *one, true, HumanPoseMaskFull());
    EXPECT_EQ(0.5f, one->m_HumanPose->m_DoFArray[3]);
    EXPECT_EQ(9.0f, one->m_Values->m_FloatValues[1]);
    EXPECT_TRUE(one->m_ValuesMask->m_FloatValues[1]);
    EXPECT_EQ(2.0f, one->m_Motion->deltaPosition.y);

    one->m_HasRootMotion = 1;
    one->m_HumanPoseValid = 1;
    ResetAnimationNodeMotion(*one);
    ResetAnimationNodeHumanPoses(*one);
    EXPECT_EQ(0u, one->m_HasRootMotion);
    EXPECT_EQ(0u, one->m_HumanPoseValid);
    EXPECT_EQ(0.0f, one->m_Motion->deltaPosition.y);
    EXPECT_EQ(0.0f, one->m_HumanPose->m_DoFArray[3]);

    DestroyAnimationNodeState(one, allocator);
    DestroyAnimationNodeState(both, allocator);
    DestroyAnimationNodeState(generic, allocator);
    DestroyValueArrayConstant(layout, allocator);
}

TEST(AvatarRecords, XformComposition)
{
    // 90 degrees about y turns the scaled (0, 0, 2) into (2, 0, 0).
    const xform a = {MakeFloat3(1, 0, 0), MakeFloat4(0, kHalfSqrt2, 0, kHalfSqrt2), MakeFloat3(2, 2, 2, 1)};
    xform b = IdentityXform();
    b.t = MakeFloat3(0, 0, 1);
    const xform ab = XformMul(a, b);
    EXPECT_NEAR(3.0f, ab.t.x, 1e-6f);
    EXPECT_NEAR(0.0f, ab.t.y, 1e-6f);
    EXPECT_NEAR(0.0f, ab.t.z, 1e-6f);
    EXPECT_NEAR(kHalfSqrt2, ab.q.y, 1e-7f);
    EXPECT_EQ(2.0f, ab.s.x);
    EXPECT_EQ(1.0f, ab.s.w);
}

TEST(AvatarRecords, EveryCreateHasItsDestroy)
{
    // Each row creates records through the checked allocator and destroys them: every block comes
    // back through the allocator that gave it.
    const std::function<void(RuntimeBaseAllocator&)> rows[] = {
        [](RuntimeBaseAllocator& a) {
            ValueArrayConstant* layout = CreateValueArrayConstant(kPositionValueType, 3, a);
            ValueArrayConstant* clone = CloneValueArrayConstant(*layout, 2, a);
            EXPECT_EQ(2u, clone->m_Count);
            DestroyValueArray(CreateValueArray(*clone, a), a);
            DestroyValueArray(CreateFloatValueArray(*clone, a), a);
            DestroyValueArrayMask(CreateValueArrayMask(*clone, a), a);
            DestroyValueArrayWeight(CreateValueArrayWeight(*clone, a), a);
            DestroyValueArrayConstant(clone, a);
            DestroyValueArrayConstant(layout, a);
        },
        [](RuntimeBaseAllocator& a) {
            ValueArrayConstant* layout = CreateValueArrayConstant(kIntValueType, 0, a);
            DestroyValueArrayMask(CreateValueArrayMask(*layout, a), a);
            DestroyValueArrayWeight(CreateValueArrayWeight(*layout, a), a);
            DestroyValueArrayConstant(layout, a);
        },
        [](RuntimeBaseAllocator& a) {
            Skeleton* skeleton = Chain({1, 2, 3}, a);
            DestroySkeletonPose(CreateSkeletonPose(skeleton, a), a);
            DestroySkeletonMatrixPose(CreateSkeletonMatrixPose(skeleton, a), a);
            DestroySkeletonPose(CreateSkeletonPose(nullptr, a), a);
            DestroySkeleton(skeleton, a);
        },
        [](RuntimeBaseAllocator& a) {
            Skeleton* skeleton = Chain({1, 2, 3}, a);
            Human human{};
            human.skeleton.Set(skeleton);
            AvatarConstant* constant = CreateAvatarConstant(skeleton, nullptr, nullptr, &human, nullptr, -1, IdentityXform(), a);
            ValueArrayConstant* layout = CreateValueArrayConstant(kQuaternionValueType, 3, a);
            AvatarOutput* output = CreateAvatarOutput(*constant, false, a);
            InitializeAvatarOutput(*output, *layout, a);
            EXPECT_EQ(3u, output->m_Values->m_QuaternionCount);
            EXPECT_EQ(1.0f, output->m_Motion->leftFootX.s.w);
            DestroyAvatarOutput(output, a);
            DestroyAvatarWorkspace(CreateAvatarWorkspace(*constant, a), a);
            DestroyAvatarInput(CreateAvatarInput(*constant, a), a);
            DestroyAvatarMemory(CreateAvatarMemory(*constant, a), a);
            DestroyAvatarConstant(constant, a);
            DestroyValueArrayConstant(layout, a);
            DestroySkeleton(skeleton, a);
        },
        [](RuntimeBaseAllocator& a) {
            ValueArrayConstant* layout = CreateValueArrayConstant(kFloatValueType, 1, a);
            for (uint32_t flags : {0u, 1u})
                DestroyAnimationNodeState(CreateAnimationNodeState(*layout, true, flags, a), a);
            DestroyValueArrayConstant(layout, a);
        },
        [](RuntimeBaseAllocator& a) {
            ThreeArrayRecord* record = NewRuntimeRecord<ThreeArrayRecord>(&a);
            record->m_FirstValues.Set(NewRuntimeRecordArray<uint8_t>(&a, 3));
            record->m_ThirdValues.Set(NewRuntimeRecordArray<uint8_t>(&a, 5));
            DestroyThreeArrayRecord(record, a);
            DestroyThreeArrayRecord(nullptr, a);
        },
    };
    int row = 0;
    for (const auto& createAndDestroy : rows)
    {
        recordtest::CheckedAllocator allocator;
        createAndDestroy(allocator);
        EXPECT_EQ(0u, allocator.Live()) << "row " << row;
        EXPECT_NE(0u, allocator.Allocations()) << "row " << row;
        ++row;
    }
}

TEST(AvatarRecords, HumanPosesAndMasks)
{
    HumanPose source;
    source.m_RootX.t = MakeFloat3(1, 2, 3);
    source.m_LookAtWeight = MakeFloat4(1, 1, 1, 1);
    source.m_GoalArray[1].m_WeightT = 0.5f;
    source.m_GoalArray[2].m_X.t = MakeFloat3(4, 0, 0);
    source.m_DoFArray[0] = 0.1f;
    source.m_DoFArray[54] = 0.2f;
    source.m_RightHandPose.m_DoFArray[19] = 0.3f;
    source.m_RightHandPose.m_Grab = 0.9f;
    source.m_TDoFArray[20] = MakeFloat3(5, 0, 0);

    // The full mask copies everything a copy does, look-at and goal weights included.
    HumanPose full;
    HumanPoseMaskedCopy(full, source, HumanPoseMaskFull());
    EXPECT_EQ(1.0f, full.m_LookAtWeight.w);
    EXPECT_EQ(0.5f, full.m_GoalArray[1].m_WeightT);
    EXPECT_EQ(0.3f, full.m_RightHandPose.m_DoFArray[19]);
    EXPECT_EQ(0.0f, full.m_RightHandPose.m_Grab);

    // Any other mask copies the selected parts and neutralises the rest; the weights stay.
    HumanPoseMask allButRoot = HumanPoseMaskFull();
    allButRoot.word0 &= ~1u;
    HumanPose masked;
    masked.m_GoalArray[1].m_WeightT = 0.25f;
    masked.m_RootX.t = MakeFloat3(9, 9, 9);
    HumanPoseMaskedCopy(masked, source, allButRoot);
    EXPECT_EQ(0.0f, masked.m_RootX.t.x);
    EXPECT_EQ(0.0f, masked.m_LookAtWeight.w);
    EXPECT_EQ(0.25f, masked.m_GoalArray[1].m_WeightT);
    EXPECT_EQ(4.0f, masked.m_GoalArray[2].m_X.t.x);
    EXPECT_EQ(0.2f, masked.m_DoFArray[54]);
    EXPECT_EQ(0.3f, masked.m_RightHandPose.m_DoFArray[19]);
    EXPECT_EQ(5.0f, masked.m_TDoFArray[20].x);
    HumanPose empty;
    HumanPoseMaskedCopy(empty, source, HumanPoseMask{0, 0, 0});
    EXPECT_EQ(0.0f, empty.m_DoFArray[0]);
    EXPECT_EQ(0.0f, empty.m_GoalArray[2].m_X.t.x);
    EXPECT_EQ(1.0f, empty.m_GoalArray[2].m_X.q.w);

    // Reset keeps goal weights and the hands' single values; construction clears them.
    HumanPoseReset(source);
    EXPECT_EQ(0.5f, source.m_GoalArray[1].m_WeightT);
    EXPECT_EQ(0.9f, source.m_RightHandPose.m_Grab);
    EXPECT_EQ(0.0f, source.m_DoFArray[0]);
    EXPECT_EQ(0.0f, source.m_RootX.t.x);
    EXPECT_EQ(0.0f, HumanPose().m_GoalArray[1].m_WeightT);
    HumanPoseAccumulateBegin(source);
    EXPECT_EQ(0.0f, source.m_RootX.q.w);
    EXPECT_EQ(1.0f, source.m_GoalArray[3].m_X.s.w);
}

TEST(AvatarRecords, RootMotionDeltaGroups)
{
    RootMotionDelta source;
    ResetRootMotionDelta(source);
    source.deltaPosition = MakeFloat4(1, 0, 0, 0);
    source.leftFootSpeed = 2.0f;
    source.rightFootSpeed = 3.0f;
    source.horizontalMotionWeight = 1.0f;
    source.deltaTime = 0.5f;

    // A humanoid copy with only the right foot's bit: that group and the horizontal weight.
    RootMotionDelta destination;
    ResetRootMotionDelta(destination);
    CopyRootMotionDelta(destination, source, true, HumanPoseMask{0, 1u << (57 - 32), 0});
    EXPECT_EQ(3.0f, destination.rightFootSpeed);
    EXPECT_EQ(1.0f, destination.horizontalMotionWeight);
    EXPECT_EQ(0.0f, destination.leftFootSpeed);
    EXPECT_EQ(0.0f, destination.deltaPosition.x);
    EXPECT_EQ(0.0f, destination.deltaTime);

    // A generic copy takes the root alone.
    RootMotionDelta generic;
    ResetRootMotionDelta(generic);
    CopyRootMotionDelta(generic, source, false, HumanPoseMask{0, 0, 0});
    EXPECT_EQ(1.0f, generic.deltaPosition.x);
    EXPECT_EQ(0.0f, generic.rightFootSpeed + generic.horizontalMotionWeight);

    ClearRootMotionDelta(source, false);
    EXPECT_EQ(0.0f, source.deltaRotation.w);
    EXPECT_EQ(2.0f, source.leftFootSpeed);
    EXPECT_EQ(0.5f, source.deltaTime);
    ClearRootMotionDelta(source, true);
    EXPECT_EQ(0.0f, source.leftFootSpeed);
    EXPECT_EQ(0.0f, source.leftFootX.q.w);
    EXPECT_EQ(1.0f, source.leftFootX.s.x);
}

TEST(AvatarRecords, SkeletonPosesAndNodeMaps)
{
    recordtest::CheckedAllocator allocator;
    Skeleton* five = Chain({1, 2, 3, 2, 5}, allocator);
    Skeleton* three = Chain({5, 2, 7}, allocator);
    SkeletonPose* large = CreateSkeletonPose(five, allocator);
    SkeletonPose* small = CreateSkeletonPose(three, allocator);
    for (uint32_t i = 0; i < 5; ++i)
        large->m_X[i].t = MakeFloat3(float(i), 0, 0);
    SkeletonPoseCopy(*large, *small);
    EXPECT_EQ(2.0f, small->m_X[2].t.x);

    EXPECT_EQ(1, SkeletonFindNode(*five, 2)); // the first of two
    EXPECT_EQ(-1, SkeletonFindNode(*five, 4));
    int32_t map[3];
    SkeletonBuildNodeMap(map, *three, *five);
    EXPECT_EQ(4, map[0]);
    EXPECT_EQ(1, map[1]);
    EXPECT_EQ(-1, map[2]);
    // Two sources on one target: the later wins.
    const int32_t twoOnOne[3] = {3, 3, -1};
    int32_t inverse[5];
    InvertNodeMap(inverse, twoOnOne, *three, *five);
    EXPECT_EQ(1, inverse[3]);
    EXPECT_EQ(-1, inverse[0]);
    DestroySkeletonPose(small, allocator);
    DestroySkeletonPose(large, allocator);
    DestroySkeleton(three, allocator);
    DestroySkeleton(five, allocator);
}
