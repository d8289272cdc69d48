// The bodies of the object, game-object, component and behaviour internal calls that need only
// the base classes, and of the layer and sorting-layer names. Searches by managed type,
// messages to scripts and destruction requests reach the scripting bridge through
// Runtime/Scripting.
#include "Runtime/BaseClasses/BaseClassesBindings.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Scripting/ComponentSearch.h"
#include "Runtime/Scripting/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Object

void Object_Destroy(ScriptingObjectPtr object, float delay)
{
    DestroyObjectFromScript(ScriptingObjectGetInstanceID(object), delay);
}

void Object_DestroyImmediate(ScriptingObjectPtr object, ScriptingBool allowDestroyingAssets)
{
    ScriptingExceptionPtr exception = nullptr;
    DestroyObjectImmediateFromScript(ScriptingObjectToNative<Object>(object), allowDestroyingAssets != 0, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
}

void Object_set_hideFlags(ScriptingObjectPtr self, int32_t hideFlags)
{
    CoreBindingReceiver<Object>(self).SetHideFlags(uint32_t(hideFlags));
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

ScriptingArrayPtr Object_FindObjectsOfType(ScriptingObjectPtr systemType)
{
    return FindAllObjectsOfType(systemType);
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

ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool includeInactive)
{
    return SearchComponents(CoreBindingReceiver<GameObject>(self), type, true, true, includeInactive != 0, kSearchChildren, true, nullptr);
}

ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return SearchComponents(CoreBindingReceiver<GameObject>(self), type, true, true, false, kSearchParents, true, nullptr);
}

ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool useSearchTypeAsArrayReturnType,
    ScriptingBool recursive, ScriptingBool includeInactive, ScriptingBool reverse, ScriptingObjectPtr resultList)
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

ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self)
{
    GameObject& gameObject = CoreBindingReceiver<GameObject>(self);
    return gameObject.GetComponentCount() > 0 ? GetOrCreateScriptingWrapper(&gameObject.GetComponentAtIndex(0)) : nullptr;
}

int32_t GameObject_get_layer(ScriptingObjectPtr self)
{
    return int32_t(CoreBindingReceiver<GameObject>(self).GetLayer());
}

void GameObject_set_layer(ScriptingObjectPtr self, int32_t layer)
{
    CoreBindingReceiver<GameObject>(self).SetLayer(uint32_t(layer));
}

void GameObject_SetActive(ScriptingObjectPtr self, ScriptingBool value)
{
    CoreBindingReceiver<GameObject>(self).SetSelfActive(value != 0);
}

ScriptingBool GameObject_get_activeSelf(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<GameObject>(self).IsSelfActive() ? 1 : 0;
}

ScriptingBool GameObject_get_activeInHierarchy(ScriptingObjectPtr self)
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

// Component

ScriptingObjectPtr ComponentTransformForScripting(const Kestu::Component& component, ScriptingExceptionPtr* exception)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        *exception = CreateKestuException("The component is not attached to any game object!");
        return nullptr;
    }
    return gameObject->GetComponentCount() > 0 ? GetOrCreateScriptingWrapper(&gameObject->GetComponentAtIndex(0)) : nullptr;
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
    return GetOrCreateScriptingWrapper(CoreBindingReceiver<Kestu::Component>(self).GetGameObjectPtr());
}

// Behaviour

ScriptingBool Behaviour_get_enabled(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Behaviour>(self).GetEnabled() ? 1 : 0;
}

void Behaviour_set_enabled(ScriptingObjectPtr self, ScriptingBool value)
{
    CoreBindingReceiver<Behaviour>(self).SetEnabled(value != 0);
}

ScriptingBool Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<Behaviour>(self).IsAddedToManager() ? 1 : 0;
}

// Layers and sorting layers. Without a tag manager (a tool that runs scripts without the
// project's settings) names find no layer: -1, id 0, value 0.

