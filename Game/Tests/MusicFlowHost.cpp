// Host controls of the music and level-flow tests, apart from the game host's own: animator
// controllers compiled from a description with the test's own behaviour assets, a log of the
// trigger calls that reach animators, a count of the director's phase computations, empty named scenes to activate, and read-backs of the time
// scale and the listener pause that the managed side has no getter for.
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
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

// The trigger calls scripts made, in order ("set <name>", "reset #<id>"): each is logged, then
// handed to the engine's own body.
std::vector<std::string> s_TriggerCalls;
typedef void (*TriggerByName)(ScriptingObjectPtr, ScriptingStringPtr);
typedef void (*TriggerByID)(ScriptingObjectPtr, int32_t);
TriggerByName s_SetTriggerString = nullptr;
TriggerByName s_ResetTriggerString = nullptr;
TriggerByID s_SetTriggerID = nullptr;
TriggerByID s_ResetTriggerID = nullptr;

void LogTrigger(const char* call, ScriptingStringPtr name)
{
    s_TriggerCalls.push_back(std::string(call) + " " + (name != nullptr ? ScriptingStringToUTF8(name).c_str() : "null"));
}

void LogTrigger(const char* call, int32_t id)
{
    s_TriggerCalls.push_back(std::string(call) + " #" + std::to_string(id));
}

void Animator_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    LogTrigger("set", name);
    s_SetTriggerString(self, name);
}

void Animator_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    LogTrigger("reset", name);
    s_ResetTriggerString(self, name);
}

void Animator_SetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    LogTrigger("set", id);
    s_SetTriggerID(self, id);
}

void Animator_ResetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    LogTrigger("reset", id);
    s_ResetTriggerID(self, id);
}

// The calls logged since the last take, oldest first.
ScriptingArrayPtr GameAnimators_TakeTriggerLog()
{
    ScriptingClassPtr stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");
    ScriptingArrayPtr calls = ScriptingArrayNew(stringClass, sizeof(void*), int64_t(s_TriggerCalls.size()));
    for (size_t i = 0; i < s_TriggerCalls.size(); ++i)
        ScriptingArraySetObject(calls, int32_t(i), reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(s_TriggerCalls[i].c_str())));
    s_TriggerCalls.clear();
    return calls;
}

// The engine's trigger bodies, wrapped by the logging ones above.
template<class Body>
void WrapTriggerCall(const char* name, Body& engineBody, Body logged)
{
    engineBody = reinterpret_cast<Body>(FindScriptingInternalCall(name));
    if (engineBody == nullptr)
    {
        ErrorString((std::string("The trigger log finds no engine body for ") + name).c_str());
        return;
    }
    ScriptingAddInternalCall(name, reinterpret_cast<const void*>(logged));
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
    ScriptingAddInternalCall("KestuTest.GameAnimators::TakeTriggerLog", reinterpret_cast<const void*>(&GameAnimators_TakeTriggerLog));
    WrapTriggerCall("KestuEngine.Animator::SetTriggerString", s_SetTriggerString, &Animator_SetTriggerString);
    WrapTriggerCall("KestuEngine.Animator::ResetTriggerString", s_ResetTriggerString, &Animator_ResetTriggerString);
    WrapTriggerCall("KestuEngine.Animator::SetTriggerID", s_SetTriggerID, &Animator_SetTriggerID);
    WrapTriggerCall("KestuEngine.Animator::ResetTriggerID", s_ResetTriggerID, &Animator_ResetTriggerID);
    ScriptingAddInternalCall("KestuTest.GameScenes::NewScene", reinterpret_cast<const void*>(&GameScenes_NewScene));
    ScriptingAddInternalCall("KestuTest.GameScenes::TimeScale", reinterpret_cast<const void*>(&GameScenes_TimeScale));
    ScriptingAddInternalCall("KestuTest.GameScenes::ListenerPaused", reinterpret_cast<const void*>(&GameScenes_ListenerPaused));
}

// The director's phase step, to show it runs only for subscribers.
[[maybe_unused]] const bool s_PhaseCounted = CountManagedCalls("MusicDirector:Phase");
[[maybe_unused]] const bool s_MusicFlowExtended = AddManagedTestHostExtension({&RegisterMusicFlowCalls, nullptr});
}
