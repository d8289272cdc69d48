// The game object's operations that need its Transform, the scenes and the component factory,
// all above the game object's layer: the implementation of IGameObjectHierarchy, installed into
// GameObject at start-up.
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
bool IsTransformClass(const TypeRecord* type)
{
    return type->IsDerivedFrom(TypeOf<Transform>());
}

bool HasHierarchyStorage(const Transform& transform)
{
    return transform.GetTransformAccessNoFence().hierarchy != nullptr;
}

void RemoveFromFatherChildren(Transform& transform)
{
    Transform* father = transform.GetParent();
    if (father == nullptr)
        return;
    Transform::TransformComList& siblings = father->GetChildrenInternal();
    Transform::TransformComList::iterator at = std::find(siblings.begin(), siblings.end(), &transform);
    if (at != siblings.end())
        siblings.erase(at);
    transform.SetParentInternal(nullptr);
}

class GameObjectHierarchy final : public IGameObjectHierarchy
{
public:
    Transform* QueryTransform(const GameObject& gameObject) const override
    {
        return gameObject.QueryTransform();
    }

    GameObject* GetParentGameObject(const Transform& transform) const override
    {
        Transform* parent = transform.GetParent();
        return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }

    int GetChildCount(const Transform& transform) const override
    {
        return transform.GetChildrenCount();
    }

    GameObject* GetChildGameObject(const Transform& transform, int index) const override
    {
        return transform.GetChild(index).GetGameObjectPtr();
    }

    int32_t GetSceneHandle(const GameObject& gameObject) const override
    {
        if (Transform* transform = gameObject.QueryTransform())
            if (Scene* scene = transform->GetScene())
                return scene->GetHandle();
        if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
            if (Scene* active = manager->GetActiveScene())
                return active->GetHandle();
        return -1;
    }

    TransformCount EnsureSingleTransform(GameObject& gameObject) const override
    {
        GameObject::Container& components = gameObject.GetComponentContainerInternal();
        int keptIndex = -1;
        int transformCount = 0;
        bool mergedDifferentClasses = false;
        for (size_t i = 0; i < components.size();)
        {
            Kestu::Component* component = components[i].component;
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
            if (gameObject.IsPersistent())
                return TransformCount::Several;

            Transform& kept = *static_cast<Transform*>(components[keptIndex].component);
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
            gameObject.RemoveComponentEntry(removedIndex);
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
            DebugStringToFile("Transform component could not be found on game object. Adding one!", kLogModeError, __FILE__, __LINE__, gameObject.GetInstanceID());
            Transform* added = static_cast<Transform*>(AddComponentNoChecks(gameObject, TypeOf<Transform>()));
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
            keptIndex = gameObject.GetComponentIndex(added);
            result = TransformCount::None;
        }

        // The kept transform first; the others keep their order.
        if (keptIndex > 0)
        {
            const ComponentPair kept = components[keptIndex];
            for (int i = keptIndex; i > 0; --i)
                components[i] = components[i - 1];
            components[0] = kept;
        }
        return result;
    }

    void MergeTransformInto(Transform& source, Transform& destination, bool keepPose) const override
    {
        if (&source == &destination)
            return;
        // Values are read from storages; a loaded transform may not have one yet.
        if (!HasHierarchyStorage(source))
            source.RebuildHierarchy();
        const Vector3f position = source.GetLocalPosition();
        const Quaternionf rotation = source.GetLocalRotation();
        const Vector3f scale = source.GetLocalScale();

        // The links change freely below; the storages of both trees are dismantled first (their
        // values go back into the serialized fields) and the resulting trees rebuilt afterwards.
        Transform* sourceFather = source.GetParent();
        Transform* destinationFather = destination.GetParent();
        source.DestroyHierarchyStorage();
        destination.DestroyHierarchyStorage();

        // A destination inside the source's subtree leaves it first, to take the source's place.
        if (destination.IsChildOf(source))
        {
            RemoveFromFatherChildren(destination);
            destinationFather = nullptr;
        }

        // The destination takes the source's place among its scene's roots.
        if (Scene* sourceScene = source.GetRootScene())
        {
            Scene::RemoveRootTransform(source);
            if (destination.GetScene() != sourceScene)
            {
                RemoveFromFatherChildren(destination);
                Scene::RemoveRootTransform(destination);
                sourceScene->AddRootTransform(destination);
            }
        }

        // ... or its place among its parent's children.
        if (sourceFather != nullptr)
        {
            Transform::TransformComList& siblings = sourceFather->GetChildrenInternal();
            Transform::TransformComList::iterator at = std::find(siblings.begin(), siblings.end(), &source);
            if (destination.GetParent() != nullptr || sourceFather->IsChildOf(destination))
                RemoveFromFatherChildren(source);
            else
            {
                Scene::RemoveRootTransform(destination);
                if (at != siblings.end())
                    *at = &destination;
                else
                    siblings.push_back(&destination);
                destination.SetParentInternal(sourceFather);
                source.SetParentInternal(nullptr);
            }
        }

        // The source's children move over, keeping their order.
        Transform::TransformComList& children = destination.GetChildrenInternal();
        for (Transform* child : source.GetChildrenInternal())
        {
            if (child == &destination || std::find(children.begin(), children.end(), child) != children.end())
                continue;
            children.push_back(child);
            child->SetParentInternal(&destination);
        }
        source.GetChildrenInternal().clear();

        // Every tree the two storages held gets its storage back.
        destination.RebuildHierarchy();
        if (sourceFather != nullptr && !HasHierarchyStorage(*sourceFather))
            sourceFather->RebuildHierarchy();
        if (destinationFather != nullptr && !HasHierarchyStorage(*destinationFather))
            destinationFather->RebuildHierarchy();

        if (keepPose)
        {
            destination.SetLocalPosition(position);
            destination.SetLocalRotation(rotation);
            destination.SetLocalScale(scale);
            // A later post-load pushes the serialized fields into the storage: they must agree.
            destination.SyncFieldsFromHierarchy();
            if (destination.GetType() == TypeOf<UI::RectTransform>())
                static_cast<UI::RectTransform&>(destination).SetAnchoredPositionWithoutNotification(Vector2f(position.x, position.y));
        }
    }