int32_t LayerMask_NameToLayer(ScriptingStringPtr name)
{
    const TagManager* tags = GetTagManagerPtr();
    if (tags == nullptr)
        return -1;
    ScriptingStringArgument text(name);
    return tags->StringToLayer(text.c_str());
}

int32_t SortingLayer_NameToID(ScriptingStringPtr name)
{
    const TagManager* tags = GetTagManagerPtr();
    if (tags == nullptr)
        return 0;
    ScriptingStringArgument text(name);
    return int32_t(tags->GetSortingLayerUniqueIDFromName(text.c_str()));
}

int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0;
}
}

void RegisterBaseClassesBindings()
{
    AddCoreBinding("KestuEngine.Object::Destroy", &Object_Destroy);
    AddCoreBinding("KestuEngine.Object::DestroyImmediate", &Object_DestroyImmediate);
    AddCoreBinding("KestuEngine.Object::set_hideFlags", &Object_set_hideFlags);
    AddCoreBinding("KestuEngine.Object::GetName", &Object_GetName);
    AddCoreBinding("KestuEngine.Object::SetName", &Object_SetName);
    AddCoreBinding("KestuEngine.Object::FindObjectFromInstanceID", &Object_FindObjectFromInstanceID);
    AddCoreBinding("KestuEngine.Object::FindObjectsOfType", &Object_FindObjectsOfType);

    AddCoreBinding("KestuEngine.GameObject::GetComponent", &GameObject_GetComponent);
    AddCoreBinding("KestuEngine.GameObject::GetComponentFastPath", &GameObject_GetComponentFastPath);
    AddCoreBinding("KestuEngine.GameObject::GetComponentInChildren", &GameObject_GetComponentInChildren);
    AddCoreBinding("KestuEngine.GameObject::GetComponentInParent", &GameObject_GetComponentInParent);
    AddCoreBinding("KestuEngine.GameObject::GetComponentsInternal", &GameObject_GetComponentsInternal);
    AddCoreBinding("KestuEngine.GameObject::get_transform", &GameObject_get_transform);
    AddCoreBinding("KestuEngine.GameObject::get_layer", &GameObject_get_layer);
    AddCoreBinding("KestuEngine.GameObject::set_layer", &GameObject_set_layer);
    AddCoreBinding("KestuEngine.GameObject::SetActive", &GameObject_SetActive);
    AddCoreBinding("KestuEngine.GameObject::get_activeSelf", &GameObject_get_activeSelf);
    AddCoreBinding("KestuEngine.GameObject::get_activeInHierarchy", &GameObject_get_activeInHierarchy);
    AddCoreBinding("KestuEngine.GameObject::get_tag", &GameObject_get_tag);
    AddCoreBinding("KestuEngine.GameObject::SendMessage", &GameObject_SendMessage);

    AddCoreBinding("KestuEngine.Component::get_transform", &Component_get_transform);
    AddCoreBinding("KestuEngine.Component::get_gameObject", &Component_get_gameObject);
    AddCoreBinding("KestuEngine.Component::GetComponentFastPath", &Component_GetComponentFastPath);
    AddCoreBinding("KestuEngine.Component::GetComponentsForListInternal", &Component_GetComponentsForListInternal);

    AddCoreBinding("KestuEngine.Behaviour::get_enabled", &Behaviour_get_enabled);
    AddCoreBinding("KestuEngine.Behaviour::set_enabled", &Behaviour_set_enabled);
    AddCoreBinding("KestuEngine.Behaviour::get_isActiveAndEnabled", &Behaviour_get_isActiveAndEnabled);

    AddCoreBinding("KestuEngine.LayerMask::NameToLayer", &LayerMask_NameToLayer);
    AddCoreBinding("KestuEngine.SortingLayer::NameToID", &SortingLayer_NameToID);
    AddCoreBinding("KestuEngine.SortingLayer::GetLayerValueFromID", &SortingLayer_GetLayerValueFromID);
}
