#include "Runtime/Mono/CoreModuleBindings.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/ComponentSearch.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPath.h"

namespace
{
ScriptingObjectPtr WrapCoreBindingResult(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}

// Object

void Object_Destroy(ScriptingObjectPtr object, float delay)
{
    DestroyObjectFromScript(ScriptingObjectGetInstanceID(object), delay);
}

void Object_DestroyImmediate(ScriptingObjectPtr object, MonoBoolean allowDestroyingAssets)
{
    ScriptingExceptionPtr exception = nullptr;
    DestroyObjectImmediateFromScript(ScriptingObjectToNative<Object>(object), allowDestroyingAssets != 0, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
}

void Object_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    Object& object = CoreBindingReceiver<Object>(target);
    GetRuntimeSceneManager().DontDestroyOnLoad(&object);
}

void Object_set_hideFlags(ScriptingObjectPtr self, int32_t hideFlags)
{
    CoreBindingReceiver<Object>(self).SetHideFlags(uint32_t(hideFlags));
}

ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr source)
{
    return WrapCoreBindingResult(CloneObject(CoreBindingReceiver<Object>(source)));
}

ScriptingObjectPtr Object_Internal_CloneSingleWithParent(ScriptingObjectPtr source, ScriptingObjectPtr parent, MonoBoolean worldPositionStays)
{
    Object& original = CoreBindingReceiver<Object>(source);
    Transform& parentTransform = CoreBindingReceiver<Transform>(parent);
    return WrapCoreBindingResult(CloneObject(original, parentTransform, worldPositionStays != 0));
}

ScriptingObjectPtr Object_Internal_InstantiateSingle_Injected(ScriptingObjectPtr source, const Vector3f* position, const Quaternionf* rotation)
{
    return WrapCoreBindingResult(InstantiateObject(CoreBindingReceiver<Object>(source), *position, *rotation));
}

ScriptingObjectPtr Object_Internal_InstantiateSingleWithParent_Injected(
    ScriptingObjectPtr source, ScriptingObjectPtr parent, const Vector3f* position, const Quaternionf* rotation)
{
    Object& original = CoreBindingReceiver<Object>(source);
    Transform& parentTransform = CoreBindingReceiver<Transform>(parent);
    return WrapCoreBindingResult(InstantiateObject(original, parentTransform, *position, *rotation));
}

ScriptingStringPtr ObjectToStringForScripting(ScriptingObjectPtr object)
{
    const basic_string text = ObjectToString(ScriptingObjectToNative<Object>(object));
    return ScriptingStringNewLen(text.c_str(), text.size());
}

ScriptingStringPtr Object_ToString(ScriptingObjectPtr object)
{
    return ObjectToStringForScripting(object);
}

ScriptingStringPtr Object_GetName(ScriptingObjectPtr object)
{
    return ScriptingStringNew(CoreBindingReceiver<Object>(object).GetName());
}

void ObjectSetNameForScripting(Object& object, ScriptingStringPtr name)
{
    ScriptingStringArgument text(name);
    object.SetName(text.c_str());
}

void Object_SetName(ScriptingObjectPtr object, ScriptingStringPtr name)
{
    ObjectSetNameForScripting(CoreBindingReceiver<Object>(object), name);
}

ScriptingObjectPtr Object_FindObjectFromInstanceID(int32_t instanceID)
{
    return GetScriptingWrapperForInstanceID(instanceID);
}

// GameObject

