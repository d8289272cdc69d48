// The internal calls of scene management that need only the runtime scene manager: the scene
// list, the active scene, moving a root between scenes, a scene's facts, Object.DontDestroyOnLoad
// and GameObject.scene. Scripts name a scene by its handle (0 is none).
#pragma once
#include <cstdint>

class Scene;

void RegisterSceneManagerBindings();

// The scene of a handle scripts pass; null for 0, an unknown handle or no scene manager.
Scene* SceneForScripting(int32_t handle);
// The handle scripts get for a scene; 0 for none.
int32_t SceneHandleForScripting(const Scene* scene);
