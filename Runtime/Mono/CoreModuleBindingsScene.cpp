// The static bodies of scene management: scripts name a scene by its handle (0 is none), and
// each body turns it into the runtime scene manager's record.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PreloadManager/SceneLoading.h"
#include "Runtime/Mono/CoreModuleBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
Scene* SceneForScripting(int32_t handle)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    return handle != 0 && manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
}

int32_t SceneHandleForScripting(const Scene* scene)
{
    return scene != nullptr ? scene->GetHandle() : 0;
}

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

int32_t SceneManager_get_sceneCount()
{
    return int32_t(GetRuntimeSceneManager().GetSceneCount());
}

int32_t SceneManager_get_sceneCountInBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

void SceneManager_GetActiveScene_Injected(int32_t* result)
{
    *result = SceneHandleForScripting(GetRuntimeSceneManager().GetActiveScene());
}

MonoBoolean SetActiveSceneForScripting(int32_t handle, ScriptingExceptionPtr* exception)
{
    Scene* scene = SceneForScripting(handle);
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    if (scene == nullptr)
        *exception = CreateArgumentException("SceneManager.SetActiveScene failed; invalid scene");
    else if (scene == &manager.GetDontDestroyOnLoadScene())
        *exception = CreateArgumentException("SceneManager.SetActiveScene failed; the internal DontDestroyOnLoad scene cannot be set active.");
    else if (scene->GetLoadState() == kSceneLoaded)
        return manager.SetActiveScene(scene) ? 1 : 0;
    else
        *exception = CreateArgumentException("SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active",
            scene->GetName().c_str());
    return 0;
}

MonoBoolean SceneManager_SetActiveScene_Injected(const int32_t* handle)
{
    ScriptingExceptionPtr exception = nullptr;
    const MonoBoolean result = SetActiveSceneForScripting(*handle, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return result;
}

void SceneManager_GetSceneByName_Injected(ScriptingStringPtr name, int32_t* result)
{
    ScriptingStringArgument text(name);
    *result = SceneHandleForScripting(GetRuntimeSceneManager().GetSceneByName(text.c_str()));
}

void SceneManager_GetSceneByBuildIndex_Injected(int32_t buildIndex, int32_t* result)
{
    if (buildIndex < 0 || buildIndex >= SceneManager_get_sceneCountInBuildSettings())
        ScriptingRaiseException(CreateArgumentException(
            "GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build settings use the menu File->Build Settings...", buildIndex));
    *result = SceneHandleForScripting(GetRuntimeSceneManager().GetSceneByBuildIndex(buildIndex));
}

void SceneManager_GetSceneAt_Injected(int32_t index, int32_t* result)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    if (index < 0 || size_t(index) >= manager.GetSceneCount())
        ScriptingRaiseException(CreateIndexOutOfRangeException("Scene index \"%d\" is out of range.", index));
    *result = SceneHandleForScripting(manager.GetSceneAt(size_t(index)));
}

ScriptingObjectPtr SceneManager_UnloadSceneAsyncInternal_Injected(const int32_t* handle, int32_t options)
{
    Scene* scene = SceneForScripting(*handle);
    if (scene == nullptr)
        ScriptingRaiseException(CreateArgumentException("Scene to unload is invalid"));
    return WrapSceneOperation(GetRuntimeSceneManager().UnloadSceneAsync(scene, options));
}

ScriptingExceptionPtr MoveGameObjectToSceneForScripting(GameObject* gameObject, int32_t handle)
{
    if (gameObject == nullptr)
        return CreateArgumentNullException("go");
    Scene* scene = SceneForScripting(handle);
    if (scene == nullptr)
        return CreateArgumentException("Destination scene is not valid");
    if (scene->GetLoadState() == kSceneNotLoaded)
        return CreateArgumentException("Destination scene is not loaded");
    Transform* transform = gameObject->QueryTransform();
    if (transform == nullptr || transform->GetParent() != nullptr)
        return CreateArgumentException("Gameobject is not a root in a scene");
    GetRuntimeSceneManager().MoveRootToScene(*gameObject, *transform, *scene);
    return nullptr;
}

