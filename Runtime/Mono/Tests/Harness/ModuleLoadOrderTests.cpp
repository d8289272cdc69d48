// The host started the engine the player's way. Classes that offer custom animation bindings
// register them at their own start-up only when the animation interface exists, so the
// animation module must load before them: a binding module first would lose its bindings
// without a word.
#include <gtest/gtest.h>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"

TEST(ModuleLoadOrder, AnimationLoadsBeforeTheClassesRegisterTheirBindings)
{
    const AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    ASSERT_NE(nullptr, registry);
    ASSERT_NE(nullptr, MonoBehaviourPropertyBinding::Get());
    ASSERT_NE(nullptr, RectTransformPropertyBinding::Get());
    EXPECT_EQ(MonoBehaviourPropertyBinding::Get(), registry->customBindings[MonoBehaviourPropertyBinding::kBindingType]);
    EXPECT_EQ(RectTransformPropertyBinding::Get(), registry->customBindings[RectTransformPropertyBinding::kBindingType]);
}