ScriptingObjectPtr SearchComponents(GameObject& gameObject, ScriptingObjectPtr type, bool recursive, bool firstOnly, bool includeInactive,
    int32_t direction, bool elementClassFromSearchedType, ScriptingObjectPtr resultList)
{
    ComponentSearchRequest request;
    request.gameObject = &gameObject;
    request.systemType = type;
    request.resultList = resultList;
    request.recursive = recursive;
    request.firstOnly = firstOnly;
    request.includeInactive = includeInactive;
    request.direction = direction;
    request.elementClassFromSearchedType = elementClassFromSearchedType;
    return ScriptingComponentSearchAndRaise(request);
}

ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return SearchComponents(CoreBindingReceiver<GameObject>(self), type, false, true, true, kSearchChildren, true, nullptr);
}

ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, MonoBoolean includeInactive)
{
    return SearchComponents(CoreBindingReceiver<GameObject>(self), type, true, true, includeInactive != 0, kSearchChildren, true, nullptr);
}

ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return SearchComponents(CoreBindingReceiver<GameObject>(self), type, true, true, false, kSearchParents, true, nullptr);
}

ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, MonoBoolean useSearchTypeAsArrayReturnType,
    MonoBoolean recursive, MonoBoolean includeInactive, MonoBoolean reverse, ScriptingObjectPtr resultList)
{
    return SearchComponents(CoreBindingReceiver<GameObject>(self), type, recursive != 0, false, includeInactive != 0,
        reverse != 0 ? kSearchParents : kSearchChildren, useSearchTypeAsArrayReturnType != 0, resultList);
}

// The managed caller keeps its result slot on its stack right before the address it passes,
// so the store needs no write barrier.
void StoreFastPathResult(void* oneFurtherThanResultValue, ScriptingObjectPtr result)
{
    reinterpret_cast<ScriptingObjectPtr*>(oneFurtherThanResultValue)[-1] = result;
}

void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue)
{
    GameObject& gameObject = CoreBindingReceiver<GameObject>(self);
    StoreFastPathResult(oneFurtherThanResultValue, GetComponentByScriptingType(gameObject, type));
}

void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue)
{
    GameObject* gameObject = CoreBindingReceiver<Kestu::Component>(self).GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        StoreFastPathResult(oneFurtherThanResultValue, nullptr);
        RaiseNullReferenceExceptionEmpty();
    }
    StoreFastPathResult(oneFurtherThanResultValue, GetComponentByScriptingType(*gameObject, type));
}

void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr resultList)
{
    GameObject* gameObject = CoreBindingReceiver<Kestu::Component>(self).GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseNullReferenceExceptionEmpty();
    SearchComponents(*gameObject, type, false, false, true, kSearchChildren, true, resultList);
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
    {
        if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass) == nullptr)
            CreateMonoScriptForClass(klass);
        return AddComponent(gameObject, TypeOf<MonoBehaviour>(), klass, &error);
    }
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
        return WrapCoreBindingResult(component);
    if (!error.empty())
        DebugStringToFile(error.c_str(), kLogModeLog, __FILE__, __LINE__, InstanceIDMapFind(gameObjectID) != nullptr ? gameObjectID : 0);
    return nullptr;
}

ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return AddComponentWithTypeForScripting(CoreBindingReceiver<GameObject>(self), type);
}

ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self)
{
    GameObject& gameObject = CoreBindingReceiver<GameObject>(self);
    return gameObject.GetComponentCount() > 0 ? WrapCoreBindingResult(&gameObject.GetComponentAtIndex(0)) : nullptr;
}

int32_t GameObject_get_layer(ScriptingObjectPtr self)
{
    return int32_t(CoreBindingReceiver<GameObject>(self).GetLayer());
}

void GameObject_set_layer(ScriptingObjectPtr self, int32_t layer)
{
    CoreBindingReceiver<GameObject>(self).SetLayer(uint32_t(layer));
}

void GameObject_SetActive(ScriptingObjectPtr self, MonoBoolean value)
{
    CoreBindingReceiver<GameObject>(self).SetSelfActive(value != 0);
}

MonoBoolean GameObject_get_activeSelf(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<GameObject>(self).IsSelfActive() ? 1 : 0;
}

MonoBoolean GameObject_get_activeInHierarchy(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<GameObject>(self).IsActive() ? 1 : 0;
}

