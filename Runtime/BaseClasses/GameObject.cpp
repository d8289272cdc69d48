#include "Runtime/BaseClasses/GameObject.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(GameObject, 1, .initialize = &GameObject::InitializeClass, .cleanup = &GameObject::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(GameObject)

namespace
{
ActiveGameObjectLists* s_ActiveLists = nullptr;

void InitializeListHead(GameObjectListNode& head)
{
    head.previous = &head;
    head.next = &head;
    head.owner = nullptr;
}

void UnlinkAll(GameObjectListNode& head)
{
    GameObjectListNode* node = head.next;
    while (node != &head)
    {
        GameObjectListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    InitializeListHead(head);
}

const char* ClassNameOf(const Kestu::Component* component)
{
    return component != nullptr ? component->GetType()->className : "";
}

bool IsTransformClass(const TypeRecord* type)
{
    return type->IsDerivedFrom(TypeOf<Transform>());
}
}

void GameObjectListNode::RemoveFromList()
{
    if (!IsInList())
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

void GameObjectListNode::InsertAtEnd(GameObjectListNode& head)
{
    previous = head.previous;
    next = &head;
    head.previous->next = this;
    head.previous = this;
}

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return s_ActiveLists;
}

ComponentPair ComponentPair::FromComponent(Kestu::Component* component)
{
    ComponentPair pair;
    pair.typeIndex = static_cast<int32_t>(component->GetType()->typeIndex);
    pair.component = component;
    return pair;
}

void GameObject::InitializeClass()
{
    if (s_ActiveLists != nullptr)
        return;
    s_ActiveLists = KESTU_NEW(ActiveGameObjectLists, MemLabelIdentifier::BaseObject);
    InitializeListHead(s_ActiveLists->tagged);
    InitializeListHead(s_ActiveLists->untagged);
}

void GameObject::CleanupClass()
{
    if (s_ActiveLists == nullptr)
        return;
    // Game objects that outlive the lists must not point into freed heads.
    UnlinkAll(s_ActiveLists->tagged);
    UnlinkAll(s_ActiveLists->untagged);
    KESTU_DELETE(s_ActiveLists, MemLabelIdentifier::BaseObject);
    s_ActiveLists = nullptr;
}

GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode),
      m_Component(label),
      m_Layer(0),
      m_Tag(0),
      m_IsActive(0),
      m_IsActiveCached(kActiveNotCached),
      m_ActivationState(kGameObjectIdle),
      m_SupportedMessages(0),
      m_Name(),
      m_ActiveGONode(),
      m_SendMessageGuards(nullptr)
{
    m_ActiveGONode.owner = this;
}

GameObject::~GameObject()
{
    m_ActiveGONode.RemoveFromList();
}

void GameObject::CleanupBeforeDestroy()
{
    for (SendMessageGuard* guard = m_SendMessageGuards; guard != nullptr; guard = guard->next)
        guard->destroyed = true;
    m_SendMessageGuards = nullptr;
    m_ActiveGONode.RemoveFromList();
    EditorExtension::CleanupBeforeDestroy();
}

void GameObject::PostLoad(int32_t mode)
{
    if (mode == 3)
        m_IsActiveCached = kActiveNotCached;
    UpdateSupportedMessagesRecursively();
    UpdateActiveGONode();
}

void GameObject::Reset()
{
    EditorExtension::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.assign(name, GetMemoryLabel());
}

void GameObject::SetHideFlags(uint32_t hideFlags)
{
    EditorExtension::SetHideFlags(hideFlags);
    for (size_t i = 0; i < m_Component.size(); ++i)
        m_Component[i].component->SetHideFlags(hideFlags);
}

int GameObject::GetComponentIndex(const Kestu::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return static_cast<int>(i);
    return -1;
}

void GameObject::AddComponentInternal(Kestu::Component* component)
{
    m_Component.push_back(ComponentPair::FromComponent(component));
    FinalizeAddComponent(component);
}

void GameObject::AddComponentAtFront(Kestu::Component* component)
{
    const ComponentPair pair = ComponentPair::FromComponent(component);
    m_Component.insert(m_Component.begin(), pair);
    FinalizeAddComponent(component);
}

void GameObject::AppendComponentNoNotify(Kestu::Component* component)
{
    m_Component.push_back(ComponentPair::FromComponent(component));
    component->SetGameObjectInternal(this);
}

void GameObject::FinalizeAddComponent(Kestu::Component* component)
{
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    UpdateSupportedMessagesRecursively();
    component->PostLoad(IsActive() ? 8 : 0);
}

