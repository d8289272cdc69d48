// Host controls of the music and level-flow tests, apart from the game host's own: animator
// controllers compiled from a description with the test's own behaviour assets, empty named
// scenes to activate, and read-backs of the time scale and the listener pause that the managed
// side has no getter for.
#include <string>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
// The controller of the description, each behaviour of its list the given asset of that
// script's class (the animator clones every entry). Null (logged) when the description is
// refused or an asset is missing.
ScriptingObjectPtr GameAnimators_NewController(ScriptingStringPtr description, ScriptingArrayPtr assets)
{
    AnimatorController* controller = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
    ControllerCompileOutput output;
    const basic_string text = ScriptingStringToUTF8(description);
    if (!CompileControllerText("test.json", std::string(text.c_str()), *controller, output))
    {
        ErrorString(("A test controller was refused: " + (output.errors.empty() ? std::string() : output.errors.front())).c_str());
        DestroySingleObject(controller);
        return nullptr;
    }
    const int64_t count = assets != nullptr ? ScriptingArrayLength(assets) : 0;
    dynamic_array<PPtr<MonoBehaviour>> behaviours(MemLabelIdentifier::DynamicArray);
    for (const std::string& script : output.behaviourScripts)
    {
        MonoBehaviour* found = nullptr;
        for (int64_t i = 0; found == nullptr && i < count; ++i)
        {
            ScriptingObjectPtr asset = *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(assets, int32_t(i)));
            MonoBehaviour* native = asset != nullptr ? ScriptingObjectToNative<MonoBehaviour>(asset) : nullptr;
            if (native != nullptr && script == ScriptingClassGetName(native->GetScriptClass()))
                found = native;
        }
        if (found == nullptr)
        {
            ErrorString(("The test controller has no asset for its behaviour " + script).c_str());
            DestroySingleObject(controller);
            return nullptr;
        }
        behaviours.push_back(PPtr<MonoBehaviour>(found));
    }
    controller->SetBehaviours(behaviours, controller->GetBehaviourVectorDescription());
    controller->PostLoad(0);
    return GetOrCreateScriptingWrapper(controller);
}

// A mixer group of no mixer: enough for the states that compare a source's group.
ScriptingObjectPtr GameAnimators_NewMixerGroup(ScriptingStringPtr name)
{
    AudioMixerGroup* group = ProduceObject<AudioMixerGroup>(MemLabelIdentifier::Audio);
    group->SetName(ScriptingStringToUTF8(name).c_str());
    group->PostLoad(kPostLoadModeCreated);
    return GetOrCreateScriptingWrapper(group);
}

// A loaded empty scene of the given name (no path, outside the build list).
void GameScenes_NewScene(ScriptingStringPtr name)
{
    Scene* scene = GetRuntimeSceneManager().CreateEmptyScene();
    if (scene != nullptr)
        scene->SetName(ScriptingStringToUTF8(name).c_str());
}

float GameScenes_TimeScale()
{
    return GetTimeManager().GetTimeScale();
}

bool GameScenes_ListenerPaused()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && audio->GetPause();
}

void RegisterMusicFlowCalls()
{
    ScriptingAddInternalCall("KestuTest.GameAnimators::NewController", reinterpret_cast<const void*>(&GameAnimators_NewController));
    ScriptingAddInternalCall("KestuTest.GameAnimators::NewMixerGroup", reinterpret_cast<const void*>(&GameAnimators_NewMixerGroup));
    ScriptingAddInternalCall("KestuTest.GameScenes::NewScene", reinterpret_cast<const void*>(&GameScenes_NewScene));
    ScriptingAddInternalCall("KestuTest.GameScenes::TimeScale", reinterpret_cast<const void*>(&GameScenes_TimeScale));
    ScriptingAddInternalCall("KestuTest.GameScenes::ListenerPaused", reinterpret_cast<const void*>(&GameScenes_ListenerPaused));
}

[[maybe_unused]] const bool s_MusicFlowExtended = AddManagedTestHostExtension({&RegisterMusicFlowCalls, nullptr});
}