ScriptingStringPtr GameObjectTagForScripting(const GameObject& gameObject, ScriptingExceptionPtr* exception)
{
    TagManager* tags = GetTagManagerPtr();
    const basic_string* name = tags != nullptr ? &tags->TagToString(gameObject.GetTag()) : nullptr;
    if (name == nullptr || name->empty())
    {
        *exception = CreateKestuException("GameObject has undefined tag!");
        return nullptr;
    }
    return ScriptingStringNewLen(name->c_str(), name->size());
}

ScriptingStringPtr GameObject_get_tag(ScriptingObjectPtr self)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr tag = GameObjectTagForScripting(CoreBindingReceiver<GameObject>(self), &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return tag;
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

void GameObjectSendMessageForScripting(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr value)
{
    ScriptingStringArgument name(methodName);
    SendMessageToScripts(gameObject, name.c_str(), value);
}

void GameObject_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t options)
{
    // The options are not consulted: a message without receiver is never reported.
    (void)options;
    GameObjectSendMessageForScripting(CoreBindingReceiver<GameObject>(self), methodName, value);
}

void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ScriptingStringArgument text(name);
    const char* const components[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents(text.IsNull() ? "New Game Object" : text.c_str(), components);
    if (gameObject != nullptr)
        BindScriptingWrapperToObject(self, gameObject);
}

ScriptingObjectPtr GameObject_Find(ScriptingStringPtr name)
{
    ScriptingStringArgument path(name);
    Transform* transform = FindGameObjectByPath(path.c_str());
    return transform != nullptr ? WrapCoreBindingResult(transform->GetGameObjectPtr()) : nullptr;
}

void GameObject_get_scene_Injected(ScriptingObjectPtr self, int32_t* sceneHandle)
{
    const Transform* transform = CoreBindingReceiver<GameObject>(self).QueryTransform();
    const Scene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    *sceneHandle = scene != nullptr ? scene->GetHandle() : 0;
}

// Component

ScriptingObjectPtr ComponentTransformForScripting(const Kestu::Component& component, ScriptingExceptionPtr* exception)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        *exception = CreateKestuException("The component is not attached to any game object!");
        return nullptr;
    }
    return gameObject->GetComponentCount() > 0 ? WrapCoreBindingResult(&gameObject->GetComponentAtIndex(0)) : nullptr;
}

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr transform = ComponentTransformForScripting(CoreBindingReceiver<Kestu::Component>(self), &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return transform;
}

ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self)
{
    return WrapCoreBindingResult(CoreBindingReceiver<Kestu::Component>(self).GetGameObjectPtr());
}

// Behaviour

MonoBoolean Behaviour_get_enabled(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Behaviour>(self).GetEnabled() ? 1 : 0;
}

void Behaviour_set_enabled(ScriptingObjectPtr self, MonoBoolean value)
{
    CoreBindingReceiver<Behaviour>(self).SetEnabled(value != 0);
}

MonoBoolean Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Behaviour>(self).IsAddedToManager() ? 1 : 0;
}

// MonoBehaviour

ScriptingStringPtr MonoBehaviour_GetScriptClassName(ScriptingObjectPtr self)
{
    ScriptingClassPtr scriptClass = CoreBindingReceiver<MonoBehaviour>(self).GetScriptClass();
    return scriptClass != nullptr ? ScriptingStringNew(ScriptingClassGetName(scriptClass)) : nullptr;
}
}

