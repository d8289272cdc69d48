// An animator whose transform hierarchy is optimised away, in the player loop: its clip moves the
// nodes of a generic avatar's skeleton, and only the exposed transform (a child of the animator's
// object named after a node) is written, with its node's pose in the root's space. The skeleton
// pose also feeds the skinning hook and the node world poses.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorSkinMatrix.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorLoopTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorWorldTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const float kHalf = std::sqrt(0.5f);

class OptimisedAnimator : public testing::Test
{
protected:
    void SetUp() override
    {
        PrepareAnimatorScriptWorld();
        static bool s_AnimatorHearsMessages = false;
        if (!s_AnimatorHearsMessages)
        {
            ::Animator::InitializeClass();
            GetMessageHandler().ResolveCallbacks();
            s_AnimatorHearsMessages = true;
        }
        static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
        static const char* const kPlain[] = {"Transform", nullptr};
        m_Hero = CreateGameObjectWithComponents("Hero", kAnimated);
        m_Hero->QueryComponent<Transform>()->SetLocalPosition(Vector3f(10, 0, 0));
        m_Hand = CreateGameObjectWithComponents("Hand", kPlain)->QueryComponent<Transform>();
        m_Hand->SetParent(m_Hero->QueryComponent<Transform>());
        m_Avatar = ProduceObject<Avatar>();
        BuildAvatar();
        PlayClip();
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Hero);
        GetDirectorManager().ApplyPendingGraphChanges();
        DestroySingleObject(m_Controller);
        DestroySingleObject(m_Clip);
        DestroySingleObject(m_Avatar);
    }

    // Root -> Arm -> Hand, nodes named by their paths' hashes and their own names' hashes; the
    // default pose is the identity.
    void BuildAvatar()
    {
        sorvel::memory::HeapAllocator scratch(MemLabelIdentifier::Animation);
        const int32_t parents[3] = {-1, 0, 1};
        const uint32_t ids[3] = {0, ZlibCRC("Arm"), ZlibCRC("Arm/Hand")};
        sorvel::Skeleton* skeleton = sorvel::CreateSkeleton(3, parents, ids, scratch);
        sorvel::SkeletonPose* pose = sorvel::CreateSkeletonPose(skeleton, scratch);
        for (uint32_t node = 0; node < 3; ++node)
            pose->m_X[node] = sorvel::IdentityXform();
        sorvel::AvatarConstant* built = sorvel::CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, sorvel::IdentityXform(), scratch);
        ASSERT_NE(nullptr, built);
        uint32_t names[3] = {0, ZlibCRC("Arm"), ZlibCRC("Hand")};
        built->m_SkeletonNameIDCount = 3;
        built->m_SkeletonNameIDArray.Set(names);
        size_t size = 0;
        sorvel::AvatarConstant* constant = sorvel::CopyBlob(*built, m_Avatar->GetConstantAllocatorForBuilding(), size);
        built->m_SkeletonNameIDArray.Set(nullptr);
        sorvel::DestroyAvatarConstant(built, scratch);
        sorvel::DestroySkeletonPose(pose, scratch);
        sorvel::DestroySkeleton(skeleton, scratch);
        ASSERT_NE(nullptr, constant);
        m_Avatar->SetBuiltAvatar(constant, uint32_t(size));
    }

    // The arm at (0, 2, 0) turned a quarter about z, the hand 3 along the arm.
    void PlayClip()
    {
        m_Clip = ProduceObject<AnimationClip>();
        m_Clip->AddPositionCurve(StraightCurve(Vector3f(0, 2, 0), Vector3f(0, 2, 0)), "Arm");
        const Quaternionf quarter(0, 0, kHalf, kHalf);
        m_Clip->AddRotationCurve(StraightCurve(quarter, quarter), "Arm");
        m_Clip->AddPositionCurve(StraightCurve(Vector3f(3, 0, 0), Vector3f(3, 0, 0)), "Arm/Hand");
        m_Clip->BuildMuscleClip();
        m_Controller = ProduceObject<AnimatorController>();
        ASSERT_TRUE(CompileRunController("optimised.json", "Optimised", *m_Controller, *m_Clip));
        ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
        // The flag as a scene stores it: the first byte of the last aligned group.
        transfertest::Bytes stored = transfertest::Write(animator);
        stored[stored.size() - 4] = 0;
        transfertest::ReadLayout(stored, animator);
        ASSERT_FALSE(animator.GetHasTransformHierarchy());
        animator.SetAvatar(m_Avatar);
        animator.SetRuntimeAnimatorController(m_Controller);
        GetDirectorManager().ApplyPendingGraphChanges();
    }

    ::Animator& Animator() const { return *m_Hero->QueryComponent<::Animator>(); }

    GameObject* m_Hero = nullptr;
    Transform* m_Hand = nullptr;
    Avatar* m_Avatar = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};
} // namespace

