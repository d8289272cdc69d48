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

bool WasSetUp(const TestModules& modules)
{
    for (size_t i = 0; i < s_SetUpCount; ++i)
        if (s_SetUp[i] == &modules)
            return true;
    if (s_SetUpCount < kMaxDescriptions)
        s_SetUp[s_SetUpCount++] = &modules;
    return false;
}

// The description whose handlers were set up last, and the number of types then.
const TestModules* s_HandlersDescription = nullptr;
uint32_t s_HandlersTypeCount = 0;

void SetUpGameObjectsOverNumberedTypes(void (*messageHandlers)(MessageHandler& handler))
{
    s_HandlersTypeCount = GetTypeRegistry().GetTypeCount();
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
}

void SetUpTestModules(const TestModules& modules)
{
    // Another description, or a suite registering classes of its own, may have numbered more
    // types since this one was set up: the message handlers, kept by type index, are set up
    // over the present numbering once more.
    if (WasSetUp(modules))
    {
        if (modules.gameObjects && (s_HandlersDescription != &modules || s_HandlersTypeCount != GetTypeRegistry().GetTypeCount()))
            SetUpGameObjectsOverNumberedTypes(modules.messageHandlers);
        s_HandlersDescription = &modules;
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
        RegisterDeclaredClasses();
    }
    for (const DeclaredClass& declared : modules.classes)
        declared.registerClass("Core");
    GetTypeRegistry().InitializeAllTypes();
    if (modules.gameObjects)
        SetUpGameObjectsOverNumberedTypes(modules.messageHandlers);
    s_HandlersDescription = &modules;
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
}
