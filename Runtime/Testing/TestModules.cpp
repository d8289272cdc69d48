#include "Runtime/Testing/TestModules.h"
#include <cstddef>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/RegisterAllInternalCalls.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
// The descriptions set up so far; past the last slot a description is set up again, which
// registers the same records once more.
constexpr size_t kMaxDescriptions = 64;
const TestModules* s_SetUp[kMaxDescriptions];
size_t s_SetUpCount = 0;
bool s_ModulesLoaded = false;
// The description whose module selection the walks see, and the one whose message handlers the
// game-object world holds: a binary's suites take turns in any order, and each gets its own back.
const TestModules* s_Selection = nullptr;
const TestModules* s_World = nullptr;
uint32_t s_WorldTypeCount = 0;

bool WasSetUp(const TestModules& modules)
{
    for (size_t i = 0; i < s_SetUpCount; ++i)
        if (s_SetUp[i] == &modules)
            return true;
    if (s_SetUpCount < kMaxDescriptions)
        s_SetUp[s_SetUpCount++] = &modules;
    return false;
}

void SetUpGameObjectsOverNumberedTypes(void (*messageHandlers)(MessageHandler& handler))
{
    GameObject::InitializeClass();
    RegisterPostLoadOrder();
    MessageHandler& handler = GetMessageHandler();
    // Registrations are kept by type index: after the types were numbered again the old ones
    // would reach other classes.
    handler.Cleanup();
    handler.Initialize(TypeOf<Object>());
    if (TypeOf<Transform>()->HasTypeIndex())
        Transform::InitializeClass();
    if (TypeOf<UI::RectTransform>()->HasTypeIndex())
        UI::RectTransform::InitializeClass();
    if (messageHandlers != nullptr)
        messageHandlers(handler);
    handler.ResolveCallbacks();
}

void SetUpWorldOf(const TestModules& modules)
{
    SetUpGameObjectsOverNumberedTypes(modules.messageHandlers);
    s_World = &modules;
    s_WorldTypeCount = GetTypeRegistry().GetTypeCount();
}

// The world still holds the description's handlers: nobody emptied the handler or registered
// classes (which numbers the types again) since.
bool WorldIsOf(const TestModules& modules)
{
    return s_World == &modules && GetMessageHandler().GetClassCount() != 0 && GetTypeRegistry().GetTypeCount() == s_WorldTypeCount;
}

// A description set up before takes back the selection and the world that later ones replaced.
void RestoreTestModules(const TestModules& modules)
{
    if (modules.modules.size() != 0 && s_Selection != &modules)
    {
        SelectModuleDeclarations(modules.modules);
        s_Selection = &modules;
    }
    if (modules.gameObjects && !WorldIsOf(modules))
        SetUpWorldOf(modules);
    if (modules.activeScene)
    {
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        if (scenes.GetActiveScene() == nullptr)
            scenes.SetActiveScene(scenes.CreateEmptyScene());
    }
}
}

void SetUpTestModules(const TestModules& modules)
{
    if (WasSetUp(modules))
    {
        RestoreTestModules(modules);
        return;
    }
    if (modules.modules.size() != 0)
    {
        if (!SelectModuleDeclarations(modules.modules))
        {
            ErrorString("The test names a module this build does not declare");
            RequestProcessExit(1);
            return;
        }
        s_Selection = &modules;
        RegisterDeclaredClasses();
    }
    for (const DeclaredClass& declared : modules.classes)
        declared.registerClass("Core");
    GetTypeRegistry().InitializeAllTypes();
    if (modules.gameObjects)
        SetUpWorldOf(modules);
    if (modules.activeScene)
    {
        RuntimeSceneManager& scenes = GetRuntimeSceneManager();
        if (scenes.GetActiveScene() == nullptr)
            scenes.SetActiveScene(scenes.CreateEmptyScene());
    }

    ModuleRegistry& registry = GetModuleRegistry();
    if (modules.registerModules || modules.loadModules)
        RegisterAllModules(registry);
    if (modules.loadModules && !s_ModulesLoaded)
    {
        s_ModulesLoaded = true;
        registry.moduleLoad.Invoke();
    }
    if (modules.internalCalls)
        RegisterAllInternalCalls();
}

void SetUpTestGameObjects(void (*messageHandlers)(MessageHandler& handler))
{
    GetTypeRegistry().InitializeAllTypes();
    SetUpGameObjectsOverNumberedTypes(messageHandlers);
    s_World = nullptr;
}
