// The static bodies of scene management that only read or change the runtime scene manager's
// records; each turns a handle into the manager's record. Loading, unloading and the build
// settings' scenes are bound with scene loading (Runtime/PreloadManager/SceneLoadingBindings.cpp).
#include "Runtime/SceneManager/SceneManagerBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

Scene* SceneForScripting(int32_t handle)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    return handle != 0 && manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
}

int32_t SceneHandleForScripting(const Scene* scene)
{
    return scene != nullptr ? scene->GetHandle() : 0;
}

namespace
{
int32_t SceneManager_get_sceneCount()
{
    return int32_t(GetRuntimeSceneManager().GetSceneCount());
}

void SceneManager_GetActiveScene_Injected(int32_t* result)
{
    *result = SceneHandleForScripting(GetRuntimeSceneManager().GetActiveScene());
}

ScriptingBool SetActiveSceneForScripting(int32_t handle, ScriptingExceptionPtr* exception)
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

ScriptingBool SceneManager_SetActiveScene_Injected(const int32_t* handle)
{
    ScriptingExceptionPtr exception = nullptr;
    const ScriptingBool result = SetActiveSceneForScripting(*handle, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return result;
}

void SceneManager_GetSceneByName_Injected(ScriptingStringPtr name, int32_t* result)
{
    ScriptingStringArgument text(name);
    *result = SceneHandleForScripting(GetRuntimeSceneManager().GetSceneByName(text.c_str()));
}

void SceneManager_GetSceneAt_Injected(int32_t index, int32_t* result)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    if (index < 0 || size_t(index) >= manager.GetSceneCount())
        ScriptingRaiseException(CreateIndexOutOfRangeException("Scene index \"%d\" is out of range.", index));
    *result = SceneHandleForScripting(manager.GetSceneAt(size_t(index)));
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

ScriptingBool Scene_IsValidInternal(int32_t handle)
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

ScriptingBool Scene_GetIsLoadedInternal(int32_t handle)
{
    const Scene* scene = SceneForScripting(handle);
    return scene != nullptr && scene->GetLoadState() == kSceneLoaded ? 1 : 0;
}

int32_t Scene_GetBuildIndexInternal(int32_t handle)
{
    const Scene* scene = SceneForScripting(handle);
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

// Object and GameObject

void Object_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    Object& object = CoreBindingReceiver<Object>(target);
    GetRuntimeSceneManager().DontDestroyOnLoad(&object);
}

void GameObject_get_scene_Injected(ScriptingObjectPtr self, int32_t* sceneHandle)
{
    const Transform* transform = CoreBindingReceiver<GameObject>(self).QueryTransform();
    *sceneHandle = SceneHandleForScripting(transform != nullptr ? transform->GetScene() : nullptr);
}
}

void RegisterSceneManagerBindings()
{
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::get_sceneCount", &SceneManager_get_sceneCount);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::GetActiveScene_Injected", &SceneManager_GetActiveScene_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::SetActiveScene_Injected", &SceneManager_SetActiveScene_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::GetSceneByName_Injected", &SceneManager_GetSceneByName_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::GetSceneAt_Injected", &SceneManager_GetSceneAt_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.SceneManager::MoveGameObjectToScene_Injected", &SceneManager_MoveGameObjectToScene_Injected);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::IsValidInternal", &Scene_IsValidInternal);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::GetPathInternal", &Scene_GetPathInternal);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::GetNameInternal", &Scene_GetNameInternal);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::GetIsLoadedInternal", &Scene_GetIsLoadedInternal);
    AddCoreBinding("KestuEngine.SceneManagement.Scene::GetBuildIndexInternal", &Scene_GetBuildIndexInternal);

    AddCoreBinding("KestuEngine.Object::DontDestroyOnLoad", &Object_DontDestroyOnLoad);
    AddCoreBinding("KestuEngine.GameObject::get_scene_Injected", &GameObject_get_scene_Injected);
}
