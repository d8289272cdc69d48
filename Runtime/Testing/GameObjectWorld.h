// Test and benchmark set-up of a world of game objects: the classes of game objects and
// transforms, with the caller's own classes, registered and numbered; the post-load order; the
// messages numbered, with the caller's handlers; the Transform class initialised; and an active
// scene. Once per process.
#pragma once
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

// The same set-up for classes registered by the caller (the build's whole class list, say):
// numbers the types, then the game-object classes, messages and the active scene.
inline void InitializeGameObjectWorldForRegisteredClasses(void (*registerMessageHandlers)(MessageHandler& handler) = nullptr)
{
    GetTypeRegistry().InitializeAllTypes();
    GameObject::InitializeClass();
    RegisterPostLoadOrder();
    MessageHandler& handler = GetMessageHandler();
    handler.Initialize(TypeOf<Object>());
    Transform::InitializeClass();
    UI::RectTransform::InitializeClass();
    if (registerMessageHandlers != nullptr)
        registerMessageHandlers(handler);
    handler.ResolveCallbacks();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (scenes.GetActiveScene() == nullptr)
        scenes.SetActiveScene(scenes.CreateEmptyScene());
}

inline void InitializeGameObjectWorld(void (*registerClasses)(), void (*registerMessageHandlers)(MessageHandler& handler) = nullptr)
{
    static bool s_Initialized = false;
    if (s_Initialized)
        return;
    s_Initialized = true;
    EditorExtension::RegisterClass("Core");
    Kestu::Component::RegisterClass("Core");
    GameObject::RegisterClass("Core");
    NamedObject::RegisterClass("Core");
    Transform::RegisterClass("Core");
    UI::RectTransform::RegisterClass("Core");
    if (registerClasses != nullptr)
        registerClasses();
    InitializeGameObjectWorldForRegisteredClasses(registerMessageHandlers);
}