void SceneManager_MoveGameObjectToScene_Injected(ScriptingObjectPtr gameObject, const int32_t* handle)
{
    ScriptingExceptionPtr exception = MoveGameObjectToSceneForScripting(ScriptingObjectToNative<GameObject>(gameObject), *handle);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
}

struct ScriptLoadSceneParameters
{
    int32_t loadSceneMode;
    int32_t localPhysicsMode;
};

ScriptingObjectPtr LoadSceneAsyncForScripting(ScriptingStringPtr sceneName, int32_t buildIndex, const ScriptLoadSceneParameters* parameters,
    MonoBoolean mustCompleteNextFrame)
{
    ScriptingStringArgument name(sceneName);
    LoadSceneParameters native;
    native.loadSceneMode = parameters->loadSceneMode;
    native.localPhysicsMode = parameters->localPhysicsMode;
    AsyncOperation* operation = GetRuntimeSceneManager().LoadSceneAsync(name.c_str(), buildIndex, native, mustCompleteNextFrame != 0);
    return WrapSceneOperation(operation);
}

ScriptingObjectPtr SceneManagerAPIInternal_LoadSceneAsyncNameIndexInternal_Injected(ScriptingStringPtr sceneName, int32_t buildIndex,
    const ScriptLoadSceneParameters* parameters, MonoBoolean mustCompleteNextFrame)
{
    return LoadSceneAsyncForScripting(sceneName, buildIndex, parameters, mustCompleteNextFrame);
}

MonoBoolean Scene_IsValidInternal(int32_t handle)
{
    return SceneForScripting(handle) != nullptr ? 1 : 0;
}

ScriptingStringPtr Scene_GetPathInternal(int32_t handle)
{
    const Scene* scene = SceneForScripting(handle);
    return scene != nullptr ? ScriptingStringNewLen(scene->GetPath().c_str(), scene->GetPath().size()) : nullptr;
}

ScriptingStringPtr Scene_GetNameInternal(int32_t handle)
{
    const Scene* scene = SceneForScripting(handle);
    return scene != nullptr ? ScriptingStringNewLen(scene->GetName().c_str(), scene->GetName().size()) : nullptr;
}

MonoBoolean Scene_GetIsLoadedInternal(int32_t handle)
{
    const Scene* scene = SceneForScripting(handle);
    return scene != nullptr && scene->GetLoadState() == kSceneLoaded ? 1 : 0;
}

int32_t Scene_GetBuildIndexInternal(int32_t handle)
{
    const Scene* scene = SceneForScripting(handle);
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

ScriptingStringPtr SceneUtility_GetScenePathByBuildIndex(int32_t buildIndex)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    const basic_string path = settings != nullptr ? settings->GetScenePathName(buildIndex) : basic_string();
    return ScriptingStringNewLen(path.c_str(), path.size());
}
}

void RegisterCoreModuleSceneBindings()
{
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::get_sceneCount", &SceneManager_get_sceneCount);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings", &SceneManager_get_sceneCountInBuildSettings);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::GetActiveScene_Injected", &SceneManager_GetActiveScene_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::SetActiveScene_Injected", &SceneManager_SetActiveScene_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::GetSceneByName_Injected", &SceneManager_GetSceneByName_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::GetSceneByBuildIndex_Injected", &SceneManager_GetSceneByBuildIndex_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::GetSceneAt_Injected", &SceneManager_GetSceneAt_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::UnloadSceneAsyncInternal_Injected", &SceneManager_UnloadSceneAsyncInternal_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::MoveGameObjectToScene_Injected", &SceneManager_MoveGameObjectToScene_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManagerAPIInternal::LoadSceneAsyncNameIndexInternal_Injected",
        &SceneManagerAPIInternal_LoadSceneAsyncNameIndexInternal_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::IsValidInternal", &Scene_IsValidInternal);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::GetPathInternal", &Scene_GetPathInternal);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::GetNameInternal", &Scene_GetNameInternal);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::GetIsLoadedInternal", &Scene_GetIsLoadedInternal);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::GetBuildIndexInternal", &Scene_GetBuildIndexInternal);
    AddCoreBinding("KestuEngine.SceneManagement.SceneUtility::GetScenePathByBuildIndex", &SceneUtility_GetScenePathByBuildIndex);
}
