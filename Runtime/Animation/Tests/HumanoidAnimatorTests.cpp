// A humanoid animator in the player loop: a generated T-pose skeleton of game objects, an avatar
// built from it at run time, and a controller state playing a clip of muscle curves. The bones'
// local rotations that the director's animation systems write are checked against the muscle
// conversion worked out here (half tangents of the muscle angles, in the bones' frames).
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Blob.h"
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorLoopTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorWorldTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

using namespace humanoidtest;

namespace
{
// Quaternions as (x, y, z, w), for the expected rotations.
struct Q
{
    float x, y, z, w;
};

Q Mul(const Q& a, const Q& b)
{
    return Q{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Q Conjugate(const Q& q)
{
    return Q{-q.x, -q.y, -q.z, q.w};
}

// The bone's local rotation for muscles (x, y, z) with limits +-1 and positive signs: each angle
// is the muscle in radians, the rotation the normalised half tangents, turned into the bone's
// frames (parent frame = bone frame = f).
Q MuscleRotation(float mx, float my, float mz, const Q& f)
{
    const float tx = std::tan(0.5f * mx), ty = std::tan(0.5f * my), tz = std::tan(0.5f * mz);
    const float n = std::sqrt(tx * tx + ty * ty + tz * tz + 1.0f);
    return Mul(Mul(f, Q{tx / n, ty / n, tz / n, 1.0f / n}), Conjugate(f));
}

void ExpectRotation(const Q& expected, const Quaternionf& q, const char* bone)
{
    const float s = expected.x * q.x + expected.y * q.y + expected.z * q.z + expected.w * q.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(expected.x, s * q.x, 2e-4f) << bone;
    EXPECT_NEAR(expected.y, s * q.y, 2e-4f) << bone;
    EXPECT_NEAR(expected.z, s * q.z, 2e-4f) << bone;
    EXPECT_NEAR(expected.w, s * q.w, 2e-4f) << bone;
}

class HumanoidAnimator : public testing::Test
{
protected:
    void SetUp() override
    {
        PrepareAnimatorScriptWorld();
        // The animator hears its avatar's changes as at engine start.
        static bool s_AnimatorHearsMessages = false;
        if (!s_AnimatorHearsMessages)
        {
            ::Animator::InitializeClass();
            GetMessageHandler().ResolveCallbacks();
            s_AnimatorHearsMessages = true;
        }
        BuildHierarchy();
        m_Avatar = ProduceObject<Avatar>();
        FillAvatar();
    }
    void TearDown() override
    {
        if (m_Hero != nullptr)
            DestroyObjectHighLevel(m_Hero);
        GetDirectorManager().ApplyPendingGraphChanges();
        if (m_Controller != nullptr)
            DestroySingleObject(m_Controller);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        DestroySingleObject(m_Avatar);
    }

    // One game object per node of the humanoid's skeleton under "Hero", named after its bone, at
    // the T-pose offsets; node ids become the nodes' path hashes.
    void BuildHierarchy()
    {
        static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
        static const char* const kPlain[] = {"Transform", nullptr};
        m_Hero = CreateGameObjectWithComponents("Hero", kAnimated);
        sorvel::Skeleton& skeleton = const_cast<sorvel::Skeleton&>(m_Humanoid.skeleton());
        const sorvel::SkeletonPose& pose = m_Humanoid.defaultPose();
        std::vector<std::string> paths(skeleton.m_NodeCount);
        m_Nodes.assign(skeleton.m_NodeCount, m_Hero->QueryComponent<Transform>());
        for (uint32_t node = 1; node < skeleton.m_NodeCount; ++node)
        {
            int32_t bone = 0;
            while (m_Humanoid.Node(bone) != int32_t(node))
                ++bone;
            const char* name = sorvel::GetHumanBoneName(bone);
            const int32_t parent = skeleton.m_Node[node].m_ParentId;
            paths[node] = parent > 0 ? paths[size_t(parent)] + "/" + name : std::string(name);
            skeleton.m_ID[node] = ZlibCRC(paths[node].c_str());
            GameObject* gameObject = CreateGameObjectWithComponents(name, kPlain);
            Transform& transform = *gameObject->QueryComponent<Transform>();
            transform.SetParent(m_Nodes[size_t(parent)]);
            const sorvel::float3& t = pose.m_X[node].t;
            transform.SetLocalPosition(Vector3f(t.x, t.y, t.z));
            m_Nodes[node] = &transform;
        }
    }

    // The avatar skeleton is the human's own: every human node maps onto the same avatar node.
    void FillAvatar()
    {
        m_Avatar->ResetConstant();
        sorvel::memory::HeapAllocator scratch(MemLabelIdentifier::Animation);
        sorvel::Human& human = m_Humanoid.human();
        sorvel::Skeleton* skeleton = human.skeleton.Get();
        sorvel::SkeletonPose* pose = human.humanDefaultPose.Get();
        sorvel::AvatarConstant* built = sorvel::CreateAvatarConstant(skeleton, pose, pose, &human, nullptr, -1, sorvel::IdentityXform(), scratch);
        ASSERT_NE(nullptr, built);
        size_t size = 0;
        sorvel::AvatarConstant* constant = sorvel::CopyBlob(*built, m_Avatar->GetConstantAllocatorForBuilding(), size);
        sorvel::DestroyAvatarConstant(built, scratch);
        ASSERT_NE(nullptr, constant);
        m_Avatar->SetBuiltAvatar(constant, uint32_t(size));
        ASSERT_TRUE(m_Avatar->IsHuman());
    }

    // The flag as a scene stores it: the first byte of the second-to-last aligned group.
    void ApplyRootMotion()
    {
        ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
        transfertest::Bytes stored = transfertest::Write(animator);
        stored[stored.size() - 8] = 1;
        transfertest::ReadLayout(stored, animator);
        ASSERT_TRUE(animator.GetApplyRootMotion());
    }

    // A looping state playing constant muscle values (and the curves given), on each layer of the
    // text (by default one base layer).
    ::Animator& PlayMuscles(const std::vector<std::pair<const char*, float>>& muscles, const char* layers = nullptr,
        const std::vector<std::pair<const char*, AnimationCurve>>& curves = {})
    {
        m_Clip = ProduceObject<AnimationClip>();
        for (const auto& muscle : muscles)
            m_Clip->AddFloatCurve(StraightCurve(muscle.second, muscle.second), "", TypeOf<::Animator>(), muscle.first);
        for (const auto& curve : curves)
            m_Clip->AddFloatCurve(curve.second, "", TypeOf<::Animator>(), curve.first);
        m_Clip->BuildMuscleClip();
        // Without foot IK the pose is the muscles' alone.
        static const char* const kBaseLayer = R"([{"name": "Base Layer",
            "stateMachine": {"defaultState": "Pose", "states": [{"name": "Pose", "motion": "A", "loop": true, "ikOnFeet": false}]}}])";
        m_Controller = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        const std::string text = std::string(R"({"name": "Humanoid", "clips": ["A"], "layers": )") + (layers != nullptr ? layers : kBaseLayer) + "}";
        EXPECT_TRUE(CompileControllerText("humanoid.json", text, *m_Controller, output));
        SetControllerClip(*m_Controller, *m_Clip);
        ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
        animator.SetAvatar(m_Avatar);
        animator.SetRuntimeAnimatorController(m_Controller);
        GetDirectorManager().ApplyPendingGraphChanges();
        return animator;
    }