void GameObject::RemoveComponentEntry(int index)
{
    m_Component.erase(m_Component.begin() + index);
}

void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Component index %d is out of range (%d components).", index, GetComponentCount());
        return;
    }
    Kestu::Component* component = m_Component[index].component;
    RemoveComponentEntry(index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    MessageData data;
    data.type = TypeOf<Kestu::Component>();
    data.pointerValue = component;
    SendMessageAny(kOnDidRemoveComponent, &data);
    UpdateSupportedMessagesRecursively();
}

Kestu::Component* GameObject::QueryComponentByType(const TypeRecord* type) const
{
    const uint32_t first = type->typeIndex;
    const uint32_t count = type->descendantCount;
    for (const ComponentPair& entry : m_Component)
        if (static_cast<uint32_t>(entry.typeIndex) - first < count)
            return entry.component;
    return nullptr;
}

Kestu::Component* GameObject::QueryComponentByExactType(const TypeRecord* type) const
{
    if (!type->HasTypeIndex())
        return nullptr;
    for (const ComponentPair& entry : m_Component)
        if (static_cast<uint32_t>(entry.typeIndex) == type->typeIndex)
            return entry.component;
    return nullptr;
}

Transform* GameObject::QueryTransform() const
{
    return static_cast<Transform*>(QueryComponentByType(TypeOf<Transform>()));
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

void GameObject::Activate()
{
    if (IsActive())
        return;
    if (IsDestroying())
    {
        DebugStringToFile("GameObjects can not be made active when they are being destroyed.", kLogModeError, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    m_IsActive = 1;
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::Deactivate(int32_t operation)
{
    if (IsActive())
    {
        m_IsActive = 0;
        ActivateAwakeRecursively(operation);
    }
    else
        m_IsActive = 0;
}

void GameObject::SetSelfActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::ActivateAwakeRecursively(int32_t operation)
{
    PostLoadQueue queue(MemLabelIdentifier::TempAlloc);
    ActivateAwakeRecursivelyInternal(operation, queue);
    queue.AwakeAllInScriptOrder(8);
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

void GameObject::ReevaluateActivation()
{
    if (m_IsActiveCached != kActiveNotCached)
        ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::UpdateActiveGONode()
{
    m_ActiveGONode.RemoveFromList();
    if (s_ActiveLists != nullptr && IsActive())
        m_ActiveGONode.InsertAtEnd(m_Tag != 0 ? s_ActiveLists->tagged : s_ActiveLists->untagged);
}

void GameObject::WillDestroyGameObject()
{
    m_ActivationState = kGameObjectBeingDestroyed;
    for (size_t i = 0; i < m_Component.size(); ++i)
        m_Component[i].component->WillDestroyComponent();
}

void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= 32)
    {
        DebugStringToFile("A game object can only be in one layer. The layer needs to be in the range [0...31]", kLogModeError, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    m_Layer = layer;
    MessageData none;
    SendMessageAny(kOnLayersChanged, &none);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    UpdateActiveGONode();
    MessageData none;
    SendMessageAny(kOnLayersChanged, &none);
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

void GameObject::UpdateSupportedMessagesRecursively()
{
    const uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (IsDestroying())
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        m_SupportedMessages |= m_Component[i].component->GetSupportedMessages();
    if (m_SupportedMessages == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        m_Component[i].component->SupportedMessagesDidChange(m_SupportedMessages);
}

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData* data)
{
    if ((GetExecutionRestrictions() & kDisallowSendMessage) != 0)
        DebugStringToFile("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate", kLogModeWarning, __FILE__, __LINE__, GetInstanceID());

    const MessageHandler& handler = GetMessageHandler();
    const int32_t messageIndex = message.messageIndex;
    SendMessageGuard guard{m_SendMessageGuards, false};
    m_SendMessageGuards = &guard;
    // The list may change under the handlers: its length is read again at every step.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair entry = m_Component[i];
        if (!handler.HasResolvedMessage(entry.typeIndex, messageIndex))
            continue;
        handler.HandleMessage(entry.typeIndex, entry.component, messageIndex, data);
        // A handler destroyed the game object: it may already be freed.
        if (guard.destroyed)
            return;
    }
    m_SendMessageGuards = guard.next;
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message) const
{
    const MessageHandler& handler = GetMessageHandler();
    for (const ComponentPair& entry : m_Component)
        if (handler.HasResolvedMessage(entry.typeIndex, message.messageIndex)
            && handler.WillHandleMessage(entry.component, entry.typeIndex, message))
            return true;
    return false;
}

void GameObject::CopyBasicFields(const GameObject& source, GameObject& destination)
{
    destination.m_Layer = source.m_Layer;
    destination.m_Tag = source.m_Tag;
    destination.m_IsActive = source.m_IsActive;
    destination.m_Name = source.m_Name;
    destination.m_IsActiveCached = kActiveNotCached;
}

void GameObject::RemoveUnresolvedComponents()
{
    bool removed = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        if (m_Component[i].component == nullptr)
        {
            RemoveComponentEntry(static_cast<int>(i));
            removed = true;
        }
        else
            ++i;
    }
    if (removed)
        DebugStringToFile("GameObject contains a component type that is not recognized", kLogModeWarning, __FILE__, __LINE__, GetInstanceID());
}

void GameObject::ValidateLayerAfterRead()
{
    if (m_Layer < 32)
        return;
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
        "GameObject '%s' was stored in layer %u; layers are 0 to 31. It is moved to layer 0.", GetName(), m_Layer);
    m_Layer = 0;
}

void GameObject::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    const int32_t instanceID = GetInstanceID();

    // 1. The same component listed twice.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const Kestu::Component* first = m_Component[i].component;
        const int32_t firstID = first != nullptr ? first->GetInstanceID() : 0;
        for (size_t j = i + 1; j < m_Component.size();)
        {
            const Kestu::Component* other = m_Component[j].component;
            if ((other != nullptr ? other->GetInstanceID() : 0) != firstID)
            {
                ++j;
                continue;
            }
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID,
                "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                GetType()->className, GetName(), ClassNameOf(first));
            RemoveComponentEntry(static_cast<int>(j));
        }
    }

    // 2. Components that cannot be loaded.
    for (size_t i = 0; i < m_Component.size();)
    {
        const Kestu::Component* component = m_Component[i].component;
        const int32_t componentID = component != nullptr ? component->GetInstanceID() : 0;
        if (componentID != 0 && IsObjectAvailable(componentID))
        {
            ++i;
            continue;
        }
        DebugStringToFile("Component could not be loaded when loading game object. Cleaning up!", kLogModeError, __FILE__, __LINE__, instanceID);
        RemoveComponentEntry(static_cast<int>(i));
    }

    // 3. Type indices from the components' classes.
    for (ComponentPair& entry : m_Component)
        entry.typeIndex = static_cast<int32_t>(entry.component->GetType()->typeIndex);

    // 4. Ownership.
    for (size_t i = 0; i < m_Component.size();)
    {
        Kestu::Component* component = m_Component[i].component;
        GameObject* owner = component->GetGameObjectPtr();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            component->SetGameObjectInternal(this);
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID,
                "Component (%s) has a broken GameObject reference. Fixing!", ClassNameOf(component));
            ++i;
            continue;
        }
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID,
            "Component (%s) added to multiple GameObjects! Removing it!", ClassNameOf(component));
        RemoveComponentEntry(static_cast<int>(i));
    }

    // 5. Exactly one Transform, first.
    if (EnsureSingleTransform() == TransformCount::Several)
    {
        if (IsPersistent())
            DebugStringToFile("Prefab has multiple Transform components! Removing them automatically would not be safe.", kLogModeError, __FILE__, __LINE__, instanceID);
        else
            DebugStringToFile("GameObject has multiple Transform components! Merged into single one.", kLogModeError, __FILE__, __LINE__, instanceID);
    }
}

TransformCount GameObject::EnsureSingleTransform()
{
    int keptIndex = -1;
    int transformCount = 0;
    bool mergedDifferentClasses = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        Kestu::Component* component = m_Component[i].component;
        if (component == nullptr || !IsTransformClass(component->GetType()))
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

namespace
{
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
            static_cast<UI::RectTransform&>(destination).SetAnchoredPosition(Vector2f(position.x, position.y));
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
        static_cast<UI::RectTransform&>(newTransform).SetAnchoredPosition(Vector2f(oldPosition.x, oldPosition.y));

    FinalizeAddComponent(&newTransform);
    if (storage != nullptr && newTransform.GetTransformAccessNoFence().hierarchy == storage)
    {
        if (const TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
            hierarchyDispatch->DispatchTransform(*storage, access.index, TransformHierarchyChangeDispatch::kInterestedInTransformReplaced);
        newTransform.QueueChanges();
    }
    DestroySingleObject(&old);
}
