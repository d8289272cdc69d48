// The host started the engine the player's way. Classes that offer custom animation bindings
// register them at their own start-up only when the animation interface exists, so the
// animation module must load before them: a binding module first would lose its bindings
// without a word.
#include <gtest/gtest.h>
#include "Runtime/2D/SpriteRendererAnimationBinding.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"

TEST(ModuleLoadOrder, AnimationLoadsBeforeTheClassesRegisterTheirBindings)
{
    const AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    ASSERT_NE(nullptr, registry);
    ASSERT_NE(nullptr, MonoBehaviourPropertyBinding::Get());
    ASSERT_NE(nullptr, RectTransformPropertyBinding::Get());
    ASSERT_NE(nullptr, SpriteRendererAnimationBinding::Get());
    EXPECT_EQ(MonoBehaviourPropertyBinding::Get(), registry->customBindings[MonoBehaviourPropertyBinding::kBindingType]);
    EXPECT_EQ(RectTransformPropertyBinding::Get(), registry->customBindings[RectTransformPropertyBinding::kBindingType]);
    EXPECT_EQ(SpriteRendererAnimationBinding::Get(), registry->customBindings[SpriteRendererAnimationBinding::kBindingType]);
}

// The controllers' handlers of their sources' change messages are in place once the engine has
// started: a clip's change reaches a controller, a base's change an override.
TEST(ModuleLoadOrder, ControllerMessageHandlersAreRegisteredAtStartUp)
{
    const MessageHandler& handler = GetMessageHandler();
    const int32_t controller = int32_t(TypeOf<AnimatorController>()->typeIndex);
    const int32_t override = int32_t(TypeOf<AnimatorOverrideController>()->typeIndex);
    for (const MessageIdentifier* message : {&kOnDidModifyMotion, &kOnDidDeleteMotion})
    {
        EXPECT_TRUE(handler.HasMessageCallback(controller, message->messageIndex)) << message->name;
        EXPECT_TRUE(handler.HasMessageCallback(override, message->messageIndex)) << message->name;
    }
    EXPECT_TRUE(handler.HasMessageCallback(override, kOnDidModifyAnimatorController.messageIndex));
}