TEST_F(OptimisedAnimator, TheExposedTransformTakesItsNodesPoseInTheRootsSpace)
{
    DirectorLoop loop;
    loop.Frame(0.1);
    loop.Frame(0.1);
    ASSERT_TRUE(Animator().IsInitialized());
    // Hand = Arm.t + quarter turn of (3, 0, 0).
    const Vector3f position = m_Hand->GetLocalPosition();
    EXPECT_NEAR(0.0f, position.x, 1e-5f);
    EXPECT_NEAR(5.0f, position.y, 1e-5f);
    EXPECT_NEAR(0.0f, position.z, 1e-5f);
    const Quaternionf rotation = m_Hand->GetLocalRotation();
    EXPECT_NEAR(kHalf, std::fabs(rotation.z), 1e-5f);
    EXPECT_NEAR(kHalf, std::fabs(rotation.w), 1e-5f);
    EXPECT_EQ(Vector3f(10, 0, 0), m_Hero->QueryComponent<Transform>()->GetLocalPosition()) << "the root is not written";
}

// The node's world pose: the written pose this frame, or before the write-back one built from the
// values with the root where the animator's transform is now.
TEST_F(OptimisedAnimator, SkeletonNodesHaveWorldPosesBeforeAndAfterTheWriteBack)
{
    DirectorLoop loop;
    loop.Frame(0.1);
    sorvel::xform hand = Animator().GetSkeletonNodeGlobalPose(2);
    EXPECT_NEAR(10.0f, hand.t.x, 1e-5f);
    EXPECT_NEAR(5.0f, hand.t.y, 1e-5f);
    EXPECT_NEAR(kHalf, std::fabs(hand.q.z), 1e-5f);
    m_Hero->QueryComponent<Transform>()->SetLocalPosition(Vector3f(-4, 1, 0));
    Animator().ClearSkeletonPoseWritten();
    hand = Animator().GetSkeletonNodeGlobalPose(2);
    EXPECT_NEAR(-4.0f, hand.t.x, 1e-5f);
    EXPECT_NEAR(6.0f, hand.t.y, 1e-5f);
    const sorvel::xform none = Animator().GetSkeletonNodeGlobalPose(3);
    EXPECT_EQ(0.0f, none.t.x) << "a node outside the skeleton";
    EXPECT_EQ(1.0f, none.q.w);
}

// The skinning hook reads the optimised animator's pose: in pose space the hand bone's matrix is
// its world transform (a quarter turn about z at (10, 5, 0)).
TEST_F(OptimisedAnimator, SkinMatricesComeFromTheSkeletonPose)
{
    DirectorLoop loop;
    loop.Frame(0.1);
    const uint16_t bones[1] = {2};
    alignas(16) float out[16] = {};
    SkinMatrixRequest request{&Animator(), bones, 0, 1, nullptr, 1, nullptr, 0, 0, out};
    LoadAnimationModule();
    ASSERT_EQ(&AnimatorSkinMatrixJob, GetSkinMatrixHook());
    GetSkinMatrixHook()(&request);
    const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 5, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], out[i], 1e-5f) << i;
}
