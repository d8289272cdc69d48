// Writing evaluated values back through a real animator in the player loop: a state's clip
// drives a script's float field and enum field, swaps two script references together and a
// sprite renderer's sprite at the keys' times, and fades the renderer's tint (AnimatorWriteBack).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/SpriteRendererAnimationBinding.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorLoopTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorWorldTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
MonoScript& ScriptOf(ScriptingClassPtr klass, const char* name)
{
    MonoScript* script = FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass);
    if (script == nullptr)
    {
        script = CreateMonoScriptForClass(klass);
        script->SetName(name);
    }
    return *script;
}

// Keys at 0, 0.5 and 1 s.
void AddSwapCurve(AnimationClip& clip, Object* const (&objects)[3], const TypeRecord* type, const char* attribute, MonoScript* script)
{
    PPtrKeyframe keys[3];
    for (int i = 0; i < 3; ++i)
    {
        keys[i].time = 0.5f * float(i);
        keys[i].value = PPtr<Object>(objects[i]);
    }
    clip.AddPPtrCurve(keys, 3, "Body", type, attribute, PPtr<Object>(script));
}

// The sprite renderer's binding in the loaded module's registry for the test: this binary loads
// the module after the classes started, so it registers the binding again.
struct RegisteredSpriteBinding
{
    RegisteredSpriteBinding() : wasRegistered(SpriteRendererAnimationBinding::Get() != nullptr)
    {
        SpriteRendererAnimationBinding::CleanupBinding();
        SpriteRendererAnimationBinding::InitializeBinding();
    }
    ~RegisteredSpriteBinding()
    {
        if (!wasRegistered)
            SpriteRendererAnimationBinding::CleanupBinding();
    }
    bool wasRegistered;
};

// The key a stepped curve with keys at 0, 0.5 and 1 holds at clip time t.
int KeyAt(float t)
{
    return t < 0.5f ? 0 : (t < 1.0f ? 1 : 2);
}
} // namespace

TEST(AnimatorWriteBack, ScriptFieldsReferencesAndSpritesFollowTheClipInThePlayerLoop)
{
    PrepareAnimatorScriptWorld();
    LoadedAnimationModule module;
    RegisteredSpriteBinding spriteBinding;
    ASSERT_EQ(SpriteRendererAnimationBinding::Get(), GetAnimationBindingRegistry()->customBindings[SpriteRendererAnimationBinding::kBindingType]);

    DirectorLoop loop;
    AnimatorController* controller = ProduceObject<AnimatorController>();
    ControllerCompileOutput output;
    ASSERT_TRUE(CompileControllerText("writeback.json", R"({"name": "WriteBack", "clips": ["A"],
        "layers": [{"name": "Base Layer", "stateMachine": {"defaultState": "Idle", "states": [{"name": "Idle", "motion": "A"}]}}]})",
        *controller, output));
    const ScriptingClassPtr animatedClass = FixtureClass("Animated");
    const ScriptingClassPtr swapClass = FixtureClass("ReferenceSwap");
    MonoScript& animatedScript = ScriptOf(animatedClass, "Animated");
    MonoScript& swapScript = ScriptOf(swapClass, "ReferenceSwap");

    static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
    static const char* const kBody[] = {"Transform", "SpriteRenderer", nullptr};
    static const char* const kPlain[] = {"Transform", nullptr};
    GameObject* hero = CreateGameObjectWithComponents("Hero", kAnimated);
    GameObject* body = CreateGameObjectWithComponents("Body", kBody);
    Transform& heroTransform = *hero->QueryComponent<Transform>();
    body->QueryComponent<Transform>()->SetParent(&heroTransform);
    Object* transforms[3];
    Object* sprites[3];
    for (int i = 0; i < 3; ++i)
    {
        const std::string name(1, char('A' + i));
        GameObject* marker = CreateGameObjectWithComponents(name.c_str(), kPlain);
        marker->QueryComponent<Transform>()->SetParent(&heroTransform);
        transforms[i] = marker->QueryComponent<Transform>();
        sprites[i] = ProduceObject<Sprite>();
    }
    Object* const reversed[3] = {transforms[2], transforms[1], transforms[0]};
    Kestu::Component* animated = AddComponent(*body, TypeOf<MonoBehaviour>(), animatedClass);
    Kestu::Component* swap = AddComponent(*body, TypeOf<MonoBehaviour>(), swapClass);
    ASSERT_NE(nullptr, animated);
    ASSERT_NE(nullptr, swap);
    SpriteRenderer& renderer = *body->QueryComponent<SpriteRenderer>();

    AnimationClip* clip = ProduceObject<AnimationClip>();
    clip->AddFloatCurve(StraightCurve(1.0f, 3.0f), "Body", TypeOf<MonoBehaviour>(), "speed", PPtr<Object>(&animatedScript));
    // An enum field samples as an integer: 2t truncated steps at 0.5 and 1 too.
    clip->AddFloatCurve(StraightCurve(0.0f, 2.0f), "Body", TypeOf<MonoBehaviour>(), "mood", PPtr<Object>(&animatedScript));
    AddSwapCurve(*clip, transforms, TypeOf<MonoBehaviour>(), "target", &swapScript);
    AddSwapCurve(*clip, reversed, TypeOf<MonoBehaviour>(), "other", &swapScript);
    AddSwapCurve(*clip, sprites, TypeOf<SpriteRenderer>(), "m_Sprite", nullptr);
    clip->AddFloatCurve(StraightCurve(1.0f, 0.5f), "Body", TypeOf<SpriteRenderer>(), "m_Color.a");
    clip->BuildMuscleClip();
    dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
    clips.push_back(PPtr<AnimationClip>(clip));
    controller->SetAnimationClips(clips);
    controller->PostLoad(0);
    ::Animator& animator = *hero->QueryComponent<::Animator>();
    animator.SetRuntimeAnimatorController(controller);
    GetDirectorManager().ApplyPendingGraphChanges();

    bool seen[3] = {false, false, false};
    int32_t previousTarget = 0;
    int32_t applied = ManagedField<int32_t>(*swap, "applied");
    for (int frame = 0; frame < 20; ++frame)
    {
        loop.Frame(0.075);
        AnimatorStateInfo info{};
        ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
        const float t = info.normalizedTime;
        const std::string at = "frame " + std::to_string(frame) + " at " + std::to_string(t);
        EXPECT_NEAR(1.0f + 2.0f * std::fmin(t, 1.0f), ManagedField<float>(*animated, "speed"), 1e-4f) << at;
        EXPECT_NEAR(1.0f - 0.5f * std::fmin(t, 1.0f), renderer.GetColor().a, 1e-4f) << at;
        EXPECT_EQ(1.0f, renderer.GetColor().r) << at;
        // The two swapped references change together: one notification for the run of both.
        const int32_t target = ManagedReferenceID(*swap, "target");
        const int32_t nowApplied = ManagedField<int32_t>(*swap, "applied");
        EXPECT_EQ(target != previousTarget ? 1 : 0, nowApplied - applied) << at;
        previousTarget = target;
        applied = nowApplied;
        if (std::fabs(t - 0.5f) < 0.01f || std::fabs(t - 1.0f) < 0.01f)
            continue;
        const int key = KeyAt(t);
        seen[key] = true;
        EXPECT_EQ(key, ManagedField<int32_t>(*animated, "mood")) << at;
        EXPECT_EQ(transforms[key]->GetInstanceID(), target) << at;
        EXPECT_EQ(transforms[2 - key]->GetInstanceID(), ManagedReferenceID(*swap, "other")) << at;
        EXPECT_EQ(sprites[key], renderer.GetSprite()) << at;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    EXPECT_EQ(3, applied) << "A, B and C were each written once";

    DestroyObjectHighLevel(hero);
    GetDirectorManager().ApplyPendingGraphChanges();
    DestroySingleObject(controller);
    DestroySingleObject(clip);
    for (Object* sprite : sprites)
        DestroySingleObject(sprite);
}

