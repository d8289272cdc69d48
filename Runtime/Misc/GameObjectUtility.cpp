#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
bool StillExists(const Object* object, int32_t instanceID)
{
    return InstanceIDMapFind(instanceID) == object;
}

void DestroyComponentHighLevel(Kestu::Component& component)
{
    const int32_t instanceID = component.GetInstanceID();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        if (StillExists(&component, instanceID))
            DestroySingleObject(&component);
        return;
    }
    if (gameObject->IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        if (!StillExists(&component, instanceID))
            return;
    }
    component.WillDestroyComponent();
    if (!StillExists(&component, instanceID))
        return;
    const int index = gameObject->GetComponentIndex(&component);
    if (index == -1)
        ErrorString("Component Removing internal failure");
    else
        gameObject->RemoveComponentAtIndex(index);
    DestroySingleObject(&component);
}

// Marks the subtree (skipping the subtrees of game objects in an activation pass) and lists it
// children first.
void PrepareTreeForDestruction(GameObject& gameObject, dynamic_array<GameObject*>& deletionOrder)
{
    if (gameObject.IsActivating())
    {
        DebugStringToFile("Cannot destroy GameObject while it is being activated or deactivated.", kLogModeError, __FILE__, __LINE__, gameObject.GetInstanceID());
        return;
    }
    gameObject.WillDestroyGameObject();
    if (Transform* transform = gameObject.QueryTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                PrepareTreeForDestruction(*child, deletionOrder);
    deletionOrder.push_back(&gameObject);
}

void DestroyGameObjectHighLevel(GameObject& gameObject)
{
    const int32_t instanceID = gameObject.GetInstanceID();
    gameObject.Deactivate(kWillDestroyGameObjectDeactivate);
    if (!StillExists(&gameObject, instanceID))
        return;
    if (gameObject.IsActivating())
    {
        DebugStringToFile("Cannot destroy GameObject while it is being activated or deactivated.", kLogModeError, __FILE__, __LINE__, instanceID);
        return;
    }

    dynamic_array<GameObject*> deletionOrder(MemLabelIdentifier::TempAlloc);
    PrepareTreeForDestruction(gameObject, deletionOrder);

    // The tree leaves its parent and its scene before anything is deleted.
    if (Transform* transform = gameObject.QueryTransform())
    {
        Scene::RemoveRootTransform(*transform);
        transform->DetachFromParentInternal();
    }

    for (GameObject* member : deletionOrder)
    {
        GameObject::Container& components = member->GetComponentContainerInternal();
        for (const ComponentPair& entry : components)
            DestroySingleObject(entry.component);
        components.clear();
        DestroySingleObject(member);
    }
}
}

Kestu::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr, basic_string*)
{
    if (type == nullptr)
        return nullptr;
    Object* created = ProduceObject(TypeOf<Kestu::Component>(), type, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
    if (created == nullptr)
        return nullptr;
    Kestu::Component* component = static_cast<Kestu::Component*>(created);
    const int32_t instanceID = component->GetInstanceID();
    component->Reset();
    // A replacing transform keeps the values it took over from the one it replaces.
    if (type->IsDerivedFrom(TypeOf<Transform>()) && gameObject.QueryTransform() != nullptr)
        gameObject.ReplaceTransformComponent(*static_cast<Transform*>(component));
    else
    {
        if (type->IsDerivedFrom(TypeOf<Transform>()))
            gameObject.AddComponentAtFront(component);
        else
            gameObject.AddComponentInternal(component);
        if (!StillExists(component, instanceID))
            return nullptr;
        component->Reset();
        component->SmartReset();
    }

    MessageData data;
    data.type = TypeOf<Kestu::Component>();
    data.pointerValue = component;
    gameObject.SendMessageAny(kOnDidAddComponent, &data);
    if (!StillExists(component, instanceID))
        return nullptr;
    component->PostLoad(4);
    return component;
}

void DestroyObjectHighLevel(Object* object, bool)
{
    if (object == nullptr)
        return;
    if (object->Is<Kestu::Component>())
        DestroyComponentHighLevel(*static_cast<Kestu::Component*>(object));
    else if (object->Is<GameObject>())
        DestroyGameObjectHighLevel(*static_cast<GameObject*>(object));
    else
        DestroySingleObject(object);
}
