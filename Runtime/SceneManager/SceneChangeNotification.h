// Tells the engine's listeners that a game object's root moved from one scene to another (either
// may be null): the object-scene-changed hooks when the scenes differ, then the scene-handle hook
// when their handles differ.
#pragma once

class GameObject;
class Scene;

void NotifyGameObjectSceneChanged(GameObject& gameObject, Scene* newScene, Scene* oldScene);