// The sprite binding takes only "m_Sprite" on object-reference curves and stores only sprites.
TEST(AnimatorWriteBack, TheSpriteBindingSwapsOnlySprites)
{
    LoadedAnimationModule module;
    RegisteredSpriteBinding spriteBinding;
    const SpriteRendererAnimationBinding& binding = *SpriteRendererAnimationBinding::Get();
    struct Case
    {
        const char* attribute;
        bool isPPtrCurve;
        bool matches;
    } const cases[] = {
        {"m_Sprite", true, true},
        {"m_Sprite", false, false},
        {"m_Color.r", false, false},
        {"m_Sprit", true, false},
        {"", true, false},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic{};
        generic.attribute = 77;
        EXPECT_EQ(c.matches, binding.MatchAttribute(c.attribute, c.isPPtrCurve, generic)) << c.attribute << " " << c.isPPtrCurve;
        EXPECT_EQ(c.matches ? 0u : 77u, generic.attribute) << c.attribute;
    }
    GenericBinding unnamed{};
    EXPECT_FALSE(binding.MatchAttribute(nullptr, true, unnamed));

    static const char* const kBody[] = {"Transform", "SpriteRenderer", nullptr};
    GameObject* body = CreateGameObjectWithComponents("Body", kBody);
    SpriteRenderer& renderer = *body->QueryComponent<SpriteRenderer>();
    Sprite* sprite = ProduceObject<Sprite>();
    CurveTarget target;
    EXPECT_EQ(TypeOf<Sprite>(), binding.BindTarget(renderer, GenericBinding{}, target));
    EXPECT_EQ(nullptr, binding.BindTarget(*body->QueryComponent<Transform>(), GenericBinding{}, target));
    target.targetObject = &renderer;
    binding.WriteObjectReference(target, sprite->GetInstanceID());
    EXPECT_EQ(sprite, renderer.GetSprite());
    EXPECT_EQ(sprite->GetInstanceID(), binding.ReadObjectReference(target));
    // Another kind of object, or an ID that names nothing, clears the sprite.
    binding.WriteObjectReference(target, body->GetInstanceID());
    EXPECT_EQ(nullptr, renderer.GetSprite());
    binding.WriteObjectReference(target, sprite->GetInstanceID());
    binding.WriteObjectReference(target, 0x7ffffff0);
    EXPECT_EQ(nullptr, renderer.GetSprite());
    EXPECT_EQ(0.0f, binding.ReadFloat(target));

    DestroyObjectHighLevel(body);
    DestroySingleObject(sprite);
}
