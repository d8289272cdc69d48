// The "m_Enabled" animation binding of script behaviours, against a recording animation module.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Testing/RecordingAnimation.h"

TEST(MonoBehaviourPropertyBinding, EnabledCurveThreshold)
{
    // Without the animation module nothing is made or registered.
    MonoBehaviourPropertyBinding::InitializeBinding();
    EXPECT_EQ(nullptr, MonoBehaviourPropertyBinding::Get());

    RecordingAnimation animation;
    MonoBehaviourPropertyBinding::InitializeBinding();
    const IAnimationBinding* binding = animation.registered;
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(TypeOf<MonoBehaviour>(), animation.registeredType);
    EXPECT_EQ(24, animation.registeredBindingType);

    GenericBinding generic{};
    EXPECT_FALSE(binding->MatchAttribute("m_Enabled", true, generic)) << "an object-reference curve is not bound";
    EXPECT_FALSE(binding->MatchAttribute("m_enabled", false, generic));
    ASSERT_TRUE(binding->MatchAttribute("m_Enabled", false, generic));

    MonoBehaviour* behaviour = ProduceObject<MonoBehaviour>();
    behaviour->Reset();
    CurveTarget bound;
    ASSERT_EQ(&NonObjectTypes::Float, binding->BindTarget(*behaviour, generic, bound));
    bound.targetObject = behaviour;
    struct Case
    {
        float value;
        bool enabled;
    } const cases[] = {{0.0005f, false}, {0.0011f, true}, {-0.0011f, true}, {-0.0005f, false}, {1.0f, true}, {0.0f, false}};
    for (const Case& c : cases)
    {
        binding->WriteFloat(bound, c.value);
        EXPECT_EQ(c.enabled, behaviour->GetEnabled()) << c.value;
        EXPECT_EQ(c.enabled ? 1.0f : 0.0f, binding->ReadFloat(bound)) << c.value;
    }
    DestroySingleObject(behaviour);

    MonoBehaviourPropertyBinding::CleanupBinding();
    EXPECT_EQ(nullptr, animation.registered) << "unregistered at clean-up";
    EXPECT_EQ(nullptr, MonoBehaviourPropertyBinding::Get());
}
