// The members of GameObject that walk or change the Transform hierarchy and its scene: declared
// with the class, defined here above the transform layer.
#include "Runtime/BaseClasses/GameObject.h"
#include <algorithm>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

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
}

Transform* GameObject::QueryTransform() const
{
    // The transform, when there is one, normally comes first: tested before the search.
    const TypeRecord* type = TypeOf<Transform>();
    if (!m_Component.empty() && static_cast<uint32_t>(m_Component[0].typeIndex) - type->typeIndex < type->descendantCount)
        return static_cast<Transform*>(m_Component[0].component);
    return static_cast<Transform*>(QueryComponentByType(type));
}

bool GameObject::IsActive() const
{
    if (m_IsActiveCached != kActiveNotCached)
        return m_IsActiveCached != 0;
    // Objects of asset files are never active.
    bool result = m_IsActive != 0 && !IsPersistent();
    m_IsActiveCached = result ? 1 : 0;
    Transform* transform = QueryTransform();
    if (transform == nullptr || transform->GetParent() == nullptr)
        return result;
    if (result)
    {
        if (GameObject* parent = transform->GetParent()->GetGameObjectPtr())
            result = parent->IsActive();
        m_IsActiveCached = result ? 1 : 0;
    }
    else
        m_IsActiveCached = 0;
    return result;
}

void GameObject::ActivateAwakeRecursivelyInternal(int32_t operation, PostLoadQueue& queue)
{
    if (IsActivating())
    {
        DebugStringToFile("GameObject is already being activated or deactivated.", kLogModeError, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    const uint8_t old = m_IsActiveCached;
    bool active;
    bool changed;
    if (old == kActiveNotCached)
    {
        active = IsActive();
        changed = true;
    }
    else
    {
        m_IsActiveCached = kActiveNotCached;
        active = IsActive();
        changed = (old != 0) != active;
    }
    // The being-destroyed mark survives the pass.
    const uint32_t destroying = m_ActivationState & kGameObjectBeingDestroyed;
    m_ActivationState = destroying | (active ? kActivatingChildren : kDeactivatingChildren);

    if (Transform* transform = QueryTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->ActivateAwakeRecursivelyInternal(operation, queue);

    if (changed)
    {
        m_ActivationState = destroying | (active ? kActivatingComponents : kDeactivatingComponents);
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Kestu::Component* component = m_Component[i].component;
            if (active)
            {
                component->SetGameObjectInternal(this);
                queue.Add(*component);
            }
            else
                component->Deactivate(operation);
        }
        if (active)
            UpdateActiveGONode();
        else
            m_ActiveGONode.RemoveFromList();
    }
    m_ActivationState = destroying;
}

int32_t GameObject::GetSceneHandle() const
{
    if (Transform* transform = QueryTransform())
        if (Scene* scene = transform->GetScene())
            return scene->GetHandle();
    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        if (Scene* active = manager->GetActiveScene())
            return active->GetHandle();
    return -1;
}

void GameObject::MergeTransformInto(Transform& source, Transform& destination, bool keepPose)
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

void GameObject::ReplaceTransformComponent(Transform& newTransform)
{
    Kestu::Component* current = m_Component.empty() ? nullptr : m_Component[0].component;
    if (current == nullptr || !IsTransformClass(current->GetType()))
    {
        AddComponentAtFront(&newTransform);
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

    m_Component[0] = ComponentPair::FromComponent(&newTransform);
    old.SetGameObjectInternal(nullptr);
    newTransform.SetGameObjectInternal(this);
    // The class (and so the permanent interests) of the slot's transform changed.
    newTransform.ComputeClassInterests();
    if (newTransform.IsDerivedFrom(TypeOf<UI::RectTransform>()))
        static_cast<UI::RectTransform&>(newTransform).SetAnchoredPositionWithoutNotification(Vector2f(oldPosition.x, oldPosition.y));
    newTransform.ResetAfterReplacement();

    FinalizeAddComponent(&newTransform);
    if (storage != nullptr && newTransform.GetTransformAccessNoFence().hierarchy == storage)
    {
        if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
            hierarchyDispatch->DispatchTransform(*storage, access.index, TransformHierarchyChangeDispatch::kInterestedInTransformReplaced);
        newTransform.QueueChanges();
    }
    DestroySingleObject(&old);
}
