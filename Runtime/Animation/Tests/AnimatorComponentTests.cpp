// The animator component's native side: the play request it keeps for its graph, and the
// controllers it refuses.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class AnimatorComponent : public testing::Test
{
protected:
    void SetUp() override
    {
        startuptest::PrepareScriptComponentWorld();
        static const char* const kComponents[] = {"Transform", "Animator", nullptr};
        go = CreateGameObjectWithComponents("Animated", kComponents);
        animator = go->QueryComponent<::Animator>();
        ASSERT_NE(nullptr, animator);
    }
    void TearDown() override { DestroyObjectHighLevel(go); }

    GameObject* go = nullptr;
    ::Animator* animator = nullptr;
};
} // namespace

TEST_F(AnimatorComponent, PlayIsKeptOnlyWhileActive)
{
    EXPECT_FALSE(animator->GetPlayRequest().pending);
    animator->Play(9, 2, 0.5f);
    const ::Animator::PlayRequest& request = animator->GetPlayRequest();
    EXPECT_TRUE(request.pending);
    EXPECT_EQ(9, request.stateNameHash);
    EXPECT_EQ(2, request.layer);
    EXPECT_EQ(0.5f, request.normalizedTime);

    go->SetSelfActive(false);
    animator->Play(11, -1, 0.0f);
    EXPECT_EQ(9, animator->GetPlayRequest().stateNameHash);
}

TEST_F(AnimatorComponent, AnOverrideWithoutABaseIsRefused)
{
    AnimatorOverrideController* overrides = ProduceObject<AnimatorOverrideController>();
    overrides->SetName("Loose");
    LogCollector log(LogCollector::kQuietConsole);
    animator->SetRuntimeAnimatorController(overrides);
    EXPECT_EQ(nullptr, animator->GetRuntimeAnimatorController());
    EXPECT_EQ(std::vector<std::string>{"Could not set Runtime Animator Controller. The controller Loose is an AnimatorOverrideController with no "
                                       "AnimatorController to override."},
        log.Messages());
    // Without a controller every parameter call reports it, and nothing is listed.
    bool value = true;
    EXPECT_EQ(::Animator::kAnimatorHasNoController, animator->GetBool(1, value));
    EXPECT_TRUE(value);
    EXPECT_EQ(0u, animator->GetParameters().size());
    DestroySingleObject(overrides);
}
