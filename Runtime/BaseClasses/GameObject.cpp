#include "Runtime/BaseClasses/GameObject.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(GameObject, 1, .initialize = &GameObject::InitializeClass, .cleanup = &GameObject::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(GameObject)

namespace
{
ActiveGameObjectLists* s_ActiveLists = nullptr;
const IGameObjectHierarchy* s_Hierarchy = nullptr;

const IGameObjectHierarchy& GetGameObjectHierarchy()
{
    Assert(s_Hierarchy != nullptr);
    return *s_Hierarchy;
}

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
    if (mode == kPostLoadModeLoadedFromFile)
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
    component->PostLoad(IsActive() ? kPostLoadModeActivated : kPostLoadModeDefault);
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
    // The components of a live hierarchy are registered objects.
    PostLoadQueue queue(MemLabelIdentifier::TempAlloc, PostLoadQueue::kRegisteredObjects);
    ActivateAwakeRecursivelyInternal(operation, queue);
    queue.AwakeAllInScriptOrder(kPostLoadModeActivated);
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
    const MessageCallback* resolved = handler.GetResolvedCallbacks(messageIndex);
    if (resolved == nullptr)
        return;
    SetMessageDataType(message, data);
    const uint32_t classCount = handler.GetClassCount();
    SendMessageGuard guard{m_SendMessageGuards, false};
    m_SendMessageGuards = &guard;
    // The list may change under the handlers: its length is read again at every step.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair entry = m_Component[i];
        if (static_cast<uint32_t>(entry.typeIndex) >= classCount)
            continue;
        const MessageCallback callback = resolved[entry.typeIndex];
        if (callback == nullptr)
            continue;
        callback(entry.component, messageIndex, data);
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

void SetGameObjectHierarchy(const IGameObjectHierarchy* hierarchy)
{
    s_Hierarchy = hierarchy;
}

bool GameObject::IsActive() const
{
    if (m_IsActiveCached != kActiveNotCached)
        return m_IsActiveCached != 0;
    // Objects of asset files are never active.
    bool result = m_IsActive != 0 && !IsPersistent();
    m_IsActiveCached = result ? 1 : 0;
    if (!result)
        return false;
    const IGameObjectHierarchy& hierarchy = GetGameObjectHierarchy();
    if (Transform* transform = hierarchy.QueryTransform(*this))
    {
        if (GameObject* parent = hierarchy.GetParentGameObject(*transform))
        {
            result = parent->IsActive();
            m_IsActiveCached = result ? 1 : 0;
        }
    }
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

    const IGameObjectHierarchy& hierarchy = GetGameObjectHierarchy();
    if (Transform* transform = hierarchy.QueryTransform(*this))
        for (int i = 0; i < hierarchy.GetChildCount(*transform); ++i)
            if (GameObject* child = hierarchy.GetChildGameObject(*transform, i))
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
    return GetGameObjectHierarchy().GetSceneHandle(*this);
}

TransformCount GameObject::EnsureSingleTransform()
{
    return GetGameObjectHierarchy().EnsureSingleTransform(*this);
}

void GameObject::MergeTransformInto(Transform& source, Transform& destination, bool keepPose)
{
    GetGameObjectHierarchy().MergeTransformInto(source, destination, keepPose);
}

void GameObject::ReplaceTransformComponent(Transform& newTransform)
{
    GetGameObjectHierarchy().ReplaceTransformComponent(*this, newTransform);
}
