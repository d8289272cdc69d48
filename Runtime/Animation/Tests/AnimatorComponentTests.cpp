// The animator component's native side: the controllers it refuses.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/Animator/Animator.h"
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
    // Without a controller every parameter call reports it, reads give false, and nothing is listed.
    bool value = true;
    EXPECT_EQ(::Animator::kAnimatorHasNoController, animator->GetBool(1, value));
    EXPECT_FALSE(value);
    EXPECT_EQ(0u, animator->GetParameters().size());
    DestroySingleObject(overrides);
}