    void ReplaceTransformComponent(GameObject& gameObject, Transform& newTransform) const override
    {
        GameObject::Container& components = gameObject.GetComponentContainerInternal();
        Kestu::Component* current = components.empty() ? nullptr : components[0].component;
        if (current == nullptr || !IsTransformClass(current->GetType()))
        {
            gameObject.AddComponentAtFront(&newTransform);
            return;
        }
        Transform& old = *static_cast<Transform*>(current);
        // The new transform takes over the old one's storage slot, so the old one needs one.
        if (!HasHierarchyStorage(old))
            old.RebuildHierarchy();
        if (HasHierarchyStorage(newTransform))
            newTransform.DestroyHierarchyStorage();

        // The new transform takes the old one's place under its parent, or among the roots.
        if (Transform* parent = old.GetParent())
        {
            Transform::TransformComList& siblings = parent->GetChildrenInternal();
            Transform::TransformComList::iterator at = std::find(siblings.begin(), siblings.end(), &old);
            if (at != siblings.end())
                *at = &newTransform;
            else
                siblings.push_back(&newTransform);
            newTransform.SetParentInternal(parent);
            old.SetParentInternal(nullptr);
        }
        else if (Scene* scene = old.GetRootScene())
        {
            Scene::RemoveRootTransform(old);
            scene->AddRootTransform(newTransform);
        }

        // The children follow.
        newTransform.GetChildrenInternal().swap(old.GetChildrenInternal());
        for (Transform* child : newTransform.GetChildrenInternal())
            child->SetParentInternal(&newTransform);

        // The slot, with its values, marks and interests, passes to the new transform; the tree's
        // shape is unchanged, so nothing else in the storage moves.
        const TransformAccess access = old.GetTransformAccess();
        TransformHierarchy* storage = access.hierarchy;
        if (storage != nullptr)
        {
            storage->transforms[access.index] = &newTransform;
            newTransform.SetTransformAccessInternal(storage, access.index);
            old.SetTransformAccessInternal(nullptr, 0);
            newTransform.SyncFieldsFromHierarchy();
        }
        const Vector3f oldPosition = newTransform.GetLocalPosition();

        components[0] = ComponentPair::FromComponent(&newTransform);
        old.SetGameObjectInternal(nullptr);
        newTransform.SetGameObjectInternal(&gameObject);
        // The class (and so the permanent interests) of the slot's transform changed.
        newTransform.ComputeClassInterests();
        if (newTransform.IsDerivedFrom(TypeOf<UI::RectTransform>()))
            static_cast<UI::RectTransform&>(newTransform).SetAnchoredPositionWithoutNotification(Vector2f(oldPosition.x, oldPosition.y));
        newTransform.ResetAfterReplacement();

        gameObject.FinalizeAddComponent(&newTransform);
        if (storage != nullptr && newTransform.GetTransformAccessNoFence().hierarchy == storage)
        {
            if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
                hierarchyDispatch->DispatchTransform(*storage, access.index, TransformHierarchyChangeDispatch::kInterestedInTransformReplaced);
            newTransform.QueueChanges();
        }
        DestroySingleObject(&old);
    }
};

const GameObjectHierarchy s_GameObjectHierarchy{};

void InstallGameObjectHierarchy(void*)
{
    SetGameObjectHierarchy(&s_GameObjectHierarchy);
}

void RemoveGameObjectHierarchy(void*)
{
    SetGameObjectHierarchy(nullptr);
}

// Before the object system (-10) starts, removed after it has shut down.
InitCleanupCallback s_GameObjectHierarchyNode(&InstallGameObjectHierarchy, &RemoveGameObjectHierarchy, -20);
}
