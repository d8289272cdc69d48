// Shared by the suites that add script components to game objects: the build's classes, the
// modules, the attribute cache and an active scene, each made once.
#pragma once
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace startuptest
{
inline void PrepareScriptComponentWorld()
{
    RegisterStartupTestClasses();
    GameObject::InitializeClass();
    InitializeBehaviourManagers();
    RegisterAllModules(GetModuleRegistry());
    if (GetManagedAttributeManager() == nullptr)
        InitializeManagedAttributeManager();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (scenes.GetActiveScene() == nullptr)
        scenes.SetActiveScene(scenes.CreateEmptyScene());
}
}
