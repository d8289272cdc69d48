#include "Runtime/Testing/TestModules.h"
#include <cstddef>
#include <string>
#include <vector>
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
// A description by what it says, not where it lives: a call may pass a temporary, whose address a
// later, different temporary can take.
struct DescriptionKey
{
    std::vector<std::string> modules;
    std::vector<void (*)(const char*)> classes;
    void (*messageHandlers)(MessageHandler& handler) = nullptr;
    bool gameObjects = false;
    bool activeScene = false;
    bool registerModules = false;
    bool loadModules = false;
    bool internalCalls = false;

    bool operator==(const DescriptionKey&) const = default;
};

DescriptionKey KeyOf(const TestModules& modules)
{
    DescriptionKey key;
    for (const char* name : modules.modules)
        key.modules.push_back(name);
    for (const DeclaredClass& declared : modules.classes)
        key.classes.push_back(declared.registerClass);
    key.messageHandlers = modules.messageHandlers;
    key.gameObjects = modules.gameObjects;
    key.activeScene = modules.activeScene;
    key.registerModules = modules.registerModules;
    key.loadModules = modules.loadModules;
    key.internalCalls = modules.internalCalls;
    return key;
}

// The descriptions set up so far, in order; made on first use and kept for the process.
std::vector<DescriptionKey>& SetUpDescriptions()
{
    static std::vector<DescriptionKey>* s_SetUp = new std::vector<DescriptionKey>();
    return *s_SetUp;
}
bool s_ModulesLoaded = false;
// The description whose module selection the walks see, and the one whose message handlers the
// game-object world holds (indices into the list; -1 for none): a binary's suites take turns in
// any order, and each gets its own back.
constexpr size_t kNone = size_t(-1);
size_t s_Selection = kNone;
size_t s_World = kNone;
uint32_t s_WorldTypeCount = 0;

// The description's index in the list, where it is added when it is new.
size_t FindOrAdd(const DescriptionKey& key, bool& added)
{
    std::vector<DescriptionKey>& setUp = SetUpDescriptions();
    for (size_t i = 0; i < setUp.size(); ++i)
        if (setUp[i] == key)
        {
            added = false;
            return i;
        }
    setUp.push_back(key);
    added = true;
    return setUp.size() - 1;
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

void SetUpWorldOf(const TestModules& modules, size_t index)
{
    SetUpGameObjectsOverNumberedTypes(modules.messageHandlers);
    s_World = index;
    s_WorldTypeCount = GetTypeRegistry().GetTypeCount();
}

// The world still holds the description's handlers: nobody emptied the handler or registered
// classes (which numbers the types again) since.
bool WorldIsOf(size_t index)
{
    return s_World == index && GetMessageHandler().GetClassCount() != 0 && GetTypeRegistry().GetTypeCount() == s_WorldTypeCount;
}

// A description set up before takes back the selection and the world that later ones replaced.
void RestoreTestModules(const TestModules& modules, size_t index)
{
    if (modules.modules.size() != 0 && s_Selection != index)
    {
        SelectModuleDeclarations(modules.modules);
        s_Selection = index;
    }
    if (modules.gameObjects && !WorldIsOf(index))
        SetUpWorldOf(modules, index);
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
    bool added = false;
    const size_t index = FindOrAdd(KeyOf(modules), added);
    if (!added)
    {
        RestoreTestModules(modules, index);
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
        s_Selection = index;
        RegisterDeclaredClasses();
    }
    for (const DeclaredClass& declared : modules.classes)
        declared.registerClass("Core");
    GetTypeRegistry().InitializeAllTypes();
    if (modules.gameObjects)
        SetUpWorldOf(modules, index);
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

void UnloadTestModules()
{
    if (!s_ModulesLoaded)
        return;
    s_ModulesLoaded = false;
    GetModuleRegistry().moduleUnload.Invoke();
}

void ResetTestModuleSelection()
{
    if (s_Selection == kNone)
        return;
    SelectModuleDeclarations({});
    s_Selection = kNone;
}

void SetUpTestGameObjects(void (*messageHandlers)(MessageHandler& handler))
{
    GetTypeRegistry().InitializeAllTypes();
    SetUpGameObjectsOverNumberedTypes(messageHandlers);
    s_World = kNone;
}
