// The scene objects around a scene load: destroying the game objects of the scenes a load
// replaces, and the engine maintenance after a loaded scene's objects are awake. Main thread,
// inside the scene loader's integration step.
#pragma once
#include "Runtime/Containers/DynamicArray.h"

// Appends the instance IDs of every loaded game object that is neither persistent nor marked
// Object::kHideFlagDontSave.
void CollectDestroyableGameObjects(dynamic_array<int32_t>& instanceIDs);
// Marks the loaded scenes as unloading, destroys every destroyable game object (roots first,
// then whatever is left), lets the scene manager finish the unloading scenes, invokes the
// after-level-unload hooks and prints "UnloadTime: %f ms\n".
void DestroySceneGameObjects();
// After a loaded scene's objects are awake: the after-level-loaded hooks, graphics state
// invalidated, once-only messages forgotten, a full managed collection, the physics manager's
// post-load, the delayed calls of the after-loading pass (mode 16), and the current quality
// level applied again.
void AfterSceneLoadMaintenance();

// The last maintenance step: the quality settings (Runtime/Settings, above this layer) install it at
// start-up to apply their current level again. Null removes it.
typedef void (*AfterSceneLoadQualityStep)();
void SetAfterSceneLoadQualityStep(AfterSceneLoadQualityStep step);
