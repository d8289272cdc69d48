// Generic root motion through the animator's frame: the state's clip animates the animator's own
// transform, and with root motion applied the clip's motion moves the root from where it stands
// instead of placing it at the clip's values (AnimatorRootMotion).
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorWorldTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
constexpr double kRootStep = 0.1;

// The music controller whose default state plays a clip on the animator's own transform: a walk
// from (1, 0, 0) to (1, 0, 2), or a turn of 0.5 rad about y, over one second (the synced layer's
// empty clip halves the state's duration).
class AnimatorRootMotion : public testing::Test
{
protected:
    void SetUp() override { startuptest::PrepareScriptComponentWorld(); }
    void TearDown() override
    {
        if (m_Hero != nullptr)
            DestroyObjectHighLevel(m_Hero);
        GetDirectorManager().ApplyPendingGraphChanges();
        if (controller != nullptr)
            DestroySingleObject(controller);
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
    }

    enum class Curves
    {
        kWalk,
        kTurn,
    };

    ::Animator& MakeHero(bool applyRootMotion, Curves curves)
    {
        controller = ProduceObject<AnimatorController>();
        ControllerCompileOutput output;
        EXPECT_TRUE(CompileControllerFile(KESTU_MUSIC_CONTROLLER, *controller, output));
        dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
        for (int i = 0; i < 4; ++i)
        {
            AnimationClip* clip = ProduceObject<AnimationClip>();
            if (i == 0)
            {
                if (curves == Curves::kWalk)
                    clip->AddPositionCurve(StraightCurve(Vector3f(1, 0, 0), Vector3f(1, 0, 2)), "");
                else
                    clip->AddEulerCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(0, kTurnDegrees, 0)), "");
                clip->BuildMuscleClip();
            }
            m_Clips.push_back(clip);
            clips.push_back(PPtr<AnimationClip>(clip));
        }
        controller->SetAnimationClips(clips);
        controller->PostLoad(0);

        static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
        m_Hero = CreateGameObjectWithComponents("Hero", kAnimated);
        m_Hero->QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 6, 7));
        ::Animator& animator = *m_Hero->QueryComponent<::Animator>();
        if (applyRootMotion)
        {
            // The flag as a scene stores it: the first byte of the second-to-last aligned group.
            transfertest::Bytes stored = transfertest::Write(animator);
            stored[stored.size() - 8] = 1;
            transfertest::ReadLayout(stored, animator);
        }
        EXPECT_EQ(applyRootMotion, animator.GetApplyRootMotion());
        animator.SetRuntimeAnimatorController(controller);
        GetDirectorManager().ApplyPendingGraphChanges();
        return animator;
    }

    Transform& Root() const { return *m_Hero->QueryComponent<Transform>(); }

    static float StateTime(const ::Animator& animator)
    {
        AnimatorStateInfo info{};
        EXPECT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
        return info.normalizedTime;
    }

    static constexpr float kTurnDegrees = 28.647890f; // 0.5 rad

    AnimatorController* controller = nullptr;
    std::vector<AnimationClip*> m_Clips;
    GameObject* m_Hero = nullptr;
};

// The angle of a rotation about y.
float RootYaw(const Quaternionf& q)
{
    return 2.0f * std::atan2(q.y, q.w);
}
} // namespace

TEST_F(AnimatorRootMotion, WithoutRootMotionTheRootTakesTheClipValues)
{
    ::Animator& animator = MakeHero(false, Curves::kWalk);
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    for (int frame = 0; frame < 3; ++frame)
    {
        graph->Evaluate(0, 48000, kRootStep);
        const Vector3f position = Root().GetLocalPosition();
        EXPECT_NEAR(1.0f, position.x, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(0.0f, position.y, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(2.0f * StateTime(animator), position.z, 1e-4f) << "frame " << frame;
        EXPECT_FLOAT_EQ(0.0f, animator.GetDeltaPosition().z);
    }
}

TEST_F(AnimatorRootMotion, AWalkMovesTheRootFromWhereItStands)
{
    ::Animator& animator = MakeHero(true, Curves::kWalk);
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    float previousTime = 0.0f;
    for (int frame = 0; frame < 4; ++frame)
    {
        graph->Evaluate(0, 48000, kRootStep);
        const float time = StateTime(animator);
        ASSERT_GT(time, previousTime);
        ASSERT_LT(time, 1.0f);
        // Each frame moves the root by the clip's change since the last one.
        EXPECT_NEAR(2.0f * (time - previousTime), animator.GetDeltaPosition().z, 1e-4f) << "frame " << frame;
        const Vector3f position = Root().GetLocalPosition();
        EXPECT_NEAR(5.0f, position.x, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(6.0f, position.y, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(7.0f + 2.0f * time, position.z, 1e-4f) << "frame " << frame;
        previousTime = time;
    }
    EXPECT_GT(Root().GetLocalPosition().z, 7.5f);
}

TEST_F(AnimatorRootMotion, ATurnTurnsTheRootInPlace)
{
    ::Animator& animator = MakeHero(true, Curves::kTurn);
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    float previousTime = 0.0f;
    for (int frame = 0; frame < 4; ++frame)
    {
        graph->Evaluate(0, 48000, kRootStep);
        const float time = StateTime(animator);
        EXPECT_NEAR(0.5f * (time - previousTime), RootYaw(animator.GetDeltaRotation()), 1e-4f) << "frame " << frame;
        EXPECT_NEAR(0.5f * time, RootYaw(Root().GetLocalRotation()), 1e-4f) << "frame " << frame;
        const Vector3f position = Root().GetLocalPosition();
        EXPECT_NEAR(5.0f, position.x, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(7.0f, position.z, 1e-4f) << "frame " << frame;
        previousTime = time;
    }
    EXPECT_GT(RootYaw(Root().GetLocalRotation()), 0.1f);
}

TEST_F(AnimatorRootMotion, AWalkGoesAlongTheRootsOwnFacing)
{
    ::Animator& animator = MakeHero(true, Curves::kWalk);
    // A quarter turn about y: the clip's forward (z) is the world's x.
    const float half = 0.25f * 3.14159265f;
    Root().SetLocalRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);
    graph->Evaluate(0, 48000, kRootStep);
    graph->Evaluate(0, 48000, kRootStep);
    const float time = StateTime(animator);
    ASSERT_GT(time, 0.0f);
    const Vector3f position = Root().GetLocalPosition();
    EXPECT_NEAR(5.0f + 2.0f * time, position.x, 1e-4f);
    EXPECT_NEAR(6.0f, position.y, 1e-4f);
    EXPECT_NEAR(7.0f, position.z, 1e-4f);
}
