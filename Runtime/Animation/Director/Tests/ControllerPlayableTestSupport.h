// Controllers compiled from descriptions by the content builder's compiler, with real clips, and
// a controller playable playing one in a graph.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationBlendTreePlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace controllertest
{
// Two states A and B of clips A and B; a trigger "Go" starts a fixed 0.25 s transition A -> B.
inline const char* kTwoStates = R"({"name": "Two", "clips": ["A", "B"],
    "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Flag", "type": "bool"}, {"name": "Speed", "type": "float", "default": 1.5},
        {"name": "Count", "type": "int", "default": 4}],
    "layers": [{"name": "Base", "stateMachine": {"defaultState": "A", "states": [
        {"name": "A", "motion": "A", "transitions": [{"to": "B", "duration": 0.25, "fixedDuration": true,
            "conditions": [{"parameter": "Go", "mode": "if"}]}]},
        {"name": "B", "motion": "B"}]}}]})";

inline uint32_t Hash(const char* text)
{
    return CRC32OfText(text);
}

class ControllerFixture : public ::testing::Test
{
protected:
    ControllerFixture()
    {
        SetUpTestModules({.modules = {"Animation"}, .loadModules = true});
        graph = PlayableGraph::Create("Controller");
    }
    ~ControllerFixture() override
    {
        GetDirectorManager().DestroyAllGraphs();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }

    // Null (with the compiler's errors reported) when the description is refused.
    AnimatorController* Compile(const std::string& text, uint32_t clipCount)
    {
        AnimatorController* controller = ProduceObject<AnimatorController>();
        m_Objects.push_back(controller);
        ControllerCompileOutput output;
        if (!CompileControllerText("test.json", text, *controller, output))
        {
            for (const std::string& error : output.errors)
                ADD_FAILURE() << error;
            return nullptr;
        }
        dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
        for (uint32_t i = 0; i < clipCount; ++i)
        {
            AnimationClip* clip = ProduceObject<AnimationClip>();
            m_Objects.insert(m_Objects.begin(), clip);
            clips.push_back(PPtr<AnimationClip>(clip));
        }
        controller->SetAnimationClips(clips);
        controller->PostLoad(0);
        return controller;
    }

    AnimatorControllerPlayable* Play(RuntimeAnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = graph->CreatePlayable<AnimatorControllerPlayable>();
        playable->SetAnimatorController(controller);
        return playable;
    }

    AnimationStateMachineMixerPlayable* LayerMixer(AnimatorControllerPlayable& playable, int32_t layer)
    {
        return dynamic_cast<AnimationStateMachineMixerPlayable*>(playable.GetLayerMixer()->GetInputPlayable(layer));
    }

    PlayableGraph* graph;
    std::vector<Object*> m_Objects;
};
} // namespace controllertest
