// The internal calls of scene management that load and unload scenes or read the build
// settings' scene list (SceneManager, SceneManagerAPIInternal, SceneUtility).
#pragma once

void RegisterSceneLoadingBindings();
