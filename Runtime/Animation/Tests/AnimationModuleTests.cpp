// The animation module's load and unload, its interface, the custom binding registry, and the
// flags it sets on the cached script classes of mcs-built state machine behaviours.
#include <gtest/gtest.h>
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
struct CountedEvaluator : AnimatedPropertyEvaluator
{
    explicit CountedEvaluator(int& destroyed) : destroyed(destroyed) {}
    ~CountedEvaluator() override { ++destroyed; }
    int& destroyed;
};
} // namespace

TEST(AnimationModule, LoadsOnceAndUnloadsOnlyAfterALoad)
{
    const bool wasLoaded = GetIAnimation() != nullptr;
    CallbackArray<void*>& classCached = GlobalCallbacks::Get().afterScriptClassCached;
    UnloadAnimationModule();
    UnloadAnimationModule(); // without a load: nothing
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(nullptr, GetAnimationBindingRegistry());
    EXPECT_FALSE(classCached.IsRegistered(&OnScriptClassInfoBuilt));

    const uint32_t hooks = classCached.GetNumRegistered();
    LoadAnimationModule();
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(nullptr, animation);
    LoadAnimationModule();
    EXPECT_EQ(animation, GetIAnimation());
    EXPECT_EQ(hooks + 1, classCached.GetNumRegistered()) << "one subscription";
    EXPECT_NE(nullptr, GetAnimationBindingRegistry());

    UnloadAnimationModule();
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_FALSE(classCached.IsRegistered(&OnScriptClassInfoBuilt));
    if (wasLoaded)
        LoadAnimationModule();
}

TEST(AnimationModule, CustomBindingsReachTheRegistry)
{
    LoadedAnimationModule module;
    AnimationBindingRegistry& registry = *GetAnimationBindingRegistry();
    const size_t before = registry.registrations.size();
    IAnimationBinding* const first = reinterpret_cast<IAnimationBinding*>(uintptr_t(16));
    IAnimationBinding* const second = reinterpret_cast<IAnimationBinding*>(uintptr_t(32));
    IAnimation& animation = *GetIAnimation();
    animation.RegisterCustomBinding(nullptr, 39, first);
    animation.RegisterCustomBinding(nullptr, 39, second);
    EXPECT_EQ(second, registry.customBindings[39]) << "a later registration replaces the entry";
    EXPECT_EQ(before + 2, registry.registrations.size()) << "both registrations stay";

    LogCollector log(LogCollector::kQuietConsole);
    for (int32_t number : {-1, 40})
        animation.RegisterCustomBinding(nullptr, number, first);
    EXPECT_EQ(2, log.Count("out of range"));
    EXPECT_EQ(before + 2, registry.registrations.size());
    animation.RegisterCustomBinding(nullptr, 39, nullptr);
}

TEST(AnimationModule, PropertyEvaluators)
{
    LoadedAnimationModule module;
    IAnimation& animation = *GetIAnimation();
    EXPECT_EQ(nullptr, animation.CreateAnimatedPropertyEvaluator(nullptr, nullptr));
    AnimatedPropertyEvaluator* evaluator = nullptr;
    animation.DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(nullptr, evaluator);
    int destroyed = 0;
    evaluator = KESTU_NEW(CountedEvaluator, MemLabelIdentifier::Animation, destroyed);
    animation.DestroyAnimatedPropertyEvaluator(evaluator);
    EXPECT_EQ(nullptr, evaluator);
    EXPECT_EQ(1, destroyed);
}

TEST(AnimationModule, ScriptClassesGetTheStateMachineBehaviourFlags)
{
    LoadedAnimationModule module;
    struct Case
    {
        const char* className;
        uint8_t stateMachineBehaviour;
        uint8_t shared;
    };
    const Case cases[] = {
        {"PlainBehaviour", 0, 0},
        {"StateWatcher", 1, 0},
        {"SharedStateWatcher", 1, 1},
    };
    for (const Case& c : cases)
    {
        ScriptingClassPtr klass = FindScriptingClass(kAnimationTestAssembly, "KestuTests.Animation", c.className);
        ASSERT_NE(nullptr, klass) << c.className;
        MonoScriptCache* cache = BuildMonoScriptCache(klass, nullptr, 0);
        ASSERT_NE(nullptr, cache) << c.className;
        EXPECT_EQ(c.stateMachineBehaviour, cache->isStateMachineBehaviour) << c.className;
        EXPECT_EQ(c.shared, cache->isSharedBetweenAnimators) << c.className;
        cache->Release();
    }
}