    Transform& Bone(int32_t bone) const { return *m_Nodes[size_t(m_Humanoid.Node(bone))]; }

    SyntheticHumanoid m_Humanoid;
    GameObject* m_Hero = nullptr;
    std::vector<Transform*> m_Nodes;
    Avatar* m_Avatar = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};
} // namespace

TEST_F(HumanoidAnimator, MuscleCurvesTurnTheBonesThroughThePlayerLoop)
{
    ::Animator& animator = PlayMuscles({{"Spine Front-Back", 0.5f}, {"Spine Left-Right", -0.2f}, {"Left Lower Leg Stretch", 0.3f}});
    DirectorLoop loop;
    loop.Frame(0.1);
    loop.Frame(0.1);
    ASSERT_TRUE(animator.IsInitialized());
    ASSERT_TRUE(animator.HasHumanAvatar());
    // The spine's axes are x twist, y left-right, z front-back, in the identity frame.
    ExpectRotation(MuscleRotation(0.0f, -0.2f, 0.5f, Q{0, 0, 0, 1}), Bone(kSpine).GetLocalRotation(), "Spine");
    // The knee bends about the leg's frame, whose x runs down the leg.
    ExpectRotation(MuscleRotation(0.0f, 0.0f, 0.3f, Q{-0.5f, 0.5f, -0.5f, 0.5f}), Bone(kLeftLowerLeg).GetLocalRotation(), "LeftLowerLeg");
    // Bones no curve moves stay in the T-pose; the animator's own root is not written.
    ExpectRotation(Q{0, 0, 0, 1}, Bone(kChest).GetLocalRotation(), "Chest");
    ExpectRotation(Q{0, 0, 0, 1}, Bone(kRightLowerLeg).GetLocalRotation(), "RightLowerLeg");
    EXPECT_EQ(Vector3f(0, 0, 0), m_Hero->QueryComponent<Transform>()->GetLocalPosition());
}