void RegisterCoreModuleBindings()
{
    AddCoreBinding("KestuEngine.Object::Destroy", &Object_Destroy);
    AddCoreBinding("KestuEngine.Object::DestroyImmediate", &Object_DestroyImmediate);
    AddCoreBinding("KestuEngine.Object::DontDestroyOnLoad", &Object_DontDestroyOnLoad);
    AddCoreBinding("KestuEngine.Object::set_hideFlags", &Object_set_hideFlags);
    AddCoreBinding("KestuEngine.Object::Internal_CloneSingle", &Object_Internal_CloneSingle);
    AddCoreBinding("KestuEngine.Object::Internal_CloneSingleWithParent", &Object_Internal_CloneSingleWithParent);
    AddCoreBinding("KestuEngine.Object::Internal_InstantiateSingle_Injected", &Object_Internal_InstantiateSingle_Injected);
    AddCoreBinding("KestuEngine.Object::Internal_InstantiateSingleWithParent_Injected", &Object_Internal_InstantiateSingleWithParent_Injected);
    AddCoreBinding("KestuEngine.Object::ToString", &Object_ToString);
    AddCoreBinding("KestuEngine.Object::GetName", &Object_GetName);
    AddCoreBinding("KestuEngine.Object::SetName", &Object_SetName);
    AddCoreBinding("KestuEngine.Object::FindObjectFromInstanceID", &Object_FindObjectFromInstanceID);

    AddCoreBinding("KestuEngine.GameObject::GetComponent", &GameObject_GetComponent);
    AddCoreBinding("KestuEngine.GameObject::GetComponentFastPath", &GameObject_GetComponentFastPath);
    AddCoreBinding("KestuEngine.GameObject::GetComponentInChildren", &GameObject_GetComponentInChildren);
    AddCoreBinding("KestuEngine.GameObject::GetComponentInParent", &GameObject_GetComponentInParent);
    AddCoreBinding("KestuEngine.GameObject::GetComponentsInternal", &GameObject_GetComponentsInternal);
    AddCoreBinding("KestuEngine.GameObject::Internal_AddComponentWithType", &GameObject_Internal_AddComponentWithType);
    AddCoreBinding("KestuEngine.GameObject::get_transform", &GameObject_get_transform);
    AddCoreBinding("KestuEngine.GameObject::get_layer", &GameObject_get_layer);
    AddCoreBinding("KestuEngine.GameObject::set_layer", &GameObject_set_layer);
    AddCoreBinding("KestuEngine.GameObject::SetActive", &GameObject_SetActive);
    AddCoreBinding("KestuEngine.GameObject::get_activeSelf", &GameObject_get_activeSelf);
    AddCoreBinding("KestuEngine.GameObject::get_activeInHierarchy", &GameObject_get_activeInHierarchy);
    AddCoreBinding("KestuEngine.GameObject::get_tag", &GameObject_get_tag);
    AddCoreBinding("KestuEngine.GameObject::set_tag", &GameObject_set_tag);
    AddCoreBinding("KestuEngine.GameObject::SendMessage", &GameObject_SendMessage);
    AddCoreBinding("KestuEngine.GameObject::Internal_CreateGameObject", &GameObject_Internal_CreateGameObject);
    AddCoreBinding("KestuEngine.GameObject::Find", &GameObject_Find);
    AddCoreBinding("KestuEngine.GameObject::get_scene_Injected", &GameObject_get_scene_Injected);

    AddCoreBinding("KestuEngine.Component::get_transform", &Component_get_transform);
    AddCoreBinding("KestuEngine.Component::get_gameObject", &Component_get_gameObject);
    AddCoreBinding("KestuEngine.Component::GetComponentFastPath", &Component_GetComponentFastPath);
    AddCoreBinding("KestuEngine.Component::GetComponentsForListInternal", &Component_GetComponentsForListInternal);

    AddCoreBinding("KestuEngine.Behaviour::get_enabled", &Behaviour_get_enabled);
    AddCoreBinding("KestuEngine.Behaviour::set_enabled", &Behaviour_set_enabled);
    AddCoreBinding("KestuEngine.Behaviour::get_isActiveAndEnabled", &Behaviour_get_isActiveAndEnabled);

    AddCoreBinding("KestuEngine.MonoBehaviour::GetScriptClassName", &MonoBehaviour_GetScriptClassName);

    RegisterCoreModuleTransformBindings();
    RegisterCoreModuleTimeAndLogBindings();
    RegisterCoreModuleSceneBindings();
    RegisterCoreModuleInputBindings();
    RegisterCoreModuleScreenBindings();
    RegisterCoreModuleQualityBindings();
    RegisterCoreModuleValueBindings();
    RegisterCoreModuleSystemBindings();
}
