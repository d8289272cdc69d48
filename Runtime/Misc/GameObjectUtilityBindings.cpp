// The bodies of the object and game-object internal calls built on the game-object rules
// (Runtime/Misc/GameObjectUtility.h). A script class is added through the scripting bridge
// (Runtime/Scripting/ScriptComponentServices.h), which makes its script asset when needed.
#include "Runtime/Misc/GameObjectUtilityBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
ScriptingStringPtr ObjectToStringForScripting(ScriptingObjectPtr object)
{
    const basic_string text = ObjectToString(ScriptingObjectToNative<Object>(object));
    return ScriptingStringNewLen(text.c_str(), text.size());
}

ScriptingStringPtr Object_ToString(ScriptingObjectPtr object)
{
    return ObjectToStringForScripting(object);
}

// The managed class of a type, for adding it; null (reported) when it cannot be added.
Kestu::Component* AddComponentWithType(GameObject& gameObject, ScriptingObjectPtr type, basic_string& error)
{
    const int32_t gameObjectID = gameObject.GetInstanceID();
    ScriptingClassPtr klass = ScriptingClassFromSystemType(type);
    if (klass == nullptr)
    {
        DebugStringToFile("AddComponent asking for invalid type", kLogModeScriptingWarning, __FILE__, __LINE__, gameObjectID);
        return nullptr;
    }
    ScriptingClassPtr monoBehaviourClass = GetCoreScriptingClasses().monoBehaviour;
    if (klass == monoBehaviourClass)
    {
        DebugStringToFile("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
            kLogModeError, __FILE__, __LINE__, gameObjectID);
        return nullptr;
    }
    if (monoBehaviourClass != nullptr && ScriptingClassHasParent(klass, monoBehaviourClass))
        return AddComponentForScriptClass(gameObject, klass, &error);
    const char* className = ScriptingClassGetName(klass);
    const TypeRecord* nativeType = FindTypeByName(className);
    if (nativeType == nullptr)
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, gameObjectID,
            "AddComponent asking for \"%s\" which is not a Kestu engine type.", className);
        return nullptr;
    }
    return AddComponent(gameObject, nativeType, nullptr, &error);
}

ScriptingObjectPtr AddComponentWithTypeForScripting(GameObject& gameObject, ScriptingObjectPtr type)
{
    const int32_t gameObjectID = gameObject.GetInstanceID();
    basic_string error(MemLabelIdentifier::String);
    if (Kestu::Component* component = AddComponentWithType(gameObject, type, error))
        return GetOrCreateScriptingWrapper(component);
    if (!error.empty())
        DebugStringToFile(error.c_str(), kLogModeLog, __FILE__, __LINE__, InstanceIDMapFind(gameObjectID) != nullptr ? gameObjectID : 0);
    return nullptr;
}

ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return AddComponentWithTypeForScripting(CoreBindingReceiver<GameObject>(self), type);
}

void GameObjectSetTagForScripting(GameObject& gameObject, ScriptingStringPtr name)
{
    ScriptingStringArgument text(name);
    const uint32_t tag = StringToTag(text.c_str_or_null(), &gameObject);
    if (tag != 0xFFFFFFFFu)
        gameObject.SetTag(uint16_t(tag));
}

void GameObject_set_tag(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    GameObjectSetTagForScripting(CoreBindingReceiver<GameObject>(self), name);
}

void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ScriptingStringArgument text(name);
    const char* const components[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents(text.IsNull() ? "New Game Object" : text.c_str(), components);
    if (gameObject != nullptr)
        BindScriptingWrapperToObject(self, gameObject);
}
}

void RegisterGameObjectUtilityBindings()
{
    AddCoreBinding("KestuEngine.Object::ToString", &Object_ToString);

    AddCoreBinding("KestuEngine.GameObject::Internal_AddComponentWithType", &GameObject_Internal_AddComponentWithType);
    AddCoreBinding("KestuEngine.GameObject::set_tag", &GameObject_set_tag);
    AddCoreBinding("KestuEngine.GameObject::Internal_CreateGameObject", &GameObject_Internal_CreateGameObject);
}