TEST_F(HumanoidAnimator, AnAvatarWithoutAConstantLeavesTheAnimatorGeneric)
{
    m_Avatar->ResetConstant();
    ::Animator& animator = PlayMuscles({{"Spine Front-Back", 0.5f}});
    DirectorLoop loop;
    loop.Frame(0.1);
    EXPECT_FALSE(animator.HasHumanAvatar());
    ExpectRotation(Q{0, 0, 0, 1}, Bone(kSpine).GetLocalRotation(), "Spine");
    // A new constant reaches the animator through its user link.
    EXPECT_EQ(1u, m_Avatar->GetUsers().GetLinkCount());
    FillAvatar();
    EXPECT_FALSE(animator.IsInitialized()) << "the animator let go of the old constant";
    loop.Frame(0.1);
    EXPECT_TRUE(animator.HasHumanAvatar());
    ExpectRotation(MuscleRotation(0.0f, 0.0f, 0.5f, Q{0, 0, 0, 1}), Bone(kSpine).GetLocalRotation(), "Spine");
}

// Only the layers whose IK pass is on call "OnAnimatorIK", once a frame each, with their index.
TEST_F(HumanoidAnimator, OnAnimatorIKComesForTheLayersWithTheIKPass)
{
    ScriptingClassPtr probe = FixtureClass("AnimatorIKProbe");
    if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), probe) == nullptr)
        CreateMonoScriptForClass(probe)->SetName("AnimatorIKProbe");
    ASSERT_NE(nullptr, AddComponent(*m_Hero, TypeOf<MonoBehaviour>(), probe));
    const char* const layers = R"([
        {"name": "Base Layer", "ikPass": false, "stateMachine": {"defaultState": "Pose", "states": [{"name": "Pose", "motion": "A", "ikOnFeet": false}]}},
        {"name": "Second", "ikPass": false, "weight": 1, "stateMachine": {"defaultState": "Pose", "states": [{"name": "Pose", "motion": "A"}]}},
        {"name": "Third", "ikPass": true, "weight": 1, "stateMachine": {"defaultState": "Pose", "states": [{"name": "Pose", "motion": "A"}]}}])";
    PlayMuscles({{"Spine Front-Back", 0.5f}}, layers);
    TakeJournal();
    DirectorLoop loop;
    loop.Frame(0.1);
    loop.Frame(0.1);
    EXPECT_EQ("IK 2|IK 2", TakeJournal());
    // The IK pass leaves a pose without goals as the muscles made it.
    ExpectRotation(MuscleRotation(0.0f, 0.0f, 0.5f, Q{0, 0, 0, 1}), Bone(kSpine).GetLocalRotation(), "Spine");
}

