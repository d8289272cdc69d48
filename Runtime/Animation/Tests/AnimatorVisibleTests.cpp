// Visible animation end to end: a controller's states animate a child's scale and position
// through a real animator, and a triggered cross-fade blends the next state in (AnimatorVisible).
#include <gtest/gtest.h>
#include <zlib.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
constexpr double kVisibleFrame = 1.0 / 60.0;

const char kController[] = R"({
    "name": "Actor",
    "clips": ["pulse", "slide"],
    "parameters": [{"name": "Hit", "type": "trigger"}],
    "layers": [{"name": "Base", "stateMachine": {"defaultState": "Idle", "states": [
        {"name": "Idle", "motion": "pulse", "loop": true,
         "transitions": [{"to": "Hit", "duration": 0.2, "fixedDuration": true, "conditions": [{"parameter": "Hit", "mode": "if"}]}]},
        {"name": "Hit", "motion": "slide"}
    ]}}]
})";

// The pulse's keys: scale 1 -> 1.2 -> 1 over half a second.
AnimationCurve PulseKeys()
{
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    curve.AddKey(KeyframeTpl<float>(0.25f, 1.2f));
    curve.AddKey(KeyframeTpl<float>(0.5f, 1.0f));
    return curve;
}

AnimationCurveTpl<Vector3f> Uniform(const AnimationCurve& keys)
{
    AnimationCurveTpl<Vector3f> curve;
    for (int i = 0; i < keys.GetKeyCount(); ++i)
    {
        const KeyframeTpl<float>& key = keys.GetKey(i);
        KeyframeTpl<Vector3f> uniform(key.time, Vector3f(key.value, key.value, key.value));
        uniform.inSlope = Vector3f(key.inSlope, key.inSlope, key.inSlope);
        uniform.outSlope = Vector3f(key.outSlope, key.outSlope, key.outSlope);
        curve.AddKey(uniform);
    }
    return curve;
}

class AnimatorVisible : public testing::Test
{
protected:
    void SetUp() override { startuptest::PrepareScriptComponentWorld(); }
    void TearDown() override
    {
        if (actor != nullptr)
            DestroyObjectHighLevel(actor);
        GetDirectorManager().ApplyPendingGraphChanges();
        if (controller != nullptr)
            DestroySingleObject(controller);
        for (AnimationClip* clip : clips)
            if (clip != nullptr)
                DestroySingleObject(clip);
    }

    GameObject* actor = nullptr;
    AnimatorController* controller = nullptr;
    AnimationClip* clips[2] = {nullptr, nullptr};
};
} // namespace

TEST_F(AnimatorVisible, E2EPulseThenTriggeredSlide)
{
    AnimationCurve pulseKeys = PulseKeys();
    clips[0] = ProduceObject<AnimationClip>();
    clips[0]->AddScaleCurve(Uniform(pulseKeys), "Body");
    clips[0]->GetSettings().m_StopTime = 0.5f;
    clips[0]->GetSettings().m_LoopTime = true;
    clips[0]->BuildMuscleClip();
    clips[1] = ProduceObject<AnimationClip>();
    AnimationCurveTpl<Vector3f> slide;
    KeyframeTpl<Vector3f> from(0.0f, Vector3f(0, 0, 0));
    KeyframeTpl<Vector3f> to(1.0f, Vector3f(2, 0, 0));
    from.inSlope = from.outSlope = to.inSlope = to.outSlope = Vector3f(2, 0, 0);
    slide.AddKey(from);
    slide.AddKey(to);
    clips[1]->AddPositionCurve(slide, "Body");
    clips[1]->BuildMuscleClip();

    controller = ProduceObject<AnimatorController>();
    ControllerCompileOutput compiled;
    ASSERT_TRUE(CompileControllerText("actor.json", kController, *controller, compiled));
    dynamic_array<PPtr<AnimationClip>> list(MemLabelIdentifier::DynamicArray);
    list.push_back(PPtr<AnimationClip>(clips[0]));
    list.push_back(PPtr<AnimationClip>(clips[1]));
    controller->SetAnimationClips(list);
    controller->PostLoad(0);

    static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
    static const char* const kPlain[] = {"Transform", nullptr};
    actor = CreateGameObjectWithComponents("Actor", kAnimated);
    GameObject* body = CreateGameObjectWithComponents("Body", kPlain);
    Transform& bodyTransform = *body->QueryComponent<Transform>();
    ASSERT_TRUE(bodyTransform.SetParent(actor->QueryComponent<Transform>()));
    ::Animator& animator = *actor->QueryComponent<::Animator>();
    animator.SetRuntimeAnimatorController(controller);
    GetDirectorManager().ApplyPendingGraphChanges();
    PlayableGraph* graph = animator.GetGraphHandle().Resolve();
    ASSERT_NE(nullptr, graph);

    // The trigger is set before frame k0 is evaluated.
    const int k0 = 41;
    for (int k = 1; k < k0; ++k)
    {
        graph->Evaluate(0, 48000, kVisibleFrame);
        const float t = std::fmod(float(k * kVisibleFrame), 0.5f);
        EXPECT_NEAR(pulseKeys.Evaluate(t), bodyTransform.GetLocalScale().x, 1e-5f) << "frame " << k;
        EXPECT_EQ(0.0f, bodyTransform.GetLocalPosition().x) << "frame " << k;
    }
    const char* hit = "Hit";
    EXPECT_EQ(::Animator::kParameterDone, animator.SetTrigger(int32_t(crc32(0, reinterpret_cast<const Bytef*>(hit), uInt(std::strlen(hit))))));
    // Idle writes defaults: it adds the default x = 0 while it fades out.
    for (int j = 0; j <= 20; ++j)
    {
        graph->Evaluate(0, 48000, kVisibleFrame);
        const float w = std::min(1.0f, float(j * kVisibleFrame / 0.2));
        EXPECT_NEAR(w * 2.0f * float(j * kVisibleFrame), bodyTransform.GetLocalPosition().x, 1e-5f) << "frame k0 + " << j;
    }

    // Once the slide holds its last value, Body is no longer written: no change is dispatched.
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem("AnimatorVisible", 1u << TransformChangeDispatch::kInterestedInLocalChange);
    const TransformAccess access = bodyTransform.GetTransformAccess();
    dispatch.SetSystemInterested(*access.hierarchy, access.index, system, true);
    dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
    dispatch.GetAndClearChangedTransforms(system, changed);
    for (int j = 21; j <= 80; ++j)
    {
        graph->Evaluate(0, 48000, kVisibleFrame);
        changed.clear();
        const uint32_t count = dispatch.GetAndClearChangedTransforms(system, changed);
        // The frames that reach the end (in float steps) still move Body onto x = 2.
        const bool holding = (j - 1) * kVisibleFrame > 1.0 + 1e-6;
        EXPECT_EQ(holding ? 0u : 1u, count) << "frame k0 + " << j;
    }
    EXPECT_NEAR(2.0f, bodyTransform.GetLocalPosition().x, 1e-6f);
    dispatch.UnregisterSystem(system);
}
