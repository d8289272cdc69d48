// The static bodies of scene management that load and unload scenes or read the build
// settings' scene list. Scripts name a scene by its handle (0 is none); the scene manager's
// own records are bound in Runtime/SceneManager/SceneManagerBindings.cpp.
#include "Runtime/PreloadManager/SceneLoadingBindings.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PreloadManager/SceneLoading.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneManagerBindings.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// The operation's reference passes to a new managed object made without its constructor; the
// object's finaliser gives it back.
ScriptingObjectPtr WrapSceneOperation(AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(GetCoreScriptingClasses().asyncOperation);
    *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize) = operation;
    operation->SetManagedObject(wrapper);
    return wrapper;
}

int32_t SceneManager_get_sceneCountInBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

void SceneManager_GetSceneByBuildIndex_Injected(int32_t buildIndex, int32_t* result)
{
    if (buildIndex < 0 || buildIndex >= SceneManager_get_sceneCountInBuildSettings())
        ScriptingRaiseException(CreateArgumentException(
            "GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build settings use the menu File->Build Settings...", buildIndex));
    *result = SceneHandleForScripting(GetRuntimeSceneManager().GetSceneByBuildIndex(buildIndex));
}

ScriptingObjectPtr SceneManager_UnloadSceneAsyncInternal_Injected(const int32_t* handle, int32_t options)
{
    Scene* scene = SceneForScripting(*handle);
    if (scene == nullptr)
        ScriptingRaiseException(CreateArgumentException("Scene to unload is invalid"));
    return WrapSceneOperation(GetRuntimeSceneManager().UnloadSceneAsync(scene, options));
}

struct ScriptLoadSceneParameters
{
    int32_t loadSceneMode;
    int32_t localPhysicsMode;
};

ScriptingObjectPtr LoadSceneAsyncForScripting(ScriptingStringPtr sceneName, int32_t buildIndex, const ScriptLoadSceneParameters* parameters,
    ScriptingBool mustCompleteNextFrame)
{
    ScriptingStringArgument name(sceneName);
    LoadSceneParameters native;
    native.loadSceneMode = parameters->loadSceneMode;
    native.localPhysicsMode = parameters->localPhysicsMode;
    AsyncOperation* operation = GetRuntimeSceneManager().LoadSceneAsync(name.c_str(), buildIndex, native, mustCompleteNextFrame != 0);
    return WrapSceneOperation(operation);
}

ScriptingObjectPtr SceneManagerAPIInternal_LoadSceneAsyncNameIndexInternal_Injected(ScriptingStringPtr sceneName, int32_t buildIndex,
    const ScriptLoadSceneParameters* parameters, ScriptingBool mustCompleteNextFrame)
{
    return LoadSceneAsyncForScripting(sceneName, buildIndex, parameters, mustCompleteNextFrame);
}

ScriptingStringPtr SceneUtility_GetScenePathByBuildIndex(int32_t buildIndex)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    const basic_string path = settings != nullptr ? settings->GetScenePathName(buildIndex) : basic_string();
    return ScriptingStringNewLen(path.c_str(), path.size());
}
}

void RegisterSceneLoadingBindings()
{
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings", &SceneManager_get_sceneCountInBuildSettings);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::GetSceneByBuildIndex_Injected", &SceneManager_GetSceneByBuildIndex_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::UnloadSceneAsyncInternal_Injected", &SceneManager_UnloadSceneAsyncInternal_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManagerAPIInternal::LoadSceneAsyncNameIndexInternal_Injected",
        &SceneManagerAPIInternal_LoadSceneAsyncNameIndexInternal_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneUtility::GetScenePathByBuildIndex", &SceneUtility_GetScenePathByBuildIndex);
}
