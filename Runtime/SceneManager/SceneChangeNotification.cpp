#include "Runtime/SceneManager/SceneChangeNotification.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

void NotifyGameObjectSceneChanged(GameObject& gameObject, Scene* newScene, Scene* oldScene)
{
    if (newScene == oldScene)
        return;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeGameObjectSceneChange.Invoke(&gameObject, oldScene);
    const int32_t newHandle = newScene != nullptr ? newScene->GetHandle() : 0;
    const int32_t oldHandle = oldScene != nullptr ? oldScene->GetHandle() : 0;
    if (newHandle != oldHandle)
        callbacks.afterGameObjectSceneChange.Invoke(&gameObject);
}
