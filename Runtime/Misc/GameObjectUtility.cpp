#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/RectTransform.h"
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
        transform->DetachForDestroy();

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
    component->PostLoad(kPostLoadModeCreated);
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

// Declared with GameObject; defined here beside AddComponent, which adds a missing Transform.
TransformCount GameObject::EnsureSingleTransform()
{
    int keptIndex = -1;
    int transformCount = 0;
    bool mergedDifferentClasses = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        Kestu::Component* component = m_Component[i].component;
        if (component == nullptr || !component->GetType()->IsDerivedFrom(TypeOf<Transform>()))
        {
            ++i;
            continue;
        }
        ++transformCount;
        if (keptIndex < 0)
        {
            keptIndex = static_cast<int>(i);
            ++i;
            continue;
        }
        // An asset is never changed in place.
        if (IsPersistent())
            return TransformCount::Several;

        Transform& kept = *static_cast<Transform*>(m_Component[keptIndex].component);
        Transform& further = *static_cast<Transform*>(component);
        Transform* removed;
        int removedIndex;
        if (mergedDifferentClasses || kept.GetType() == further.GetType())
        {
            MergeTransformInto(further, kept, false);
            removed = &further;
            removedIndex = static_cast<int>(i);
        }
        else if (kept.GetType() == TypeOf<UI::RectTransform>())
        {
            MergeTransformInto(further, kept, true);
            removed = &further;
            removedIndex = static_cast<int>(i);
            mergedDifferentClasses = true;
        }
        else
        {
            MergeTransformInto(kept, further, true);
            removed = &kept;
            removedIndex = keptIndex;
            mergedDifferentClasses = true;
        }
        RemoveComponentEntry(removedIndex);
        if (removedIndex == keptIndex)
            keptIndex = static_cast<int>(i) - 1; // the further one moved up by one
        else
            i = static_cast<size_t>(removedIndex);
        // The merged-away transform belongs to nothing now: it is destroyed, as a replaced one is.
        removed->SetGameObjectInternal(nullptr);
        DestroySingleObject(removed);
    }

    TransformCount result = transformCount > 1 ? TransformCount::Several : TransformCount::ExactlyOne;
    if (keptIndex < 0)
    {
        DebugStringToFile("Transform component could not be found on game object. Adding one!", kLogModeError, __FILE__, __LINE__, GetInstanceID());
        Transform* added = static_cast<Transform*>(AddComponent(*this, TypeOf<Transform>()));
        if (added == nullptr)
            return TransformCount::None;
        RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
        if (manager != nullptr && added->GetParent() == nullptr)
        {
            dynamic_array<Scene*> scenes(MemLabelIdentifier::TempAlloc);
            manager->GetLoadedScenes(scenes);
            if (!scenes.empty() && added->GetRootScene() != scenes.back())
            {
                Scene::RemoveRootTransform(*added);
                scenes.back()->AddRootTransform(*added);
            }
        }
        keptIndex = GetComponentIndex(added);
        result = TransformCount::None;
    }

    // The kept transform first; the others keep their order.
    if (keptIndex > 0)
    {
        const ComponentPair kept = m_Component[keptIndex];
        for (int i = keptIndex; i > 0; --i)
            m_Component[i] = m_Component[i - 1];
        m_Component[0] = kept;
    }
    return result;
}

void SendMessageToEveryone(const MessageIdentifier& message, MessageData* data)
{
    dynamic_array<int32_t, 0> gameObjects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<GameObject>(), gameObjects, false);
    for (int32_t instanceID : gameObjects)
    {
        GameObject* gameObject = static_cast<GameObject*>(InstanceIDMapFind(instanceID));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}