// A humanoid's root motion is in human scales: the root moves by the clip's motion times the
// avatar's scale, and the pose stays the muscles'.
TEST_F(HumanoidAnimator, RootMotionMovesTheRootInHumanScales)
{
    m_Humanoid.human().humanScale = 2.0f;
    FillAvatar();
    ApplyRootMotion();
    ::Animator& animator = PlayMuscles({{"Spine Front-Back", 0.5f}}, nullptr, {{"MotionT.z", StraightCurve(0.0f, 1.0f)}, {"MotionQ.w", StraightCurve(1.0f, 1.0f)}});
    DirectorLoop loop;
    float previous = 0.0f, previousTime = 0.0f;
    for (int frame = 0; frame < 3; ++frame)
    {
        loop.Frame(0.1);
        AnimatorStateInfo info{};
        ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
        const float z = m_Hero->QueryComponent<Transform>()->GetLocalPosition().z;
        // The clip moves 1 along z per second of its one-second state.
        EXPECT_NEAR(2.0f * (info.normalizedTime - previousTime), z - previous, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(animator.GetDeltaPosition().z, z - previous, 1e-5f) << "frame " << frame;
        previous = z;
        previousTime = info.normalizedTime;
    }
    EXPECT_GT(previous, 0.2f);
    ExpectRotation(MuscleRotation(0.0f, 0.0f, 0.5f, Q{0, 0, 0, 1}), Bone(kSpine).GetLocalRotation(), "Spine");
}

// The skeleton's node world poses are the bones' world poses with the hierarchy, and the same
// without it, where the bones (no exposed transforms here) keep their T-pose.
TEST_F(HumanoidAnimator, WithoutItsHierarchyTheSkeletonPoseIsTheSame)
{
    const int32_t bones[] = {kHips, kSpine, kLeftLowerLeg};
    std::vector<sorvel::xform> withHierarchy;
    for (bool optimised : {false, true})
    {
        if (optimised)
        {
            TearDown();
            SetUp();
            ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
            // The flag as a scene stores it: the first byte of the last aligned group.
            transfertest::Bytes stored = transfertest::Write(animator);
            stored[stored.size() - 4] = 0;
            transfertest::ReadLayout(stored, animator);
            ASSERT_FALSE(animator.GetHasTransformHierarchy());
        }
        ::Animator& animator = PlayMuscles({{"Spine Front-Back", 0.5f}, {"Left Lower Leg Stretch", 0.3f}});
        DirectorLoop loop;
        loop.Frame(0.1);
        loop.Frame(0.1);
        ASSERT_TRUE(animator.IsInitialized()) << optimised;
        for (size_t i = 0; i < std::size(bones); ++i)
        {
            const sorvel::xform pose = animator.GetSkeletonNodeGlobalPose(m_Humanoid.Node(bones[i]));
            const char* name = sorvel::GetHumanBoneName(bones[i]);
            if (!optimised)
            {
                const Vector3f world = Bone(bones[i]).GetPosition();
                EXPECT_NEAR(world.x, pose.t.x, 1e-5f) << name;
                EXPECT_NEAR(world.y, pose.t.y, 1e-5f) << name;
                EXPECT_NEAR(world.z, pose.t.z, 1e-5f) << name;
                ExpectRotation(Q{pose.q.x, pose.q.y, pose.q.z, pose.q.w}, Bone(bones[i]).GetRotation(), name);
                withHierarchy.push_back(pose);
                continue;
            }
            EXPECT_NEAR(withHierarchy[i].t.x, pose.t.x, 1e-5f) << name;
            EXPECT_NEAR(withHierarchy[i].t.y, pose.t.y, 1e-5f) << name;
            EXPECT_NEAR(withHierarchy[i].t.z, pose.t.z, 1e-5f) << name;
            ExpectRotation(Q{withHierarchy[i].q.x, withHierarchy[i].q.y, withHierarchy[i].q.z, withHierarchy[i].q.w},
                Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w), name);
            ExpectRotation(Q{0, 0, 0, 1}, Bone(bones[i]).GetLocalRotation(), name);
        }
    }
}
